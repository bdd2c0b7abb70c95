# QEMU's monitor (QMP) for the guest tests, sourced after harness.sh: one command at a time
# on the socket in $qmp_socket.

# One QMP command; false with its reply on standard error when QEMU refuses it.
qmp() {
  local reply
  reply=$(printf '%s\n' '{"execute": "qmp_capabilities"}' "$1" | socat -t 5 - UNIX-CONNECT:"$qmp_socket")
  case $reply in
  *'"error"'*) echo "$reply" >&2; return 1 ;;
  esac
}

# Plugs the device given as device_add's JSON arguments. QEMU lets go of a pulled device's
# chardev only once the device is finalised, a moment after it reported the device deleted,
# so a quick plug back is tried again for up to 5 s.
qmp_plug() {
  local tries=0
  until qmp "{\"execute\": \"device_add\", \"arguments\": $1}" 2>"$work/qmp.err"; do
    tries=$((tries + 1))
    [ $tries -lt 50 ] || fail "QEMU would not plug $1: $(cat "$work/qmp.err")"
    sleep 0.1
  done
}
