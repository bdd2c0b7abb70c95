#!/usr/bin/env bash
# An operator storm on the real Meltrion: under its own X server, polling psu-sim every second,
# it gets ACTIONS random clicks and key presses on its controls (Open/Close, both pickers with
# the mouse, the wheel and the keyboard, typing into the interval box, Clear, Print with and
# without a printer, the chart) spread over SECONDS. After every action the window's state is
# read from outside and checked: its event loop answers, the lamp, the interval box and the
# button's caption make one of the connection states, the state moved only as that action can
# move it, and every error box came from something that can fail at that moment. Boxes are
# dismissed with Return. At the end the window is closed and must exit with 0.
#
# Usage: storm.sh MELTRION PSU_SIM X_PROBE X_CLOSE_WINDOW [SECONDS [ACTIONS [SEED]]]
#
# The window runs in a mount namespace of its own in which /sys/class/tty is empty and the
# machine's serial devices are plain files, so its port picker lists only the simulated supply
# and a port that is not there, and not even the port name it starts with reaches a real
# device (ttyS0 is the console on these machines). Without such a namespace it does not run
# (exit 77). Printing goes to a cups-pdf queue made for the run and named in PRINTER, so the
# machine's own default printer is left alone; the queue exists in two quarters of the run.
set -euo pipefail
meltrion=$1 psu_sim=$2 probe=$3 close_window=$4
seconds=${5:-120} actions=${6:-500} seed=${7:-$$}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/harness.sh"
source "$here/../../scripts/lib/operator.sh"
source "$here/../../scripts/lib/hidden_ports.sh"
source "$here/../../scripts/lib/cups_queue.sh"
load_form_geometry "$meltrion"
RANDOM=$seed

readonly INTERVAL_ARROW_X=$((ComboBoxTime_X + ComboBoxTime_W - 9))
# A point of the interval box's background just inside its frame, above any text: white while
# the box is enabled, the button face while it is disabled.
readonly INTERVAL_BG_X=$((ComboBoxTime_X + 3)) INTERVAL_BG_Y=$((ComboBoxTime_Y + 2))
# The text of ButtonOpen, inside its frame and focus mark.
readonly CAPTION_AREA="$((ButtonOpen_X + 14)),$((ButtonOpen_Y + 6)),$((ButtonOpen_W - 28)),$((ButtonOpen_H - 12))"
queue=MeltrionStorm

printer=0
model=
pdf_out=
pdfs_landed=0
add_printer() {
  [ -n "$model" ] || return 0
  cups_add_queue "$queue" "$model"
  printer=1
}
# With "finally", the last prints get a few seconds to land before what is left is dropped.
remove_printer() {
  [ -n "$model" ] || return 0
  if lpstat -p "$queue" >/dev/null 2>&1; then
    [ "${1:-}" != finally ] || wait_until "cups_queue_idle $queue" 10 || true
    cups_remove_queue "$queue"
  fi
  printer=0
  [ "${1:-}" = finally ] || return 0
  # What cups-pdf wrote for this run's jobs, and nothing else.
  if [ -n "$pdf_out" ] && [ -f "$work/pdfs-before" ]; then
    comm -13 "$work/pdfs-before" <(ls "$pdf_out" 2>/dev/null | sort) | grep '^Chart' >"$work/pdfs-new" || true
    pdfs_landed=$(wc -l <"$work/pdfs-new")
    while read -r pdf; do rm -f "$pdf_out/$pdf"; done <"$work/pdfs-new"
  fi
}

on_exit() {
  remove_printer finally
  # What was done stays behind in the working folder, for a look.
  [ ! -f "$work/actions.log" ] || cp "$work/actions.log" storm-actions.log 2>/dev/null || true
}
on_fail() {
  echo "after $done_actions actions (seed $seed)" >&2
  [ -z "${what:-}" ] || echo "in or after: $what" >&2
  echo "last actions:" >&2
  tail -n 12 "$work/actions.log" >&2 || true
  mkdir -p storm-failure && import -window root storm-failure/screen.png 2>/dev/null || true
}
done_actions=0

# --- the window in a namespace that shows it no system port ---------------------------------
if ! ports_can_be_hidden; then
  echo "storm: no mount namespace to hide the machine's serial ports in; not run" >&2
  exit 77
fi

# --- printing: a cups-pdf queue that comes and goes ------------------------------------------
if cups_start_scheduler; then
  model=$(cups_pdf_model)
  pdf_out=$(cups_pdf_folder)
  mkdir -p "$pdf_out" 2>/dev/null || true
  ls "$pdf_out" 2>/dev/null | sort >"$work/pdfs-before" || true
