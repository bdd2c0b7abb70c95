#!/usr/bin/env bash
# meltrion-log against psu-sim for a long run: every answer gives exactly one CSV line, the
# logger's memory stays where it started, and the ticks keep their period over the whole run.
# Prints figures; not a test.
# usage: logger_long_run.sh [BUILD_DIR] [TICKS] [INTERVAL_MS]   (defaults: build 2000 250)
set -euo pipefail
export LC_ALL=C
build=${1:-build}
ticks=${2:-2000}
interval_ms=${3:-250}
psu_sim=$build/bin/psu-sim
logger=$build/bin/meltrion-log
for program in "$psu_sim" "$logger"; do
  [ -x "$program" ] || { echo "$program not built" >&2; exit 2; }
done

source "$(dirname "$0")/../../scripts/lib/harness.sh"

"$psu_sim" --seed 1 --answers "$work/answers" >"$work/sim.out" &
pids+=($!)
wait_for "[ -s '$work/sim.out' ]"
port=$(head -n1 "$work/sim.out")

"$logger" --interval "${interval_ms}ms" --ticks "$ticks" "$port" >"$work/log.csv" 2>"$work/log.err" &
logger_pid=$!
pids+=($logger_pid)

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

# The first sample once the port is open and the first tick has printed; then one a second,
# so that the last one falls within a second of the end.
until [ "$(wc -l <"$work/log.csv")" -ge 2 ] || ! kill -0 "$logger_pid" 2>/dev/null; do sleep 0.01; done
rss_start=$(rss_kib "$logger_pid")
rss_end=$rss_start
rss_max=$rss_start
while kill -0 "$logger_pid" 2>/dev/null; do
  sample=$(rss_kib "$logger_pid" || true)
  if [ -n "$sample" ]; then
    rss_end=$sample
    [ "$sample" -gt "$rss_max" ] && rss_max=$sample
  fi
  sleep 1
done
logger_status=0
wait "$logger_pid" || logger_status=$?

echo "meltrion-log --interval ${interval_ms}ms --ticks $ticks against psu-sim (exit status $logger_status)"
echo "errors on standard error: $(wc -l <"$work/log.err")"
# Each line starts with its time stamp, which would keep equal errors apart.
[ -s "$work/log.err" ] && cut -d' ' -f2- "$work/log.err" | sed 's/^/  /' | sort | uniq -c | head

# Answers in the order sent against the CSV lines: the series by marker, Y the number between
# the marker and '_', X counting per series. Missing, extra and differing lines are counted.
awk -F, '
  NR == FNR {
    marker = substr($0, 1, 1)
    value = substr($0, 2); sub(/_.*/, "", value)
    series[++n] = (marker == "U" ? "voltage" : "current"); sent[n] = value
    next
  }
  FNR == 1 { next }
  {
    ++m
    if (m > n) { ++extra; next }
    if ($2 != series[m] || $4 + 0 != sent[m] + 0 || $3 != count[$2]) ++differ
    ++count[$2]
  }
  END {
    printf "answers sent: %d, CSV lines: %d, lost: %d, extra: %d, differing: %d  (goal: 0 lost, 0 extra, 0 differing)\n",
           n, m, (n > m ? n - m : 0), extra + 0, differ + 0
  }' "$work/answers" "$work/log.csv"

points=$(($(wc -l <"$work/log.csv") - 1))
# A point as the window keeps it: X and Y, two doubles.
point_bytes=$((points * 16))
echo "RSS at start ${rss_start} KiB, at end ${rss_end} KiB, highest ${rss_max} KiB: growth $((rss_end - rss_start)) KiB" \
     "(goal: at most the points' own bytes, $points points x 16 B = $((point_bytes / 1024)) KiB)"

# Tick period from the voltage lines' times (one per tick, the same moment in every tick).
awk -F, -v interval="$interval_ms" '
  FNR == 1 || $2 != "voltage" { next }
  {
    split(substr($1, 12, 12), t, ":")
    ms = (t[1] * 3600 + t[2] * 60 + t[3]) * 1000 + past_midnight
    if (n > 0 && ms < last) { past_midnight += 86400000; ms += 86400000 }
    if (n == 0) first = ms
    else {
      period = ms - last
      deviation = period - interval; if (deviation < 0) deviation = -deviation
      if (deviation > worst) worst = deviation
    }
    last = ms; ++n
  }
  END {
    if (n < 2) { print "too few ticks for a period"; exit }
    mean = (last - first) / (n - 1)
    drift = (last - first) - (n - 1) * interval
    printf "ticks with a voltage line: %d; mean period %.3f ms (goal %d ms +-5%%: %.1f-%.1f), " \
           "largest deviation of one period %d ms (goal <= %.1f ms), drift over the run %+d ms\n",
           n, mean, interval, interval * 0.95, interval * 1.05, worst, interval * 0.05, drift
  }' "$work/log.csv"
