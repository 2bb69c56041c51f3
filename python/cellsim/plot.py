"""A metric against a parameter, with its confidence intervals: the campaign report's chart."""
import math

from ._table import number_text


def _records(table):
    return table.to_dict("records") if hasattr(table, "to_dict") else table.records()


def _number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def _text(v):
    return number_text(v, 0) if _number(v) else str(v)


_SWITCH = "UMTS(0) ou TARQ (1)"  # the dual-mode network type: 0 is UMTS, any other value TARQ


def _last_part(path):
    """The parameter's name as the report's legend gives it: the attribute
    after node.module, a setting without "simulation.", a name as it is."""
    if path.startswith("simulation."):
        return path[len("simulation."):]
    parts = path.split(".", 2)
    return parts[2] if len(parts) == 3 else path


def _value_label(path, value, alone):
    if path.endswith(_SWITCH):
        try:
            return "UMTS" if int(_text(value)) == 0 else "TARQ"
        except ValueError:
            pass
    return _text(value) if alone else f"{_last_part(path)}={_text(value)}"


def plot_points(results, metric, x=None, level=0.95, where=None, ax=None, label=None):
    """A matplotlib figure of METRIC's mean per point against parameter X,
    with error bars from cellsim's interval at `level`, and dashed, the
    theory the campaign report draws where it has one for METRIC: the
    report's chart (its title, axes, one line per combination of the other
    parameters, labelled as the report labels them, and its theory label).

    `results` is a Results (or a database path); `x` defaults to the first
    parameter. Points without an interval (a single run) are drawn without
    bars. Needs matplotlib (pandas is not needed). Returns the figure."""
    import matplotlib.pyplot as plt
    import numpy as np

    from .results import Results

    if not isinstance(results, Results):
        results = Results(results)
    table = results.points(metric=metric, level=level, where=where)
    records = _records(table)
    if not records:
        raise ValueError(f"{results.path}: no points of {metric!r}")
    names = sorted({(r["module"], r["metric"]) for r in records})
    if len(names) > 1:
        raise ValueError(f"{metric!r} is written by several modules ({', '.join(m for m, _ in names)}): "
                         "name one as MODULE:NAME")
    module, name = names[0]
    columns = list(table.columns)
    params = columns[: columns.index("module")]
    if not params:
        raise ValueError(f"{results.path}: a single point has no parameter to plot against")
    x = x or params[0]
    if x not in params:
        raise ValueError(f"{x!r} is not a parameter of {results.path} (parameters: {', '.join(params)})")
    others = [p for p in params if p != x]
    numeric_x = all(_number(r[x]) for r in records)
    groups = {}
    for r in records:
        # The report's line labels: one parameter's bare value (under the
        # legend's title), several as NAME=VALUE, the network type by name.
        key = ", ".join(_value_label(p, r[p], len(others) == 1) for p in others)
        groups.setdefault(key, []).append(r)
    if ax is None:
        fig, ax = plt.subplots()
    else:
        fig = ax.figure
    methods = set()
    for key in sorted(groups):  # the report orders its lines by their label
        rows = sorted(groups[key], key=lambda r: r[x]) if numeric_x else groups[key]
        xs = [r[x] if numeric_x else _text(r[x]) for r in rows]
        mean = np.array([r["mean"] for r in rows], dtype=float)
        lo = np.array([r["ci_lo"] for r in rows], dtype=float)
        hi = np.array([r["ci_hi"] for r in rows], dtype=float)
        yerr = np.vstack([np.nan_to_num(mean - lo), np.nan_to_num(hi - mean)])
        line_name = label or key or name
        bars = ax.errorbar(xs, mean, yerr=yerr, marker="o", capsize=3, label=line_name)
        theory = [r.get("theory") for r in rows]
        if any(_number(t) and math.isfinite(t) for t in theory):
            methods |= {r["theory method"] for r in rows if r.get("theory method")}
            ax.plot(xs, np.array(theory, dtype=float), linestyle="--", color=bars.lines[0].get_color(),
                    label="theory" if not (key or label) else f"{line_name}: theory")
    if methods:  # as the report names its curve
        what = f"theory ({next(iter(methods))})" if len(methods) == 1 else "theory"
        for line in ax.get_lines():
            if line.get_linestyle() == "--" and line.get_label().endswith("theory"):
                line.set_label(line.get_label()[: -len("theory")] + what)
    ax.set_title(name if module == "metrics" else f"{name} ({module})")
    ax.set_xlabel(x)
    ax.set_ylabel(name if level == 0.95 else f"{name} ({100 * level:g} % interval)")
    if others or label or methods:
        ax.legend(title=", ".join(_last_part(p) for p in others) if len(others) == 1 else None)
    return fig
