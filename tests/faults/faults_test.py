#!/usr/bin/env python3
"""Fault tests of MurlaWin.exe under Wine on a virtual X display: a settings
file that cannot be written, a folder with spaces and Cyrillic letters,
perches that vanish under the walk, thousands of windows below the mascot, a
display that changes size, two copies side by side, and what the executable
imports and loads.

    faults_test.py --exe MurlaWin.exe --probe murla_probe.exe --helper faults_helper.exe
                   --fake-dll dwmapi.dll --build-dir DIR TEST

Exit code 77 means skipped (no Wine, Xvfb, xdotool or executable).
"""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "harness"))
import menu_support as ms  # noqa: E402
import outcome  # noqa: E402
import run_e2e  # noqa: E402
import scratch  # noqa: E402
import tools  # noqa: E402
import winesession  # noqa: E402
from checker import Checker, Failure  # noqa: E402
from outcome import SKIP, Skip  # noqa: E402
from winesession import Session  # noqa: E402

PERCH = (300, 400, 500, 300)
MASCOT = (330, 274)  # where the mascot sits on PERCH
MOVED = (420, 520)   # the perch moved here: the mascot goes to (450, 394)
LWA_COLORKEY, LWA_ALPHA = 1, 2
FADE_ON = LWA_COLORKEY | LWA_ALPHA

# Menu commands chosen with the keyboard once the menu is open.
KEYS_N1 = "Down Return"                 # fading
KEYS_N4 = "Down Down Return"            # sounds
KEYS_N7 = "Down Down Down Return"            # start at login
KEYS_N5 = "Down Down Down Down Return"       # About
KEYS_N3 = "Down Down Down Down Down Return"  # close


class Helper(winesession.Probe):
    """faults_helper.exe in the session's Wine, one JSON answer per command."""

    def __init__(self, session, exe):
        self.proc = subprocess.Popen(winesession.wine_tool("wine") + [exe], env=session.env, cwd=session.dir,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=open(os.path.join(session.dir, "helper.log"), "wb"))
        self._buffer = b""
        session.probes.append(self)


def choose_by_keys(session, probe, helper, keys, mascot_rect=None):
    """Right-clicks the figure, waits for the context menu and picks an item
    with the keyboard. Returns whether the menu opened and closed again."""
    left, top = (mascot_rect or probe.cmd("mascot")["rect"])[:2]
    for _ in range(3):
        point = ms.figure_point(session, left, top)
        if point is None:
            continue
        ms.click(session, point[0], point[1], 3)
        if helper.cmd("menu 5000")["shown"]:
            ms.xdo(session, "key", *keys.split())
            return not helper.cmd("menu_gone 5000")["shown"]
    return False


def start_on_perch(session, probe, config, exe=None):
    """Opens the perch, starts the program and waits for it to sit there;
    the mascot's state and the perch's handle."""
    perch = probe.cmd("window %d %d %d %d Окно" % PERCH)
    session.start_mascot(config, exe=exe)
    m = probe.cmd("wait_mascot 30000", timeout=60)
    if not m.get("found"):
        raise Failure("the mascot window did not appear")
    ok, rect = run_e2e.mascot_at(probe, *MASCOT)
    if not ok:
        raise Failure("the mascot did not sit on its perch: %r" % rect)
    return m, perch["id"]


def follows_perch(probe, perch_hwnd, where=MOVED):
    """Moves the perch and waits for the mascot to follow: the ticks go on."""
    r = probe.cmd("move_wait %s %d %d %d %d 5000" % (perch_hwnd, where[0], where[1], where[0] + 30, where[1] - 126),
                  timeout=60)
    return r["ok"]


def folder_state(path):
    """Every entry under path: a small file's bytes, a large one's digest,
    None for a folder."""
    state = {}
    for base, dirs, files in os.walk(path):
        for d in dirs:
            state[os.path.relpath(os.path.join(base, d), path)] = None
        for f in files:
            full = os.path.join(base, f)
            with open(full, "rb") as fh:
                data = fh.read()
            state[os.path.relpath(full, path)] = data if len(data) < 4096 else hashlib.sha256(data).hexdigest()
    return state


