#!/usr/bin/env bash
# The installer run silently in a fresh Wine prefix: it puts the program in Program Files with
# a Start-menu entry and an entry in the list of programs with the version; the program starts
# from that entry and closes; the silent uninstall then leaves none of it behind.
# Usage: installer.sh SETUP.EXE WINDOW_FACTS.EXE
set -euo pipefail
setup=$1 facts=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_window.sh"

version=$(basename "$setup" | sed -n 's/^Meltrion-\(.*\)-setup\.exe$/\1/p')
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Meltrion'
start_xvfb "$work"; pids+=("$XVFB_PID")
wine_use_prefix "$work/prefix"
folder="$WINEPREFIX/drive_c/Program Files/Meltrion"
entry="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Meltrion.lnk"

wine_run "$setup" /S >"$work/setup.log" 2>&1 || fail "the installer failed: $(cat "$work/setup.log")"
for file in Meltrion.exe Uninstall.exe Qt6Core.dll platforms/qwindows.dll; do
  [ -f "$folder/$file" ] || fail "not installed: $file"
done
[ -f "$entry" ] || fail "no Start-menu entry"
wine_run reg query "$key" >"$work/key.txt" 2>&1 || fail "no entry in the list of programs"
for value in "DisplayName.*Meltrion" "DisplayVersion.*$version" "UninstallString.*Uninstall.exe" "DisplayIcon.*Meltrion.exe"; do
  grep -q "$value" "$work/key.txt" || fail "the list of programs lacks $value: $(cat "$work/key.txt")"
done

# Started from the Start menu, the installed program shows its window, and closes on request.
wine_run start /unix "$entry" >/dev/null 2>&1
wait_for_window
wine_run "$facts" >"$work/facts.txt" 2>&1 || fail "the started program has no window"
wine_run taskkill /im Meltrion.exe >/dev/null 2>&1
wait_for '[ "$(meltrion_windows)" = 0 ]' 20

wine_run "$folder/Uninstall.exe" /S >/dev/null 2>&1
# The uninstaller goes on from a copy of itself in the temporary folder.
wait_for '[ ! -e "$folder" ]' 60
[ ! -e "$entry" ] || fail "the Start-menu entry stayed"
wine_run reg query "$key" >/dev/null 2>&1 && fail "the entry in the list of programs stayed"
echo "installer: installed Meltrion $version, started from the Start menu, closed, uninstalled without a trace"
