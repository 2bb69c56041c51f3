#!/usr/bin/env bash
# Builds cellsim and its tests if needed and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CELLSIM_BUILD_DIR:-$root/build}
# slurm-wlm and munge: a single-node Slurm cluster on localhost for the
# campaign tests of the Slurm executor (they skip when it cannot start).
# chromium: the browser the report tests open their pages in (they skip
# when it cannot start).
# clang-format: for scripts/check-format.sh (CI runs it after the tests).
# python3-pandas, python3-matplotlib, r-base-core, r-cran-dbi, r-cran-rsqlite:
# the interpreters and packages of the documentation's Python and R blocks,
# which the documentation test runs (they skip where these are missing).
CELLSIM_EXTRA_PACKAGES="slurm-wlm munge chromium clang-format python3-pandas python3-matplotlib r-base-core r-cran-dbi r-cran-rsqlite" \
  "$root/scripts/setup.sh"
jobs=${CELLSIM_JOBS:-$(nproc 2>/dev/null || echo 2)}
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
