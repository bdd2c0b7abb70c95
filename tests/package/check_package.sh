#!/usr/bin/env bash
# Builds the Debian package from a build tree the way a release would (cpack -G DEB), and
# checks it as a packager would: lintian with no error, warning or hardening tag, the software
# centres' metadata and the desktop entry valid, and once unpacked into a throwaway root, a
# manual page for every program that man finds by name and renders without a warning, which
# documents every option the program's --help lists, and its systemd units hardened.
#   check_package.sh BUILD_DIR [--unfortified]
# --unfortified: a sanitizer build, which leaves _FORTIFY_SOURCE out by design; lintian's tag
# for that is the one hardening tag it may show.
set -euo pipefail
build=$(cd "$1" && pwd)
allowed_hardening_tag=none
[ "${2:-}" != --unfortified ] || allowed_hardening_tag=hardening-no-fortify-functions

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "== cpack -G DEB"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  exit 1
fi
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "${deb##*/}"

echo "== lintian"
# Information tags are shown; errors and warnings fail, and so does any hardening tag, whatever
# its level (lintian rates a missing -z now or fortification only as information).
lintian_ok=true
report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || lintian_ok=false
grep -v '^running with root privileges' <<<"$report" || true
$lintian_ok || fail "lintian reports errors or warnings"
hardening_tags=$(grep -oE '^[A-Z]: [^ ]+: hardening-[a-z-]+' <<<"$report" | awk '{print $3}' \
  | sort -u | grep -vx "$allowed_hardening_tag" || true)
[ -z "$hardening_tags" ] || fail "lintian reports programs not hardened:" $hardening_tags

root=$scratch/root
dpkg -x "$deb" "$root"

echo "== appstreamcli validate-tree"
# The whole tree rather than the file alone: that also finds the desktop entry the metadata
# launches.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"

echo "== desktop-file-validate"
desktops=("$root"/usr/share/applications/*.desktop)
[ -f "${desktops[0]}" ] || fail "no desktop entry"
# It exits 0 on warnings; any line it prints is a finding.
report=$(desktop-file-validate "${desktops[@]}" 2>&1) || true
[ -z "$report" ] || { echo "$report"; fail "desktop-file-validate"; }

echo "== manual pages"
# man-db's seccomp sandbox is refused inside some containers; these pages are our own.
export MANWIDTH=80 MAN_DISABLE_SECCOMP=1
for program in "$root"/usr/bin/*; do
  name=${program##*/}
  page=$root/usr/share/man/man1/$name.1.gz
  found=$(man -M "$root/usr/share/man" -w "$name" 2>/dev/null) || true
  [ "$found" = "$page" ] || { fail "man finds no page for $name (${found:-nothing})"; continue; }

  warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || true
  [ -z "$warnings" ] || { echo "$warnings"; fail "$name.1 renders with warnings"; }
  rendered=$(man -E UTF-8 -P cat -l "$page" 2>/dev/null) || true
  grep -A1 "^NAME" <<<"$rendered" | tail -n 1 | grep -q "^ *$name " \
    || fail "$name.1 renders without its NAME line"
  echo "$name.1: $(wc -l <<<"$rendered") lines"

  # Options are read from the source, where hyphenation cannot split them across lines.
  # Only a program whose page has --help is asked for it: the window would open instead.
  source=$(zcat "$page" | sed 's/\\-/-/g')
  grep -qE -- '(^|[^a-z0-9-])--help([^a-z0-9-]|$)' <<<"$source" || continue
  help=$(timeout 10 "$program" --help </dev/null 2>&1) || { fail "$name --help"; continue; }
  for option in $(grep -o -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u); do
    grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|\$)" <<<"$source" \
      || fail "$name.1 does not document $option"
  done
done

echo "== systemd-analyze security"
# The logger's service stays hardened: an exposure of 2.0 or more (10 times the figure on the
# scale of --threshold) would mean a setting was dropped.
for unit in "$root"/lib/systemd/system/*.service; do
  report=$(systemd-analyze security --offline=yes --threshold=20 "$unit" 2>&1) \
    || { echo "$report"; fail "${unit##*/} is rated above 2.0"; }
  tail -n 1 <<<"$report"
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "package checks passed"
