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
import behaviours  # noqa: E402
import outcome  # noqa: E402
import png_reader  # noqa: E402
import sound as cues  # noqa: E402
import tools  # noqa: E402
import x11_menu  # noqa: E402
import xgrab  # noqa: E402
from checker import Checker, Failure  # noqa: E402
from frames import FRAMES, body_pixel  # noqa: E402
from outcome import Skip  # noqa: E402
from x11session import X11Session  # noqa: E402

QUIET = behaviours.QUIET
KEY = (255, 0, 255)


def on_frame(frame):
    """Where the mascot stands on a perch whose frame is [l, t, r, b]."""
    return behaviours.on_perch(frame)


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
        raise Failure("the mascot did not sit on %s at %d,%d (it is at %d,%d)" % (what, x, y, *r["rect"][:2]))
    return x, y


class X11Desk(behaviours.Desk):
    """The shared behaviours' desk on X11: the window helper, the program
    started in the session, and xterm as another program."""

    def __init__(self, session):
        super().__init__(session.helper(), session.env)
        self.session = session

    def start(self, config=QUIET):
        return start(self.session, self.ask, config)

    def running(self):
        return self.session.murla.poll() is None

    def exit_code(self, timeout):
        return self.session.wait_exit(timeout)

    def other_program(self):
        x, y = behaviours.PERCH[:2]
        self.session.spawn(["xterm", "-fa", "DejaVu Sans Mono", "-fs", "10", "-geometry", "80x24+%d+%d" % (x, y),
                            "-T", "Terminal"])
        found = {}
        end = time.monotonic() + 20
        while time.monotonic() < end and not found.get("windows"):
            found = self.ask.cmd("find Terminal")
            time.sleep(0.1)
        if not found.get("windows"):
            raise Failure("xterm did not come up")
        return found["windows"][0]


def close_by_chord(session, helper):
    session.xdotool("keydown", "ctrl", "shift", "F12")
    code = session.wait_exit(10)
    session.xdotool("keyup", "ctrl", "shift", "F12")
    return code


# --- The perch rules ---------------------------------------------------------

# The window kinds only X11 has, beside behaviours.PERCH_CASES: name, client
# size, options, whether it is a perch. Maximised windows are here too:
# under Wine, with no taskbar, a maximised window covers the whole monitor as
# a full-screen program does, and the mascot steps aside for it.
X11_PERCH_CASES = [
    ("undecorated, maximised", (400, 200), ["undecorated", "maximized"], True),
    ("decorated, maximised", (400, 200), ["maximized"], True),
    ("a border only, resizable", (400, 200), ["border"], True),
    ("a border only, fixed size", (400, 200), ["border", "fixed"], False),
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
]


def test_perch_rules(session, args):
    """Which windows the mascot sits on (tests/harness/behaviours.py), with
    the window kinds of X11: borders without a title bar, desktops, window
    types."""
    c = Checker()
    behaviours.perch_rules(c, X11Desk(session), X11_PERCH_CASES)
    c.done()


def test_follow(session, args):
    """The mascot follows its perch's moves, clamped only at the left edge,
    and stays above it when it is activated (tests/harness/behaviours.py)."""
    c = Checker()
    behaviours.follow(c, X11Desk(session))
    c.done()


