# Wine for the tests, sourced by test scripts: a prefix of the test's own, no way to this
# machine's serial ports, pseudo-terminals mapped as COM ports, and the Wine server ended after.
#
#   wine_use_prefix DIR     Wine's prefix is DIR (made on first use, then kept: making one takes
#                           15-20 s); sets WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES (no Mono or
#                           Gecko offers) and ends that prefix's Wine server on exit.
#   wine_map_port COMn PATH the program sees PATH (a pseudo-terminal, or a symlink to one) as COMn,
#                           also in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: PATH must exist by then.
#   wine_run PROGRAM ARG... runs a Windows program (or wine's own tools: wine_run reg query ...)
#                           and gives its exit status; in the background (wine_run ... &) it is
#                           ended with the rest of the prefix's Wine processes on exit.
#   wine_stop_server        ends every Wine process of the prefix (done on exit).
#
# Every Wine process runs in a private mount namespace in which /dev/null stands over each
# /dev/ttyS*, /dev/ttyUSB* and /dev/ttyACM*: Wine maps them as COM ports by itself, and
# /dev/ttyS0 is this machine's console, which a program opening COM1 would write to and leave at
# its speed. The Wine server a program starts inherits the namespace. Needs root (unshare -m),
# as the tests run.

wine_use_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  # Ahead of what the script already does on exit (harness.sh removes its scratch folder).
  eval "set -- $(trap -p EXIT)"
  trap "wine_stop_server; ${3:-}" EXIT
  [ -e "$WINEPREFIX/system.reg" ] || wine_isolated wineboot --init >"$WINEPREFIX/wineboot.log" 2>&1
  wine_start_server
}

wine_map_port() {
  wine_isolated wine reg add 'HKLM\Software\Wine\Ports' /v "$1" /d "$2" /f >/dev/null 2>&1 ||
    return 1
  # The ports are mapped as the Wine server starts.
  wine_start_server
}

wine_run() {
  wine_isolated wine "$@"
}

# A server of its own, so that what it says goes to $WINEPREFIX/server.log rather than into the
# test's output: it opens ports without O_NOCTTY, and once a pseudo-terminal has become its
# controlling terminal, answers the hang-up's SIGHUP by listing all its objects (megabytes).
wine_start_server() {
  # One that is still running (a tool's, which lingers for a few seconds) would be kept.
  wine_stop_server
  wine_isolated wineserver --persistent 2>"$WINEPREFIX/server.log"
}

wine_stop_server() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

wine_isolated() {
  unshare -m --propagation private /bin/sh -c '
    for tty in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
      [ -e "$tty" ] || continue
      mount --bind /dev/null "$tty" || exit 125
      # Wine does not start unless the port is /dev/null now.
      [ "$(stat -L -c %t:%T "$tty")" = 1:3 ] || exit 125
    done
    exec "$@"' wine_isolated "$@"
}
