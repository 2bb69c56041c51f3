"""The worked notebook of the guide runs from start to end."""
import json
import shutil
import subprocess

import pytest

from conftest import ROOT, checkout_layout, clean_env

NOTEBOOK = ROOT / "docs" / "examples" / "python-campaign.ipynb"


def test_worked_notebook_runs(binary, tmp_path):
    nbconvert = shutil.which("jupyter-nbconvert")
    if nbconvert is None:
        pytest.skip("jupyter-nbconvert is not installed (Debian: jupyter-nbconvert python3-ipykernel)")
    pytest.importorskip("ipykernel")
    pytest.importorskip("matplotlib")
    # Where it lies in a fresh clone, opened there: no path set, nothing installed.
    clone = checkout_layout(tmp_path / "clone", binary)
    here = clone / "docs" / "examples"
    shutil.copy(NOTEBOOK, here)
    env = clean_env(MPLBACKEND="Agg", PYDEVD_DISABLE_FILE_VALIDATION="1")
    done = subprocess.run([nbconvert, "--to", "notebook", "--execute", "--output-dir", str(tmp_path / "out"),
                           "--ExecutePreprocessor.timeout=300", NOTEBOOK.name], cwd=here, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    assert done.returncode == 0, done.stderr[-4000:]
    executed = json.loads((tmp_path / "out" / NOTEBOOK.name).read_text())
    code = [c for c in executed["cells"] if c["cell_type"] == "code"]
    errors = [o for c in code for o in c["outputs"] if o["output_type"] == "error"]
    assert not errors
    assert all(c["execution_count"] for c in code)
    assert (here / "results" / "notebook-load.db").is_file() and (here / "results" / "notebook-dimension.db").is_file()
    # The package the notebook ran is the clone's, its program the clone's.
    text = "\n".join("".join(o.get("text", "")) + "".join(o.get("data", {}).get("text/plain", ""))
                      for c in code for o in c["outputs"])
    assert str(clone / "build" / "cli" / "cellsim") in text
