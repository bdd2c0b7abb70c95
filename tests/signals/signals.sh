#!/usr/bin/env bash
# The window and the logger ended from outside, each holding a psu-sim's pseudo-terminal that
# another program had left at 9600, cooked and echoing: by SIGTERM, SIGHUP and SIGINT they
# end as from the close box or at the end of --ticks, with status 0, the line given back as
# it was found and (the logger) every reading that came in on the CSV; the window whose X
# display goes away ends with the toolkit's status 1 and still gives the line back, and so
# does a window whose Wayland compositor goes away (Qt's _exit, status 1), or that crashes,
# by a signal or by overflowing its stack, and so does a logger that crashes. A window that
# cannot have the pipe for the stop signals says so, and SIGTERM still gives the line back. A
# window that cannot be built (its user may start no more threads) says why on standard error
# and in its box, and ends with status 1 once the box is dismissed.
# usage: signals.sh MELTRION MELTRION_LOG PSU_SIM EXIT_PROBE CASE
#   (CASE: logger-TERM | logger-HUP | logger-INT | window-TERM | window-HUP | window-INT |
#    window-display-lost | wayland-connection-lost | crash-SEGV | crash-ABRT | crash-overflow |
#    logger-crash-SEGV | logger-crash-ABRT | stop-without-pipe | window-not-built)
set -euo pipefail
export LC_ALL=C
meltrion=$1 logger=$2 psu_sim=$3 exit_probe=$4 case_name=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/operator.sh"
source "$here/../../scripts/lib/harness.sh"

on_fail() {
  for f in "$work"/*.log "$work"/err "$work"/csv; do
    [ -f "$f" ] && { echo "--- $f" >&2; cat -v "$f" >&2; }
  done
}

"$psu_sim" --link "$work/psu" --log "$work/line.log" --answers "$work/answers" >/dev/null &
pids+=($!)
wait_for "[ -L '$work/psu' ]"
stty -F "$work/psu" 9600 icanon echo ixon icrnl opost
found=$(stty -F "$work/psu" -g)

# The process ended by the case, its exit status against the one wanted, and the line.
expect_end() {
  local pid=$1 want=$2 status=0
  wait "$pid" || status=$?
  [ "$status" = "$want" ] || fail "exit status $status, wanted $want"
  [ "$(stty -F "$work/psu" -g)" = "$found" ] ||
    fail "the line was not given back: $(stty -F "$work/psu" -a | head -n 1)"
}

case $case_name in
logger-crash-*)
  ulimit -c 0
  "$logger" --interval 250ms "$work/psu" >"$work/csv" 2>"$work/err" &
  pid=$!; pids+=($pid)
  wait_for "[ \$(wc -l <'$work/csv') -ge 3 ]"
  [ "$(stty -F "$work/psu" speed)" = 2400 ] || fail "the logger did not open the line"
  signal=${case_name#logger-crash-}
  kill -"$signal" "$pid"
  expect_end "$pid" $((128 + $(kill -l "$signal")))
  ;;
logger-*)
  signal=${case_name#logger-}
  # A background job of a shell without job control starts with SIGINT ignored.
  env --default-signal=INT "$logger" --interval 250ms "$work/psu" >"$work/csv" 2>"$work/err" &
  pid=$!; pids+=($pid)
  wait_for "[ \$(wc -l <'$work/csv') -ge 5 ]"
  kill -"$signal" "$pid"
  expect_end "$pid" 0
  [ ! -s "$work/err" ] || fail "errors from the logger"
  [ -z "$(tail -c 1 "$work/csv")" ] || fail "the CSV ends in the middle of a row"
  # Ticks are whole: every answer psu-sim sent is a row.
  [ $(($(wc -l <"$work/csv") - 1)) = "$(wc -l <"$work/answers")" ] ||
    fail "$(($(wc -l <"$work/csv") - 1)) rows for $(wc -l <"$work/answers") answers sent"
  ;;
window-not-built)
  # The limit of processes counts every thread of the user: the window runs as a user of its
  # own, allowed the toolkit's threads (those of a window that could be built, other than its
  # own main and poll threads, which carry the program's name) and no more, so that the poll
  # cycle's thread is the one refused.
  [ "$(id -u)" = 0 ] || { echo "SKIP: only root can run the window as a user of its own"; exit 77; }
  start_xvfb "$work"; pids+=("$XVFB_PID")
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../e2e/lsan.supp"
  user=$((2000000000 + $$))
  export XDG_RUNTIME_DIR=$work/runtime
  install -d -m 700 -o "$user" "$XDG_RUNTIME_DIR"
  as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups)
  "${as_user[@]}" "$meltrion" >"$work/meltrion.log" 2>&1 &
  pid=$!; pids+=($pid)
  wait_for_window
  toolkit_threads=$(cat /proc/"$pid"/task/*/comm | grep -cvx Meltrion)
  kill "$pid"; wait "$pid" || true
  (ulimit -u $((toolkit_threads + 1)); exec "${as_user[@]}" "$meltrion") >"$work/meltrion.log" 2>"$work/err" &
  pid=$!; pids+=($pid)
  wait_for_window
  xdotool key Return
  expect_end "$pid" 1
  grep -qx "Meltrion: the window could not be built: Resource temporarily unavailable." "$work/err" ||
    fail "standard error did not say why the window is missing"
  ;;
