#!/usr/bin/env bash
# Starts the program on an Xvfb of its own with an AT-SPI bus in a D-Bus session of its own,
# and reads its window from the bus as a screen reader does (read_tree.py).
set -euo pipefail
meltrion=$1
here=$(dirname "$0")

source "$here/../../scripts/lib/harness.sh"
source "$here/../../scripts/lib/operator.sh"
start_xvfb "$work"
pids+=("$XVFB_PID")
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The machine's own serial ports stay untouched: ttyS0 is the console here.
export MELTRION_PORTS=$work/no-port
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../e2e/lsan.supp"

dbus-run-session -- bash -c '
  set -euo pipefail
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$1" &
  program=$!
  status=0
  /usr/bin/python3 "$2" || status=$?
  kill "$program" "$launcher"
  wait "$program" "$launcher" 2>/dev/null || true
  exit "$status"
' on_the_bus "$meltrion" "$here/read_tree.py"
