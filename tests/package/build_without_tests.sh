#!/usr/bin/env bash
# A packager's build: configured with -DBUILD_TESTING=OFF in a fresh tree, it looks for none of
# the packages only the tests and benchmarks use, and still builds the three programs and the
# Debian package.
#   build_without_tests.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "== configure"
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; exit 1; }
# A package found leaves its folder in the cache.
for package in Qt6Test Qt6Charts GTest benchmark; do
  ! grep -q "^${package}_DIR:" "$build/CMakeCache.txt" || fail "the configure looked for $package"
done

echo "== build"
cmake --build "$build" -j4 >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }
for program in Meltrion meltrion-log psu-sim; do
  [ -x "$build/bin/$program" ] || fail "no $program built"
done
built=$(ls "$build/bin")
echo "built:" $built

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
debs=("$scratch"/out/*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no package"
echo "${debs[0]##*/}"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "a build without tests builds the programs and the package"
