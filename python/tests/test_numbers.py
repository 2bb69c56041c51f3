"""The package's tables hold the digits `cellsim results` and `cellsim export` give."""
import csv
import io
import math
import re
import subprocess

import pytest

import cellsim
from conftest import LOADS, REPS, ROOT, SCENARIO, SHORT, cli, results_table, settings


def same(cell, value):
    """A CSV cell of `cellsim export` and the value the package read: NaN (or
    an empty text) is an empty cell; a number must be the same double."""
    if cell == "":
        return value is None or value == "" or (isinstance(value, float) and math.isnan(value))
    # A text column keeps its text, even one that reads as a number (a
    # source revision whose hash is all digits).
    if isinstance(value, str):
        return cell == value
    if re.fullmatch(r"-?\d+", cell):  # an integer (a seed, a count) to its last digit
        return not isinstance(value, bool) and value == int(cell)
    try:
        number = float(cell)
    except ValueError:
        return cell == value
    return isinstance(value, (int, float)) and not isinstance(value, bool) and float(value) == number


def assert_frame_is_csv(df, text):
    rows = list(csv.reader(io.StringIO(text)))
    assert list(df.columns[: len(rows[0])]) == rows[0]
    assert len(df) == len(rows) - 1
    for i, row in enumerate(rows[1:]):
        for col, cell in zip(rows[0], row):
            value = df.iloc[i][col]
            assert same(cell, value.item() if hasattr(value, "item") else value), (i, col, cell, value)


@pytest.mark.parametrize("metric", ["blocking probability", "net.queue:newcall_drop", "handover drop probability"])
@pytest.mark.parametrize("level", [0.95, 0.8])
def test_points_equal_export_and_results(binary, campaign, metric, level):
    df = cellsim.open(campaign).points(metric=metric, level=level)
    assert list(df["load"]) == LOADS and set(df["n"]) == {REPS}
    assert df["load"].dtype.kind in "if"  # a numeric parameter is a number
    text = cli(binary, "export", campaign, "--points", "--interval", "--theory", "--metric", metric, "--level", level)
    assert_frame_is_csv(df, text)
    # Printed, it is the terminal's table.
    assert repr(df) == results_table(cli(binary, "results", campaign, "--metric", metric, "--level", level))


@pytest.mark.parametrize(
    "select, args",
    [
        ({}, []),  # every metric, a blank line between them, no companion counts
        ({"metric": ["blocking probability", "blocking probability (events)"]}, ["--metric", "blocking probability",
                                                                                 "--metric",
                                                                                 "blocking probability (events)"]),
        ({"where": {"load": 80}, "level": 0.99}, ["--where", "load=80", "--level", "0.99"]),
        ({"metric_expr": {"drops": "newcall_drop + handover_drop"}, "metric": "drops"},
         ["--metric-expr", "drops=newcall_drop + handover_drop", "--metric", "drops"]),
    ],
)
def test_points_print_as_results(binary, campaign, select, args):
    p = cellsim.open(campaign).points(**select)
    shown = results_table(cli(binary, "results", campaign, *args))
    assert repr(p) == shown
    # Cut down, it prints what it holds: numbers right-aligned at six
    # digits; past 60 rows the first and last ten.
    lines = repr(p[["load", "metric", "mean"]]).splitlines()
    assert re.split(r"\s{2,}", lines[0].strip()) == ["load", "metric", "mean"]
    first = p.iloc[0]
    assert re.split(r"\s{2,}", lines[1].strip()) == ["%g" % first["load"], first["metric"], "%.6g" % first["mean"]]
    assert lines[1].startswith("  ") == (len(str(first["load"])) < len("load"))
    assert len(lines) == (len(p) + 1 if len(p) <= 60 else 1 + 10 + 1 + 10 + 1)


def test_points_print_as_results_with_a_text_parameter(binary, in_scratch):
    """Two parameters, one a distribution's text, the other given as 60.0 and
    8e1; and a single run, without parameters, one interval from batch means
    and one none."""
    subprocess.run([binary, "sweep", SCENARIO, "--vary", "net.queue.Handover Time=exponential (150),exponential (300)",
                    "--vary", "load=60.0,8e1", "--reps", "2", "--jobs", "2", "--quiet", "--out", "two.db",
                    *settings(SHORT)], check=True)
    p = cellsim.open("two.db").points(metric=["blocking probability", "net.queue:newcall_drop"])
    assert set(p["net.queue.Handover Time"]) == {"exponential (150)", "exponential (300)"}
    assert repr(p) == results_table(cli(binary, "results", "two.db", "--metric", "blocking probability", "--metric",
                                        "net.queue:newcall_drop"))
    subprocess.run([binary, "run", ROOT / "scenarios" / "tarq.toml", "--seed", "4", "--quiet", "--console", "none",
                    "--out", "one.db", *settings(SHORT)], check=True)
    one = cellsim.open("one.db").points(metric=["blocking probability", "net.queue:newcall_drop"])
    assert sorted(one["interval"]) == ["batch means, clipped to [0, 1]", "none"]
    assert repr(one) == results_table(cli(binary, "results", "one.db", "--metric", "blocking probability", "--metric",
                                          "net.queue:newcall_drop"))


