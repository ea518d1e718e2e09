#!/usr/bin/env bash
# Figures of MurlaWin.exe under Wine on a virtual display, for the program as
# built at scale 1 and at scale 2 (Scale=2 in its config.ini: four times the
# pixels to draw) and for the free-running loop (MURLA_FREE_RUNNING_LOOP=ON),
# side by side:
#   - processor time over MURLA_BENCH_SECONDS (default 60) while the figure
#     animates on a still perch, as a fraction of one core: the program's
#     process, the Wine server's share, and all processes of the Wine prefix;
#   - the delay from moving the perch to the figure's new position
#     (median, 99th percentile, worst) over MURLA_BENCH_MOVES moves;
#   - the time from starting the program to its first frame on the screen,
#     and to the figure on its perch (Wine's server already runs);
#   - the peak memory (resident set) of the program's process;
#   - wake-ups per second of the program's process (its threads' voluntary
#     context switches) while the perch stands still.
# Not a test: it prints figures and fails only when something cannot run.
# MURLA_BENCH_WINDOWS_DIR and MURLA_BENCH_FREE_DIR choose the two builds'
# folders (default build/windows, the preset's, and build/windows-free-running),
# MURLA_BENCH_WORK_DIR the Wine prefix template's and sessions' (default build).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

windows_dir="${MURLA_BENCH_WINDOWS_DIR:-}"
if [ -z "$windows_dir" ]; then
  windows_dir="$root/build/windows"
  cmake --preset windows >/dev/null
else
  cmake -S "$root" -B "$windows_dir" --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$windows_dir" --target MurlaWin murla_probe --parallel >/dev/null
free_dir="${MURLA_BENCH_FREE_DIR:-$root/build/windows-free-running}"
cmake -S "$root" -B "$free_dir" --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DMURLA_FREE_RUNNING_LOOP=ON >/dev/null
cmake --build "$free_dir" --target MurlaWin --parallel >/dev/null
work_dir="${MURLA_BENCH_WORK_DIR:-$root/build}"
mkdir -p "$work_dir"

exec python3 - "$root" "$windows_dir/src/win32/MurlaWin.exe" "$free_dir/src/win32/MurlaWin.exe" \
  "$windows_dir/tests/e2e/probe/murla_probe.exe" "$work_dir" <<'PY'
import os, random, statistics, sys, time

root, built_exe, free_exe, probe_exe, work_dir = sys.argv[1:6]
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
sys.path.insert(0, os.path.join(root, "tests", "harness"))
sys.path.insert(0, os.path.join(root, "bench"))
from procstats import cpu_seconds, peak_memory_mib, prefix_processes, wakeups
import winesession
import xgrab

SECONDS = float(os.environ.get("MURLA_BENCH_SECONDS", "60"))
MOVES = int(os.environ.get("MURLA_BENCH_MOVES", "300"))


def measure(exe, scale=1):
    template = winesession.ensure_template(os.path.join(work_dir, "wineprefix-template"))
    with winesession.Session(exe, probe_exe, template, work_root=work_dir, name="bench") as s:
        probe = s.probe()
        perch = probe.cmd("window 300 400 640 360 Perch")
        screen = xgrab.Screen(s.display)
        # The figure's first paint lands at the start place (362, 154) or, if
        # the first ticks came first, on the perch (300 + 30 s, 400 - 126 s):
        # watch the part of the screen above the perch that covers both.
        on_perch = (300 + 30 * scale, 400 - 126 * scale)
        left, top = min(362, on_perch[0]), min(154, on_perch[1])
        area = (left, top, max(362, on_perch[0]) + 61 * scale - left, 400 - top)
        blank = bytes(area[2] * area[3] * 3)
        start = time.monotonic()
        s.start_mascot(None if scale == 1 else "[GENERAL]\nScale=%d\n" % scale)
        while screen.grab(*area) == blank and time.monotonic() - start < 60:
            pass
        t_painted = time.monotonic() - start
        screen.close()
        placed = probe.cmd("wait_pos %d %d 60000" % on_perch, timeout=90)
        t_placed = time.monotonic() - start
        if not placed["ok"]:
            raise SystemExit("the figure did not come up on its perch")
        probe.cmd("sleep 2000")

        procs = prefix_processes(s.prefix)
        program = [p for p, cmd in procs.items() if "MurlaWin.exe" in cmd]
        server = [p for p, cmd in procs.items() if "wineserver" in cmd]
        before = {p: cpu_seconds(p) for p in procs}
        woken = sum(wakeups(p) for p in program)
        t0 = time.monotonic()
        time.sleep(SECONDS)  # the probe waits idle meanwhile
        elapsed = time.monotonic() - t0
        after = {p: cpu_seconds(p) for p in procs}
        woken = (sum(wakeups(p) for p in program) - woken) / elapsed
        share = lambda pids: sum(after[p] - before[p] for p in pids) / elapsed

        # Perch moves: the delay until the figure stands on the new place.
        delays = []
        rng = random.Random(1)
        for i in range(MOVES):
            left, top = rng.randrange(0, 600), rng.randrange(200, 600)
            r = probe.cmd("move_wait %s %d %d %d %d 2000" % (perch["id"], left, top, left + 30 * scale,
                                                              top - 126 * scale))
            if r["ok"]:
                delays.append(r["ms"])
            probe.cmd("sleep %d" % rng.randrange(0, 40))
        delays.sort()
        return {
            "program": share(program),
            "server": share(server),
            "all": share(list(procs)),
            "moves": len(delays),
            "p50": statistics.median(delays) if delays else float("nan"),
            "p99": delays[min(len(delays) - 1, int(len(delays) * 0.99))] if delays else float("nan"),
            "max": delays[-1] if delays else float("nan"),
            "painted": t_painted,
            "placed": t_placed,
            "peak": peak_memory_mib(program[0]) if program else float("nan"),
            "wakeups": woken,
        }


print("Measuring the program as built (%.0f s still perch, %d perch moves)..." % (SECONDS, MOVES), flush=True)
built = measure(built_exe)
print("Measuring the program as built at scale 2...", flush=True)
scaled = measure(built_exe, 2)
print("Measuring the free-running loop...", flush=True)
free = measure(free_exe)

rows = [
    ("CPU, program process (x one core)", "program", "%.3f"),
    ("CPU, wineserver share (x one core)", "server", "%.3f"),
    ("CPU, program + wineserver", None, "%.3f"),
    ("CPU, all processes of the prefix", "all", "%.3f"),
    ("perch move -> figure, median (ms)", "p50", "%.2f"),
    ("perch move -> figure, p99 (ms)", "p99", "%.2f"),
    ("perch move -> figure, worst (ms)", "max", "%.2f"),
    ("moves measured", "moves", "%d"),
    ("start -> first frame on the screen (s)", "painted", "%.3f"),
    ("start -> figure on perch (s)", "placed", "%.2f"),
    ("peak memory, program (MiB)", "peak", "%.1f"),
    ("wake-ups per second, program", "wakeups", "%.0f"),
]
print()
print("%-38s %14s %14s %14s" % ("", "as built", "scale 2", "free-running"))
for label, key, fmt in rows:
    runs = (built, scaled, free)
    values = [r["program"] + r["server"] if key is None else r[key] for r in runs]
    print("%-38s %14s %14s %14s" % ((label,) + tuple(fmt % v for v in values)))
ratio = (built["program"] + built["server"]) / max(1e-9, free["program"] + free["server"])
print()
print("program + wineserver, as built / free-running: %.3f (target: at most 0.1)" % ratio)
PY
