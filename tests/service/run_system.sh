#!/usr/bin/env bash
# Boots the Debian system built by make_system.sh in QEMU (TCG) and runs the service checks in
# it: two FTDI adapters on QEMU's xHCI bus, each with its own serial number and wired to its
# own psu-sim on the host (12 V and 24 V), plugged and pulled over QMP when the guest asks
# ("@vm plug a", "@vm pull b" on its second serial port). The guest reports each check as
# "@vm check ok|FAIL SECONDS NAME :: EVIDENCE"; they are shown as a table at the end.
# usage: run_system.sh IMAGE_DIR PSU_SIM
set -euo pipefail
export LC_ALL=C
image=$1
psu_sim=$2

source "$(dirname "$0")/../../scripts/lib/harness.sh"
source "$(dirname "$0")/../../scripts/lib/qmp.sh"
qmp_socket=$work/qmp
on_fail() {
  echo "--- the guest's console, last lines:" >&2
  tr -d '\r' <"$work/console" 2>/dev/null | tail -n 40 >&2 || true
}

declare -A volts=([a]=12 [b]=24) serials=([a]=A0001 [b]=B0002)
for name in a b; do
  "$psu_sim" --voltage "${volts[$name]}" >"$work/$name.out" &
  pids+=($!)
  wait_for "[ -s '$work/$name.out' ]"
done

adapter() {
  printf '{"driver": "usb-serial", "id": "%s", "bus": "xhci.0", "chardev": "%s-line", "serial": "%s"}' \
    "$1" "$1" "${serials[$1]}"
}

# -snapshot keeps the cached image as it was built: the guest's writes, across its reboot
# too, live only as long as this QEMU. TCG's translation cache is kept to 128 MiB: at its
# default (1 GiB) the guest's second boot after a reset crawled, unpacking its initramfs alone
# for over a minute.
qemu-system-x86_64 -accel tcg,tb-size=128 -machine pc -m 1024 -nodefaults -display none -snapshot \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.cpio" \
  -append "console=ttyS0 quiet panic=-1" \
  -drive file="$image/system.img",format=raw,if=virtio \
  -chardev file,id=console,path="$work/console" -serial chardev:console \
  -chardev file,id=channel,path="$work/channel" -serial chardev:channel \
  -chardev serial,id=a-line,path="$(head -n1 "$work/a.out")" \
  -chardev serial,id=b-line,path="$(head -n1 "$work/b.out")" \
  -device qemu-xhci,id=xhci \
  -qmp unix:"$work/qmp",server=on,wait=off &
qemu=$!
pids+=($qemu)

pull() {
  qmp "{\"execute\": \"device_del\", \"arguments\": {\"id\": \"$1\"}}" || fail "QEMU would not unplug adapter $1"
}

plug() { qmp_plug "$(adapter "$1")"; }

# The checks' channel as it grows, across the guest's reboot, until QEMU ends.
status=
checks=()
deadline=$((SECONDS + 330))
while IFS= read -r -t 120 line || [ -n "${line:-}" ]; do
  line=${line%$'\r'}
  echo "$line"
  case $line in
  '@vm plug '*) plug "${line#@vm plug }" ;;
  '@vm pull '*) pull "${line#@vm pull }" ;;
  '@vm check '*) checks+=("${line#@vm check }") ;;
  '@vm exit '*) status=${line#@vm exit }; break ;;
  esac
  [ $SECONDS -lt $deadline ] || fail "the guest ran out of time"
done < <(wait_for "[ -e '$work/channel' ]"; tail -n +1 --pid=$qemu -f "$work/channel")
qmp '{"execute": "quit"}' 2>/dev/null || true
wait "$qemu" 2>/dev/null || true

echo
echo "| check | result | time | the guest's evidence |"
echo "|---|---|---|---|"
for check in "${checks[@]}"; do
  read -r result seconds rest <<<"$check"
  echo "| ${rest%% :: *} | $result | $seconds s | ${rest#* :: } |"
done
[ -n "$status" ] || fail "the guest ended without an exit status"
[ "$status" = 0 ] || fail "the guest's checks failed ($status)"
echo "PASS: service"
