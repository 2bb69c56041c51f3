#!/usr/bin/env bash
# Campaigns at scale, in one run:
#   1. the sweep against `xargs -P` over the same `cellsim run` commands (the
#      runs' own recorded commands, each into a file of its own) at 1, 2, 4
#      and all cores: runs of about 20 ms (the load campaign at 4000 s, no
#      warm-up), the two alternating ROUNDS times, medians; the ratio is the
#      xargs time over the sweep's (above 1: the sweep is faster), and the
#      sweep's own CPU time a run (its threads, not its workers);
#   2. a campaign of tiny runs (one cell, 10 s, no warm-up, no series)
#      grown decade by decade to MAX_RUNS runs in one file: per decade the
#      sweep's wall time a run for the runs it added, its own CPU time a run
#      and peak memory, the database's size, the wall time and peak memory
#      (resident, GNU time's %M) of `results`, `export --wide` and `report`,
#      with the report's page load in headless Chromium (wall time of a
#      --dump-dom, less that of a blank page). Each should grow at most
#      linearly with the runs (time a run, bytes a run about flat).
# The sweep's own CPU and memory come from bench_parent_usage (a preload
# that reads getrusage as the sweep exits, leaving its workers out).
#
#   bench/campaign/scale.sh [--build DIR] [--jobs N] [--max-runs N] [--rounds N]
#                           [--only-xargs | --only-scale | --slurm [--array-size N]] [--dir DIR]
# --jobs is the scale part's worker count (default: all cores); --dir puts
# the work files there (default: a new directory under /tmp, removed after).
#
# --slurm grows the same campaign of tiny runs through `sweep --executor
# slurm` on the single-node test cluster of scripts/slurm-test-cluster.sh
# (started there when it does not answer, in $CELLSIM_SLURM_DIR or its
# default directory, and stopped again after), one job array a decade of
# --array-size tasks (default: --jobs, so as many runs at once as the local
# table's workers; each task runs its share one run at a time). Per decade,
# besides the local table's columns: the time until sbatch had the array
# ("submit s"), a task's mean wait in the queue and the array's span from
# submission to its last task's end (Slurm's own times, to the second:
# "queue s", "array s"), the sweep's time after that ("after s": merging
# what the tasks left), and the most the campaign's run files took on disk
# while the array ran ("files MB", sampled every second).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
jobs=$(nproc)
max_runs=100000
rounds=3
parts="xargs scale"
dir=""
array_size=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --max-runs) max_runs="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --only-xargs) parts="xargs"; shift ;;
    --only-scale) parts="scale"; shift ;;
    --slurm) parts="slurm"; shift ;;
    --array-size) array_size="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    *) echo "usage: bench/campaign/scale.sh [--build DIR] [--jobs N] [--max-runs N] [--rounds N]" \
            "[--only-xargs | --only-scale | --slurm [--array-size N]] [--dir DIR]" >&2
       exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
