"""plot_points draws cellsim's means and intervals."""
import numpy as np
import pytest

import cellsim
from conftest import LOADS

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
