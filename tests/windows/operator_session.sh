#!/usr/bin/env bash
# The real Meltrion.exe, as the zip ships it, under Wine on its own X server, against psu-sim
# (built for Linux) on a pseudo-terminal that Wine maps as COM5, driven as an operator would:
# the dialog frame Windows reports, the port in the picker, Open, "1 sek.", readings on the
# chart and the queries on the wire 100 ms apart; psu-sim ended: the error box with Windows'
# code; "Close" closes the port, and it opens again. Wine never sees this machine's ports.
# Usage: operator_session.sh MELTRION.EXE WINDOW_FACTS.EXE LINUX_BUILD_DIR
set -euo pipefail
meltrion=$1 facts=$2 linux_build=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_window.sh"
load_form_geometry "$linux_build/bin/Meltrion"
# The pictures stay in the test's working folder, for a look.
pictures=$PWD/operator_session-pictures
rm -rf "$pictures" && mkdir -p "$pictures"
on_fail() { screenshot "$work/at-failure.png" 2>/dev/null || true; cp "$work"/*.png "$work"/*.log "$work"/*.txt "$pictures/" 2>/dev/null || true; }

# psu-sim behind socat, which logs every write with its time (socat -x: a header line with the
# time, then the bytes in hex), so the wire's timing can be read. Its times end in nine digits
# of which the last six are the microseconds.
start_supply() {
  start_psu_sim "$linux_build/bin/psu-sim" "$work/sim" "$work/$1.log"; pids+=("$PSU_SIM_PID")
  touch "$work/$1.log"
  socat -x PTY,link="$work/com5",rawer "$work/sim",rawer 2>"$work/$1-wire.txt" &
  SOCAT_PID=$!; pids+=("$SOCAT_PID")
  wait_for '[ -L "$work/com5" ]'
}

# The times (in seconds) at which Meltrion's writes carrying TEXT's hex went out: TEXT-HEX WIRE.
write_times() {
  awk -v want="$1" '/^> / { split($3, t, "[:.]"); time = t[1] * 3600 + t[2] * 60 + t[3] + substr(t[4], 4) / 1e6; next }
                    /^ / && time != "" { gsub(/^ +| +$/, ""); if ($0 == want) printf "%.6f\n", time; time = "" }' "$2"
}

# Without a window manager Wine gives the keyboard to a window on a click, not on an X focus
# change: the operator clicks each box's OK, at the bottom right of the box, and if the box is
# still there, its caption and then Return.
box_gone() { ! xdotool search --onlyvisible --name '^Meltrion$' 2>/dev/null | grep -qx "$1"; }
dismiss_wine_boxes() {
  local id geometry X Y WIDTH HEIGHT SCREEN WINDOW
  for id in $(error_boxes); do
    # A box that a tick's close has just taken away is passed over.
    geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
    eval "$geometry"
    xdotool mousemove $((X + WIDTH - 52)) $((Y + HEIGHT - 25)) click 1
    for _ in $(seq 10); do box_gone "$id" && continue 2; sleep 0.1; done
    xdotool mousemove $((X + 40)) $((Y + 10)) click 1
    sleep 0.3
    xdotool key Return
    for _ in $(seq 10); do box_gone "$id" && continue 2; sleep 0.1; done
  done
}

start_xvfb "$work"; pids+=("$XVFB_PID")
start_supply line
wine_use_prefix "$PWD/wine-prefix-operator"
wine_draws_frames
wine_map_port COM5 "$work/com5"

wine_run "$meltrion" >"$work/meltrion.log" 2>&1 &
meltrion_pid=$!; pids+=("$meltrion_pid")
wait_for_window

# The frame as Windows has it: caption, system menu and minimise box, no sizing border and no
# maximise box; the inside at the form's size; its top at 104 and its left at 329, less the
# invisible border that Qt allows for on Windows 10 (Wine draws none).
wine_run "$facts" >"$work/facts.txt" 2>&1 || fail "no window called Meltrion in Wine"
source <(tr -d '\r' <"$work/facts.txt")
[ "$CAPTION$SYSMENU$SIZING_BORDER$MINIMIZE_BOX$MAXIMIZE_BOX$DIALOG_FRAME" = 110101 ] ||
  fail "the frame's styles: $(cat "$work/facts.txt")"
[ "$INSIDE_W"x"$INSIDE_H" = "$FORM_W"x"$FORM_H" ] || fail "the inside is ${INSIDE_W}x$INSIDE_H"
[ "$FRAME_Y" = 104 ] && { [ "$FRAME_X" = 329 ] || [ $((FRAME_X + INVISIBLE_BORDER)) = 329 ]; } ||
  fail "the frame stands at $FRAME_X,$FRAME_Y"
WINDOW_X=$INSIDE_X WINDOW_Y=$INSIDE_Y

# COM5 is the last port the picker lists (COM1 is Wine's name for a hidden /dev/ttyS0).
screenshot "$work/start.png"
crop_window "$work/start.png" "$work/picker-before.png" "$ComComboBox_X" "$ComComboBox_Y" "$ComComboBox_W" "$ComComboBox_H"
pick_last_port
screenshot "$work/picked.png"
crop_window "$work/picked.png" "$work/picker-after.png" "$ComComboBox_X" "$ComComboBox_Y" "$ComComboBox_W" "$ComComboBox_H"
same_picture "$work/picker-before.png" "$work/picker-after.png" && fail "the port picker did not change"

click_open
wait_for 'grep -q "Hello\.\.\." "$work/line.log"'
[ "$(cat "$work/line.log")" = "Hello..." ] || fail "after Open the line carried: $(cat -v "$work/line.log")"
type_interval 1
sleep 3.5
sent=$(cat -v "$work/line.log")
[[ $sent =~ ^Hello\.\.\.(u\?\^Mi\?\^M){2,}$ ]] || fail "the line carried: $sent"
# Each "i?\r" leaves at least the 100 ms answer wait after its "u?\r".
mapfile -t us < <(write_times "75 3f 0d" "$work/line-wire.txt")
mapfile -t is < <(write_times "69 3f 0d" "$work/line-wire.txt")
[ "${#us[@]}" -ge 2 ] && [ "${#is[@]}" -ge 2 ] || fail "socat saw no queries: $(head -c 600 "$work/line-wire.txt")"
for n in 0 1; do
  gap=$(awk -v u="${us[$n]}" -v i="${is[$n]}" 'BEGIN { printf "%d", (i - u) * 1000 }')
  [ "$gap" -ge 100 ] || fail "\"i?\\r\" went out $gap ms after \"u?\\r\""
  gaps+=("$gap")
done

screenshot "$work/polling.png"
cp "$work/polling.png" "$pictures/"
read -r red green blue <<<"$(lamp_colour "$work/polling.png")"
[ "$green" -gt 160 ] && [ "$red" -lt 80 ] && [ "$blue" -lt 80 ] || fail "the lamp is not green: $red $green $blue"
crop_window "$work/polling.png" "$work/lines.png" $((CHART_X + 20)) $((CHART_Y + 15)) 110 $((CHART_H - 50))
read -r greens reds <<<"$(count_colours "$work/lines.png")"
[ "$greens" -ge 4 ] && [ "$reds" -ge 4 ] || fail "lines not drawn: $greens green, $reds red pixels"

# The supply ends: the next tick's error box carries the code Windows gave.
kill "$PSU_SIM_PID"
wait "$PSU_SIM_PID" 2>/dev/null || true
wait_for '[ -n "$(error_boxes)" ]' 15
box=$(error_boxes | head -n1)
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove $((X + 40)) $((Y + 10)) click 1
sleep 0.3
screenshot "$pictures/error-box.png"
# A message box copies its text with Ctrl+C; Wine hands it to the X clipboard.
xdotool key ctrl+c
sleep 0.5
text=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)
[[ $text =~ \(win\ error\ code:\ ([0-9]+)\) ]] || fail "the error box says: $text"
code=${BASH_REMATCH[1]}
[ "$code" != 0 ] || fail "the error box carries code 0: $text"

close_after_loss dismiss_wine_boxes 15 || fail "the ticks went on after Close on the lost line"
screenshot "$work/closed.png"
read -r red green blue <<<"$(lamp_colour "$work/closed.png")"
[ "$green" -lt 120 ] || fail "the lamp is still lit after Close: $red $green $blue"

# Closed for real: a new supply under the same name is opened afresh and greeted.
wait "$SOCAT_PID" 2>/dev/null || true
start_supply back
click_open
# On a loaded machine Wine may let the click go while it activates the window: the operator,
# seeing the lamp still dark, clicks once more.
for _ in $(seq 100); do
  [ -s "$work/back.log" ] && break
  sleep 0.1
done
if [ ! -s "$work/back.log" ]; then
  screenshot "$work/reopen.png"
  [ -z "$(error_boxes)" ] || fail "Open on the new supply brought an error box"
  read -r red green blue <<<"$(lamp_colour "$work/reopen.png")"
  [ "$green" -lt 120 ] && click_open
  wait_for '[ -s "$work/back.log" ]'
fi
[ "$(cat "$work/back.log")" = "Hello..." ] || fail "Open after the loss sent: $(cat -v "$work/back.log")"
click_open
echo "windows operator session: frame at $FRAME_X,$FRAME_Y, queries ${gaps[*]} ms apart," \
     "error box \"$(echo "$text" | grep -o 'Unable[^)]*)\|[A-Z][a-z][^(]*(win error code: [0-9]*)' | head -n1)\"," \
     "Close, and Open again"
