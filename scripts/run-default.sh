#!/usr/bin/env bash
# Builds cellsim if needed and runs the shipped default scenario.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Only what a run needs is built (cellsim and the shipped model libraries);
# scripts/test.sh builds the rest.
"$root/scripts/setup.sh" cellsim_run_needs
exec "${CELLSIM_BUILD_DIR:-$root/build}/cli/cellsim" run "$@"
