#!/usr/bin/env python3
"""End-to-end tests of the native X11 program on Xvfb with Openbox.

    run_x11.py --murla build/linux/src/x11/murla --helper murla_x11_helper TEST

Every test runs in a session of its own (x11session.py): a private X
server, window manager, home folder and, for the sound test, PulseAudio.
Windows to sit on come from the helper (tests/x11/helper) and from xterm;
input comes through the X server from xdotool. Exit code 77 means skipped:
a program not built or a tool not installed, the reason printed; with
CI=true a skip is a failure. Set MURLA_E2E_KEEP=1 to keep a failed test's
folder (logs, settings, screenshots).
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "harness"))
import outcome  # noqa: E402
import png_reader  # noqa: E402
import sound as cues  # noqa: E402
import tools  # noqa: E402
import xgrab  # noqa: E402
from checker import Checker, Failure  # noqa: E402
from frames import FRAMES, body_pixel  # noqa: E402
from outcome import Skip  # noqa: E402
from x11session import X11Session  # noqa: E402

OFFSET_X, OFFSET_Y = 30, 126  # the mascot's place on its perch's frame
QUIET = "[GENERAL]\nSoundsEnable=0\n"
KEY = (255, 0, 255)
MENU_CLOSE_KEYS = ["Down"] * 5 + ["Return"]  # fading, sounds, autostart, About, Close


def on_frame(frame):
    """Where the mascot stands on a perch whose frame is [l, t, r, b]."""
    return max(frame[0], 0) + OFFSET_X, frame[1] - OFFSET_Y


def start(session, helper, config=QUIET, env=None, path=None):
    session.start_murla(config, env, path)
    m = helper.cmd("wait_mascot 20000", timeout=40)
    if not m.get("found") or not m.get("viewable"):
        raise Failure("the mascot window did not appear: %r\nstderr: %s" % (m, session.murla_stderr()))
    return m


def sit_on(helper, frame, what, timeout_ms=5000):
    x, y = on_frame(frame)
    r = helper.cmd("wait_pos %d %d %d" % (x, y, timeout_ms), timeout=timeout_ms / 1000 + 20)
    if not r["ok"]:
        raise Failure("the mascot did not sit on %s at %d,%d (it is at %d,%d)" % (what, x, y, r["x"], r["y"]))
    return x, y


def close_by_chord(session, helper):
    session.xdotool("keydown", "ctrl", "shift", "F12")
    code = session.wait_exit(10)
    session.xdotool("keyup", "ctrl", "shift", "F12")
    return code


# --- The perch rules ---------------------------------------------------------

# name, client size, options, whether it is a perch. Every case window is
# made at CASE_AT above a plain decorated window; the mascot sits on the case
# window when it qualifies and stays on the plain one when it does not.
CASE_AT = (100, 300)
PERCH_CASES = [
    ("decorated", (400, 200), [], True),
    ("decorated, fixed size (a title bar)", (400, 200), ["fixed"], True),
    ("a border only, resizable", (400, 200), ["border"], True),
    ("a border only, fixed size", (400, 200), ["border", "fixed"], False),
    ("undecorated", (400, 200), ["undecorated"], False),
    ("undecorated, fixed size", (400, 200), ["undecorated", "fixed"], False),
    ("undecorated, maximised", (400, 200), ["undecorated", "maximized"], True),
    ("decorated, maximised", (400, 200), ["maximized"], True),
    ("minimised", (400, 200), ["minimized"], False),
    ("on another desktop", (400, 200), ["desktop=1"], False),
    ("on all desktops", (400, 200), ["desktop=4294967295"], True),
    ("a dock", (400, 200), ["type=dock"], False),
    ("a desktop window", (400, 200), ["type=desktop"], False),
    ("a notification", (400, 200), ["type=notification"], False),
    ("a tooltip", (400, 200), ["type=tooltip"], False),
    ("a menu", (400, 200), ["type=menu"], False),
    ("the normal type given", (400, 200), ["type=normal"], True),
    ("a dialog", (400, 200), ["type=dialog"], True),
    ("a dialog, fixed size (a title bar)", (400, 200), ["type=dialog", "fixed"], True),
    ("a dialog, undecorated", (400, 200), ["type=dialog", "undecorated"], False),
    ("a utility window", (400, 200), ["type=utility"], False),
    # Frame widths by the client's width plus the frame's sides (fw).
    ("frame 80 wide", lambda fw: (80 - fw, 200), [], False),
    ("frame 81 wide: its client is narrower, the frame counts", lambda fw: (81 - fw, 200), [], True),
]
# Right edges: the frame's left is put at -120.
EDGE_CASES = [
    ("right edge at 80", lambda fw: (200 - fw, 200), False),
    ("right edge at 81", lambda fw: (201 - fw, 200), True),
]


def test_perch_rules(session, args):
    """Which windows the mascot sits on, one case window at a time above a
    plain decorated window, and where it sits: on the frame, not the
    client."""
    c = Checker()
    helper = session.helper()
    base = helper.window(700, 600, 400, 200, "Base")
    frame_sides = base["extents"][0] + base["extents"][1]
    c.expect(base["extents"][2] > base["extents"][0], "the window manager gives windows a title bar", base)
    start(session, helper)
    base_at = sit_on(helper, base["frame"], "the plain window")
    cases = [(name, size, opts, want, CASE_AT) for name, size, opts, want in PERCH_CASES]
    cases += [(name, size, [], want, (-120, 300)) for name, size, want in EDGE_CASES]
    for name, size, options, wanted, at in cases:
        w, h = size(frame_sides) if callable(size) else size
        win = helper.window(at[0], at[1], w, h, "Case", *options)
        frame = win["frame"]
        if "minimized" not in options and "desktop=1" not in options and "maximized" not in options:
            c.equal(frame[:2], list(at), "%s: the frame's place" % name)
        if wanted:
            x, y = on_frame(frame)
            r = helper.cmd("wait_pos %d %d 3000" % (x, y), timeout=30)
            c.expect(r["ok"], "%s: the mascot sits on it at %d,%d" % (name, x, y), (r["x"], r["y"]))
        else:
            r = helper.cmd("stays %d %d 600" % base_at, timeout=30)
            c.expect(r["ok"], "%s: the mascot stays on the plain window" % name, (r["x"], r["y"]))
        helper.cmd("destroy %d" % win["id"])
        r = helper.cmd("wait_pos %d %d 3000" % base_at, timeout=30)
        if not c.expect(r["ok"], "%s: back on the plain window after it closed" % name, (r["x"], r["y"])):
            break
    c.done()


def test_follow(session, args):
    """The mascot follows its perch's moves, 30 px right of the frame's left
    edge (x = 30 when that edge is left of the screen) and 126 px above its
    top, also above the top of the screen; it stays above the perch when the
    perch is activated."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    start(session, helper)
    sit_on(helper, perch["frame"], "the perch")
    width, height = perch["frame"][2] - perch["frame"][0], perch["frame"][3] - perch["frame"][1]
    moves = [(200, 300), (-50, 300), (0, 400), (1, 400), (5, 50), (40, 0), (900, 700), (-300, 500), (1100, 900)]
    for x, y in moves:
        helper.cmd("move %d %d %d" % (perch["id"], x, y))
        want = on_frame([x, y, x + width, y + height])
        r = helper.cmd("wait_pos %d %d 3000" % want, timeout=30)
        c.expect(r["ok"], "perch moved to %d,%d: mascot at %d,%d" % (x, y, want[0], want[1]), (r["x"], r["y"]))
    c.expect(helper.cmd("activate %d" % perch["id"])["ok"], "the perch took the focus")
    c.expect(helper.cmd("above %d" % perch["id"])["ok"], "the mascot lies above the activated perch")
    c.done()


