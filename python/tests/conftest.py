"""Fixtures: the cellsim program and a small load campaign made once."""
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

import cellsim

ROOT = Path(__file__).resolve().parents[2]
SCENARIO = ROOT / "scenarios" / "tarq-load.toml"
# The shipped load sweep, short: two loads, three replications, 3000 s runs.
SHORT = {"simulation.duration": 3000, "simulation.warmup": 500}
LOADS = [60, 80]
REPS = 3


_home = None


def pytest_configure(config):
    """Caches and runtime files of matplotlib, Jupyter and pip in a scratch
    directory of the session, not in the home directory."""
    global _home
    _home = tempfile.mkdtemp(prefix="cellsim-pytest-")
    for var, sub in (("MPLCONFIGDIR", "matplotlib"), ("XDG_CACHE_HOME", "cache"), ("IPYTHONDIR", "ipython"),
                     ("JUPYTER_RUNTIME_DIR", "jupyter-runtime"), ("JUPYTER_DATA_DIR", "jupyter-data"),
                     ("PIP_CACHE_DIR", "pip")):
        os.environ[var] = os.path.join(_home, sub)


def pytest_unconfigure(config):
    if _home:
        shutil.rmtree(_home, ignore_errors=True)


@pytest.fixture(scope="session")
def binary():
    try:
        return cellsim.find_binary()
    except cellsim.CellsimError as e:
        pytest.skip(str(e))


def settings(values):
    args = []
    for k, v in values.items():
        args += ["--set", f"{k}={v}"]
    return args


@pytest.fixture(scope="session")
def campaign(binary, tmp_path_factory):
    """A campaign database made by the command line (not by this package)."""
    out = tmp_path_factory.mktemp("campaign") / "load.db"
    subprocess.run(
        [binary, "sweep", str(SCENARIO), "--vary", "load=" + ",".join(map(str, LOADS)), "--reps", str(REPS),
         "--jobs", "2", "--quiet", "--out", str(out), *settings(SHORT)],
        check=True,
    )
    return out


def cli(binary, *args):
    """The standard output of a cellsim command."""
    return subprocess.run([binary, *map(str, args)], check=True, stdout=subprocess.PIPE, text=True).stdout


def results_table(text):
    """The table of `cellsim results`' output: the lines after its heading,
    up to the notes, warnings and failed runs that may follow it."""
    table = text.split("\n\n", 1)[1]
    ends = ("\n\nwarning: ", "\n\nnote: ", "\n\nprovenance:", "\n\nruns with warnings", "\n\nfailed runs")
    cut = min([table.find(e) for e in ends if e in table] or [len(table)])
    return table[:cut].rstrip("\n")


@pytest.fixture
def in_scratch(tmp_path, monkeypatch):
    """The test's scratch directory, as the current and the temporary one."""
    monkeypatch.chdir(tmp_path)
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path))
    return tmp_path


def checkout_layout(where, binary):
    """A checkout's layout at WHERE, as a fresh clone has it: the package's
    directory, the entries that make it importable where they are (the top
    directory's, the worked notebook's), scenarios/, and build/cli/cellsim
    (the program under test). Nothing installed, no path set."""
    shutil.copytree(ROOT / "python" / "cellsim", where / "python" / "cellsim",
                    ignore=shutil.ignore_patterns("__pycache__"))
    for entry in (Path("cellsim"), Path("docs") / "examples" / "cellsim"):
        assert (ROOT / entry).is_symlink(), f"{entry}: the package's entry is missing"
        (where / entry).parent.mkdir(parents=True, exist_ok=True)
        (where / entry).symlink_to(os.readlink(ROOT / entry))
    (where / "scenarios").symlink_to(ROOT / "scenarios")
    (where / "build" / "cli").mkdir(parents=True)
    (where / "build" / "cli" / "cellsim").symlink_to(binary)
    return where


def clean_env(**extra):
    """The environment with no CELLSIM, no PYTHONPATH and no cellsim on PATH."""
    env = {k: v for k, v in os.environ.items() if k not in ("CELLSIM", "PYTHONPATH")}
    env["PATH"] = "/usr/bin:/bin"
    env.update(extra)
    return env


def build_dir():
    return Path(os.environ.get("CELLSIM_BUILD_DIR", ROOT / "build"))
