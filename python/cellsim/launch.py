"""Starting runs and sweeps from Python."""
import json
import sys
import warnings
from pathlib import Path

from ._command import failure, run_with_progress
from .errors import CellsimWarning
from .results import Results


def _settings(set):
    args = []
    for path, value in (set or {}).items():
        args += ["--set", f"{path}={value}"]
    return args


def _values(values):
    if isinstance(values, str):
        return values
    return ",".join(str(v) for v in values)


def run(scenario=None, seed=None, set=None, out=None, duration=None, warmup=None, strict=False,
        record_vectors=False, replace=False, progress=True, args=()):
    """Runs `cellsim run` on SCENARIO and returns its results database opened.

    `set` is {path: value} (each a --set PATH=VALUE); `out` the database
    (default cellsim's results/<scenario stem>-seed<seed>.db); `args` more
    command-line options. A failed run raises CellsimError."""
    cmd = ["run"] + ([str(scenario)] if scenario is not None else [])
    if seed is not None:
        cmd += ["--seed", str(seed)]
    if duration is not None:
        cmd += ["--duration", str(duration)]
    if warmup is not None:
        cmd += ["--warmup", str(warmup)]
    cmd += _settings(set)
    if out is not None:
        cmd += ["--out", str(out)]
    if strict:
        cmd.append("--strict")
    if record_vectors:
        cmd.append("--record-vectors")
    if replace:
        cmd.append("--replace")
    cmd += ["--json", "--console", "none", *args]
    status, stdout, stderr = run_with_progress(cmd, progress)
    summary = None
    try:
        summary = json.loads(stdout) if stdout.strip() else None
    except ValueError:
        pass
    if status != 0:
        error = failure(cmd, status, stderr)
        if summary and summary.get("database") and Path(summary["database"]).is_file():
            error.results = Results(summary["database"])
        raise error
    results = Results(summary["database"])
    _warn_of(results)
    return results


def _warn_of(results):
    """A Python warning naming what the runs reported (a misspelt
    distribution the models replaced by a constant, ...)."""
    w = results.warnings()
    if len(w):
        texts = sorted(set(w["text"]))
        warnings.warn(f"{results.path}: {len(w)} messages or warnings from the runs, e.g.: {texts[0]} "
                      "(Results.warnings() lists them)", CellsimWarning, stacklevel=3)


def sweep(scenario, vary=None, reps=None, jobs=None, until=None, max_reps=None, min_reps=None, set=None, out=None,
          base_seed=None, warmup=None, strict=False, run_timeout=None, stop_on_error=False, progress=True,
          args=()):
    """Runs `cellsim sweep` on SCENARIO and returns the campaign opened.

    `vary` is {path: [values]} (each a --vary PATH=V1,V2,...; a string is
    passed as it is), `until` a target ("METRIC:halfwidth<=X") or a list of
    them, `set` {path: value}; `out` the database (default cellsim's
    results/<scenario stem>-campaign.db under the current directory).
    A sweep with failed runs raises CellsimError (status 1) whose `results`
    is the campaign with what did finish."""
    cmd = ["sweep", str(scenario)]
    for path, values in (vary or {}).items():
        cmd += ["--vary", f"{path}={_values(values)}"]
    for opt, value in (("--reps", reps), ("--jobs", jobs), ("--max-reps", max_reps), ("--min-reps", min_reps),
                       ("--base-seed", base_seed), ("--warmup", warmup), ("--run-timeout", run_timeout)):
        if value is not None:
            cmd += [opt, str(value)]
    for target in [until] if isinstance(until, str) else (until or []):
        cmd += ["--until", target]
    cmd += _settings(set)
    if out is None:
        out = Path("results") / f"{Path(scenario).stem}-campaign.db"
    cmd += ["--out", str(out)]
    if strict:
        cmd.append("--strict")
    if stop_on_error:
        cmd.append("--stop-on-error")
    cmd += list(args)
    status, _, stderr = run_with_progress(cmd, progress)
    if progress and status == 0 and stderr:
        print(stderr, file=sys.stderr)  # the sweep's summary
    if status != 0:
        error = failure(cmd, status, stderr)
        if Path(out).is_file():
            error.results = Results(out)
        raise error
    results = Results(out)
    _warn_of(results)
    return results


def dimension(scenario, param, target, range=None, precision=None, level=None, reps=None, max_reps=None,
              base_seed=None, set=None, out=None, jobs=None, strict=False, vary=None, progress=True, args=()):
    """Runs `cellsim dimension` on SCENARIO: the largest value of PARAM at
    which every TARGET ("METRIC<=VALUE", or a list of them) holds, with its
    interval. Returns the dimensioning's database opened, its `dimensioning`
    the result cellsim gives (`--json`: root, low, high, level, runs,
    theory_root, precision, range, database, targets). With `vary`
    ({path: [values]}, one path: the capacity curve) a list of them, one
    per value, each `dimensioning` that value's entry of the curve (value,
    root, low, high, runs, theory_root, database).

    `range` is (lo, hi); `out` the database (default cellsim's
    results/<scenario stem>-dimension.db; with `vary` <out>-1.db, ...).
    A dimensioning that fails (status 1: the target met nowhere or
    everywhere in the range, the precision not reached; 2: a usage or
    scenario error) raises CellsimError, its `results` what was written."""
    cmd = ["dimension", str(scenario), "--param", str(param)]
    for t in [target] if isinstance(target, str) else target:
        cmd += ["--target", t]
    if range is not None:
        cmd += ["--range", _values(range)]
    for opt, value in (("--precision", precision), ("--level", level), ("--reps", reps), ("--max-reps", max_reps),
                       ("--base-seed", base_seed), ("--jobs", jobs), ("--out", out)):
        if value is not None:
            cmd += [opt, str(value)]
    cmd += _settings(set)
    if vary:
        if len(vary) != 1:
            raise ValueError("dimension: vary takes one path (the capacity curve against it)")
        (path, values), = vary.items()
        cmd += ["--vary", f"{path}={_values(values)}"]
    if strict:
        cmd.append("--strict")
    cmd += ["--json", *args]
    status, stdout, stderr = run_with_progress(cmd, progress)
    result = None
    try:
        result = json.loads(stdout) if stdout.strip() else None
    except ValueError:
        pass
    opened = _dimension_results(result)
    if status != 0:
        error = failure(cmd, status, stderr)
        if opened is None and out is not None and not vary and Path(out).is_file():
            opened = Results(out)
        error.results = opened
        raise error
    if opened is None:
        raise failure(cmd, status, "dimension: no result on standard output")
    for r in opened if isinstance(opened, list) else [opened]:
        _warn_of(r)
    return opened


def _dimension_results(result):
    """The databases a dimensioning's JSON names, opened, each with its result."""
    if not result:
        return None
    if "curve" in result:
        opened = []
        for entry in result["curve"]:
            if entry.get("database") and Path(entry["database"]).is_file():
                r = Results(entry["database"])
                r.dimensioning = dict(entry, param=result.get("param"), vary=result.get("vary"),
                                      level=result.get("level"))
                opened.append(r)
        return opened
    if not (result.get("database") and Path(result["database"]).is_file()):
        return None
    r = Results(result["database"])
    r.dimensioning = result
    return r
