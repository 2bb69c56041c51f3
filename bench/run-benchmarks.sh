#!/usr/bin/env bash
# The speed benchmarks in one run, pinned to one core:
#   1. bench_scenarios: the shipped scenarios (frozen copies), the load
#      campaign's points, the 256-cell network and the dual-mode scenarios
#      at four times their duration, each selectable way of deciding and
#      printing against the default one, with the same scalars and
#      statistics checked bit for bit;
#   2. bench_hold: the kernel's hold loop against the same holds in two
#      bare loops in the same run (a std::priority_queue and a 4-ary heap
#      with the draws and nothing else), ns per event and the ratio per K;
#      beside ns-3's schedulers (MapScheduler, HeapScheduler,
#      CalendarScheduler) running the same hold loop, built here against
#      Debian's libns3-dev (installed when missing and possible; else this
#      part is skipped with a message), and the ratio per K;
#   3. field access: bench_hold's packet workload with the field by name
#      against the same by resolved number (prim_pk_nfd_field);
#   4. bench_results_write: one short run's results into a new file, the
#      schema made at open against the schema made with the run;
#      bench_series_write: a sampled series' vectorData rows, the
#      row-by-row reference against the batched writer, per row, and the
#      shipped scenarios' series write against their run;
#   5. with --against OLD_BUILD (a build directory of an earlier revision):
#      `cellsim run` into a new file, fresh processes, the earlier build's
#      against this one, alternating (bench_run_start): the frozen default
#      scenario with and without a console file, the same for 1 s (the
#      fixed cost of a run) and scenarios/tarq.toml as run-default.sh runs
#      it; each also with fsync made free, to show the disk's part; and
#      run-default.sh's build check with nothing to build, the earlier
#      tree's setup.sh against this one's. --only-runs runs this part alone;
#   6. with --campaign: bench/campaign/scale.sh, on many cores (not pinned):
#      the sweep against `xargs -P` over the same `cellsim run` commands at
#      1, 2, 4 and all cores (the ratio, and the sweep's own CPU time a
#      run), and a campaign of tiny runs grown to 1e5 runs, per decade the
#      sweep's time a run, its memory, the database's size and the times of
#      `results`, `export --wide`, `report` and the report's page load in
#      headless Chromium (about 15 minutes on 8 free cores; the script alone
#      takes --max-runs, --jobs and --rounds).
#
#   bench/run-benchmarks.sh [--core K] [--reps N] [--quick | --no-scenarios] [--build DIR]
#                           [--against OLD_BUILD [--only-runs]] [--campaign]
# (JOBS=N bounds the build of the benchmark programs.)
# Other work on the machine moves single figures: pick an idle core and
# compare medians.
set -euo pipefail
cd "$(dirname "$0")/.."

core=3
reps=5
quick=""
build=build
against=""
only_runs=0
campaign=0
while [ $# -gt 0 ]; do
  case "$1" in
    --core) core="$2"; shift 2 ;;
    --reps) reps="$2"; shift 2 ;;
    --quick) quick="--quick"; shift ;;
    --no-scenarios) quick="none"; shift ;;
    --build) build="$2"; shift 2 ;;
    --against) against="$2"; shift 2 ;;
    --only-runs) only_runs=1; shift ;;
    --campaign) campaign=1; shift ;;
    *) echo "usage: bench/run-benchmarks.sh [--core K] [--reps N] [--quick | --no-scenarios] [--build DIR]" \
            "[--against OLD_BUILD [--only-runs]] [--campaign]" >&2
       exit 2 ;;
  esac
done
if [ -n "$against" ] && [ ! -x "$against/cli/cellsim" ]; then
  echo "bench/run-benchmarks.sh: --against: no cellsim in $against/cli" >&2
  exit 2
fi
if [ "$only_runs" = 1 ] && [ -z "$against" ]; then
  echo "bench/run-benchmarks.sh: --only-runs needs --against OLD_BUILD" >&2
  exit 2
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target bench_scenarios bench_hold bench_results_write bench_series_write \
  bench_run_start bench_free_sync cellsim >/dev/null
pin=(taskset -c "$core")

runs_part() {
  echo "== cellsim run into a new file: $against against $build (core $core) =="
  # Fresh processes, the two builds alternating; then the same with fsync
  # free (a preload), which tells the disk's syncs from the process's cost.
  "${pin[@]}" "$build/bench/run_start/bench_run_start" --old "$against/cli/cellsim" --new "$build/cli/cellsim" \
    --reps $((reps * 3)) --dir "${CELLSIM_BENCH_DIR:-$build}" --free-sync "$build/bench/run_start/libbench_free_sync.so"

  # What run-default.sh adds before the run: its build check with nothing
  # to build, the earlier tree's setup.sh on its build directory against
  # this one's, alternating (each in its own directory's generator).
  local old_src
  old_src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$against/CMakeCache.txt")
  if [ ! -x "$old_src/scripts/setup.sh" ]; then
    echo "(no setup.sh beside $against's sources: run-default.sh's build check not compared)"
    return 0
  fi
  echo
  echo "== run-default.sh's build check, nothing to build: $against against $build (core $core, $reps runs each) =="
  local t_old=() t_new=() i t0
  for ((i = 0; i < reps; i++)); do
    t0=$(date +%s%N)
    CELLSIM_BUILD_DIR="$against" "${pin[@]}" "$old_src/scripts/setup.sh" >/dev/null 2>&1
    t_old+=($(( ($(date +%s%N) - t0) / 1000 )))
    t0=$(date +%s%N)
    CELLSIM_BUILD_DIR="$build" "${pin[@]}" scripts/setup.sh cellsim_run_needs >/dev/null 2>&1
    t_new+=($(( ($(date +%s%N) - t0) / 1000 )))
  done
  printf '%s\n' "${t_old[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "old  best %.3f s  median %.3f s\n", a[1] / 1e6, a[int((NR + 1) / 2)] / 1e6 }'
  printf '%s\n' "${t_new[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "new  best %.3f s  median %.3f s\n", a[1] / 1e6, a[int((NR + 1) / 2)] / 1e6 }'
  echo "generators: old $(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$against/CMakeCache.txt"), new $(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")"
}
if [ "$only_runs" = 1 ]; then
  runs_part
  exit 0