def test_window(session, args):
    """The mascot window: title, class, size, never focused, not listed for
    taskbars, and only the figure's pixels drawn: what the key colour would
    cover shows the window beneath."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    m = start(session, helper)
    x, y = sit_on(helper, perch["frame"], "the perch")
    m = helper.cmd("mascot")
    c.equal(m["title"], "Мурла", "title")
    c.equal([m["w"], m["h"]], [250, 250], "window size")
    wm_class = session.run(["xprop", "-id", str(m["id"]), "WM_CLASS"])
    c.expect('"murla"' in wm_class, "WM_CLASS names murla", wm_class.strip())
    c.equal(m["input_hint"], False, "WM_HINTS: the window takes no keyboard input")
    if not m["override_redirect"]:
        for state in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"):
            c.expect(state in m["atoms"], "the window manager is told " + state, m["atoms"])
    active = helper.cmd("active")
    c.expect(m["id"] not in active["clients"], "not in the client list that taskbars show", active)
    # The perch took the keyboard focus as a new window. Clicks on the figure
    # leave it there: the X server's input focus never goes to the mascot
    # window (nor into it), which gets no FocusIn at all, and the window
    # manager does not make it the active window.
    before = helper.cmd("focus")
    c.equal(before["focus"], perch["id"], "the keyboard focus is on the perch before the clicks")
    c.expect(helper.cmd("watch_focus")["ok"], "the mascot window's focus events are watched")
    fx, fy = body_pixel(args.source_dir, rows=range(150, 195), centre=(30, 170))
    for button in (1, 2, 1):
        session.xdotool("mousemove", x + fx, y + fy, "click", button)
        time.sleep(0.3)
    after = helper.cmd("focus")
    c.equal(after["focus"], before["focus"], "clicks on the figure leave the keyboard focus where it was")
    c.equal([after["in_mascot"], after["focus_ins"]], [False, 0],
            "the mascot window never has the keyboard focus: in it, FocusIn events")
    active = helper.cmd("active")
    c.expect(active["active"] != m["id"], "a click on the figure does not make it the active window", active)

    screen = xgrab.Screen(session.display)
    try:
        pixels = screen.grab(x, y, 250, 250)
    finally:
        screen.close()
    key = sum(1 for i in range(0, len(pixels), 3) if tuple(pixels[i:i + 3]) == KEY)
    c.equal(key, 0, "pixels of the key colour on the screen")
    # Right of the figure, over the perch's client: the perch's own colour.
    client_top = perch["client"][1]
    sample = [(200, client_top - y + 10), (240, 249), (100, client_top - y + 30)]
    for sx, sy in sample:
        i = (sy * 250 + sx) * 3
        c.equal(tuple(pixels[i:i + 3]), (0xd8, 0xd8, 0xd0), "the perch shows through at %d,%d" % (sx, sy))
    c.done()


def test_chord(session, args):
    """Ctrl+Shift+F12 closes the program while another program (xterm) has
    the focus, with exit status 0; any two of the three keys do nothing."""
    c = Checker()
    helper = session.helper()
    session.spawn(["xterm", "-fa", "DejaVu Sans Mono", "-fs", "10", "-geometry", "80x24+200+300", "-T", "Terminal"])
    found = {}
    end = time.monotonic() + 20
    while time.monotonic() < end and not found.get("windows"):
        found = helper.cmd("find Terminal")
        time.sleep(0.1)
    if not found.get("windows"):
        raise Failure("xterm did not come up")
    term = found["windows"][0]
    start(session, helper)
    sit_on(helper, term["frame"], "the terminal")
    c.expect(helper.cmd("activate %d" % term["id"])["ok"], "the terminal has the focus")
    for keys in (["ctrl", "shift"], ["ctrl", "F12"], ["shift", "F12"], ["F12"]):
        session.xdotool("keydown", *keys)
        time.sleep(0.3)
        session.xdotool("keyup", *keys)
        c.expect(session.murla.poll() is None, "%s alone leave the program running" % "+".join(keys))
    code = close_by_chord(session, helper)
    c.equal(code, 0, "exit status after Ctrl+Shift+F12")
    c.done()


def test_clicks(session, args):
    """Clicks on the keyed-out part of the mascot window reach the window
    beneath; clicks on the figure do not; a right click there opens no menu."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    start(session, helper)
    x, y = sit_on(helper, perch["frame"], "the perch")
    helper.cmd("clicks %d" % perch["id"])
    through = (x + 200, perch["client"][1] + 40)
    fx, fy = body_pixel(args.source_dir, rows=range(150, 195), centre=(30, 170))
    figure = (x + fx, y + fy)
    c.expect(figure[1] > perch["client"][1], "the figure's pixel lies over the perch's client", (figure, perch))
    cases = [
        ("left click beside the figure", through, 1, [[1, through[0], through[1]]]),
        ("right click beside the figure", through, 3, [[3, through[0], through[1]]]),
        ("middle click beside the figure", through, 2, [[2, through[0], through[1]]]),
        ("left click on the figure", figure, 1, []),
    ]
    for name, (px, py), button, wanted in cases:
        session.xdotool("mousemove", px, py, "click", button)
        time.sleep(0.3)
        c.equal(helper.cmd("clicks %d" % perch["id"])["clicks"], wanted, name + ": what the perch got")
        c.equal(helper.cmd("popups")["popups"], [], name + ": no menu opens")
    c.done()


# --- The context menu, settings and About window -------------------------------


def figure_point(session, helper, args):
    """A pixel of the figure, once the mascot stands still (it may still be
    on its way to a new perch)."""
    fx, fy = body_pixel(args.source_dir)
    m = helper.cmd("mascot")
    end = time.monotonic() + 5
    while time.monotonic() < end:
        r = helper.cmd("stays %d %d 200" % (m["x"], m["y"]), timeout=30)
        if r["ok"]:
            break
        m = helper.cmd("mascot")
    return m["x"] + fx, m["y"] + fy


def open_menu(session, helper, args, at=None):
    x, y = at or figure_point(session, helper, args)
    session.xdotool("mousemove", x, y, "click", "3")
    end = time.monotonic() + 5
    while time.monotonic() < end:
        popups = helper.cmd("popups")["popups"]
        if popups:
            # The menu has painted and holds the keyboard when it has been
            # up a moment.
            time.sleep(0.5)
            return popups[0], (x, y)
        time.sleep(0.05)
    session.screenshot(os.path.join(session.dir, "no-menu.png"))
    raise Failure("no menu opened on a right click on the figure at %d,%d (see no-menu.png)" % (x, y))


def choose(session, helper, args, keys):
    open_menu(session, helper, args)
    session.xdotool("key", "--delay", "100", *keys)
    time.sleep(0.4)


def read_settings(session):
    try:
        with open(session.config_file, "rb") as f:
            return f.read().decode("utf-8", errors="replace")
    except FileNotFoundError:
        return None


def lines(text):
    return [line for line in text.replace("\r\n", "\n").split("\n") if line] if text is not None else None


def settled_settings(session, wanted, timeout=5):
    """The settings file's lines once wanted(lines) holds, or as they are
    when the time is up: a chosen item writes at once, but the choice itself
    reaches the program through the X server."""
    end = time.monotonic() + timeout
    while True:
        seen = lines(read_settings(session))
        if wanted(seen) or time.monotonic() > end:
            return seen
        time.sleep(0.05)


def menu_image(session, rect):
    """The menu's size and pixels: two images are the same only when both are."""
    screen = xgrab.Screen(session.display)
    try:
        return rect[2] - rect[0], rect[3] - rect[1], screen.grab(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1])
    finally:
        screen.close()


