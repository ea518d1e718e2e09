#!/usr/bin/env python3
"""The Wayland window sources' cost and delay (not a test: it prints figures).

On headless Sway and KWin, each with one tiled (Sway) and one floating
native window, murla_list_windows (the source and nothing else) is measured:
processor time and wake-ups at rest, for the source and for the compositor
(alone first, then with the source); then the floating window is moved N
times at random moments and the delay from each move to the list that shows
it is taken.

- Sway tells no moves, so its source asks for the tree every
  SwaySource::kPollMs while a window is shown; a move is a command on sway's
  IPC socket, timed from its sending.
- KWin's script sends every move; a move is made by a KWin script on a timer,
  timed by KWin's wall clock at the move against the wall clock at which the
  source's list arrived.

    bench/wayland_sources_bench.py BUILD_DIR [--moves 200] [--rest 10] [--only sway|kwin]
"""

import argparse
import json
import os
import random
import re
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
from procstats import switches, usage  # noqa: E402

WINDOW = os.path.join(ROOT, "tests", "wayland_rules", "gtk_window.py")


class Lister:
    def __init__(self, tool, kind, env):
        self.proc = subprocess.Popen([tool, kind], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = []  # (monotonic s, wall us, windows)
        self.seen = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith("{"):
                listed = json.loads(line)
                with self.seen:
                    self.lines.append((time.monotonic(), listed["wall"], listed["windows"]))
                    self.seen.notify_all()

    def first_at(self, x, y, start, deadline):
        """The first list from index `start` on with a window at x, y."""
        with self.seen:
            while time.monotonic() < deadline:
                for entry in self.lines[start:]:
                    if any(w["frame"][0] == x and w["frame"][1] == y for w in entry[2]):
                        return entry
                self.seen.wait(0.5)
        return None

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait(30)


def open_windows(env, names):
    procs = []
    for name in names:
        proc = subprocess.Popen(["/usr/bin/python3", WINDOW, name, name, "400", "300"], env=env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        proc.stdout.readline()
        procs.append(proc)
    return procs


def report_delays(delays, moves):
    delays.sort()
    if not delays:
        print("  no move was seen")
        return
    p99 = delays[min(len(delays) - 1, int(len(delays) * 0.99))]
    print("  move seen after (ms): median %.1f, p99 %.1f, max %.1f; %d of %d moves seen"
          % (statistics.median(delays), p99, delays[-1], len(delays), moves))


def bench_sway(tool, moves, rest):
    print("Sway 1.7 (headless, pixman)")
    with compositors.start_sway() as desk:
        env = desk.client_env()
        windows = open_windows(env, ("tiled", "floater"))
        desk.wait_for_app("floater")
        desk.msg("[app_id=floater] floating enable, move absolute position 300 300")
        pid = desk.procs[-1].pid
        time.sleep(1.0)
        print("  at rest, sway alone: %.4f core, %.1f wake-ups/s" % usage(pid, rest))
        lister = Lister(tool, "sway", env)
        time.sleep(2.0)
        c0, s0 = procstats.cpu_seconds(lister.proc.pid), procstats.cpu_seconds(pid)
        w0, sw0 = switches(lister.proc.pid), switches(pid)
        time.sleep(rest)
        print("  at rest: source %.4f core, %.1f wake-ups/s; sway %.4f core, %.1f wake-ups/s"
              % ((procstats.cpu_seconds(lister.proc.pid) - c0) / rest, (switches(lister.proc.pid) - w0) / rest,
                 (procstats.cpu_seconds(pid) - s0) / rest, (switches(pid) - sw0) / rest))
        ipc = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        ipc.connect(desk.swaysock)
        rng = random.Random(1)
        delays = []
        c0, s0, t0 = procstats.cpu_seconds(lister.proc.pid), procstats.cpu_seconds(pid), time.monotonic()
        for i in range(moves):
            x, y = 200 + (i % 2) * 100 + rng.randrange(50), 250 + rng.randrange(50)
            time.sleep(rng.uniform(0.02, 0.1))
            with lister.seen:
                start = len(lister.lines)
            payload = ("[app_id=floater] move absolute position %d %d" % (x, y)).encode()
            sent = time.monotonic()
            ipc.sendall(b"i3-ipc" + struct.pack("=II", len(payload), 0) + payload)
            header = b""
            while len(header) < 14:
                header += ipc.recv(14 - len(header))
            left = struct.unpack("=I", header[6:10])[0]
            while left:
                left -= len(ipc.recv(left))
            seen = lister.first_at(x, y, start, sent + 5)
            if seen is not None:
                delays.append((seen[0] - sent) * 1000)
        span = time.monotonic() - t0
        print("  while moving (%d moves in %.1f s): source %.4f core, sway %.4f core"
              % (moves, span, (procstats.cpu_seconds(lister.proc.pid) - c0) / span,
                 (procstats.cpu_seconds(pid) - s0) / span))
        report_delays(delays, moves)
        lister.stop()
        for w in windows:
            w.kill()
            w.wait()


MOVER = """
var target = null;
var all = workspace.clientList();
for (var i = 0; i < all.length; i++)
    if (all[i].caption === "floater") target = all[i];
var n = 0;
var timer = new QTimer();
timer.singleShot = true;
timer.timeout.connect(function () {
    if (n >= %(moves)d) return;
    var x = 200 + (n %% 2) * 100 + Math.floor(Math.random() * 50), y = 250 + Math.floor(Math.random() * 50);
    n++;
    print("murla-move " + x + " " + y + " " + Date.now());
    target.frameGeometry = {x: x, y: y, width: 400, height: 300};
    timer.interval = 20 + Math.floor(Math.random() * 80);
    timer.start();
});
timer.interval = 100;
timer.start();
"""


def bench_kwin(tool, moves, rest):
    print("KWin 5.27 (headless, virtual, llvmpipe)")
    with compositors.start_kwin() as desk:
        env = desk.client_env()
        windows = open_windows(env, ("floater",))
        pid = desk.procs[-1].pid
        time.sleep(1.0)
        print("  at rest, KWin alone: %.4f core, %.1f wake-ups/s" % usage(pid, rest))
        lister = Lister(tool, "kwin", env)
        time.sleep(2.0)
        c0, s0 = procstats.cpu_seconds(lister.proc.pid), procstats.cpu_seconds(pid)
        w0, sw0 = switches(lister.proc.pid), switches(pid)
        time.sleep(rest)
        print("  at rest: source %.4f core, %.1f wake-ups/s; KWin %.4f core, %.1f wake-ups/s"
              % ((procstats.cpu_seconds(lister.proc.pid) - c0) / rest, (switches(lister.proc.pid) - w0) / rest,
                 (procstats.cpu_seconds(pid) - s0) / rest, (switches(pid) - sw0) / rest))
        c0, s0, t0 = procstats.cpu_seconds(lister.proc.pid), procstats.cpu_seconds(pid), time.monotonic()
        desk.run_script(MOVER % {"moves": moves})
        pattern = re.compile(r"murla-move (\d+) (\d+) (\d+)")
        made = []
        deadline = time.monotonic() + 60 + moves * 0.2
        while len(made) < moves and time.monotonic() < deadline:
            made = pattern.findall(desk.log())
            time.sleep(0.5)
        time.sleep(1.0)
        span = time.monotonic() - t0
        print("  while moving (%d moves in %.1f s): source %.4f core, KWin %.4f core"
              % (moves, span, (procstats.cpu_seconds(lister.proc.pid) - c0) / span,
                 (procstats.cpu_seconds(pid) - s0) / span))
        delays = []
        with lister.seen:
            lines = list(lister.lines)
        for x, y, when in made:
            x, y, when = int(x), int(y), int(when)
            for _, wall, listed in lines:
                if wall // 1000 >= when and any(w["frame"][0] == x and w["frame"][1] == y for w in listed):
                    delays.append(wall / 1000.0 - when)
                    break
        report_delays(delays, moves)
        lister.stop()
        for w in windows:
            w.kill()
            w.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--moves", type=int, default=200)
    parser.add_argument("--rest", type=float, default=10.0)
    parser.add_argument("--only", choices=("sway", "kwin"))
    args = parser.parse_args()
    tool = os.path.join(os.path.abspath(args.build_dir), "src", "wayland", "murla_list_windows")
    if args.only in (None, "sway"):
        bench_sway(tool, args.moves, args.rest)
    if args.only in (None, "kwin"):
        bench_kwin(tool, args.moves, args.rest)


main()
