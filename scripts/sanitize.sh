#!/usr/bin/env bash
# The checked build: cellsim and its tests with AddressSanitizer and every
# UndefinedBehaviorSanitizer check (a finding ends the program), in
# ./build-sanitize (or $CELLSIM_SANITIZE_DIR); then the whole test suite
# (less the heap-counting tests, which replace malloc, the interval
# coverage tests and the whole dimensioning searches) and every shipped
# scenario. No benchmarks. Needs what scripts/setup.sh installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CELLSIM_SANITIZE_DIR:-$root/build-sanitize}
jobs=${CELLSIM_JOBS:-$(nproc 2>/dev/null || echo 2)}
. "$root/scripts/scratch_space.sh"
scratch_space_check "$build" sanitize.sh

if [ ! -f "$build/CMakeCache.txt" ]; then
  # -O1 with line tables: quicker to build, and the reports name lines.
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCELLSIM_SANITIZE=ON -DCELLSIM_BUILD_BENCH=OFF >&2
fi
cmake --build "$build" -j "$jobs" >&2

# Leaks count as findings, except those listed with their reason in
# scripts/sanitize-leaks.supp.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/sanitize-leaks.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The coverage tests (label coverage: intervals against exact values over
# many replications) and the whole dimensioning searches (label
# long-search) run in the plain suite only.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 -LE 'coverage|long-search'
scratch_space_clear "$build"

# Every shipped scenario, run as a user runs it.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0
for scenario in "$root"/scenarios/*.toml; do
  name=$(basename "$scenario" .toml)
  case $name in *.pkformat) continue ;; esac
  # A campaign scenario runs as its sweep, one replication per point.
  if grep -q '^\[campaign' "$scenario"; then
    command=(sweep "$scenario" --reps 1 --out "$out/$name.db")
  else
    command=(run "$scenario" --out "$out/$name.db" --console "$out/$name.console" --quiet)
  fi
  if "$build/cli/cellsim" "${command[@]}" >"$out/$name.log" 2>&1; then
    echo "sanitize: scenario $name: ok"
  else
    echo "sanitize: scenario $name: FAILED"
    tail -40 "$out/$name.log"
    failed=1
  fi
done
exit $failed
