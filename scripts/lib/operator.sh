# Operator actions on a running Meltrion window, under an X server with no window manager
# (so the window sits exactly where the program puts it). Sourced, beside harness.sh (for fail),
# by scripts/demo and the tests that drive or watch the window from outside.

# The controls' places come from the form the program is built from (bin/form_geometry.sh,
# written by form-geometry from app/OknoGl.ui beside the program): NAME_X, NAME_Y, NAME_W and
# NAME_H of every control in window coordinates, FORM_X and FORM_Y (where the window asks to
# stand), FORM_W and FORM_H. Sets the centres the actions below click:
# load_form_geometry MELTRION.
load_form_geometry() {
  local geometry
  geometry="$(dirname "$1")/form_geometry.sh"
  [ -r "$geometry" ] || { echo "no $geometry: build the form_geometry target" >&2; return 1; }
  source "$geometry"
  PICKER_X=$((ComComboBox_X + ComComboBox_W / 2)) PICKER_Y=$((ComComboBox_Y + ComComboBox_H / 2))
  OPEN_X=$((ButtonOpen_X + ButtonOpen_W / 2)) OPEN_Y=$((ButtonOpen_Y + ButtonOpen_H / 2))
  LAMP_X=$((ComLed1_X + ComLed1_W / 2)) LAMP_Y=$((ComLed1_Y + ComLed1_H / 2))
  # The text part of the interval box, left of its arrow.
  INTERVAL_X=$((ComboBoxTime_X + 20)) INTERVAL_Y=$((ComboBoxTime_Y + ComboBoxTime_H / 2))
  CLEAR_X=$((ButtonClear_X + ButtonClear_W / 2)) CLEAR_Y=$((ButtonClear_Y + ButtonClear_H / 2))
  PRINT_X=$((ButtonPrint_X + ButtonPrint_W / 2)) PRINT_Y=$((ButtonPrint_Y + ButtonPrint_H / 2))
  CHART_X=$Chart_X CHART_Y=$Chart_Y CHART_W=$Chart_W CHART_H=$Chart_H
}

# Starts Xvfb on a free display (it picks the number itself); sets XVFB_PID and DISPLAY once
# the server answers a client. Its screen is 1024x768x24 unless XVFB_SCREEN says otherwise.
# -noreset: by default the server resets itself whenever its last client leaves, and a client
# that connects meanwhile is refused. Here a client leaving last is the rule (Meltrion looks
# for a display that answers before Qt connects, xdotool polls for the window), and a refused
# Qt ends the program with "could not connect to display", all the more on a loaded machine.
start_xvfb() {
  local dir=$1
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
  XVFB_PID=$!
  # The number comes with its newline in a second write.
  for _ in $(seq 200); do
    [ "$(wc -l <"$dir/display")" -ge 1 ] && break
    sleep 0.05
  done
  [ "$(wc -l <"$dir/display")" -ge 1 ] || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$dir/display")"
  for _ in $(seq 200); do
    xdpyinfo >/dev/null 2>&1 && return 0
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "Xvfb on $DISPLAY does not answer" >&2; cat "$dir/xvfb.log" >&2; return 1
}

# Starts psu-sim with its serial end linked at $2 and every byte received logged to $3;
# sets PSU_SIM_PID once the link is there.
start_psu_sim() {
  local psu_sim=$1 link=$2 log=$3
  "$psu_sim" --link "$link" --log "$log" >/dev/null &
  PSU_SIM_PID=$!
  for _ in $(seq 100); do
    [ -L "$link" ] && return 0
    sleep 0.1
  done
  echo "psu-sim made no link at $link" >&2
  return 1
}

# Waits for the program's window; sets MELTRION_WINDOW, WINDOW_X and WINDOW_Y.
wait_for_window() {
  local id=
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name '^Meltrion$' 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "no Meltrion window appeared" >&2; return 1; }
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$id")"
  MELTRION_WINDOW=$id WINDOW_X=$X WINDOW_Y=$Y
  xdotool windowfocus --sync "$id" 2>/dev/null || true
}

# The number of visible windows called Meltrion: the main window and any error boxes.
meltrion_windows() {
  xdotool search --onlyvisible --name '^Meltrion$' 2>/dev/null | wc -l
}

click_control() {
  xdotool mousemove --sync $((WINDOW_X + $1)) $((WINDOW_Y + $2)) click 1
  sleep 0.3
}

