#!/usr/bin/env bash
# Meltrion polling ends without its window's close, and the port has its settings from before
# the program opened it again (9600 baud here; the program runs it at 2400):
#   session-end  wineboot --end-session sends WM_QUERYENDSESSION and WM_ENDSESSION, as a
#                log-off or a shut-down does;
#   crash        crash_window.exe makes the program fault (an unhandled access violation).
# psu-sim keeps the pseudo-terminal, and with it the settings, across the program's end.
# Usage: exit_restores_line.sh session-end|crash MELTRION.EXE LINUX_BUILD_DIR CRASH_WINDOW.EXE
set -euo pipefail
how=$1 meltrion=$2 linux_build=$3 crash=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_window.sh"
load_form_geometry "$linux_build/bin/Meltrion"

speed() { stty -F "$work/psu" speed; }

start_xvfb "$work"; pids+=("$XVFB_PID")
start_psu_sim "$linux_build/bin/psu-sim" "$work/psu" "$work/line.log"; pids+=("$PSU_SIM_PID")
touch "$work/line.log"
stty -F "$work/psu" 9600
wine_use_prefix "$PWD/wine-prefix-$how"
wine_draws_frames
# A crash ends the program, without Wine's crash dialog waiting for an operator.
wine_run reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wine_map_port COM5 "$work/psu"

wine_run "$meltrion" >"$work/meltrion.log" 2>&1 &
meltrion_pid=$!; pids+=("$meltrion_pid")
wait_for_window
find_inside
pick_last_port
click_open
wait_for 'grep -q "Hello\.\.\." "$work/line.log"'
[ "$(speed)" = 2400 ] || fail "the open port runs at $(speed) baud"

case $how in
  session-end) wine_run wineboot --end-session >"$work/end.log" 2>&1 || true ;;
  crash) wine_run "$crash" >"$work/end.log" 2>&1 || fail "no fault made: $(cat "$work/end.log")" ;;
esac
wait_for '! kill -0 "$meltrion_pid" 2>/dev/null' 30
[ "$(speed)" = 9600 ] || fail "after the $how the port runs at $(speed) baud"
echo "$how: Meltrion ended, the port back at 9600 baud from 2400"