cellsim=$build/cli/cellsim
usage_lib=$build/bench/campaign/libbench_parent_usage.so
cmake --build "$build" -j"${JOBS:-4}" --target cellsim bench_parent_usage TARQ_subnet-scenario1 >/dev/null
for tool in sqlite3 xargs /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/campaign/scale.sh: needs $tool" >&2; exit 2; }
done
if [ -z "$dir" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
else
  work=$dir
  mkdir -p "$work"
fi
scenario=$root/scenarios/tarq-load.toml
cores=$(nproc)

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.6f", b - a}'; }
median() { sort -g | awk '{v[NR]=$1} END{print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# `cellsim sweep ...` with the sweep's own usage into $work/usage: prints
# "wall_s cpu_s peak_kb" (its standard error into $work/sweep.err).
measured_sweep() {
  local start end
  rm -f "$work/usage"
  start=$(now)
  # Not --quiet: its closing summary (and the notes it reads the campaign
  # for) is part of what a sweep costs.
  LD_PRELOAD=$usage_lib CELLSIM_PARENT_USAGE=$work/usage "$cellsim" sweep "$@" 2>"$work/sweep.err"
  end=$(now)
  echo "$(elapsed "$start" "$end") $(cat "$work/usage")"
}

xargs_part() {
  local reps=$1 runs=$((5 * $1))
  local set=(--set simulation.duration=4000 --set simulation.warmup=0)
  echo "== sweep against xargs -P: $runs runs of the load campaign at 4000 s (about 20 ms each), $cores cores =="
  # The commands: those the sweep records for its runs, each into a file of its own.
  rm -rf "$work/cmd.db" "$work/cmd.runs"
  "$cellsim" sweep "$scenario" "${set[@]}" --reps "$reps" --jobs 4 --out "$work/cmd.db" --quiet
  # Less the program's path (the first word): xargs runs "$cellsim" with the rest.
  sqlite3 "$work/cmd.db" "SELECT command || ' --out $work/x/run-' || runNumber || '.db --quiet --console none' FROM run" |
    sed 's/^[^ ]* //' >"$work/commands"
  printf '%6s %12s %12s %8s %16s\n' jobs "xargs s" "sweep s" ratio "sweep CPU/run ms"
  for j in 1 2 4 "$cores"; do
    local xs=() ss=() cs=()
    for _ in $(seq "$rounds"); do
      rm -rf "$work/x" && mkdir -p "$work/x"
      local start end
      start=$(now)
      xargs -P "$j" -L 1 "$cellsim" <"$work/commands"  # xargs' own quoting, no shell between
      [ "$(find "$work/x" -name 'run-*.db' | wc -l)" = "$runs" ] ||
        { echo "bench/campaign/scale.sh: xargs did not write every run" >&2; exit 1; }
      end=$(now)
      xs+=("$(elapsed "$start" "$end")")
      rm -rf "$work/s.db" "$work/s.runs"
      read -r wall cpu _ < <(measured_sweep "$scenario" "${set[@]}" --reps "$reps" --jobs "$j" --out "$work/s.db")
      ss+=("$wall")
      cs+=("$cpu")
    done
    local x s c
    x=$(printf '%s\n' "${xs[@]}" | median)
    s=$(printf '%s\n' "${ss[@]}" | median)
    c=$(printf '%s\n' "${cs[@]}" | median)
    awk -v j="$j" -v x="$x" -v s="$s" -v c="$c" -v n="$runs" \
      'BEGIN{printf "%6s %12.3f %12.3f %8.2f %16.3f\n", j, x, s, x / s, 1000 * c / n}'
  done
  rm -rf "$work/x" "$work/s.db" "$work/s.runs" "$work/cmd.db" "$work/cmd.runs"
}

# Wall seconds of a command (its output to a file, kept for checks).
timed() {
  local out=$1 start end
  shift
  start=$(now)
  "$@" >"$out" 2>&1
  end=$(now)
  elapsed "$start" "$end"
}

# "wall_s peak_MB" of a command: its wall time as timed() takes it, and
# its peak resident memory from GNU time (the wrapper's own start is in the
# wall time, a millisecond or so).
timed_peak() {
  local out=$1 wall
  shift
  wall=$(timed "$out" /usr/bin/time -f %M -o "$work/peak" "$@")
  awk -v w="$wall" -v k="$(tail -n 1 "$work/peak")" 'BEGIN{printf "%s %.1f\n", w, k / 1024}'
}

chromium_exe() {
  for name in chromium chromium-browser; do
    command -v "$name" && return
  done
  return 1
}

page_load() {  # html -> wall seconds of a --dump-dom, or "-" without chromium
  local exe start end flags
  exe=$(chromium_exe) || { echo "-"; return; }
  flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
         --disable-sync "--user-data-dir=$work/chromium" --virtual-time-budget=20000 --dump-dom)
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
  rm -rf "$work/chromium"
  start=$(now)
  timeout 300 "$exe" "${flags[@]}" "file://$1" >"$work/dom.html" 2>/dev/null || { echo "failed"; return; }
  end=$(now)
  elapsed "$start" "$end"
}

# The readers on a campaign of RUNS runs: "results_s results_MB export_s
# export_MB report_s report_MB page_s" (page_s less BASE, a blank page's
# load), after checking that every run is in the file and in the wide
# export (a header line and one a run).
read_back() {  # db runs base
  local db=$1 runs=$2 base=$3 r rm e em p pm page
  read -r r rm < <(timed_peak "$work/results.txt" "$cellsim" results "$db")
  read -r e em < <(timed_peak "$work/export.txt" "$cellsim" export "$db" --wide -o "$work/wide.csv")
  read -r p pm < <(timed_peak "$work/report.txt" "$cellsim" report "$db" --out "$work/campaign.html")
  page=$(page_load "$work/campaign.html")
  [ "$page" != "-" ] && [ "$page" != failed ] && page=$(awk -v a="$page" -v b="$base" 'BEGIN{printf "%.3f", a - b}')
  [ "$(sqlite3 "$db" 'SELECT COUNT(*) FROM run WHERE complete = 1')" = "$runs" ] ||
    { echo "bench/campaign/scale.sh: the database lacks runs at $runs" >&2; exit 1; }
  [ "$(($(wc -l <"$work/wide.csv") - 1))" = "$runs" ] ||
    { echo "bench/campaign/scale.sh: the wide export lacks runs at $runs" >&2; exit 1; }
  echo "$r $rm $e $em $p $pm $page"
}

scale_part() {
  local set=(--set simulation.duration=10 --set simulation.warmup=0 --set simulation.series_interval=0
             --set "net.queue.Network Grid Size=1" --set "net.source.number of cells=1")
  local db=$work/tiny.db blank=$work/blank.html base
  echo "== a campaign of tiny runs grown to $max_runs runs ($jobs workers; one cell, 10 s; 5 loads) =="
  echo "<html><body>ready</body></html>" >"$blank"
  base=$(page_load "$blank")
  rm -rf "$db" "${db%.db}.runs"
  printf '%8s %12s %12s %10s %10s %10s %10s %10s %10s %10s %10s %10s %10s\n' runs "sweep ms/run" "CPU ms/run" \
    "peak MB" "db MB" "B/run" "results s" "results MB" "export s" "export MB" "report s" "report MB" "page s"
  local total=0 runs=10
  while [ "$runs" -le "$max_runs" ]; do
    local added=$((runs - total)) wall cpu peak size r rm e em p pm page
    read -r wall cpu peak < <(measured_sweep "$scenario" "${set[@]}" --reps $((runs / 5)) --jobs "$jobs" --out "$db")
    total=$runs
    size=$(stat -c %s "$db")
    read_back "$db" "$runs" "$base" >"$work/read_back"  # not in a subshell: its checks end the script
    read -r r rm e em p pm page <"$work/read_back"
    awk -v n="$runs" -v a="$added" -v w="$wall" -v c="$cpu" -v m="$peak" -v s="$size" -v r="$r" -v e="$e" -v p="$p" \
      -v rm="$rm" -v em="$em" -v pm="$pm" -v g="$page" \
      'BEGIN{printf "%8d %12.3f %12.3f %10.1f %10.1f %10.0f %10.3f %10.1f %10.3f %10.1f %10.3f %10.1f %10s\n",
             n, 1000 * w / a, 1000 * c / a, m / 1024, s / 1048576, s / n, r, rm, e, em, p, pm, g}'
    runs=$((runs * 10))
  done
  echo "(page s: the report's load in headless Chromium less a blank page's, $base s)"
}

