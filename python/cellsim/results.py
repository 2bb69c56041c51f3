"""A campaign (or single-run) results database, read through cellsim."""
import collections
import json
import re
import sqlite3
import tempfile
import urllib.request
from pathlib import Path

from ._command import capture
from ._table import make_table


def _as_list(v):
    if v is None:
        return []
    if isinstance(v, (str, bytes)):
        return [v]
    return list(v)


def _filters(metric=None, where=None, metric_expr=None):
    args = []
    for expr in _as_list(metric_expr) if not isinstance(metric_expr, dict) else [
        f"{k}={v}" for k, v in metric_expr.items()
    ]:
        args += ["--metric-expr", expr]
    for m in _as_list(metric):
        args += ["--metric", m]
    for path, value in (where or {}).items():
        args += ["--where", f"{path}={value}"]
    return args


def _frame(records, columns=None, level=None):
    return make_table(records, columns, level)


# A probability's companion counts (module "metrics").
_COMPANION = re.compile(r". \((events|trials)\)$")
_RUN_LINE = re.compile(r"^  run (\d+)(?: \((.*)\))?:$")
_MESSAGE_LINE = re.compile(r"^    (\S+) at t=(\S+) in (.*?): (.*)$")


def parse_warnings(text):
    """The messages of `cellsim results --warnings`' list of runs with
    warnings, as (run, label, kind, time, module, text) records."""
    out = []
    inside = False
    run = label = None
    for line in text.splitlines():
        if line.startswith("runs with warnings"):
            inside = True
            continue
        if not inside:
            continue
        if not line.startswith("  "):
            inside = False
            continue
        m = _RUN_LINE.match(line)
        if m:
            run, label = int(m.group(1)), m.group(2) or ""
            continue
        m = _MESSAGE_LINE.match(line)
        if m and run is not None:
            out.append(
                {"run": run, "label": label, "kind": m.group(1), "time": float(m.group(2)),
                 "module": m.group(3), "text": m.group(4)}
            )
        elif line.startswith("      ") and out:
            out[-1]["text"] += "\n" + line[6:]
    return out


class Results:
    """A results database (a campaign or a single run).

    Every table comes from a `cellsim results` or `cellsim export` command
    on the database, so intervals, derived metrics and windows are the ones
    cellsim computes. Each call reads the database as it is then: a campaign
    still running shows the runs finished so far.
    """

    def __init__(self, path):
        self.path = Path(path).expanduser()
        if not self.path.is_file():
            raise FileNotFoundError(f"{self.path}: no such results database")
        self._scratch = None  # a snapshot's directory, removed with it
        self.dimensioning = None  # the result of the cellsim.dimension that wrote it

    def snapshot(self, path=None):
        """A copy of the database as it is now (one consistent state, made
        with SQLite's online backup), opened: while a sweep still adds runs,
        the tables read from the copy all show the same runs. The copy is
        PATH, else a temporary file removed with the returned object."""
        scratch = None
        if path is None:
            scratch = tempfile.TemporaryDirectory(prefix="cellsim-snapshot-")
            path = Path(scratch.name) / self.path.name
        uri = "file:" + urllib.request.pathname2url(str(self.path.resolve())) + "?mode=ro"
        src = sqlite3.connect(uri, uri=True, timeout=30)
        try:
            dst = sqlite3.connect(str(path))
            try:
                src.backup(dst)
            finally:
                dst.close()
        finally:
            src.close()
        copy = Results(path)
        copy._scratch = scratch
        return copy

    def __repr__(self):
        return f"cellsim.Results({str(self.path)!r})"

    def _export(self, *args):
        text = capture(["export", str(self.path), "--format", "json", *args])
        return json.loads(text)

    def points(self, metric=None, level=0.95, where=None, metric_expr=None, theory=True):
        """One row per parameter point and metric: the parameters (typed:
        numbers are numbers), module, metric, n, mean, stddev, ci_lo, ci_hi,
        halfwidth, interval and interval note: the interval at `level` as
        `cellsim results` gives it, its half-width (the "+/-" it shows) and
        how it was made ("t", "counts", "upper bound", ...) and why; with
        `theory`, then theory and theory method, the theory the campaign
        report draws for that metric and point ("product form, exact" or
        "fixed point, approximate"; NaN and "" where there is none).
        Printed, it is the table `cellsim results` prints.

        `metric` a name or MODULE:NAME, or a list (none: every metric
        `cellsim results` shows, a probability's companion counts only when
        named); `where` {path: value}; `metric_expr` {name: expression} or
        "NAME=EXPR" texts."""
        args = ["--points", "--interval", "--level", repr(float(level)), *_filters(metric, where, metric_expr)]
        columns = ["module", "metric", "n", "mean", "stddev", "ci_lo", "ci_hi", "halfwidth", "interval",
                   "interval note"]
        if theory:
            args.append("--theory")
            columns += ["theory", "theory method"]
        records = self._export(*args)
        if metric is None:  # as `cellsim results`: "M (events)" and "M (trials)" when asked for
            records = [r for r in records if not (r["module"] == "metrics" and _COMPANION.search(r["metric"]))]
        return _frame(records, columns, float(level))

    def runs(self, metric=None, where=None, metric_expr=None):
        """One row per completed run: run, name, the parameters, replication,
        seed, a column per metric, and `warnings` (the number of messages
        and warnings the run reported)."""
        records = self._export("--wide", *_filters(metric, where, metric_expr))
        counts = collections.Counter(m["run"] for m in parse_warnings(self._warnings_text()))
        for r in records:
            r["warnings"] = counts[r["run"]]
        return _frame(records, ["run", "name"])

    def scalars(self, metric=None, where=None, metric_expr=None):
        """The tidy table of every completed run's scalars and metrics:
        run, the parameters, replication, seed, module, metric, value."""
        return _frame(
            self._export(*_filters(metric, where, metric_expr)),
            ["run", "replication", "seed", "module", "metric", "value"],
        )

    def series(self, name=None, where=None):
        """The runs' sampled series and batch means, one row per sample: run,
        the parameters, replication, seed, module, vector, time, value.

        `name` (a vector's name or MODULE:NAME, or a list) is filtered by
        cellsim (`export --vectors --vector`); a name no run has raises
        CellsimError with the names closest to it."""
        args = ["--vectors", *_filters(None, where)]
        for n in _as_list(name):
            args += ["--vector", n]
        return _frame(self._export(*args), ["run", "vector", "time", "value"])

    def provenance(self):
        """What each run was made from: run, name, value (cellsim version,
        source revision, scenario and its hash, each library and its hash)."""
        return _frame(self._export("--provenance"), ["run", "name", "value"])

    def warnings(self):
        """Every message and warning runs reported, one row each: run, label,
        kind, time, module, text (from `cellsim results --warnings`)."""
        records = parse_warnings(self._warnings_text())
        return _frame(records, ["run", "label", "kind", "time", "module", "text"])

    def _warnings_text(self):
        return capture(["results", str(self.path), "--warnings"])

    def table(self, metric=None, level=0.95, where=None, metric_expr=None, failed=False, provenance=False):
        """The text `cellsim results` prints for the same selection."""
        args = ["results", str(self.path), "--level", repr(float(level)), *_filters(metric, where, metric_expr)]
        if failed:
            args.append("--failed")
        if provenance:
            args.append("--provenance")
        return capture(args)
