#!/usr/bin/env bash
# Runs the port's tests built for Windows under Wine against far_end.py's pseudo-terminal,
# mapped as COM5: run_under_wine.sh TEST_EXE PREFIX_DIR [GTEST_FILTER].
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../scripts/lib/harness.sh"
source "$here/../../../scripts/lib/wine.sh"

test_exe=$1 prefix=$2 filter=${3:-*}
port=COM5

/usr/bin/python3 "$here/far_end.py" "$work/line" "$work/far-end-port" &
pids+=($!)
wait_for "[ -e '$work/far-end-port' ]"

wine_use_prefix "$prefix"
# The link stays the same name, so that each fresh pseudo-terminal the far end makes is COM5.
wine_map_port "$port" "$work/line"
MELTRION_FAR_END_PORT=$(cat "$work/far-end-port") MELTRION_TEST_PORT=$port \
  wine_run "$test_exe" --gtest_filter="$filter"
