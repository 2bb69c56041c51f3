#!/usr/bin/env bash
# The speed benchmarks in one run, pinned to one core:
#   1. bench_scenarios: the shipped scenarios (frozen copies), the load
#      campaign's points, the 256-cell network and the dual-mode scenarios
#      at four times their duration, the earlier way against now, with the
#      same scalars and statistics checked bit for bit;
#   2. bench_hold beside ns-3's schedulers (MapScheduler, HeapScheduler,
#      CalendarScheduler) running the same hold loop, built here against
#      Debian's libns3-dev (installed when missing and possible; else this
#      part is skipped with a message), and the ratio per K;
#   3. field access: bench_hold's packet workload with the field by name
#      against the same by resolved number (prim_pk_nfd_field);
#   4. bench_results_write: one short run's results into a new file, the
#      schema at open (as before) against the schema with the run;
#   5. with --against OLD_BUILD (a build directory of an earlier revision):
#      `cellsim run` of the default scenario and of a load campaign point
#      into a new file, the earlier build's against this one, alternating.
#
#   bench/run-benchmarks.sh [--core K] [--reps N] [--quick | --no-scenarios] [--build DIR]
#                           [--against OLD_BUILD]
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
while [ $# -gt 0 ]; do
  case "$1" in
    --core) core="$2"; shift 2 ;;
    --reps) reps="$2"; shift 2 ;;
    --quick) quick="--quick"; shift ;;
    --no-scenarios) quick="none"; shift ;;
    --build) build="$2"; shift 2 ;;
    --against) against="$2"; shift 2 ;;
    *) echo "usage: bench/run-benchmarks.sh [--core K] [--reps N] [--quick | --no-scenarios] [--build DIR]" \
            "[--against OLD_BUILD]" >&2
       exit 2 ;;
  esac
done
if [ -n "$against" ] && [ ! -x "$against/cli/cellsim" ]; then
  echo "bench/run-benchmarks.sh: --against: no cellsim in $against/cli" >&2
  exit 2
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target bench_scenarios bench_hold bench_results_write cellsim >/dev/null
pin=(taskset -c "$core")

if [ "$quick" != none ]; then
  echo "== Scenarios: earlier against now (core $core, $reps runs each) =="
  "${pin[@]}" "$build/bench/scenarios/bench_scenarios" --reps "$reps" $quick
fi

echo
echo "== Hold throughput: cellsim against ns-3 (core $core) =="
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

if [ -n "$against" ]; then
  echo
  echo "== cellsim run into a new file: $against against $build (core $core, $reps runs each) =="
  work=$(mktemp -d "${CELLSIM_BENCH_DIR:-$build}/run-bench.XXXXXX")
  trap 'rm -f "$hold_out" "$ns3_out" "${ns3_bin:-}" "$fields_out"; rm -rf "$work"' EXIT
  golden=tests/fixtures/golden
  run_case() {  # label, then the arguments after "cellsim run"
    local label="$1"; shift
    local times_old=() times_new=()
    for ((i = 0; i < reps; i++)); do
      for which in old new; do
        local bin="$build/cli/cellsim"
        [ "$which" = old ] && bin="$against/cli/cellsim"
        rm -f "$work"/r.db*
        local t0 t1
        t0=$(date +%s.%N)
        "${pin[@]}" "$bin" run "$@" --out "$work/r.db" --console none --quiet >/dev/null 2>&1
        t1=$(date +%s.%N)
        local dt
        dt=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
        if [ "$which" = old ]; then times_old+=("$dt"); else times_new+=("$dt"); fi
      done
    done
    printf '%s\n' "${times_old[@]}" >"$work/old"
    printf '%s\n' "${times_new[@]}" >"$work/new"
    local o n
    o=$(sort -g "$work/old" | awk '{ a[NR] = $1 } END { printf "%.4f %.4f", a[1], a[int((NR + 1) / 2)] }')
    n=$(sort -g "$work/new" | awk '{ a[NR] = $1 } END { printf "%.4f %.4f", a[1], a[int((NR + 1) / 2)] }')
    echo "$label $o $n" | awk '{ printf "%-40s %10.4f %10.4f %10.4f %10.4f %9.2fx\n", $1, $2, $3, $4, $5, $3 / $5 }'
  }
  printf '%-40s %10s %10s %10s %10s %10s\n' "case (wall s)" "old best" "old median" "new best" "new median" "ratio"
  run_case "scenarios/tarq.toml" scenarios/tarq.toml
  run_case "golden_tarq.toml" "$golden/tarq.toml"
  run_case "golden_load_point_1500" "$golden/tarq-load.toml" --set "net.source.Call Duration=exponential (1500)"
  run_case "golden_tarq.toml_duration_1" "$golden/tarq.toml" --duration 1
fi
