#!/usr/bin/env bash
# Runs a test program built for Windows under Wine, in a prefix of its own kept in the test's
# working folder, with the compiler's runtime DLLs on Wine's path: under_wine.sh PROGRAM ARG...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/wine.sh"
wine_use_prefix "$PWD/wine-prefix"
runtime=(/usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib)
WINEPATH=$(printf 'Z:%s;' "${runtime[@]}" | tr / '\\')
export WINEPATH
wine_run "$@"
