#!/usr/bin/env python3
"""murla on GNOME Shell at rest (not a test: it prints figures).

On headless GNOME Shell 43 with murla's extension and one native window,
the Shell's processor time and wake-ups are measured alone, then with murla
sitting on the window (the extension attached, the figure shown), with
murla's own beside them.

    bench/gnome_rest_bench.py build/linux/src/x11/murla [--rest 20]
"""

import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
sys.path.insert(0, os.path.join(ROOT, "tests", "wayland"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import run_gnome  # noqa: E402
from procstats import usage  # noqa: E402


def shell_pid(desk):
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                          "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                          "org.gnome.Shell"], env=desk.env, stdout=subprocess.PIPE, text=True, check=True).stdout
    return int(out.strip("()\n, ").split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("murla")
    parser.add_argument("--rest", type=float, default=20.0)
    args = parser.parse_args()
    args.murla = os.path.abspath(args.murla)
    work = "/tmp/murla-gnome-bench"
    os.makedirs(work, exist_ok=True)
    desk = run_gnome.Desktop(args, work)
    try:
        frame = desk.open("Perch", [300, 400, 800, 700])
        pid = shell_pid(desk)
        print("GNOME Shell 43, headless, one native window; %.0f s at rest each" % args.rest)
        print("  the Shell alone (extension loaded, idle): %.4f core, %.1f wake-ups/s" % usage(pid, args.rest))
        desk.start_murla()
        seen, ok = desk.wait_figure(run_gnome.on_frame(frame))
        if not ok:
            raise SystemExit("the figure did not sit (seen %r)" % (seen,))
        cpu, wake = usage(desk.murla.pid, args.rest)
        shell = usage(pid, args.rest)
        print("  with murla sitting: murla %.4f core, %.1f wake-ups/s; the Shell %.4f core, %.1f wake-ups/s"
              % (cpu, wake, shell[0], shell[1]))
    finally:
        desk.close()


if __name__ == "__main__":
    main()