def test_startup(session, args):
    """The mascot window (tests/harness/behaviours.py): title, size, shown,
    not active; its class, never focused, not listed for taskbars, and only
    the figure's pixels drawn: what the key colour would cover shows the
    window beneath."""
    c = Checker()
    desk = X11Desk(session)
    helper = desk.ask
    perch = helper.window(300, 400, 500, 300, "Perch")
    m = desk.start()
    behaviours.startup(c, desk, m)
    x, y = sit_on(helper, perch["rect"], "the perch")
    m = helper.cmd("mascot")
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
    fx, fy = behaviours.figure_point(args.source_dir, x, y)
    for button in (1, 2, 1):
        session.xdotool("mousemove", fx, fy, "click", button)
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
    the focus, with exit status 0; any one or two of the three keys do
    nothing (tests/harness/behaviours.py)."""
    c = Checker()
    behaviours.chord(c, X11Desk(session))
    c.done()


def test_click_through(session, args):
    """Clicks on the keyed-out part of the mascot window reach the window
    beneath; clicks on the figure do not (tests/harness/behaviours.py); a
    right click there opens no menu."""
    c = Checker()
    desk = X11Desk(session)

    def each(what):
        c.equal(desk.ask.cmd("popups")["popups"], [], what + ": no menu opens")

    behaviours.click_through(c, desk, args.source_dir, each)
    c.done()


# --- The context menu, settings and About window -------------------------------


def open_menu(session, helper, args, at=None):
    return x11_menu.open_menu(session, helper, args.source_dir, at)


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
    """The menu's items, flips and close (tests/harness/behaviours.py); on
    the screen: the menu opens at the click, each flip changes its picture
    and flipping both back restores it."""
    c = Checker()
    desk = X11Desk(session)
    menu = x11_menu.X11Menu(session, desk.ask, args.gtk_spy, args.source_dir)
    images = []

    def opened(items):
        rect, at = menu.popup["rect"], menu.point
        c.expect(abs(rect[0] - at[0]) <= 8 and abs(rect[1] - at[1]) <= 8, "the menu opens at the click", (rect, at))
        images.append(menu_image(session, rect))

    def flipped(what, switches):
        images.append(menu_image(session, menu.popup["rect"]))

    behaviours.menu(c, desk, menu, opened, flipped)
    if len(images) == 5:
        first = images[0]
        c.expect(images[1] != first, "the fading item's picture changes when it is flipped")
        c.expect(images[2] not in (first, images[1]), "the sounds item's picture changes too")
        c.expect(images[3] not in (first, images[1], images[2]), "fading flipped back, sounds still off")
        c.expect(images[4] == first, "both flipped back: the menu looks as it did at first")
    c.done()


def test_menu_buttons(session, args):
    """Menu items are chosen with the left button: a right click on an item
    does nothing."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    start(session, helper, config=None)
    sit_on(helper, perch["rect"], "the perch")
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


def test_settings(session, args):
    """The settings file in $XDG_CONFIG_HOME/murla, read at start
    (tests/harness/behaviours.py); and ~/.config when the variable is
    empty."""
    c = Checker()
    desk = X11Desk(session)
    menu = x11_menu.X11Menu(session, desk.ask, args.gtk_spy, args.source_dir)
    behaviours.settings(c, desk, menu)

    # Without XDG_CONFIG_HOME: ~/.config/murla/config.ini.
    os.remove(session.config_file)
    session.start_murla(None, env={"XDG_CONFIG_HOME": ""})
    desk.ask.cmd("wait_mascot 20000", timeout=40)
    perch = desk.ask.cmd("find Окно")["windows"][0]
    sit_on(desk.ask, perch["rect"], "the perch")
    behaviours.choose(menu, "fading")
    wanted = ["[GENERAL]", "AlphaBlending=1"]
    c.equal(settled_settings(session, lambda seen: seen == wanted), wanted,
            "with XDG_CONFIG_HOME empty the file is ~/.config/murla/config.ini")
    c.equal(close_by_chord(session, desk.ask), 0, "exit status")
    c.done()


def test_settings_unwritable(session, args):
    """A settings file that cannot be written (config.ini a folder)
    (tests/harness/behaviours.py)."""
    c = Checker()
    desk = X11Desk(session)
    behaviours.settings_unwritable(c, desk, x11_menu.X11Menu(session, desk.ask, args.gtk_spy, args.source_dir))
    c.done()


