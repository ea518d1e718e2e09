#!/usr/bin/env python3
"""End-to-end tests of MurlaWin.exe under Wine on a virtual X display.

    run_e2e.py --exe MurlaWin.exe --probe murla_probe.exe --build-dir DIR TEST

TEST is one of the names in TESTS, or "prefix" to make the shared Wine
prefix. Exit code 77 means skipped (no Wine, no Xvfb or no executable).
Set MURLA_E2E_KEEP=1 to keep a failed test's folder (logs, prefix).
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
import behaviours  # noqa: E402
import outcome  # noqa: E402
import png_reader  # noqa: E402
import tools  # noqa: E402
import winesession  # noqa: E402
from checker import Checker, Failure  # noqa: E402
from frames import FRAMES, body_pixel, frame_on_black  # noqa: E402,F401
from outcome import SKIP, Skip, report_outcome  # noqa: E402
from winesession import Session  # noqa: E402

WS_POPUP = 0x80000000
WS_BORDER = 0x00800000
WS_DLGFRAME = 0x00400000
WS_THICKFRAME = 0x00040000
WS_SYSMENU = 0x00080000
WS_EX_TOPMOST = 0x00000008
WS_EX_TOOLWINDOW = 0x00000080
WS_EX_APPWINDOW = 0x00040000
WS_EX_LAYERED = 0x00080000
LWA_COLORKEY = 1
LWA_ALPHA = 2
KEY = 0xFF00FF  # COLORREF of red 255, green 0, blue 255
CONVERT = "/usr/bin/convert"  # ImageMagick's, by its full path

SOUNDS = ["MURLE_SOUND_%d" % i for i in range(1, 8)]
OTHER_RCDATA = ["PORTRAIT", "GLYPH_FADE", "GLYPH_SOUNDS", "GLYPH_AUTOSTART", "GLYPH_ABOUT", "GLYPH_CLOSE"]

# config.ini contents: fading off or on; sounds off keeps the tests quiet.
QUIET = behaviours.QUIET
FADING = behaviours.FADING


def signed(value):
    return value - (1 << 32) if value >= (1 << 31) else value


def unsigned(value):
    return value & 0xFFFFFFFF


def start_and_wait(session, probe, config=QUIET):
    session.start_mascot(config)
    m = probe.cmd("wait_mascot 30000", timeout=60)
    if not m.get("found") or not m.get("viewable"):
        raise Failure("the mascot window did not appear: %r" % m)
    return m


def open_screen(display):
    """An xgrab.Screen on the display; Skip without libX11, Failure when the
    screen cannot be read."""
    import xgrab
    try:
        return xgrab.Screen(display)
    except xgrab.NoLibrary as e:
        raise Skip(str(e))
    except OSError as e:
        raise Failure("no capture of the X screen: %s" % e)


def mascot_at(probe, left, top, timeout_ms=5000):
    r = probe.cmd("wait_pos %d %d %d" % (left, top, timeout_ms), timeout=timeout_ms / 1000 + 30)
    return r["ok"], r["rect"]


class WineDesk(behaviours.Desk):
    """The shared behaviours' desk under Wine: the probe, and the program
    started in the session's prefix."""

    def __init__(self, session):
        super().__init__(session.probe(), session.env)
        self.session = session

    def start(self, config=QUIET):
        return start_and_wait(self.session, self.ask, config)

    def running(self):
        return self.session.mascot.poll() is None

    def exit_code(self, timeout):
        try:
            return self.session.mascot.wait(timeout)
        except subprocess.TimeoutExpired:
            return None


def check_loop(c, session, args):
    """How the program's loop ticked: where Wine reports window moves to
    other programs (Wine 10, --wine wine10), it waited for events from its
    first moves on and never went back to polling; where it does not (the
    machine's Wine 8), it polled throughout, as it always did."""
    said = session.loop_said()
    wanted = ["events"] if wine_of(args) else []
    c.equal(said, wanted, "what the program said of its loop (events: it waits for window events)")


# --- Tests -------------------------------------------------------------------------


