#!/usr/bin/env bash
# Boots the guest built by make_image.sh and runs one scenario in it, with a psu-sim on the
# host behind two of the guest's real serial drivers: the 8250 UART (ttyS1, a 16550A) and
# ftdi_sio (ttyUSB0, an FTDI adapter on QEMU's xHCI bus); the third, cdc-acm (ttyACM0, a USB
# gadget of the guest's own), has its psu-sim inside the guest. The guest's console carries
# its output back; "@vm pull" and "@vm plug" on it unplug and plug back the FTDI adapter over
# QMP.
# usage: run_guest.sh IMAGE_DIR PSU_SIM SCENARIO   (SCENARIO: serial | logger | window)
set -euo pipefail
export LC_ALL=C
image=$1
psu_sim=$2
scenario=$3

source "$(dirname "$0")/../../scripts/lib/harness.sh"
source "$(dirname "$0")/../../scripts/lib/qmp.sh"
qmp_socket=$work/qmp

# A psu-sim whose serial end's path lands in $work/$name.path.
start_sim() {
  local name=$1
  "$psu_sim" --answers "$work/$name.answers" >"$work/$name.out" &
  pids+=($!)
  wait_for "[ -s '$work/$name.out' ]"
  head -n1 "$work/$name.out" >"$work/$name.path"
}
start_sim uart
start_sim ftdi

adapter='{"driver": "usb-serial", "id": "ftdi", "bus": "xhci.0", "chardev": "ftdi-line"}'
qemu-system-x86_64 -accel tcg -machine pc -m 1024 -nodefaults -display none -no-reboot \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.cpio" \
  -append "console=ttyS0 quiet panic=-1 -- $scenario" \
  -chardev file,id=console,path="$work/console" -serial chardev:console \
  -chardev serial,id=uart-line,path="$(cat "$work/uart.path")" -serial chardev:uart-line \
  -chardev serial,id=ftdi-line,path="$(cat "$work/ftdi.path")" \
  -device qemu-xhci,id=xhci -device "$adapter" \
  -qmp unix:"$qmp_socket",server=on,wait=off &
qemu=$!
pids+=($qemu)

pull() {
  qmp '{"execute": "device_del", "arguments": {"id": "ftdi"}}' || fail "QEMU would not unplug the adapter"
}

plug() { qmp_plug "$adapter"; }

# The console as it grows, until QEMU ends; the guest's line ends are "\r\n".
status=
deadline=$((SECONDS + 200))
while IFS= read -r -t 30 line || [ -n "${line:-}" ]; do
  line=${line%$'\r'}
  echo "$line"
  case $line in
  '@vm pull') pull ;;
  '@vm plug') plug ;;
  '@vm exit '*) status=${line#@vm exit }; break ;;
  esac
  [ $SECONDS -lt $deadline ] || fail "the guest ran out of time"
done < <(wait_for "[ -e '$work/console' ]"; tail -n +1 --pid=$qemu -f "$work/console")
[ -n "$status" ] || fail "the guest ended without an exit status"
# The guest's power-off does not always end QEMU; it is done with anyway.
qmp '{"execute": "quit"}' 2>/dev/null || true
wait "$qemu" 2>/dev/null || true
[ "$status" = 0 ] || fail "the guest's scenario $scenario exited with $status"

# The lines of the console between "@vm begin NAME" and "@vm end NAME".
shown() {
  tr -d '\r' <"$work/console" | awk -v name="$1" '$0 == "@vm end " name {on = 0} on {print} $0 == "@vm begin " name {on = 1}'
}

# The answers psu-sim sent on a line as marker and number, from the Nth on: SIM N. The
# CDC-ACM device's psu-sim runs in the guest, which shows its answers on the console.
sent() {
  local answers=$work/$1.answers
  [ "$1" != acm ] || { shown "answers ttyACM0" >"$work/acm.answers"; }
  sed 's/_.*//' "$answers" | awk '{print substr($0, 1, 1), substr($0, 2) + 0}' | tail -n +"$2"
}

# What the logger printed in its four ticks, as marker and number, against what psu-sim sent,
# in order; the X values count each series' points from 0.
check_csv() {
  local port=$1 sim=$2
  [ -z "$(shown "stderr $port")" ] || fail "errors from the logger on $port: $(shown "stderr $port")"
  shown "csv $port" >"$work/$port.csv"
  [ "$(head -n1 "$work/$port.csv")" = "time,series,x,y" ] || fail "no CSV header from $port"
  awk -F, 'NR > 1 {
      if ($3 != n[$2]++) print "x out of order:", $0
      print ($2 == "voltage" ? "U" : "I"), $4 + 0
    }' "$work/$port.csv" >"$work/$port.logged"
  # The logger's four ticks are the first eight answers psu-sim sent on that line.
  sent "$sim" 1 | head -n 8 >"$work/$port.sent"
  diff "$work/$port.sent" "$work/$port.logged" >&2 || fail "the CSV from $port differs from what psu-sim sent"
  echo "host: the CSV from $port equals the 8 answers psu-sim sent"
}

# The run on a device that was pulled: the loss and the absence reported, in that order, then
# readings again, each of them one that psu-sim sent (answers sent into the pull are lost).
# The loss's code is the driver's, by the moment: EIO (5), or ENODEV (19) when the write
# meets a device already taken apart; usb-serial and cdc-acm both say either.
check_pulled_run() {
  local port=$1 sim=$2
  shown "stderr pulled $port" >"$work/pulled.err"
  grep 'win error code' "$work/pulled.err" | head -n 1 | grep -Eq '\(win error code: (5|19)\)' ||
    fail "the pull of $port was not reported with code 5 or 19: $(cat "$work/pulled.err")"
  grep -q 'Unable to open com port (win error code: 2)' "$work/pulled.err" ||
    fail "the missing $port was not reported"
  shown "csv pulled $port" | awk -F, 'NR > 1 {print ($2 == "voltage" ? "U" : "I"), $4 + 0}' >"$work/pulled.logged"
  sent "$sim" 9 >"$work/pulled.sent"
  awk 'NR == FNR {sent[++n] = $0; next} {while (i < n && sent[++i] != $0); if (sent[i] != $0) bad = 1}
       END {exit bad}' "$work/pulled.sent" "$work/pulled.logged" ||
    fail "readings around the pull of $port that psu-sim did not send, in that order"
  echo "host: the pulled $port reported as $(grep -o '[A-Z][a-z][A-Za-z ]* (win error code: [0-9]*)' "$work/pulled.err" | uniq | paste -sd ';'); $(wc -l <"$work/pulled.logged") readings, each as psu-sim sent it"
}

case $scenario in
logger)
  check_csv ttyS1 uart
  check_csv ttyUSB0 ftdi
  check_csv ttyACM0 acm
  check_pulled_run ttyUSB0 ftdi
  check_pulled_run ttyACM0 acm
  ;;
esac
echo "PASS: $scenario"
