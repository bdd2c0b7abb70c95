#!/usr/bin/env bash
# meltrion-log against psu-sim, watched from outside: what the logger prints is what the
# simulated supply sent; a hang-up is reported and logging resumes when the supply is back.
# For its service: the CSV appended to a file (whole lines only, a torn last line cut off, the
# header once), and what it tells systemd through a notify socket like systemd's own (READY=1
# after the first tick, STATUS= with the readings or the error, watchdog pings while it
# waits, STOPPING=1).
# usage: logger_vs_psu_sim.sh PSU_SIM MELTRION_LOG CASE
#   (CASE: csv | hangup | missing | commands | silence | lost_output | csv_file | notify)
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
  wait_for "grep -Eq '$work/psu: (ClearCommError|WriteFile) function failed \(win error code: 5\): Input/output error \(the line was lost: adapter unplugged\?\)$' '$work/err'"
  wait_for "grep -q '$work/psu: Unable to open com port (win error code: 2): No such file or directory (no such port: unplugged, or another name?)$' '$work/err'"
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
  [ "$(messages "$work/err")" = "$work/no-such-port: Unable to open com port (win error code: 2): No such file or directory (no such port: unplugged, or another name?)" ] ||
    fail "wrong error text"
  [ ! -s "$work/csv" ] || fail "output for a missing port"
  ;;
