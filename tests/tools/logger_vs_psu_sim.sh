#!/usr/bin/env bash
# meltrion-log against psu-sim, watched from outside: what the logger prints is what the
# simulated supply sent; a hang-up is reported and logging resumes when the supply is back.
# For its service: the CSV appended to a file (whole lines only, a torn last line cut off, the
# header once), and what it tells systemd through a notify socket like systemd's own (READY=1
# after the first tick, STATUS= with the readings or the error, watchdog pings while it
# waits, STOPPING=1).
# usage: logger_vs_psu_sim.sh PSU_SIM MELTRION_LOG CASE
#   (CASE: csv | hangup | missing | exit_codes | lost_output | csv_file | notify)
set -euo pipefail
export LC_ALL=C
psu_sim=$1
logger=$2
case_name=$3

source "$(dirname "$0")/../../scripts/lib/harness.sh"

# Shows the files of the run; the link to the serial end is not one to read.
on_fail() {
  for f in "$work"/*; do
    [ -f "$f" ] && [ ! -L "$f" ] || continue
    echo "--- $f" >&2
    cat -v "$f" >&2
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

# Standard error (a file, or standard input) without the time stamps, after checking that
# every line has one.
messages() {
  awk -v time_re="$time_re" '{
    if (substr($0, 1, 24) !~ time_re || substr($0, 25, 1) != " ") { print "no time stamp: " $0 > "/dev/stderr"; exit 1 }
    print substr($0, 26)
  }' "${1:--}" || fail "a line on standard error without its time stamp"
}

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

# Every line of a CSV file whole: the header once, then time,series,x,y rows, a newline last.
csv_whole() {
  [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ] &&
    awk 'NR == 1 {if ($0 != "time,series,x,y") exit 1; next}
         !/^[0-9-]+T[0-9:.]+Z,(voltage|current),[0-9]+,[0-9.]+$/ {exit 1}' "$1"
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
  messages "$work/err" >/dev/null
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
  [ "$(messages "$work/err")" = "Unable to open com port (win error code: 2)" ] || fail "wrong error text"
  [ ! -s "$work/csv" ] || fail "output for a missing port"
  ;;
exit_codes)
  # status | arguments (@port stands for a live psu-sim) | first line on standard error, stamp
  # left off ("" for none) | what standard output starts with ("" for nothing)
  start_sim sim
  port=$(cat "$work/sim.path")
  while IFS='|' read -r want args err out; do
    want=${want// /}; err=${err# }; err=${err% }; err=${err//@port/$port}; out=${out# }; out=${out% }
    read -ra argv <<<"${args//@port/$port}"
    status=0; "$logger" "${argv[@]}" >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" = "$want" ] || fail "$args: exit status $status, wanted $want"
    # After a usage error comes the usage text, which is no message.
    if [ "$want" = 2 ]; then errors=$(head -n1 "$work/err" | messages); else errors=$(messages "$work/err"); fi
    [ "$(head -n1 <<<"$errors")" = "$err" ] || fail "$args: standard error $(head -n1 "$work/err")"
    if [ -n "$out" ]; then
      [ "$(head -c ${#out} "$work/out")" = "$out" ] || fail "$args: standard output $(head -n1 "$work/out")"
    else
      [ ! -s "$work/out" ] || fail "$args: output where none belongs"
    fi
    if [ "$want" = 2 ]; then
      [ "$(sed -n 2p "$work/err")" = "usage: meltrion-log [OPTION]... PORT" ] || fail "$args: no usage after the error"
    fi
  done <<'TABLE'
0 | --help                                | | usage: meltrion-log
0 | --ticks 1 @port --help                 | | usage: meltrion-log
0 | --no-such-option --version            | | meltrion-log 0.1.0
0 | @port --ticks=1 --version              | | meltrion-log 0.1.0
0 | --interval 250ms --ticks 1 @port       | | time,series,x,y
0 | --ticks 1 -- @port                     | | time,series,x,y
1 | -- --help                             | Unable to open com port (win error code: 2) |
1 | --ticks 1 /no/such/port               | Unable to open com port (win error code: 2) |
1 | --ticks 1 @port --mqtt mqtt://127.0.0.1:1/lab | MQTT broker 127.0.0.1:1: Connection refused. |
1 | --ticks 1 @port --mqtt mqtts://127.0.0.1:1 | MQTT broker 127.0.0.1:1: the connection was refused or closed at the other end. |
1 | --ticks 1 @port --mqtt mqtt://no-such-host.invalid | MQTT broker no-such-host.invalid:1883: the host name cannot be looked up. |
2 |                                       | no PORT given |
2 | --ticks 0 @port                        | --ticks '0': not a whole number of at least 1 |
2 | --ticks @port                         | --ticks '@port': not a whole number of at least 1 |
2 | --interval 249.5ms @port               | --interval '249.5ms': not a duration of at least 250ms (1s, 10s, 1min, 250ms, 1.5s ...) |
2 | --interval                            | --interval needs a value |
2 | --frobnicate @port                     | unknown option '--frobnicate' |
2 | @port @port                             | more than one PORT: '@port' and '@port' |
2 | --quiet @port                          | --quiet without --mqtt would leave the readings nowhere |
2 | --mqtt mqtt://lab:secret@broker @port  | --mqtt 'mqtt://lab:secret@broker': it holds a password, which every user of this machine could read in the process list; give it in a file (--mqtt-password-file) or in MELTRION_MQTT_PASSWORD |
2 | --mqtt http://broker @port             | --mqtt 'http://broker': it starts neither with mqtt:// nor with mqtts:// |
TABLE
  ;;
lost_output)
  start_sim sim
  port=$(cat "$work/sim.path")
  status=0; "$logger" --interval 250ms --ticks 3 "$port" >/dev/full 2>"$work/err" || status=$?
  [ $status = 1 ] || fail "exit status $status with the CSV going to a full device"
  [ "$(messages "$work/err")" = "Unable to write the CSV to standard output: No space left on device." ] ||
    fail "no reason for the lost output"
  status=0; "$logger" --version >/dev/full 2>"$work/err" || status=$?
  [ $status = 1 ] || fail "exit status $status with the version going to a full device"
  [ "$(messages "$work/err")" = "Unable to write to standard output: No space left on device." ] ||
    fail "no reason for the lost version"
  # A reader that has had enough ends the logger by SIGPIPE, as it does any filter.
  set +o pipefail
  "$logger" --interval 250ms "$port" 2>"$work/err" | head -n2 >"$work/csv"
  status=${PIPESTATUS[0]}
  set -o pipefail
  [ "$status" = 141 ] || fail "exit status $status under head, wanted SIGPIPE's 141"
  [ ! -s "$work/err" ] || fail "errors when the reader left"
  [ "$(wc -l <"$work/csv")" = 2 ] || fail "head got no two lines"
  ;;
csv_file)
  start_sim sim --link "$work/psu"
  csv=$work/supply.csv
  "$logger" --interval 250ms --ticks 1 --csv "$csv" "$work/psu" >"$work/out" 2>"$work/err" ||
    fail "the first run failed"
  [ ! -s "$work/out" ] || fail "CSV on standard output as well"
  csv_whole "$csv" && [ "$(wc -l <"$csv")" = 3 ] || fail "no header and two readings"

  # A power loss in the middle of a line: the next run cuts it off and goes on after the rest.
  printf '2026-12-22T10:00:00.000Z,volt' >>"$csv"
  "$logger" --interval 250ms --ticks 1 --csv "$csv" "$work/psu" 2>"$work/err" || fail "the second run failed"
  csv_whole "$csv" && [ "$(wc -l <"$csv")" = 5 ] || fail "the torn line was not cut off, or a second header"
  grep -q "Cut the unfinished last line (29 bytes) off $csv\.$" "$work/err" || fail "the cut was not reported"

  # A file of only a torn line holds no header yet.
  printf 'time,ser' >"$csv"
  "$logger" --interval 250ms --ticks 1 --csv "$csv" "$work/psu" 2>"$work/err" || fail "the third run failed"
  csv_whole "$csv" && [ "$(wc -l <"$csv")" = 3 ] || fail "no header after a torn header"

  status=0; "$logger" --ticks 1 --csv "$work/no/such/folder.csv" "$work/psu" 2>"$work/err" || status=$?
  [ $status = 1 ] && grep -q "Unable to open the CSV file $work/no/such/folder.csv: No such file or directory\.$" "$work/err" ||
    fail "a CSV file that cannot be made: exit status $status"
  status=0; "$logger" --quiet --csv "$csv" "$work/psu" 2>"$work/err" || status=$?
  [ $status = 2 ] || fail "--quiet with --csv: exit status $status"
  ;;
notify)
  start_sim sim --link "$work/psu" --hangup-after 4
  # The notify socket is a datagram socket; socat writes the datagrams one after the other.
  socat -u UNIX-RECV:"$work/notify" OPEN:"$work/notes",creat,append &
  pids+=($!)
  wait_for "[ -S '$work/notify' ]"
  # Two ticks 1.5 s apart with a watchdog of 0.4 s, then a tick on the hung-up supply.
  NOTIFY_SOCKET=$work/notify WATCHDOG_USEC=400000 \
    "$logger" --interval 1500ms --ticks 3 "$work/psu" >"$work/csv" 2>"$work/err" || true
  wait_for "grep -q 'STOPPING=1' '$work/notes'"
  sed 's/WATCHDOG=1/\n&\n/g; s/STOPPING=1/\n&\n/g' "$work/notes" | grep . >"$work/messages"
  [ "$(grep -c '^READY=1$' "$work/messages")" = 1 ] || fail "READY=1 not sent once"
  first_status=$(grep -m 1 '^STATUS=' "$work/messages")
  [ "$(grep -A1 -m 1 '^STATUS=' "$work/messages" | tail -n 1)" = READY=1 ] || fail "READY=1 not with the first tick's status"
  [[ $first_status =~ ^STATUS=[0-9T:.-]+Z\ voltage\ 1[12](\.[0-9]+)?,\ current\ 0(\.[0-9]+)?$ ]] ||
    fail "the first status is not the tick's readings: $first_status"
  grep '^STATUS=' "$work/messages" | tail -n 1 | grep -q 'win error code' || fail "the last status is not the error"
  # Two waits of 1.5 s with a ping due every 0.2 s: far more than 4 pings, even on a busy machine.
  [ "$(grep -c '^WATCHDOG=1$' "$work/messages")" -ge 4 ] || fail "too few watchdog pings"
  [ "$(tail -n 1 "$work/messages")" = STOPPING=1 ] || fail "STOPPING=1 is not the last word"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