def test_startup(session, args):
    """The window as it comes up: size, styles, topmost, layered with the
    key colour, and never a taskbar button, not even for a moment."""
    c = Checker()
    desk = WineDesk(session)
    probe = desk.ask
    # Watch every window the program shows from before it starts.
    probe.send("watch 30000")
    probe.read(timeout=60)  # the watch is on
    session.start_mascot(QUIET)
    watch = probe.read(timeout=90)
    c.expect(watch["hooked"], "the probe could hook window events", watch)
    c.expect(watch["mascot"], "the mascot was shown", watch)
    # Wine reports the creation of other processes' windows (not their
    # showing): the program's three windows prove that the watch saw it.
    c.expect(watch["creates"] >= 3, "the watch saw the program's windows being created", watch)
    c.equal(watch["listed"], [], "windows that the taskbar or the task switcher would list")

    m = probe.cmd("mascot")
    if not m.get("found"):
        c.done()
        raise Failure("no mascot window")
    behaviours.startup(c, desk, m)
    style, ex = unsigned(m["style"]), unsigned(m["exstyle"])
    table = [
        ("window class", m["class"], "TForm1"),
        ("client", m["client"], m["rect"]),
        ("pop-up", bool(style & WS_POPUP), True),
        ("no border, caption, sizing frame or system menu",
         style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_SYSMENU), 0),
        ("layered", bool(ex & WS_EX_LAYERED), True),
        ("topmost", bool(ex & WS_EX_TOPMOST), True),
        ("no WS_EX_APPWINDOW", bool(ex & WS_EX_APPWINDOW), False),
        ("layered attributes readable", m["layered"]["ok"], True),
        ("colour key", m["layered"]["key"], KEY),
        ("fading off: colour key only", m["layered"]["flags"], LWA_COLORKEY),
        ("opacity", m["opacity"], 255),
        ("not in the foreground", m["foreground"], False),
        ("listed windows of the process", m["taskbar"], 0),
    ]
    for what, seen, wanted in table:
        c.equal(seen, wanted, what)

    owner = m["owner"]
    if c.expect(owner is not None, "the mascot has an owner window"):
        c.equal(owner["class"], "TApplication", "owner's class")
        c.equal(owner["visible"], False, "owner hidden")
        c.equal(bool(unsigned(owner["exstyle"]) & WS_EX_TOOLWINDOW), True, "owner is a tool window")
        c.equal(owner["owner"], 0, "owner has no owner")
        c.equal(owner["title"], "Murlawin", "application title")
    shown = [w for w in m["windows"] if w["visible"]]
    c.equal([w["class"] for w in shown], ["TForm1"], "visible windows of the process")

    # With no window to sit on, the first tick takes the window to (30, -126)
    # and there it stays.
    ok, rect = mascot_at(probe, 30, -126)
    c.expect(ok, "with nothing to sit on the window goes to (30, -126)", rect)
    c.done()


def test_perch_rules(session, args):
    """Which windows the mascot sits on, and where: on the frame
    (tests/harness/behaviours.py)."""
    c = Checker()
    behaviours.perch_rules(c, WineDesk(session))
    c.done()


def test_follow(session, args):
    """The figure sits on a real window with a title bar, follows it, and
    clamps only at the left edge (tests/harness/behaviours.py)."""
    c = Checker()
    behaviours.follow(c, WineDesk(session))
    check_loop(c, session, args)
    c.done()


def test_chord(session, args):
    """Ctrl+Shift+F12 closes the program, whichever window has the focus;
    any one or two of the three keys do not (tests/harness/behaviours.py).
    Also: fading on from config.ini turns the constant alpha on at 255 from
    the start."""
    c = Checker()

    def started(m):
        c.equal(m["layered"]["flags"], LWA_COLORKEY | LWA_ALPHA, "fading on: colour key and alpha")
        c.equal(m["layered"]["alpha"], 255, "fading on: opaque while the cursor is away")
        c.equal(m["layered"]["key"], KEY, "colour key")

    behaviours.chord(c, WineDesk(session), FADING, started)
    check_loop(c, session, args)
    c.done()


def test_fade(session, args):
    """Fading on: the cursor resting on the figure takes the window's
    constant alpha down to 50; away from it (also over the keyed-out part of
    the window), back up to 255 (tests/harness/behaviours.py). The window
    keeps its colour key and constant alpha throughout."""
    c = Checker()
    desk = WineDesk(session)

    def each(what, opacity, point):
        layered = desk.ask.cmd("mascot")["layered"]
        c.equal(layered["flags"], LWA_COLORKEY | LWA_ALPHA, what + ": colour key and constant alpha")

    behaviours.fade(c, desk, args.source_dir, each)
    check_loop(c, session, args)
    c.done()


