#!/usr/bin/env bash
# Installs the Debian packages cellsim needs when they are missing, then
# configures and builds it in ./build (or $CELLSIM_BUILD_DIR): everything,
# or only the targets named (scripts/run-default.sh: cellsim_run_needs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CELLSIM_BUILD_DIR:-$root/build}

# libxml2-dev and libpng-dev: the report's figure tests read the SVG and PNG
# files that `report --figures` writes (the build of the tests needs them).
packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libtomlplusplus-dev libcli11-dev libfmt-dev libsqlite3-dev libboost-dev libmuparser-dev nettle-dev
          libjs-vega ninja-build libxml2-dev libpng-dev)
# Optional packages (test.sh names those of the Slurm test cluster, the
# report tests, the format check and the documentation test): a failed
# install only means the tests that need them skip.
optional=(${CELLSIM_EXTRA_PACKAGES:-})

missing_of() {  # one dpkg-query for all: a call per package cost a run's start ~5 ms each
  [ $# -gt 0 ] || return 0
  # dpkg-query exits 1 when any package is unknown to it (never installed)
  # and still lists the others: its status says nothing about a single package.
  local listing installed
  listing=$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null) || true
  installed=$(awk '/ install ok installed$/ { print $1 }' <<<"$listing")
  local p
  for p in "$@"; do
    grep -qxF "${p%%:*}" <<<"$installed" || echo "$p"
  done
}
if ! command -v dpkg-query >/dev/null; then
  echo "setup: not a Debian system (no dpkg-query); cellsim needs: ${packages[*]} ${optional[*]}" >&2
  packages=() optional=()
fi
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
# sudo resets the environment: the front end goes on apt-get's own command line.
apt_get() { "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }
updated=0
update_once() {  # a fresh machine has no package lists yet
  [ $updated -eq 0 ] || return 0
  updated=1
  apt_get update -qq >&2 || echo "setup: apt-get update failed; installing from the package lists as they are" >&2
}
can_install() {
  command -v apt-get >/dev/null && { [ ${#sudo_cmd[@]} -eq 0 ] || command -v sudo >/dev/null; }
}
mapfile -t missing < <(missing_of "${packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  if ! can_install; then
    echo "setup: cellsim needs ${missing[*]}; install them as root (apt-get install ${missing[*]})" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}" >&2
  update_once
  apt_get install -y -qq "${missing[@]}" >&2 ||
    { echo "setup: could not install ${missing[*]}; cellsim cannot be built without them" >&2; exit 1; }
fi
mapfile -t missing < <(missing_of "${optional[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  failed=()
  if can_install; then
    echo "setup: installing optional ${missing[*]}" >&2
    update_once
    if ! apt_get install -y -qq "${missing[@]}" >&2; then
      # One at a time: a package the archive lacks keeps out only itself.
      for p in "${missing[@]}"; do apt_get install -y -qq "$p" >&2 || failed+=("$p"); done
    fi
  else
    failed=("${missing[@]}")
  fi
  [ ${#failed[@]} -eq 0 ] ||
    echo "setup: could not install optional ${failed[*]}; the tests that need them will skip" >&2
fi

jobs=${CELLSIM_JOBS:-$(nproc 2>/dev/null || echo 2)}
# CELLSIM_CMAKE_ARGS: more configure options (CI: -DCELLSIM_WERROR=ON).
# A new build directory gets Ninja (a build with nothing to do takes
# ~0.1 s instead of ~1 s with Make, at every run-default.sh); an existing
# one keeps its generator.
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
# A configure that failed (a package was missing) leaves a cache but no
# build files: configure again then.
if [ ! -f "$build/CMakeCache.txt" ] || [ -n "${CELLSIM_CMAKE_ARGS:-}" ] ||
   { [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; }; then
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CELLSIM_CMAKE_ARGS:-} >&2
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "$jobs" "${targets[@]}" >&2
