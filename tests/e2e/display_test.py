#!/usr/bin/env python3
"""End-to-end tests of MurlaWin.exe on desktops unlike the plain 96-DPI one:
display scaling, a fixed scale from config.ini, a full-screen program in the
foreground, and the window moved by another program. Under Wine on a virtual
X display.

    display_test.py --exe MurlaWin.exe --probe murla_probe.exe --build-dir DIR TEST

Exit code 77 means skipped (no Wine or Xvfb, or an executable not built).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "harness"))
import behaviours  # noqa: E402
import outcome  # noqa: E402
import run_e2e  # noqa: E402
import scratch  # noqa: E402
import tools  # noqa: E402
import winesession  # noqa: E402
import xorg_dummy  # noqa: E402
from checker import Checker, Failure  # noqa: E402
from frames import FRAMES, frame_on_black  # noqa: E402
from outcome import SKIP, Skip  # noqa: E402
from run_e2e import QUIET, mascot_at, start_and_wait  # noqa: E402

# The perch every test puts up: Left, Top, width, height.
PERCH = (200, 420, 600, 400)


def set_dpi(session, dpi):
    """Gives the session's Wine prefix a display scaling of `dpi` dots per
    inch, as Windows' display settings do, before the program starts."""
    subprocess.run(winesession.wine_tool("wine") + ["reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                                                    "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                   env=session.env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def start_on_perch(session, probe, config=QUIET):
    perch = probe.cmd("window %d %d %d %d Окно" % PERCH)
    if not perch["ok"]:
        raise Failure("no perch window: %r" % perch)
    start_and_wait(session, probe, config)
    return perch["id"]


def full_screen_window(probe):
    """A borderless pop-up over the whole main monitor, like a game or a
    slide show, made the foreground window; its geometry and the foreground
    window."""
    full = probe.cmd("window 0 0 1280 1024 Full_screen undecorated")
    full["foreground"] = probe.cmd("activate %s" % full["id"])["active"] if full["ok"] else None
    return full


def check_window(c, probe, scale):
    """The window sits on the perch by the geometry of `scale` and is
    250 * scale pixels square."""
    left, top = PERCH[0] + 30 * scale, PERCH[1] - 126 * scale
    ok, rect = mascot_at(probe, left, top)
    c.expect(ok, "scale %d: the window sits at (perch Left + %d, perch Top - %d)" % (scale, 30 * scale, 126 * scale),
             rect)
    m = probe.cmd("mascot")
    side = 250 * scale
    c.equal([m["rect"][2] - m["rect"][0], m["rect"][3] - m["rect"][1]], [side, side], "window size")
    c.equal(m["client"], m["rect"], "client area: the whole window")
    return left, top


def scaled(image, width, rows, scale):
    """An RGB image, each pixel made a scale-by-scale block."""
    out = bytearray()
    for y in range(rows):
        line = bytearray()
        for x in range(width):
            line += image[(y * width + x) * 3:(y * width + x) * 3 + 3] * scale
        out += bytes(line) * scale
    return bytes(out)


def figure_on_screen(c, session, args, left, top, scale, seconds=8.0):
    """What the screen shows above the perch is exactly one of the frames'
    top 126 rows, each pixel an exact scale-by-scale block."""
    screen = run_e2e.open_screen(session.display)
    rows = 126
    # Xlib ends the process on a read outside the screen (1280 by 1024 here).
    if not c.expect(left >= 0 and top >= 0 and left + 61 * scale <= 1280 and top + rows * scale <= 1024,
                    "the figure above the perch lies within the screen", (left, top)):
        screen.close()
        return
    expected = {scaled(frame_on_black(args.source_dir, name, rows), 61, rows, scale): name for name in FRAMES}
    seen = None
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        image = screen.grab(left, top, 61 * scale, rows * scale)
        seen = expected.get(image)
        if seen:
            break
        time.sleep(0.02)
    screen.close()
    c.expect(seen is not None, "the figure above the perch is a frame, each pixel an exact %dx%d block" % (scale, scale))


def save_screenshot(session, args, name):
    """Keeps a picture of the figure on its perch in the build folder."""
    if tools.missing_tools("import"):
        print("no screenshot %s: import (ImageMagick) is not installed" % name)
        return
    png = session.screenshot(os.path.join(session.dir, name))
    shutil.copy2(png, os.path.join(args.build_dir, name))


def check_figure_at_scale(c, session, args, scale, config=QUIET, screenshot=None):
    """Starts the program on the perch with `config`; its window and the
    figure on the screen must follow `scale`. Keeps a screenshot under the
    name given. Returns the probe."""
    probe = session.probe()
    start_on_perch(session, probe, config)
    left, top = check_window(c, probe, scale)
    figure_on_screen(c, session, args, left, top, scale)
    if screenshot:
        save_screenshot(session, args, screenshot)
    return probe


# --- Tests -------------------------------------------------------------------------


def test_scale_192(session, args):
    """200 % (LogPixels 192): the window is 500 by 500 at (perch Left + 60,
    perch Top - 252), and the figure on the screen is a frame made of exact
    2x2 blocks."""
    c = Checker()
    set_dpi(session, 192)
    probe = check_figure_at_scale(c, session, args, 2, screenshot="e2e-scale-2.png")
    # Drawn by the program at the monitor's DPI, not stretched by the system:
    # the window is DPI-aware (under Wine 8, per monitor but not
    # PerMonitorV2).
    dpi = probe.cmd("dpi %s" % probe.cmd("mascot")["id"])
    print("DPI awareness of the mascot window: %d (1 system, 2 per monitor)" % dpi["awareness"])
    c.expect(dpi["awareness"] in (1, 2), "the mascot window is DPI-aware", dpi)
    c.done()


def test_scale_120(session, args):
    """125 % (LogPixels 120) rounds to scale 1: the window and the figure
    are as at 96 DPI."""
    c = Checker()
    set_dpi(session, 120)
    check_figure_at_scale(c, session, args, 1, screenshot="e2e-scale-1.png")
    c.done()


def test_scale_key(session, args):
    """Scale=3 in config.ini at 96 DPI: a window of 750 by 750 at (perch
    Left + 90, perch Top - 378); nothing is written to config.ini."""
    c = Checker()
    config = "[GENERAL]\nSoundsEnable=0\nScale=3\n"
    check_figure_at_scale(c, session, args, 3, config)
    with open(os.path.join(session.app_dir, "config.ini"), "rb") as f:
        c.equal(f.read(), config.replace("\n", "\r\n").encode(), "config.ini as it was")
    c.done()


def test_about_192(session, args):
    """At 192 DPI the About window's client area is 426 by 328, its button
    lies at twice its place and size, and the portrait is drawn at twice its
    size, each pixel an exact 2x2 block."""
    c = Checker()
    outcome.require_tools("xdotool", "import")
    set_dpi(session, 192)
    probe = session.probe()
    start_on_perch(session, probe)
    about = [w for w in probe.cmd("mascot")["windows"] if w["class"] == "TForm2"]
    if not c.equal(len(about), 1, "one About window"):
        c.done()
    hwnd = about[0]["hwnd"]
    w = probe.cmd("geometry %s" % hwnd)
    c.equal([w["client"][2] - w["client"][0], w["client"][3] - w["client"][1]], [426, 328], "client size")
    c.equal([ch["rect"] for ch in w["children"]], [[288, 272, 418, 322]], "the button: 2 x (144, 136, 65 by 25)")

    # Shown by the menu's About command, then looked at.
    import menu_support as ms
    import png_reader
    spy = ms.Spy(session, ms.spy_path(args))
    left, top = check_window(c, probe, 2)
    menu, _ = ms.open_menu(session, spy, left, top)
    if menu is None:
        raise Failure("a right-click on the figure opened no menu")
    ms.choose(session, menu, ms.N5)
    if not ms.wait_for(lambda: spy.cmd("window %s" % hwnd)["visible"]):
        raise Failure("the About command showed no About window")
    ms.xdo(session, "search", "--name", "О программе", "windowraise")
    probe.cmd("sleep 300")
    shot = ms.screen(session, "about.ppm")
    origin_x, origin_y = spy.cmd("window %s" % hwnd)["origin"]
    face = shot.pixel(origin_x + 400, origin_y + 8)
    pw, ph, rgba = png_reader.read_rgba(os.path.join(args.source_dir, "resources", "about", "portrait.png"))
    x0, y0 = origin_x + 18, origin_y + 18  # Image1 at 2 x (9, 9)
    wrong, uneven = [], 0
    for y in range(ph):
        for x in range(pw):
            block = {shot.pixel(x0 + 2 * x + dx, y0 + 2 * y + dy) for dx in (0, 1) for dy in (0, 1)}
            if len(block) != 1:
                uneven += 1
                continue
            r, g, b, a = rgba[(y * pw + x) * 4:(y * pw + x) * 4 + 4]
            wanted = (r, g, b) if a == 255 else face if a == 0 else None
            if wanted is not None and block != {wanted}:
                wrong.append((x, y, block, wanted))
    c.equal(uneven, 0, "portrait pixels not drawn as a uniform 2x2 block")
    c.equal(wrong[:3], [], "portrait pixels unlike the picture (opaque ones) or the face (transparent ones)")
    c.done()


def test_menu_192(session, args):
    """At 192 DPI the context menu's glyphs are drawn at twice their size,
    each pixel an exact 2x2 block, the background colour showing the item's
    background."""
    c = Checker()
    outcome.require_tools("xdotool", "import")
    import menu_support as ms
    spy_exe = ms.spy_path(args)
    if not os.path.exists(spy_exe):
        raise Skip("%s not built (cmake --preset windows && cmake --build --preset windows)" % spy_exe)
    set_dpi(session, 192)
    probe = session.probe()
    spy = ms.Spy(session, spy_exe)
    start_on_perch(session, probe)
    left, top = check_window(c, probe, 2)
    menu, _ = ms.open_menu(session, spy, left, top)
    if menu is None:
        raise Failure("a right-click on the figure opened no menu")
    shot = ms.screen(session)
    for entry in menu["items"]:
        if entry["separator"]:
            continue
        bmp = ms.read_bmp(os.path.join(args.source_dir, "resources", "glyphs", ms.GLYPHS[entry["id"]]))
        doubled = [[p for p in row for _ in range(2)] for row in bmp for _ in range(2)]
        problems = ms.drawn_glyph_problems(shot, entry["rect"], doubled)
        what = "item %d" % entry["id"]
        if c.expect(problems is not None, what + ": the glyph is drawn at twice its size in exact 2x2 blocks"):
            c.equal(problems[:3], [], what + ": the item's background shows through the glyph's background")
    ms.xdo(session, "key", "Escape")
    c.done()


def wait_visible(probe, wanted, timeout_s):
    """Polls the mascot window's visibility until it is `wanted`; gives the
    time it took, or None."""
    start = time.monotonic()
    while time.monotonic() - start < timeout_s:
        if probe.cmd("mascot")["viewable"] == wanted:
            return time.monotonic() - start
        probe.cmd("sleep 20")
    return None


def test_fullscreen(session, args):
    """A window made full screen and active hides the mascot, as on X11
    (tests/harness/behaviours.py). Then a full-screen pop-up made the
    foreground window hides the mascot within a second; when it goes, the
    mascot comes back on its perch within a second, not activated."""
    c = Checker()
    desk = run_e2e.WineDesk(session)
    probe = desk.ask
    perch, player = behaviours.fullscreen(c, desk)
    probe.cmd("destroy %s" % player["id"])
    desk.sit_on(perch["rect"], "the perch, the other window gone")
    perch = perch["id"]

    full = full_screen_window(probe)
    if not c.expect(full["ok"], "a full-screen pop-up", full):
        c.done()
    c.equal(full["foreground"], full["id"], "the full-screen pop-up is in the foreground")
    took = wait_visible(probe, False, 1.0)
    c.expect(took is not None, "hidden within a second", took)

    # Another window in the foreground: the full-screen one is still there.
    probe.cmd("activate %s" % perch)
    took = wait_visible(probe, True, 1.0)
    c.expect(took is not None, "shown again while the full-screen pop-up is not in the foreground", took)
    probe.cmd("activate %s" % full["id"])
    c.expect(wait_visible(probe, False, 1.0) is not None, "hidden again when it is back in the foreground")

    gone = probe.cmd("destroy %s" % full["id"])
    c.expect(gone["ok"], "the full-screen pop-up closes", gone)
    took = wait_visible(probe, True, 1.0)
    c.expect(took is not None, "shown again within a second of its closing", took)
    ok, rect = mascot_at(probe, *behaviours.on_perch(probe.cmd("geometry %s" % perch)["rect"]))
    c.expect(ok, "back on its perch", rect)
    c.equal(probe.cmd("mascot")["foreground"], False, "not activated by showing")
    run_e2e.check_loop(c, session, args)
    c.done()


def test_fullscreen_off(session, args):
    """HideInFullscreen=0: the mascot stays shown over a full-screen
    foreground window."""
    c = Checker()
    probe = session.probe()
    start_on_perch(session, probe, "[GENERAL]\nSoundsEnable=0\nHideInFullscreen=0\n")
    check_window(c, probe, 1)
    full = full_screen_window(probe)
    c.equal(full["foreground"], full["id"], "the full-screen window is in the foreground")
    probe.cmd("sleep 1000")
    c.equal(probe.cmd("mascot")["viewable"], True, "still shown after a second")
    c.done()


def test_moved_outside(session, args):
    """Another program moves the mascot window: within half a second it is
    back on its perch, each time."""
    c = Checker()
    probe = session.probe()
    start_on_perch(session, probe)
    left, top = check_window(c, probe, 1)
    hwnd = probe.cmd("mascot")["id"]
    for x, y in ((700, 600), (left, 900), (-300, top), (left + 1, top)):
        r = probe.cmd("move_wait %s %d %d %d %d 500" % (hwnd, x, y, left, top), timeout=60)
        c.expect(r["ok"], "moved to (%d, %d): back at (%d, %d) within 500 ms" % (x, y, left, top), r)
    c.equal(probe.cmd("mascot")["foreground"], False, "never activated")
    c.done()


def test_monitors(session, args):
    """Two monitors, the second left of the main one (at negative x): the
    figure sits on a window there, the left edge is clamped at the virtual
    screen's left edge, and a full-screen window on the other monitor does
    not hide it until the figure follows its perch onto that monitor."""
    c = Checker()
    outcome.require_tools("xdotool", "import")
    probe = session.probe()
    monitors = probe.cmd("monitors")
    if not c.equal(sorted(monitors["monitors"]), [[-1280, 0, 0, 1024], [0, 0, 1280, 1024]],
                   "two monitors side by side, the second at negative x"):
        c.done()
    c.equal(monitors["virtual"], [-1280, 0, 2560, 1024], "the virtual screen")
    perch = probe.cmd("window -1000 400 600 400 Окно")["id"]
    start_and_wait(session, probe)
    ok, rect = mascot_at(probe, -970, 274)
    c.expect(ok, "sits on a window on the left monitor: (perch Left + 30, perch Top - 126)", rect)
    # perch (Left, Top) -> mascot (Left, Top)
    for (pl, pt), (ml, mt) in (((-1500, 500), (-1250, 374)), ((-1280, 450), (-1250, 324)),
                               ((-1279, 450), (-1249, 324)), ((-200, 500), (-170, 374))):
        r = probe.cmd("move_wait %s %d %d %d %d 5000" % (perch, pl, pt, ml, mt), timeout=60)
        c.expect(r["ok"], "perch at (%d, %d): mascot at (%d, %d)" % (pl, pt, ml, mt), r["rect"])

    full = full_screen_window(probe)  # over the main monitor
    c.equal(full["rect"], [0, 0, 1280, 1024], "the full-screen window covers the main monitor")
    c.equal(full["foreground"], full["id"], "the full-screen window is in the foreground")
    probe.cmd("sleep 1000")
    c.equal(probe.cmd("mascot")["viewable"], True, "a full-screen window on the other monitor hides nothing")
    probe.cmd("move %s 300 500" % perch)
    took = wait_visible(probe, False, 1.0)
    c.expect(took is not None, "hidden within a second once the figure's perch is on the full-screen monitor", took)
    probe.cmd("move %s -1000 500" % perch)
    took = wait_visible(probe, True, 1.0)
    c.expect(took is not None, "shown again when its perch goes back to the other monitor", took)
    ok, rect = mascot_at(probe, -970, 374)
    c.expect(ok, "on its perch on the left monitor again", rect)
    probe.cmd("destroy %s" % full["id"])

    # The About window comes up centred on the virtual screen, origin
    # included. The X server has the left monitor at x = 0, so its x is
    # Windows' x + 1280.
    import menu_support as ms
    spy = ms.Spy(session, ms.spy_path(args))
    r = probe.cmd("move_wait %s 300 500 330 374 5000" % perch, timeout=60)
    c.expect(r["ok"], "on its perch on the main monitor", r["rect"])
    x_offset = 1280
    point = ms.figure_point(session, 330 + x_offset, 374)
    if not c.expect(point is not None, "the figure shows on the main monitor"):
        c.done()
    seen = len(spy.menus())
    ms.click(session, point[0], point[1], 3)
    menu = spy.wait_menu(seen + 1, timeout=10)
    if not c.expect(menu is not None, "a right-click on the figure opens the menu"):
        c.done()
    item = ms.item(menu, ms.N5)["rect"]
    ms.click(session, (item[0] + item[2]) // 2 + x_offset, (item[1] + item[3]) // 2)
    about = ms.wait_for(lambda: [w for w in ms.about_windows(probe) if w["visible"]])
    if not c.expect(about, "the About command shows the About window"):
        c.done()
    left, top, right, bottom = probe.cmd("geometry %s" % about[0]["hwnd"])["rect"]
    c.equal([left, top], [-1280 + (2560 - (right - left)) // 2, (1024 - (bottom - top)) // 2],
            "the About window centred on the virtual screen (-1280, 0, 2560 by 1024)")
    c.done()


def run_with_two_monitors(args, test):
    """Runs a test in a session on a private Xorg server with two monitors."""
    absent = xorg_dummy.missing()
    if absent:
        return outcome.skip("%s not installed" % ", ".join(absent))
    try:
        template = winesession.ensure_template(os.path.join(args.build_dir, "wineprefix-template"))
    except Skip as reason:
        return outcome.skip(reason)
    work_root = os.path.join(args.build_dir, "e2e-work")
    os.makedirs(work_root, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="murla-xorg-", dir=work_root)
    keep = os.environ.get("MURLA_E2E_KEEP") == "1"
    server = None
    passed = False
    try:
        server, display = xorg_dummy.start(folder)
        xorg_dummy.two_monitors(display)
        with winesession.Session(args.exe, args.probe, template, work_root=work_root, name=args.test,
                                 display=display) as session:
            try:
                test(session, args)
                passed = True
            except Failure as failure:
                session.keep = keep
                print("FAILED %s:%s" % (args.test, failure))
                return 1
            except Skip as reason:
                return outcome.skip(reason)
    finally:
        scratch.end_process(server)
        if passed or not keep:
            shutil.rmtree(folder, ignore_errors=True)
    print("passed %s" % args.test)
    return 0


TESTS = {
    "scale_192": test_scale_192,
    "scale_120": test_scale_120,
    "scale_key": test_scale_key,
    "about_192": test_about_192,
    "menu_192": test_menu_192,
    "fullscreen": test_fullscreen,
    "fullscreen_off": test_fullscreen_off,
    "moved_outside": test_moved_outside,
}
# Tests that need a display with two monitors.
TWO_MONITOR_TESTS = {
    "monitors": test_monitors,
}


def main():
    if sys.argv[1:] == ["--list"]:
        return outcome.list_tests(list(TESTS) + list(TWO_MONITOR_TESTS))
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--spy", default="", help="menu_spy.exe (default: beside the probe's build folder)")
    parser.add_argument("--build-dir", required=True, help="where the Wine prefix template is kept")
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))))
    run_e2e.add_wine_option(parser)
    parser.add_argument("test", choices=sorted(TESTS) + sorted(TWO_MONITOR_TESTS))
    args = parser.parse_args()
    for name in ("exe", "probe", "build_dir", "source_dir"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    if args.test in TWO_MONITOR_TESTS:
        if run_e2e.missing_prerequisites(("wine", "wineboot", "wineserver"), (args.exe, args.probe)):
            return SKIP
        return run_with_two_monitors(args, TWO_MONITOR_TESTS[args.test])
    if run_e2e.missing_prerequisites(run_e2e.host_tools(args), (args.exe, args.probe)):
        return SKIP
    return run_e2e.run_in_session(args, TESTS[args.test])


if __name__ == "__main__":
    sys.exit(outcome.exit_code(main()))
