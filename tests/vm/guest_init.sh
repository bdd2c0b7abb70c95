#!/bin/busybox sh
# The guest's first process. Brings up the USB serial stack, with a CDC-ACM device of its own
# (a USB gadget on dummy_hcd: ttyGS0 its serial end, ttyACM0 on cdc-acm the host side, a
# psu-sim in the guest answering on ttyGS0), runs one scenario (named after "--" on the
# kernel's command line) with its output on the console, reports its exit status there as
# "@vm exit N" and powers the machine off. Lines starting with "@vm " are for the host: "@vm
# pull" and "@vm plug" ask it to unplug or plug back the FTDI adapter.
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

# The gadget's configfs folder; the serial checks know it by the same path.
gadget=/sys/kernel/config/usb_gadget/meltrion

# A CDC-ACM device with one ACM function, bound to dummy_hcd's controller. f_acm logs each
# SET_CONTROL_LINE_STATE it receives, which is how the checks see DTR and RTS on this line.
make_acm_gadget() {
  mount -t configfs none /sys/kernel/config && mount -t debugfs none /sys/kernel/debug &&
    echo 'module usb_f_acm +p' >/sys/kernel/debug/dynamic_debug/control &&
    mkdir -p $gadget/strings/0x409 $gadget/configs/c.1 $gadget/functions/acm.usb0 &&
    echo 0x1d6b >$gadget/idVendor && echo 0x0104 >$gadget/idProduct &&
    echo Meltrion >$gadget/strings/0x409/manufacturer && echo bench >$gadget/strings/0x409/product &&
    ln -s $gadget/functions/acm.usb0 $gadget/configs/c.1/ &&
    ls /sys/class/udc >$gadget/UDC
}

modprobe xhci-pci && modprobe ftdi_sio && modprobe dummy_hcd && modprobe libcomposite &&
  modprobe usb_f_acm && modprobe cdc-acm && make_acm_gadget &&
  wait_for '[ -c /dev/ttyUSB0 ]' && wait_for '[ -c /dev/ttyS1 ]' && wait_for '[ -c /dev/ttyACM0 ]' ||
  { dmesg | tail -n 30; say exit 99; poweroff -f; }

# psu-sim behind the gadget's serial end, its answers in /tmp/acm.answers. A pull hangs ttyGS0
# up, so the relay opens it again each time, raw: its default settings would echo the queries.
psu-sim --answers /tmp/acm.answers >/tmp/acm.sim &
wait_for '[ -s /tmp/acm.sim ]' || { say exit 98; poweroff -f; }
(while :; do
  /usr/bin/socat /dev/ttyGS0,raw,echo=0 "$(head -n 1 /tmp/acm.sim)",raw,echo=0 2>/dev/null
  usleep 100000
done) &
# What reaches ttyGS0 while nobody holds it open is dropped: the scenarios start once the
# relay has it.
wait_for 'ls -l /proc/[0-9]*/fd 2>/dev/null | grep -q /dev/ttyGS0' || { say exit 97; poweroff -f; }

# Shows a file to the host between markers.
show() {
  say begin "$1"
  cat "$2"
  say end "$1"
}

# The FTDI adapter is pulled by the host, the CDC-ACM device by unbinding its gadget here.
pull() {
  case $1 in
  ttyUSB0) say pull ;;
  ttyACM0) echo "" >$gadget/UDC ;;
  esac
}

plug() {
  case $1 in
  ttyUSB0) say plug ;;
  ttyACM0) ls /sys/class/udc >$gadget/UDC ;;
  esac
}

# meltrion-log on each driver, then on each USB device while it is pulled and plugged back;
# its CSV and its errors go to the host, which compares them with what psu-sim sent.
logger_scenario() {
  local status=0 port pid rows
  for port in ttyS1 ttyUSB0 ttyACM0; do
    meltrion-log --interval 250ms --ticks 4 "$port" >/tmp/csv 2>/tmp/err || status=1
    show "csv $port" /tmp/csv
    show "stderr $port" /tmp/err
  done

  for port in ttyUSB0 ttyACM0; do
    # Emptied here, before the logger starts: its own redirection happens in the child, after
    # the wait below may have read the previous run's rows.
    : >/tmp/csv
    : >/tmp/err
    meltrion-log --interval 250ms $port >>/tmp/csv 2>>/tmp/err &
    pid=$!
    wait_for '[ $(wc -l </tmp/csv) -ge 5 ]' &&
      pull $port && wait_for "[ ! -e /dev/$port ]" &&
      wait_for 'grep -q "Unable to open com port (win error code: 2)" /tmp/err' &&
      rows=$(wc -l </tmp/csv) &&
      plug $port && wait_for "[ -c /dev/$port ]" &&
      wait_for "[ \$(wc -l </tmp/csv) -ge $((rows + 4)) ]" || status=1
    kill -TERM $pid
    wait $pid || status=1
    show "csv pulled $port" /tmp/csv
    show "stderr pulled $port" /tmp/err
  done
  show "answers ttyACM0" /tmp/acm.answers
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
