#!/usr/bin/env bash
# A user's install, as the README gives it (cmake --install BUILD --prefix DIR), writes nothing
# outside DIR. Run under a DESTDIR of its own, which catches every file the install writes,
# absolute destinations and all, and which keeps it away from this machine's own folders.
#   install_prefix.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
dest=$scratch/dest

DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log"; echo "FAIL: cmake --install"; exit 1; }

outside=$(cd "$dest" && find . -type f | sed 's|^\.||' | grep -v "^$prefix/" || true)
inside=$(cd "$dest" && find . -type f | grep -c . || true)
echo "$inside files installed"
if [ -n "$outside" ]; then
  echo "FAIL: installed outside the prefix $prefix:"
  echo "$outside"
  exit 1
fi
[ "$inside" -gt 0 ] || { echo "FAIL: nothing installed"; exit 1; }
# The service's files follow the prefix too.
for file in lib/systemd/system/meltrion-log@.service lib/udev/rules.d/70-meltrion-log.rules etc/meltrion/example.conf; do
  [ -f "$dest$prefix/$file" ] || { echo "FAIL: no $file under the prefix"; exit 1; }
done
echo "all under the prefix"
