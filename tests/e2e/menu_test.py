#!/usr/bin/env python3
"""End-to-end tests of MurlaWin.exe's context menu under Wine on a virtual X
display.

    menu_test.py --exe MurlaWin.exe --probe murla_probe.exe [--spy menu_spy.exe] --build-dir DIR TEST

Exit code 77 means skipped (no Wine, Xvfb or xdotool, or a helper not built).
"""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "harness"))
import behaviours  # noqa: E402
import menu_support as ms  # noqa: E402
import outcome  # noqa: E402
import run_e2e  # noqa: E402
from checker import Checker, Failure  # noqa: E402
from outcome import SKIP  # noqa: E402

PERCH = (300, 400, 500, 300)
MASCOT = (330, 274)  # where the mascot sits on PERCH


def start(session, probe, config):
    probe.cmd("window %d %d %d %d Окно" % PERCH)
    run_e2e.start_and_wait(session, probe, config)
    ok, rect = run_e2e.mascot_at(probe, *MASCOT)
    if not ok:
        raise Failure("the mascot did not sit on its perch: %r" % rect)


def open_menu(session, probe, spy):
    """Right-clicks the figure where the mascot window is now."""
    left, top = probe.cmd("mascot")["rect"][:2]
    menu, point = ms.open_menu(session, spy, left, top)
    if menu is None:
        raise Failure("a right-click on the figure opened no menu")
    return menu, point


def check_layout(c, menu, point, source_dir, shot):
    """Items, order, captions apart from the two switches, glyphs and where
    the menu opened."""
    items = menu["items"]
    c.equal([(i["separator"], 0 if i["separator"] else i["id"]) for i in items],
            [(False, ms.N1), (False, ms.N4), (False, ms.N7), (True, 0), (False, ms.N5), (True, 0),
             (False, ms.N3)],
            "items in order (separator, command)")
    if len(items) != 7:
        return
    c.equal(items[2]["text"], ms.AUTOSTART_OFF, "N7 caption: nothing registered")
    c.equal(items[4]["text"], ms.ABOUT, "N5 caption")
    c.equal(items[6]["text"], ms.CLOSE, "N3 caption")
    c.equal(menu["rect"][:2], list(point), "the menu's top left corner is at the click point")
    for entry in items:
        if entry["separator"]:
            continue
        what = "item %d" % entry["id"]
        c.equal(entry["type"] & ms.MFT_OWNERDRAW, 0, what + " is a plain string item")
        c.equal(entry["state"] & (ms.MFS_CHECKED | ms.MFS_GRAYED), 0, what + " neither checked nor greyed")
        c.equal(entry["checkmarks"], False, what + " has no check-mark bitmaps")
        c.expect("&" not in entry["text"] and "\t" not in entry["text"], what + " has no accelerator or shortcut",
                 entry["text"])
        glyph = entry["glyph"]
        if not c.expect(glyph is not None, what + " has a glyph", entry["bitmap"]):
            continue
        c.equal([glyph["width"], glyph["height"], glyph["bits"]], [25, 25, 32], what + " glyph size and depth")
        bmp = ms.read_bmp(os.path.join(source_dir, "resources", "glyphs", ms.GLYPHS[entry["id"]]))
        bad = ms.glyph_mismatches(glyph, bmp)
        c.equal(bad[:3], [], what + " glyph: the background colour transparent, the rest the picture's")
        problems = ms.drawn_glyph_problems(shot, entry["rect"], bmp)
        if c.expect(problems is not None, what + " glyph is drawn in its item"):
            c.equal(problems[:3], [], what + " glyph: the item's background shows through its background colour")


def close_through_menu(c, session, probe, spy, what):
    menu, _ = open_menu(session, probe, spy)
    ms.choose(session, menu, ms.N3)
    try:
        c.equal(session.mascot.wait(20), 0, what + ": \"Закрыть\" ends the program with exit code 0")
    except subprocess.TimeoutExpired:
        c.expect(False, what + ": \"Закрыть\" ends the program")


# --- Tests -------------------------------------------------------------------------


def test_menu(session, args):
    """The menu's items, flips and close (tests/harness/behaviours.py); what
    Windows shows of it: commands, plain string items with their glyphs,
    the menu's place, config.ini's line ends and the window's layered
    flags after each flip."""
    c = Checker()
    desk = run_e2e.WineDesk(session)
    wm = ms.WineMenu(session, desk.ask, ms.Spy(session, args.spy))

    def opened(items):
        shot = ms.screen(session, "menu.ppm")
        if args.build_dir:
            subprocess.run(["/usr/bin/convert", os.path.join(session.dir, "menu.ppm"),
                            os.path.join(args.build_dir, "e2e-menu.png")])
        check_layout(c, wm.menu, wm.point, args.source_dir, shot)

    def flipped(what, switches):
        lines = behaviours.settings_lines(wm) or []
        c.equal(ms.read_file(wm.settings_path), "".join(line + "\r\n" for line in lines).encode(),
                what + ": config.ini's lines end in CR LF")
        c.equal(desk.ask.cmd("mascot")["layered"]["flags"], 3 if switches["fading"] else 1, what + ": layered flags")

    behaviours.menu(c, desk, wm, opened, flipped)
    c.done()