window-*)
  load_form_geometry "$meltrion"
  start_xvfb "$work"; pids+=("$XVFB_PID")
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../e2e/lsan.supp"
  # Under a sanitizer build: the toolkit's exit(3) from inside the event loop leaves what
  # QApplication would free at its end (fontconfig's caches) to the end of the process.
  [ "$case_name" != window-display-lost ] || export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  MELTRION_PORTS="$work/psu" env --default-signal=INT "$meltrion" >"$work/meltrion.log" 2>&1 &
  pid=$!; pids+=($pid)
  wait_for_window
  pick_last_port
  click_open
  wait_for "grep -q 'Hello' '$work/line.log'"
  [ "$(stty -F "$work/psu" speed)" = 2400 ] || fail "the window did not open the line"
  case $case_name in
  window-display-lost)
    kill -KILL "$XVFB_PID"
    expect_end "$pid" 1
    ;;
  *)
    kill -"${case_name#window-}" "$pid"
    expect_end "$pid" 0
    ;;
  esac
  ;;
crash-overflow)
  ulimit -c 0
  mkfifo "$work/commands"
  exec 3<>"$work/commands"
  QT_QPA_PLATFORM=offscreen "$exit_probe" "$work/psu" <"$work/commands" >"$work/probe.log" 2>&1 &
  pid=$!; pids+=($pid)
  wait_for "grep -q '^open' '$work/probe.log'"
  [ "$(stty -F "$work/psu" speed)" = 2400 ] || fail "the probe did not open the line"
  # The SIGSEGV of the guard page comes with no stack left: only a handler on a stack of its
  # own gives the line back.
  echo overflow >&3
  expect_end "$pid" $((128 + $(kill -l SEGV)))
  ;;
crash-*)
  ulimit -c 0
  QT_QPA_PLATFORM=offscreen "$exit_probe" "$work/psu" >"$work/probe.log" 2>&1 &
  pid=$!; pids+=($pid)
  wait_for "grep -q '^open' '$work/probe.log'"
  [ "$(stty -F "$work/psu" speed)" = 2400 ] || fail "the probe did not open the line"
  # The handler restores the line in signal context, then the signal ends the process as
  # it would have.
  signal=${case_name#crash-}
  kill -"$signal" "$pid"
  expect_end "$pid" $((128 + $(kill -l "$signal")))
  ;;
stop-without-pipe)
  QT_QPA_PLATFORM=offscreen "$exit_probe" --no-free-descriptors "$work/psu" >"$work/probe.log" 2>"$work/err" &
  pid=$!; pids+=($pid)
  wait_for "grep -q '^open' '$work/probe.log'"
  [ "$(stty -F "$work/psu" speed)" = 2400 ] || fail "the probe did not open the line"
  grep -q "^Meltrion: SIGTERM, SIGHUP and SIGINT cannot close the window (pipe2: Too many open files)" "$work/err" ||
    fail "the lost stop signals were not said"
  kill -TERM "$pid"
  expect_end "$pid" $((128 + $(kill -l TERM)))
  ;;
wayland-connection-lost)
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  weston --backend=headless-backend.so --socket=wayland-meltrion --idle-time=0 >"$work/weston.log" 2>&1 &
  weston_pid=$!; pids+=($weston_pid)
  wait_for "[ -S '$XDG_RUNTIME_DIR/wayland-meltrion' ]"
  WAYLAND_DISPLAY=wayland-meltrion QT_QPA_PLATFORM=wayland "$exit_probe" "$work/psu" >"$work/probe.log" 2>&1 &
  pid=$!; pids+=($pid)
  wait_for "grep -q '^open' '$work/probe.log'"
  [ "$(stty -F "$work/psu" speed)" = 2400 ] || fail "the probe did not open the line"
  kill -KILL "$weston_pid"
  expect_end "$pid" 1
  grep -q 'The Wayland connection' "$work/probe.log" || fail "the probe did not end through the broken connection"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