def test_levels_give_other_intervals(campaign):
    c = cellsim.open(campaign)
    wide, narrow = c.points(metric="net.queue:newcall_drop", level=0.99), c.points(metric="net.queue:newcall_drop",
                                                                                     level=0.8)
    assert (wide["mean"] == narrow["mean"]).all()
    assert (wide["ci_hi"] - wide["ci_lo"] > narrow["ci_hi"] - narrow["ci_lo"]).all()


def test_runs_and_scalars_equal_export(binary, campaign):
    c = cellsim.open(campaign)
    runs = c.runs()
    assert_frame_is_csv(runs, cli(binary, "export", campaign, "--wide"))
    assert list(runs["warnings"]) == [0] * len(LOADS) * REPS
    assert_frame_is_csv(c.scalars(), cli(binary, "export", campaign))
    only = c.scalars(metric="blocking probability", where={"load": 80})
    assert set(only["metric"]) == {"blocking probability"} and set(only["load"]) == {80}
    assert len(only) == REPS


def test_theory_is_the_reports(binary, campaign, tmp_path):
    """The theory columns hold the digits of `export --points --theory`, and
    at six digits the theory column of the campaign report's table."""
    df = cellsim.open(campaign).points(metric=["blocking probability", "handover drop probability"])
    assert_frame_is_csv(df, cli(binary, "export", campaign, "--points", "--interval", "--theory", "--metric",
                                "blocking probability", "--metric", "handover drop probability"))
    assert df["theory"].notna().all() and set(df["theory method"]) == {"fixed point, approximate"}
    # A scalar of the model has no theory.
    drops = cellsim.open(campaign).points(metric="net.queue:newcall_drop")
    assert drops["theory"].isna().all() and set(drops["theory method"]) == {""}
    page = tmp_path / "load.html"
    cli(binary, "report", campaign, "--out", page)
    html = page.read_text()
    for metric, chart in (("blocking probability", "blocking-probability"),
                          ("handover drop probability", "handover-drop-probability")):
        at = html.index(f'data-name="{chart}"')
        body = html[html.index("<tbody>", at):html.index("</tbody>", at)]
        shown = {}
        for row in re.findall(r"<tr>(.*?)</tr>", body):
            cells = re.findall(r"<td[^>]*>([^<]*)</td>", row)
            shown[float(cells[0])] = cells[-1]  # load, n, mean, CI low, CI high, theory
        mine = df[df["metric"] == metric]
        assert sorted(shown) == sorted(mine["load"])
        for _, row in mine.iterrows():
            assert "%.6g" % row["theory"] == shown[row["load"]], (metric, row["load"])


def test_series_filtered(binary, campaign):
    c = cellsim.open(campaign)
    drops = c.series(name="net.queue:newcall_drop")
    assert set(drops["vector"]) == {"newcall_drop"} and set(drops["run"]) == set(range(1, len(LOADS) * REPS + 1))
    assert_frame_is_csv(drops, cli(binary, "export", campaign, "--vectors", "--vector", "net.queue:newcall_drop"))
    # A series only a vector has, by its name alone; two names at once.
    batch = c.series(name="blocking probability (events) (batch means)")
    assert set(batch["vector"]) == {"blocking probability (events) (batch means)"} and len(batch) > 0
    both = c.series(name=["blocking probability (events) (batch means)", "net.queue:newcall_drop"])
    assert len(both) == len(batch) + len(drops)
    everything = c.series()
    assert len(everything) > len(both)
    with pytest.raises(cellsim.CellsimError) as e:
        c.series(name="newcal_drop")
    assert e.value.status == 2 and "newcal_drop" in e.value.message and "did you mean" in e.value.message


def test_provenance(binary, campaign):
    p = cellsim.open(campaign).provenance()
    assert_frame_is_csv(p, cli(binary, "export", campaign, "--provenance"))
    names = set(p["name"])
    assert {"cellsim version", "source revision", "scenario", "scenario hash"} <= names
    assert any(n.startswith("library ") for n in names)
