#!/bin/busybox sh
# The guest's first process. Brings up the USB serial stack, runs one scenario (named after
# "--" on the kernel's command line) with its output on the console, reports its exit status
# there as "@vm exit N" and powers the machine off. Lines starting with "@vm " are for the
# host: "@vm pull" and "@vm plug" ask it to unplug or plug back the FTDI adapter.
/bin/busybox --install -s /bin
export PATH=/bin:/opt/meltrion
export LD_LIBRARY_PATH=/lib/x86_64-linux-gnu:/usr/lib/x86_64-linux-gnu
export GTEST_COLOR=no HOME=/tmp XDG_RUNTIME_DIR=/tmp/runtime XDG_CACHE_HOME=/tmp/cache
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts && mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /tmp
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
# Kernel messages would land in the middle of the results.
dmesg -n 1

say() { echo "@vm $*"; }

# Waits up to 20 s for a shell condition.
wait_for() {
  local i=0
  until eval "$1"; do
    i=$((i + 1))
    [ $i -le 400 ] || { echo "guest: timed out waiting for: $1"; return 1; }
    usleep 50000
  done
}

modprobe xhci-pci && modprobe ftdi_sio && wait_for '[ -c /dev/ttyUSB0 ]' &&
  wait_for '[ -c /dev/ttyS1 ]' || { dmesg | tail -n 30; say exit 99; poweroff -f; }

# Shows a file to the host between markers.
show() {
  say begin "$1"
  cat "$2"
  say end "$1"
}

# meltrion-log on each driver, then on the adapter while it is pulled and plugged back; its CSV
# and its errors go to the host, which compares them with what psu-sim sent.
logger_scenario() {
  local status=0 port pid rows
  for port in ttyS1 ttyUSB0; do
    meltrion-log --interval 250ms --ticks 4 "$port" >/tmp/csv 2>/tmp/err || status=1
    show "csv $port" /tmp/csv
    show "stderr $port" /tmp/err
  done

  # Emptied here, before the logger starts: its own redirection happens in the child, after
  # the wait below may have read the previous run's rows.
  : >/tmp/csv
  : >/tmp/err
  meltrion-log --interval 250ms ttyUSB0 >>/tmp/csv 2>>/tmp/err &
  pid=$!
  wait_for '[ $(wc -l </tmp/csv) -ge 5 ]' &&
    say pull && wait_for '[ ! -e /dev/ttyUSB0 ]' &&
    wait_for 'grep -q "Unable to open com port (win error code: 2)" /tmp/err' &&
    rows=$(wc -l </tmp/csv) &&
    say plug && wait_for '[ -c /dev/ttyUSB0 ]' &&
    wait_for "[ \$(wc -l </tmp/csv) -ge $((rows + 4)) ]" || status=1
  kill -TERM $pid
  wait $pid || status=1
  show "csv pulled" /tmp/csv
  show "stderr pulled" /tmp/err
  return $status
}

case "$1" in
serial) vm_serial_checks ;;
window) QT_QPA_PLATFORM=offscreen Meltrion.vm-window-tests ;;
logger) logger_scenario ;;
*) echo "guest: unknown scenario '$1'"; false ;;
esac
status=$?
[ $status = 0 ] || dmesg | tail -n 30
say exit $status
poweroff -f