fi
[ -n "$model" ] || echo "storm: no cups-pdf queue can be made here; Print runs without a printer throughout" >&2

# --- start ------------------------------------------------------------------------------------
start_xvfb "$work"; pids+=("$XVFB_PID")
start_psu_sim "$psu_sim" "$work/psu" "$work/line.log"; pids+=("$PSU_SIM_PID")
touch "$work/line.log" "$work/actions.log"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../e2e/lsan.supp"
PRINTER=$queue MELTRION_PORTS="$work/psu:$work/gone" without_ports "$meltrion" >"$work/meltrion.log" 2>&1 &
meltrion_pid=$!; pids+=("$meltrion_pid")
wait_for_window

# --- reading the window from outside -----------------------------------------------------------
max_answer=0
# The event loop has handled everything sent before: two answered pings, apart by a moment for
# the repaints that the first one's batch scheduled.
settle() {
  local ms
  for pause in 0.03 0; do
    ms=$("$probe" ping "$MELTRION_WINDOW" 1000) || fail "the window did not answer within a second"
    awk -v a="$ms" -v m="$max_answer" 'BEGIN { exit !(a > m) }' && max_answer=$ms
    sleep "$pause"
  done
}

boxes_seen=0
# Error boxes: every visible window called Meltrion but the main one. Sets boxes to how many
# there were and dismisses each with Return; boxes that a ticking timer adds meanwhile count
# too. With an argument N, waits up to a second for at least N of them first.
take_boxes() {
  local want=${1:-0} ids id tries=0
  local -A counted=()
  boxes=0
  for _ in $(seq 20); do
    [ "$want" -gt 0 ] || break
    [ "$(xdotool search --onlyvisible --name '^Meltrion$' 2>/dev/null | grep -cvx "$MELTRION_WINDOW")" -ge "$want" ] && break
    sleep 0.05
  done
  while :; do
    ids=$(xdotool search --onlyvisible --name '^Meltrion$' 2>/dev/null | grep -vx "$MELTRION_WINDOW" || true)
    [ -n "$ids" ] || break
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "error boxes would not go away"
    for id in $ids; do
      # A box that is still closing is not counted twice. One that stays (a list that was
      # open took the key) gets another Return after a while.
      if [ -z "${counted[$id]:-}" ]; then
        counted[$id]=$tries
        boxes=$((boxes + 1))
      elif [ $((tries - counted[$id])) -lt 6 ]; then
        continue
      fi
      counted[$id]=$tries
      xdotool windowfocus --sync "$id" 2>/dev/null && xdotool key Return
    done
    sleep 0.05
  done
  boxes_seen=$((boxes_seen + boxes))
}

caption_open= caption_close=
# One of: closed (lamp dark, interval box disabled, "Open"), open (lit, enabled, "Close"),
# lost (dark, enabled, "Close": the port failed under a window that still reads connected).
# Sets state to that, or to what was seen when it is none of them.
observe() {
  local lamp background cols r g b lamp_state box_state caption
  read -r lamp background cols <<<"$("$probe" look px:$((WINDOW_X + LAMP_X)),$((WINDOW_Y + LAMP_Y)) \
    px:$((WINDOW_X + INTERVAL_BG_X)),$((WINDOW_Y + INTERVAL_BG_Y)) \
    cols:$((WINDOW_X + ${CAPTION_AREA%%,*})),$((WINDOW_Y + $(cut -d, -f2 <<<"$CAPTION_AREA"))),$(cut -d, -f3,4 <<<"$CAPTION_AREA"))"
  IFS=, read -r r g b <<<"$lamp"
  if [ "$g" -gt 160 ] && [ "$r" -lt 80 ] && [ "$b" -lt 80 ]; then lamp_state=lit
  elif [ "$g" -gt 40 ] && [ "$g" -lt 120 ] && [ "$r" -lt 40 ] && [ "$b" -lt 40 ]; then lamp_state=dark
  else lamp_state="lamp($lamp)"; fi
  case $background in
    255,255,255) box_state=enabled ;;
    *) IFS=, read -r r g b <<<"$background"
       if [ "$r" -eq "$g" ] && [ "$g" -eq "$b" ] && [ "$r" -lt 250 ] && [ "$r" -gt 200 ]; then box_state=disabled
       else box_state="interval($background)"; fi ;;
  esac
  caption=$(caption_of "$cols")
  case "$lamp_state $box_state $caption" in
    "dark disabled Open") state=closed ;;
    "lit enabled Close") state=open ;;
    "dark enabled Close") state=lost ;;
    *) state="[$lamp_state $box_state $caption]" ;;
  esac
}

