"""The line protocol of the tests' helpers (the Wine probe, the X11 window
helper, the fault helper, the menu spy): one command a line on standard
input, one JSON answer a line on standard output."""

import contextlib
import json
import os
import select
import subprocess
import time

from scratch import end_process


class ProbeError(Exception):
    pass


class LineClient:
    """A helper process started from argv, one JSON answer per command;
    its stderr goes to log_path."""

    name = "the probe"

    def __init__(self, argv, env, cwd, log_path, log_mode="wb"):
        self.proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=open(log_path, log_mode))
        self._buffer = b""

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()

    def read(self, timeout=60.0):
        end = time.monotonic() + timeout
        while b"\n" not in self._buffer:
            left = end - time.monotonic()
            if left <= 0:
                raise ProbeError("no answer from %s within %.0f s" % (self.name, timeout))
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise ProbeError("%s ended" % self.name)
                self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return json.loads(line.decode("utf-8"))

    def cmd(self, line, timeout=60.0):
        self.send(line)
        return self.read(timeout)

    def close(self):
        if self.proc.poll() is None:
            with contextlib.suppress(Exception):
                self.send("quit")
                self.proc.stdin.close()
                self.proc.wait(5)
        end_process(self.proc)