commands)
  # Each command of the table against the real programs: its exit status, the whole of its
  # standard error, and how its standard output starts. Standard error's lines are joined by
  # " // " and spelled out literally but for these stand-ins:
  #   @time     a UTC time stamp         @try   Try '<program> --help' for more information.
  #   @work     the scratch folder       @fifo  a FIFO in it
  #   @port     a healthy psu-sim        @silent, @garbage, @no-marker  psu-sim in that mode
  #   @held     a psu-sim whose port another meltrion-log holds
  #   @busy     the code and description met on a held port, which depend on the user
  #   @denied   a file the logger may not open (as root, the logger runs as nobody)
  # The program is psu-sim (sim) or meltrion-log (log); log-journal runs the logger with
  # JOURNAL_STREAM naming its standard error, log-elsewhere with JOURNAL_STREAM naming another
  # stream, log-unprivileged as a user that is no root.
  for mode in normal silent garbage no-marker; do start_sim "$mode" --mode "$mode"; done
  start_sim held
  "$logger" --interval 24h "$(cat "$work/held.path")" >"$work/holder.csv" 2>&1 &
  pids+=($!)
  wait_for "[ -s '$work/holder.csv' ]"
  mkfifo "$work/fifo"
  : >"$work/err"
  journal=$(stat -c %d:%i "$work/err")
  : >"$work/other-stream"
  elsewhere=$(stat -c %d:%i "$work/other-stream")
  # nobody must reach a copy of the logger, and meet a file it may not open.
  shared=$(mktemp -d)
  trap 'rm -rf "$shared"; cleanup' EXIT
  chmod 755 "$shared"
  cp "$logger" "$shared/meltrion-log"
  : >"$shared/denied"
  chmod 000 "$shared/denied"

  # The stand-ins in a command, and in an expected standard error as a regular expression.
  args_of() {
    local text=$1 mode name
    for mode in normal silent garbage no-marker held; do
      name=@$mode
      [ $mode != normal ] || name=@port
      text=${text//$name/$(cat "$work/$mode.path")}
    done
    # Root passes the holder's TIOCEXCL and meets its lock; anyone else meets TIOCEXCL.
    local busy='16): Device or resource busy'
    [ "$(id -u)" != 0 ] || busy='11): Resource temporarily unavailable'
    text=${text//@busy/$busy}
    text=${text//@denied/$shared/denied}
    text=${text//@fifo/$work/fifo}
    printf '%s' "${text//@work/$work}"
  }
  pattern_of() {
    local program=$1 text
    local try="Try '$program --help' for more information\\."
    text=$(args_of "$2" | sed 's/[][\.*^$(){}?+|]/\\&/g')
    text=${text//@time/$d$d$d$d-$d$d-$d${d}T$d$d:$d$d:$d$d\\.$d$d${d}Z}
    printf '^%s$' "${text//@try/$try}"
  }
  failures=0
  while IFS='|' read -r want command err out; do
    want=${want// /}; command=${command# }; command=${command% }; err=${err# }; err=${err% }; out=${out# }; out=${out% }
    read -ra argv <<<"$(args_of "$command")"
    program=${argv[0]}
    argv=("${argv[@]:1}")
    env=()
    case $program in
    sim) run=("$psu_sim") ;;
    log) run=("$logger") ;;
    log-journal) run=("$logger"); env=("JOURNAL_STREAM=$journal") ;;
    log-elsewhere) run=("$logger"); env=("JOURNAL_STREAM=$elsewhere") ;;
    log-unprivileged)
      run=("$logger")
      [ "$(id -u)" != 0 ] || run=(setpriv --reuid=nobody --regid=nogroup --clear-groups "$shared/meltrion-log")
      ;;
    *) fail "unknown program in: $command" ;;
    esac
    if [ "$program" = sim ]; then program=psu-sim; else program=meltrion-log; fi
    status=0
    env "${env[@]}" timeout 20 "${run[@]}" "${argv[@]}" >"$work/out" 2>"$work/err" </dev/null || status=$?
    errors=$(awk 'NR > 1 { printf " // " } { printf "%s", $0 }' "$work/err")
    problems=()
    [ "$status" = "$want" ] || problems+=("exit status $status, wanted $want")
    [[ $errors =~ $(pattern_of "$program" "$err") ]] || problems+=("standard error: $errors")
    if [ -n "$out" ]; then
      [ "$(head -c ${#out} "$work/out")" = "$out" ] || problems+=("standard output: $(head -n1 "$work/out")")
    else
      [ ! -s "$work/out" ] || problems+=("standard output where none belongs: $(head -n1 "$work/out")")
    fi
    if [ ${#problems[@]} -gt 0 ]; then
      failures=$((failures + 1))
      printf '%s\n' "FAIL: $command" "${problems[@]/#/    }" >&2
    fi
  done <<'TABLE'
0 | log --help                                  | | usage: meltrion-log
0 | log --ticks 1 @port --help                  | | usage: meltrion-log
0 | log --no-such-option --version              | | meltrion-log 0.1.0
0 | log @port --ticks=1 --version               | | meltrion-log 0.1.0
0 | log --interval 250ms --ticks 1 @port        | | time,series,x,y
0 | log --ticks 1 -- @port                      | | time,series,x,y
1 | log -- --help                               | @time --help: Unable to open com port (win error code: 2): No such file or directory (no such port: unplugged, or another name?) |
1 | log --ticks 1 /no/such/port                 | @time /no/such/port: Unable to open com port (win error code: 2): No such file or directory (no such port: unplugged, or another name?) |
1 | log --ticks 1 /etc/passwd                   | @time /etc/passwd: Unable to open com port (win error code: 25): Inappropriate ioctl for device (not a serial port) |
1 | log --ticks 1 /dev/null                     | @time /dev/null: Unable to open com port (win error code: 25): Inappropriate ioctl for device (not a serial port) |
1 | log --ticks 1 @fifo                         | @time @fifo: Unable to open com port (win error code: 25): Inappropriate ioctl for device (not a serial port) |
1 | log --ticks 1 @work                         | @time @work: Unable to open com port (win error code: 21): Is a directory (not a serial port) |
1 | log --ticks 1 @held                         | @time @held: Unable to open com port (win error code: @busy (Another program is holding the port. Close it, or pick another port.) |
1 | log-unprivileged --ticks 1 @denied          | @time @denied: Unable to open com port (win error code: 13): Permission denied (Your user account may not use this port. Serial ports usually belong to the group "dialout": add yourself with "sudo adduser $USER dialout", then log out and in again.) |
1 | log --ticks 1 @port --mqtt mqtt://127.0.0.1:1/lab | @time MQTT broker 127.0.0.1:1: Connection refused. |
1 | log --ticks 1 @port --mqtt mqtts://127.0.0.1:1 | @time MQTT broker 127.0.0.1:1: Connection refused. |
1 | log --ticks 1 @port --mqtt mqtt://no-such-host.invalid | @time MQTT broker no-such-host.invalid:1883: the host name cannot be looked up. |
0 | log --interval 250ms --ticks 3 @silent      | @time no answer from @silent to "u?\r" or "i?\r" (is the supply on and connected?) | time,series,x,y
0 | log --interval 250ms --ticks 3 @garbage     | @time no reading in the answers of @garbage to "u?\r" or "i?\r" (another device, another line speed, or answers too late?) | time,series,x,y
0 | log --interval 250ms --ticks 3 @no-marker   | @time no reading in the answers of @no-marker to "u?\r" or "i?\r" (another device, another line speed, or answers too late?) | time,series,x,y
2 | log                                         | meltrion-log: no PORT given // @try |
2 | log --ticks 0 @port                         | meltrion-log: --ticks '0': less than 1 // @try |
2 | log --ticks -3 @port                        | meltrion-log: --ticks '-3': less than 1 // @try |
2 | log --ticks @port                           | meltrion-log: --ticks '@port': not a whole number // @try |
2 | log --ticks 99999999999999999999999 @port   | meltrion-log: --ticks '99999999999999999999999': larger than 9223372036854775807 // @try |
2 | log --interval 249.5ms @port                | meltrion-log: --interval '249.5ms': shorter than 250ms // @try |
2 | log --interval 99999999999999s @port        | meltrion-log: --interval '99999999999999s': longer than 24h // @try |
2 | log --interval 5 @port                      | meltrion-log: --interval '5': not a duration: a number and a unit, ms, s, min or h (1s, 250ms, 1.5s, 10min ...) // @try |
2 | log --interval                              | meltrion-log: --interval needs a value // @try |
2 | log --frobnicate @port                      | meltrion-log: unknown option '--frobnicate' // @try |
2 | log @port @port                             | meltrion-log: more than one PORT: '@port' and '@port' // @try |
2 | log --quiet @port                           | meltrion-log: --quiet without --mqtt would leave the readings nowhere // @try |
2 | log --mqtt mqtt://lab:secret@broker @port   | meltrion-log: --mqtt 'mqtt://lab:***@broker': it holds a password, which every user of this machine could read in the process list; give it in a file (--mqtt-password-file) or in MELTRION_MQTT_PASSWORD // @try |
2 | log --mqtt http://broker @port              | meltrion-log: --mqtt 'http://broker': it starts neither with mqtt:// nor with mqtts:// // @try |
1 | log-journal --ticks 1 /no/such/port         | <3>/no/such/port: Unable to open com port (win error code: 2): No such file or directory (no such port: unplugged, or another name?) |
0 | log-journal --interval 250ms --ticks 2 @silent | <4>no answer from @silent to "u?\r" or "i?\r" (is the supply on and connected?) | time,series,x,y
2 | log-journal --ticks 0 @port                 | <3>meltrion-log: --ticks '0': less than 1 // <6>@try |
1 | log-elsewhere --ticks 1 /no/such/port       | @time /no/such/port: Unable to open com port (win error code: 2): No such file or directory (no such port: unplugged, or another name?) |
0 | sim --version                               | | psu-sim 0.1.0
2 | sim --load 0                                | psu-sim: --load '0': not a resistance above 0 ohms, such as 23.5 // @try |
2 | sim --voltage twelve                        | psu-sim: --voltage 'twelve': not a number of volts, such as 12 or 5.5 // @try |
2 | sim --mode quiet                            | psu-sim: --mode 'quiet': not a mode: normal, silent, no-marker, late, split, nul, long or garbage // @try |
2 | sim --seed 4294967296                       | psu-sim: --seed '4294967296': not a whole number from 0 to 4294967295 // @try |
2 | sim --length 0                              | psu-sim: --length '0': not a whole number from 1 to 1000000 // @try |
2 | sim --hangup-after -1                       | psu-sim: --hangup-after '-1': not a whole number from 0 to 4294967295 // @try |
2 | sim --load                                  | psu-sim: --load needs a value // @try |
2 | sim --frobnicate 1                          | psu-sim: unknown option '--frobnicate' // @try |
1 | sim --log /nonexistent/dir/log              | psu-sim: --log /nonexistent/dir/log: No such file or directory |
1 | sim --answers @work                         | psu-sim: --answers @work: Is a directory |
TABLE
  [ $failures = 0 ] || fail "$failures commands of the table"
  ;;
silence)
  # A silent supply is said once, however long it stays silent; a line lost and back says
  # its errors; the first readings after that say once that the supply answers again.
  start_sim silent --mode silent --link "$work/psu" --log "$work/received"
  silent_pid=${pids[-1]}
  "$logger" --interval 250ms "$work/psu" >"$work/csv" 2>"$work/err" &
  logger_pid=$!
  pids+=($logger_pid)
  wait_for "[ \$(grep -o 'u?' '$work/received' | wc -l) -ge 5 ]"
  kill -TERM "$silent_pid"
  wait_for "grep -q 'Unable to open com port (win error code: 2)' '$work/err'"
  start_sim normal --link "$work/psu"
  wait_for "[ \$(wc -l <'$work/csv') -ge 3 ]"
  kill -TERM "$logger_pid"
  status=0; wait "$logger_pid" || status=$?
  [ $status = 0 ] || fail "exit status $status on SIGTERM"
  messages "$work/err" >"$work/said"
  [ "$(head -n1 "$work/said")" = "no answer from $work/psu to \"u?\\r\" or \"i?\\r\" (is the supply on and connected?)" ] ||
    fail "the silence was not said first"
  [ "$(grep -c '^no answer from' "$work/said")" = 1 ] || fail "the silence said more than once"
  grep -Eq "^$work/psu: [A-Za-z]+ function failed \\(win error code: 5\\): Input/output error \\(the line was lost: adapter unplugged\\?\\)\$" "$work/said" ||
    fail "no lost line"
  [ "$(tail -n1 "$work/said" | sed 's/after [0-9]* ticks/after N ticks/')" = "$work/psu answers again, after N ticks without a reading" ] ||
    fail "the answers coming back were not said last"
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