# The nearer of the two captions' shapes, learnt at the start.
caption_of() {
  [ -n "$caption_open" ] && [ -n "$caption_close" ] || { echo "?"; return; }
  awk -v s="$1" -v o="$caption_open" -v c="$caption_close" '
    function distance(a, b,   x, y, n, i, d) {
      n = split(a, x, "."); split(b, y, "."); d = 0
      for (i = 1; i <= n; i++) d += (x[i] > y[i] ? x[i] - y[i] : y[i] - x[i])
      return d
    }
    BEGIN { print (distance(s, o) <= distance(s, c) ? "Open" : "Close") }'
}

caption_shape() {
  "$probe" look cols:$((WINDOW_X + ${CAPTION_AREA%%,*})),$((WINDOW_Y + $(cut -d, -f2 <<<"$CAPTION_AREA"))),$(cut -d, -f3,4 <<<"$CAPTION_AREA")
}

# --- operator actions --------------------------------------------------------------------------
# No --sync: it waits for a motion that never comes when the pointer is already there. XTEST
# handles the move and the click that follows in order anyway.
at() { xdotool mousemove $((WINDOW_X + $1)) $((WINDOW_Y + $2)); }
click_at() { xdotool mousemove $((WINDOW_X + $1)) $((WINDOW_Y + $2)) click --delay 1 1; }
# Sets picked to one of its arguments. No command substitutions around RANDOM: a subshell
# would take its numbers from another sequence than the seed's.
pick() { local choices=("$@"); picked=${choices[RANDOM % ${#choices[@]}]}; }
keys() {
  local n=$1 k=() i; shift
  for ((i = 0; i < n; i++)); do pick "$@"; k+=("$picked"); done
  xdotool key --delay 30 "${k[@]}"
}

# Each sets what to what it did, for the log. Its kind decides how the state may move and what may
# fail: open (ButtonOpen once or twice), port (a choice in the port picker), print, other.
act_open()        { click_at "$OPEN_X" "$OPEN_Y"; what="open: click"; }
act_open_twice()  { click_at "$OPEN_X" "$OPEN_Y"; xdotool key space; what="open: click, space"; }
act_port_list() {
  click_at "$PICKER_X" "$PICKER_Y"; sleep 0.1
  local n=$((RANDOM % 3)) last
  pick Return Return Return Escape; last=$picked
  [ "$n" -eq 0 ] || keys "$n" Up Down Home End
  xdotool key "$last"
  what="port: list, $n moves, $last"
}
act_port_typed() {
  local name
  pick "$work/psu" "$work/psu" "$work/gone" /; name=$picked
  # A click opens the list; Escape closes it and leaves the picker focused for typing.
  click_at "$PICKER_X" "$PICKER_Y"; sleep 0.1; xdotool key Escape
  xdotool type --delay 12 "$name"
  what="port: typed $name"
}
act_port_wheel() {
  pick 4 5
  at "$PICKER_X" "$PICKER_Y"; xdotool click "$picked"
  what="port: wheel $picked"
}
act_interval_list() {
  click_at "$INTERVAL_ARROW_X" "$INTERVAL_Y"; sleep 0.1
  local n=$((RANDOM % 4)) last
  pick Return Return Escape; last=$picked
  [ "$n" -eq 0 ] || keys "$n" Up Down
  xdotool key "$last"
  what="other: interval list, $n moves, $last"
}
act_interval_typed() {
  local text empty
  pick 1 1 1 1 10 "1 m" "1 s" "10 s" x 0 "1 min." "10 sek." "1 sek." q1; text=$picked
  pick yes yes no; empty=$picked
  click_at "$INTERVAL_X" "$INTERVAL_Y"
  [ "$empty" = no ] || xdotool key ctrl+a BackSpace
  xdotool type --delay 25 "$text"
  what="other: interval typed '$text' (emptied first: $empty)"
}
act_interval_keys() {
  click_at "$INTERVAL_X" "$INTERVAL_Y"
  local n=$((1 + RANDOM % 3))
  keys "$n" Up Down Return Escape Home End BackSpace Delete Left Right
  what="other: interval keys ($n)"
}
act_interval_wheel() {
  pick 4 5
  at "$INTERVAL_X" "$INTERVAL_Y"; xdotool click "$picked"
  what="other: interval wheel $picked"
}
act_clear()       { click_at "$CLEAR_X" "$CLEAR_Y"; [ $((RANDOM % 3)) -ne 0 ] || xdotool key space; what="other: clear"; }
act_print()       { click_at "$PRINT_X" "$PRINT_Y"; what="print: click (printer: $printer)"; }
act_chart() {
  click_at $((CHART_X + 5 + RANDOM % (CHART_W - 10))) $((CHART_Y + 5 + RANDOM % (CHART_H - 10)))
  what="other: chart click"
}
# What an operator does to get the readings back: the supply's name typed into the picker,
# Open, and 1 typed into the emptied interval box.
act_reconnect() {
  click_at "$PICKER_X" "$PICKER_Y"; sleep 0.1; xdotool key Escape
  xdotool type --delay 12 "$work/psu"
  sleep 0.1
  click_at "$OPEN_X" "$OPEN_Y"; settle
  click_at "$INTERVAL_X" "$INTERVAL_Y"; xdotool key ctrl+a BackSpace; xdotool type --delay 25 1
  what="open: reconnect (supply typed into the picker, Open, 1 typed into the interval box)"
}
act_background() { click_at $((5 + RANDOM % 550)) $((3 + RANDOM % 10)); what="other: window click"; }

# Weighted so that the window spends much of the run connected and polling: closing is one
# click, but opening again needs the simulated supply in the picker first.
deck=(open open open_twice port_list port_list port_typed port_typed port_typed port_wheel
      interval_list interval_list interval_typed interval_typed interval_typed interval_keys
      interval_keys interval_wheel clear clear print print chart background)
interval_actions=" interval_list interval_typed interval_keys interval_wheel "

# --- the checks after one action ----------------------------------------------------------------
# May the state move from $1 to $2 by an action of kind $3?
may_move() {
  local from=$1 to=$2 kind=$3
  [ "$from" = "$to" ] && return 0
  case "$kind:$from>$to" in
    open:closed\>open | open:open\>closed | open:lost\>open) return 0 ;;
    # twice: open and close again, or close and open again
    twice:lost\>closed) return 0 ;;
    twice:closed\>open | twice:open\>closed | twice:lost\>open) return 0 ;;
    port:open\>lost) return 0 ;;
  esac
  return 1
}

