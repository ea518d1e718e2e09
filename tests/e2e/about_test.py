#!/usr/bin/env python3
"""End-to-end tests of MurlaWin.exe's About window under Wine on a virtual X
display.

    about_test.py --exe MurlaWin.exe --probe murla_probe.exe [--spy menu_spy.exe] --build-dir DIR TEST

Exit code 77 means skipped (no Wine, Xvfb or xdotool, or a helper not built).
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "harness"))
import behaviours  # noqa: E402
import menu_support as ms  # noqa: E402
import menu_test  # noqa: E402
import outcome  # noqa: E402
import run_e2e  # noqa: E402
from checker import Checker  # noqa: E402

NAVY = (0, 0, 128)


def open_about(session, probe, spy):
    """Chooses "О программе..." in the context menu and waits for the About
    window to be visible; returns its handle."""
    return behaviours.open_about(ms.WineMenu(session, probe, spy))["id"]


def wait_hidden(spy, hwnd):
    return ms.wait_for(lambda: not spy.cmd("window %d" % hwnd)["visible"])


# --- Tests -------------------------------------------------------------------------


def test_about(session, args):
    """The About window shown, shown again, closed and shown again
    (tests/harness/behaviours.py); as the About command first shows it:
    caption, border, client size, owner, not topmost, no taskbar button,
    centred on the desktop, active, its button, and what it shows."""
    c = Checker()
    desk = run_e2e.WineDesk(session)
    probe = desk.ask
    spy = ms.Spy(session, args.spy)

    def started():
        hidden = ms.about_windows(probe)
        c.equal([w["visible"] for w in hidden], [False], "one About window, hidden, before the command")

    def shown(about):
        check_first_showing(c, session, args, probe, spy, about["id"])

    behaviours.about(c, desk, ms.WineMenu(session, probe, spy), started, shown)
    c.done()


def check_first_showing(c, session, args, probe, spy, hwnd):
    """The About window's styles, place, owner, button and pixels."""
    w = spy.cmd("window %d" % hwnd)
    m = probe.cmd("mascot")
    style, ex = w["style"], w["exstyle"]
    left, top, right, bottom = w["rect"]
    vw, vh = w["virtual"]
    table = [
        ("title", w["title"], "О программе"),
        ("client size", w["client"], [213, 164]),
        ("caption, system menu, minimise and maximise buttons",
         style & (ms.WS_CAPTION | ms.WS_SYSMENU | ms.WS_MINIMIZEBOX | ms.WS_MAXIMIZEBOX),
         ms.WS_CAPTION | ms.WS_SYSMENU | ms.WS_MINIMIZEBOX | ms.WS_MAXIMIZEBOX),
        ("no sizing border", style & ms.WS_THICKFRAME, 0),
        ("not topmost", ex & ms.WS_EX_TOPMOST, 0),
        ("no taskbar style", ex & (ms.WS_EX_APPWINDOW | ms.WS_EX_TOOLWINDOW), 0),
        ("owned by the application's window", w["owner"], m["owner"]["hwnd"]),
        ("centred: left", left, max(0, (vw - (right - left)) // 2)),
        ("centred: top", top, max(0, (vh - (bottom - top)) // 2)),
        ("active", w["foreground"], True),
        ("listed windows of the process", m["taskbar"], 0),
    ]
    for what, seen, wanted in table:
        c.equal(seen, wanted, what)
    buttons = [(ch["class"].lower(), ch["text"], ch["rect"], ch["style"] & 0xF) for ch in w["children"]]
    c.equal(buttons, [("button", "Закрыть", [144, 136, 209, 161], 0)],
            "children: one push button (not the default one) at 144,136, 65 by 25")
    c.expect(spy.cmd("above %d %d" % (m["id"], hwnd))["above"], "the mascot stays above the About window")

    # What it shows: the portrait, the navy label and the others, over the button face.
    ms.xdo(session, "search", "--name", "О программе", "windowraise")
    shot = ms.screen(session, "about.ppm")
    if args.build_dir:
        subprocess.run(["/usr/bin/convert", os.path.join(session.dir, "about.ppm"),
                        os.path.join(args.build_dir, "e2e-about.png")])
    origin_x, origin_y = w["origin"]
    face = shot.pixel(origin_x + 200, origin_y + 4)

    def count(x0, y0, x1, y1, test):
        return sum(1 for y in range(origin_y + y0, origin_y + y1) for x in range(origin_x + x0, origin_x + x1)
                   if test(shot.pixel(x, y)))

    c.expect(count(9, 9, 73, 73, lambda p: p != face) >= 1000, "the portrait shows in Image1",
             count(9, 9, 73, 73, lambda p: p != face))
    # Text is told by its ink, not by a count of exact pixels: how many
    # pixels a glyph covers fully depends on the font's rendering.
    navy_ink = count(80, 48, 201, 81, lambda p: p[2] - max(p[0], p[1]) >= 40)
    c.expect(navy_ink >= 30 and count(80, 48, 201, 81, lambda p: p == NAVY) >= 1, "Label2's text is navy",
             navy_ink)
    for name, rect in (("Label1", (80, 8, 201, 41)), ("Label4", (8, 80, 209, 113)), ("Label3", (8, 112, 129, 153))):
        ink = count(*rect, lambda p: sum(face) - sum(p) >= 150)
        black = count(*rect, lambda p: sum(p) < 150)
        c.expect(ink >= 20 and black >= 1, name + " shows dark text", (ink, black))
    c.equal(count(74, 8, 80, 164, lambda p: p == NAVY), 0, "no navy text left of the labels' column")


def test_about_hide(session, args):
    """Each way of closing hides the window; the program goes on ticking; the
    next About command shows the same window where the user left it."""
    c = Checker()
    probe = session.probe()
    spy = ms.Spy(session, args.spy)
    menu_test.start(session, probe, run_e2e.QUIET)
    hwnd = open_about(session, probe, spy)

    def click_button():
        w = spy.cmd("window %d" % hwnd)
        button = [ch for ch in w["children"] if ch["class"].lower() == "button"][0]
        origin_x, origin_y = w["origin"]
        ms.xdo(session, "search", "--name", "О программе", "windowraise")
        ms.click(session, origin_x + (button["rect"][0] + button["rect"][2]) // 2,
                 origin_y + (button["rect"][1] + button["rect"][3]) // 2)

    def alt_f4():
        spy.cmd("foreground %d" % hwnd)
        ms.wait_for(lambda: spy.cmd("window %d" % hwnd)["foreground"])
        spy.cmd("alt_f4")

    closes = [
        ("its button, clicked", click_button, (40, 50)),
        ("the title bar's close button (SC_CLOSE)",
         lambda: spy.cmd("post %d %d %d 0" % (hwnd, ms.WM_SYSCOMMAND, ms.SC_CLOSE)), (610, 20)),
        ("Alt+F4", alt_f4, (0, 0)),
        ("WM_CLOSE", lambda: spy.cmd("post %d %d 0 0" % (hwnd, ms.WM_CLOSE)), (900, 700)),
    ]
    for what, close, (x, y) in closes:
        probe.cmd("move %d %d %d" % (hwnd, x, y))
        moved = ms.wait_for(lambda: spy.cmd("window %d" % hwnd)["rect"][:2] == [x, y])
        c.expect(moved, what + ": the window was moved to (%d, %d)" % (x, y), spy.cmd("window %d" % hwnd)["rect"])
        # The ticks go on while it is open: the mascot sits on it, the
        # topmost of the windows below the mascot.
        ok, rect = run_e2e.mascot_at(probe, max(x, 0) + 30, y - 126)
        c.expect(ok, what + ": the mascot sits on the About window at (%d, %d)" % (x, y), rect)
        close()
        c.expect(wait_hidden(spy, hwnd), what + " hides the window")
        w = spy.cmd("window %d" % hwnd)
        c.equal(w["exists"], True, what + ": the window is not destroyed")
        c.equal(session.mascot.poll(), None, what + ": the program goes on")
        ok, rect = run_e2e.mascot_at(probe, *menu_test.MASCOT)
        c.expect(ok, what + ": the mascot goes back to its perch", rect)
        again = open_about(session, probe, spy)
        c.equal(again, hwnd, what + ": the same window shows again")
        c.equal(spy.cmd("window %d" % hwnd)["rect"][:2], [x, y], what + ": shown again where it was left")
    c.equal(len(ms.about_windows(probe)), 1, "one About window in the end")
    c.done()


def x_stacking(session):
    """The names of the X server's top-level windows, top first: what the
    user sees above what."""
    out = subprocess.run(["xwininfo", "-root", "-children"], env=session.env, capture_output=True, text=True,
                         check=True, timeout=30).stdout
    names = []
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("0x") and '"' in line:
            names.append(line.split('"')[1])
    return names


def test_about_on_top(session, args):
    """Whatever window the user was working in, the About command puts the
    About window above it, in the Z-order and on the screen, and makes it the
    active window, on the first showing and on every later one; the mascot
    then sits on the About window, the topmost suitable window below it, and
    stays above it."""
    outcome.require_tools("xwininfo")
    c = Checker()
    probe = session.probe()
    spy = ms.Spy(session, args.spy)
    menu_test.start(session, probe, run_e2e.QUIET)
    # The window the user works in, opened after the About window was made
    # and large enough to hide it.
    work_title = "Рабочее окно"
    work = probe.cmd("window 100 100 900 700 %s" % work_title.replace(" ", "_"))["id"]
    mascot = probe.cmd("mascot")["id"]
    about = None

    def work_active():
        return ms.wait_for(lambda: spy.cmd("window %d" % work)["foreground"])

    def raise_work():
        # Raised the way a click on it would: in the X stacking below the
        # always-on-top mascot (there is no window manager to keep that order
        # here), then in the Z-order and activated. In this order: Wine, on
        # seeing the X window go up, at times puts the Z-order back as it
        # was, with the About window above the raised one.
        ms.xdo(session, "search", "--name", work_title, "windowraise")
        ms.xdo(session, "search", "--name", "^Мурла$", "windowraise")
        spy.cmd("raise %d" % work)
        return work_active()

    def hide_about():
        spy.cmd("post %d %d 0 0" % (about, ms.WM_CLOSE))
        return wait_hidden(spy, about)

    def covered():
        stack = x_stacking(session)
        return (spy.cmd("above %d %d" % (work, about))["above"]
                and stack.index(work_title) < stack.index("О программе"))

    cases = [
        # what happened before the command, how it is brought about
        ("first showing, another window active", work_active),
        ("shown again after closing", lambda: hide_about() and raise_work()),
        # Wine restacks its X windows after the Z-order change: wait for both.
        ("already shown, covered by the active window", lambda: raise_work() and ms.wait_for(covered)),
        ("shown again after closing, twice over", lambda: hide_about() and raise_work()),
    ]
    for what, before in cases:
        c.expect(before(), what + ": the set-up took effect")
        hwnd = open_about(session, probe, spy)
        if about is None:
            about = hwnd
        c.equal(hwnd, about, what + ": always the same About window")
        c.expect(ms.wait_for(lambda: spy.cmd("window %d" % about)["foreground"]), what + ": the About window is active")

        def settled():
            # The window becomes active while the program still raises it:
            # the checks below read the order once it has come to rest.
            return (spy.cmd("above %d %d" % (about, work))["above"] and spy.cmd("above %d %d" % (mascot, about))["above"]
                    and not spy.cmd("window %d" % about)["exstyle"] & ms.WS_EX_TOPMOST)
        ms.wait_for(settled)
        c.expect(spy.cmd("above %d %d" % (about, work))["above"], what + ": in the Z-order above the other window")
        c.expect(spy.cmd("above %d %d" % (mascot, about))["above"], what + ": the mascot stays above it")
        c.equal(spy.cmd("window %d" % about)["exstyle"] & ms.WS_EX_TOPMOST, 0, what + ": not left topmost")
        stack = x_stacking(session)
        order = [name for name in stack if name in ("Мурла", "О программе", work_title)]
        c.equal(order, ["Мурла", "О программе", work_title], what + ": on the screen, top first")
        left, top = spy.cmd("window %d" % about)["rect"][:2]
        ok, rect = run_e2e.mascot_at(probe, max(left, 0) + 30, top - 126)
        c.expect(ok, what + ": the mascot sits on the About window at (%d, %d)" % (left + 30, top - 126), rect)
    c.done()


def test_about_topmost_above(session, args):
    """An always-on-top window of another program that lies above the mascot
    stays above it when the About command shows the About window, on the
    first showing and on a later one: the mascot keeps its place in the
    always-on-top band and so never takes that window for its perch; it sits
    on the About window."""
    c = Checker()
    probe = session.probe()
    spy = ms.Spy(session, args.spy)
    menu_test.start(session, probe, run_e2e.QUIET)
    mascot = probe.cmd("mascot")["id"]
    # A titled window, a perch were it below the mascot, far from the mascot
    # and from the middle of the screen where the About window opens.
    above = probe.cmd("window 900 700 300 200 Поверх_всех")["id"]
    c.expect(probe.cmd("topmost %d" % above)["topmost"], "the other window is always on top")
    c.expect(spy.cmd("above %d %d" % (above, mascot))["above"], "the other window lies above the mascot")
    ok, rect = run_e2e.mascot_at(probe, *menu_test.MASCOT)
    c.expect(ok, "the mascot stays on its perch", rect)
    about = None
    for what in ("first showing", "shown again after closing"):
        if about is not None:
            spy.cmd("post %d %d 0 0" % (about, ms.WM_CLOSE))
            c.expect(wait_hidden(spy, about), what + ": the About window was hidden")
            ok, rect = run_e2e.mascot_at(probe, *menu_test.MASCOT)
            c.expect(ok, what + ": the mascot went back to its perch", rect)
        about = open_about(session, probe, spy)
        left, top = spy.cmd("window %d" % about)["rect"][:2]
        ok, rect = run_e2e.mascot_at(probe, max(left, 0) + 30, top - 126)
        c.expect(ok, what + ": the mascot sits on the About window at (%d, %d), not on the window above it"
                 % (left + 30, top - 126), rect)
        c.expect(spy.cmd("above %d %d" % (above, mascot))["above"], what + ": the other window stays above the mascot")
        c.expect(spy.cmd("above %d %d" % (mascot, about))["above"], what + ": the mascot stays above the About window")
        c.expect(not probe.cmd("above %d" % above)["ok"], what + ": the other window is not below the mascot")
    c.done()


TESTS = {
    "about": test_about,
    "about_hide": test_about_hide,
    "about_on_top": test_about_on_top,
    "about_topmost_above": test_about_topmost_above,
}

if __name__ == "__main__":
    sys.exit(outcome.exit_code(menu_test.main(TESTS)))
