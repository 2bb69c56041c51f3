"""plot_points draws cellsim's means and intervals."""
import json
import subprocess

import numpy as np
import pytest

import cellsim
from conftest import LOADS, SCENARIO, SHORT, settings

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")


def test_plot_points_draws_the_means_and_intervals(campaign, tmp_path):
    c = cellsim.open(campaign)
    points = c.points(metric="blocking probability", level=0.9)
    fig = cellsim.plot_points(c, "blocking probability", level=0.9)
    ax = fig.axes[0]
    bars = ax.containers[0]
    line, _, (segments,) = bars.lines
    assert list(line.get_xdata()) == LOADS
    assert np.array_equal(line.get_ydata(), points["mean"].to_numpy())
    ends = np.array([seg[:, 1] for seg in segments.get_segments()])
    assert np.allclose(ends[:, 0], points["ci_lo"]) and np.allclose(ends[:, 1], points["ci_hi"])
    assert ax.get_title() == "blocking probability"
    assert ax.get_xlabel() == "load" and "90 %" in ax.get_ylabel()
    # The report's dashed theory curve through every point.
    (theory,) = [ln for ln in ax.get_lines() if ln.get_linestyle() == "--"]
    assert list(theory.get_xdata()) == LOADS
    assert np.array_equal(theory.get_ydata(), points["theory"].to_numpy())
    assert theory.get_label() == "theory (fixed point, approximate)"
    fig.savefig(tmp_path / "points.png")


def test_plot_points_against_an_unknown_parameter(campaign):
    with pytest.raises(ValueError, match="not a parameter"):
        cellsim.plot_points(campaign, "blocking probability", x="speed")


def _spec_values(html, name, start):
    at = html.index(f'"name": "{name}", "values": ', start) + len(f'"name": "{name}", "values": ')
    return json.JSONDecoder().raw_decode(html, at)[0]


def test_plot_points_is_the_reports_chart(binary, in_scratch):
    """A line per handover time, as the campaign report's chart draws them:
    the same points, intervals, theory, title, axes and labels."""
    subprocess.run([binary, "sweep", SCENARIO, "--vary", "load=60,80", "--vary",
                    "net.queue.Handover Time=exponential (150),exponential (300)", "--reps", "2", "--jobs", "2",
                    "--quiet", "--out", "two.db", *settings(SHORT)], check=True)
    subprocess.run([binary, "report", "two.db", "--out", "two.html"], check=True, stderr=subprocess.DEVNULL)
    html = (in_scratch / "two.html").read_text()
    chart = html.index('data-name="blocking-probability"')
    reported, curves = {}, {}
    for p in _spec_values(html, "point_data", chart):
        reported.setdefault(p["series"], []).append((p["x"], p["mean"], p["lo"], p["hi"]))
    for t in _spec_values(html, "theory_data", chart):
        curves.setdefault(t["series"], []).append((t["x"], t["y"]))
    assert len(reported) == 2

    ax = cellsim.plot_points("two.db", "blocking probability").axes[0]
    drawn = {}
    for bars in ax.containers:
        line, _, (segments,) = bars.lines
        ends = [seg[:, 1] for seg in segments.get_segments()]
        drawn[bars.get_label()] = [(x, y, lo, hi) for x, y, (lo, hi) in zip(line.get_xdata(), line.get_ydata(), ends)]
    assert sorted(drawn) == sorted(reported)
    for series, points in reported.items():
        mine = drawn[series]
        assert [(x, y) for x, y, _, _ in mine] == [(x, y) for x, y, _, _ in sorted(points)]
        assert np.allclose([(lo, hi) for _, _, lo, hi in mine], [(lo, hi) for _, _, lo, hi in sorted(points)])
    dashed = {ln.get_label(): list(zip(ln.get_xdata(), ln.get_ydata())) for ln in ax.get_lines()
              if ln.get_linestyle() == "--"}
    assert dashed == {f"{s}: theory (fixed point, approximate)": sorted(c) for s, c in curves.items()}
    assert (ax.get_title(), ax.get_xlabel(), ax.get_ylabel()) == ("blocking probability", "load",
                                                                  "blocking probability")
