#!/usr/bin/env bash
# Builds cellsim and its tests if needed and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CELLSIM_BUILD_DIR:-$root/build}
# slurm-wlm and munge: a single-node Slurm cluster on localhost for the
# campaign tests of the Slurm executor (they skip when it cannot start).
# chromium: the browser the report tests open their pages in (they skip
# when it cannot start).
# clang-format: for scripts/check-format.sh (CI runs it after the tests).
# python3-pandas, python3-matplotlib, r-base-core, r-cran-dbi, r-cran-rsqlite:
# the interpreters and packages of the documentation's Python and R blocks,
# which the documentation test runs (they skip where these are missing).
# python3-pytest, python3-numpy, python3-setuptools, python3-pip,
# python3-tqdm, jupyter-nbconvert, python3-ipykernel: the Python package's
# tests (python/tests; skipped where pytest or pandas is missing), its pip
# install and the worked notebook (skipped where they are missing).
# nodejs, librsvg2-bin: what `report --figures` runs (Node.js draws the
# page's charts as SVG, rsvg-convert makes PDF and PNG); cellsim needs them
# for that option alone, which names them where they are missing, so they
# are no build packages. poppler-utils, texlive-latex-base: pdfinfo,
# pdftotext and pdflatex, with which the figure tests check the PDF files
# and include one in a LaTeX document (those checks skip without them).
CELLSIM_EXTRA_PACKAGES="slurm-wlm munge chromium clang-format python3-pandas python3-matplotlib r-base-core r-cran-dbi r-cran-rsqlite python3-pytest python3-numpy python3-setuptools python3-pip python3-tqdm jupyter-nbconvert python3-ipykernel nodejs librsvg2-bin poppler-utils texlive-latex-base" \
  "$root/scripts/setup.sh"
jobs=${CELLSIM_JOBS:-$(nproc 2>/dev/null || echo 2)}
. "$root/scripts/scratch_space.sh"
scratch_space_check "$build" test.sh
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" || status=$?

# The Python package, with the system's python3 (Debian's pytest and pandas
# are its packages; a python3 earlier on PATH may lack them).
python=${CELLSIM_PYTHON:-/usr/bin/python3}
[ -x "$python" ] || python=$(command -v python3 || true)
if [ ! -d "$root/python/tests" ]; then
  :
elif [ -z "$python" ] || ! "$python" -c "import pytest, pandas, numpy" 2>/dev/null; then
  echo "test.sh: the Python package's tests skipped: ${python:-python3} lacks pytest, pandas or numpy" \
    "(Debian: python3-pytest python3-pandas python3-numpy)"
else
  py_status=0
  # Nothing written into the source tree: no bytecode, no pytest cache.
  (cd "$root/python" &&
    CELLSIM=${CELLSIM:-$build/cli/cellsim} CELLSIM_BUILD_DIR=$build PYTHONPATH=$root/python PYTHONDONTWRITEBYTECODE=1 \
      "$python" -m pytest -p no:cacheprovider --basetemp="$build/test-tmp/python" -rs tests) || py_status=$?
  # 5: pytest collected no tests, not a failure.
  if [ "$py_status" -ne 0 ] && [ "$py_status" -ne 5 ] && [ "$status" -eq 0 ]; then status=$py_status; fi
fi
[ "$status" -ne 0 ] || scratch_space_clear "$build"
exit "$status"
