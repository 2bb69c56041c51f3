#!/usr/bin/env bash
# `cmake --install` into a prefix of the scratch directory, then the
# installed cellsim from another directory: the default scenario runs with
# its results there, and the plug-ins, packet formats and kernel come from
# the prefix.
#
#   installed_cellsim_test.sh CMAKE BUILD_DIR SCRATCH_DIR
set -uo pipefail
cmake=$1
build=$2
scratch=$3
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch" && scratch=$(cd "$scratch" && pwd -P)
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || {
  cat "$scratch/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
}
cellsim=$prefix/bin/cellsim
[ -x "$cellsim" ] || { echo "FAIL: no $cellsim" >&2; exit 1; }
elsewhere=$scratch/elsewhere
mkdir -p "$elsewhere"
cd "$elsewhere" || exit 1

err=$("$cellsim" run 2>&1 >/dev/null)
status=$?
[ $status -eq 0 ] || fail "cellsim run: status $status: $err"
[ -f results/tarq-seed1.db ] || fail "cellsim run wrote no results/tarq-seed1.db in the current directory: $err"

expect_found() {  # name path
  local got
  got=$("$cellsim" find-model "$1" 2>&1)
  [ "$got" = "$2" ] || fail "find-model $1: got \"$got\", expected \"$2\""
}
expect_found call "$prefix/share/cellsim/scenarios/call.pkformat.toml"
expect_found TARQ_subnet-scenario1 "$prefix/lib/cellsim/plugins/TARQ_subnet-scenario1.so"
expect_found UMTSandTARQ_subnet-scenario1 "$prefix/lib/cellsim/plugins/UMTSandTARQ_subnet-scenario1.so"

# The kernel the loader maps is the installed one.
loaded=$(LD_DEBUG=files "$cellsim" --version 2>&1 | sed -n 's/.*calling init: \(.*libcellsim_kernel\.so\)$/\1/p' | sort -u)
[ -n "$loaded" ] || fail "no libcellsim_kernel.so loaded"
for f in $loaded; do
  case $(cd "$(dirname "$f")" && pwd -P) in
    "$(cd "$prefix/lib/cellsim" && pwd -P)") ;;
    *) fail "the installed cellsim loads $f" ;;
  esac
done

# A shipped scenario copied away from its packet format finds the
# installed one.
mkdir -p study
cp "$prefix/share/cellsim/scenarios/tarq-load.toml" study/
err=$("$cellsim" run study/tarq-load.toml --set load=60 --duration 200 --set simulation.warmup=0 2>&1 >/dev/null)
status=$?
[ $status -eq 0 ] || fail "a copied shipped scenario: status $status: $err"

# Capacity opens the installed plug-in's admission test.
"$cellsim" capacity --test tarq >/dev/null 2>"$scratch/capacity.err" || fail "capacity: $(cat "$scratch/capacity.err")"

if [ $failures -gt 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "installed cellsim checks passed"
