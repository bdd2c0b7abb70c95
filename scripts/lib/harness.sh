# What the test and bench scripts share, sourced at their start: a scratch folder ($work) and
# the background processes they start (add each to pids), both gone, with whatever those
# started, when the script exits, after the script's own on_exit when it has one (for what
# needs those processes still running, or the folder);
# fail, which calls the script's own on_fail first when it has one (to show what the run left);
# and wait_until and wait_for.

work=$(mktemp -d)
pids=()
# The processes below PID, children first.
descendants() {
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$child"
    descendants "$child"
  done
}
# What each process started goes with it, looked up before any of them ends: a killed
# dbus-run-session leaves its bus, and the services the bus started, to live on.
cleanup() {
  local pid all=()
  if declare -F on_exit >/dev/null; then on_exit || true; fi
  for pid in "${pids[@]}"; do all+=("$pid" $(descendants "$pid")); done
  for pid in "${all[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if declare -F on_fail >/dev/null; then on_fail; fi
  exit 1
}

# Waits for a shell condition, up to SECONDS (10 unless given); false when it never came:
# wait_until CONDITION [SECONDS].
wait_until() {
  local deadline=$((SECONDS + ${2:-10}))
  until eval "$1"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}

# The same, failing the script when the condition never came: wait_for CONDITION [SECONDS].
wait_for() {
  wait_until "$@" || fail "timed out waiting for: $1"
}
