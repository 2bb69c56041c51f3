"""In a fresh clone, not installed: `python3 -c "import cellsim; ..."` in the
top directory prints the table `cellsim results` prints, with every Python
there is (pandas or not)."""
import os
import shutil
import subprocess
import sys

import pytest

from conftest import REPS, checkout_layout, clean_env, cli, results_table

ONE_LINER = ("import cellsim; print(cellsim.open('results/tarq-load-campaign.db')"
             ".points(metric='blocking probability'))")
KIND = ("import cellsim\n"
        "try:\n    import pandas\nexcept ImportError:\n    pandas = None\n"
        "p = cellsim.open('results/tarq-load-campaign.db').points(metric='blocking probability')\n"
        "print('DataFrame' if pandas is not None and isinstance(p, pandas.DataFrame) else type(p).__name__,"
        " list(p['n']), cellsim.find_binary())")


def interpreters():
    """Every python3 at hand, once each: this one, Debian's, the first on
    PATH (a pyenv or conda one often lacks pandas); and Debian's without its
    site packages (-S: no pandas, no numpy), the standard library alone."""
    found = {}
    for candidate in (sys.executable, "/usr/bin/python3", shutil.which("python3")):
        if not candidate or not os.path.exists(candidate):
            continue
        done = subprocess.run([candidate, "-c", "import sys; print(sys.executable)"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
        real = done.stdout.strip()
        if done.returncode == 0 and real:
            found.setdefault(os.path.realpath(real), [real])
    bare = [sys.executable, "-S"]
    return list(found.values()) + [bare]


@pytest.mark.parametrize("python", interpreters(), ids=lambda p: " ".join(p))
def test_one_liner_in_a_fresh_clone(binary, campaign, tmp_path, python):
    clone = checkout_layout(tmp_path / "clone", binary)
    (clone / "results").mkdir()
    shutil.copy(campaign, clone / "results" / "tarq-load-campaign.db")
    env = clean_env()
    out = subprocess.run([*python, "-c", ONE_LINER], cwd=clone, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    assert out.returncode == 0, out.stderr
    expected = results_table(cli(binary, "results", clone / "results" / "tarq-load-campaign.db", "--metric",
                                 "blocking probability"))
    assert out.stdout == expected + "\n"
    # A DataFrame where this Python has pandas, else the standard library's table.
    has_pandas = subprocess.run([*python, "-c", "import pandas"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=env).returncode == 0
    kind = subprocess.run([*python, "-c", KIND], cwd=clone, env=env, stdout=subprocess.PIPE, text=True,
                          check=True).stdout.split()
    assert kind[0] == ("DataFrame" if has_pandas else "Rows")
    assert kind[1:-1] == [f"[{REPS},", f"{REPS}]"]
    # The clone's own program, found without a path.
    assert os.path.basename(kind[-1]) == "cellsim"
    assert os.path.realpath(os.path.dirname(kind[-1])) == os.path.realpath(clone / "build" / "cli")
