#!/usr/bin/env python3
"""Side by side, in one run: the native X11 program, the Windows program
under Wine, and oneko (a small native X11 pet) as a reference.

    linux_cpu.py --murla MURLA --helper X11_HELPER --exe MurlaWin.exe --probe murla_probe.exe --work-dir DIR

For each it prints
  - processor time over MURLA_BENCH_SECONDS (default 60) while the figure
    animates on a still perch, as a fraction of one core (for Wine: the
    program plus the Wine server's share), with the wake-ups per second
    (voluntary context switches of all its threads) and the processor time
    per wake-up;
  - the delay from the perch's move to the figure's new place, median and
    99th percentile, over MURLA_BENCH_MOVES moves (oneko follows the cursor,
    not a window: not measured);
  - the time from starting it to its window on the screen, and to the
    figure on its perch;
  - resident and private memory (pages no other process maps) at the end,
    and the peak resident set.
The native program is measured three times, each in a session of its own:
with fading off and the cursor away from the figure, with fading on and the
cursor away, and with fading on while the cursor circles over the figure
(a hundred moves a second, one turn a second, in and out of the figure's
sides: the fade walks down and up all the time; during the perch moves the
cursor keeps circling where the figure first sat).
The native program runs on Xvfb with Openbox, MurlaWin.exe as the Wine tests
run it (Xvfb, Wine drawing its own frames). Not a test: it prints figures and
fails only when something cannot run. Goals for the native program on a
still perch, fading on or off: at most 5 wake-ups a second, no more
processor time than oneko, p99 follow at most 8 ms, private memory at most
15 MiB. MURLA_BENCH_ONLY (e.g. "native,oneko") measures only those.

On headless Sway and KWin (tests/wayland's desktops, native GTK windows) the
native program is measured the same way, fading off: at rest on a still
floating window, then WAYLAND_MOVES moves of that window. A move's delay runs
from the move's command (sway: `move absolute position`; KWin: a script
setting the frame, loaded over D-Bus) to the first look that shows the figure at its
new place (a look takes the one row of the figure that every frame shares,
where it should be: grim on Sway, ScreenShot2's CaptureArea on KWin); the
time one look takes is printed beside it: the delay is only as fine as that.
Sway tells no floating moves, so its figure is the source's polling.
"""

import argparse
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "x11"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "wayland"))
import procstats  # noqa: E402
import run_e2e  # noqa: E402
import run_wayland  # noqa: E402
from lineclient import LineClient  # noqa: E402
import winesession  # noqa: E402
import x11session  # noqa: E402

SECONDS = float(os.environ.get("MURLA_BENCH_SECONDS", "60"))
MOVES = int(os.environ.get("MURLA_BENCH_MOVES", "300"))
# On Wayland the figure is found on screen captures, each a few or many
# milliseconds: fewer moves, and the delay is only as fine as a capture.
WAYLAND_MOVES = int(os.environ.get("MURLA_BENCH_WAYLAND_MOVES", "40"))
QUIET = "[GENERAL]\nSoundsEnable=0\n"
FADING = "[GENERAL]\nAlphaBlending=1\nSoundsEnable=0\n"
# The native program's runs: name, settings, whether the cursor circles.
NATIVE_RUNS = (("still", QUIET, False), ("still, fading", FADING, False), ("circling, fading", FADING, True))
NAN = float("nan")


def percentiles(delays):
    delays = sorted(delays)
    if not delays:
        return NAN, NAN
    return statistics.median(delays), delays[min(len(delays) - 1, int(len(delays) * 0.99))]


def switches(pid):
    """Voluntary context switches of the process's threads so far: its
    wake-ups (each sleep, and each wait for a reply of the X server)."""
    return procstats.wakeups(pid)