def test_settings(session, args):
    """config.ini read at start (tests/harness/behaviours.py)."""
    c = Checker()
    desk = run_e2e.WineDesk(session)
    behaviours.settings(c, desk, ms.WineMenu(session, desk.ask, ms.Spy(session, args.spy)))
    c.done()


def test_menu_encodings(session, args):
    """A config.ini in UTF-16 (Notepad's "Unicode", either byte order) or in
    UTF-8 with its byte order mark: the switches are read from it, and a flip
    writes it back in the same encoding, mark first, the rest unchanged."""
    c = Checker()
    probe = session.probe()
    spy = ms.Spy(session, args.spy)
    probe.cmd("window %d %d %d %d Окно" % PERCH)
    config_path = os.path.join(session.app_dir, "config.ini")
    before = "; Мурла 😺\r\n[GENERAL]\r\nAlphaBlending=1\r\nSoundsEnable=0\r\n"
    after = "; Мурла 😺\r\n[GENERAL]\r\nAlphaBlending=1\r\nSoundsEnable=1\r\n"
    encodings = [
        # name, byte order mark, codec
        ("UTF-16 LE", b"\xff\xfe", "utf-16-le"),
        ("UTF-16 BE", b"\xfe\xff", "utf-16-be"),
        ("UTF-8 with its mark", b"\xef\xbb\xbf", "utf-8"),
    ]
    for name, mark, codec in encodings:
        with open(config_path, "wb") as f:
            f.write(mark + before.encode(codec))
        run_e2e.start_and_wait(session, probe, None)
        ok, rect = run_e2e.mascot_at(probe, *MASCOT)
        if not ok:
            raise Failure("%s: the mascot did not sit on its perch: %r" % (name, rect))
        menu, _ = open_menu(session, probe, spy)
        c.equal([menu["items"][0]["text"], menu["items"][1]["text"]], [ms.FADE_ON, ms.SOUNDS_OFF],
                name + ": the switches as the file stores them")
        c.equal(probe.cmd("mascot")["layered"]["flags"], 3, name + ": fading is on")
        ms.choose(session, menu, ms.N4)
        wanted = mark + after.encode(codec)
        written = ms.wait_for(lambda: ms.read_file(config_path) == wanted)
        c.expect(written, name + ": the flip is written in the file's own encoding", ms.read_file(config_path))
        close_through_menu(c, session, probe, spy, name)
    c.done()


def test_settings_unwritable(session, args):
    """A flip that cannot be written (config.ini made immutable)
    (tests/harness/behaviours.py); the window takes input again once the box
    has gone, and fading is on for the run."""
    c = Checker()
    outcome.require_tools("chattr")
    desk = run_e2e.WineDesk(session)
    wm = ms.WineMenu(session, desk.ask, ms.Spy(session, args.spy))

    def after_box():
        # The program's windows are enabled again just after the box has gone.
        c.expect(ms.wait_for(lambda: desk.ask.cmd("mascot").get("enabled")), "the mascot takes input again")
        c.equal(desk.ask.cmd("mascot")["layered"]["flags"], 3, "fading is on for this run")

    behaviours.settings_unwritable(c, desk, wm, after_box)
    c.done()


def test_menu_left_button(session, args):
    """Items are chosen with the left button only: a right-click on
    "Закрыть" does not close the program, a left click on "О программе..."
    opens the About window."""
    c = Checker()
    probe = session.probe()
    spy = ms.Spy(session, args.spy)
    start(session, probe, run_e2e.QUIET)
    menu, _ = open_menu(session, probe, spy)
    ms.choose(session, menu, ms.N3, button=3)
    ms.choose(session, menu, ms.N5, button=1)
    shown = ms.wait_for(lambda: [w for w in ms.about_windows(probe) if w["visible"]])
    c.expect(shown, "the left click on \"О программе...\" shows the About window")
    c.equal(session.mascot.poll(), None, "the right click on \"Закрыть\" left the program running")
    c.done()


def test_menu_about_checks(session, args):
    """menu_about_checks.exe: the menu and the About window checked from
    inside one process (glyph decoder, word wrap, commands, leaks)."""
    return run_e2e.run_checks_exe(session, os.path.join(os.path.dirname(args.spy), "menu_about_checks.exe"))


TESTS = {
    "menu": test_menu,
    "settings": test_settings,
    "menu_encodings": test_menu_encodings,
    "settings_unwritable": test_settings_unwritable,
    "menu_left_button": test_menu_left_button,
    "menu_about_checks": test_menu_about_checks,
}


def main(tests=TESTS):
    if sys.argv[1:] == ["--list"]:
        return outcome.list_tests(tests)
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--spy", help="menu_spy.exe (default: beside the probe's build folder)")
    parser.add_argument("--build-dir", required=True, help="where the Wine prefix template is kept")
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))))
    parser.add_argument("test", choices=sorted(tests))
    args = parser.parse_args()
    args.spy = ms.spy_path(args)
    for name in ("exe", "probe", "spy", "build_dir", "source_dir"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    if run_e2e.missing_prerequisites(
            ("wine", "wineboot", "wineserver", "Xvfb", "xdotool", "import"),
            (args.exe, args.probe, args.spy, os.path.join(os.path.dirname(args.spy), "menu_spy_hook.dll"))):
        return SKIP
    return run_e2e.run_in_session(args, tests[args.test])


if __name__ == "__main__":
    sys.exit(outcome.exit_code(main()))
