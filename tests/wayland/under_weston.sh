#!/usr/bin/env bash
# Runs the Wayland window tests on a weston of their own (its X11 backend, inside an Xvfb that
# the clients are not told of), then starts the program itself the ways a desktop does:
# Wayland alone, Wayland with an X display beside it, and no display at all.
set -euo pipefail
# The Wayland tests, and a pulled line while polling: OK, and "Close" two seconds later.
filter="FormTest.*:FixedFrameOnWayland.*:FailureTest.AfterOkOnAPulledLine*"
tests=$1
meltrion=$2

source "$(dirname "$0")/../../scripts/lib/harness.sh"
source "$(dirname "$0")/../../scripts/lib/operator.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Under the sanitizer build: Qt's Wayland plugin leaves allocations of libwayland-client
# behind at exit, and is unloaded before they are reported, so they cannot be told apart by a
# suppression. The same window code is checked for leaks under X by the other window tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The machine's own serial ports stay untouched: ttyS0 is the console here.
export MELTRION_PORTS=$work/no-port

start_xvfb "$work"
pids+=("$XVFB_PID")
x_display=$DISPLAY
weston --backend=x11-backend.so --socket=meltrion --idle-time=0 --width=1024 --height=768 >"$work/weston.log" 2>&1 &
pids+=($!)
wait_for '[ -S "$XDG_RUNTIME_DIR/meltrion" ]' 20
export WAYLAND_DISPLAY=meltrion
unset DISPLAY

# weston puts each new window at a spot of its own choosing and tells no client where, so the
# test of where a box opens has nothing to read here (COMPOSITOR_PLACES unset).
# The tests press weston's own maximise key on its X display, which the program is not told of,
# once the pointer is in weston's window.
COMPOSITOR_IMPOSES="DISPLAY=$x_display xdotool mousemove 5 5 key super+shift+m" QT_QPA_PLATFORM=wayland "$tests" --gtest_filter="$filter" ||
  fail "the window tests under weston failed"

# Runs the program with the environment given (env's arguments) and fails unless it is still
# running after 3 s: keeps_running OUTPUT WHAT [ENV_ARGUMENT]...
keeps_running() {
  local output=$1 what=$2
  shift 2
  env "$@" "$meltrion" >"$output" 2>&1 &
  program=$!
  pids+=("$program")
  sleep 3
  kill -0 "$program" 2>/dev/null || { cat "$output" >&2; fail "$what"; }
  kill "$program"
  wait "$program" 2>/dev/null || true
}

# The program alone on Wayland: it runs as a Wayland client and keeps running.
keeps_running "$work/wayland.out" "Meltrion ended on Wayland"

# With an X display there as well, it takes the X display (where its frame can be fixed).
export DISPLAY=$x_display
"$meltrion" >"$work/both.out" 2>&1 &
program=$!
pids+=("$program")
wait_for 'xdotool search --onlyvisible --name "^Meltrion$" >/dev/null 2>&1' 20
kill "$program"
wait "$program" 2>/dev/null || true

# Without WAYLAND_DISPLAY, a compositor on wayland-0, where Wayland clients look by default.
ln -s "$XDG_RUNTIME_DIR/meltrion" "$XDG_RUNTIME_DIR/wayland-0"
keeps_running "$work/default.out" "Meltrion did not find the compositor on wayland-0" -u DISPLAY -u WAYLAND_DISPLAY
rm "$XDG_RUNTIME_DIR/wayland-0"

# No display at all: one line that says so, and a non-zero status instead of an abort.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$meltrion" >"$work/none.out" 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat "$work/none.out" >&2; fail "with no display the status is $status, not 1"; }
[ "$(wc -l <"$work/none.out")" -eq 1 ] && grep -q "no display" "$work/none.out" ||
  { cat "$work/none.out" >&2; fail "with no display it does not say so in one line"; }
echo "ok: no display: $(cat "$work/none.out")"
