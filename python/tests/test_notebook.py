"""The worked notebook of the guide runs from start to end."""
import json
import os
import shutil
import subprocess

import pytest

from conftest import ROOT

NOTEBOOK = ROOT / "docs" / "examples" / "python-campaign.ipynb"


def test_worked_notebook_runs(binary, tmp_path):
    nbconvert = shutil.which("jupyter-nbconvert")
    if nbconvert is None:
        pytest.skip("jupyter-nbconvert is not installed (Debian: jupyter-nbconvert python3-ipykernel)")
    pytest.importorskip("ipykernel")
    pytest.importorskip("matplotlib")
    # As in a checkout: the notebook finds scenarios/ in its directory.
    (tmp_path / "scenarios").symlink_to(ROOT / "scenarios")
    shutil.copy(NOTEBOOK, tmp_path)
    env = dict(os.environ, CELLSIM=binary, PYTHONPATH=str(ROOT / "python"), MPLBACKEND="Agg",
               PYDEVD_DISABLE_FILE_VALIDATION="1")
    done = subprocess.run([nbconvert, "--to", "notebook", "--execute", "--output-dir", str(tmp_path / "out"),
                           "--ExecutePreprocessor.timeout=300", NOTEBOOK.name], cwd=tmp_path, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    assert done.returncode == 0, done.stderr[-4000:]
    executed = json.loads((tmp_path / "out" / NOTEBOOK.name).read_text())
    code = [c for c in executed["cells"] if c["cell_type"] == "code"]
    errors = [o for c in code for o in c["outputs"] if o["output_type"] == "error"]
    assert not errors
    assert all(c["execution_count"] for c in code)
    assert (tmp_path / "results" / "notebook-load.db").is_file()