def test_perch_changes(session, args):
    """The perch changes under the figure: a new window on top, the old perch
    raised and activated, another window raised without being activated (which
    no window event tells: the loop's slow tick finds it), that window
    minimised, the perch closed. Each time the figure sits on the window
    that is now the first perch below it."""
    c = Checker()
    desk = WineDesk(session)
    probe = desk.ask
    base = desk.window(600, 650, 500, 250, "Base")
    perch = desk.window(*behaviours.PERCH, "Окно")
    desk.start()
    desk.sit_on(perch["rect"], "the perch")
    other = desk.window(350, 450, 500, 300, "Other")
    # Wine without a window manager does not raise a window it activates:
    # the perch is raised first, then activated (the event the program hears).
    steps = [
        ("a new window on top", [], other),
        ("the perch raised and activated", ["raise %d" % perch["id"], "activate %d" % perch["id"]], perch),
        ("the other window raised, not activated", ["raise %d" % other["id"]], other),
        ("the other window minimised", ["iconify %d" % other["id"]], perch),
        ("the perch closed", ["destroy %d" % perch["id"]], base),
    ]
    for what, commands, seat in steps:
        for command in commands:
            c.expect(probe.cmd(command).get("ok"), what + ": done", command)
        try:
            desk.sit_on(seat["rect"], what)
        except Failure as failure:
            c.expect(False, str(failure))
    check_loop(c, session, args)
    c.done()


def test_frames(session, args):
    """The frames as the screen shows them, watched thousands of times a
    second from the first paint on: every image that stays is exactly one of
    the frames, and the first frame changes (MURLA_A_2, MURLA_A_3, then
    MURLA_A_1) each reach the screen."""
    c = Checker()
    screen = open_screen(session.display)
    probe = session.probe()
    probe.cmd("window 300 400 500 300 Окно")
    left, top, rows = 330, 274, 126  # the frame's rows above the perch
    expected = {name: frame_on_black(args.source_dir, name, rows) for name in FRAMES}
    by_image = {image: name for name, image in expected.items()}

    session.start_mascot(QUIET)
    seen = []  # [image, first seen, last seen]
    start = time.monotonic()
    while time.monotonic() - start < 8:
        image = screen.grab(left, top, 61, rows)
        now = time.monotonic()
        if seen and seen[-1][0] == image:
            seen[-1][2] = now
        else:
            seen.append([image, now, now])
    screen.close()

    blank = bytes(61 * rows * 3)
    stable = [(by_image.get(image, "?"), last - first) for image, first, last in seen
              if image != blank and last - first >= 0.010]
    # Without a compositor, Wine may show the window's content for a moment
    # before the colour key catches up: at its start place, which overlaps
    # the watched rows, and at its new place when the ticks move it onto its
    # perch (its left, then its top). Those passing images, before the first
    # frame shows whole, are let be; on a loaded machine each can last tens
    # of milliseconds.
    while stable and stable[0][0] == "?" and stable[0][1] < 0.1:
        print("note: a passing image of %.0f ms as the window arrived" % (stable[0][1] * 1000))
        stable = stable[1:]
    names = [name for name, _ in stable]
    c.expect(names and "?" not in names, "every image that stays on the screen is exactly a frame", names)
    shown = [name for name in names if name != "?"]
    if "MURLA_A_3" in shown:
        after = shown[shown.index("MURLA_A_3"):]
        c.expect(after[:2] == ["MURLA_A_3", "MURLA_A_1"], "MURLA_A_3, then MURLA_A_1", shown)
    else:
        c.expect(False, "MURLA_A_3 reaches the screen", shown)
    c.expect(not shown or shown[0] in ("MURLA_A_2", "MURLA_A_3"), "the blink comes first", shown)
    c.done()