fi

if [ "$quick" != none ]; then
  echo "== Scenarios: each setting against fields by number with no console (core $core, $reps runs each) =="
  "${pin[@]}" "$build/bench/scenarios/bench_scenarios" --reps "$reps" $quick
fi

echo
echo "== Hold throughput: cellsim against the bare loops and ns-3 (core $core) =="
events=2000000
hold_out=$(mktemp)
ns3_out=$(mktemp)
trap 'rm -f "$hold_out" "$ns3_out" "${ns3_bin:-}"' EXIT
"${pin[@]}" "$build/bench/hold/bench_hold" --work events "$events" "$reps" | tee "$hold_out"

# ns-3's schedulers on the same hold loop, when libns3-dev is there.
ns3_part() {
  if ! pkg-config --exists ns3-core 2>/dev/null && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libns3-dev >/dev/null 2>&1 || true
  fi
  if ! pkg-config --exists ns3-core 2>/dev/null; then
    echo "ns-3 part skipped: libns3-dev is not installed and could not be installed here"
    return 0
  fi
  ns3_bin=$(mktemp)
  # Only the core library: its pkg-config file also names GSL, which the
  # hold loop does not need.
  g++ -O2 -std=c++17 bench/ns3/ns3_hold.cc -o "$ns3_bin" $(pkg-config --cflags ns3-core) -lns3-core
  echo
  "${pin[@]}" "$ns3_bin" "$events" "$reps" | tee "$ns3_out"

  echo
  echo "ratio: cellsim events/s over ns-3 events/s (medians)"
  awk 'FNR == NR { if ($1 ~ /^[0-9]+$/ && $2 == "events") cellsim[$1] = $(NF - 1); next }
       $1 ~ /^[0-9]+$/ { ns3[$1, $2] = $3; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
       END {
         printf "%10s %14s %14s %14s %14s\n", "K", "cellsim", "vs Map", "vs Heap", "vs Calendar"
         for (i = 1; i <= n; i++) {
           k = order[i]
           printf "%10d %14.3e %13.2fx %13.2fx %13.2fx\n", k, cellsim[k], cellsim[k] / ns3[k, "ns3::MapScheduler"],
                  cellsim[k] / ns3[k, "ns3::HeapScheduler"], cellsim[k] / ns3[k, "ns3::CalendarScheduler"]
         }
       }' "$hold_out" "$ns3_out"
}
ns3_part

echo
echo "== Field access: by name against by resolved number (bench_hold, packets, core $core) =="
fields_out=$(mktemp)
trap 'rm -f "$hold_out" "$ns3_out" "${ns3_bin:-}" "$fields_out"' EXIT
for round in 1 2 3; do
  "${pin[@]}" "$build/bench/hold/bench_hold" --work packets "$events" "$reps" | tail -n +2
  "${pin[@]}" "$build/bench/hold/bench_hold" --work numbered "$events" "$reps" | tail -n +2
done | tee "$fields_out"
echo "ratio: by number over by name (events/s, median of the rounds' medians)"
awk '{ v[$1, $2, ++n[$1, $2]] = $(NF - 1); ks[$1] = 1 }
     END {
       printf "%10s %14s %14s %10s\n", "K", "by name", "by number", "ratio"
       for (k in ks) {
         for (w = 0; w < 2; w++) {
           name = w ? "numbered" : "packets"; m = n[k, name]
           for (i = 1; i <= m; i++) a[i] = v[k, name, i]
           for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
           med[w] = a[int((m + 1) / 2)]
         }
         printf "%10d %14.3e %14.3e %9.2fx\n", k, med[0], med[1], med[1] / med[0]
       }
     }' "$fields_out" | sort -n

echo
echo "== A short run's results into a new file (core $core) =="
"${pin[@]}" "$build/bench/results/bench_results_write" --reps $((reps * 3)) --dir "${CELLSIM_BENCH_DIR:-$build}"

echo
echo "== Sampled series rows: row by row against batched (core $core) =="
"${pin[@]}" "$build/bench/results/bench_series_write" --reps "$reps" --dir "${CELLSIM_BENCH_DIR:-$build}"

if [ -n "$against" ]; then
  echo
  runs_part
fi

if [ "$campaign" = 1 ]; then
  echo
  bench/campaign/scale.sh --build "$build"
fi
