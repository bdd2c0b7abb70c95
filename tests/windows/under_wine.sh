#!/usr/bin/env bash
# Runs a test program built for Windows under Wine, in a prefix of its own kept in the test's
# working folder: under_wine.sh PROGRAM ARG...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/wine.sh"
wine_use_prefix "$PWD/wine-prefix"
wine_run "$@"
