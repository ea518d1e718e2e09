#!/usr/bin/env python3
"""A long run of MurlaWin.exe under Wine: prints its GDI objects, USER
objects and memory at the start, every minute and at the end.

    bench/wine_long_run.py [--minutes 10] [--exe ...] [--probe ...] [--helper ...]

For the whole run a thread of the helper (tests/faults/faults_helper.exe)
creates, moves, restacks, hides, shows and destroys windows with title bars
below the mascot, hundreds of times a second, so the figure keeps changing
perch. Every few seconds the churn pauses and the context menu is used
through the X server as a user would (a right-click on the figure, then the
keyboard): fading or sounds flipped, or the About window shown and closed
again. The program must survive all of it, and its figures should stay flat.

Wine's GetGuiResources is a stub (it answers 0), so the GDI objects are
counted in the process's GDI handle table and the USER objects as its
windows; the memory comes from GetProcessMemoryInfo and from /proc.
Not part of the test suite: it takes as long as it is told to.
"""

import argparse
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "faults"))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
import faults_test  # noqa: E402
import menu_support as ms  # noqa: E402
import tools  # noqa: E402
import winesession  # noqa: E402

PERCH = (300, 400, 500, 300)


def proc_status(pid):
    """VmRSS and VmSize in kB, threads and open descriptors of a host process."""
    figures = {}
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("VmRSS", "VmSize", "Threads"):
                    figures[key] = int(value.split()[0])
        figures["fds"] = len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        pass
    return figures


def sample(helper, wine_pid, host_pid):
    g = helper.cmd("gui %d" % wine_pid)
    p = proc_status(host_pid)
    return {
        "gdi_objects": g.get("gdi_table"),
        "gdi_by_type": ",".join("%s:%s" % kv for kv in sorted(g.get("gdi_types", {}).items(), key=lambda kv: int(kv[0]))),
        "windows": g.get("windows"),
        "GetGuiResources_gdi": g.get("gdi"),
        "GetGuiResources_user": g.get("user"),
        "pagefile_kB": g.get("pagefile", 0) // 1024,
        "working_set_kB": g.get("working_set", 0) // 1024,
        "VmRSS_kB": p.get("VmRSS"),
        "VmSize_kB": p.get("VmSize"),
        "threads": p.get("Threads"),
        "fds": p.get("fds"),
    }


def show(label, figures):
    print("%-8s " % label + "  ".join("%s=%s" % (k, v) for k, v in figures.items()), flush=True)


def main():
    build = os.path.join(ROOT, "build", "windows")
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--exe", default=os.path.join(build, "src", "win32", "MurlaWin.exe"))
    parser.add_argument("--probe", default=os.path.join(build, "tests", "e2e", "probe", "murla_probe.exe"))
    parser.add_argument("--helper", default=os.path.join(ROOT, "build", "native", "tests", "faults",
                                                          "faults_helper.exe"))
    parser.add_argument("--work-dir", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()
    for path in (args.exe, args.probe, args.helper):
        if not os.path.exists(path):
            sys.exit("missing: %s" % path)
    missing = tools.missing_tools("wine", "wineboot", "wineserver", "Xvfb", "xdotool", "import")
    if missing:
        sys.exit("missing: %s" % ", ".join(missing))

    template = winesession.ensure_template(os.path.join(args.work_dir, "wineprefix-template"))
    work = os.path.join(args.work_dir, "long-run")
    os.makedirs(work, exist_ok=True)
    counts = {"menus": 0, "menu_missed": 0, "fade_flips": 0, "sound_flips": 0, "about_shown": 0,
              "about_closed": 0, "checks_failed": 0}
    churned = {}
    with winesession.Session(args.exe, args.probe, template, work_root=work, name="long") as session:
        probe = session.probe()
        helper = faults_test.Helper(session, args.helper)
        probe.cmd("window %d %d %d %d Окно" % PERCH)
        session.start_mascot("[GENERAL]\nAlphaBlending=0\nSoundsEnable=0\n")
        m = probe.cmd("wait_mascot 30000", timeout=60)
        if not m.get("found"):
            sys.exit("the mascot did not start")
        wine_pid, host_pid = m["pid"], session.mascot.pid
        probe.cmd("wait_pos %d %d 5000" % (PERCH[0] + 30, PERCH[1] - 126), timeout=60)
        probe.cmd("sleep 2000")
        start = sample(helper, wine_pid, host_pid)
        show("start", start)

        began = time.monotonic()
        end = began + args.minutes * 60
        next_report = began + 60
        fade = False
        step = 0
        while time.monotonic() < end and session.mascot.poll() is None:
            helper.cmd("churn start 10 1")
            time.sleep(min(4.0, max(0.0, end - time.monotonic())))
            stats = helper.cmd("churn stop", timeout=120)
            for key, value in stats.items():
                if key != "ok":
                    churned[key] = churned.get(key, 0) + value
            if session.mascot.poll() is not None:
                break
            # With the churn stopped the mascot goes back to the stable perch.
            probe.cmd("wait_pos %d %d 3000" % (PERCH[0] + 30, PERCH[1] - 126), timeout=60)
            action = step % 3
            step += 1
            command = [(1, "Down Return"), (2, "Down Down Return"), (5, "Down Down Down Down Return")][action]
            if not faults_test.choose_by_keys(session, probe, helper, command[1]):
                counts["menu_missed"] += 1
                continue
            counts["menus"] += 1
            if action == 0:
                fade = not fade
                ok = ms.wait_for(lambda: probe.cmd("mascot")["layered"]["flags"] == (3 if fade else 1), 5)
                counts["fade_flips"] += 1
                counts["checks_failed"] += 0 if ok else 1
            elif action == 1:
                counts["sound_flips"] += 1
            else:
                if ms.wait_for(lambda: helper.cmd("shown_class TForm2")["count"] == 1, 5):
                    counts["about_shown"] += 1
                probe.cmd("sleep 500")
                helper.cmd("close_class TForm2")
                if ms.wait_for(lambda: helper.cmd("shown_class TForm2")["count"] == 0, 5):
                    counts["about_closed"] += 1
            if time.monotonic() >= next_report:
                show("%.0f min" % ((time.monotonic() - began) / 60), sample(helper, wine_pid, host_pid))
                next_report += 60

        alive = session.mascot.poll() is None
        if alive:
            probe.cmd("sleep 2000")
            final = sample(helper, wine_pid, host_pid)
            show("end", final)
        print("ran %.1f min; program alive at the end: %s" % ((time.monotonic() - began) / 60, alive))
        print("churn: " + "  ".join("%s=%d" % kv for kv in sorted(churned.items())))
        print("menu: " + "  ".join("%s=%d" % kv for kv in counts.items()))
        if alive:
            for key in start:
                if isinstance(start[key], int) and isinstance(final[key], int):
                    print("  %-22s start %10d  end %10d  change %+d" % (key, start[key], final[key],
                                                                       final[key] - start[key]))
            probe.cmd("keys down f12 ctrl shift")
            gone = probe.cmd("wait_gone 5000", timeout=60)["gone"]
            probe.cmd("keys up f12 ctrl shift")
            try:
                code = session.mascot.wait(20)
            except subprocess.TimeoutExpired:
                code = None
            print("closed by Ctrl+Shift+F12: %s, exit code %s" % (gone, code))
        return 0 if alive else 1


if __name__ == "__main__":
    sys.exit(main())
