"""The figures of bench/wine_wake.sh (which builds the two programs first):
wine_wake.py ROOT EVENTS_EXE POLLING_EXE PROBE_EXE WORK_DIR."""

import contextlib
import os
import random
import statistics
import sys
import time

root, events_exe, polling_exe, probe_exe, work_dir = sys.argv[1:6]
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
sys.path.insert(0, os.path.join(root, "tests", "harness"))
sys.path.insert(0, os.path.join(root, "bench"))
from procstats import cpu_seconds, prefix_processes, wakeups  # noqa: E402
import behaviours  # noqa: E402
import winesession  # noqa: E402

SECONDS = float(os.environ.get("MURLA_BENCH_SECONDS", "30"))
GLIDE = float(os.environ.get("MURLA_BENCH_GLIDE", "10"))
MOVES = int(os.environ.get("MURLA_BENCH_MOVES", "200"))
KEYS = int(os.environ.get("MURLA_BENCH_KEYS", "200"))
WINES = os.environ.get("MURLA_BENCH_WINES", "wine8 wine10").split()
STEP_MS = 20
PERCH = (300, 400, 640, 360)


def sample(prefix, seconds, during=None):
    """Wake-ups a second and processor time (x one core) of the program and
    of the wineserver over `seconds`, or while during() runs."""
    procs = prefix_processes(prefix)
    groups = {
        "program": [p for p, cmd in procs.items() if "MurlaWin.exe" in cmd],
        "server": [p for p, cmd in procs.items() if "wineserver" in cmd],
    }
    before = {p: (cpu_seconds(p), wakeups(p)) for p in procs}
    t0 = time.monotonic()
    if during:
        during()
    else:
        time.sleep(seconds)
    elapsed = time.monotonic() - t0
    after = {p: (cpu_seconds(p), wakeups(p)) for p in procs}
    out = {"elapsed": elapsed}
    for name, pids in groups.items():
        if not pids:
            out[name] = (float("nan"), float("nan"))
            continue
        out[name] = (sum(after[p][1] - before[p][1] for p in pids) / elapsed,
                     sum(after[p][0] - before[p][0] for p in pids) / elapsed)
    return out


def measure(wine, exe):
    """The figures of one program (None: the baseline, no program) under one Wine."""
    template = winesession.ensure_template(os.path.join(work_dir, winesession.template_name(
        None if wine == "wine8" else wine)))
    with winesession.Session(exe or events_exe, probe_exe, template, work_root=work_dir, name="bench") as s:
        probe = s.probe()
        perch = probe.cmd("window %d %d %d %d Perch" % PERCH)
        result = {}
        if exe is None:
            probe.cmd("sleep 2000")
            result["rest"] = sample(s.prefix, SECONDS)
            return result
        s.start_mascot(behaviours.QUIET)
        at = behaviours.on_perch(perch["rect"])
        if not probe.cmd("wait_pos %d %d 60000" % at, timeout=90)["ok"]:
            raise SystemExit("the figure did not come up on its perch under %s" % wine)
        probe.cmd("sleep 2000")
        result["rest"] = sample(s.prefix, SECONDS)
        steps = int(GLIDE * 1000 / STEP_MS)

        def glide():
            # Right and back, so that the perch ends where it started.
            probe.cmd("glide %d 4 0 %d %d" % (perch["id"], steps // 2, STEP_MS), timeout=GLIDE * 3 + 60)
            probe.cmd("glide %d -4 0 %d %d" % (perch["id"], steps // 2, STEP_MS), timeout=GLIDE * 3 + 60)

        result["moving"] = sample(s.prefix, None, glide)

        def typing():
            # Keys that are not the chord's, into another program's window.
            for _ in range(KEYS):
                probe.cmd("keys down a")
                probe.cmd("keys up a")

        probe.cmd("activate %d" % perch["id"])
        typed = sample(s.prefix, None, typing)
        result["per key"] = typed["program"][0] * typed["elapsed"] / (2 * KEYS)
        rest_rate = result["rest"]["program"][0]
        result["per key, less rest"] = (typed["program"][0] - rest_rate) * typed["elapsed"] / (2 * KEYS)
        delays = []
        rng = random.Random(1)
        for _ in range(MOVES):
            left, top = rng.randrange(0, 600), rng.randrange(200, 600)
            r = probe.cmd("move_wait %d %d %d %d %d 3000" % ((perch["id"], left, top) + behaviours.on_perch(
                [left, top])), timeout=60)
            if r["ok"]:
                delays.append(r["ms"])
            probe.cmd("sleep %d" % rng.randrange(0, 40))
        delays.sort()
        result["moves"] = len(delays)
        result["p50"] = statistics.median(delays) if delays else float("nan")
        result["p99"] = delays[min(len(delays) - 1, int(len(delays) * 0.99))] if delays else float("nan")
        result["said"] = " ".join(s.loop_said()) or "-"
        return result


def in_wine(wine, work):
    if wine == "wine8":
        return work()
    with winesession.WineRoot(wine, [root, work_dir, os.path.dirname(events_exe), os.path.dirname(polling_exe),
                                     os.path.dirname(probe_exe)]):
        return work()


columns = []
for wine in WINES:
    for label, exe in (("no program", None), ("polling", polling_exe), ("as built", events_exe)):
        print("Measuring %s under %s (%.0f s at rest, %.0f s gliding, %d moves)..." % (label, wine, SECONDS, GLIDE,
                                                                                       MOVES), flush=True)
        columns.append(("%s %s" % (wine, label), in_wine(wine, lambda: measure(wine, exe))))

nan = float("nan")
rows = [
    ("at rest: program wake-ups/s", lambda r: r["rest"]["program"][0], "%.1f"),
    ("at rest: program CPU (x one core)", lambda r: r["rest"]["program"][1], "%.4f"),
    ("at rest: wineserver wake-ups/s", lambda r: r["rest"]["server"][0], "%.1f"),
    ("at rest: wineserver CPU", lambda r: r["rest"]["server"][1], "%.4f"),
    ("gliding: program wake-ups/s", lambda r: r.get("moving", {}).get("program", (nan, nan))[0], "%.1f"),
    ("gliding: program CPU", lambda r: r.get("moving", {}).get("program", (nan, nan))[1], "%.4f"),
    ("gliding: wineserver wake-ups/s", lambda r: r.get("moving", {}).get("server", (nan, nan))[0], "%.1f"),
    ("gliding: wineserver CPU", lambda r: r.get("moving", {}).get("server", (nan, nan))[1], "%.4f"),
    ("follow delay p50 (ms)", lambda r: r.get("p50", nan), "%.2f"),
    ("follow delay p99 (ms)", lambda r: r.get("p99", nan), "%.2f"),
    ("moves followed", lambda r: r.get("moves", nan), "%s"),
    ("typing: program wake-ups a key event", lambda r: r.get("per key", nan), "%.2f"),
    ("  less the rest's", lambda r: r.get("per key, less rest", nan), "%.2f"),
    ("the loop said", lambda r: r.get("said", ""), "%s"),
]
print()
width = max(18, max(len(name) for name, _ in columns) + 1)
print("%-34s" % "" + "".join("%*s" % (width, name) for name, _ in columns))
for label, get, fmt in rows:
    cells = []
    for _, r in columns:
        with contextlib.suppress(Exception):
            cells.append(fmt % get(r))
            continue
        cells.append("")
    print("%-34s" % label + "".join("%*s" % (width, cell) for cell in cells))
