#!/usr/bin/env bash
# The set-up of the README's two commands (scripts/run-default.sh and
# scripts/test.sh) on machines without the packages: stand-ins for
# dpkg-query, apt-get, sudo and id play the machine, stand-ins for cmake,
# ctest and the built cellsim record that the build step is reached.
#
#   setup_test.sh SOURCE_DIR SCRATCH_DIR [SETUP_SH]
#
# SETUP_SH: the set-up script to check instead of SOURCE_DIR's (an older
# revision's). Nothing outside SCRATCH_DIR is touched: the commands run
# with a PATH of the stand-ins and a few plain tools only.
set -uo pipefail
src=$1
scratch=$2
setup_sh=${3:-$src/scripts/setup.sh}
failures=0

fail() {
  echo "FAIL [$case_name]: $*" >&2
  failures=$((failures + 1))
}

# A machine: its directory holds bin/ (the stand-ins and plain tools), a
# copy of the three scripts, `states` (one "package state" line each:
# installed, config-files, not-installed; a package not listed is unknown
# to dpkg), `uninstallable` (packages the archive lacks), `uid` and `log`.
new_machine() {
  case_name=$1
  m=$scratch/$case_name
  rm -rf "$m"
  mkdir -p "$m/bin" "$m/tree/scripts" "$m/build/cli"
  cp "$src/scripts/run-default.sh" "$src/scripts/test.sh" "$src/scripts/scratch_space.sh" "$m/tree/scripts/"
  cp "$setup_sh" "$m/tree/scripts/setup.sh"
  chmod +x "$m/tree/scripts/"*.sh
  : >"$m/states"
  : >"$m/uninstallable"
  : >"$m/log"
  echo 1000 >"$m/uid"
  for t in bash sh env awk grep cat dirname nproc sed sort tr mkdir rm touch head; do
    local p
    p=$(command -v "$t") && ln -s "$p" "$m/bin/$t"
  done
  # dpkg-query -W -f='${Package} ${Status}\n' PKG...: as dpkg does, a
  # package it has never seen is a message on standard error and status 1.
  cat >"$m/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
m=$(cd "$(dirname "$0")/.." && pwd)
status=0
pkgs=()
for a in "$@"; do
  case $a in
    -W) ;;
    '-f=${Package} ${Status}\n') ;;
    -*) echo "dpkg-query stand-in: unexpected option $a" >&2; exit 2 ;;
    *) pkgs+=("$a") ;;
  esac
done
echo "dpkg-query ${pkgs[*]}" >>"$m/log"
for a in "${pkgs[@]}"; do
  state=$(awk -v p="$a" '$1 == p { print $2 }' "$m/states")
  case $state in
    installed) echo "$a install ok installed" ;;
    config-files) echo "$a deinstall ok config-files" ;;
    not-installed) echo "$a unknown ok not-installed" ;;
    *) echo "dpkg-query: no packages found matching $a" >&2; status=1 ;;
  esac
done
exit $status
EOF
  # apt-get update | install -y -qq PKG...: root only; install finds
  # nothing before the first update (a fresh machine has no lists) and
  # installs nothing when one package is not in the archive.
  cat >"$m/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
m=$(cd "$(dirname "$0")/.." && pwd)
echo "apt-get $* [uid $(id -u), DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-unset}]" >>"$m/log"
if [ "$(id -u)" != 0 ]; then
  echo "E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)" >&2
  exit 100
fi
case $1 in
  update) touch "$m/lists"; exit 0 ;;
  install) shift ;;
  *) echo "apt-get stand-in: unexpected command $1" >&2; exit 2 ;;
esac
pkgs=()
for a in "$@"; do case $a in -*) ;; *) pkgs+=("$a") ;; esac; done
for p in "${pkgs[@]}"; do
  if [ ! -f "$m/lists" ] || grep -qxF "$p" "$m/uninstallable"; then
    echo "E: Unable to locate package $p" >&2
    exit 100
  fi
