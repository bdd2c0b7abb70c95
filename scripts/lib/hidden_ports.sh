# A program run with none of this machine's serial ports in sight, sourced after harness.sh. In a
# mount namespace of its own /sys/class/tty is an empty folder, so a port listing finds none, and
# every /dev/ttyS*, ttyUSB*, ttyACM* and ttyAMA* is a plain file, so that not even a port name
# given by hand reaches a device (ttyS0 is the console on these machines).
#
#   ports_can_be_hidden         true when such a namespace can be had here (as root, or in a
#                               user namespace of the test's own)
#   without_ports PROGRAM ARG...  runs PROGRAM in one (after ports_can_be_hidden)

hidden_ports_script='mount --bind "$1" /sys/class/tty || exit 97
for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA*; do
  [ -e "$device" ] || continue
  mount --bind "$2" "$device" || exit 97
done
shift 2; exec "$@"'
hidden_ports_unshare=

ports_can_be_hidden() {
  local candidate
  mkdir -p "$work/no-ports"
  : >"$work/not-a-port"
  for candidate in "unshare -m --propagation private" "unshare -U --map-current-user -m --propagation private"; do
    if $candidate sh -c "$hidden_ports_script" sh "$work/no-ports" "$work/not-a-port" true 2>/dev/null; then
      hidden_ports_unshare=$candidate
      return 0
    fi
  done
  return 1
}

without_ports() {
  # Outside a namespace of its own the mounts would cover the machine's own ports.
  [ -n "$hidden_ports_unshare" ] || fail "without_ports before ports_can_be_hidden"
  $hidden_ports_unshare sh -c "$hidden_ports_script" sh "$work/no-ports" "$work/not-a-port" "$@"
}
