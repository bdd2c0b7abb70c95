#!/usr/bin/env bash
# The real program under its own X server against psu-sim, driven as an operator would:
# pick the simulated port, open it, type 1 into the interval box, watch it poll, close the
# connection; open and poll again, pull the supply, dismiss the error boxes, "Close", and see
# nothing more go out; then close the window. Never touches the machine's own serial ports.
set -euo pipefail
meltrion=$1 psu_sim=$2 close_window=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/operator.sh"
load_form_geometry "$meltrion"

source "$here/../../scripts/lib/harness.sh"
# On failure the screenshots stay behind in the test's working folder, for a look.
on_fail() {
  mkdir -p operator_session-failure && cp "$work"/*.png operator_session-failure/ 2>/dev/null || true
}

lamp_green() {
  local red green blue
  screenshot "$work/lamp.png"
  read -r red green blue <<<"$(lamp_colour "$work/lamp.png")"
  [ "$green" -gt 160 ] && [ "$red" -lt 80 ] && [ "$blue" -lt 80 ]
}

start_xvfb "$work"; pids+=("$XVFB_PID")
start_psu_sim "$psu_sim" "$work/psu" "$work/line.log"; pids+=("$PSU_SIM_PID")
touch "$work/line.log"

export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"
MELTRION_PORTS="$work/psu" "$meltrion" >"$work/meltrion.log" 2>&1 &
meltrion_pid=$!; pids+=("$meltrion_pid")
wait_for_window

screenshot "$work/start.png"
crop_window "$work/start.png" "$work/picker-before.png" "$ComComboBox_X" "$ComComboBox_Y" "$ComComboBox_W" "$ComComboBox_H"
pick_last_port
screenshot "$work/picked.png"
crop_window "$work/picked.png" "$work/picker-after.png" "$ComComboBox_X" "$ComComboBox_Y" "$ComComboBox_W" "$ComComboBox_H"
# Opening whatever the picker showed at start could mean the system console: make sure the
# selection moved before clicking "Open".
if cmp -s <(/usr/bin/convert "$work/picker-before.png" rgb:-) <(/usr/bin/convert "$work/picker-after.png" rgb:-); then
  fail "the port picker did not change; not opening anything"
fi

click_open
for _ in $(seq 50); do
  grep -q 'Hello\.\.\.' "$work/line.log" && break
  sleep 0.1
done
[ "$(cat "$work/line.log")" = "Hello..." ] || fail "after Open the line carried: $(cat -v "$work/line.log")"

type_interval 1
# Two whole ticks: a line needs two points.
wait_for "[ \$(grep -o 'i?' '$work/line.log' | wc -l) -ge 2 ]" 15

sent=$(cat -v "$work/line.log")
[[ $sent =~ ^Hello\.\.\.(u\?\^Mi\?\^M){2,}(u\?\^M)?$ ]] || fail "the line carried: $sent"

# The lamp green and the first points drawn: they lie at the left of the plot, away from the
# legend in the top right. The second tick's points come a moment after its query.
polling_drawn() {
  screenshot "$work/polling.png"
  lamp=$(lamp_colour "$work/polling.png")
  read -r red green blue <<<"$lamp"
  crop_window "$work/polling.png" "$work/lines.png" $((CHART_X + 20)) $((CHART_Y + 15)) 110 $((CHART_H - 50))
  read -r greens reds <<<"$(count_colours "$work/lines.png")"
  [ "$green" -gt 160 ] && [ "$red" -lt 80 ] && [ "$blue" -lt 80 ] && [ "$greens" -ge 4 ] && [ "$reds" -ge 4 ]
}
for _ in $(seq 20); do
  polling_drawn && break
  sleep 0.2
done
[ "$green" -gt 160 ] && [ "$red" -lt 80 ] && [ "$blue" -lt 80 ] || fail "the lamp is not green: $lamp"
[ "$greens" -ge 4 ] && [ "$reds" -ge 4 ] || fail "lines not drawn: $greens green, $reds red pixels"

# After "Close", once the lamp is dark, more than an interval without a byte or a box.
click_open
wait_for "! lamp_green"
before=$(stat -c %s "$work/line.log")
sleep 1.5
[ "$(meltrion_windows)" -eq 1 ] || fail "an error box appeared after Close"
[ "$(stat -c %s "$work/line.log")" -eq "$before" ] || fail "polling went on after Close"

# The supply pulled while polling.
button_picture "$work/caption-open.png"
sent=$(stat -c %s "$work/line.log")
click_open
for _ in $(seq 50); do
  [ "$(stat -c %s "$work/line.log")" -gt "$sent" ] && break
  sleep 0.1
done
[ "$(tail -c +$((sent + 1)) "$work/line.log")" = "Hello..." ] || fail "the second Open sent: $(tail -c +$((sent + 1)) "$work/line.log" | cat -v)"
button_picture "$work/caption-close.png"
same_picture "$work/caption-open.png" "$work/caption-close.png" && fail "the caption did not change on Open"
type_interval 1
wait_for "tail -c +$((sent + 1)) '$work/line.log' | grep -q 'u?'" 15

kill "$PSU_SIM_PID"
wait "$PSU_SIM_PID" 2>/dev/null || true
[ ! -e "$work/psu" ] || fail "psu-sim left its link behind"
for _ in $(seq 50); do
  [ -n "$(error_boxes)" ] && break
  sleep 0.1
done
[ -n "$(error_boxes)" ] || fail "no error box after the supply was pulled"
close_after_loss dismiss_boxes 10 || fail "the ticks went on after Close on the lost line"
button_picture "$work/caption-after-loss.png"
same_picture "$work/caption-open.png" "$work/caption-after-loss.png" || fail "the caption does not read Open after Close on the lost line"

# Back under the same name, the supply hears nothing until the operator opens the port again.
start_psu_sim "$psu_sim" "$work/psu" "$work/line-back.log"; pids+=("$PSU_SIM_PID")
touch "$work/line-back.log"
sleep 2.5
[ ! -s "$work/line-back.log" ] || fail "bytes went out after Close: $(cat -v "$work/line-back.log")"
[ -z "$(error_boxes)" ] || fail "an error box appeared after Close on the lost line"
click_open
for _ in $(seq 50); do
  [ -s "$work/line-back.log" ] && break
  sleep 0.1
done
[ "$(cat "$work/line-back.log")" = "Hello..." ] || fail "Open after the loss sent: $(cat -v "$work/line-back.log")"
button_picture "$work/caption-back.png"
same_picture "$work/caption-close.png" "$work/caption-back.png" || fail "the caption does not read Close after Open"
click_open

close_window_and_wait "$close_window" "$meltrion_pid" "$work/meltrion.log"
echo "operator session: greeting, $(grep -o 'u?' "$work/line.log" | wc -l) ticks, green lamp, both lines, Close after a lost line, clean close"
