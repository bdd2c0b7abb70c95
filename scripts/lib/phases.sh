# A run made of phases, each run whatever became of the ones before it, each timed and
# recorded as passed or failed; sourced by scripts/test.
#   phase NAME COMMAND...             runs one phase
#   phase_start NAME LOG COMMAND...   starts one beside the phases that follow, at the lowest
#                                     CPU and I/O priority, its output in LOG
#   phase_join NAME                   waits for it and records it
# A failing command may name what failed, one line each, in the file $PHASE_FAILURES (the
# tests that failed); otherwise its exit status stands for it. When the script ends, however
# it ends, the table of phases and every failure are printed, and the exit status is 1 when
# anything failed.

phase_results=()
phase_failures=()
declare -A phase_pids phase_logs phase_starts phase_lists

# Runs COMMAND in a subshell of its own under errexit, so that its first failing step ends it,
# and only it: phase_run FAILURES_FILE COMMAND...
phase_run() {
  local list=$1; shift
  ( set -e; PHASE_FAILURES=$list; export PHASE_FAILURES; "$@" )
}

# NAME STATUS SECONDS FAILURES_FILE [NOTE]
phase_record() {
  local name=$1 status=$2 seconds=$3 list=$4 note=${5:-} line named=0
  while IFS= read -r line; do
    phase_failures+=("$name: $line")
    named=1
  done <"$list"
  rm -f "$list"
  [ "$status" = 0 ] || [ "$named" = 1 ] || phase_failures+=("$name: exit status $status")
  [ "$named" = 0 ] || status=1
  phase_results+=("$(printf '%-4s %5d s  %s' "$([ "$status" = 0 ] && echo ok || echo FAIL)" \
                    "$seconds" "$name${note:+ ($note)}")")
}

phase() {
  local name=$1; shift
  local start=$SECONDS status list
  echo "== $name"
  list=$(mktemp)
  set +e
  phase_run "$list" "$@"
  status=$?
  phase_record "$name" "$status" $((SECONDS - start)) "$list"
}

phase_start() {
  local name=$1 log=$2; shift 2
  echo "== $name: started, its output in $log"
  mkdir -p "$(dirname "$log")"
  phase_lists[$name]=$(mktemp)
  phase_logs[$name]=$log
  phase_starts[$name]=$SECONDS
  # Its end time goes last into its list of failures, for phase_join.
  ( renice -n 19 -p "$BASHPID" >/dev/null
    ionice -c 3 -p "$BASHPID" 2>/dev/null || true
    phase_run "${phase_lists[$name]}" "$@"
    status=$?
    echo "ended $SECONDS" >>"${phase_lists[$name]}"
    exit "$status" ) >"$log" 2>&1 &
  phase_pids[$name]=$!
}

phase_join() {
  local name=$1 start=$SECONDS status=0 list ended
  echo "== $name"
  wait "${phase_pids[$name]}" || status=$?
  [ "$status" = 0 ] || { tail -n 60 "${phase_logs[$name]}"; echo "(all of it in ${phase_logs[$name]})"; }
  list=${phase_lists[$name]}
  ended=$(sed -n 's/^ended //p' "$list")
  sed -i '/^ended /d' "$list"
  phase_record "$name" "$status" $((${ended:-$SECONDS} - ${phase_starts[$name]})) "$list" \
    "beside what came before; waited $((SECONDS - start)) s for it"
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
