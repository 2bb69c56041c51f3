#!/usr/bin/env bash
# The speed benchmarks in one run, pinned to one core:
#   1. bench_scenarios: the shipped scenarios (frozen copies), the load
#      campaign's points, the 256-cell network and the dual-mode scenarios
#      at four times their duration, the earlier way against now, with the
#      same scalars and statistics checked bit for bit;
#   2. bench_hold beside ns-3's schedulers (MapScheduler, HeapScheduler,
#      CalendarScheduler) running the same hold loop, built here against
#      Debian's libns3-dev (installed when missing and possible; else this
#      part is skipped with a message), and the ratio per K.
#
#   bench/run-benchmarks.sh [--core K] [--reps N] [--quick] [--build DIR]
# (JOBS=N bounds the build of the benchmark programs.)
# Other work on the machine moves single figures: pick an idle core and
# compare medians.
set -euo pipefail
cd "$(dirname "$0")/.."

core=3
reps=5
quick=""
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --core) core="$2"; shift 2 ;;
    --reps) reps="$2"; shift 2 ;;
    --quick) quick="--quick"; shift ;;
    --build) build="$2"; shift 2 ;;
    *) echo "usage: bench/run-benchmarks.sh [--core K] [--reps N] [--quick] [--build DIR]" >&2; exit 2 ;;
  esac
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target bench_scenarios bench_hold >/dev/null
pin=(taskset -c "$core")

echo "== Scenarios: earlier against now (core $core, $reps runs each) =="
"${pin[@]}" "$build/bench/scenarios/bench_scenarios" --reps "$reps" $quick

echo
echo "== Hold throughput: cellsim against ns-3 (core $core) =="
events=2000000
hold_out=$(mktemp)
ns3_out=$(mktemp)
trap 'rm -f "$hold_out" "$ns3_out" "${ns3_bin:-}"' EXIT
"${pin[@]}" "$build/bench/hold/bench_hold" --work events "$events" "$reps" | tee "$hold_out"

if ! pkg-config --exists ns3-core 2>/dev/null && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libns3-dev >/dev/null 2>&1 || true
fi
if ! pkg-config --exists ns3-core 2>/dev/null; then
  echo "ns-3 part skipped: libns3-dev is not installed and could not be installed here"
  exit 0
fi
ns3_bin=$(mktemp)
# Only the core library: its pkg-config file also names GSL, which the
# hold loop does not need.
g++ -O2 -std=c++17 bench/ns3/ns3_hold.cc -o "$ns3_bin" $(pkg-config --cflags ns3-core) -lns3-core
echo
"${pin[@]}" "$ns3_bin" "$events" "$reps" | tee "$ns3_out"

echo
echo "ratio: cellsim events/s over ns-3 events/s (medians)"
awk 'FNR == NR { if ($1 ~ /^[0-9]+$/) cellsim[$1] = $(NF - 1); next }
     $1 ~ /^[0-9]+$/ { ns3[$1, $2] = $3; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
     END {
       printf "%10s %14s %14s %14s %14s\n", "K", "cellsim", "vs Map", "vs Heap", "vs Calendar"
       for (i = 1; i <= n; i++) {
         k = order[i]
         printf "%10d %14.3e %13.2fx %13.2fx %13.2fx\n", k, cellsim[k], cellsim[k] / ns3[k, "ns3::MapScheduler"],
                cellsim[k] / ns3[k, "ns3::HeapScheduler"], cellsim[k] / ns3[k, "ns3::CalendarScheduler"]
       }
     }' "$hold_out" "$ns3_out"
