#!/usr/bin/env bash
# meltrion-log against psu-sim, watched from outside: what the logger prints is what the
# simulated supply sent; a hang-up is reported and logging resumes when the supply is back.
# usage: logger_vs_psu_sim.sh PSU_SIM MELTRION_LOG CASE   (CASE: csv | hangup | missing)
set -euo pipefail
export LC_ALL=C
psu_sim=$1
logger=$2
case_name=$3

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Shows the files of the run; the link to the serial end is not one to read.
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*; do
    [ -f "$f" ] && [ ! -L "$f" ] || continue
    echo "--- $f" >&2
    cat -v "$f" >&2
  done
  exit 1
}

# Waits up to 10 s for a shell condition.
wait_for() {
  local deadline=$((SECONDS + 10))
  until eval "$1"; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for: $1"
    sleep 0.05
  done
}

# Starts psu-sim with the given options; its serial end's path lands in $work/$name.path.
start_sim() {
  local name=$1; shift
  "$psu_sim" "$@" >"$work/$name.out" &
  pids+=($!)
  wait_for "[ -s '$work/$name.out' ]"
  head -n1 "$work/$name.out" >"$work/$name.path"
}

# ISO 8601 in UTC with milliseconds, spelled out for awks without interval expressions.
d='[0-9]'
time_re="^$d$d$d$d-$d$d-$d${d}T$d$d:$d$d:$d$d\\.$d$d${d}Z\$"


# Every CSV line against the answers in the order sent: series by marker, X counting per
# series, Y the number between the marker and '_' (compared as numbers: 12.00 prints as 12).
check_csv_against_answers() {
  local csv=$1 answers=$2
  [ "$(head -n1 "$csv")" = "time,series,x,y" ] || fail "no CSV header"
  awk -F, -v time_re="$time_re" '
    NR == FNR {
      marker = substr($0, 1, 1)
      value = substr($0, 2); sub(/_.*/, "", value)
      sent[++n] = (marker == "U" ? "voltage" : "current") SUBSEP value
      next
    }
    FNR == 1 { next }
    {
      ++m
      if ($1 !~ time_re) { print "bad time: " $1; bad = 1 }
      split(sent[m], s, SUBSEP)
      if ($2 != s[1]) { print "line " m ": series " $2 ", sent " s[1]; bad = 1 }
      if ($3 != count[$2]++) { print "line " m ": x " $3 " out of order"; bad = 1 }
      if ($4 + 0 != s[2] + 0) { print "line " m ": y " $4 ", sent " s[2]; bad = 1 }
    }
    END {
      if (m != n) { print m " lines for " n " answers"; bad = 1 }
      exit bad
    }' "$answers" "$csv" >"$work/mismatch" || fail "CSV differs from the answers: $(cat "$work/mismatch")"
}

case $case_name in
csv)
  start_sim sim --seed 7 --answers "$work/answers" --log "$work/received"
  "$logger" --interval 250ms --ticks 4 "$(cat "$work/sim.path")" >"$work/csv" 2>"$work/err" ||
    fail "logger exit status $?"
  [ ! -s "$work/err" ] || fail "errors on a healthy line"
  [ "$(wc -l <"$work/csv")" = 9 ] || fail "expected a header and 8 readings"
  check_csv_against_answers "$work/csv" "$work/answers"
  [ "$(cat "$work/received")" = "$(printf 'Hello...u?\ri?\ru?\ri?\ru?\ri?\ru?\ri?\r')" ] ||
    fail "the supply received other bytes"
  ;;
hangup)
  start_sim first --link "$work/psu" --hangup-after 3 --answers "$work/answers"
  "$logger" --interval 250ms "$work/psu" >"$work/csv" 2>"$work/err" &
  logger_pid=$!
  pids+=($logger_pid)
  wait_for "grep -q 'ClearCommError function failed (win error code: 5)\|WriteFile function failed (win error code: 5)' '$work/err'"
  wait_for "grep -q 'Unable to open com port (win error code: 2)' '$work/err'"
  kill -0 "$logger_pid" || fail "the logger gave up after the hang-up"
  lines_before=$(wc -l <"$work/csv")

  start_sim second --link "$work/psu" --answers "$work/answers"
  wait_for "[ \$(wc -l <'$work/csv') -ge $((lines_before + 4)) ]"
  kill -TERM "$logger_pid"
  status=0; wait "$logger_pid" || status=$?
  [ $status = 0 ] || fail "exit status $status on SIGTERM"
  check_csv_against_answers "$work/csv" "$work/answers"
  ;;
missing)
  status=0; "$logger" "$work/no-such-port" >"$work/csv" 2>"$work/err" || status=$?
  [ $status = 1 ] || fail "exit status $status for a missing port"
  [ "$(cat "$work/err")" = "Unable to open com port (win error code: 2)" ] || fail "wrong error text"
  [ ! -s "$work/csv" ] || fail "output for a missing port"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
