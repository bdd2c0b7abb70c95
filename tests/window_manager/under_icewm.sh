#!/usr/bin/env bash
# Runs a window test program on a fresh Xvfb of its own with icewm managing its windows.
set -euo pipefail
program=$1
shift

source "$(dirname "$0")/../../scripts/lib/harness.sh"

# Other test runs have X servers of their own: Xvfb picks a free display and reports it.
source "$(dirname "$0")/../../scripts/lib/operator.sh"
start_xvfb "$work"
pids+=("$XVFB_PID")

# A home of its own, so that no user's icewm settings change what the frame offers.
HOME=$work icewm >"$work/icewm.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
  { echo "icewm did not start" >&2; cat "$work/icewm.log" >&2; exit 1; }

# Under the sanitizer build: the leak that libdbus leaves at exit is not the program's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/../e2e/lsan.supp"
QT_QPA_PLATFORM=xcb "$program" "$@"
