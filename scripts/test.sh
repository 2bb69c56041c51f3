#!/usr/bin/env bash
# Builds cellsim and its tests if needed and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CELLSIM_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
jobs=${CELLSIM_JOBS:-$(nproc 2>/dev/null || echo 2)}
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