def circle(session, cx, cy, seconds, radius=40):
    """One xdotool that moves the cursor round (cx, cy) a hundred times a
    second, a turn a second, for `seconds`; ended by the caller."""
    steps = []
    for i in range(int(seconds * 100)):
        angle = 2 * math.pi * (i % 100) / 100
        steps += ["mousemove", str(int(cx + radius * math.cos(angle))), str(int(cy + radius * math.sin(angle))),
                  "sleep", "0.01"]
    return session.spawn(["xdotool"] + steps)


def cpu_share(pids, seconds):
    """Processor time as a share of one core and wake-ups per second, summed
    over the processes, while they are left alone for `seconds`."""
    before = {p: (procstats.cpu_seconds(p), switches(p)) for p in pids}
    t0 = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    cpu = sum(procstats.cpu_seconds(p) - before[p][0] for p in pids) / elapsed
    wakes = sum(switches(p) - before[p][1] for p in pids) / elapsed
    return {"cpu": cpu, "wakes": wakes, "per_wake": cpu / wakes * 1e6 if wakes > 0 else NAN}


def moves(send, place):
    """MOVES random perch moves; send(left, top, mascot_left, mascot_top)
    answers the helper's or probe's move_wait."""
    delays = []
    rng = random.Random(1)
    for _ in range(MOVES):
        left, top = rng.randrange(0, 600), rng.randrange(200, 600)
        r = send(left, top, *place(left, top))
        if r.get("ok"):
            delays.append(r["ms"])
        time.sleep(rng.randrange(0, 40) / 1000.0)
    return delays


def measure_native(args, config=QUIET, circling=False):
    with x11session.X11Session(args.helper, args.murla, work_root=args.work_dir, name="bench") as s:
        helper = s.helper()
        perch = helper.window(300, 400, 640, 360, "Perch")
        left, top = perch["rect"][:2]
        s.xdotool("mousemove", 5, 5)  # away from the figure
        start = time.monotonic()
        s.start_murla(config)
        shown = helper.cmd("wait_mascot 30000", timeout=60)
        t_shown = time.monotonic() - start
        placed = helper.cmd("wait_pos %d %d 30000" % (left + 30, top - 126), timeout=60)
        t_placed = time.monotonic() - start
        if not shown.get("viewable") or not placed["ok"]:
            raise SystemExit("the native program did not come up on its perch: %r" % placed)
        mover = None
        if circling:
            fx, fy = run_e2e.body_pixel(ROOT)
            mover = circle(s, left + 30 + fx, top - 126 + fy, SECONDS + MOVES * 0.1 + 30)
        time.sleep(2)
        idle = cpu_share([s.murla.pid], SECONDS)
        delays = moves(lambda x, y, mx, my: helper.cmd("move_wait %d %d %d %d %d 2000" % (perch["id"], x, y, mx, my)),
                       lambda x, y: (x + 30, y - 126))
        if mover is not None:
            mover.terminate()
            mover.wait()
        mem = procstats.memory_mib(s.murla.pid)
        p50, p99 = percentiles(delays)
        return {**idle, "p50": p50, "p99": p99, "moves": len(delays), "shown": t_shown, "placed": t_placed, **mem}


def measure_wine(args):
    template = winesession.ensure_template(args.wine_template or os.path.join(args.work_dir, "wineprefix-template"))
    with winesession.Session(args.exe, args.probe, template, work_root=args.work_dir, name="bench") as s:
        probe = s.probe()
        perch = probe.cmd("window 300 400 640 360 Perch")
        start = time.monotonic()
        s.start_mascot(QUIET)
        shown = probe.cmd("wait_mascot 60000", timeout=90)
        t_shown = time.monotonic() - start
        placed = probe.cmd("wait_pos 330 274 60000", timeout=90)
        t_placed = time.monotonic() - start
        if not shown.get("found") or not placed["ok"]:
            raise SystemExit("MurlaWin.exe did not come up on its perch: %r" % placed)
        probe.cmd("sleep 2000")
        procs = procstats.prefix_processes(s.prefix)
        program = [p for p, cmd in procs.items() if "MurlaWin.exe" in cmd]
        server = [p for p, cmd in procs.items() if "wineserver" in cmd]
        idle = cpu_share(program + server, SECONDS)
        delays = moves(lambda x, y, mx, my: probe.cmd("move_wait %s %d %d %d %d 2000" % (perch["id"], x, y, mx, my)),
                       lambda x, y: (x + 30, y - 126))
        mem = procstats.memory_mib(program[0]) if program else {"rss": NAN, "private": NAN, "peak": NAN}
        p50, p99 = percentiles(delays)
        return {**idle, "p50": p50, "p99": p99, "moves": len(delays), "shown": t_shown, "placed": t_placed, **mem}


