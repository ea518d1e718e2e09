#!/usr/bin/env python3
"""The sway window source's cost and delay (not a test: it prints figures).

Sway sends no event when a floating window moves, so the source asks for the
tree every SwaySource::kPollMs while a window is shown. On headless Sway with
one tiled and one floating native window, murla_list_windows (the source and
nothing else) is measured: processor time and wake-ups at rest, for the
source and for sway; then the floating window is moved N times at random
moments over sway's IPC and the delay from each command to the list that
shows the window at its new place is taken.

    bench/sway_source_bench.py BUILD_DIR [--moves 200]
"""

import argparse
import json
import os
import random
import socket
import statistics
import struct
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import compositors  # noqa: E402
import procstats  # noqa: E402

WINDOW = os.path.join(ROOT, "tests", "wayland_rules", "gtk_window.py")


def switches(pid):
    counts = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                key, value = line.split(":")
                counts[key] = int(value)
    return counts.get("voluntary_ctxt_switches", 0) + counts.get("nonvoluntary_ctxt_switches", 0)


class Ipc:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)

    def command(self, text):
        payload = text.encode()
        self.sock.sendall(b"i3-ipc" + struct.pack("=II", len(payload), 0) + payload)
        header = b""
        while len(header) < 14:
            header += self.sock.recv(14 - len(header))
        size = struct.unpack("=I", header[6:10])[0]
        body = b""
        while len(body) < size:
            body += self.sock.recv(size - len(body))
        return body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--moves", type=int, default=200)
    parser.add_argument("--rest", type=float, default=10.0)
    args = parser.parse_args()
    tool = os.path.join(args.build_dir, "src", "wayland", "murla_list_windows")
    with compositors.start_sway(tag="murla-w1") as desk:
        env = desk.client_env()
        windows = []
        for app in ("tiled", "floater"):
            w = subprocess.Popen(["/usr/bin/python3", WINDOW, app, app, "400", "300"], env=env,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            w.stdout.readline()
            windows.append(w)
        desk.msg("[app_id=floater] floating enable, move absolute position 300 300")
        sway_pid = desk.procs[-1].pid
        time.sleep(1.0)
        s0, sc0 = procstats.cpu_seconds(sway_pid), switches(sway_pid)
        time.sleep(args.rest)
        s1, sc1 = procstats.cpu_seconds(sway_pid), switches(sway_pid)
        print("sway alone at rest, %.0f s: %.4f core, %.1f wake-ups/s"
              % (args.rest, (s1 - s0) / args.rest, (sc1 - sc0) / args.rest))
        lister = subprocess.Popen([tool, "sway"], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        lines = []
        seen = threading.Condition()

        def read():
            for line in lister.stdout:
                with seen:
                    lines.append((time.monotonic(), line))
                    seen.notify_all()

        threading.Thread(target=read, daemon=True).start()
        time.sleep(2.0)

        c0, s0, w0, sc0 = (procstats.cpu_seconds(lister.pid), procstats.cpu_seconds(sway_pid),
                           switches(lister.pid), switches(sway_pid))
        time.sleep(args.rest)
        c1, s1, w1, sc1 = (procstats.cpu_seconds(lister.pid), procstats.cpu_seconds(sway_pid),
                           switches(lister.pid), switches(sway_pid))
        print("at rest, %.0f s: source %.4f core, %.1f wake-ups/s; sway %.4f core, %.1f wake-ups/s"
              % (args.rest, (c1 - c0) / args.rest, (w1 - w0) / args.rest, (s1 - s0) / args.rest,
                 (sc1 - sc0) / args.rest))
        sys.stdout.flush()

        ipc = Ipc(desk.swaysock)
        delays = []
        rng = random.Random(1)
        c0, s0, t0 = procstats.cpu_seconds(lister.pid), procstats.cpu_seconds(sway_pid), time.monotonic()
        for i in range(args.moves):
            x, y = 200 + (i % 2) * 100 + rng.randrange(50), 250 + rng.randrange(50)
            time.sleep(rng.uniform(0.02, 0.1))
            with seen:
                start_index = len(lines)
            sent = time.monotonic()
            ipc.command("[app_id=floater] move absolute position %d %d" % (x, y))
            deadline = sent + 5
            found = None
            with seen:
                while found is None and time.monotonic() < deadline:
                    for at, line in lines[start_index:]:
                        listed = json.loads(line)["windows"]
                        if any(w["frame"][0] == x and w["frame"][1] == y for w in listed):
                            found = at
                            break
                    else:
                        seen.wait(0.5)
            if found is not None:
                delays.append((found - sent) * 1000)
        span = time.monotonic() - t0
        c1, s1 = procstats.cpu_seconds(lister.pid), procstats.cpu_seconds(sway_pid)
        delays.sort()
        print("while moving (%d moves in %.1f s): source %.4f core, sway %.4f core"
              % (args.moves, span, (c1 - c0) / span, (s1 - s0) / span))
        if delays:
            p99 = delays[min(len(delays) - 1, int(len(delays) * 0.99))]
            print("move seen after (ms): median %.1f, p99 %.1f, max %.1f; %d of %d seen"
                  % (statistics.median(delays), p99, delays[-1], len(delays), args.moves))
        lister.stdin.close()
        lister.wait(10)
        for w in windows:
            w.kill()
            w.wait()


main()
