#!/usr/bin/env bash
# Runs the Wayland window tests on a sway of their own, which imposes a resize and the full
# screen on the window the way `swaymsg` scripts do: under_sway.sh TESTS. Its X11 backend, in an
# Xvfb the program is not told of, gives it a pointer that xdotool drives as a person would.
# sway refuses to run as root: it runs as nobody, with a runtime directory of its own.
set -euo pipefail
# The Wayland tests, and a pulled line while polling: OK, and "Close" two seconds later.
filter="FormTest.*:FixedFrameOnWayland.*:FailureTest.AfterOkOnAPulledLine*"
tests=$1

source "$(dirname "$0")/../../scripts/lib/harness.sh"
source "$(dirname "$0")/../../scripts/lib/operator.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # as under weston
export MELTRION_PORTS=$work/no-port
chmod 755 "$work"
runtime=$work/runtime
mkdir -m 700 "$runtime"
printf 'xwayland disable\noutput X11-1 resolution 1024x768\n' >"$work/config"
chown nobody:nogroup "$runtime"
start_xvfb "$work"
pids+=("$XVFB_PID")
x_display=$DISPLAY
unset DISPLAY
env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$runtime" DISPLAY="$x_display" WLR_BACKENDS=x11 WLR_RENDERER=pixman \
  setpriv --reuid=nobody --regid=nogroup --clear-groups sway -c "$work/config" >"$work/sway.log" 2>&1 &
pids+=($!)
wait_for 'ls "$runtime"/wayland-* >/dev/null 2>&1 && ls "$runtime"/sway-ipc.* >/dev/null 2>&1' 20
socket=$(basename "$(ls "$runtime"/wayland-? | head -n1)")
ipc=$(ls "$runtime"/sway-ipc.* | head -n1)

# What sway's tree tells of the windows of process PID: sway_tree.py fitted|places PID SWAYMSG...
# fitted: sway's own frame around each window fits the window again (the window's place in the
#   frame has the size of the window's own geometry, in no full screen), within 3 s;
# places: where each window is, the window's own part of its container, oldest first.
cat >"$work/sway_tree.py" <<'PY'
import json, subprocess, sys, time
question, pid, swaymsg = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
def views(node):
    if node.get("pid") == pid:
        yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from views(child)
def tree():
    return list(views(json.loads(subprocess.check_output(swaymsg + ["-t", "get_tree"]))))
if question == "places":
    for v in sorted(tree(), key=lambda v: v["id"]):
        r, w = v["rect"], v["window_rect"]
        print(r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"])
    sys.exit(0)
for _ in range(60):
    found = tree()
    if found and all(v["fullscreen_mode"] == 0 and (v["window_rect"]["width"], v["window_rect"]["height"]) ==
                     (v["geometry"]["width"], v["geometry"]["height"]) for v in found):
        sys.exit(0)
    time.sleep(0.05)
print("sway frames the window otherwise:", found, file=sys.stderr)
sys.exit(1)
PY
chmod 644 "$work/sway_tree.py"

export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket
swaymsg="setpriv --reuid=nobody --regid=nogroup --clear-groups env SWAYSOCK=$ipc swaymsg"
COMPOSITOR_IMPOSES="$swaymsg \"[pid=\$PID] resize set 800 600\"
$swaymsg \"[pid=\$PID] fullscreen enable\"
$swaymsg \"[pid=\$PID] resize set 300 200\"
python3 $work/sway_tree.py fitted \$PID $swaymsg" COMPOSITOR_PLACES="python3 $work/sway_tree.py places \$PID $swaymsg" \
  COMPOSITOR_CLICKS="DISPLAY=$x_display xdotool mousemove \$X \$Y click 1" QT_QPA_PLATFORM=wayland "$tests" --gtest_filter="$filter" || { cat "$work/sway.log" >&2; fail "the window tests under sway failed"; }