done
for p in "${pkgs[@]}"; do
  awk -v p="$p" '$1 != p' "$m/states" >"$m/states.new"
  echo "$p installed" >>"$m/states.new"
  cat "$m/states.new" >"$m/states"
done
EOF
  # sudo resets the environment, as its default env_reset does.
  cat >"$m/bin/sudo" <<'EOF'
#!/usr/bin/env bash
m=$(cd "$(dirname "$0")/.." && pwd)
echo "sudo $*" >>"$m/log"
exec env -i PATH="$PATH" SETUP_TEST_AS_ROOT=1 "$@"
EOF
  cat >"$m/bin/id" <<'EOF'
#!/usr/bin/env bash
m=$(cd "$(dirname "$0")/.." && pwd)
[ "$1" = -u ] || { echo "id stand-in: only id -u" >&2; exit 2; }
if [ "${SETUP_TEST_AS_ROOT:-}" = 1 ]; then echo 0; else cat "$m/uid"; fi
EOF
  for t in cmake ctest; do
    printf '#!/usr/bin/env bash\necho "%s $*" >>"%s/log"\n' "$t" "$m" >"$m/bin/$t"
  done
  printf '#!/usr/bin/env bash\necho "cellsim $*" >>"%s/log"\n' "$m" >"$m/build/cli/cellsim"
  chmod +x "$m/bin/"* "$m/build/cli/cellsim"
}

# Runs one of the README's commands on the machine; sets `status`, `err`.
run_command() {
  local script=$1
  err=$(cd "$m" && env -i PATH="$m/bin" HOME="$m" CELLSIM_BUILD_DIR="$m/build" CELLSIM_JOBS=2 \
    "$m/tree/scripts/$script" 2>&1 >/dev/null)
  status=$?
}

# The packages dpkg-query was asked about, one a line, sorted.
queried() { awk '$1 == "dpkg-query" { for (i = 2; i <= NF; i++) print $i }' "$m/log" | sort -u; }
# The packages apt-get was asked to install, one a line, sorted.
asked() { awk '$1 == "apt-get" && $2 == "install" { for (i = 3; i < NF && $i != "[uid"; i++) if ($i !~ /^-/) print $i }' "$m/log" | sort -u; }
# Of `queried`, those the machine did not have when the command started.
missing_of_machine() {
  local p
  while read -r p; do
    awk -v p="$p" '$1 == p && $2 == "installed" { found = 1 } END { exit !found }' "$m/states.start" || echo "$p"
  done < <(queried)
}

check_asked_exactly_the_missing() {
  local expected actual
  expected=$(missing_of_machine)
  actual=$(asked)
  [ "$actual" = "$expected" ] || fail "asked to install [$(echo $actual)], missing were [$(echo $expected)]"
  local p
  for p in $expected; do
    grep -q "^setup: installing.* $p\( \|$\)" <<<"$err" || fail "$p is installed without saying so"
  done
}

check_update_first() {
  local first_update first_install
  first_update=$(grep -n '^apt-get update' "$m/log" | head -1 | cut -d: -f1)
  first_install=$(grep -n '^apt-get install' "$m/log" | head -1 | cut -d: -f1)
  [ -n "$first_install" ] || return 0
  [ -n "$first_update" ] && [ "$first_update" -lt "$first_install" ] || fail "apt-get install before apt-get update"
  [ "$(grep -c '^apt-get update' "$m/log")" -eq 1 ] || fail "apt-get update more than once"
}

check_apt_calls() {  # as_root: 1 when the machine's user is root
  local as_root=$1
  if grep -q '^apt-get' "$m/log"; then
    grep '^apt-get install' "$m/log" | grep -qv 'DEBIAN_FRONTEND=noninteractive' &&
      fail "apt-get install without DEBIAN_FRONTEND=noninteractive"
    grep '^apt-get' "$m/log" | grep -qv '\[uid 0,' && fail "apt-get run as a user, not as root"
  fi
  if [ "$as_root" = 1 ]; then
    grep -q '^sudo' "$m/log" && fail "sudo used by root"
  else
    [ "$(grep -c '^sudo' "$m/log")" -eq "$(grep -c '^apt-get' "$m/log")" ] || fail "apt-get without sudo"
  fi
}

