#!/usr/bin/env bash
# Builds cellsim if needed and runs the shipped default scenario.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
exec "${CELLSIM_BUILD_DIR:-$root/build}/cli/cellsim" run "$@"
