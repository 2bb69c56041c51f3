"""cellsim from Python: campaigns and runs as tables, computed by cellsim.

    import cellsim
    c = cellsim.open("results/tarq-load-campaign.db")
    c.points(metric="blocking probability")

The tables are pandas DataFrames where pandas is installed, else small
tables of the standard library; both print as cellsim prints its tables
(`points()` as `cellsim results`). Every table comes from the `cellsim`
program (`cellsim export --format json`, `cellsim results`), so a
notebook shows the digits the terminal shows.
The program is the CELLSIM environment variable, else `cellsim` on PATH,
else the build tree's build/cli/cellsim of the checkout this package is in.
"""
from ._binary import find_binary
from .errors import CellsimError, CellsimWarning
from .launch import dimension, run, sweep
from .plot import plot_points
from .results import Results

__version__ = "0.1.0"
__all__ = ["CellsimError", "CellsimWarning", "Results", "dimension", "find_binary", "open", "plot_points", "run",
           "sweep"]


def open(path):  # noqa: A001 - the package's entry point reads as cellsim.open
    """The results database at PATH (a campaign or a single run)."""
    return Results(path)
