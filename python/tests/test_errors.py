"""A failed command raises CellsimError with cellsim's message and status."""
import subprocess

import pytest

import cellsim
from conftest import ROOT, SCENARIO, SHORT


def test_run_error_carries_the_message_and_status(binary, in_scratch):
    # The shipped scenario's warm-up is longer than this duration.
    args = [str(ROOT / "scenarios" / "tarq.toml"), "--duration", "200"]
    cli = subprocess.run([binary, "run", *args, "--json", "--console", "none"], stderr=subprocess.PIPE, text=True)
    assert cli.returncode == 2
    with pytest.raises(cellsim.CellsimError) as e:
        cellsim.run(ROOT / "scenarios" / "tarq.toml", duration=200, progress=False)
    assert e.value.status == 2
    assert e.value.message == cli.stderr.strip()
    assert "must be shorter than 'duration'" in str(e.value) and "exit status 2" in str(e.value)
    assert e.value.command[0] == binary


def test_sweep_with_failed_runs_raises_and_keeps_the_campaign(in_scratch):
    with pytest.raises(cellsim.CellsimError) as e:
        cellsim.sweep(SCENARIO, vary={"load": [60]}, reps=2, jobs=2, strict=True, out="failed.db", progress=False,
                      set={**SHORT, "net.source.Call Interarrival Time": "exponentail (1)"})
    assert e.value.status == 1
    assert "2 failed" in e.value.message
    assert e.value.results is not None and len(e.value.results.runs()) == 0
    assert "failed runs" in e.value.results.table()


@pytest.mark.parametrize(
    "call, status, text",
    [
        (lambda c: c.points(metric="no such metric"), 2, "no completed run has a scalar or metric"),
        (lambda c: c.points(where={"no.such.path": 1}), 2, "no.such.path"),
        (lambda c: c.points(level=0.1), 2, "--level"),
    ],
)
def test_reading_errors(campaign, call, status, text):
    with pytest.raises(cellsim.CellsimError) as e:
        call(cellsim.open(campaign))
    assert e.value.status == status and text in e.value.message


def test_missing_database_and_program(tmp_path, monkeypatch):
    with pytest.raises(FileNotFoundError):
        cellsim.open(tmp_path / "none.db")
    not_a_program = tmp_path / "cellsim"
    not_a_program.write_text("")
    monkeypatch.setenv("CELLSIM", str(not_a_program))
    with pytest.raises(cellsim.CellsimError, match="not an executable"):
        cellsim.find_binary()