def test_about(session, args):
    """The About window shown, shown again, closed and shown again
    (tests/harness/behaviours.py); at its first showing: a fixed size close
    to 213 by 164, a title bar, centred on the screen."""
    c = Checker()
    desk = X11Desk(session)

    def centred(frame):
        fw, fh = frame[2] - frame[0], frame[3] - frame[1]
        return abs(frame[0] - (1280 - fw) // 2) <= 2 and abs(frame[1] - (1024 - fh) // 2) <= 2

    def shown(about):
        # Placed by its client's size when mapped, then by its frame's once
        # the window manager has framed it.
        x11_menu.wait_for(lambda: centred(desk.ask.cmd("geometry %d" % about["id"])["rect"]))
        g = desk.ask.cmd("geometry %d" % about["id"])
        frame, client = g["rect"], g["client"]
        c.expect(centred(frame), "centred on the screen at its first showing", frame)
        width, height = client[2] - client[0], client[3] - client[1]
        c.expect(180 <= width <= 320 and 140 <= height <= 260, "the About window's size is close to 213 by 164",
                 (width, height))
        c.expect(about["fixed"], "the About window's size is fixed")
        c.expect(frame[1] < client[1], "the About window has a title bar", (frame, client))

    behaviours.about(c, desk, x11_menu.X11Menu(session, desk.ask, args.gtk_spy, args.source_dir), shown=shown)
    c.equal(close_by_chord(session, desk.ask), 0, "exit status")
    c.done()


def screen_pixel(session, x, y):
    screen = xgrab.Screen(session.display)
    try:
        return tuple(screen.grab(x, y, 1, 1))
    finally:
        screen.close()


def test_fade(session, args):
    """With a compositor (xcompmgr) and fading on, the cursor resting on the
    figure fades the window down to 50 of 255 (_NET_WM_WINDOW_OPACITY), and
    away from the figure (also over its keyed-out part) back up
    (tests/harness/behaviours.py); the screen shows the figure blended over
    the desktop at that opacity; fading switched off from the menu makes it
    opaque at once."""
    c = Checker()
    desk = X11Desk(session)
    helper = desk.ask
    session.spawn(["xcompmgr"])
    fx, fy = body_pixel(args.source_dir)
    frames = [png_reader.read_rgba(os.path.join(args.source_dir, "resources", "frames", name + ".png"))
              for name in FRAMES]
    colours = {tuple(rgba[(fy * w + fx) * 4:(fy * w + fx) * 4 + 3]) for w, _, rgba in frames}

    def shows(alpha):
        """Whether the screen shows one of the frames' colours on the figure
        over the desktop beside it (the keyed-out part), at that opacity."""
        x, y = helper.cmd("mascot")["rect"][:2]
        bg = screen_pixel(session, x + 200, y + fy)
        seen = screen_pixel(session, x + fx, y + fy)
        ok = any(all(abs(s - (f * alpha + b * (255 - alpha)) / 255) <= 4 for s, f, b in zip(seen, colour, bg))
                 for colour in colours)
        return ok, seen, bg

    def each(what, opacity, point):
        if opacity in (50, 255):
            time.sleep(0.1)  # the compositor's next paint
            ok, seen, bg = shows(opacity)
            c.expect(ok, "%s: the screen shows the figure at %d of 255 over the desktop" % (what, opacity),
                     (seen, bg, colours))

    _, _, on_figure, _ = behaviours.fade(c, desk, args.source_dir, each)
    helper.cmd("cursor %d %d" % on_figure)
    low = behaviours.wait_opacity(desk, lambda a: a < 150)
    c.expect(low < 150, "fading down again", low)
    choose(session, helper, args, ["Down", "Return"])  # fading off
    wanted = ["[GENERAL]", "AlphaBlending=0", "SoundsEnable=0"]
    c.equal(settled_settings(session, lambda seen: seen == wanted), wanted, "settings")
    c.equal(helper.cmd("mascot")["opacity"], 255, "fading switched off: opaque at once")
    c.done()


def test_wayland_note(session, args):
    """Under Wayland (WAYLAND_DISPLAY set) one line on stderr says that the
    program perches on X11 windows only; without it, nothing about Wayland."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    for env, wanted in (({"WAYLAND_DISPLAY": "wayland-0"}, 1), ({}, 0)):
        start(session, helper, env=env)
        sit_on(helper, perch["rect"], "the perch")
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
        if tuple(on_frame(perch["rect"])) != cues.MASCOT:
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
        sit_on(helper, perch["rect"], "the perch", 30000)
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
    system-wide one, and GLib launches the mascot from the entry (gio
    launch: a desktop's own reading of Exec). The binary is replaced under
    the running mascot first, as a package upgrade does: the entry still
    names its path, and reads as this program's."""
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
    sit_on(helper, perch["rect"], "the perch")
    c.equal(desktop_entry(user_entry), None, "nothing is registered at start")
    # An upgrade: a new file takes the binary's name; the running one is
    # deleted (/proc/PID/exe reads "... (deleted)").
    os.unlink(binary)
    shutil.copy2(args.murla, binary)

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

    # The login starts the entry as the desktop reads it: GLib's launcher.
    if entry and entry.get("Exec"):
        run_env = dict(session.env)
        run_env.update(env)
        # The launched mascot keeps gio's output open: a file, not a pipe.
        log = os.path.join(session.dir, "gio-launch.log")
        with open(log, "wb") as out:
            code = subprocess.run(["gio", "launch", user_entry], env=run_env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT, timeout=60).returncode
        with open(log, errors="replace") as f:
            c.equal((code, f.read()), (0, ""), "gio launch of the entry")
        m = helper.cmd("wait_mascot 20000", timeout=40)
        c.expect(m.get("found") and m.get("viewable"), "GLib's launch of the entry starts the mascot", m)
        session.xdotool("keydown", "ctrl", "shift", "F12")
        gone = helper.cmd("wait_gone 10000", timeout=30)
        session.xdotool("keyup", "ctrl", "shift", "F12")
        c.expect(gone.get("gone"), "the mascot launched from the entry closes on the chord", gone)
    c.done()


def test_one_per_session(session, args):
    """A second murla in the session (autostart, then a start from the menu)
    says on stderr that one runs, exits with status 1 and leaves the first
    alone; once the first has ended, murla starts again."""
    c = Checker()
    helper = session.helper()
    perch = helper.window(300, 400, 500, 300, "Perch")
    first = start(session, helper)
    sit_on(helper, perch["rect"], "the perch")
    err = os.path.join(session.dir, "second.err")
    with open(err, "wb") as out:
        second = subprocess.Popen([args.murla], env=dict(session.env, **session.murla_env), cwd=session.dir,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=out)
    try:
        code = second.wait(30)
    except subprocess.TimeoutExpired:
        code = None
        second.kill()
        second.wait(10)
    with open(err, errors="replace") as f:
        said = f.read()
    c.equal(code, 1, "the second murla's exit status")
    c.expect("murla runs already in this session (process %d)" % session.murla.pid in said,
             "the second says which murla runs", said)
    again = helper.cmd("wait_mascot 2000", timeout=20)
    c.equal(again.get("id"), first.get("id"), "the first murla's window is still the mascot")
    c.expect(session.murla.poll() is None, "the first murla runs on")
    c.equal(close_by_chord(session, helper), 0, "the first closes on the chord")
    start(session, helper)
    sit_on(helper, perch["rect"], "the perch, after a new start")
    c.equal(close_by_chord(session, helper), 0, "the new one closes on the chord")
    c.done()


TESTS = {
    "perch_rules": test_perch_rules,
    "follow": test_follow,
    "startup": test_startup,
    "chord": test_chord,
    "click_through": test_click_through,
    "fade": test_fade,
    "menu": test_menu,
    "menu_left_button": test_menu_buttons,
    "settings": test_settings,
    "settings_unwritable": test_settings_unwritable,
    "autostart": test_autostart,
    "one_per_session": test_one_per_session,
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
    sit_on(helper, perch["rect"], "the perch")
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
    sit_on(helper, perch["rect"], "the perch")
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
    x, y = perch["rect"][0] + 60, perch["rect"][1] - 252
    r = helper.cmd("wait_pos %d %d 5000" % (x, y), timeout=30)
    c.expect(r["ok"], "sits at the perch's left + 60, top - 252", r["rect"][:2])
    m = helper.cmd("mascot")
    c.equal([m["rect"][2] - m["rect"][0], m["rect"][3] - m["rect"][1]], [500, 500], "window size")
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
    x1, y1 = sit_on(helper, perch["rect"], "the perch")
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
        if m["rect"][2] - m["rect"][0] == 500:
            first, key = at2.look(session, m["rect"][0], m["rect"][1])
            key_seen = key_seen or key
        time.sleep(0.005)
    c.expect(not key_seen, "no key-coloured pixel shows after the change")
    c.equal(first, "MURLA_A_1", "the first picture at scale 2 is the rest frame that was up")
    x2, y2 = perch["rect"][0] + 60, perch["rect"][1] - 252
    r = helper.cmd("wait_pos %d %d 5000" % (x2, y2), timeout=30)
    c.expect(r["ok"], "moved to its place at scale 2", r["rect"][:2])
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
        if wanted(g["rect"]) or time.monotonic() > end:
            return g
        time.sleep(0.05)


def test_fullscreen(session, args):
    """A full-screen window (_NET_WM_STATE_FULLSCREEN) that is the active
    window hides the mascot; another window activated above it brings the
    mascot back, and so does its leaving full screen
    (tests/harness/behaviours.py). A maximised window is no full-screen
    program."""
    c = Checker()
    desk = X11Desk(session)
    helper = desk.ask
    screen = behaviours.SCREEN

    def each(what, reply):
        if "states" in reply:  # the replies to fullscreen
            c.equal("_NET_WM_STATE_FULLSCREEN" in reply["states"], what == "made full screen",
                    what + ": _NET_WM_STATE_FULLSCREEN")

    behaviours.fullscreen(c, desk, each)
    # Without a panel a maximised window covers the whole screen too, yet it
    # is no full-screen program: the mascot sits on it, shown.
    big = helper.window(100, 100, 600, 400, "Maximised", "maximized")
    c.equal(wait_frame(helper, big["id"], lambda f: f == screen)["rect"], screen,
            "the maximised window covers the screen")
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
            sit_on(helper, perch["rect"], "the perch on the left monitor")
            height = perch["rect"][3] - perch["rect"][1]
            width = perch["rect"][2] - perch["rect"][0]

            def move_perch(x, what):
                helper.cmd("move %d %d 400" % (perch["id"], x))
                return sit_on(helper, [x, 400, x + width, 400 + height], what)

            move_perch(1500, "the perch moved onto the right monitor")
            # A video player's full-screen window: undecorated, so no perch.
            player = helper.window(1600, 200, 400, 300, "Player", "undecorated")
            helper.cmd("fullscreen %d 1" % player["id"])
            right = [1280, 0, 2560, 1024]
            c.equal(wait_frame(helper, player["id"], lambda f: f == right)["rect"], right,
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
            name, _ = figure.look(session, m["rect"][0], m["rect"][1])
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
        sit_on(helper, perch["rect"], "the perch (%s)" % label)
        size = (perch["rect"][2] - perch["rect"][0], perch["rect"][3] - perch["rect"][1])
        made = {}

        def change(what, act, onto):
            if not fading:
                rest_frame_comes_up()
            act()
            x, y = on_frame(onto() if callable(onto) else onto)
            r = helper.cmd("wait_pos %d %d 10000" % (x, y), timeout=40)
            if c.expect(r["ok"], "%s, %s: the mascot at %d,%d" % (label, what, x, y), r["rect"][:2]) and not fading:
                c.equal(figure.look(session, x, y)[0], "MURLA_A_1", "%s: the frame on show when it got there" % what)

        def activate(window):
            c.expect(helper.cmd("activate %d" % window["id"])["ok"], "%s: window %d activated" % (label, window["id"]))

        change("a new window above the perch",
               lambda: made.update(other=helper.window(100, 150, 400, 200, "Other")), lambda: made["other"]["rect"])
        other = made["other"]
        change("the perch raised again", lambda: activate(perch), perch["rect"])
        change("the perch minimised", lambda: helper.cmd("iconify %d" % perch["id"]), other["rect"])
        change("the perch restored", lambda: activate(perch), perch["rect"])
        change("the perch sent to desktop 2",
               lambda: session.xdotool("set_desktop_for_window", perch["id"], 1), other["rect"])
        change("the perch back on desktop 1",
               lambda: (session.xdotool("set_desktop_for_window", perch["id"], 0), activate(perch)), perch["rect"])
        change("the perch moved", lambda: helper.cmd("move %d 250 350" % perch["id"]),
               [250, 350, 250 + size[0], 350 + size[1]])
        change("the perch closed", lambda: helper.cmd("close %d" % perch["id"]), other["rect"])
        helper.cmd("destroy %d" % other["id"])
        sit_on(helper, base["rect"], "the last window (%s)" % label)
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
    parser.add_argument("--gtk-spy", default="", help="the GTK spy preloaded into the program by the menu tests")
    parser.add_argument("--murla-scripted", default="",
                        help="the test build whose draws follow MURLA_DRAWS, for the sound tests")
    parser.add_argument("--murla-no-clip", default="", help="the same without the clip MURLE_SOUND_3")
    parser.add_argument("--work-dir", required=True, help="where the sessions' scratch folders go")
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(HERE)))
    parser.add_argument("test", choices=sorted(TESTS))
    args = parser.parse_args()
    for name in ("murla", "murla_scripted", "murla_no_clip", "helper", "gtk_spy", "work_dir", "source_dir"):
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
