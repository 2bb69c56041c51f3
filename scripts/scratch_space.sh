# Sourced by test.sh and sanitize.sh: the test suite's scratch files live
# under BUILD/test-tmp (about 1.5 GB after a whole run).

# A warning when the disk is nearly full, so that a test failing with "No
# space left on device" is not taken for a fault of the code.
scratch_space_check() {
  local build=$1 script=$2 free_kb
  mkdir -p "$build"
  free_kb=$(df -Pk "$build" 2>/dev/null | awk 'NR == 2 { print $4 }') || return 0
  if [ -n "$free_kb" ] && [ "$free_kb" -lt 2000000 ]; then
    echo "$script: warning: only $((free_kb / 1024)) MB free under $build; the tests' scratch files" \
      "take up to about 1.5 GB, and tests fail with \"No space left on device\" when the disk fills" >&2
  fi
}

# After a suite that passed its scratch files go; a failed one keeps them
# to look at.
scratch_space_clear() {
  local build=$1
  rm -rf "${build:?}/test-tmp/"*
}