def chattr(flag, path):
    return subprocess.run(["chattr", flag, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


# --- The settings file cannot be written ------------------------------------------------

STORED = "[GENERAL]\nAlphaBlending=1\nSoundsEnable=0\n"


def unwritable_case(session, args, config, make_unwritable, undo, fade_at_start):
    """Starts the program with config.ini as given, makes it unwritable,
    flips fading from the menu and checks: the stored values (or the
    defaults) were used, the error box names the file, the program carries
    on with the flip made, and nothing in the folder changed."""
    c = Checker()
    probe = session.probe()
    helper = Helper(session, args.helper)
    config_path = os.path.join(session.app_dir, "config.ini")
    if not make_unwritable("before", config_path):
        raise Skip("config.ini could not be made unwritable here before the start (chattr +i needs a file "
                   "system that supports it)")
    try:
        m, perch_hwnd = start_on_perch(session, probe, config)
        if not make_unwritable("after", config_path):
            raise Skip("config.ini could not be made unwritable here (chattr +i needs a file system that "
                       "supports it; the read-only attribute, the helper's answer above)")
        before = folder_state(session.app_dir)
        c.equal(m["layered"]["flags"], FADE_ON if fade_at_start else LWA_COLORKEY,
                "fading at start-up as stored (or the default)")
        if not choose_by_keys(session, probe, helper, KEYS_N1):
            raise Failure("the context menu did not open on the figure")
        box = probe.cmd("box 10000", timeout=60)
        if c.expect(box["found"], "an error box appears"):
            c.equal(box["title"], "Murlawin", "error box caption")
            c.equal(box["texts"], ["Unable to write to %s." % winesession.windows_path(config_path)], "error box text")
            c.equal(box["buttons"], ["OK"], "error box buttons")
            c.expect(probe.cmd("box_ok")["ok"], "the box closes with OK")
        c.equal(probe.cmd("mascot")["layered"]["flags"], LWA_COLORKEY if fade_at_start else FADE_ON,
                "the flip is made for this run")
        probe.cmd("sleep 300")
        c.equal(folder_state(session.app_dir), before, "the folder and config.ini are unchanged on disk")
        c.equal(session.mascot.poll(), None, "the program is still running")
        c.expect(follows_perch(probe, perch_hwnd), "the program carries on: the mascot follows its perch")
    finally:
        undo(config_path)
    c.done()


def test_settings_immutable_file(session, args):
    """config.ini with stored values, made immutable (chattr +i)."""
    def make(when, path):
        return when == "before" or chattr("+i", path)
    return unwritable_case(session, args, STORED, make, lambda path: chattr("-i", path), True)


def test_settings_readonly_attribute(session, args):
    """config.ini with stored values and the read-only attribute, set from
    inside Wine (SetFileAttributesW)."""
    helper_box = {}

    def make(when, path):
        if when == "before":
            return True
        helper = Helper(session, args.helper)
        helper_box["h"] = helper
        r = helper.cmd("attrib +r %s" % winesession.windows_path(path))
        print("read-only attribute set: %r" % r)
        return r["ok"] and r["attributes"] & 1 == 1

    def undo(path):
        if "h" in helper_box:
            helper_box["h"].cmd("attrib -r %s" % winesession.windows_path(path))
    return unwritable_case(session, args, STORED, make, undo, True)


def test_settings_immutable_folder(session, args):
    """config.ini with stored values in a folder made immutable: no file can
    be made or replaced there."""
    def make(when, path):
        return when == "before" or chattr("+i", os.path.dirname(path))
    return unwritable_case(session, args, STORED, make, lambda path: chattr("-i", os.path.dirname(path)), True)


def test_settings_directory(session, args):
    """config.ini is a folder (with a file in it): the defaults, and the
    folder is left as it is."""
    def make(when, path):
        if when == "before":
            os.makedirs(path)
            with open(os.path.join(path, "keep.txt"), "wb") as f:
                f.write(b"[GENERAL]\r\nAlphaBlending=1\r\n")
        return True
    return unwritable_case(session, args, None, make, lambda path: None, False)


# --- A folder with spaces and Cyrillic letters ---------------------------------------------


def test_cyrillic_folder(session, args):
    """The program in "C:\\Мои программы\\Мурла", started from another current
    folder: it sits on its perch, and a flip writes config.ini beside it."""
    c = Checker()
    probe = session.probe()
    helper = Helper(session, args.helper)
    folder = os.path.join(session.prefix, "drive_c", "Мои программы", "Мурла")
    os.makedirs(folder)
    shutil.copy2(args.exe, os.path.join(folder, "MurlaWin.exe"))
    elsewhere = os.path.join(session.dir, "elsewhere")
    os.makedirs(elsewhere)
    probe.cmd("window %d %d %d %d Окно" % PERCH)
    session.mascot = subprocess.Popen(winesession.wine_tool("wine") + ["C:\\Мои программы\\Мурла\\MurlaWin.exe"],
                                      env=session.env, cwd=elsewhere, stdout=subprocess.DEVNULL,
                                      stderr=open(os.path.join(session.dir, "mascot.log"), "wb"))
    if not probe.cmd("wait_mascot 30000", timeout=60).get("found"):
        raise Failure("the mascot window did not appear")
    ok, rect = run_e2e.mascot_at(probe, *MASCOT)
    c.expect(ok, "the mascot sits on its perch", rect)
    if not choose_by_keys(session, probe, helper, KEYS_N1):
        raise Failure("the context menu did not open on the figure")
    config_path = os.path.join(folder, "config.ini")
    written = ms.wait_for(lambda: os.path.exists(config_path) and ms.read_file(config_path), 5)
    c.equal(written, b"[GENERAL]\r\nAlphaBlending=1\r\n", "config.ini beside the program")
    c.equal(sorted(os.listdir(folder)), ["MurlaWin.exe", "config.ini"], "files in the program's folder")
    c.equal(os.listdir(elsewhere), [], "files in the current folder")
    c.equal(probe.cmd("box 300")["found"], False, "no error box")
    c.done()


# --- The command line -----------------------------------------------------------------------


def test_command_line(session, args):
    """A windowed program, yet it answers on a command line: --version and
    --help to standard output, an unknown option the help to standard error
    with exit status 2; none of them starts the mascot."""
    c = Checker()
    exe = os.path.join(session.app_dir, "MurlaWin.exe")
    shutil.copy2(args.exe, exe)
    cases = [
        (["--version"], 0, "MurlaWin 1.0.0\n", ""),
        (["--help"], 0, "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Murla", ""),
        (["/frobnicate"], 2, "", "--version"),
    ]
    for argv, status, out_part, err_part in cases:
        r = subprocess.run(winesession.wine_tool("wine") + [exe] + argv, env=session.env, cwd=session.app_dir,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        out = r.stdout.decode("utf-8", errors="replace")
        err = r.stderr.decode("utf-8", errors="replace")
        c.equal(r.returncode, status, "%s: exit status" % argv)
        c.expect(out_part in out, "%s: standard output holds %r" % (argv, out_part), out)
        c.expect(err_part in err, "%s: standard error holds %r" % (argv, err_part), err[-500:])
    c.equal(session.probe().cmd("mascot").get("found"), False, "no mascot window")
    c.equal(sorted(os.listdir(session.app_dir)), ["MurlaWin.exe"], "nothing written beside the program")
    c.done()


# --- Start at login: the Run value ------------------------------------------------------

RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"


def run_value(session):
    """The Run value "Murla" as Wine's `reg` reads it back (exported to a
    file, whose UTF-16 keeps the Cyrillic letters that its console output
    loses), or None."""
    out = os.path.join(session.dir, "run.reg")
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(winesession.wine_tool("wine") + ["reg", "export", RUN_KEY, winesession.windows_path(out), "/y"],
                   env=session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    if not os.path.exists(out):
        return None
    with open(out, "rb") as f:
        text = f.read().decode("utf-16")
    for line in text.splitlines():
        if line.startswith('"Murla"="') and line.endswith('"'):
            return line[len('"Murla"="'):-1].replace('\\"', '"').replace("\\\\", "\\")
    return None


def test_autostart_run_value(session, args):
    """The program in "C:\\Мои программы\\Мурла": "Автозапуск" writes the Run
    value with its quoted path, a second choice removes it; a value naming
    another (moved) copy is replaced by one choice; the command held in the
    value starts the mascot."""
    c = Checker()
    probe = session.probe()
    helper = Helper(session, args.helper)
    folder = os.path.join(session.prefix, "drive_c", "Мои программы", "Мурла")
    os.makedirs(folder)
    shutil.copy2(args.exe, os.path.join(folder, "MurlaWin.exe"))
    exe = "C:\\Мои программы\\Мурла\\MurlaWin.exe"
    probe.cmd("window %d %d %d %d Окно" % PERCH)

    def start(command):
        session.mascot = subprocess.Popen(winesession.wine_tool("wine") + command, env=session.env, cwd=session.dir,
                                          stdout=subprocess.DEVNULL,
                                          stderr=open(os.path.join(session.dir, "mascot.log"), "ab"))
        if not probe.cmd("wait_mascot 30000", timeout=60).get("found"):
            raise Failure("the mascot window did not appear")
        ok, rect = run_e2e.mascot_at(probe, *MASCOT)
        if not ok:
            raise Failure("the mascot did not sit on its perch: %r" % rect)

    def choose_n7(what):
        if not choose_by_keys(session, probe, helper, KEYS_N7):
            raise Failure(what + ": the context menu did not open on the figure")

    start([exe])
    c.equal(run_value(session), None, "nothing is registered at start")
    quoted = '"%s"' % exe
    choose_n7("first choice")
    c.equal(ms.wait_for(lambda: run_value(session) == quoted, 20) and run_value(session), quoted,
            "the Run value holds the quoted path")
    choose_n7("second choice")
    c.expect(ms.wait_for(lambda: run_value(session) is None, 20), "the second choice removes the value",
             run_value(session))
    # A copy that was moved: the value names the old place.
    subprocess.run(winesession.wine_tool("wine") + ["reg", "add", RUN_KEY, "/v", "Murla", "/t", "REG_SZ", "/d",
                                                    '"C:\\old\\MurlaWin.exe"', "/f"],
                   env=session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    choose_n7("after the move")
    c.equal(ms.wait_for(lambda: run_value(session) == quoted, 20) and run_value(session), quoted,
            "one choice writes the new path over the old one")
    c.equal(probe.cmd("box 300")["found"], False, "no error box")
    probe.cmd("keys down ctrl shift f12")
    c.expect(probe.cmd("wait_gone 10000")["gone"], "the mascot closes on the chord")
    probe.cmd("keys up ctrl shift f12")
    # What the login does: the command line held in the value, run as it is.
    launched = helper.cmd("start_run_value")
    if c.expect(launched.get("started"), "the command in the Run value starts", launched):
        if not probe.cmd("wait_mascot 30000", timeout=60).get("found"):
            raise Failure("the mascot started from the Run value did not appear")
        ok, rect = run_e2e.mascot_at(probe, *MASCOT)
        c.expect(ok, "the mascot started from the Run value sits on its perch", rect)
    c.done()


# --- Perches that vanish under the walk ----------------------------------------------------


def test_perch_churn(session, args):
    """Windows with title bars created, moved, restacked, hidden and
    destroyed as fast as Wine allows below the mascot, until hundreds have come and gone: the program
    survives, keeps ticking and sits on its perch again afterwards."""
    c = Checker()
    probe = session.probe()
    helper = Helper(session, args.helper)
    m, perch_hwnd = start_on_perch(session, probe, run_e2e.QUIET)
    helper.cmd("churn start 12 0")
    # However fast the machine: until the churn has made and destroyed its
    # windows and the mascot has moved among them, watched in slices.
    changes, churned = 0, {}
    deadline = time.monotonic() + 180
    while time.monotonic() < deadline:
        changes += helper.cmd("track 2000", timeout=120)["changes"]
        churned = helper.cmd("churn count")
        if churned["creates"] >= 200 and churned["destroys"] >= 100 and changes >= 10:
            break
    churned = helper.cmd("churn stop", timeout=120)
    print("churn: %r" % churned)
    print("mascot moves during the churn: %d" % changes)
    c.expect(churned["creates"] >= 200 and churned["destroys"] >= 100, "the churn made and destroyed windows", churned)
    c.expect(changes >= 10, "the mascot kept moving from perch to perch during the churn", changes)
    c.equal(session.mascot.poll(), None, "the program is still running")
    c.equal(probe.cmd("mascot").get("id"), m["id"], "the same mascot window is there")
    ok, rect = run_e2e.mascot_at(probe, *MASCOT)
    c.expect(ok, "back on the perch once the churn has stopped", rect)
    c.expect(probe.cmd("above %s" % perch_hwnd)["ok"], "the perch lies below the mascot")
    c.equal(probe.cmd("box 300")["found"], False, "no error box")
    c.done()


# --- Thousands of windows below the mascot ----------------------------------------------------


def test_many_windows(session, args):
    """As many of 10 000 small hidden popups as Wine creates in 45 s lie
    between the mascot and its perch: the walk stops at its time limit, the
    ticks go on, and the close chord still works."""
    c = Checker()
    probe = session.probe()
    helper = Helper(session, args.helper)
    probe.cmd("window %d %d %d %d Окно" % PERCH)
    made = helper.cmd("many 10000 45000", timeout=300)
    print("windows created: %d in %.1f s" % (made["made"], made["ms"] / 1000))
    session.start_mascot(run_e2e.QUIET)
    if not probe.cmd("wait_mascot 60000", timeout=120).get("found"):
        raise Failure("the mascot window did not appear")
    walk = helper.cmd("walk", timeout=300)
    print("one full walk from the mascot to the bottom: %d windows in %.1f ms" % (walk["windows"], walk["ms"]))
    if walk["ms"] < 120:
        print("the full walk is short here; the limit is not reached")
    track = helper.cmd("track 4000", timeout=120)
    print("mascot moves over 4 s: %d, gap between moves: median %.1f ms, longest %.1f ms"
          % (track["changes"], track["median_gap_ms"], track["longest_gap_ms"]))
    if walk["ms"] >= 120:
        # The walk ends at a different popup almost every tick: the window
        # moves at the tick rate, which the time limit keeps up.
        c.expect(track["changes"] >= 10, "the mascot moves with the ticks", track)
        left, top = track["rect"][:2]
        c.expect(left >= 900 and top >= 850 - 126, "the mascot sits on one of the popups", track["rect"])
    probe.cmd("keys down f12 ctrl shift")
    gone = probe.cmd("wait_gone 10000", timeout=60)["gone"]
    probe.cmd("keys up f12 ctrl shift")
    c.expect(gone, "Ctrl+Shift+F12 closes the program")
    try:
        c.equal(session.mascot.wait(30), 0, "exit code")
    except subprocess.TimeoutExpired:
        c.expect(False, "the program ends after the chord")
    c.done()


# --- The display changes size -----------------------------------------------------------------


def use_virtual_desktop(session, size="1280x1024"):
    """Runs every program of the session in a Wine desktop window, whose
    size ChangeDisplaySettingsEx changes (Xvfb's own screen size is fixed).
    The prefix's server has not started yet, so its registry file is edited."""
    with open(os.path.join(session.prefix, "user.reg"), "a", encoding="utf-8") as f:
        f.write('\n[Software\\\\Wine\\\\Explorer] 1700000000\n"Desktop"="Default"\n'
                '\n[Software\\\\Wine\\\\Explorer\\\\Desktops] 1700000000\n"Default"="%s"\n' % size)


def test_display_size(session, args):
    """The display goes from 1280x1024 to 1024x768, 800x600 and back while
    the program runs: it stays on its perch and keeps following it."""
    c = Checker()
    use_virtual_desktop(session)
    probe = session.probe()
    helper = Helper(session, args.helper)
    c.equal(helper.cmd("screen"), {"width": 1280, "height": 1024}, "display size at start")
    _, perch_hwnd = start_on_perch(session, probe, run_e2e.QUIET)
    at = PERCH[:2]
    steps = [((1024, 768), (420, 520)), ((800, 600), (200, 300)), ((1280, 1024), PERCH[:2])]
    for (width, height), move_to in steps:
        what = "%dx%d" % (width, height)
        r = helper.cmd("display %d %d" % (width, height), timeout=60)
        if not c.equal([r["result"], r["width"], r["height"]], [0, width, height], "display changed to " + what):
            continue
        probe.cmd("sleep 500")
        c.equal(session.mascot.poll(), None, what + ": the program is still running")
        ok, rect = run_e2e.mascot_at(probe, at[0] + 30, at[1] - 126)
        c.expect(ok, what + ": the mascot stays on its perch", rect)
        c.expect(follows_perch(probe, perch_hwnd, move_to), what + ": the mascot follows its perch")
        at = move_to
    c.done()


# --- Two copies side by side ----------------------------------------------------------------------


def test_two_copies(session, args):
    """Two copies from two folders: the second one's walk passes the first
    one's window and both sit on the perch; closing the second from its menu
    leaves the first running and following its perch."""
    c = Checker()
    probe = session.probe()
    helper = Helper(session, args.helper)
    first, perch_hwnd = start_on_perch(session, probe, run_e2e.QUIET)
    other = os.path.join(session.dir, "app2")
    os.makedirs(other)
    shutil.copy2(args.exe, os.path.join(other, "MurlaWin.exe"))
    with open(os.path.join(other, "config.ini"), "w", newline="\r\n") as f:
        f.write(run_e2e.QUIET)
    second = subprocess.Popen(winesession.wine_tool("wine") + [os.path.join(other, "MurlaWin.exe")], env=session.env,
                              cwd=other, stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(session.dir, "mascot2.log"), "wb"))
    try:
        def shown():
            return [w for w in helper.cmd("mascots")["mascots"] if w["visible"]]

        ms.wait_for(lambda: len(shown()) >= 2, 30)
        mascots = shown()
        if len(mascots) != 2:
            raise Failure("two mascot windows wanted: %r" % mascots)
        top, below = mascots
        c.equal(below["hwnd"], first["id"], "the first copy's window lies below the second's")
        c.expect(top["pid"] != below["pid"], "two processes", mascots)
        placed = ms.wait_for(lambda: [w["rect"][:2] for w in shown()] == [list(MASCOT)] * 2, 10)
        c.expect(placed, "both sit on the perch", shown())
        # The second copy, on top, takes the right-click.
        if not choose_by_keys(session, probe, helper, KEYS_N3, shown()[0]["rect"]):
            raise Failure("the context menu did not open on the figure")
        try:
            c.equal(second.wait(20), 0, "the second copy ends with exit code 0")
        except subprocess.TimeoutExpired:
            c.expect(False, "the second copy ends")
        left = helper.cmd("mascots")["mascots"]
        c.equal([w["hwnd"] for w in left], [first["id"]], "the first copy's window is left")
        c.equal(session.mascot.poll(), None, "the first copy is still running")
        c.expect(follows_perch(probe, perch_hwnd), "the first copy still follows its perch")
    finally:
        scratch.end_process(second)
    c.done()


# --- What the executable imports and loads ----------------------------------------------------

# System libraries the program may import; nothing of ours, no runtime DLLs.
ALLOWED_IMPORTS = {"kernel32.dll", "user32.dll", "gdi32.dll", "winmm.dll", "ole32.dll", "oleaut32.dll",
                   "dwmapi.dll", "comctl32.dll", "msimg32.dll", "windowscodecs.dll", "msvcrt.dll", "advapi32.dll",
                   "shell32.dll", "uxtheme.dll"}


def pe_facts(objdump, exe):
    out = subprocess.run([objdump, "-p", exe], check=True, stdout=subprocess.PIPE).stdout.decode(errors="replace")
    dlls = [name.lower() for name in re.findall(r"DLL Name: (\S+)", out)]
    imports, current = {}, None
    for line in out.splitlines():
        found = re.match(r"\s*DLL Name: (\S+)", line)
        if found:
            current = found.group(1).lower()
            imports[current] = []
            continue
        entry = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\w+)\s*$", line)
        if current and entry:
            imports[current].append(entry.group(1))
    characteristics = re.search(r"DllCharacteristics\s+([0-9a-f]+)", out)
    return dlls, imports, int(characteristics.group(1), 16) if characteristics else 0


def test_imports(session_factory, args):
    """The import table names system libraries only; the program asks for
    the system folder as the only library folder; the image takes address
    randomisation and no-execute data. Then, under Wine: a library of a
    system name in the current folder, or beside the program under the name
    of one it looks up at run time, is never loaded."""
    c = Checker()
    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    if objdump is None:
        raise Skip("x86_64-w64-mingw32-objdump not installed (Debian: binutils-mingw-w64-x86-64)")
    dlls, imports, characteristics = pe_facts(objdump, args.exe)
    print("imported libraries: %s" % ", ".join(dlls))
    c.expect(dlls, "the program imports libraries")
    c.equal(sorted(set(dlls) - ALLOWED_IMPORTS), [], "imported libraries outside the system allow-list")
    c.equal(sorted(d for d in dlls if re.search(r"libstdc|libgcc|winpthread|murla", d)), [],
            "runtime or own libraries imported")
    c.expect("SetDefaultDllDirectories" in imports.get("kernel32.dll", []),
             "SetDefaultDllDirectories is imported from KERNEL32")
    c.equal(characteristics & 0x0140, 0x0140, "DllCharacteristics: DYNAMIC_BASE and NX_COMPAT")
    # The system's timer resolution is left alone: the rest between ticks is
    # timed by a waitable timer of the program's own.
    with open(args.exe, "rb") as f:
        image = f.read()
    c.equal([n.decode() for n in (b"timeBeginPeriod", b"timeEndPeriod", b"NtSetTimerResolution") if n in image], [],
            "functions that change the system's timer resolution, named anywhere in the program")
    c.expect("CreateWaitableTimerExW" in imports.get("kernel32.dll", []),
             "CreateWaitableTimerExW is imported from KERNEL32")

    if not os.path.exists(args.fake_dll) or not os.path.exists(args.probe):
        c.done()
        raise Skip("the import table passed; the libraries loaded under Wine are not checked: %s"
                   % ("Wine or Xvfb not installed" if not args.fake_dll else "%s or %s not built"
                      % (args.fake_dll, args.probe)))
    with session_factory() as session:
        probe = session.probe()
        current = os.path.join(session.dir, "current")
        os.makedirs(current)
        marker = os.path.join(session.dir, "loaded.txt")
        session.env["MURLA_FAKE_DLL_MARKER"] = winesession.windows_path(marker)
        # The same library under the names of the system libraries the
        # program imports or loads later, in the current folder only.
        # Wine would take its own build of a system library before a file;
        # it is told to prefer files, so that only the search order decides.
        names = sorted(set(dlls) | {"uxtheme.dll", "windowscodecs.dll", "winmm.dll", "imm32.dll"})
        for name in names:
            shutil.copy2(args.fake_dll, os.path.join(current, name))
        session.env["WINEDLLOVERRIDES"] += ";" + ",".join(n[:-4] for n in names if n != "msvcrt.dll") + "=n,b"
        exe = os.path.join(session.app_dir, "MurlaWin.exe")
        shutil.copy2(args.exe, exe)
        # Beside the program: the libraries it does not import but looks up
        # at run time, which must come from the system folder all the same.
        for name in ("dwmapi.dll", "winmm.dll", "msimg32.dll"):
            shutil.copy2(args.fake_dll, os.path.join(session.app_dir, name))
        session.env["WINEDLLOVERRIDES"] += ";dwmapi,winmm,msimg32=n,b"
        probe.cmd("window %d %d %d %d Окно" % PERCH)
        session.mascot = subprocess.Popen(winesession.wine_tool("wine") + [exe], env=session.env, cwd=current,
                                          stdout=subprocess.DEVNULL,
                                          stderr=open(os.path.join(session.dir, "mascot.log"), "wb"))
        m = probe.cmd("wait_mascot 30000", timeout=60)
        c.expect(m.get("found"), "the program starts with look-alike libraries in its current folder")
        if m.get("found"):
            ok, rect = run_e2e.mascot_at(probe, *MASCOT)
            c.expect(ok, "and sits on its perch", rect)
        loaded = ms.read_file(marker).decode("utf-16-le") if os.path.exists(marker) else ""
        c.equal(loaded.split(), [], "libraries loaded from the current folder or from beside the program")
    c.done()


TESTS = {
    "settings_immutable_file": test_settings_immutable_file,
    "settings_readonly_attribute": test_settings_readonly_attribute,
    "settings_immutable_folder": test_settings_immutable_folder,
    "settings_directory": test_settings_directory,
    "cyrillic_folder": test_cyrillic_folder,
    "autostart_run_value": test_autostart_run_value,
    "command_line": test_command_line,
    "perch_churn": test_perch_churn,
    "many_windows": test_many_windows,
    "display_size": test_display_size,
    "two_copies": test_two_copies,
}
NEEDS = {name: ("chattr",) for name in ("settings_immutable_file", "settings_immutable_folder")}


def main():
    if sys.argv[1:] == ["--list"]:
        return outcome.list_tests(list(TESTS) + ["imports"])
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--fake-dll", default="")
    parser.add_argument("--build-dir", required=True, help="where the Wine prefix template is kept")
    parser.add_argument("test", choices=sorted(TESTS) + ["imports"])
    args = parser.parse_args()
    for name in ("exe", "probe", "helper", "build_dir", "fake_dll"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    if args.test == "imports" and not os.path.exists(args.exe):
        print("skipped: %s not built" % args.exe)
        return SKIP
    wine_missing = tools.missing_tools("wine", "wineboot", "wineserver", "Xvfb")
    if args.test != "imports":
        missing = wine_missing + tools.missing_tools("xdotool", "import", *NEEDS.get(args.test, ()))
        if missing:
            print("skipped: %s not installed" % ", ".join(missing))
            return SKIP
        for path in (args.exe, args.probe, args.helper):
            if not os.path.exists(path):
                print("skipped: %s not built" % path)
                return SKIP

    template = os.path.join(args.build_dir, "wineprefix-template")
    work_root = os.path.join(args.build_dir, "faults-work")
    os.makedirs(work_root, exist_ok=True)

    def session_factory():
        winesession.ensure_template(template)
        return Session(args.exe, args.probe, template, work_root=work_root, name=args.test)

    def run():
        if args.test == "imports":
            if wine_missing:
                args.fake_dll = ""  # the import table only
            return test_imports(session_factory, args)
        with session_factory() as session:
            return TESTS[args.test](session, args)

    return outcome.report_outcome(args.test, run)


if __name__ == "__main__":
    sys.exit(outcome.exit_code(main()))