def test_menu(session, args):
    """The context menu opens at the click on the figure; its items flip
    fading and sounds (each caption changes and comes back), write the
    settings file at once, and close the program."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    start(session, helper, config=None)
    sit_on(helper, perch["frame"], "the perch")
    c.equal(read_settings(session), None, "no settings file is written at start")
    menu, at = open_menu(session, helper, args)
    rect = menu["rect"]
    c.expect(abs(rect[0] - at[0]) <= 8 and abs(rect[1] - at[1]) <= 8, "the menu opens at the click", (rect, at))
    first = menu_image(session, rect)
    session.xdotool("key", "Escape")
    time.sleep(0.3)
    c.equal(helper.cmd("popups")["popups"], [], "Escape closes the menu")
    c.equal(read_settings(session), None, "opening and closing the menu writes nothing")

    steps = [
        (["Down", "Return"], ["[GENERAL]", "AlphaBlending=1"]),
        (["Down", "Down", "Return"], ["[GENERAL]", "AlphaBlending=1", "SoundsEnable=0"]),
        (["Down", "Return"], ["[GENERAL]", "AlphaBlending=0", "SoundsEnable=0"]),
        (["Down", "Down", "Return"], ["[GENERAL]", "AlphaBlending=0", "SoundsEnable=1"]),
    ]
    images = []
    for keys, wanted in steps:
        choose(session, helper, args, keys)
        c.equal(settled_settings(session, lambda seen: seen == wanted), wanted, "settings after %s" % " ".join(keys))
        menu, _ = open_menu(session, helper, args)
        images.append(menu_image(session, menu["rect"]))
        session.xdotool("key", "Escape")
        time.sleep(0.3)
    c.expect(images[0] != first, "the fading item's caption changes when it is flipped")
    c.expect(images[1] not in (first, images[0]), "the sounds item's caption changes too")
    c.expect(images[2] not in (first, images[0], images[1]), "fading flipped back, sounds still off")
    c.expect(images[3] == first, "both flipped back: the menu looks as it did at first")
    c.expect(session.murla.poll() is None, "the program runs on")

    choose(session, helper, args, MENU_CLOSE_KEYS)
    c.equal(session.wait_exit(10), 0, "exit status after the menu's close item")
    c.done()


def test_menu_buttons(session, args):
    """Menu items are chosen with the left button: a right click on an item
    does nothing."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    start(session, helper, config=None)
    sit_on(helper, perch["frame"], "the perch")
    menu, _ = open_menu(session, helper, args)
    rect = menu["rect"]
    item = (rect[0] + 60, rect[1] + 15)  # inside the first item, fading
    session.xdotool("mousemove", *item)
    time.sleep(0.2)
    session.xdotool("click", "3")
    time.sleep(0.5)
    c.equal(read_settings(session), None, "a right click on the fading item writes nothing")
    if not helper.cmd("popups")["popups"]:
        menu, _ = open_menu(session, helper, args)
        session.xdotool("mousemove", *item)
        time.sleep(0.2)
    session.xdotool("click", "1")
    time.sleep(0.5)
    wanted = ["[GENERAL]", "AlphaBlending=1"]
    c.equal(settled_settings(session, lambda seen: seen == wanted), wanted, "a left click on it flips fading")
    c.done()


# Stored text -> what the first flip of fading writes (the opposite of what
# was read), and likewise for sounds.
READ_CASES = [
    ("no file", None, "AlphaBlending=1", "SoundsEnable=0"),
    ("on as 1", "[GENERAL]\nAlphaBlending=1\nSoundsEnable=1\n", "AlphaBlending=0", "SoundsEnable=0"),
    ("2 and -1 are on", "[GENERAL]\nAlphaBlending=2\nSoundsEnable=-1\n", "AlphaBlending=0", "SoundsEnable=0"),
    ("0x10 is on, 0 is off", "[GENERAL]\nAlphaBlending=0x10\nSoundsEnable=0\n", "AlphaBlending=0",
     "SoundsEnable=1"),
    ("words give the defaults", "[GENERAL]\nAlphaBlending=true\nSoundsEnable=off\n", "AlphaBlending=1",
     "SoundsEnable=0"),
    ("empty values give the defaults", "[GENERAL]\nAlphaBlending=\nSoundsEnable=\n", "AlphaBlending=1",
     "SoundsEnable=0"),
    ("names in any case", "[general]\nalphablending=1\nsoundsenable=0\n", "alphablending=0", "soundsenable=1"),
]


def test_settings(session, args):
    """The settings file in $XDG_CONFIG_HOME/murla: each stored value, as the
    first flip of each switch shows it (a flip writes the opposite of the
    state read); other lines stay; and ~/.config when the variable is unset."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    for name, text, fade_line, sound_line in READ_CASES:
        if os.path.exists(session.config_file):
            os.remove(session.config_file)
        if text is not None:
            text = "; kept\n" + text + "[Other]\nKey=value\n"
        start(session, helper, config=text)
        sit_on(helper, perch["frame"], "the perch")
        choose(session, helper, args, ["Down", "Return"])
        settled_settings(session, lambda seen: seen is not None and fade_line in seen)
        choose(session, helper, args, ["Down", "Down", "Return"])
        written = settled_settings(session, lambda seen: seen is not None and sound_line in seen) or []
        c.expect(fade_line in written and sound_line in written, "%s: the flips wrote %s and %s" %
                 (name, fade_line, sound_line), written)
        if text is not None:
            c.expect("; kept" in written and "[Other]" in written and "Key=value" in written,
                     "%s: the other lines stay" % name, written)
        c.equal(close_by_chord(session, helper), 0, name + ": exit status")

    # Without XDG_CONFIG_HOME: ~/.config/murla/config.ini.
    os.remove(session.config_file)
    session.start_murla(None, env={"XDG_CONFIG_HOME": ""})
    helper.cmd("wait_mascot 20000", timeout=40)
    sit_on(helper, perch["frame"], "the perch")
    choose(session, helper, args, ["Down", "Return"])
    wanted = ["[GENERAL]", "AlphaBlending=1"]
    c.equal(settled_settings(session, lambda seen: seen == wanted), wanted,
            "with XDG_CONFIG_HOME empty the file is ~/.config/murla/config.ini")
    c.equal(close_by_chord(session, helper), 0, "exit status")
    c.done()


def test_settings_unwritable(session, args):
    """A settings file that cannot be written: an error dialog titled
    "Murlawin", the file unchanged, and the program carries on."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    # config.ini is a folder: neither read nor written.
    os.makedirs(session.config_file)
    start(session, helper, config=None)
    sit_on(helper, perch["frame"], "the perch")
    choose(session, helper, args, ["Down", "Return"])
    dialog = []
    end = time.monotonic() + 10
    while time.monotonic() < end and not dialog:
        dialog = [w for w in helper.cmd("find Murlawin")["windows"] if w["viewable"]]
        time.sleep(0.1)
    c.expect(dialog, "an error dialog titled Murlawin")
    c.expect(os.path.isdir(session.config_file) and not os.listdir(session.config_file),
             "the settings path is unchanged")
    if dialog:
        helper.cmd("activate %d" % dialog[0]["id"])
        session.xdotool("key", "Return")
        end = time.monotonic() + 5
        while time.monotonic() < end and any(w["viewable"] for w in helper.cmd("find Murlawin")["windows"]):
            time.sleep(0.1)
        c.expect(not any(w["viewable"] for w in helper.cmd("find Murlawin")["windows"]), "Return closes the dialog")
    c.expect(session.murla.poll() is None, "the program carries on after the error")
    c.equal(close_by_chord(session, helper), 0, "exit status")
    c.done()


def find_about(helper):
    return helper.cmd("find О_программе")["windows"]


def wait_about(helper, viewable=True, timeout=10):
    end = time.monotonic() + timeout
    while True:
        shown = [w for w in find_about(helper) if w["viewable"]]
        if bool(shown) == viewable or time.monotonic() > end:
            return shown
        time.sleep(0.1)


ABOUT_KEYS = ["Down", "Down", "Down", "Down", "Return"]


