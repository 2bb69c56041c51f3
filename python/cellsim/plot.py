"""A metric against a parameter, with its confidence intervals."""
import numpy as np


def plot_points(results, metric, x=None, level=0.95, where=None, ax=None, label=None):
    """A matplotlib figure of METRIC's mean per point against parameter X,
    with error bars from cellsim's interval at `level`, and dashed, the
    theory the campaign report draws where it has one for METRIC.

    `results` is a Results (or a database path); `x` defaults to the first
    parameter, and each combination of the others is a line of its own.
    Points without an interval (a single run) are drawn without bars.
    Returns the figure."""
    import matplotlib.pyplot as plt

    from .results import Results

    if not isinstance(results, Results):
        results = Results(results)
    df = results.points(metric=metric, level=level, where=where)
    if df.empty:
        raise ValueError(f"{results.path}: no points of {metric!r}")
    params = list(df.columns[: list(df.columns).index("module")])
    if not params:
        raise ValueError(f"{results.path}: a single point has no parameter to plot against")
    x = x or params[0]
    if x not in params:
        raise ValueError(f"{x!r} is not a parameter of {results.path} (parameters: {', '.join(params)})")
    others = [p for p in params if p != x]
    if ax is None:
        fig, ax = plt.subplots()
    else:
        fig = ax.figure
    groups = df.groupby(others, sort=False) if others else [((), df)]
    drew_theory = False
    for key, g in groups:
        g = g.sort_values(x)
        mean = g["mean"].to_numpy(dtype=float)
        lo = g["ci_lo"].to_numpy(dtype=float)
        hi = g["ci_hi"].to_numpy(dtype=float)
        yerr = np.vstack([np.nan_to_num(mean - lo), np.nan_to_num(hi - mean)])
        key = key if isinstance(key, tuple) else (key,)
        name = label or (", ".join(f"{p}={v}" for p, v in zip(others, key)) or metric)
        bars = ax.errorbar(g[x].to_numpy(), mean, yerr=yerr, marker="o", capsize=3, label=name)
        theory = g["theory"].to_numpy(dtype=float) if "theory" in g else np.array([])
        if np.isfinite(theory).any():
            methods = sorted({m for m in g["theory method"] if m})
            ax.plot(g[x].to_numpy(), theory, linestyle="--", color=bars.lines[0].get_color(),
                    label=(f"{name}: " if others or label else "") + f"theory ({'; '.join(methods)})")
            drew_theory = True
    ax.set_xlabel(x)
    ax.set_ylabel(f"{metric} ({100 * level:g} % interval)")
    if others or label or drew_theory:
        ax.legend()
    return fig