# The simulated ports come last in the picker's list: open it, go to its end, take that one.
pick_last_port() {
  click_control "$PICKER_X" "$PICKER_Y"
  sleep 0.3
  xdotool key End Return
  sleep 0.3
}

click_open() {
  click_control "$OPEN_X" "$OPEN_Y"
}

# Empties the interval box and types into it, as an operator who knows the interval's name.
type_interval() {
  click_control "$INTERVAL_X" "$INTERVAL_Y"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 100 "$1"
}

screenshot() {
  import -window root "$1"
}

# Crops a screenshot to a part of the window: FILE OUT X Y WIDTH HEIGHT (window coordinates).
crop_window() {
  /usr/bin/convert "$1" -crop "$5x$6+$((WINDOW_X + $3))+$((WINDOW_Y + $4))" +repage "$2"
}

# The lamp's colour in a screenshot, as "red green blue": FILE.
lamp_colour() {
  /usr/bin/convert "$1" -crop "1x1+$((WINDOW_X + LAMP_X))+$((WINDOW_Y + LAMP_Y))" -depth 8 txt:- |
    sed -nE 's/^0,0: *\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/p'
}

# How many pixels of a picture are tinted green and how many red: FILE. The lines are thin and
# smoothed into the white background, so a tint counts, not the exact series colour; the grid
# is grey and counts as neither.
count_colours() {
  /usr/bin/convert "$1" -depth 8 txt:- |
    sed -nE 's/^[0-9]+,[0-9]+: *\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/p' |
    awk '{ rb = $1 > $3 ? $1 : $3; gb = $2 > $3 ? $2 : $3 }
         $2 - rb > 40 { g++ } $1 - gb > 60 { r++ }
         END { printf "%d %d\n", g, r }'
}

# The "Open"/"Close" button as it looks now, with the window focused and the pointer away
# from it: FILE (the screenshot goes to $work).
button_picture() {
  xdotool mousemove $((WINDOW_X + FORM_W - 5)) $((WINDOW_Y + 5))
  xdotool windowfocus --sync "$MELTRION_WINDOW" 2>/dev/null || true
  sleep 0.3
  screenshot "$work/now.png"
  crop_window "$work/now.png" "$1" "$ButtonOpen_X" "$ButtonOpen_Y" "$ButtonOpen_W" "$ButtonOpen_H"
}

same_picture() {
  cmp -s <(/usr/bin/convert "$1" rgb:-) <(/usr/bin/convert "$2" rgb:-)
}

error_boxes() {
  xdotool search --onlyvisible --name '^Meltrion$' 2>/dev/null | grep -vx "$MELTRION_WINDOW" || true
}

dismiss_boxes() {
  local id
  for id in $(error_boxes); do
    xdotool windowfocus --sync "$id" 2>/dev/null && xdotool key Return
  done
  sleep 0.3
}

# True once no error box has appeared for 2.5 s: the timer has stopped.
no_box_for_a_while() {
  for _ in $(seq 25); do
    [ -z "$(error_boxes)" ] || return 1
    sleep 0.1
  done
}

# After a lost line, however many boxes the ticks have opened: the operator dismisses them with
# DISMISS and clicks "Close"; a box from a tick that came in between takes the click, so it is
# dismissed and "Close" clicked again, TRIES times at most. True once the ticks have stopped.
close_after_loss() {
  local dismiss=$1 tries=$2
  for _ in $(seq "$tries"); do
    "$dismiss"
    [ -z "$(error_boxes)" ] || continue
    click_open
    no_box_for_a_while && return 0
  done
  return 1
}

# The window closed as its close box closes it, by CLOSE_WINDOW (x-close-window) on
# MELTRION_WINDOW; fails unless the program PID ends within 10 s with status 0 (LOG, its output,
# shown when not). MEANWHILE, when given, runs while the program has not ended yet: a lost port's
# last tick may still put up a box as the window closes.
# close_window_and_wait CLOSE_WINDOW PID LOG [MEANWHILE]
close_window_and_wait() {
  local close_window=$1 pid=$2 log=$3 meanwhile=${4:-true} status=0
  "$close_window" "$MELTRION_WINDOW"
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    "$meanwhile"
    sleep 0.1
  done
  ! kill -0 "$pid" 2>/dev/null || fail "the window did not close"
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "Meltrion exited with $status: $(tail -n 20 "$log")"
}