def test_click_through(session, args):
    """Clicks pass through the keyed-out part of the window only
    (tests/harness/behaviours.py); and what the screen shows: the figure on
    its perch, the rest of the window keyed out, and no pixel of exactly
    $FF00FF anywhere."""
    c = Checker()
    outcome.require_tools("import", "xdotool")
    if not os.path.exists(CONVERT):
        raise Skip("%s not installed (Debian: imagemagick)" % CONVERT)
    desk = WineDesk(session)
    _, (left, top) = behaviours.click_through(c, desk, args.source_dir)
    c.equal(desk.ask.cmd("mascot")["foreground"], False, "the mascot is not in the foreground")
    png = session.screenshot(os.path.join(session.dir, "screen.png"))
    shutil.copy2(png, os.path.join(args.build_dir, "e2e-screenshot.png"))
    ppm = os.path.join(session.dir, "screen.ppm")
    subprocess.run([CONVERT, png, "-depth", "8", ppm], check=True)
    width, height, rgb = winesession.read_ppm(ppm)

    def pixel(x, y):
        i = (y * width + x) * 3
        return rgb[i], rgb[i + 1], rgb[i + 2]

    fuchsia = sum(1 for i in range(0, len(rgb), 3) if rgb[i] == 255 and rgb[i + 1] == 0 and rgb[i + 2] == 255)
    c.equal(fuchsia, 0, "pixels of exactly $FF00FF on the screen")
    # The figure: frame columns 0..60, rows 0..125 stand above the perch, on
    # the black root window.
    figure = sum(1 for y in range(top, top + 126) for x in range(left, left + 61) if pixel(x, y) != (0, 0, 0))
    c.expect(figure >= 1500, "the figure shows above the perch (at least 1500 coloured pixels)", figure)
    # The rest of the window above the perch is keyed out: the root shows.
    keyed = sum(1 for y in range(top, top + 126) for x in range(left + 62, left + 250) if pixel(x, y) != (0, 0, 0))
    c.equal(keyed, 0, "pixels of the window outside the figure that are not the background")
    # The figure's legs hang over the perch: frame rows 126..199 differ from
    # what the perch shows one column right of the figure.
    legs = sum(1 for y in range(top + 140, top + 200) for x in range(left, left + 61)
               if pixel(x, y) != pixel(left + 70, y))
    c.expect(legs >= 100, "the legs show over the perch (at least 100 pixels)", legs)
    c.done()


def test_resources(session, args):
    """The frames, clips, portrait, glyphs, icon, manifest and version block
    compiled into the program."""
    c = Checker()
    probe = session.probe()
    exe = os.path.join(session.app_dir, "MurlaWin.exe")
    shutil.copy2(args.exe, exe)
    r = probe.cmd("resources " + winesession.windows_path(exe))
    if not r["ok"]:
        raise Failure("cannot read the resources: %r" % r)
    rcdata = {e["name"]: e for e in r["resources"] if e["type"] == 10}
    c.equal(sorted(rcdata), sorted(FRAMES + SOUNDS + OTHER_RCDATA), "RCDATA resources")
    for name in FRAMES:
        if name in rcdata:
            c.equal(rcdata[name]["lang"], 1049, name + " language")
            source = os.path.join(args.source_dir, "resources", "frames", name + ".png")
            if os.path.exists(source):
                c.equal(rcdata[name]["size"], os.path.getsize(source), name + " size")
    for name in SOUNDS:
        if name in rcdata:
            source = os.path.join(args.source_dir, "resources", "sounds", name + ".wav")
            if os.path.exists(source):
                c.equal(rcdata[name]["size"], os.path.getsize(source), name + " size")
    icons = [e["name"] for e in r["resources"] if e["type"] == 14]
    c.equal(icons, ["MAINICON"], "icon groups")
    manifests = [e["name"] for e in r["resources"] if e["type"] == 24]
    c.equal(manifests, ["#1"], "manifests")
    for needle in ('name="Microsoft.Windows.Common-Controls"', 'version="6.0.0.0"',
                   'publicKeyToken="6595b64144ccf1df"', 'processorArchitecture="*"'):
        c.expect(needle in r["manifest"], "manifest holds " + needle)

    # Every frame, decoded from the program's resources by the program's own
    # decoder, is the PNG's pixels exactly: no gamma or colour-profile change
    # (the frames carry gAMA and iCCP).
    for name in FRAMES:
        source = os.path.join(args.source_dir, "resources", "frames", name + ".png")
        if name not in rcdata or not os.path.exists(source):
            continue
        d = probe.cmd("decode %s %s" % (name, winesession.windows_path(exe)))
        width, height, rgba = png_reader.read_rgba(source)
        if c.expect(d["ok"], name + " decodes") and c.equal([d["width"], d["height"]], [width, height], name + " size"):
            seen = bytes.fromhex(d["rgba"])
            diff = sum(1 for i in range(0, len(rgba), 4) if seen[i:i + 4] != rgba[i:i + 4])
            c.equal(diff, 0, name + ": pixels that differ from the PNG's own")

    v = probe.cmd("version " + winesession.windows_path(exe))
    if c.expect(v["ok"], "version block present", v):
        table = [
            ("file version", v["file"], [1, 0, 0, 0]),
            ("product version", v["product"], [1, 0, 0, 0]),
            ("operating system", v["os"], 0x00000004),  # VOS__WINDOWS32
            ("file type", v["type"], 1),  # VFT_APP
            ("flags", v["flags"], 0),
            ("translation", v.get("translations"), [[0x0419, 1251]]),
        ]
        for what, seen, wanted in table:
            c.equal(seen, wanted, what)
        strings = v.get("strings", {})
        for key, wanted in (("FileDescription", "Мурла"), ("FileVersion", "1.0.0"), ("ProductVersion", "1.0.0"),
                            ("InternalName", ""), ("LegalCopyright", ""), ("LegalTrademarks", ""),
                            ("OriginalFilename", "")):
            c.equal(strings.get(key), wanted, key)
        for key in ("CompanyName", "ProductName"):
            c.expect(strings.get(key), key + " is filled in", strings.get(key))
    c.done()


