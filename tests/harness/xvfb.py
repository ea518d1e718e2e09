"""Starts a private Xvfb server: the display number comes back through
-displayfd, so parallel tests never pick the same one. Used by the Wine
session, the X11 session, scripts/run and the benchmarks; the dummy Xorg
server (xorg_dummy.py) starts the same way."""

import os
import select
import subprocess
import time


def start_x_server(argv, stderr_path, name, wrap=None):
    """Runs an X server command line, to which "-displayfd N" is added (then
    passed through `wrap`, which gives the command line that runs it, for
    instance in a Debian root), and waits up to 30 s for the display number
    it writes there; returns (process, ":N"). Raises RuntimeError, with the
    server killed, when it gives no number."""
    read_end, write_end = os.pipe()
    command = [argv[0], "-displayfd", str(write_end), *argv[1:]]
    with open(stderr_path, "wb") as stderr:
        proc = subprocess.Popen(wrap(command) if wrap else command, pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=stderr)
    os.close(write_end)
    number = b""
    end = time.monotonic() + 30
    while not number.endswith(b"\n") and time.monotonic() < end:
        ready, _, _ = select.select([read_end], [], [], 1.0)
        if ready:
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip():
        proc.kill()
        proc.wait(5)
        raise RuntimeError("%s did not start" % name)
    return proc, ":" + number.decode().strip()


def start_xvfb(screen="1280x1024x24", log_path=os.devnull, extra_args=(), wrap=None):
    """Starts Xvfb with one screen of that size; returns (process, ":N")."""
    return start_x_server(["Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-br", *extra_args], log_path,
                          "Xvfb", wrap)
