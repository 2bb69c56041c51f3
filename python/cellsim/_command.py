"""Starting cellsim commands: their output captured, their failures raised."""
import os
import re
import signal
import subprocess
import sys
import threading
import time

from ._binary import find_binary
from .errors import CellsimError


def failure(args, status, stderr):
    """The CellsimError of `cellsim ARGS...` ending with STATUS."""
    message = stderr.strip() or f"cellsim {' '.join(args[:1])} failed"
    return CellsimError(message, status, [find_binary(), *args])


def capture(args):
    """Runs `cellsim ARGS...`; returns its standard output (text)."""
    command = [find_binary(), *args]
    proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        raise failure(args, proc.returncode, proc.stderr)
    return proc.stdout


# The progress lines cellsim redraws on a terminal.
_SWEEP = re.compile(r"^sweep: (\d+)/(\d+) runs? done")
_RUN = re.compile(r"^sim time \S+ s of \S+ s \(([\d.]+)%\)")
# The line a dimensioning prints after each stage.
_STAGE = re.compile(r"^dimension: .* x \d+ replications?: ")


class _Progress:
    """Shows cellsim's progress lines: a tqdm bar when tqdm is installed,
    else the line itself on standard error."""

    def __init__(self, enabled):
        self.enabled = enabled
        self.bar = None
        self.stages = None  # a dimensioning's count of stages (tqdm)
        self.last_text = 0.0
        self.shown = ""
        self.latest = ""
        self.started = time.time()
        try:
            from tqdm import tqdm
        except ImportError:
            tqdm = None
        try:  # a notebook's widget where Jupyter's widgets are installed
            import ipywidgets  # noqa: F401
            from tqdm.auto import tqdm
        except ImportError:
            pass
        self.tqdm = tqdm

    def update(self, line):
        if not self.enabled:
            return
        m = _SWEEP.match(line)
        r = _RUN.match(line)
        if self.tqdm is not None and (m or r):
            done, total = (int(m.group(1)), int(m.group(2))) if m else (float(r.group(1)), 100)
            if self.bar is None:
                form = "{desc}: {n_fmt}/{total_fmt} runs |{bar}| {elapsed}<{remaining}" if m else (
                    "{desc}: {percentage:3.0f}% of the simulated time |{bar}| {elapsed}<{remaining}")
                self.bar = self.tqdm(total=total, desc="sweep" if m else "run", bar_format=form)
                self.bar.start_t = self.started  # the pace counts from the command's start
            self.bar.total = total
            self.bar.n = done
            self.bar.refresh()
            return
        # Without tqdm: the line, at most once a second, and the last one.
        self.latest = line
        now = time.monotonic()
        if now - self.last_text >= 1.0:
            self.last_text = now
            self._show(line)

    def stage(self, line):
        """A dimensioning's stage line: shown whole (above a tqdm bar that
        counts the stages)."""
        if not self.enabled:
            return
        if self.tqdm is None:
            sys.stderr.write(line + "\n")
            sys.stderr.flush()
            return
        if self.stages is None:
            self.stages = self.tqdm(total=None, desc="dimension", bar_format="{desc}: {n_fmt} stages, {elapsed}")
            self.stages.start_t = self.started
        self.stages.write(line, file=sys.stderr)
        self.stages.update(1)

    def _show(self, line):
        if line != self.shown:
            self.shown = line
            sys.stderr.write(line + ("\r" if sys.stderr.isatty() else "\n"))
            sys.stderr.flush()

    def close(self, finished):
        if self.stages is not None:
            self.stages.close()
        if self.bar is not None:
            if finished:  # a run's last line is cleared before it is drawn
                self.bar.n = self.bar.total
                self.bar.refresh()
            self.bar.close()
            return
        if self.latest:
            self._show(self.latest)
        if self.shown and sys.stderr.isatty():
            sys.stderr.write("\n")


def _open_terminal():
    """A pseudo-terminal for the command's standard error, so that cellsim
    redraws its progress line often; None where there is none."""
    try:
        import termios

        master, slave = os.openpty()
        attrs = termios.tcgetattr(slave)
        attrs[1] &= ~termios.OPOST  # no \n -> \r\n
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        return master, slave
    except (ImportError, OSError):
        return None


def run_with_progress(args, progress=True):
    """Runs `cellsim ARGS...`, showing its progress; returns (status, stdout, stderr).

    Standard error keeps what cellsim said, less its progress lines. An
    interrupt (KeyboardInterrupt) is passed on to cellsim, which stops
    cleanly (status 130; what it finished is kept), then raised again.
    """
    command = [find_binary(), *args]
    term = _open_terminal()
    if term is not None:
        master, slave = term
        proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        err_stream = os.fdopen(master, "rb", buffering=0)
    else:
        proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        err_stream = proc.stderr
    out_chunks = []
    reader = threading.Thread(target=lambda: out_chunks.append(proc.stdout.read()), daemon=True)
    reader.start()
    shown = _Progress(progress)
    kept = []
    pending = b""
    try:
        while True:
            try:
                chunk = err_stream.read(4096)
            except OSError:  # the terminal closes with the command (EIO)
                chunk = b""
            if not chunk:
                break
            pending += chunk
            # A redrawn line starts with \r and ends with "erase to end of line".
            pieces = re.split(rb"[\r\n]", pending)
            pending = pieces.pop()
            for raw in pieces:
                line = raw.replace(b"\x1b[K", b"").decode("utf-8", "replace")
                if _SWEEP.match(line) or _RUN.match(line):
                    shown.update(line)
                elif _STAGE.match(line):
                    shown.stage(line)
                    kept.append(line)
                elif line:
                    kept.append(line)
        if pending:
            kept.append(pending.replace(b"\x1b[K", b"").decode("utf-8", "replace"))
        status = proc.wait()
    except KeyboardInterrupt:
        proc.send_signal(signal.SIGINT)
        proc.wait()
        raise
    finally:
        shown.close(proc.poll() == 0)
        err_stream.close()
    reader.join()
    stdout = out_chunks[0].decode("utf-8", "replace") if out_chunks else ""
    return status, stdout, "\n".join(kept)
