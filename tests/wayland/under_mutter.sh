#!/usr/bin/env bash
# One headless mutter as a Wayland compositor with its XWayland, on a monitor of WIDTHxHEIGHT:
# the Wayland window tests with the program as a native client (none for "-"), then the window
# manager tests on XWayland, where mutter is the X window manager, with ARGUMENTs if given:
# under_mutter.sh WIDTHxHEIGHT WAYLAND_TESTS|- WINDOW_MANAGER_TESTS [ARGUMENT]...
set -euo pipefail
screen=$1
wayland_tests=$2
window_manager_tests=$3
shift 3

source "$(dirname "$0")/../../scripts/lib/harness.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XAUTHORITY
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # as under weston
export MELTRION_PORTS=$work/no-port
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# XWayland's socket goes where every X server's does; Xvfb makes the folder, mutter does not.
mkdir -p -m 1777 /tmp/.X11-unix
# mutter wants a session bus; a home of its own keeps any user's settings out. Its log tells
# where it places each window, which nothing else of mutter's tells a client.
HOME=$work MUTTER_DEBUG=placement,geometry dbus-run-session -- mutter --wayland --headless --virtual-monitor "$screen" \
  --wayland-display=meltrion >"$work/mutter.log" 2>&1 &
pids+=($!)
wait_for 'grep -q "Using public X11 display" "$work/mutter.log" && [ -S "$XDG_RUNTIME_DIR/meltrion" ]' 30
x_display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\),.*/\1/p' "$work/mutter.log")

# Where mutter has put each window, from its log: each line of a constraint after "Placing
# window Wn" gives the place it settles on, "Constraining Wn … to X,Y WxH" the size.
cat >"$work/places.awk" <<'AWK'
/PLACEMENT: Placing window W[0-9]+/ { w = $NF; if (!(w in placed)) { placed[w] = 1; order[++n] = w } }
/GEOMETRY: Constraining W[0-9]+ in / {
  for (i = 1; i < NF; i++) if ($i == "Constraining") current = $(i + 1)
  split($NF, wh, "x"); size[current] = wh[1] " " wh[2]
  if (current in placed) { split($(NF - 1), xy, ","); place[current] = xy[1] " " xy[2] }
}
/GEOMETRY: info->current is / { if (current in placed) { split($(NF - 3), xy, ","); place[current] = xy[1] " " xy[2] } }
END { for (i = 1; i <= n; i++) if (order[i] in place) print place[order[i]] " " size[order[i]] }
AWK
[ "$wayland_tests" = - ] ||
  COMPOSITOR_PLACES="awk -f $work/places.awk $work/mutter.log" WAYLAND_DISPLAY=meltrion QT_QPA_PLATFORM=wayland "$wayland_tests" \
    --gtest_filter="FormTest.*:FixedFrameOnWayland.*:FailureTest.AfterOkOnAPulledLine*" || fail "the window tests on mutter's Wayland failed"

# XWayland is started on the first X client, with mutter's own authority file.
XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1) DISPLAY=$x_display \
  MELTRION_WINDOW_MANAGER=mutter QT_QPA_PLATFORM=xcb "$window_manager_tests" "$@" ||
  fail "the window manager tests on mutter's XWayland failed"
