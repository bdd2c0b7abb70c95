#!/usr/bin/env bash
# The end of a Windows session while Meltrion polls: wineboot --end-session sends the program
# WM_QUERYENDSESSION and WM_ENDSESSION, as a log-off or a shut-down does, and the program ends;
# the port has its settings from before the program opened it again (9600 baud here; the
# program runs it at 2400). psu-sim keeps the pseudo-terminal, and with it the settings, across
# the program's close. Usage: session_end.sh MELTRION.EXE LINUX_BUILD_DIR
set -euo pipefail
meltrion=$1 linux_build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/operator.sh"
load_form_geometry "$linux_build/bin/Meltrion"
source "$here/../../scripts/lib/harness.sh"
source "$here/../../scripts/lib/wine.sh"

speed() { stty -F "$work/psu" speed; }

start_xvfb "$work"; pids+=("$XVFB_PID")
start_psu_sim "$linux_build/bin/psu-sim" "$work/psu" "$work/line.log"; pids+=("$PSU_SIM_PID")
touch "$work/line.log"
stty -F "$work/psu" 9600
wine_use_prefix "$PWD/wine-prefix"
# Wine's own frame: without a window manager, its managed windows get no keyboard.
wine_run reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
wine_map_port COM5 "$work/psu"

wine_run "$meltrion" >"$work/meltrion.log" 2>&1 &
meltrion_pid=$!; pids+=("$meltrion_pid")
wait_for_window
# The inside, below Wine's caption: the form is as tall as ever.
eval "$(xdotool getwindowgeometry --shell "$MELTRION_WINDOW")"
WINDOW_X=$((X + (WIDTH - FORM_W) / 2)) WINDOW_Y=$((Y + HEIGHT - FORM_H - (WIDTH - FORM_W) / 2))
pick_last_port
click_open
wait_for 'grep -q "Hello\.\.\." "$work/line.log"'
[ "$(speed)" = 2400 ] || fail "the open port runs at $(speed) baud"

wine_run wineboot --end-session >"$work/wineboot.log" 2>&1 || true
wait_for '! kill -0 "$meltrion_pid" 2>/dev/null' 30
[ "$(speed)" = 9600 ] || fail "after the session's end the port runs at $(speed) baud"
echo "session end: Meltrion ended, the port back at 9600 baud from 2400"
