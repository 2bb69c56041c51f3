#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in ./build-fuzz (or $CELLSIM_FUZZ_DIR) and
# runs each for a while from its seed corpus, on a copy of it.
#
#   scripts/fuzz.sh                 every harness, 45 s each (CI)
#   scripts/fuzz.sh dist_fuzz       one harness
#   CELLSIM_FUZZ_SECONDS=3600 scripts/fuzz.sh scenario_fuzz
#                                   a longer run; new inputs that reach new
#                                   code are kept in build-fuzz/corpus/<name>
#                                   (copy the useful ones to fuzz/corpus/)
#
# A finding stops the harness, leaves its input in build-fuzz/findings/ and
# makes the script fail. The last line of each harness gives its time and
# executions.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CELLSIM_FUZZ_DIR:-$root/build-fuzz}
seconds=${CELLSIM_FUZZ_SECONDS:-45}
jobs=${CELLSIM_JOBS:-$(nproc 2>/dev/null || echo 2)}
all=(scenario_fuzz campaign_fuzz dist_fuzz data_file_fuzz capacity_fuzz report_fuzz)
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=("${all[@]}")

# clang and its fuzzer runtime, from Debian.
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "fuzz: installing ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >&2
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCELLSIM_FUZZ=ON -DCELLSIM_BUILD_TESTS=OFF -DCELLSIM_BUILD_BENCH=OFF >&2
fi
cmake --build "$build" -j "$jobs" --target "${harnesses[@]}" >&2

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/sanitize-leaks.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/findings"
failed=0
for h in "${harnesses[@]}"; do
  corpus=$build/corpus/$h
  mkdir -p "$corpus"
  cp -n "$root/fuzz/corpus/${h%_fuzz}"/* "$corpus"/ 2>/dev/null || true
  log=$build/$h.log
  # Seconds an input may take. The campaign seed big_axis.toml (40 000
  # points) takes about 10 s under the sanitizers when planning is linear
  # in the number of points, and over a minute when it is quadratic.
  timeout=30
  if "$build/fuzz/$h" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$h-" "$corpus" >"$log" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "fuzz: $h: no finding in $seconds s, $execs executions"
  else
    echo "fuzz: $h: FINDING (see $log and $build/findings/)"
    tail -40 "$log"
    failed=1
  fi
done
exit $failed