# How many boxes action kind $1 may raise from state $2 (ticks on a lost port come on top).
may_fail() {
  local kind=$1 from=$2
  case $kind in
    open) [ "$from" = open ] && echo 0 || echo 1 ;;        # an open can fail, a close cannot
    twice) [ "$from" = open ] && echo 1 || echo 2 ;;
    port) [ "$from" = open ] && echo 1 || echo 0 ;;        # only a reopen on the new name
    print) [ "$printer" = 1 ] && echo 0 || echo 1 ;;
    *) echo 0 ;;
  esac
}

# --- run ------------------------------------------------------------------------------------------
caption_open=$(caption_shape)
# As the operator starts: the simulated supply, Open, 1 into the interval box.
click_at "$PICKER_X" "$PICKER_Y"; sleep 0.3; xdotool key Home Return; sleep 0.2
click_at "$OPEN_X" "$OPEN_Y"; settle
caption_close=$(caption_shape)
[ "$caption_open" != "$caption_close" ] || fail "the button's caption did not change on Open"
click_at "$INTERVAL_X" "$INTERVAL_Y"; xdotool key ctrl+a BackSpace; xdotool type --delay 60 1
settle
observe
[ "$state" = open ] || fail "not connected after the start: $state"
wait_until "grep -q 'u?' \"\$work/line.log\"" 10 || fail "not polling after the start: $(cat -v "$work/line.log")"
take_boxes
[ "$boxes" -eq 0 ] || fail "error boxes during the start"