# Seconds since the epoch of one of Slurm's times (2027-01-03T08:58:45).
slurm_epoch() { date -d "$1" +%s; }

# The scale part's campaign through the Slurm executor (in a subshell: its
# EXIT trap stops the cluster it started).
slurm_part() (
  local cluster=$root/scripts/slurm-test-cluster.sh sdir=${CELLSIM_SLURM_DIR:-/tmp/cellsim-slurm} started=0 conf
  for tool in sbatch squeue scontrol; do
    command -v "$tool" >/dev/null || { echo "bench/campaign/scale.sh: --slurm needs $tool" >&2; exit 2; }
  done
  "$cluster" status "$sdir" || started=1
  conf=$("$cluster" start "$sdir") || { echo "bench/campaign/scale.sh: the Slurm test cluster did not start" >&2; exit 1; }
  [ "$started" = 1 ] && trap '"$cluster" stop "$sdir"' EXIT
  export "${conf?}"
  local tasks=${array_size:-$jobs}
  local set=(--set simulation.duration=10 --set simulation.warmup=0 --set simulation.series_interval=0
             --set "net.queue.Network Grid Size=1" --set "net.source.number of cells=1")
  local db=$work/slurm.db blank=$work/blank.html base
  echo "== a campaign of tiny runs grown to $max_runs runs through Slurm job arrays of $tasks tasks" \
       "($(scontrol show node -o | grep -o 'CPUTot=[0-9]*') on the test node; one cell, 10 s; 5 loads) =="
  echo "<html><body>ready</body></html>" >"$blank"
  base=$(page_load "$blank")
  rm -rf "$db" "${db%.db}.runs"
  printf '%8s %12s %12s %10s %10s %10s %10s %10s %10s %10s %10s %10s %10s %10s %10s %10s %10s %10s\n' runs \
    "sweep ms/run" "CPU ms/run" "peak MB" "db MB" "B/run" "results s" "results MB" "export s" "export MB" \
    "report s" "report MB" "page s" "submit s" "queue s" "array s" "after s" "files MB"
  local total=0 runs=10
  while [ "$runs" -le "$max_runs" ]; do
    local added=$((runs - total)) start end submitted="" job="" cpu peak size r rm e em p pm page sampler files
    rm -f "$work/usage" "$work/files"
    # The run files' footprint, sampled while the sweep runs.
    # (du fails on files removed under it: its figure counts all the same.)
    ( set +e +o pipefail
      while :; do du -sbx "${db%.db}.runs" 2>/dev/null | cut -f1 >>"$work/files"; sleep 1; done ) &
    sampler=$!
    start=$EPOCHREALTIME
    while IFS= read -r line; do
      case "$line" in
        *"as Slurm job array "*) submitted=$EPOCHREALTIME; job=${line##* } ;;
      esac
      printf '%s\n' "$line" >>"$work/sweep.err"
    done < <(LD_PRELOAD=$usage_lib CELLSIM_PARENT_USAGE=$work/usage "$cellsim" sweep "$scenario" "${set[@]}" \
               --reps $((runs / 5)) --out "$db" --executor slurm --array-size "$tasks" 2>&1 >/dev/null)
    end=$EPOCHREALTIME
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    [ -n "$job" ] || { echo "bench/campaign/scale.sh: the sweep submitted no array at $runs:" >&2;
                       tail -5 "$work/sweep.err" >&2; exit 1; }
    read -r cpu peak <"$work/usage"
    total=$runs
    # Slurm's times of the array's tasks, while the controller keeps them.
    local submit_s queue_s span_s after_s
    scontrol show job -o "$job" >"$work/tasks.txt"
    read -r queue_s span_s after_s < <(
      tr ' ' '\n' <"$work/tasks.txt" | awk -F= '$1 == "SubmitTime" || $1 == "StartTime" || $1 == "EndTime" {print $1, $2}' |
        while read -r k v; do echo "$k $(slurm_epoch "$v")"; done |
        awk -v end="$end" '$1 == "SubmitTime" {s = (s == "" || $2 < s) ? $2 : s; sub_t[++n] = $2}
                           $1 == "StartTime" {wait += $2 - sub_t[n]}
                           $1 == "EndTime" {last = $2 > last ? $2 : last}
                           END {printf "%.1f %d %.1f\n", wait / n, last - s, end - last}')
    submit_s=$(elapsed "$start" "$submitted")
    files=$(sort -n "$work/files" | tail -1)
    size=$(stat -c %s "$db")
    read_back "$db" "$runs" "$base" >"$work/read_back"  # not in a subshell: its checks end the script
    read -r r rm e em p pm page <"$work/read_back"
    awk -v n="$runs" -v a="$added" -v w="$(elapsed "$start" "$end")" -v c="$cpu" -v m="$peak" -v s="$size" \
      -v r="$r" -v e="$e" -v p="$p" -v rm="$rm" -v em="$em" -v pm="$pm" -v g="$page" -v sb="$submit_s" \
      -v q="$queue_s" -v sp="$span_s" -v af="$after_s" -v f="${files:-0}" \
      'BEGIN{printf "%8d %12.3f %12.3f %10.1f %10.1f %10.0f %10.3f %10.1f %10.3f %10.1f %10.3f %10.1f %10s %10.3f %10.1f %10d %10.1f %10.1f\n",
             n, 1000 * w / a, 1000 * c / a, m / 1024, s / 1048576, s / n, r, rm, e, em, p, pm, g, sb, q, sp, af,
             f / 1048576}'
    runs=$((runs * 10))
  done
  echo "(page s: the report's load in headless Chromium less a blank page's, $base s)"
)

for part in $parts; do
  case $part in
    xargs) xargs_part 40 ;;
    scale) scale_part ;;
    slurm) slurm_part ;;
  esac
done