def measure_oneko(args):
    with x11session.X11Session(args.helper, None, work_root=args.work_dir, name="bench-oneko") as s:
        s.xdotool("mousemove", 600, 500)
        start = time.monotonic()
        # Debian installs it among the games.
        oneko = shutil.which("oneko", path=os.environ.get("PATH", "") + ":/usr/games")
        if oneko is None:
            raise SystemExit("oneko is not installed (Debian: oneko)")
        proc = s.spawn([oneko])
        t_shown = NAN
        while time.monotonic() - start < 30:
            # Its one window is named after the command that started it.
            if s.run(["xdotool", "search", "--onlyvisible", "--name", "oneko"], check=False).strip():
                t_shown = time.monotonic() - start
                break
            time.sleep(0.005)
        time.sleep(5)  # the cat runs to the cursor and settles
        idle = cpu_share([proc.pid], SECONDS)
        mem = procstats.memory_mib(proc.pid)
        return {**idle, "p50": NAN, "p99": NAN, "moves": 0, "shown": t_shown, "placed": NAN, **mem}


def shown_at(desk, place, timeout=10):
    """Whether the figure comes to `place` within `timeout` seconds (one look
    at least). A look takes only the row of the figure that every frame
    shares, where it should be: grim on Sway, ScreenShot2 on KWin (from
    kwin_look.py, which stays open)."""
    needle = desk.needle
    end = time.monotonic() + timeout
    while True:
        if desk.kind == "sway":
            x, y = place[0] + needle.x, place[1] + needle.y
            shot = subprocess.run(["grim", "-g", "%d,%d %dx1" % (x, y, len(needle.rgb) // 3), "-t", "ppm", "-"],
                                  env=desk.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
            if shot.endswith(needle.rgb):
                return True
        else:
            x, y = place[0] + needle.x, place[1] + needle.y
            if desk.looker.cmd("area %d %d %d 1" % (x, y, len(needle.rgb) // 3))["rgb"] == needle.rgb.hex():
                return True
        if time.monotonic() >= end:
            return False


def measure_wayland(args, kind):
    options = argparse.Namespace(murla=args.murla, pointer=args.pointer, source_dir=ROOT)
    work = os.path.join(args.work_dir, "wayland-" + kind)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    desk = run_wayland.Desktop(kind, options, work)
    desk.looker = None
    if kind == "kwin":
        desk.looker = LineClient([run_wayland.GTK_PYTHON, os.path.join(HERE, "kwin_look.py")], desk.env, work,
                                 os.path.join(work, "look.log"))
    try:
        frame = desk.open("Perch", [300, 400, 800, 700])
        start = time.monotonic()
        desk.start_murla(QUIET)
        seen, ok = desk.wait_figure(run_wayland.on_frame(frame), timeout=120)
        t_placed = time.monotonic() - start
        if not ok:
            raise SystemExit("murla on %s did not come up on its perch (seen at %r)" % (kind, seen))
        time.sleep(2)
        idle = cpu_share([desk.murla.pid], SECONDS)
        shots = []
        for _ in range(5):
            t0 = time.monotonic()
            shown_at(desk, run_wayland.on_frame(frame), timeout=0)
            shots.append((time.monotonic() - t0) * 1000)
        delays = []
        rng = random.Random(1)
        for _ in range(WAYLAND_MOVES):
            left, top = rng.randrange(0, 600), rng.randrange(200, 600)
            moved = [left, top, left + 500, top + 300]
            t0 = time.monotonic()
            desk.place("Perch", moved)
            if shown_at(desk, run_wayland.on_frame(moved)):
                delays.append((time.monotonic() - t0) * 1000)
        mem = procstats.memory_mib(desk.murla.pid)
        p50, p99 = percentiles(delays)
        return {**idle, "p50": p50, "p99": p99, "moves": len(delays), "shown": NAN, "placed": t_placed,
                "shot": statistics.median(shots), **mem}
    finally:
        if desk.looker is not None:
            desk.looker.close()
        desk.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--murla", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--pointer", default="", help="the Wayland tests' virtual pointer helper (for Sway)")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--wine-template", help="the initialised Wine prefix to copy (made when missing)")
    args = parser.parse_args()
    os.makedirs(args.work_dir, exist_ok=True)

    print("Each program: %.0f s on a still perch, then %d perch moves." % (SECONDS, MOVES), flush=True)
    results = {}
    only = os.environ.get("MURLA_BENCH_ONLY", "native,wine,oneko,sway,kwin").split(",")
    blank = {key: NAN for key in ("cpu", "wakes", "per_wake", "p50", "p99", "moves", "shown", "placed", "shot", "rss",
                                  "private", "peak")}
    columns = [("native: " + name, "native", lambda a, c=config, m=circling: measure_native(a, c, m))
               for name, config, circling in NATIVE_RUNS]
    columns += [("Wine (+server)", "wine", measure_wine), ("oneko", "oneko", measure_oneko)]
    columns += [("Sway", "sway", lambda a: measure_wayland(a, "sway")),
                ("KWin", "kwin", lambda a: measure_wayland(a, "kwin"))]
    for title, kind, measure in columns:
        if kind not in only:
            results[title] = blank
            continue
        print("Measuring %s..." % title, flush=True)
        results[title] = measure(args)

    rows = [
        ("CPU (x one core)", "cpu", "%.4f"),
        ("  wake-ups per second", "wakes", "%.1f"),
        ("  processor time per wake-up (us)", "per_wake", "%.1f"),
        ("perch move -> figure, median (ms)", "p50", "%.2f"),
        ("perch move -> figure, p99 (ms)", "p99", "%.2f"),
        ("moves measured", "moves", "%d"),
        ("  one look at the figure (ms)", "shot", "%.1f"),
        ("start -> window shown (s)", "shown", "%.3f"),
        ("start -> figure on perch (s)", "placed", "%.3f"),
        ("resident memory (MiB)", "rss", "%.1f"),
        ("private memory (MiB)", "private", "%.1f"),
        ("peak resident memory (MiB)", "peak", "%.1f"),
    ]
    titles = [title for title, _, _ in columns]
    widths = [max(10, len(t)) for t in titles]
    print()
    print("%-36s " % "" + " ".join("%*s" % (w, t) for w, t in zip(widths, titles)))
    for label, key, fmt in rows:
        cells = []
        for title in titles:
            value = results[title].get(key, NAN)
            cells.append("-" if value != value else fmt % value)
        print("%-36s " % label + " ".join("%*s" % (w, c) for w, c in zip(widths, cells)))
    print()
    oneko_cpu = results["oneko"]["cpu"]
    for name in ("still", "still, fading"):
        native = results["native: " + name]
        goals = [
            ("at most 5 wake-ups a second", native["wakes"], 5),
            ("CPU at most oneko's", native["cpu"], oneko_cpu),
            ("p99 follow at most 8 ms", native["p99"], 8),
            ("private memory at most 15 MiB", native["private"], 15),
        ]
        for text, value, limit in goals:
            verdict = "not measured" if value != value or limit != limit else "met" if value <= limit else "MISSED"
            print("native goal (%s), %s: %s" % (name, text, verdict))


if __name__ == "__main__":
    main()
