#!/usr/bin/env bash
# False alarms of the statistics-window lines: COPIES independent copies of
# the shipped load campaign (scenarios/tarq-load.toml as shipped: 50 runs of
# 40000 s from a 7000 s warm-up, whose intervals cover), base seeds 1001,
# 1002, ...; counts the copies whose sweep prints a warning, and those that
# print the MSER-5 note. Then `cellsim report` on the first copy: its page
# must show no start-up transient warning. About 1.5 s per copy on 4 cores.
#
#   bench/campaign/window_false_alarms.sh [BUILD_DIR] [COPIES] [JOBS]   (default build 200 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${CELLSIM_BUILD_DIR:-$root/build}}
copies=${2:-200}
jobs=${3:-4}
cellsim=$build/cli/cellsim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
warned=0
noted=0
for ((k = 1001; k < 1001 + copies; k++)); do
  "$cellsim" sweep "$root/scenarios/tarq-load.toml" --base-seed "$k" --jobs "$jobs" --out "$work/c$k.db" \
    >/dev/null 2>"$work/c$k.err"
  if grep -q "warning:" "$work/c$k.err"; then warned=$((warned + 1)); fi
  if grep -q "note:" "$work/c$k.err"; then noted=$((noted + 1)); fi
done
echo "$copies copies of the shipped load campaign: $warned print a warning, $noted the MSER-5 note"
grep -h "warning:" "$work"/c*.err | sed 's/[0-9][0-9.]*/N/g' | sort | uniq -c || true
"$cellsim" report "$work/c1001.db" --out "$work/c1001.html" 2>/dev/null
if grep -q "The runs start with empty cells" "$work/c1001.html"; then
  echo "the report of the first copy warns of the start-up transient"
else
  echo "the report of the first copy shows no start-up transient warning"
fi