def test_about(session, args):
    """The About window: its title, a fixed size close to 213 by 164, centred
    at its first showing, decorated, a perch like any other; shown twice it
    stays one window, raised and active; closed it hides, and shows again
    where the user left it."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(100, 600, 500, 300, "Perch")
    start(session, helper)
    sit_on(helper, perch["frame"], "the perch")
    choose(session, helper, args, ABOUT_KEYS)
    shown = wait_about(helper)
    if not shown:
        raise Failure("no About window")
    about = shown[0]
    client, frame = about["client"], about["frame"]
    width, height = client[2] - client[0], client[3] - client[1]
    c.expect(180 <= width <= 320 and 140 <= height <= 260, "the About window's size is close to 213 by 164",
             (width, height))
    c.expect(about["fixed"], "the About window's size is fixed")
    c.expect(frame[1] < client[1], "the About window has a title bar", about)
    fw, fh = frame[2] - frame[0], frame[3] - frame[1]
    c.expect(abs(frame[0] - (1280 - fw) // 2) <= 2 and abs(frame[1] - (1024 - fh) // 2) <= 2,
             "centred on the screen at its first showing", frame)
    r = helper.cmd("wait_pos %d %d 3000" % on_frame(frame), timeout=30)
    c.expect(r["ok"], "the mascot sits on the About window, the foremost window", (r["x"], r["y"]))
    c.equal(helper.cmd("active")["active"], about["id"], "shown: the About window is active")

    helper.cmd("activate %d" % perch["id"])
    sit_on(helper, perch["frame"], "the perch, raised above the About window")
    choose(session, helper, args, ABOUT_KEYS)
    again = wait_about(helper)
    c.equal([w["id"] for w in find_about(helper)], [about["id"]], "shown again: still one About window")
    active = helper.cmd("active")["active"]
    c.equal(active, about["id"], "shown again: the About window is active")
    stacking = helper.cmd("find Perch")["windows"]
    c.expect(again and stacking and again[0]["stack"] > stacking[0]["stack"], "shown again: raised above the perch")

    helper.cmd("move %d 40 50" % about["id"])
    time.sleep(0.3)
    helper.cmd("close %d" % about["id"])
    c.expect(not wait_about(helper, viewable=False), "the window manager's close hides it")
    c.expect(session.murla.poll() is None, "closing it leaves the program running")
    choose(session, helper, args, ABOUT_KEYS)
    shown = wait_about(helper)
    c.expect(shown and shown[0]["frame"][:2] == [40, 50], "shown again where it was left",
             shown and shown[0]["frame"])

    # Its button: the first control, "Закрыть", also hides it.
    if shown:
        helper.cmd("activate %d" % shown[0]["id"])
        session.xdotool("key", "space")
        c.expect(not wait_about(helper, viewable=False), "its button (space on the focused button) hides it")
    c.expect(session.murla.poll() is None, "the program runs on")
    c.equal(close_by_chord(session, helper), 0, "exit status")
    c.done()


def opacity(session, window):
    """The window's _NET_WM_WINDOW_OPACITY out of 255, or 255 when unset."""
    out = session.run(["xprop", "-id", str(window), "_NET_WM_WINDOW_OPACITY"])
    if "=" not in out:
        return 255
    return int(out.split("=")[1].split(",")[0]) >> 24


def wait_opacity(session, window, wanted, timeout=10):
    end = time.monotonic() + timeout
    while True:
        seen = opacity(session, window)
        if wanted(seen) or time.monotonic() > end:
            return seen
        time.sleep(0.05)


def screen_pixel(session, x, y):
    screen = xgrab.Screen(session.display)
    try:
        return tuple(screen.grab(x, y, 1, 1))
    finally:
        screen.close()


def test_fade(session, args):
    """With a compositor (xcompmgr) and fading on, the cursor resting on the
    figure fades the window down to 50 of 255, which the screen shows; away
    from the figure (also over its keyed-out part) it comes back up; fading
    switched off from the menu makes it opaque at once."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    session.spawn(["xcompmgr"])
    m = start(session, helper, config="[GENERAL]\nAlphaBlending=1\nSoundsEnable=0\n")
    x, y = sit_on(helper, perch["frame"], "the perch")
    fx, fy = body_pixel(args.source_dir)
    frames = [png_reader.read_rgba(os.path.join(args.source_dir, "resources", "frames", name + ".png"))
              for name in FRAMES]
    colours = {tuple(rgba[(fy * w + fx) * 4:(fy * w + fx) * 4 + 3]) for w, _, rgba in frames}

    def shows(alpha):
        """Whether the screen shows one of the frames' colours at that pixel
        over the desktop beside it, at that opacity."""
        bg = screen_pixel(session, x + 200, y + fy)  # the keyed-out part: the desktop
        seen = screen_pixel(session, x + fx, y + fy)
        ok = any(all(abs(s - (f * alpha + b * (255 - alpha)) / 255) <= 4 for s, f, b in zip(seen, colour, bg))
                 for colour in colours)
        return ok, seen, bg

    c.equal(opacity(session, m["id"]), 255, "opaque at start")

    session.xdotool("mousemove", x + fx, y + fy)
    c.equal(wait_opacity(session, m["id"], lambda a: a <= 50), 50, "the cursor on the figure: opacity")
    time.sleep(0.5)
    c.equal(opacity(session, m["id"]), 50, "it stays at 50 while the cursor rests there")
    ok, seen, bg = shows(50)
    c.expect(ok, "the screen shows the figure at 50 of 255 over the desktop", (seen, bg, colours))

    session.xdotool("mousemove", x + 200, y + 60)  # the keyed-out part of the window
    c.equal(wait_opacity(session, m["id"], lambda a: a == 255), 255, "the cursor beside the figure: opacity")
    time.sleep(0.1)  # the compositor's next paint
    ok, seen, bg = shows(255)
    c.expect(ok, "the screen shows the figure opaque again", (seen, bg, colours))

    session.xdotool("mousemove", x + fx, y + fy)
    low = wait_opacity(session, m["id"], lambda a: a < 150)
    c.expect(low < 150, "fading down again", low)
    choose(session, helper, args, ["Down", "Return"])  # fading off
    wanted = ["[GENERAL]", "AlphaBlending=0", "SoundsEnable=0"]
    c.equal(settled_settings(session, lambda seen: seen == wanted), wanted, "settings")
    c.equal(opacity(session, m["id"]), 255, "fading switched off: opaque at once")
    c.done()


def test_wayland_note(session, args):
    """Under Wayland (WAYLAND_DISPLAY set) one line on stderr says that the
    program perches on X11 windows only; without it, nothing about Wayland."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    for env, wanted in (({"WAYLAND_DISPLAY": "wayland-0"}, 1), ({}, 0)):
        start(session, helper, env=env)
        sit_on(helper, perch["frame"], "the perch")
        c.equal(close_by_chord(session, helper), 0, "exit status")
        notes = [line for line in session.murla_stderr().splitlines() if "wayland" in line.lower()]
        c.equal(len(notes), wanted, "lines about Wayland with %r" % env)
    c.done()


# --- Sound ---------------------------------------------------------------------


class X11Sound(cues.SoundSessionBase):
    """The sound tests' session (harness/sound.py) on the native program: a
    private PulseAudio with a null sink that the program plays into and
    parec records, the frames watched on the screen, and the test build
    whose draws follow MURLA_DRAWS."""

    def __init__(self, session, args):
        self.session = session
        self.args = args
        self.pulse = cues.PulseServer(os.path.join(session.dir, "pulse"))
        session.env.update(self.pulse.client_env())
        self.helper = session.helper()
        perch = self.helper.window(*cues.PERCH, "Window")
        if tuple(on_frame(perch["frame"])) != cues.MASCOT:
            raise Failure("the perch's frame is not where the frame watch looks: %r" % perch)
        self.recorder = cues.Recorder(self.pulse)
        self.frames = cues.FrameWatch(session, args.source_dir)
        self.scenes_end = None

    def start(self, draws, config, exe=None):
        self.frames.watch()
        self.session.start_murla(config, env={"MURLA_DRAWS": draws}, path=exe or self.args.murla_scripted)
        self.session.mascot = self.session.murla


def sound_test_run(test):
    """Runs one of the sound tests of harness/sound.py on the native program."""

    def run(session, args):
        if not os.path.exists(args.murla_scripted):
            raise Skip("the test build %s is not built (cmake --preset linux && cmake --build --preset "
                                  "linux)" % args.murla_scripted)
        import clip_match
        clips = clip_match.load_clips(os.path.join(args.source_dir, "resources", "sounds"))
        args.build_dir = session.dir  # where the recording is kept
        sound = X11Sound(session, args)
        try:
            test(sound, args, clips)
        finally:
            sound.close()
    run.__doc__ = test.__doc__
    return run


