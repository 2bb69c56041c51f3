"""cellsim.run and cellsim.sweep: the same results as the command line, progress shown."""
import subprocess
import sys

import pytest

import cellsim
from conftest import LOADS, REPS, ROOT, SCENARIO, SHORT, cli, settings

TARQ = ROOT / "scenarios" / "tarq.toml"
RUN_SET = {"simulation.duration": 6000, "simulation.warmup": 500}


def test_run_is_the_command_lines_run(binary, in_scratch):
    r = cellsim.run(TARQ, seed=3, set=RUN_SET, out="py.db", progress=False)
    assert r.path.name == "py.db" and len(r.runs()) == 1
    subprocess.run([binary, "run", TARQ, "--seed", "3", *settings(RUN_SET), "--quiet", "--console", "none", "--out",
                    "cli.db"], check=True)
    assert cli(binary, "export", "py.db") == cli(binary, "export", "cli.db")
    assert list(r.runs()["seed"]) == [3]


def test_sweep_is_the_command_lines_sweep(binary, campaign, in_scratch):
    c = cellsim.sweep(SCENARIO, vary={"load": LOADS}, reps=REPS, jobs=2, set=SHORT, progress=False)
    assert c.path == in_scratch / "results" / "tarq-load-campaign.db" or c.path.resolve() == (
        in_scratch / "results" / "tarq-load-campaign.db")
    assert c.points().equals(cellsim.open(campaign).points())
    # Again: nothing left to run, the same campaign.
    again = cellsim.sweep(SCENARIO, vary={"load": LOADS}, reps=REPS, set=SHORT, progress=False)
    assert len(again.runs()) == len(LOADS) * REPS


def test_sweep_until(in_scratch):
    met = cellsim.sweep(SCENARIO, vary={"load": [80]}, set=SHORT, reps=2, min_reps=2, max_reps=4, out="met.db",
                        until="net.queue:newcall_drop:halfwidth<=1e9", progress=False)
    assert list(met.points(metric="net.queue:newcall_drop")["n"]) == [2]
    # A half-width of one drop is out of reach of four runs: status 1, the runs kept.
    with pytest.raises(cellsim.CellsimError) as e:
        cellsim.sweep(SCENARIO, vary={"load": [80]}, set=SHORT, reps=2, min_reps=2, max_reps=4, out="unmet.db",
                      until="net.queue:newcall_drop:halfwidth<=1", progress=False)
    assert e.value.status == 1 and "NOT met" in e.value.message
    assert list(e.value.results.points(metric="net.queue:newcall_drop")["n"]) == [4]


@pytest.mark.parametrize("with_tqdm", [True, False])
def test_sweep_shows_progress(in_scratch, capsys, monkeypatch, with_tqdm):
    if with_tqdm:
        pytest.importorskip("tqdm")
    else:
        monkeypatch.setitem(sys.modules, "tqdm", None)  # import fails
    cellsim.sweep(SCENARIO, vary={"load": [60, 70]}, reps=2, jobs=2, set=SHORT, out="p.db")
    err = capsys.readouterr().err
    assert ("4/4" in err) if with_tqdm else ("sweep: 4/4 runs done" in err)
    assert "\x1b[K" not in err
    assert "sweep: 4 runs: 4 completed, 0 failed" in err  # cellsim's summary


def test_single_run_points_are_numbers(in_scratch):
    r = cellsim.run(TARQ, seed=2, set=RUN_SET, out="one.db", progress=False)
    p = r.points(metric="blocking probability")
    assert len(p) == 1 and p["n"][0] == 1
    assert p["stddev"].dtype.kind == "f" and p["stddev"].isna().all()  # no spread of one run: NaN


def test_warnings_of_a_run(in_scratch):
    with pytest.warns(cellsim.CellsimWarning, match="Unable to load specified distribution"):
        r = cellsim.run(TARQ, set={**RUN_SET, "net.source.Call Duration": "exponentail (100)"}, out="w.db",
                        progress=False)
    w = r.warnings()
    assert len(w) >= 1
    first = w.iloc[0]
    assert first["module"] == "net.source" and first["kind"] == "message"
    assert 'Unable to load specified distribution "exponentail' in first["text"]
    assert "\n" in first["text"]  # the message's second line kept
    assert list(r.runs()["warnings"]) == [len(w)]
    assert len(cellsim.open("w.db").warnings()) == len(w)
