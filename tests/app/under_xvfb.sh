#!/usr/bin/env bash
# Runs a window test program on a fresh Xvfb of its own, with no window manager:
# under_xvfb.sh PROGRAM [ARGUMENT]...
set -euo pipefail
program=$1
shift

source "$(dirname "$0")/../../scripts/lib/harness.sh"
source "$(dirname "$0")/../../scripts/lib/operator.sh"
start_xvfb "$work"
pids+=("$XVFB_PID")

# Under the sanitizer build: the leak that libdbus leaves at exit is not the program's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/../e2e/lsan.supp"
QT_QPA_PLATFORM=xcb "$program" "$@"
