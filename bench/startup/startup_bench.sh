#!/usr/bin/env bash
# Start-up of Meltrion under Xvfb: the median time from starting it to its window being
# mapped over 10 runs, and its memory at idle (VmRSS and PSS, 2 s after the map).
# Goals: under 250 ms and under 60 MB. Prints figures; not a test.
# usage: startup_bench.sh [BUILD_DIR] [RUNS]   (defaults: build 10)
set -euo pipefail
export LC_ALL=C
build=$(realpath "${1:-build}")
runs=${2:-10}
program=$build/bin/Meltrion
launcher=$build/bin/launch_until_mapped
for f in "$program" "$launcher"; do
  [ -x "$f" ] || { echo "$f not built" >&2; exit 2; }
done

# Building the window lists the system's serial ports, and the listing probes each 8250
# port; ttyS0 is the console here. In a mount namespace of its own the bench lays an empty
# folder over /sys/class/tty, so the program finds no system port and touches none.
if [ -z "${STARTUP_BENCH_NAMESPACE:-}" ]; then
  if [ "$(id -u)" = 0 ]; then unshare_options=(-m); else unshare_options=(-r -m); fi
  exec unshare "${unshare_options[@]}" --propagation private env STARTUP_BENCH_NAMESPACE=1 "$0" "$build" "$runs"
fi
mount -t tmpfs -o ro none /sys/class/tty

work=$(mktemp -d)
xvfb_pid=
meltrion_pid=
cleanup() {
  [ -n "$meltrion_pid" ] && kill "$meltrion_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export MELTRION_PORTS=

# Stops the program by its PID (it is the launcher's orphan, so there is no wait for it).
stop_meltrion() {
  kill "$meltrion_pid" 2>/dev/null || true
  while [ -e "/proc/$meltrion_pid" ]; do sleep 0.02; done
  meltrion_pid=
}

kib() { awk -v key="$1:" '$1 == key { print $2 }' "$2"; }

: >"$work/map_ms"; : >"$work/rss_kib"; : >"$work/pss_kib"
for run in $(seq "$runs"); do
  read -r meltrion_pid millis < <("$launcher" Meltrion "$program")
  echo "$millis" >>"$work/map_ms"
  sleep 2
  rss=$(kib VmRSS "/proc/$meltrion_pid/status")
  pss=$(kib Pss "/proc/$meltrion_pid/smaps_rollup")
  echo "$rss" >>"$work/rss_kib"
  echo "$pss" >>"$work/pss_kib"
  printf 'run %2d: mapped after %6.1f ms; at idle VmRSS %6d KiB, PSS %6d KiB\n' "$run" "$millis" "$rss" "$pss"
  stop_meltrion
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
echo "median time to the mapped window over $runs runs: $(median "$work/map_ms") ms (goal: under 250 ms)"
echo "median memory at idle: VmRSS $(median "$work/rss_kib") KiB, PSS $(median "$work/pss_kib") KiB (goal: under 60 MB = 61440 KiB)"

# The files a start opens, traced once: no serial device among them. The tracer follows the
# program and ends with it.
strace -f -qq -e trace=open,openat -o "$work/trace" "$launcher" Meltrion "$program" >"$work/traced" &
strace_pid=$!
for _ in $(seq 200); do [ -s "$work/traced" ] && break; sleep 0.05; done
read -r meltrion_pid _ <"$work/traced" || true
sleep 1
[ -n "$meltrion_pid" ] && stop_meltrion
wait "$strace_pid" || true
echo "serial devices opened during a traced start: $(grep -cE '"/dev/tty(S|USB|ACM)' "$work/trace" || true)" \
     "of $(grep -c 'open' "$work/trace") files opened; /sys/class/tty as the program sees it: $(ls /sys/class/tty | wc -l) entries"
