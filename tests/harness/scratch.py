"""A test session's scratch folder and the processes it started."""

import contextlib
import os
import shutil
import signal
import subprocess
import sys


def end_process(proc, grace=3.0):
    """Ends a process that we started, by its id: TERM, then KILL."""
    if proc is None or proc.poll() is not None:
        return
    with contextlib.suppress(ProcessLookupError):
        os.kill(proc.pid, signal.SIGTERM)
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        with contextlib.suppress(ProcessLookupError):
            os.kill(proc.pid, signal.SIGKILL)
        proc.wait(5)


class ScratchSession:
    """A test session with a scratch folder of its own (`self.dir`). Closing
    it ends everything it started (`end_all`) and removes the folder, unless
    the test failed with MURLA_E2E_KEEP=1 set: then the folder is kept."""

    keep = False

    def end_all(self):
        raise NotImplementedError

    def close(self):
        self.end_all()
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)
        else:
            print("kept %s" % self.dir, file=sys.stderr)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None and kind is not KeyboardInterrupt:
            self.keep = os.environ.get("MURLA_E2E_KEEP") == "1"
        self.close()
        return False
