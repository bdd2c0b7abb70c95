# What the tests of the program under Wine share, sourced at their start after `here` is set:
# the operator's actions, the scratch folder and processes, and Wine through wine.sh; then
#   wine_draws_frames       Wine draws the Windows frame itself (there is no window manager,
#                           and a managed Wine window gets no keyboard without one);
#   find_inside             after wait_for_window: WINDOW_X, WINDOW_Y of the form's inside, below
#                           the frame Wine draws.
source "$here/../../scripts/lib/operator.sh"
source "$here/../../scripts/lib/harness.sh"
source "$here/../../scripts/lib/wine.sh"

wine_draws_frames() {
  wine_run reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
}

find_inside() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$MELTRION_WINDOW")"
  WINDOW_X=$((X + (WIDTH - FORM_W) / 2)) WINDOW_Y=$((Y + HEIGHT - FORM_H - (WIDTH - FORM_W) / 2))
}
