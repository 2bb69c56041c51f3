#!/usr/bin/env bash
# Planning a long campaign axis: the seconds from starting `cellsim sweep` to
# its first line (the plan: "N points x 1 replication: ..."), for the load
# campaign with one axis of N values, at N and 4 N. Planning checks every
# value and every point on a copy of the scenario; a copy that carried the
# axis' own list would make it quadratic (the 4 N time about 16 times the
# N time), a linear plan about 4 times. With --old, the same for another
# cellsim and the old/new ratio at 4 N. Pin it to one core:
#
#   taskset -c 3 bench/campaign/plan_scaling.sh [--old OLD_CELLSIM] [--new NEW_CELLSIM] [N]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
new=${CELLSIM_BUILD_DIR:-$root/build}/cli/cellsim
old=
n=25000
while [ $# -gt 0 ]; do
  case $1 in
    --old) old=$2; shift 2 ;;
    --new) new=$2; shift 2 ;;
    *) n=$1; shift ;;
  esac
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

axis() {  # values -> a copy of the load campaign with one axis of that many values, one replication
  local file=$work/axis-$1.toml
  sed -e "s/^load = { from = 56.25, to = 93.75, step = 9.375 }.*/load = { from = 1, to = $1, step = 1 }/" \
      -e 's/^replications = 10/replications = 1/' "$root/scenarios/tarq-load.toml" >"$file"
  cp "$root/scenarios/call.pkformat.toml" "$work/"
  echo "$file"
}

first_line() {  # cellsim scenario -> seconds to the sweep's first line; the sweep is then interrupted
  local db=$work/c-$RANDOM$RANDOM.db fifo=$work/err-$RANDOM$RANDOM start end pid line
  mkfifo "$fifo"
  start=$(date +%s.%N)
  "$1" sweep "$2" --out "$db" --jobs 1 >/dev/null 2>"$fifo" &
  pid=$!
  exec 3<"$fifo"
  IFS= read -r line <&3 || true
  end=$(date +%s.%N)
  kill -INT "$pid" 2>/dev/null || true
  cat <&3 >/dev/null || true
  exec 3<&-
  wait "$pid" 2>/dev/null || true
  awk -v a="$start" -v b="$end" 'BEGIN{printf "%.2f\n", b - a}'
}

small=$(axis "$n")
large=$(axis $((4 * n)))
report() {  # label cellsim -> the 4N time
  local a b
  a=$(first_line "$2" "$small")
  b=$(first_line "$2" "$large")
  echo "$1: $n values ${a} s, $((4 * n)) values ${b} s, ratio $(awk -v a="$a" -v b="$b" 'BEGIN{printf "%.1f", b / a}') (linear 4, quadratic 16)" >&2
  echo "$b"
}
now=$(report "new" "$new")
if [ -n "$old" ]; then
  before=$(report "old" "$old")
  echo "old/new at $((4 * n)) values: $(awk -v a="$before" -v b="$now" 'BEGIN{printf "%.1f", a / b}')" >&2
fi