check_reached() {  # the log line the build step leaves
  grep -q "^$1" "$m/log" || fail "the build step is not reached (no \"$1\"); set-up said: $err"
}

contains() {  # list item
  grep -qxF "$2" <<<"$1"
}

# The machines: unknown packages and the two "not installed" states dpkg
# shows, among installed ones.
fresh_machine() {
  new_machine "$1"
  printf '%s\n' "build-essential installed" "pkg-config installed" "libfmt-dev config-files" \
    "libcli11-dev not-installed" "cmake unknown" "python3-pandas installed" "munge config-files" >"$m/states"
  cp "$m/states" "$m/states.start"
}

# run-default.sh, as a user with sudo.
fresh_machine run_default_as_user
run_command run-default.sh
[ $status -eq 0 ] || fail "status $status: $err"
q=$(queried)
for p in libfmt-dev libcli11-dev cmake libtomlplusplus-dev libsqlite3-dev; do
  contains "$q" "$p" || fail "$p is not looked for"
done
contains "$q" chromium && fail "run-default.sh looks for the optional packages"
check_asked_exactly_the_missing
check_update_first
check_apt_calls 0
check_reached "cmake --build $m/build -j 2 --target cellsim_run_needs"
check_reached "cellsim run"

# test.sh, as root; chromium is not in the archive.
fresh_machine test_as_root
echo 0 >"$m/uid"
echo chromium >"$m/uninstallable"
run_command test.sh
[ $status -eq 0 ] || fail "an optional package that cannot be installed fails set-up: status $status: $err"
q=$(queried)
for p in libfmt-dev slurm-wlm chromium python3-pandas python3-matplotlib r-base-core r-cran-dbi r-cran-rsqlite; do
  contains "$q" "$p" || fail "$p is not looked for"
done
check_asked_exactly_the_missing
check_update_first
check_apt_calls 1
grep -q '^setup: could not install.* chromium' <<<"$err" || fail "chromium's failed install is not reported: $err"
grep '^setup: could not install' <<<"$err" | grep -qE 'munge|r-cran-dbi|libfmt-dev' &&
  fail "packages that were installed are reported as not installed: $err"
for p in munge r-cran-dbi libfmt-dev cmake; do
  grep -qx "$p installed" "$m/states" || fail "$p is not installed in the end"
done
check_reached "cmake --build $m/build -j 2"
check_reached "ctest --test-dir $m/build"

# Everything there: nothing installed, no apt-get, no sudo.
new_machine all_installed
run_command test.sh  # once, to learn the names
queried | sed 's/$/ installed/' >"$m/states"
cp "$m/states" "$m/states.start"
: >"$m/log"
run_command test.sh
[ $status -eq 0 ] || fail "status $status: $err"
grep -qE '^(apt-get|sudo)' "$m/log" && fail "apt-get or sudo run on a machine that has every package"
check_reached "ctest --test-dir $m/build"

# A package cellsim needs is not in the archive: set-up fails, says so,
# and builds nothing.
fresh_machine required_uninstallable
echo libcli11-dev >"$m/uninstallable"
run_command run-default.sh
[ $status -ne 0 ] || fail "status 0 although libcli11-dev could not be installed"
grep -q '^setup: could not install.*libcli11-dev' <<<"$err" || fail "the failed install is not reported: $err"
grep -qE '^(cmake|cellsim)' "$m/log" && fail "the build started without libcli11-dev"

if [ $failures -gt 0 ]; then
  echo "$failures checks failed (logs in $scratch)" >&2
  exit 1
fi
echo "set-up checks passed"
