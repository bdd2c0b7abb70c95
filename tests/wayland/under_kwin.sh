#!/usr/bin/env bash
# Runs the Wayland window tests on a kwin_wayland of their own, which maximises the window,
# makes it full screen and resizes it from a KWin script, and reports what it then holds:
# under_kwin.sh TESTS. Its X11 backend, in an Xvfb the program is not told of, gives it a
# pointer that xdotool drives as a person would.
set -euo pipefail
tests=$1
# The Wayland tests, and a pulled line while polling: OK, and "Close" two seconds later. Not the
# native window built anew while maximised: kwin maximises the new one, and then keeps it so,
# as it is not resizable.
filter="FormTest.*:FailureTest.AfterOkOnAPulledLine*"

source "$(dirname "$0")/../../scripts/lib/harness.sh"
source "$(dirname "$0")/../../scripts/lib/operator.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # as under weston
export MELTRION_PORTS=$work/no-port
export XDG_RUNTIME_DIR=$work/runtime HOME=$work
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$work/dbus.pid" >"$work/dbus.address"
pids+=("$(cat "$work/dbus.pid")")
export DBUS_SESSION_BUS_ADDRESS=$(cat "$work/dbus.address")
# The installed binary carries a file capability, which a container may refuse to grant; a
# copy carries none.
cp /usr/bin/kwin_wayland "$work/kwin_wayland"
start_xvfb "$work"
pids+=("$XVFB_PID")
x_display=$DISPLAY
"$work/kwin_wayland" --x11-display "$x_display" --width 1024 --height 768 --socket meltrion >"$work/kwin.log" 2>&1 &
pids+=($!)
unset DISPLAY
wait_for '[ -S "$XDG_RUNTIME_DIR/meltrion" ]' 30

# A KWin script on the windows of the process PID, run at once; what it prints goes to
# kwin's log, behind "js: ".
cat >"$work/kwin-script" <<'SH'
#!/usr/bin/env bash
set -eu
script=$(mktemp --suffix=.js)
sed "s/PID/$PID/g" >"$script"
name=meltrion$RANDOM$RANDOM
dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
  "string:$script" "string:$name" >/dev/null
dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null
sleep 0.5
SH
chmod +x "$work/kwin-script"
# What a script may do to a window, then minimise it and restore it, then whether it is back as
# it was: its own size, in no full screen, shown, neither maximisable nor resizable. Each script
# prints its lines behind a mark of its own (MARK).
impose='var all = workspace.clientList();
for (var i = 0; i < all.length; i++) if (all[i].pid == PID) { var c = all[i];
  c.setMaximize(true, true); c.fullScreen = true; c.frameGeometry = {x: 10, y: 10, width: 800, height: 600}; }'
minimise='var all = workspace.clientList();
for (var i = 0; i < all.length; i++) if (all[i].pid == PID) all[i].minimized = MINIMISED;'
state='var all = workspace.clientList();
for (var i = 0; i < all.length; i++) if (all[i].pid == PID) { var c = all[i];
  print("MARK " + c.frameGeometry.width + "x" + c.frameGeometry.height + " full screen " + c.fullScreen +
        ", minimised " + c.minimized + ", maximisable " + c.maximizable + ", resizable " + c.resizeable); }'
cat >"$work/kwin-impose" <<SH
#!/usr/bin/env bash
set -eu
said() { grep -o "js: \$1 .*" "$work/kwin.log" | sort; }
echo '$state' | sed "s/MARK/before\$PID/" | $work/kwin-script
echo '$impose' | $work/kwin-script
sleep 1
echo '$minimise' | sed "s/MINIMISED/true/" | $work/kwin-script
echo '$minimise' | sed "s/MINIMISED/false/" | $work/kwin-script
echo '$state' | sed "s/MARK/after\$PID/" | $work/kwin-script
before=\$(said before\$PID | sed "s/before\$PID //")
after=\$(said after\$PID | sed "s/after\$PID //")
echo "kwin holds: \$after" >&2
[ -n "\$before" ] && [ "\$before" = "\$after" ] && ! grep -q "full screen true\\|minimised true\\|maximisable true\\|resizable true" <<<"\$after"
SH
chmod +x "$work/kwin-impose"

# Where kwin has put each window of the process: the part the program draws, oldest first.
places='var all = workspace.clientList();
for (var i = 0; i < all.length; i++) if (all[i].pid == PID) { var g = all[i].bufferGeometry;
  print("MARK " + g.x + " " + g.y + " " + g.width + " " + g.height); }'
cat >"$work/kwin-places" <<SH
#!/usr/bin/env bash
set -eu
mark=places\$RANDOM\$RANDOM
echo '$places' | sed "s/MARK/\$mark/" | $work/kwin-script
grep -o "js: \$mark .*" "$work/kwin.log" | sed "s/js: \$mark //"
SH
chmod +x "$work/kwin-places"

COMPOSITOR_PLACES="$work/kwin-places" COMPOSITOR_IMPOSES="$work/kwin-impose" \
  COMPOSITOR_CLICKS="DISPLAY=$x_display xdotool mousemove \$X \$Y click 1" WAYLAND_DISPLAY=meltrion QT_QPA_PLATFORM=wayland "$tests" --gtest_filter="$filter" ||
  { tail -n 20 "$work/kwin.log" >&2; fail "the window tests under kwin_wayland failed"; }
