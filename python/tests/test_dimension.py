"""cellsim.dimension: the command line's dimensioning, its databases opened, its failures raised."""
import json
import subprocess
import sys

import pytest

import cellsim
from conftest import SCENARIO, cli, settings

SHORT = {"simulation.duration": 3000, "simulation.warmup": 500}
SEARCH = {"param": "load", "range": (50, 100), "precision": 5, "jobs": 2, "set": SHORT}
TARGET = "blocking probability<=0.02"


def command_line(binary, *args):
    return subprocess.run([binary, "dimension", SCENARIO, "--param", "load", "--range", "50,100", "--precision", "5",
                           "-j", "2", "--json", "--quiet", *settings(SHORT), *map(str, args)], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)


def test_dimension_is_the_command_lines(binary, in_scratch):
    r = cellsim.dimension(SCENARIO, target=TARGET, out="py.db", progress=False, **SEARCH)
    done = command_line(binary, "--target", TARGET, "--out", "cli.db")
    assert done.returncode == 0, done.stderr
    theirs = json.loads(done.stdout)
    assert r.path.name == "py.db"
    assert r.dimensioning["database"] == "py.db"
    assert {k: v for k, v in r.dimensioning.items() if k != "database"} == {
        k: v for k, v in theirs.items() if k != "database"}
    assert r.dimensioning["low"] < r.dimensioning["root"] < r.dimensioning["high"]
    assert len(r.runs()) == r.dimensioning["runs"]
    assert cli(binary, "export", "py.db") == cli(binary, "export", "cli.db")


def test_dimension_against_another_parameter(binary, in_scratch):
    times = ["exponential (150)", "exponential (300)"]
    curve = cellsim.dimension(SCENARIO, target=TARGET, out="curve.db", vary={"net.queue.Handover Time": times},
                              progress=False, **SEARCH)
    assert [c.dimensioning["value"] for c in curve] == times
    assert [c.path.name for c in curve] == ["curve-1.db", "curve-2.db"]
    for c in curve:
        assert c.dimensioning["param"] == "load" and c.dimensioning["vary"] == "net.queue.Handover Time"
        assert len(c.runs()) == c.dimensioning["runs"]
        p = c.provenance()
        scenarios = set(p[p["name"] == "scenario"]["value"])
        assert len(scenarios) > 1 and all(f'Handover Time = "{c.dimensioning["value"]}"' in s for s in scenarios)
    # Faster handovers spread the calls over more cells: a higher capacity.
    assert curve[0].dimensioning["root"] > curve[1].dimensioning["root"]


@pytest.mark.parametrize(
    "target, extra, status, text",
    [
        # A misspelt parameter: a usage error, nothing run.
        (TARGET, {"param": "lod"}, 2, "did you mean 'load'"),
        # Met nowhere in the range: status 1, the runs kept.
        ("blocking probability<=0.001", {"range": (90, 100)}, 1, "is met nowhere in the range"),
    ],
)
def test_dimension_errors_carry_the_message_and_status(binary, in_scratch, target, extra, status, text):
    search = dict(SEARCH, **extra)
    with pytest.raises(cellsim.CellsimError) as e:
        cellsim.dimension(SCENARIO, target=target, out="py.db", progress=False, **search)
    done = subprocess.run([binary, "dimension", SCENARIO, "--param", search["param"], "--target", target, "--range",
                           ",".join(map(str, search["range"])), "--precision", "5", "-j", "2", "--json",
                           *settings(SHORT), "--out", "cli.db"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True)
    assert done.returncode == status == e.value.status
    # cellsim's own message (its stage lines too), less the path of its database.
    assert e.value.message == done.stderr.strip().replace("cli.db", "py.db")
    assert text in e.value.message and f"exit status {status}" in str(e.value)
    if status == 1:
        assert e.value.results is not None and len(e.value.results.runs()) == 30
    else:
        assert e.value.results is None


@pytest.mark.parametrize("with_tqdm", [True, False])
def test_dimension_shows_its_stages(in_scratch, capsys, monkeypatch, with_tqdm):
    if with_tqdm:
        pytest.importorskip("tqdm")
    else:
        monkeypatch.setitem(sys.modules, "tqdm", None)  # import fails
    r = cellsim.dimension(SCENARIO, target=TARGET, out="p.db", **SEARCH)
    err = capsys.readouterr().err
    stages = [line for line in err.splitlines() if line.startswith("dimension: " + TARGET + ": load ")]
    assert len(stages) >= 1 and "x 10 replications: root" in stages[0]
    assert ("stages" in err) == with_tqdm  # tqdm's count of them
    assert r.dimensioning["root"] > 0
