#!/usr/bin/env bash
# "Print" under Wine: the chart goes to Windows' default printer as one job titled "Chart" of
# one page. The printer is a queue of a CUPS scheduler of the test's own (its own socket and
# folders, stopped so that the job stays in its spool), which Wine's spooler takes as the
# default printer. Usage: print_default_printer.sh MELTRION.EXE LINUX_BUILD_DIR
set -euo pipefail
meltrion=$1 linux_build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_window.sh"
load_form_geometry "$linux_build/bin/Meltrion"

cups=$work/cups
mkdir -p "$cups"/{conf,spool,cache,state,log}
cat >"$cups/conf/cupsd.conf" <<CONF
Listen $cups/cups.sock
<Location />
  Order allow,deny
  Allow all
</Location>
CONF
cat >"$cups/conf/cups-files.conf" <<CONF
ServerRoot $cups/conf
RequestRoot $cups/spool
CacheDir $cups/cache
StateDir $cups/state
TempDir $cups/spool
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
CONF
/usr/sbin/cupsd -f -c "$cups/conf/cupsd.conf" -s "$cups/conf/cups-files.conf" &
pids+=($!)
export CUPS_SERVER=$cups/cups.sock
wait_for 'lpstat -r 2>/dev/null | grep -q "is running"'
lpadmin -p MeltrionTest -v file:///dev/null -m raw -E 2>/dev/null
cupsdisable MeltrionTest
lpadmin -d MeltrionTest

start_xvfb "$work"; pids+=("$XVFB_PID")
wine_use_prefix "$PWD/wine-prefix-print"
wine_draws_frames
wine_run "$meltrion" >"$work/meltrion.log" 2>&1 &
pids+=($!)
wait_for_window
find_inside
click_control "$PRINT_X" "$PRINT_Y"

wait_for 'compgen -G "$cups/spool/d*-001" >/dev/null && [ -n "$(lpstat -o MeltrionTest 2>/dev/null)" ]' 30
[ "$(lpstat -o MeltrionTest | wc -l)" = 1 ] || fail "jobs: $(lpstat -o MeltrionTest)"
[ "$(meltrion_windows)" = 1 ] || fail "an error box came with the print"
sleep 1
document=$(compgen -G "$cups/spool/d*-001")
# The page stays in the test's working folder, for a look.
cp "$document" print_default_printer-job.ps
head -c 20 "$document" | grep -q '^%!PS' || fail "the job is not PostScript: $(head -c 40 "$document" | od -c | head -2)"
grep -aq '^%%Title: Chart' "$document" || fail "the job's title: $(grep -a '^%%Title' "$document")"
[ "$(grep -a -c '^%%Page: ' "$document")" = 1 ] || fail "$(grep -a -c '^%%Page: ' "$document") pages"
echo "print: one job of one page titled Chart on the default printer, $(stat -c %s "$document") bytes of PostScript"