quarter=$(awk -v s="$seconds" 'BEGIN { print s / 4 }')
start=$(date +%s.%N)
elapsed() { awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.3f", n - s }'; }
declare -A seen_states=()
prints=(0 0)
failed_opens=0 last_seen=$(date +%s.%N)
for ((done_actions = 0; done_actions < actions; )); do
  # Print without a printer in the first and third quarter, with one in the second and fourth.
  phase=$(awk -v e="$(elapsed)" -v q="$quarter" 'BEGIN { p = int(e / q); print (p > 3 ? 3 : p) % 2 }')
  if [ "$phase" = 1 ] && [ "$printer" = 0 ]; then add_printer
  elif [ "$phase" = 0 ] && [ "$printer" = 1 ]; then remove_printer; fi

  # A burst of one to six actions, then a pause that keeps the run on its schedule.
  burst=$((1 + RANDOM % 6))
  for ((b = 0; b < burst && done_actions < actions; b++)); do
    before=$state
    pick "${deck[@]}"; action=$picked
    [ "$before" = open ] || [ $((RANDOM % 4)) -ne 0 ] || action=reconnect
    size_before=$(stat -c %s "$work/line.log")
    if [[ $interval_actions == *" $action "* ]] && [ "$before" = closed ]; then
      # Keys for a disabled box would go to whatever has the focus: only click it.
      click_at "$INTERVAL_X" "$INTERVAL_Y"
      what="other: click on the disabled interval box"
    else
      act_"$action"
    fi
    kind=${what%%:*}
    [ "$action" = open_twice ] && kind=twice
    settle
    # Print without a printer must show its box: give it a moment to appear.
    expect=0
    [ "$kind" != print ] || [ "$printer" = 1 ] || expect=1
    take_boxes "$expect"
    observe
    now=$(date +%s.%N)
    done_actions=$((done_actions + 1))
    printf '%4d %8s  %-7s -> %-7s boxes %d  %s\n' "$done_actions" "$(elapsed)" "$before" "$state" "$boxes" "$what" >>"$work/actions.log"
    kill -0 "$meltrion_pid" 2>/dev/null || fail "Meltrion is gone: $(tail -n 5 "$work/meltrion.log")"

    case $state in closed | open | lost) ;; *) fail "not a state of the window: $state after $what" ;; esac
    seen_states[$state]=$((${seen_states[$state]:-0} + 1))
    [ "$kind" != print ] || prints[$printer]=$((${prints[$printer]} + 1))
    may_move "$before" "$state" "$kind" || fail "$what moved the window from $before to $state"

    allowed=$(may_fail "$kind" "$before")
    # A lost port with the timer running fails every tick; a repeat counts in the box still
    # open, so at most one box a tick, when the one before was dismissed.
    if [ "$before" = lost ] || [ "$state" = lost ]; then
      allowed=$((allowed + $(awk -v a="$last_seen" -v b="$now" 'BEGIN { print int(b - a) + 2 }')))
    fi
    [ "$boxes" -le "$allowed" ] || fail "$boxes error boxes after $what ($before -> $state), at most $allowed can be explained"
    # A failure is never silent: an open that left the lamp dark, or Print without a printer,
    # showed its box.
    if { [ "$kind" = open ] && [ "$before" != open ] && [ "$state" != open ]; } ||
       { [ "$kind" = print ] && [ "$printer" = 0 ]; }; then
      [ "$boxes" -ge 1 ] || fail "$what failed without an error box"
      [ "$kind" = open ] && failed_opens=$((failed_opens + 1))
    fi
    # With the lamp dark before and after, the port was closed all along: nothing on the line.
    if [ "$before" != open ] && [ "$state" != open ] && [ "$kind" != twice ]; then
      [ "$(stat -c %s "$work/line.log")" -eq "$size_before" ] || fail "bytes on the line while the port was closed, $what"
    fi
    last_seen=$now
  done
  # After the burst: an xdotool query and the program's own answer, both within a second.
  timeout 1 xdotool getwindowname "$MELTRION_WINDOW" >/dev/null || fail "xdotool got no answer about the window"
  settle
  target=$(awk -v s="$seconds" -v n="$actions" -v d="$done_actions" 'BEGIN { print s * d / n }')
  ahead=$(awk -v t="$target" -v e="$(elapsed)" 'BEGIN { w = t - e; print (w > 0 ? w : 0) }')
  sleep "$ahead"
done
run_time=$(elapsed)
remove_printer finally

# --- the end: close the window -------------------------------------------------------------------
take_boxes
close_window_and_wait "$close_window" "$meltrion_pid" "$work/meltrion.log" take_boxes

ticks=$(grep -o 'u?' "$work/line.log" | wc -l)
states=
for s in closed open lost; do states+=" $s ${seen_states[$s]:-0},"; done
echo "storm: $done_actions actions in ${run_time}s (seed $seed); $boxes_seen error boxes dismissed," \
     "$failed_opens after failed opens; prints: ${prints[1]} with a printer ($pdfs_landed PDFs landed" \
     "before the queue went), ${prints[0]} without;" \
     "actions ending in state:${states%,}; $ticks ticks on the line; longest answer to a ping" \
     "${max_answer} ms; exit 0"
