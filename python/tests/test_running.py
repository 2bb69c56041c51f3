"""A campaign still running reads consistently: each table is one state of it."""
import subprocess
import time

import cellsim
from conftest import SCENARIO, settings

LOADS = [60, 80]
REPS = 6


def test_reading_while_the_sweep_runs(binary, in_scratch):
    # About a quarter of a second per run, one run at a time.
    sweep = subprocess.Popen(
        [binary, "sweep", SCENARIO, "--vary", "load=60,80", "--reps", str(REPS), "--jobs", "1", "--quiet", "--out",
         "bg.db", *settings({"simulation.duration": 200000})]
    )
    seen = []
    try:
        while sweep.poll() is None:
            if not (in_scratch / "bg.db").exists():
                time.sleep(0.05)
                continue
            c = cellsim.open("bg.db")
            try:
                points = c.points(metric="blocking probability")
            except cellsim.CellsimError as e:  # before the first run is in
                assert e.status == 2 and "holds no completed run" in e.message
                continue
            scalars = c.scalars()
            runs = c.runs(metric="blocking probability")
            # Within one table: whole runs only, at most the replications asked for.
            assert (points["n"] <= REPS).all()
            per_run = scalars.groupby("run").size()
            assert per_run.nunique() <= 1, "a run read with part of its scalars"
            assert runs["run"].is_unique and not runs["blocking probability"].isna().any()
            seen.append(len(runs))
            # A snapshot: every table of one state, whatever the sweep does meanwhile.
            snap = c.snapshot()
            snap_runs = snap.runs()
            snap_points = snap.points(metric="blocking probability")
            per_point = snap_runs.groupby("load").size()
            assert [per_point[load] for load in snap_points["load"]] == list(snap_points["n"])
            assert snap.scalars()["run"].nunique() == len(snap_runs)
            assert len(snap.provenance().groupby("run")) == len(snap_runs)
    finally:
        status = sweep.wait()
    assert status == 0
    assert any(0 < n < len(LOADS) * REPS for n in seen), f"no read while the sweep ran: {seen}"
    # The runs are merged one by one and never go away.
    assert seen == sorted(seen)
    done = cellsim.open("bg.db")
    assert list(done.points(metric="blocking probability")["n"]) == [REPS, REPS]
    assert len(done.runs()) == len(LOADS) * REPS