def test_error_box(session, args):
    """An exception that leaves a tick goes to the default error box (the
    application's title as caption, the message, one OK button, the error
    icon); no tick runs while it is open; then the program carries on."""
    c = Checker()
    if not os.path.exists(args.missing_frame_exe):
        raise Skip("%s not built (cmake --preset windows && cmake --build --preset windows)"
                   % args.missing_frame_exe)
    probe = session.probe()
    perch = probe.cmd("window 200 300 600 400 Окно")
    # This build lacks MURLA_A_2, the frame that the first tick puts up: the
    # first tick places the window at (30, -126), then raises.
    session.start_mascot(QUIET, exe=args.missing_frame_exe)
    box = probe.cmd("box 30000", timeout=60)
    if not box["found"]:
        raise Failure("no error box")
    table = [
        ("caption", box["title"], "Murlawin"),
        ("text", box["texts"], ["The png image could not be loaded from the resource ID."]),
        ("buttons", box["buttons"], ["OK"]),
        ("icons", box["icons"], 1),
    ]
    for what, seen, wanted in table:
        c.equal(seen, wanted, "error box " + what)
    m = probe.cmd("mascot")
    c.equal(box["owner"], m["owner"]["hwnd"], "the box belongs to the application's window")
    c.equal(m["enabled"], False, "the mascot takes no input while the box is open")

    # Box open: no tick, so the window does not go to the perch that the
    # first tick found.
    probe.cmd("sleep 500")
    c.equal(probe.cmd("mascot")["rect"][:2], [30, -126], "no tick while the box is open")
    c.expect(probe.cmd("box_ok")["ok"], "the box closes on OK")
    ok, rect = mascot_at(probe, 230, 174)
    c.expect(ok, "after OK the ticks go on: the window sits on the perch", rect)

    # Every tick raises again; each box stops the ticks until it is closed.
    c.expect(probe.cmd("box 10000")["found"], "the next tick's error is shown again")
    probe.cmd("move %s 400 500" % perch["id"])
    probe.cmd("sleep 500")
    c.equal(probe.cmd("mascot")["rect"][:2], [230, 174], "the window does not follow while the box is open")
    probe.cmd("box_ok")
    ok, rect = mascot_at(probe, 430, 374)
    c.expect(ok, "after OK the window follows the perch", rect)
    c.equal(session.mascot.poll(), None, "the program is still running")
    c.done()


def test_idle_wait(session, args):
    """idle_wait_checks.exe (beside the probe's build folder): the message
    loop's rest between ticks ends by its waitable timer when nothing comes,
    and by a message whenever one is waiting or arrives."""
    return run_checks_exe(session, os.path.join(os.path.dirname(os.path.dirname(args.probe)), "loop_checks",
                                                "idle_wait_checks.exe"))


