"""The exception a failed cellsim command raises."""


class CellsimError(Exception):
    """A cellsim command failed.

    `message` is what cellsim said on standard error, `status` its exit
    status (1 a failed run, 2 a usage or scenario error, 130 interrupted;
    None when the command never started), `command` the argument list.
    """

    def __init__(self, message, status=None, command=None):
        self.message = message
        self.status = status
        self.command = command
        self.results = None  # what a sweep with failed runs still wrote
        text = message if status is None else f"{message} (exit status {status})"
        super().__init__(text)


class CellsimWarning(UserWarning):
    """Runs reported messages or warnings (their results are still kept)."""
