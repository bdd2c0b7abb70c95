#!/bin/bash
# The service checks, run in the booted guest at every boot by meltrion-checks.service. The
# first boot writes a conf file for each of the two adapters, asks the host to plug them in,
# pulls them and plugs them back the other way round, stops a logger, stops another with
# SIGSTOP, and reboots; the second boot checks that logging came back, purges the package
# and powers off. Each check is reported as "@vm check ok|FAIL SECONDS NAME :: EVIDENCE".
set -u
state=/var/lib/meltrion-checks
mkdir -p "$state"
declare -A port=([a]=usb-QEMU_QEMU_USB_SERIAL_A0001-if00-port0 [b]=usb-QEMU_QEMU_USB_SERIAL_B0002-if00-port0)
declare -A volts=([a]=12 [b]=24)
failures=0

say() { echo "@vm $*"; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.1f", b - a}'; }
unit() { systemd-escape --template=meltrion-log@.service "${port[$1]}"; }
csv() { echo "/var/lib/meltrion/${port[$1]}.csv"; }
link() { echo "/dev/serial/by-id/${port[$1]}"; }
rows() {
  local n
  n=$(grep -c ',voltage,' "$(csv "$1")" 2>/dev/null)
  echo "${n:-0}"
}
main_pid() { systemctl show -P MainPID "$(unit "$1")"; }
active() { [ "$(systemctl show -P ActiveState "$(unit "$1")")" = active ]; }
# The voltages in an adapter's CSV: how many, their lowest and highest.
voltages() { awk -F, '$2 == "voltage" {n++; if (n == 1 || $4 < lo) lo = $4; if ($4 > hi) hi = $4}
                      END {printf "%d readings, %s to %s V", n, lo, hi}' "$(csv "$1")"; }
# True when every voltage in an adapter's CSV lies within 0.1 V of its own supply's.
own_voltages() { awk -F, -v v="${volts[$1]}" '$2 == "voltage" {n++; if ($4 < v - 0.1 || $4 > v + 0.1) bad = 1}
                                              END {exit bad || n == 0}' "$(csv "$1")"; }
# Every line whole: the header, then time,series,x,y rows, and a newline at the very end.
csv_whole() {
  [ "$(tail -c 1 "$(csv "$1")" | od -An -c | tr -d ' ')" = '\n' ] &&
    awk 'NR == 1 {if ($0 != "time,series,x,y") exit 1; next}
         !/^[0-9-]+T[0-9:.]+Z,(voltage|current),[0-9]+,[0-9.]+$/ {exit 1}' "$(csv "$1")"
}

# Waits up to SECONDS for a shell condition: wait_for CONDITION SECONDS.
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# check NAME START EVIDENCE CONDITION: reports the check, timed from START.
check() {
  local result=ok
  eval "$4" || { result=FAIL; failures=$((failures + 1)); }
  say check "$result" "$(since "$2")" "$1 :: $3"
}

first_boot() {
  local name t0 evidence pids
  for name in a b; do
    printf 'OPTIONS=--interval 500ms\n' >"/etc/meltrion/${port[$name]}.conf"
  done

  # Timed from the first plug; the evidence gives each adapter's own time.
  local plugged late=0
  evidence= t0=$(now)
  for name in a b; do
    plugged=$(now)
    say plug $name
    wait_for "[ \$(rows $name) -ge 1 ]" 10 || late=1
    evidence+="$name: first reading $(since "$plugged") s after the plug ($(sed -n 2p "$(csv $name)")), $(systemctl show -P ActiveState "$(unit $name)"); "
  done
  check "logging starts within 10 s of the plug" "$t0" "$evidence" '[ $late = 0 ]'

  t0=$(now)
  pids="$(main_pid a) $(main_pid b)"
  local tty_a tty_b
  tty_a=$(readlink "$(link a)") tty_b=$(readlink "$(link b)")
  say pull a
  say pull b
  wait_for "[ ! -e $(link a) ] && [ ! -e $(link b) ]" 10
  wait_for "journalctl -u '$(unit a)' -o cat | grep -q 'win error code: 2' && journalctl -u '$(unit b)' -o cat | grep -q 'win error code: 2'" 10
  local rows_a rows_b
  rows_a=$(rows a) rows_b=$(rows b)
  say plug b
  wait_for "[ -e $(link b) ]" 10
  say plug a
  wait_for "[ -e $(link a) ]" 10
  wait_for "[ \$(rows a) -ge $((rows_a + 2)) ] && [ \$(rows b) -ge $((rows_b + 2)) ]" 15
  check "both pulled, plugged back in the other order: each CSV keeps its own supply" "$t0" \
    "before: ${port[a]} -> $tty_a, ${port[b]} -> $tty_b; after: ${port[a]} -> $(readlink "$(link a)"), ${port[b]} -> $(readlink "$(link b)"); loggers kept running (MainPID $pids -> $(main_pid a) $(main_pid b)); a.csv: $(voltages a) (supply 12 V); b.csv: $(voltages b) (supply 24 V)" \
    "[ '$pids' = \"\$(main_pid a) \$(main_pid b)\" ] && [ \"\$(readlink $(link a))\" = '$tty_b' ] && [ \"\$(readlink $(link b))\" = '$tty_a' ] && own_voltages a && own_voltages b && [ \$(rows a) -ge $((rows_a + 2)) ] && [ \$(rows b) -ge $((rows_b + 2)) ]"

  t0=$(now)
  local line
  line=$(journalctl -u "$(unit a)" -p err -o cat | grep -m 1 'win error code')
  check "journalctl -p err shows the pulled line" "$t0" "journalctl -u $(unit a) -p err: $line" '[ -n "$line" ]'

  systemctl stop "$(unit a)"
  stty -F "$(link a)" 19200
  local settings
  settings=$(stty -F "$(link a)" -g)
  systemctl start "$(unit a)"
  rows_a=$(rows a)
  wait_for "[ \$(rows a) -gt $rows_a ]" 10
  t0=$(now)
  systemctl stop "$(unit a)"
  check "systemctl stop gives the port its settings back and leaves the CSV whole" "$t0" \
    "port before the start: $(stty -F "$(link a)" speed) baud set by hand; after the stop: $(stty -F "$(link a)" speed) baud, stty -g $( [ "$(stty -F "$(link a)" -g)" = "$settings" ] && echo same || echo different); CSV: $(wc -l <"$(csv a)") lines, last byte $(tail -c 1 "$(csv a)" | od -An -c | tr -d ' '), $(csv_whole a && echo 'every line time,series,x,y' || echo 'NOT whole')" \
    "[ \"\$(stty -F $(link a) -g)\" = '$settings' ] && csv_whole a"
  systemctl start "$(unit a)"

  t0=$(now)
  local pid
  pid=$(main_pid b)
  kill -STOP "$pid"
  wait_for "[ \"\$(main_pid b)\" != $pid ] && [ \"\$(main_pid b)\" != 0 ] && active b" 40
  check "a logger stopped with SIGSTOP is restarted by the watchdog" "$t0" \
    "MainPID $pid (stopped) -> $(main_pid b), NRestarts=$(systemctl show -P NRestarts "$(unit b)"); journal: $(journalctl -u "$(unit b)" -o short-monotonic | grep -E -i 'watchdog|exited|scheduled|started' | tail -n 5 | sed 's/^\[ *\([0-9.]*\)\] [^ ]* systemd\[1\]: \(meltrion-log@[^ ]*: \)\{0,1\}/\1 s: /' | paste -sd ';')" \
    "[ \"\$(main_pid b)\" != $pid ] && active b"

  echo "$(rows a) $(rows b)" >"$state/rows"
  now >"$state/reboot-at"
  echo "$failures" >"$state/failures"
  sync
  # Without D-Bus in the guest, the target is started directly.
  systemctl --no-block start reboot.target
}

second_boot() {
  local rows_a rows_b t0
  read -r rows_a rows_b <"$state/rows"
  failures=$(cat "$state/failures")
  t0=$(cat "$state/reboot-at")
  wait_for "[ \$(rows a) -gt $rows_a ] && [ \$(rows b) -gt $rows_b ] && active a && active b" 30
  check "a reboot of the guest starts the logging again" "$t0" \
    "voltage readings in a.csv $rows_a -> $(rows a), in b.csv $rows_b -> $(rows b), $(cut -d' ' -f1 /proc/uptime) s after the boot; $(unit a): $(systemctl show -P ActiveState "$(unit a)") since $(systemctl show -P ActiveEnterTimestamp "$(unit a)"); $(unit b): $(systemctl show -P ActiveState "$(unit b)")" \
    "[ \$(rows a) -gt $rows_a ] && [ \$(rows b) -gt $rows_b ] && active a && active b"

  t0=$(now)
  dpkg -L meltrion >"$state/files"
  dpkg --purge meltrion >"$state/purge.log" 2>&1
  local left admin units
  left=$(while read -r file; do [ -e "$file" ] && [ ! -d "$file" ] && echo "$file"; done <"$state/files")
  left+=$(while read -r file; do case $file in *meltrion*) [ -d "$file" ] && [ "$file" != /etc/meltrion ] && echo " $file" ;; esac; done <"$state/files")
  admin=$(ls -A /etc/meltrion | paste -sd ' ')
  # The device units still name the instances they wanted; those are left without a unit file.
  units="$(systemctl show -P LoadState "$(unit a)")/$(systemctl show -P ActiveState "$(unit a)")"
  units+=" $(systemctl show -P LoadState "$(unit b)")/$(systemctl show -P ActiveState "$(unit b)")"
  check "dpkg --purge leaves no file of the package, only what the admin made" "$t0" \
    "files of the package left: ${left:-none}; /etc/meltrion: $admin; /var/lib/meltrion: $([ -e /var/lib/meltrion ] && echo there || echo gone); the two instances: $units; dpkg -s: $(dpkg -s meltrion 2>&1 | head -n 1)" \
    "[ -z '$left' ] && [ '$admin' = '${port[a]}.conf ${port[b]}.conf' ] && [ ! -e /var/lib/meltrion ] && [ '$units' = 'not-found/inactive not-found/inactive' ]"

  say exit "$failures"
  systemctl --no-block start poweroff.target
}

if [ -e "$state/reboot-at" ]; then second_boot; else first_boot; fi