def run_checks_exe(session, exe):
    """Runs a program of in-process checks (each failed check printed, then
    "passed" or the number of failures) in the session's Wine and prints its
    output; Failure unless it passed, Skip when it was not built."""
    if not os.path.exists(exe):
        raise Skip("%s not built (cmake --preset windows && cmake --build --preset windows)" % exe)
    run = subprocess.run(winesession.wine_tool("wine") + [exe], env=session.env, cwd=session.dir, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=180)
    output = run.stdout.decode("utf-8", errors="replace").strip()
    print(output)
    if run.returncode != 0 or not output.endswith("passed"):
        raise Failure("\n  " + output.replace("\n", "\n  "))
    return None


TESTS = {
    "startup": test_startup,
    "perch_rules": test_perch_rules,
    "follow": test_follow,
    "chord": test_chord,
    "click_through": test_click_through,
    "frames": test_frames,
    "fade": test_fade,
    "perch_changes": test_perch_changes,
    "resources": test_resources,
    "error_box": test_error_box,
    "idle_wait": test_idle_wait,
}


def missing_prerequisites(needed, paths):
    """Says why a test cannot run here (tools not installed, executables not
    built) and gives True; False when everything is there."""
    missing = tools.missing_tools(*needed)
    if missing:
        print("skipped: %s not installed" % ", ".join(missing))
        return True
    for path in paths:
        if not os.path.exists(path):
            print("skipped: %s not built (cmake --preset windows && cmake --build --preset windows)" % path)
            return True
    return False


def wine_of(args):
    """The Wine that args name (--wine): None for the machine's, also for
    the drivers that have no such option."""
    return getattr(args, "wine", None)


def in_wine(args, work):
    """Runs work() with the Wine that args name: the machine's, or with
    --wine that of its Debian root, which holds the folders of the build,
    the sources and the executables."""
    if not wine_of(args):
        return work()
    folders = [args.build_dir, args.source_dir, os.path.dirname(args.exe), os.path.dirname(args.probe)]
    with winesession.WineRoot(wine_of(args), folders):
        return work()


def template_path(args):
    return os.path.join(args.build_dir, winesession.template_name(wine_of(args)))


def run_in_session(args, test):
    """Runs test(session, args) in a session of its own and reports the
    outcome; gives the exit code: 0 passed, 1 failed, SKIP skipped."""
    template = template_path(args)
    work_root = os.path.join(args.build_dir, "e2e-work")
    os.makedirs(work_root, exist_ok=True)

    def run():
        winesession.ensure_template(template)
        with Session(args.exe, args.probe, template, work_root=work_root, name=args.test) as session:
            return test(session, args)

    return report_outcome(args.test, lambda: in_wine(args, run))


def add_wine_option(parser):
    parser.add_argument("--wine", choices=sorted(winesession.ROOT_SUITES), default=None,
                        help="run under another Wine than the machine's, from a Debian root (wine10: Debian 13's)")


def main():
    if sys.argv[1:] == ["--list"]:
        return outcome.list_tests(TESTS)
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--missing-frame-exe", default="",
                        help="a MurlaWin.exe without the frame MURLA_A_2 (for the error box test)")
    parser.add_argument("--build-dir", required=True, help="where the Wine prefix template is kept")
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))))
    add_wine_option(parser)
    parser.add_argument("test", choices=sorted(TESTS) + ["prefix"])
    args = parser.parse_args()
    for name in ("exe", "probe", "build_dir", "source_dir", "missing_frame_exe"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    if missing_prerequisites(host_tools(args), (args.exe, args.probe)):
        return SKIP
    if args.test == "prefix":
        return report_outcome("prefix", lambda: in_wine(args, lambda: winesession.check_wine_start(
            winesession.ensure_template(template_path(args)))))
    return run_in_session(args, TESTS[args.test])


def host_tools(args):
    """The tools the tests need on this machine: Wine and Xvfb, unless they
    come from a root (which needs chroot, nsenter and unshare, and
    debootstrap to be made)."""
    if wine_of(args):
        return ("chroot", "nsenter", "unshare", "debootstrap")
    return ("wine", "wineboot", "wineserver", "Xvfb")


if __name__ == "__main__":
    sys.exit(outcome.exit_code(main()))
