#!/bin/sh
# Wall time of a small-run sweep with two builds, alternated on one core:
# OLD and NEW are directories each holding a `cellsim` and its
# libcellsim_kernel.so (the results database code is in the kernel). Every run of the sweep is
# a worker process that writes its own file, which the sweep merges, so
# per-file costs (journal switches, syncs) show at their largest.
#   bench/results_journal/sweep_journal_bench.sh OLD NEW [ROUNDS] [CORE]
set -eu
old=$1 new=$2 rounds=${3:-5} core=${4:-7}
here=$(cd "$(dirname "$0")/../.." && pwd)
scenario=$here/tests/fixtures/tarq_tiny.toml
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
one() {  # label lib-dir
    rm -rf "$work/c.db" "$work/c.runs"
    start=$(date +%s.%N)
    LD_LIBRARY_PATH=$2 taskset -c "$core" "$2/cellsim" sweep "$scenario" --out "$work/c.db" --jobs 1 --quiet \
        --reps 100 --vary "net.queue.Network Grid Size=1,2"
    end=$(date +%s.%N)
    echo "$1 $(echo "$end - $start" | bc)"
}
for r in $(seq "$rounds"); do
    one old "$old"
    one new "$new"
done | sort -k1,1 -k2,2n | awk '{t[$1]=t[$1] " " $2} END {for (k in t) print k ":" t[k]}'