def test_sound_switch_off(session, args):
    """Switching sounds off from the menu while a clip plays lets it finish;
    later cues are silent, and the file says so."""
    import clip_match
    c = Checker()
    clips = clip_match.load_clips(os.path.join(args.source_dir, "resources", "sounds"))
    sound = X11Sound(session, args)
    try:
        scenes = ["cue 5", "cue 2", "cue 5"]
        sound.start(cues.script(*scenes), cues.SOUNDS_ON)
        sit_on(sound.helper, [cues.PERCH[0], cues.PERCH[1]], "the perch", 30000)
        flipped = []

        def flip_when_cue5_plays():
            # Cue 5 (2.27 s) comes with MURLA_B_4, the head leaning; the menu
            # takes most of a second to open and settle.
            if flipped or "MURLA_B_4" not in sound.frames.names():
                return
            open_menu(session, sound.helper, args)
            session.xdotool("key", "--delay", "100", "Down", "Down", "Return")
            flipped.append(time.monotonic())

        sound.watch_until(len(scenes) + 1, timeout=120, action=flip_when_cue5_plays)
        rec = sound.recording()
    finally:
        sound.close()
    heard = clip_match.find_clips(rec, clips)
    print("heard: " + cues.describe(heard))
    c.equal([(h.number, h.whole) for h in heard], [(5, True)], "the clips heard, and whether whole")
    loose, first = clip_match.unexplained(rec, heard)
    c.equal(loose, 0, "sounding samples that are none of the clips (first at %s)" % first)
    if heard and flipped:
        end = sound.recorder.time_of(heard[0].heard_end)
        print("sounds switched off %.2f s before the clip's end" % (end - flipped[0]))
        c.expect(flipped[0] < end - 0.2, "sounds were switched off while the clip still played",
                 "%.2f s before its end" % (end - flipped[0]))
    cues.check_cue_steps(c, sound, ["MURLA_B_4", "MURLA_B_2", "MURLA_B_4"])
    c.equal(lines(read_settings(session)), ["[GENERAL]", "SoundsEnable=0"], "the settings file")
    c.done()


def test_sound_missing_clip(session, args):
    """A build without MURLE_SOUND_3: the step that asks for cue 3 gives an
    error dialog titled "Murlawin", again on the next tick after it is
    dismissed, and nothing is heard."""
    import clip_match
    c = Checker()
    if not os.path.exists(args.murla_no_clip):
        raise Skip("the test build %s is not built (cmake --preset linux && cmake --build --preset "
                              "linux)" % args.murla_no_clip)
    sound = X11Sound(session, args)
    dialogs = []
    try:
        sound.start(cues.script("cue 3"), cues.SOUNDS_ON, exe=args.murla_no_clip)
        end = time.monotonic() + 60
        while len(dialogs) < 2 and time.monotonic() < end:
            sound.frames.poll()
            shown = [w for w in sound.helper.cmd("find Murlawin")["windows"] if w["viewable"]]
            if not shown:
                time.sleep(0.02)
                continue
            dialogs.append(shown[0])
            time.sleep(0.3)
            sound.helper.cmd("activate %d" % shown[0]["id"])
            session.xdotool("key", "Return")
            gone = time.monotonic() + 5
            while any(w["id"] == shown[0]["id"] and w["viewable"] for w in sound.helper.cmd("find Murlawin")["windows"]):
                if time.monotonic() > gone:
                    raise Failure("Return did not close the error dialog")
                time.sleep(0.02)
        rec = sound.recording()
    finally:
        sound.close()
    c.equal(len(dialogs), 2, "error dialogs: one, then another after it was dismissed")
    names = sound.frames.names()
    c.expect(names[-1:] == ["MURLA_B_7"], "the step stops at the cue, before MURLA_B_8", names)
    loose, first = clip_match.unexplained(rec, [])
    c.equal(loose, 0, "sounding samples (first at %s)" % first)
    c.done()


def test_sound_no_server(session, args):
    """With no sound server the cues are silent: one line on stderr, no
    error dialog, and the animation goes on."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(*cues.PERCH, "Window")
    frames = cues.FrameWatch(session, args.source_dir)
    try:
        scenes = ["cue 2", "cue 5"]
        frames.watch()  # from the start: the first blink counts
        session.start_murla(cues.SOUNDS_ON, env={"MURLA_DRAWS": cues.script(*scenes)},
                            path=args.murla_scripted)
        sit_on(helper, perch["frame"], "the perch", 30000)
        end = time.monotonic() + 60
        while frames.rests() < len(scenes) + 1 and time.monotonic() < end:
            time.sleep(0.01)
    finally:
        frames.close()
    # The scenes end where the rest frame comes back after the last of them;
    # the script starts again after that.
    rests = frames.rest_times()
    names = frames.names_until(rests[len(scenes)] if len(rests) > len(scenes) else None)
    c.equal([name for name in names if name in ("MURLA_B_2", "MURLA_B_4")], ["MURLA_B_2", "MURLA_B_4"],
            "both cue steps ran, in order")
    c.equal([w for w in helper.cmd("find Murlawin")["windows"] if w["viewable"]], [], "error dialogs")
    c.expect(session.murla.poll() is None, "the program runs on")
    c.equal(close_by_chord(session, helper), 0, "exit status")
    err = [line for line in session.murla_stderr().splitlines() if line.strip()]
    c.expect(len(err) == 1, "one line on stderr", err)
    c.done()


def test_command_line(session, args):
    """--version prints "murla 1.0.0"; --help the options and where the
    settings and the autostart entry live; an unknown option the help on
    stderr, with exit status 2. None of them opens a window."""
    c = Checker()
    cases = [
        # arguments, exit status, what stdout holds, what stderr holds
        (["--version"], 0, ["murla 1.0.0\n"], []),
        (["--help"], 0, ["--version", session.config_file, os.path.join(session.config_home, "autostart",
                                                                         "murla.desktop")], []),
        (["--frobnicate"], 2, [], ["--version", "--help"]),
    ]
    for argv, status, out_parts, err_parts in cases:
        r = subprocess.run([args.murla] + argv, env=dict(session.env, DISPLAY=""), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=30)
        out, err = r.stdout.decode(), r.stderr.decode()
        c.equal(r.returncode, status, "%s: exit status" % argv)
        for part in out_parts:
            c.expect(part in out, "%s: stdout holds %r" % (argv, part), out)
        for part in err_parts:
            c.expect(part in err, "%s: stderr holds %r" % (argv, part), err)
        if not err_parts:
            c.equal(err, "", "%s: stderr" % argv)
    c.done()


AUTOSTART_KEYS = ["Down", "Down", "Down", "Return"]  # fading, sounds, autostart


def desktop_entry(path):
    """The [Desktop Entry] keys of a desktop file, or None without one."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return None
    keys, group = {}, None
    for line in text.splitlines():
        if line.startswith("["):
            group = line
        elif group == "[Desktop Entry]" and "=" in line:
            key, value = line.split("=", 1)
            keys[key.strip()] = value.strip()
    return keys


def wait_entry(path, wanted, timeout=5):
    """The entry once wanted(entry) holds, or as it is when the time is up."""
    end = time.monotonic() + timeout
    while True:
        entry = desktop_entry(path)
        if wanted(entry) or time.monotonic() > end:
            return entry
        time.sleep(0.05)


def test_autostart(session, args):
    """The menu's start-at-login item writes $XDG_CONFIG_HOME/autostart/
    murla.desktop naming the running binary (desktop-file-validate clean),
    removes it on the next choice, writes a Hidden=true entry over a
    system-wide one, and the entry's Exec run through a shell starts the
    mascot."""
    outcome.require_tools("desktop-file-validate")
    c = Checker()
    folder = os.path.join(session.dir, "Мои программы")
    os.makedirs(folder)
    binary = os.path.join(folder, "murla")
    shutil.copy2(args.murla, binary)
    system_dirs = os.path.join(session.dir, "xdg")
    system_entry = os.path.join(system_dirs, "autostart", "murla.desktop")
    env = {"XDG_CONFIG_DIRS": system_dirs}
    user_entry = os.path.join(session.config_home, "autostart", "murla.desktop")
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    start(session, helper, env=env, path=binary)
    sit_on(helper, perch["frame"], "the perch")
    c.equal(desktop_entry(user_entry), None, "nothing is registered at start")

    def validate(what):
        r = subprocess.run(["desktop-file-validate", user_entry], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        c.equal((r.returncode, r.stdout.decode(errors="replace")), (0, ""), what + ": desktop-file-validate")

    choose(session, helper, args, AUTOSTART_KEYS)
    entry = wait_entry(user_entry, lambda e: e is not None)
    c.equal(entry and entry.get("Exec"), '"%s"' % binary, "the entry's Exec is the binary's quoted path")
    c.equal(entry and entry.get("Hidden"), None, "the entry is not hidden")
    validate("the entry")
    choose(session, helper, args, AUTOSTART_KEYS)
    c.equal(wait_entry(user_entry, lambda e: e is None), None, "the second choice removes the entry")

    # A system-wide entry that starts this binary: the item reads "вкл", and
    # choosing it hides that entry for the user.
    os.makedirs(os.path.dirname(system_entry))
    with open(system_entry, "w", encoding="utf-8") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Murla\nExec=\"%s\"\n" % binary)
    choose(session, helper, args, AUTOSTART_KEYS)
    entry = wait_entry(user_entry, lambda e: e is not None)
    c.equal(entry and entry.get("Hidden"), "true", "over a system-wide entry: a user entry with Hidden=true")
    validate("the hidden entry")
    choose(session, helper, args, AUTOSTART_KEYS)
    entry = wait_entry(user_entry, lambda e: e is not None and e.get("Hidden") is None)
    c.equal(entry and entry.get("Hidden"), None, "switched on again: the user entry is no longer hidden")
    c.equal(close_by_chord(session, helper), 0, "exit status after Ctrl+Shift+F12")

    # The login starts the entry's command: its Exec through a shell.
    if entry and entry.get("Exec"):
        run_env = dict(session.env)
        run_env.update(env)
        started = session.spawn(["sh", "-c", entry["Exec"]], env=run_env)
        m = helper.cmd("wait_mascot 20000", timeout=40)
        c.expect(m.get("found") and m.get("viewable"), "the entry's Exec starts the mascot", m)
        session.xdotool("keydown", "ctrl", "shift", "F12")
        try:
            code = started.wait(10)
        except subprocess.TimeoutExpired:
            code = None
        session.xdotool("keyup", "ctrl", "shift", "F12")
        c.equal(code, 0, "the mascot started from the entry closes on the chord")
    c.done()


