"""Without pandas the package returns tables of the standard library: the
same rows, values and printed form as the DataFrames it returns with pandas."""
import json
import math
import os
import subprocess
import sys

import pytest

import cellsim

# Each call on the campaign, as the standard library's tables give it.
CALLS = [
    "points()",
    "points(metric='blocking probability', level=0.9)",
    "points(metric='blocking probability')[['load', 'mean', 'theory']]",
    "runs()",
    "scalars(metric=['blocking probability', 'Erlangs'])",
    "series(name='net.queue:newcall_drop')",
    "provenance()",
    "warnings()",
]

WITHOUT_PANDAS = """
import json, sys
import cellsim
c = cellsim.open(sys.argv[1])
out = []
for call in json.loads(sys.argv[2]):
    t = eval("c." + call)
    out.append({"type": type(t).__name__, "repr": repr(t), "columns": list(t.columns), "records": t.records(),
                "len": len(t), "mean": t["mean"] if "mean" in t.columns else None})
print(json.dumps(out))
"""


def same(a, b):
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    return type(a) is type(b) and a == b


def test_standard_library_tables_are_the_dataframes(campaign):
    # -S: the interpreter without its site packages, so without pandas and numpy.
    env = dict(os.environ)
    done = subprocess.run([sys.executable, "-S", "-c", WITHOUT_PANDAS, str(campaign), json.dumps(CALLS)], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if "No module named 'cellsim'" in done.stderr:
        pytest.skip("the package is not on PYTHONPATH for python3 -S")
    assert done.returncode == 0, done.stderr
    light = json.loads(done.stdout)
    scope = {"c": cellsim.open(campaign)}
    for call, got in zip(CALLS, light):
        df = eval("c." + call, scope)
        assert got["type"] == "Rows", call
        assert got["repr"] == repr(df), call
        assert got["columns"] == list(df.columns) and got["len"] == len(df), call
        records = df.to_dict("records")
        assert len(got["records"]) == len(records)
        for mine, theirs in zip(got["records"], records):
            assert all(same(mine[k], theirs[k]) for k in theirs), (call, mine, theirs)
        if got["mean"] is not None:
            assert all(same(a, b) for a, b in zip(got["mean"], df["mean"].tolist()))
    # A long table prints its first and last rows, and says how many there are.
    series = light[CALLS.index("series(name='net.queue:newcall_drop')")]
    assert series["len"] > 60 and series["repr"].endswith(f"\n({series['len']} rows)")
    assert series["repr"].splitlines()[11] == "..."


def test_a_table_without_pandas():
    from cellsim._table import Rows, text_form

    t = Rows(["load", "metric", "mean"], [{"load": 60, "metric": "a b", "mean": 0.00012345678},
                                          {"load": 80.5, "metric": "c", "mean": float("nan")}])
    assert len(t) == 2 and not t.empty and t["load"] == [60, 80.5]
    assert repr(t) == ("load  metric         mean\n"
                       "  60  a b     0.000123457\n"
                       "80.5  c               nan")
    assert repr(t[["metric"]]) == "metric\na b\nc"
    assert t[["load", "mean"]] == Rows(["load", "mean"], [{"load": 60, "mean": 0.00012345678},
                                                          {"load": 80.5, "mean": float("nan")}])
    with pytest.raises(KeyError):
        t["no such column"]
    pd = pytest.importorskip("pandas")
    assert t.to_pandas().equals(pd.DataFrame({"load": [60, 80.5], "metric": ["a b", "c"],
                                              "mean": [0.00012345678, float("nan")]}))
    assert repr(Rows(["run"], [])) == "(no rows; columns: run)"
    assert text_form(["x"], [{"x": float("inf")}, {"x": -float("inf")}, {"x": 1e21}]) == "    x\n  inf\n -inf\n1e+21"
