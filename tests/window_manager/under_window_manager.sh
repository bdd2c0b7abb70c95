#!/usr/bin/env bash
# Runs a window test program on a fresh Xvfb of its own with a window manager managing its
# windows: under_window_manager.sh icewm|openbox|xfwm4|mutter|kwin_x11 WIDTHxHEIGHT PROGRAM [ARGUMENT]...
set -euo pipefail
manager=$1
screen=$2
program=$3
shift 3

source "$(dirname "$0")/../../scripts/lib/harness.sh"

# Other test runs have X servers of their own: Xvfb picks a free display and reports it.
source "$(dirname "$0")/../../scripts/lib/operator.sh"
XVFB_SCREEN=${screen}x24 start_xvfb "$work"
pids+=("$XVFB_PID")

# A home of its own, so that no user's settings change what the frame offers.
case $manager in
  xfwm4) HOME=$work dbus-run-session -- xfwm4 --compositor=off >"$work/wm.log" 2>&1 & ;;
  # Both want a session bus of their own.
  mutter) HOME=$work dbus-run-session -- mutter --x11 --replace >"$work/wm.log" 2>&1 & ;;
  kwin_x11) HOME=$work XDG_RUNTIME_DIR=$work dbus-run-session -- kwin_x11 --replace >"$work/wm.log" 2>&1 & ;;
  *) HOME=$work "$manager" >"$work/wm.log" 2>&1 & ;;
esac
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
  { echo "$manager did not start" >&2; cat "$work/wm.log" >&2; exit 1; }

# Under the sanitizer build: the leak that libdbus leaves at exit is not the program's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/../e2e/lsan.supp"
MELTRION_WINDOW_MANAGER=$manager QT_QPA_PLATFORM=xcb "$program" "$@"