TESTS = {
    "perch_rules": test_perch_rules,
    "follow": test_follow,
    "window": test_window,
    "chord": test_chord,
    "clicks": test_clicks,
    "fade": test_fade,
    "menu": test_menu,
    "menu_left_button": test_menu_buttons,
    "settings": test_settings,
    "settings_unwritable": test_settings_unwritable,
    "autostart": test_autostart,
    "command_line": test_command_line,
    "about": test_about,
    "wayland_note": test_wayland_note,
    "sound_cues": sound_test_run(cues.test_sound_cues),
    "sound_off": sound_test_run(cues.test_sound_off),
    "sound_switch_off": test_sound_switch_off,
    "sound_no_server": test_sound_no_server,
    "sound_missing_clip": test_sound_missing_clip,
}


# --- Faults of the running program, display scaling, monitors, full screen ----


def test_chord_grabbed(session, args):
    """Ctrl+Shift+F12 closes the program while another client holds a
    keyboard grab (an open menu, a game, a window switcher): the key state
    still reaches it."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    start(session, helper)
    sit_on(helper, perch["frame"], "the perch")
    grabber = session.helper()
    grab = grabber.cmd("grab_keyboard")
    if not grab["ok"]:
        raise Failure("the helper could not grab the keyboard: %r" % grab)
    c.equal(helper.cmd("grab_keyboard")["status"], 1, "another client's grab is held (AlreadyGrabbed)")
    c.equal(close_by_chord(session, helper), 0, "exit status after Ctrl+Shift+F12 during the grab")
    grabber.cmd("ungrab_keyboard")
    c.done()


def test_window_names(session, args):
    """Both names carry the caption "Мурла": _NET_WM_NAME in UTF-8 and, for
    tools that read only WM_NAME, WM_NAME as compound text."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    start(session, helper)
    sit_on(helper, perch["frame"], "the perch")
    m = helper.cmd("mascot")
    c.equal(m["title"], "Мурла", "_NET_WM_NAME")
    c.equal(m["wm_name_encoding"], "COMPOUND_TEXT", "WM_NAME's encoding")
    c.equal(m["wm_name"], "Мурла", "WM_NAME decoded")
    shown = session.run(["xprop", "-id", str(m["id"]), "WM_NAME"])
    c.expect('"Мурла"' in shown, "xprop shows WM_NAME as Мурла", shown.strip())
    c.done()


def set_dpi(session, dpi):
    """The desktop's display scaling as desktops set it: Xft.dpi in the
    root window's resources (RESOURCE_MANAGER)."""
    import subprocess
    subprocess.run(["xrdb", "-merge", "-nocpp"], input=("Xft.dpi:\t%d\n" % dpi).encode(), env=session.env,
                   check=True, timeout=30)


class FigureMatch:
    """Which frame a grab of the mascot window's top left 61 by 200 figure
    pixels (each an s-by-s block) shows: every pixel of the figure must be
    the frame's (partly transparent ones over the key colour); what is
    transparent shows the desktop, never the key colour."""

    def __init__(self, source_dir, scale):
        import numpy as np
        self.np = np
        self.scale = scale
        self.frames = []
        key = np.array(KEY, dtype=np.int32)
        for name in FRAMES:
            width, height, rgba = png_reader.read_rgba(os.path.join(source_dir, "resources", "frames", name + ".png"))
            pixels = np.frombuffer(bytes(rgba), np.uint8).reshape(height, width, 4).astype(np.int32)
            alpha = pixels[:, :, 3:4]
            over_key = (pixels[:, :, :3] * alpha + (255 - alpha) * key + 255) >> 8
            colour = np.where(alpha == 255, pixels[:, :, :3], over_key).astype(np.uint8)
            colour = colour.repeat(scale, 0).repeat(scale, 1)
            mask = (alpha[:, :, 0] > 0).repeat(scale, 0).repeat(scale, 1)
            self.frames.append((name, colour, mask))
        self.width, self.height = 61 * scale, 200 * scale

    def look(self, session, x, y):
        """(frame name or None, whether a key-coloured pixel shows)."""
        np = self.np
        screen = xgrab.Screen(session.display)
        try:
            image = np.frombuffer(bytes(screen.grab(x, y, self.width, self.height)), np.uint8)
        finally:
            screen.close()
        image = image.reshape(self.height, self.width, 3)
        key = bool((image == np.array(KEY, np.uint8)).all(axis=2).any())
        for name, colour, mask in self.frames:
            if colour.shape == image.shape and np.array_equal(image[mask], colour[mask]):
                return name, key
        return None, key


def wait_figure(session, match, x, y, timeout=10):
    end = time.monotonic() + timeout
    while True:
        name, key = match.look(session, x, y)
        if (name and not key) or time.monotonic() > end:
            return name, key
        time.sleep(0.02)


def test_scale_start(session, args):
    """Started at 200 % (Xft.dpi 192): the window is 500 by 500, sits 60 px
    in and 252 px above its perch, and shows the figure at scale 2."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    set_dpi(session, 192)
    start(session, helper)
    x, y = perch["frame"][0] + 60, perch["frame"][1] - 252
    r = helper.cmd("wait_pos %d %d 5000" % (x, y), timeout=30)
    c.expect(r["ok"], "sits at the perch's left + 60, top - 252", (r["x"], r["y"]))
    m = helper.cmd("mascot")
    c.equal([m["w"], m["h"]], [500, 500], "window size")
    name, key = wait_figure(session, FigureMatch(args.source_dir, 2), x, y)
    c.expect(name is not None, "the figure shows at scale 2, each pixel a 2x2 block")
    c.expect(not key, "no key-coloured pixel shows")
    c.done()


# The idle loop with the rest frame held as long as it can be (3.5 + 2.999
# s), a short blink, and no scene.
LONG_REST = "0 2999 79  # short blink, rest 6.5 s, idle again\n"


def test_scale_change(session, args):
    """The display scale changes while the program runs (Xft.dpi 96 -> 192):
    the window at once shows the frame that is up at the new scale, shaped
    to it, with no key-coloured pixel; it moves to its place by the new
    scale. The frame is held for seconds, so the new picture is not the
    next frame's."""
    c = Checker()
    if not os.path.exists(args.murla_scripted):
        raise Failure("the test build %s is not built" % args.murla_scripted)
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    set_dpi(session, 96)
    session.start_murla(QUIET, env={"MURLA_DRAWS": LONG_REST}, path=args.murla_scripted)
    m = helper.cmd("wait_mascot 20000", timeout=40)
    if not m.get("viewable"):
        raise Failure("the mascot window did not appear: %r" % m)
    x1, y1 = sit_on(helper, perch["frame"], "the perch")
    at1 = FigureMatch(args.source_dir, 1)
    # Just after a blink, the rest frame comes up for 6.5 s.
    seen = []

    def blinked():
        return len(seen) >= 2 and seen[-1] == "MURLA_A_1" and seen[-2] in ("MURLA_A_2", "MURLA_A_3")

    end = time.monotonic() + 30
    while time.monotonic() < end and not blinked():
        name, _ = at1.look(session, x1, y1)
        if name and (not seen or seen[-1] != name):
            seen.append(name)
        time.sleep(0.005)
    if not blinked():
        raise Failure("no blink seen at scale 1: %s" % seen)
    set_dpi(session, 192)
    at2 = FigureMatch(args.source_dir, 2)
    first, key_seen = None, False
    end = time.monotonic() + 15
    while time.monotonic() < end and first is None:
        m = helper.cmd("mascot")
        if m["w"] == 500:
            first, key = at2.look(session, m["x"], m["y"])
            key_seen = key_seen or key
        time.sleep(0.005)
    c.expect(not key_seen, "no key-coloured pixel shows after the change")
    c.equal(first, "MURLA_A_1", "the first picture at scale 2 is the rest frame that was up")
    x2, y2 = perch["frame"][0] + 60, perch["frame"][1] - 252
    r = helper.cmd("wait_pos %d %d 5000" % (x2, y2), timeout=30)
    c.expect(r["ok"], "moved to its place at scale 2", (r["x"], r["y"]))
    c.done()


