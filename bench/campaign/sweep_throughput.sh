#!/usr/bin/env bash
# Campaign throughput: the shipped load sweep, shortened, with --jobs 1, 2, 4
# and all cores; runs per second and the speed-up over one worker. Each
# setting runs a fresh campaign REPEAT times (after one warm-up campaign) and
# reports the mean and the spread.
#
#   bench/campaign/sweep_throughput.sh [BUILD_DIR] [DURATION_S] [REPS] [REPEAT]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${CELLSIM_BUILD_DIR:-$root/build}}
duration=${2:-600}
reps=${3:-8}
repeat=${4:-3}
cellsim=$build/cli/cellsim
scenario=$root/scenarios/tarq-load.toml
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
runs=$((5 * reps))

sweep() {  # jobs -> seconds
  local db=$work/c-$RANDOM$RANDOM.db start end
  start=$(date +%s.%N)
  "$cellsim" sweep "$scenario" --set "simulation.duration=$duration" --reps "$reps" --jobs "$1" --out "$db" --quiet
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN{printf "%.6f\n", b - a}'
}

sweep 1 >/dev/null  # warm-up: page cache, plug-in loading
echo "campaign: $runs runs of $duration simulated s (tarq-load), $cores cores, $repeat repetitions"
printf '%6s %10s %10s %12s %9s\n' jobs "mean s" "spread s" "runs/s" speed-up
base=""
for j in 1 2 4 "$cores"; do
  times=()
  for _ in $(seq "$repeat"); do times+=("$(sweep "$j")"); done
  read -r mean spread < <(printf '%s\n' "${times[@]}" | awk '{s+=$1; if(NR==1||$1<lo)lo=$1; if(NR==1||$1>hi)hi=$1} END{printf "%.3f %.3f\n", s/NR, hi-lo}')
  [ -z "$base" ] && base=$mean
  awk -v j="$j" -v m="$mean" -v s="$spread" -v n="$runs" -v b="$base" \
    'BEGIN{printf "%6s %10.3f %10.3f %12.2f %9.2f\n", j, m, s, n / m, b / m}'
done
