"""Starts a private Xvfb server: the display number comes back through
-displayfd, so parallel tests never pick the same one. Used by the Wine
session, the X11 session, scripts/run and the benchmarks."""

import os
import select
import subprocess
import time


def start_xvfb(screen="1280x1024x24", log_path=os.devnull, extra_args=()):
    """Starts Xvfb with one screen of that size; returns (process, ":N")."""
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
                             "-br", *extra_args], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=open(log_path, "wb"))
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
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + number.decode().strip()