def wait_shown(helper, wanted, timeout_ms=5000):
    """Waits until the mascot window is viewable, or with `wanted` false
    until it is not; whether it came to that."""
    if wanted:
        return bool(helper.cmd("wait_mascot %d" % timeout_ms, timeout=timeout_ms / 1000 + 20).get("viewable"))
    return helper.cmd("wait_gone %d" % timeout_ms, timeout=timeout_ms / 1000 + 20)["gone"]


def wait_frame(helper, window, wanted, timeout=10):
    """The window's geometry once wanted(frame) holds, or as it is when the
    time is up: the window manager sets the state before it places the
    frame."""
    end = time.monotonic() + timeout
    while True:
        g = helper.cmd("geometry %d" % window)
        if wanted(g["frame"]) or time.monotonic() > end:
            return g
        time.sleep(0.05)


def test_fullscreen(session, args):
    """A full-screen window (_NET_WM_STATE_FULLSCREEN) that is the active
    window hides the mascot; another window activated above it brings the
    mascot back, and so does its leaving full screen."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    start(session, helper)
    sit_on(helper, perch["frame"], "the perch")
    player = helper.window(200, 300, 400, 300, "Player")
    sit_on(helper, player["frame"], "the new window")
    full = helper.cmd("fullscreen %d 1" % player["id"])
    c.expect("_NET_WM_STATE_FULLSCREEN" in full["states"], "the window is full screen", full["states"])
    screen = [0, 0, 1280, 1024]
    c.equal(wait_frame(helper, player["id"], lambda f: f == screen)["frame"], screen, "it covers the screen")
    c.expect(wait_shown(helper, False), "the mascot steps aside for the active full-screen window")
    helper.cmd("activate %d" % perch["id"])
    c.expect(wait_shown(helper, True), "shown again with another window active above it")
    sit_on(helper, perch["frame"], "the perch, activated")
    helper.cmd("activate %d" % player["id"])
    c.expect(wait_shown(helper, False), "hidden again when the full-screen window is active")
    back = helper.cmd("fullscreen %d 0" % player["id"])
    c.expect("_NET_WM_STATE_FULLSCREEN" not in back["states"], "the window left full screen", back["states"])
    back = wait_frame(helper, player["id"], lambda f: f != screen)
    c.expect(wait_shown(helper, True), "shown again when it leaves full screen")
    sit_on(helper, back["frame"], "the window, no longer full screen")
    # Without a panel a maximised window covers the whole screen too, yet it
    # is no full-screen program: the mascot sits on it, shown.
    big = helper.window(100, 100, 600, 400, "Maximised", "maximized")
    c.equal(wait_frame(helper, big["id"], lambda f: f == screen)["frame"], screen, "the maximised window covers the screen")
    helper.cmd("activate %d" % big["id"])
    sit_on(helper, screen, "the maximised window")
    c.expect(not wait_shown(helper, False, 1000), "shown on the active maximised window")
    c.done()


class XorgSession(X11Session):
    """The session on an Xorg server with the dummy video driver and two
    monitors side by side, DUMMY1 at x 0 to 1280 and DUMMY0 at x 1280 to 2560
    (Xvfb's RandR takes no monitors of its own)."""

    def __init__(self, helper_path, murla, work_root, name):
        import xorg_dummy

        def two_monitors(folder):
            server, display = xorg_dummy.start(folder)
            xorg_dummy.two_monitors(display)
            return server, display
        super().__init__(helper_path, murla, work_root, name, server=two_monitors)


def test_monitors(session, args):
    """Two monitors: the figure follows its perch onto the second one; a
    full-screen window active on a monitor hides it only while the figure
    is on that monitor."""
    import xorg_dummy
    absent = xorg_dummy.missing()
    if absent:
        raise Failure("%s not installed (scripts/install-deps installs it)" % ", ".join(absent))
    c = Checker()
    with XorgSession(args.helper, args.murla, os.path.dirname(session.dir), "monitors") as xorg:
        try:
            helper = xorg.helper()
            monitors = xorg.run(["xrandr", "--listmonitors"])
            c.expect("1280/" in monitors and "+1280+0" in monitors and "+0+0" in monitors,
                     "two monitors side by side", monitors)
            perch = helper.window(200, 400, 500, 300, "Perch")
            start(xorg, helper)
            sit_on(helper, perch["frame"], "the perch on the left monitor")
            height = perch["frame"][3] - perch["frame"][1]
            width = perch["frame"][2] - perch["frame"][0]

            def move_perch(x, what):
                helper.cmd("move %d %d 400" % (perch["id"], x))
                return sit_on(helper, [x, 400, x + width, 400 + height], what)

            move_perch(1500, "the perch moved onto the right monitor")
            # A video player's full-screen window: undecorated, so no perch.
            player = helper.window(1600, 200, 400, 300, "Player", "undecorated")
            helper.cmd("fullscreen %d 1" % player["id"])
            right = [1280, 0, 2560, 1024]
            c.equal(wait_frame(helper, player["id"], lambda f: f == right)["frame"], right,
                    "the full-screen window covers the right monitor")
            helper.cmd("activate %d" % player["id"])
            c.expect(wait_shown(helper, False), "hidden: a full-screen window is active on its monitor")
            move_perch(200, "the perch moved onto the left monitor")
            c.expect(wait_shown(helper, True), "shown on the left monitor beside the full-screen one")
            move_perch(1500, "the perch on the right monitor again")
            c.expect(wait_shown(helper, False), "hidden again on the full-screen monitor")
            # The figure on the left monitor, most of its window on the right
            # one with the full-screen window: the figure's monitor counts.
            mx, _ = move_perch(1280 - 70 - 30, "the perch at the left monitor's right edge")
            c.expect(mx + 250 - 1280 > 125 and wait_shown(helper, True),
                     "shown: the figure is not on the full-screen window's monitor")
            # The figure (61 px wide at the window's left) on the right monitor
            # with most of its window: hidden too.
            mx, _ = move_perch(1280 - 30 + 10, "the perch just right of the monitors' border")
            c.expect(mx >= 1280 and wait_shown(helper, False),
                     "hidden with the figure just inside the right monitor")
            helper.cmd("fullscreen %d 0" % player["id"])
            move_perch(1500, "the perch on the right monitor")
            c.expect(wait_shown(helper, True), "shown when the window has left full screen")
        except Failure:
            xorg.keep = os.environ.get("MURLA_E2E_KEEP") == "1"
            raise
    c.done()


def test_sound_server_restart(session, args):
    """The sound server restarts while the program runs: the next cue after
    it is back is heard."""
    import clip_match
    c = Checker()
    if not os.path.exists(args.murla_scripted):
        raise Failure("the test build %s is not built" % args.murla_scripted)
    clips = clip_match.load_clips(os.path.join(args.source_dir, "resources", "sounds"))
    sound = X11Sound(session, args)
    try:
        sound.start(cues.script("cue 2", "cue 5"), cues.SOUNDS_ON)
        sit_on(sound.helper, [cues.PERCH[0], cues.PERCH[1]], "the perch", 30000)
        end = time.monotonic() + 60
        while "MURLA_B_2" not in sound.frames.names():
            if time.monotonic() > end:
                raise Failure("cue 2's step did not come: %s" % sound.frames.names())
            sound.frames.poll()
            time.sleep(0.002)
        # The server goes away during cue 2 and comes back.
        sound.recorder.stop()
        folder = os.path.dirname(sound.pulse.socket)
        sound.pulse.close()
        if os.path.exists(sound.pulse.socket):
            os.remove(sound.pulse.socket)
        restarted = time.monotonic()
        sound.pulse = cues.PulseServer(folder)
        sound.recorder = cues.Recorder(sound.pulse)
        end = time.monotonic() + 60
        while not ("MURLA_B_4" in sound.frames.names() and sound.frames.rests() >= 2):
            if time.monotonic() > end:
                raise Failure("cue 5's step did not come: %s" % sound.frames.names())
            if session.murla.poll() is not None:
                raise Failure("the program ended")
            sound.frames.poll()
            time.sleep(0.002)
        cue5 = [t for name, t in sound.frames.seen if name == "MURLA_B_4"]
        tail = time.monotonic() + 3
        while time.monotonic() < tail:
            sound.frames.poll()
            time.sleep(0.002)
        rec = sound.recording()
    finally:
        sound.close()
    c.expect(cue5 and cue5[0] > restarted, "cue 5 came after the server was back", cue5)
    heard = clip_match.find_clips(rec, clips)
    print("heard after the restart: " + cues.describe(heard))
    c.expect(5 in [h.number for h in heard], "cue 5 is heard after the server restarted", cues.describe(heard))
    c.expect(session.murla.poll() is None, "the program runs on")
    c.done()


def test_perch_changes(session, args):
    """The program sleeps between the X events that can move its perch; each
    kind of change to the perch, made while it runs, is followed as before:
    another window raised above it and the perch raised again, the perch
    minimised and restored, sent to another desktop and back, moved, and
    closed. With fading off and on (the pointer's crossings are watched
    then). With fading off each change comes just after a blink, while the
    rest frame is held for 6.5 s (murla_scripted): the figure reaches its
    new place still showing that frame, so the tick that followed was the
    change's own, not the animation's next step."""
    c = Checker()
    if not os.path.exists(args.murla_scripted):
        raise Failure("the test build %s is not built" % args.murla_scripted)
    helper = session.helper()
    figure = FigureMatch(args.source_dir, 1)

    def rest_frame_comes_up():
        """Waits until the rest frame has just come up after a blink."""
        m = helper.cmd("mascot")
        seen = []
        end = time.monotonic() + 30
        while time.monotonic() < end:
            name, _ = figure.look(session, m["x"], m["y"])
            if name and (not seen or seen[-1] != name):
                seen.append(name)
            if len(seen) >= 2 and seen[-1] == "MURLA_A_1" and seen[-2] in ("MURLA_A_2", "MURLA_A_3"):
                return
            time.sleep(0.005)
        raise Failure("no blink seen: %s" % seen)

    for fading in (False, True):
        label = "fading on" if fading else "fading off"
        config = "[GENERAL]\nAlphaBlending=%d\nSoundsEnable=0\n" % fading
        base = helper.window(700, 600, 400, 200, "Base")
        # The perch is the only window of a client of its own, which the
        # window manager ends when asked to close it (it does not speak
        # WM_DELETE_WINDOW): the perch goes as a program's window does.
        perch = session.helper().window(300, 400, 500, 300, "Perch")
        session.start_murla(config, env={"MURLA_DRAWS": LONG_REST}, path=args.murla_scripted)
        if not helper.cmd("wait_mascot 20000", timeout=40).get("viewable"):
            raise Failure("the mascot window did not appear (%s)" % label)
        sit_on(helper, perch["frame"], "the perch (%s)" % label)
        size = (perch["frame"][2] - perch["frame"][0], perch["frame"][3] - perch["frame"][1])
        made = {}

        def change(what, act, onto):
            if not fading:
                rest_frame_comes_up()
            act()
            x, y = on_frame(onto() if callable(onto) else onto)
            r = helper.cmd("wait_pos %d %d 10000" % (x, y), timeout=40)
            if c.expect(r["ok"], "%s, %s: the mascot at %d,%d" % (label, what, x, y), (r["x"], r["y"])) and not fading:
                c.equal(figure.look(session, x, y)[0], "MURLA_A_1", "%s: the frame on show when it got there" % what)

        def activate(window):
            c.expect(helper.cmd("activate %d" % window["id"])["ok"], "%s: window %d activated" % (label, window["id"]))

        change("a new window above the perch",
               lambda: made.update(other=helper.window(100, 150, 400, 200, "Other")), lambda: made["other"]["frame"])
        other = made["other"]
        change("the perch raised again", lambda: activate(perch), perch["frame"])
        change("the perch minimised", lambda: helper.cmd("iconify %d" % perch["id"]), other["frame"])
        change("the perch restored", lambda: activate(perch), perch["frame"])
        change("the perch sent to desktop 2",
               lambda: session.xdotool("set_desktop_for_window", perch["id"], 1), other["frame"])
        change("the perch back on desktop 1",
               lambda: (session.xdotool("set_desktop_for_window", perch["id"], 0), activate(perch)), perch["frame"])
        change("the perch moved", lambda: helper.cmd("move %d 250 350" % perch["id"]),
               [250, 350, 250 + size[0], 350 + size[1]])
        change("the perch closed", lambda: helper.cmd("close %d" % perch["id"]), other["frame"])
        helper.cmd("destroy %d" % other["id"])
        sit_on(helper, base["frame"], "the last window (%s)" % label)
        c.equal(close_by_chord(session, helper), 0, "%s: exit status" % label)
        helper.cmd("destroy %d" % base["id"])
    c.done()


TESTS.update({
    "perch_changes": test_perch_changes,
    "chord_grabbed": test_chord_grabbed,
    "window_names": test_window_names,
    "scale_192": test_scale_start,
    "scale_change": test_scale_change,
    "fullscreen": test_fullscreen,
    "monitors": test_monitors,
    "sound_server_restart": test_sound_server_restart,
})


def main():
    if sys.argv[1:] == ["--list"]:
        return outcome.list_tests(TESTS)
    parser = argparse.ArgumentParser()
    parser.add_argument("--murla", required=True, help="the native program under test")
    parser.add_argument("--helper", required=True, help="the tests' X window helper")
    parser.add_argument("--murla-scripted", default="",
                        help="the test build whose draws follow MURLA_DRAWS, for the sound tests")
    parser.add_argument("--murla-no-clip", default="", help="the same without the clip MURLE_SOUND_3")
    parser.add_argument("--work-dir", required=True, help="where the sessions' scratch folders go")
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(HERE)))
    parser.add_argument("test", choices=sorted(TESTS))
    args = parser.parse_args()
    for name in ("murla", "murla_scripted", "murla_no_clip", "helper", "work_dir", "source_dir"):
        setattr(args, name, os.path.abspath(getattr(args, name)) if getattr(args, name) else "")
    if not os.path.exists(args.murla):
        return outcome.skip("%s is not built (cmake --preset linux && cmake --build --preset linux)" % args.murla)
    needed = ["Xvfb", "openbox", "xdotool", "xprop", "xterm", "import", "xcompmgr"]
    if args.test.startswith("sound"):
        needed += ["pulseaudio", "parec"]
    missing = tools.missing_tools(*needed)
    if missing:
        return outcome.skip("%s not installed (scripts/install-deps installs them)" % ", ".join(missing))
    if args.test.startswith("sound"):
        try:
            import numpy  # noqa: F401
        except ImportError:
            return outcome.skip("%s has no numpy (Debian: python3-numpy)" % sys.executable)
    os.makedirs(args.work_dir, exist_ok=True)
    with X11Session(args.helper, args.murla, work_root=args.work_dir, name=args.test) as session:
        try:
            TESTS[args.test](session, args)
        except Failure as failure:
            session.keep = os.environ.get("MURLA_E2E_KEEP") == "1"
            print("FAILED %s:%s" % (args.test, failure))
            return 1
        except Skip as reason:
            return outcome.skip(reason)
    print("passed %s" % args.test)
    return 0


if __name__ == "__main__":
    sys.exit(outcome.exit_code(main()))
