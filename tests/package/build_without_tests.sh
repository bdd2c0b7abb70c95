#!/usr/bin/env bash
# A packager's build: configured with -DBUILD_TESTING=OFF in a fresh tree, it looks for none of
# the packages only the tests and benchmarks use, and still builds the three programs and the
# Debian package.
#   build_without_tests.sh SOURCE_DIR BUILD_DIR
# The fresh tree is BUILD_DIR-without-tests, beside BUILD_DIR. Where BUILD_DIR compiles through
# a launcher (scripts/test gives it ccache), the fresh tree takes the same launcher: its
# objects, compiled from the same sources with the same command lines at the same depth, come
# from BUILD_DIR's cache, and what the packager's configure does differently is compiled anew.
set -euo pipefail
source=$(cd "$1" && pwd)
main_build=$(cd "$2" && pwd)

build=$main_build-without-tests
scratch=$(mktemp -d)
trap 'rm -rf "$scratch" "$build"' EXIT
rm -rf "$build"
launcher=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$main_build/CMakeCache.txt")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "== configure"
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  ${launcher:+"-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher"} \
  >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; exit 1; }
# A package found leaves its folder in the cache.
for package in Qt6Test Qt6Charts GTest benchmark; do
  ! grep -q "^${package}_DIR:" "$build/CMakeCache.txt" || fail "the configure looked for $package"
done

echo "== build${launcher:+ (through $launcher)}"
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
