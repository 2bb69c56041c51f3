"""Where the cellsim program is."""
import os
import shutil
from pathlib import Path

from .errors import CellsimError


def _candidates():
    here = Path(__file__).resolve().parent
    # A checkout: python/cellsim/ beside build/cli/cellsim.
    yield here.parents[1] / "build" / "cli" / "cellsim"
    # An installed prefix P: P/lib/python3.X/dist-packages/cellsim/ beside P/bin/cellsim.
    yield here.parents[3] / "bin" / "cellsim"


def find_binary():
    """The cellsim program this package runs.

    In order: the CELLSIM environment variable, `cellsim` on PATH, then the
    build tree's build/cli/cellsim when the package is imported from a
    checkout (or P/bin/cellsim beside the prefix P it is installed in).
    """
    env = os.environ.get("CELLSIM")
    if env:
        if not (os.path.isfile(env) and os.access(env, os.X_OK)):
            raise CellsimError(f"CELLSIM={env}: not an executable file")
        return env
    on_path = shutil.which("cellsim")
    if on_path:
        return on_path
    tried = []
    for c in _candidates():
        if c.is_file() and os.access(c, os.X_OK):
            return str(c)
        tried.append(str(c))
    raise CellsimError(
        "cellsim not found: set CELLSIM to the program, put it on PATH, or build it "
        "(./scripts/setup.sh); tried " + ", ".join(tried)
    )
