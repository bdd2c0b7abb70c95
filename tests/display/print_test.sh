#!/usr/bin/env bash
# Prints the chart on a real CUPS queue (cups-pdf) and checks the PDF it produces; then checks
# that a refused job and a missing default printer raise errors and leave nothing printed.
# Usage: print_test.sh PATH/TO/chart_print_probe
set -euo pipefail

probe=$1
queue=MeltrionPDF
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
cupsd_pid=
previous_default=
skip=

fail() { echo "print test: $*" >&2; exit 1; }

# Jobs left on the queue would outlive a stopped cupsd in its spool and print again the next
# time a queue of this name appears: drop them for good before the queue goes.
remove_queue() {
  cancel -a -x "$queue" 2>/dev/null || true
  lpadmin -x "$queue" 2>/dev/null || true
}

cleanup() {
  remove_queue
  [ -z "$previous_default" ] || lpadmin -d "$previous_default" 2>/dev/null || true
  [ -z "$cupsd_pid" ] || { kill "$cupsd_pid" 2>/dev/null; wait "$cupsd_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

scheduler_running() { lpstat -r 2>/dev/null | grep -q 'is running'; }

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
  local tenths=$1; shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

if ! scheduler_running; then
  /usr/sbin/cupsd -f &
  cupsd_pid=$!
  wait_for 100 scheduler_running || fail "cupsd did not start"
fi

model=$(lpinfo -m | awk '/CUPS-PDF_opt\.ppd/ {print $1; exit}')
[ -n "$model" ] || model=$(lpinfo -m | awk 'tolower($0) ~ /cups-pdf/ {print $1; exit}')
[ -n "$model" ] || fail "no cups-pdf model (lpinfo -m)"
previous_default=$(lpstat -d 2>/dev/null | sed -n 's/^system default destination: //p')
[ "$previous_default" != "$queue" ] || previous_default=
# lpadmin warns that drivers are deprecated; its message is shown only when it fails.
# Made stopped first, so that any job an earlier run left for this name is dropped unprinted.
lpadmin -p "$queue" -v cups-pdf:/ -m "$model" 2>"$work/lpadmin" || fail "lpadmin: $(cat "$work/lpadmin")"
cancel -a -x "$queue" 2>/dev/null || true
cupsenable "$queue"
cupsaccept "$queue"
lpadmin -d "$queue"
[ "$("$probe" default 2>/dev/null)" = "$queue" ] || fail "the chart does not see $queue as the default printer"

# cups-pdf writes into its Out folder (normally ${HOME}/PDF of the job's owner).
home=$(getent passwd "$(id -un)" | cut -d: -f6)
out=$(sed -n 's/^Out[[:space:]]\+//p' /etc/cups/cups-pdf.conf 2>/dev/null | tail -n1)
out=${out:-'${HOME}/PDF'}
out=${out//'${HOME}'/$home}
out=${out//'${USER}'/$(id -un)}
rm -f "$out"/Chart*.pdf

queue_idle() { [ -z "$(lpstat -o "$queue" 2>/dev/null)" ]; }
pdf_ready() { queue_idle && compgen -G "$out/Chart*.pdf" >/dev/null; }

# 1. A print lands as one page titled "Chart" with the chart drawn on it.
"$probe" print || fail "printing failed"
wait_for 300 pdf_ready || fail "no PDF named after the job in $out"
pdfs=("$out"/Chart*.pdf)
[ ${#pdfs[@]} -eq 1 ] || fail "expected one PDF, got ${#pdfs[@]}"
info=$(pdfinfo "${pdfs[0]}")
grep -q '^Pages:[[:space:]]*1$' <<<"$info" || fail "not one page: $(grep Pages <<<"$info")"
grep -q '^Title:[[:space:]]*(\?Chart)\?$' <<<"$info" || fail "job title is not Chart: $(grep Title <<<"$info")"
pdftoppm -r 100 -png -singlefile "${pdfs[0]}" "$work/page" 2>/dev/null
"$probe" check "$work/page.png" || fail "the printed page does not show the chart"
rm -f "$out"/Chart*.pdf

access_log=/var/log/cups/access_log
job_requests() { [ -f "$access_log" ] && grep -cE 'Print-Job|Create-Job' "$access_log" || echo 0; }

# 2. A queue that refuses jobs: the print raises and nothing is printed.
cupsreject "$queue"
if "$probe" print 2>"$work/refused"; then fail "a refused job was reported as printed"; fi
grep -q "failed" "$work/refused" || fail "unexpected message for a refused job: $(cat "$work/refused")"
cupsaccept "$queue"

# 3. No default printer: the print raises before anything reaches the print system.
remove_queue
if [ -n "$("$probe" default 2>/dev/null)" ]; then
  echo "print test: this machine has a default printer of its own; the no-printer case is skipped" >&2
  skip=1
else
  before=$(job_requests)
  if "$probe" print 2>"$work/none"; then fail "printing without a default printer succeeded"; fi
  grep -q "There is no default printer" "$work/none" || fail "unexpected message: $(cat "$work/none")"
  [ "$(job_requests)" = "$before" ] || fail "a job reached the print system without a printer"
fi
sleep 0.5
compgen -G "$out/Chart*.pdf" >/dev/null && fail "a failed print still produced a PDF"

[ -z "$skip" ] || exit 77
echo "print test: passed"
