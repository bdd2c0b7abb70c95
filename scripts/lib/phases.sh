# A run made of phases, each run whatever became of the ones before it, each timed and
# recorded as passed or failed; sourced by scripts/test. `phase NAME COMMAND...` runs one
# phase. A failing command may name what failed, one line each, in the file $PHASE_FAILURES
# (the tests that failed); otherwise its exit status stands for it. When the script ends,
# however it ends, the table of phases and every failure are printed, and the exit status is
# 1 when anything failed.

phase_results=()
phase_failures=()

phase() {
  local name=$1; shift
  local start=$SECONDS status line named
  echo "== $name"
  PHASE_FAILURES=$(mktemp)
  export PHASE_FAILURES
  # In a subshell of its own under errexit, so that its first failing step ends it, and only it.
  set +e
  ( set -e; "$@" )
  status=$?
  named=0
  while IFS= read -r line; do
    phase_failures+=("$name: $line")
    named=1
  done <"$PHASE_FAILURES"
  rm -f "$PHASE_FAILURES"
  [ "$status" = 0 ] || [ "$named" = 1 ] || phase_failures+=("$name: exit status $status")
  [ "$named" = 0 ] || status=1
  phase_results+=("$(printf '%-4s %5d s  %s' "$([ "$status" = 0 ] && echo ok || echo FAIL)" \
                    $((SECONDS - start)) "$name")")
}

phases_summary() {
  local line
  echo "== summary"
  for line in "${phase_results[@]}"; do echo "$line"; done
  if [ ${#phase_failures[@]} -eq 0 ]; then
    echo "all ${#phase_results[@]} phases passed in $SECONDS s"
    exit 0
  fi
  echo "${#phase_failures[@]} failure(s), $SECONDS s in all:"
  for line in "${phase_failures[@]}"; do echo "  $line"; done
  exit 1
}
trap phases_summary EXIT
