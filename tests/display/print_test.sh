#!/usr/bin/env bash
# Prints the chart on a real CUPS queue (cups-pdf) and checks the PDF it produces; then checks
# that a refused job and a missing default printer raise errors and leave nothing printed.
# Usage: print_test.sh PATH/TO/chart_print_probe
set -euo pipefail

probe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/harness.sh"
source "$here/../../scripts/lib/cups_queue.sh"
queue=MeltrionPDF
export QT_QPA_PLATFORM=offscreen
previous_default=
skip=

on_exit() {
  cups_remove_queue "$queue"
  [ -z "$previous_default" ] || lpadmin -d "$previous_default" 2>/dev/null || true
}

cups_start_scheduler || fail "no CUPS scheduler runs, and cupsd did not start"
model=$(cups_pdf_model)
[ -n "$model" ] || fail "no cups-pdf model (lpinfo -m)"
previous_default=$(lpstat -d 2>/dev/null | sed -n 's/^system default destination: //p')
[ "$previous_default" != "$queue" ] || previous_default=
cups_add_queue "$queue" "$model"
lpadmin -d "$queue"
[ "$("$probe" default 2>/dev/null)" = "$queue" ] || fail "the chart does not see $queue as the default printer"

out=$(cups_pdf_folder)
rm -f "$out"/Chart*.pdf

pdf_ready() { cups_queue_idle "$queue" && compgen -G "$out/Chart*.pdf" >/dev/null; }

# 1. A print lands as one page titled "Chart" with the chart drawn on it.
"$probe" print || fail "printing failed"
wait_until pdf_ready 30 || fail "no PDF named after the job in $out"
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
cups_remove_queue "$queue"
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
