"""The behaviours that both programs share, each written once as a table of
cases and run by each driver (tests/e2e/run_e2e.py under Wine,
tests/x11/run_x11.py on X11) against its own program.

A driver hands each behaviour a desk (see `Desk`): the line client that
answers the shared commands of the probe and the X11 window helper
(README.md), and the few things that differ between the two sessions:
how the program starts and ends, and the window of another program that
takes the keyboard. What only one program can show (window styles under
Windows, window manager hints on X11, the screen's pixels) the driver
checks itself, in the hooks the behaviours call."""

import os
import time

from checker import Failure
from frames import body_pixel
from tools import xdotool

OFFSET_X, OFFSET_Y = 30, 126  # the mascot's place on its perch's frame
SIZE = 250                    # the mascot window's side at scale 1
TITLE = "Мурла"
QUIET = "[GENERAL]\nSoundsEnable=0\n"
PERCH = (200, 300, 600, 400)  # the perch window: its frame's x, y; its client's size
SCREEN = [0, 0, 1280, 1024]   # the sessions' screen
FADING = "[GENERAL]\nAlphaBlending=1\nSoundsEnable=0\n"


def on_perch(rect, screen_left=0):
    """Where the mascot stands on a perch whose frame is rect = [l, t, r, b]:
    30 px right of its left edge, clamped at the screen's left edge, and 126
    px above its top, never clamped."""
    return max(rect[0], screen_left) + OFFSET_X, rect[1] - OFFSET_Y


class Desk:
    """What a driver gives the behaviours. `ask` is the probe or the window
    helper (a LineClient); `env` the session's environment (its DISPLAY)."""

    def __init__(self, ask, env):
        self.ask = ask
        self.env = env

    def start(self, config=QUIET):
        """Starts the program with that config.ini and gives the mascot's
        state once it is shown; Failure when it does not show."""
        raise NotImplementedError

    def running(self):
        """Whether the program still runs."""
        raise NotImplementedError

    def exit_code(self, timeout):
        """The program's exit code once it ended, None when it runs on
        after `timeout` seconds."""
        raise NotImplementedError

    def other_program(self):
        """A window of another program (a perch for the mascot), made
        before the program starts; gives its geometry."""
        return self.window(*PERCH, "Окно")

    def window(self, x, y, w, h, title, *options):
        """A window of the probe or the helper: its geometry; Failure when
        it could not be made."""
        r = self.ask.cmd("window %d %d %d %d %s %s" % (x, y, w, h, title.replace(" ", "_"), " ".join(options)))
        if not r.get("ok"):
            raise Failure("no window %s: %r" % (title, r))
        return r

    def sit_on(self, rect, what, timeout_ms=5000):
        """Waits until the mascot sits on the frame `rect`; its place, or
        Failure."""
        x, y = on_perch(rect)
        r = self.ask.cmd("wait_pos %d %d %d" % (x, y, timeout_ms), timeout=timeout_ms / 1000 + 30)
        if not r["ok"]:
            raise Failure("the mascot did not sit on %s at %d,%d (it is at %r)" % (what, x, y, r["rect"][:2]))
        return x, y


# --- Start-up -----------------------------------------------------------------

def startup(c, desk, mascot):
    """The mascot window as it comes up, as both programs show it: its
    title, size, shown, and neither active nor holding the keyboard."""
    left, top, right, bottom = mascot["rect"]
    table = [
        ("title", mascot["title"], TITLE),
        ("window size", [right - left, bottom - top], [SIZE, SIZE]),
        ("shown", mascot["viewable"], True),
    ]
    for what, seen, wanted in table:
        c.equal(seen, wanted, what)
    c.expect(desk.ask.cmd("active")["active"] != mascot["id"], "the mascot is not the active window")
    c.equal(desk.ask.cmd("focus")["in_mascot"], False, "the keyboard focus is not in the mascot window")


# --- Which windows are perches ------------------------------------------------------

# name, client size (or a function of the frame's sides), options of the
# window command, whether it is a perch. Every case window is made at
# CASE_AT above a plain decorated window; the mascot sits on the case window
# when it qualifies and stays on the plain one when it does not.
CASE_AT = (100, 300)
PERCH_CASES = [
    ("decorated", (400, 200), [], True),
    ("decorated, fixed size (a title bar)", (400, 200), ["fixed"], True),
    ("undecorated", (400, 200), ["undecorated"], False),
    ("undecorated, fixed size", (400, 200), ["undecorated", "fixed"], False),
    ("minimised", (400, 200), ["minimized"], False),
    # Frame widths by the client's width plus the frame's sides.
    ("frame 80 wide", lambda sides: (80 - sides, 200), [], False),
    ("frame 81 wide: its client is narrower, the frame counts", lambda sides: (81 - sides, 200), [], True),
]
# Right edges: the frame's left is put at EDGE_AT.
EDGE_AT = (-120, 300)
EDGE_CASES = [
    ("right edge at 80", lambda sides: (200 - sides, 200), [], False),
    ("right edge at 81", lambda sides: (201 - sides, 200), [], True),
]


def perch_rules(c, desk, own_cases=()):
    """Which windows the mascot sits on, one case window at a time above a
    plain decorated window, and where it sits: on the frame, not the
    client. `own_cases` are the platform's own, as in PERCH_CASES."""
    base = desk.window(700, 600, 400, 200, "Base")
    sides = (base["rect"][2] - base["rect"][0]) - (base["client"][2] - base["client"][0])
    c.expect(base["client"][1] - base["rect"][1] > base["client"][0] - base["rect"][0],
             "decorated windows have a title bar", base)
    desk.start()
    base_at = desk.sit_on(base["rect"], "the plain window")
    cases = [case + (CASE_AT,) for case in list(PERCH_CASES) + list(own_cases)]
    cases += [case + (EDGE_AT,) for case in EDGE_CASES]
    for name, size, options, wanted, at in cases:
        w, h = size(sides) if callable(size) else size
        win = desk.window(at[0], at[1], w, h, "Case", *options)
        if not {"minimized", "maximized"} & set(options) and not any(o.startswith("desktop=") for o in options):
            c.equal(win["rect"][:2], list(at), "%s: the frame's place" % name)
        if wanted:
            x, y = on_perch(win["rect"])
            r = desk.ask.cmd("wait_pos %d %d 3000" % (x, y), timeout=30)
            c.expect(r["ok"], "%s: the mascot sits on it at %d,%d" % (name, x, y), r["rect"][:2])
        else:
            r = desk.ask.cmd("stays %d %d 600" % base_at, timeout=30)
            c.expect(r["ok"], "%s: the mascot stays on the plain window" % name, r["rect"][:2])
        desk.ask.cmd("destroy %d" % win["id"])
        r = desk.ask.cmd("wait_pos %d %d 3000" % base_at, timeout=30)
        if not c.expect(r["ok"], "%s: back on the plain window after it closed" % name, r["rect"][:2]):
            break


# --- Following the perch ----------------------------------------------------------

# The perch's frame moved to (left, top) -> the mascot's place: 30 px in,
# clamped at the screen's left edge; 126 px above, never clamped.
FOLLOW_MOVES = [
    ((400, 500), (430, 374)),
    ((200, 300), (230, 174)),
    ((-50, 300), (30, 174)),
    ((-100, 400), (30, 274)),
    ((0, 400), (30, 274)),
    ((1, 400), (31, 274)),
    ((5, 400), (35, 274)),
    ((5, 50), (35, -76)),
    ((-1, 600), (30, 474)),
    ((300, 50), (330, -76)),
    ((700, -20), (730, -146)),
    ((40, 0), (70, -126)),
    ((900, 700), (930, 574)),
    ((-300, 500), (30, 374)),
    ((1100, 900), (1130, 774)),
]


def follow(c, desk):
    """The mascot sits on a window, follows its moves, clamps only at the
    left edge, stays above it when it is activated, and is never activated
    itself."""
    perch = desk.window(*PERCH, "Окно")
    m = desk.start()
    desk.sit_on(perch["rect"], "the new window")
    c.expect(desk.ask.cmd("above %d" % perch["id"])["ok"], "the mascot lies above its perch")
    for (pl, pt), (ml, mt) in FOLLOW_MOVES:
        r = desk.ask.cmd("move_wait %d %d %d %d %d 5000" % (perch["id"], pl, pt, ml, mt), timeout=60)
        c.expect(r["ok"], "perch at (%d, %d): mascot at (%d, %d)" % (pl, pt, ml, mt), r["rect"][:2])
    c.expect(desk.ask.cmd("activate %d" % perch["id"])["ok"], "the perch is activated")
    c.expect(desk.ask.cmd("above %d" % perch["id"])["ok"], "the mascot lies above its activated perch")
    after = desk.ask.cmd("mascot")
    c.expect(desk.ask.cmd("active")["active"] != m["id"], "moves never activate the mascot")
    c.equal([after["rect"][2] - after["rect"][0], after["rect"][3] - after["rect"][1]], [SIZE, SIZE],
            "moves keep the size")


# --- The closing chord --------------------------------------------------------------

# Keys held together that do not close the program.
NOT_THE_CHORD = [("ctrl", "shift"), ("ctrl", "f12"), ("shift", "f12"), ("f12",)]
CHORD = ("f12", "ctrl", "shift")


def chord(c, desk, config=QUIET, started=None):
    """With another program's window active, Ctrl+Shift+F12 ends the
    program with exit code 0; any one or two of the keys do not.
    `started(mascot)` checks what the driver checks at the start."""
    other = desk.other_program()
    m = desk.start(config)
    if started:
        started(m)
    desk.sit_on(other["rect"], "the other program's window")
    c.expect(desk.ask.cmd("activate %d" % other["id"])["ok"], "another program's window is active")
    for keys in NOT_THE_CHORD:
        desk.ask.cmd("keys down %s" % " ".join(keys))
        desk.ask.cmd("sleep 400")
        still = desk.ask.cmd("mascot")["found"] and desk.running()
        desk.ask.cmd("keys up %s" % " ".join(keys))
        c.expect(still, "%s held: the program goes on" % "+".join(keys))
    desk.ask.cmd("sleep 400")
    c.expect(desk.running(), "the keys let go: the program goes on")
    desk.ask.cmd("keys down %s" % " ".join(CHORD))
    gone = desk.ask.cmd("wait_gone 5000", timeout=60)["gone"]
    desk.ask.cmd("keys up %s" % " ".join(CHORD))
    c.expect(gone, "all three held: the mascot window goes away")
    code = desk.exit_code(20)
    c.expect(code is not None, "the program ends after the chord")
    if code is not None:
        c.equal(code, 0, "the program's exit code")


# --- Clicks through the keyed-out part ----------------------------------------------


def figure_point(source_dir, mascot_x, mascot_y):
    """A pixel of the figure's legs, opaque in every frame, where the
    figure hangs over its perch's client."""
    fx, fy = body_pixel(source_dir, rows=range(150, 195), centre=(30, 170))
    return mascot_x + fx, mascot_y + fy


def click_through(c, desk, source_dir, each=None):
    """Clicks through the X server: beside the figure, on the keyed-out
    part of the mascot window, each button reaches the window beneath; a
    click on the figure does not, and activates nothing. `each(what)`
    checks what the driver checks after each click."""
    perch = desk.window(*PERCH, "Окно")
    m = desk.start()
    x, y = desk.sit_on(perch["rect"], "the perch")
    client_top = perch["client"][1]
    beside = (x + 200, client_top + 40)
    figure = figure_point(source_dir, x, y)
    c.expect(figure[1] > client_top, "the figure's pixel lies over the perch's client", (figure, perch))
    desk.ask.cmd("clicks %d" % perch["id"])
    # The click on the figure comes last: the perch, active after the first
    # click, must stay so.
    cases = [
        ("left click beside the figure", beside, 1, [[1, beside[0], beside[1]]]),
        ("right click beside the figure", beside, 3, [[3, beside[0], beside[1]]]),
        ("middle click beside the figure", beside, 2, [[2, beside[0], beside[1]]]),
        ("left click on the figure", figure, 1, []),
    ]
    for what, (px, py), button, wanted in cases:
        xdotool(desk.env, "mousemove", px, py, "click", button)
        desk.ask.cmd("sleep 300")
        c.equal(desk.ask.cmd("clicks %d" % perch["id"])["clicks"], wanted, what + ": what the perch got")
        if each:
            each(what)
    c.expect(desk.ask.cmd("active")["active"] != m["id"], "a click on the figure does not activate the mascot")
    c.equal(desk.ask.cmd("focus")["in_mascot"], False, "a click on the figure gives it no keyboard focus")
    return perch, (x, y)


# --- Fading under the cursor ----------------------------------------------------------


def wait_opacity(desk, wanted, timeout_s=15):
    """The mascot's opacity once wanted(opacity) holds, or as it is when
    the time is up."""
    end = time.monotonic() + timeout_s
    while True:
        seen = desk.ask.cmd("mascot")["opacity"]
        if wanted(seen) or time.monotonic() > end:
            return seen
        desk.ask.cmd("sleep 50")


def fade(c, desk, source_dir, each=None):
    """Fading on: the cursor resting on the figure takes the window's
    opacity down to 50 of 255 and it stays there; on the keyed-out part of
    the window or away, back up to 255. `each(what, opacity, point)` checks
    what the driver checks at each step."""
    perch = desk.window(*PERCH, "Окно")
    desk.start(FADING)
    x, y = desk.sit_on(perch["rect"], "the perch")
    fx, fy = body_pixel(source_dir)
    on_figure = (x + fx, y + fy)  # opaque in every frame
    on_key = (x + 200, y + fy)    # inside the window, keyed out
    # where the cursor goes, what the opacity then comes to, whether it is
    # waited for (else looked at after half a second)
    cases = [
        ("cursor on a keyed-out pixel: opaque", on_key, 255, False),
        ("cursor on the figure: down to 50", on_figure, 50, True),
        ("cursor resting on the figure: stays at 50", on_figure, 50, False),
        ("cursor beside the figure: back up to 255", on_key, 255, True),
    ]
    for what, point, wanted, wait in cases:
        desk.ask.cmd("cursor %d %d" % point)
        if wait:
            seen = wait_opacity(desk, lambda a: a == wanted)
        else:
            desk.ask.cmd("sleep 500")
            seen = desk.ask.cmd("mascot")["opacity"]
        c.equal(seen, wanted, what)
        if each:
            each(what, seen, point)
    return perch, (x, y), on_figure, on_key


# --- Full-screen programs ----------------------------------------------------------------


def wait_geometry(desk, window, wanted, timeout_s=10):
    """The window's geometry once wanted(rect) holds, or as it is when the
    time is up: a window manager sets a window's state before it places its
    frame."""
    end = time.monotonic() + timeout_s
    while True:
        g = desk.ask.cmd("geometry %d" % window)
        if wanted(g["rect"]) or time.monotonic() > end:
            return g
        desk.ask.cmd("sleep 50")


def wait_shown(desk, wanted, timeout_ms=5000):
    """Waits until the mascot is shown, or with `wanted` false until it is
    hidden; whether it came to that."""
    if wanted:
        return bool(desk.ask.cmd("wait_mascot %d" % timeout_ms, timeout=timeout_ms / 1000 + 30).get("viewable"))
    return desk.ask.cmd("wait_gone %d" % timeout_ms, timeout=timeout_ms / 1000 + 30)["gone"]


def fullscreen(c, desk, each=None):
    """A window made full screen and active hides the mascot; another window
    activated above it brings the mascot back onto that one, the full-screen
    window active again hides it, and once it leaves full screen the mascot
    sits on it. `each(what, reply)` checks what the driver checks after each
    step (the reply to its command). Gives the perch and the other window."""
    perch = desk.window(*PERCH, "Окно")
    desk.start()
    desk.sit_on(perch["rect"], "the perch")
    player = desk.window(300, 200, 400, 300, "Player")
    desk.sit_on(player["rect"], "the new window")
    # what, the command, whether the other window then covers the screen,
    # whether the mascot is then shown, and on which window's frame it sits
    steps = [
        ("made full screen", "fullscreen %d 1" % player["id"], True, False, None),
        ("another window activated above it", "activate %d" % perch["id"], True, True, "perch"),
        ("the full-screen window active again", "activate %d" % player["id"], True, False, None),
        ("out of full screen", "fullscreen %d 0" % player["id"], False, True, "player"),
    ]
    for what, command, covers, shown, seat in steps:
        reply = desk.ask.cmd(command)
        g = wait_geometry(desk, player["id"], lambda rect: (rect == SCREEN) == covers)
        c.equal(g["rect"] == SCREEN, covers, what + ": the other window covers the screen")
        c.expect(wait_shown(desk, shown), what + (": the mascot is shown" if shown else ": the mascot steps aside"))
        if seat:
            desk.sit_on(perch["rect"] if seat == "perch" else g["rect"], "the window on top, " + what)
        if each:
            each(what, reply)
    return perch, player


# --- The context menu, config.ini and the About window ----------------------------


class Menu:
    """The program's context menu, its error box and its About window as a
    driver reaches them (the menu spy under Wine; the keyboard, the window
    helper and the GTK spy on X11). An item is a dict: `separator`, and
    for the others `caption`, `enabled`, `checked`."""

    settings_path = None  # config.ini on this machine
    settings_name = None  # config.ini as the program names it

    def open(self):
        """Opens the menu with a right click on the figure; its items, in
        order. Failure when no menu opens."""
        raise NotImplementedError

    def dismiss(self):
        """Closes the open menu without choosing (Escape)."""
        raise NotImplementedError

    def choose(self, index):
        """Chooses the item at `index` of the open menu."""
        raise NotImplementedError

    def lock_settings(self):
        """Makes config.ini impossible to write; gives a function that tells
        whether it is still as it was."""
        raise NotImplementedError

    def unlock_settings(self):
        raise NotImplementedError

    def error_box(self):
        """The error box once it is shown (`title`, `texts`, `buttons`), or
        None."""
        raise NotImplementedError

    def dismiss_error(self):
        """Presses the error box's button; whether the box went away."""
        raise NotImplementedError

    def about(self):
        """The About window once it is shown (`id`, `title`, `buttons`), or
        None."""
        raise NotImplementedError

    def about_windows(self):
        """The ids of the program's About windows, shown or not."""
        raise NotImplementedError

    def above(self, upper, lower):
        """Whether window `upper` lies above window `lower`."""
        raise NotImplementedError

    def close_about(self, about):
        """Closes it as the title bar's close button does; whether it was
        hidden."""
        raise NotImplementedError

    def press_about_button(self, about):
        """Presses its button; whether it was hidden."""
        raise NotImplementedError


# The items in order: name (None: a separator), caption (a switch's: with
# the switch on, then off), a switch's state with no config.ini.
MENU_ITEMS = [
    ("fading", ("Прозрачность вкл", "Прозрачность выкл"), False),
    ("sounds", ("Звуки вкл", "Звуки выкл"), True),
    ("autostart", ("Автозапуск вкл", "Автозапуск выкл"), False),  # no entry in a test session
    (None, None, None),
    ("about", "О программе...", None),
    (None, None, None),
    ("close", "Закрыть", None),
]
SWITCH_DEFAULTS = {name: state for name, _, state in MENU_ITEMS if state is not None}
ABOUT_TITLE = "О программе"
ABOUT_BUTTONS = ["Закрыть"]
OTHER_TITLE = "Другое окно"  # a window opened over the About window
ERROR_TITLE = "Murlawin"


def menu_items(switches):
    """The items as the menu shows them with the switches `switches`
    (name -> on; the others as with no config.ini)."""
    switches = dict(SWITCH_DEFAULTS, **switches)
    items = []
    for name, caption, _ in MENU_ITEMS:
        if name is None:
            items.append({"separator": True})
            continue
        if isinstance(caption, tuple):
            caption = caption[0] if switches[name] else caption[1]
        items.append({"separator": False, "caption": caption, "enabled": True, "checked": False})
    return items


def item_index(name):
    return [row[0] for row in MENU_ITEMS].index(name)


def settings_lines(menu):
    """config.ini's lines, None when there is no file."""
    try:
        with open(menu.settings_path, "rb") as f:
            text = f.read().decode("utf-8", errors="replace")
    except FileNotFoundError:
        return None
    return [line for line in text.replace("\r\n", "\n").split("\n") if line]


def wait_settings(menu, wanted, timeout_s=10):
    """config.ini's lines once wanted(lines) holds, or as they are when the
    time is up: a choice reaches the program through the X server."""
    end = time.monotonic() + timeout_s
    while True:
        seen = settings_lines(menu)
        if wanted(seen) or time.monotonic() > end:
            return seen
        time.sleep(0.05)


def choose(menu, name):
    """Opens the menu and chooses the item `name`."""
    menu.open()
    menu.choose(item_index(name))


def close_by_menu(c, desk, menu, what):
    """"Закрыть" ends the program with exit code 0."""
    choose(menu, "close")
    c.equal(desk.exit_code(20), 0, what + ": the exit code after \"Закрыть\"")


# Each flip, from no config.ini: the item chosen, config.ini's lines
# afterwards.
MENU_FLIPS = [
    ("fading", ["[GENERAL]", "AlphaBlending=1"]),
    ("sounds", ["[GENERAL]", "AlphaBlending=1", "SoundsEnable=0"]),
    ("fading", ["[GENERAL]", "AlphaBlending=0", "SoundsEnable=0"]),
    ("sounds", ["[GENERAL]", "AlphaBlending=0", "SoundsEnable=1"]),
]


def menu(c, desk, menu, opened=None, flipped=None):
    """The items in order with their captions; opening and closing the menu
    writes nothing; each flip changes its switch's caption and writes
    config.ini at once; "Закрыть" ends the program. `opened(items)` checks
    what the driver checks of the menu first opened, `flipped(what,
    switches)` of the menu open again after each flip."""
    perch = desk.window(*PERCH, "Окно")
    if os.path.exists(menu.settings_path):
        os.remove(menu.settings_path)
    desk.start(None)
    desk.sit_on(perch["rect"], "the perch")
    switches = dict(SWITCH_DEFAULTS)
    items = menu.open()
    c.equal(items, menu_items(switches), "the items at first, in order")
    if opened:
        opened(items)
    menu.dismiss()
    c.equal(settings_lines(menu), None, "opening and closing the menu writes no config.ini")
    for name, wanted in MENU_FLIPS:
        what = "after choosing %s" % name
        choose(menu, name)
        switches[name] = not switches[name]
        c.equal(wait_settings(menu, lambda seen: seen == wanted), wanted, what + ": config.ini")
        c.equal(menu.open(), menu_items(switches), what + ": the items")
        if flipped:
            flipped(what, switches)
        menu.dismiss()
    c.expect(desk.running(), "the program runs on after the flips")
    close_by_menu(c, desk, menu, "after the flips")


# config.ini at start: name, its text (None: no file), fading and sounds as
# read, and the lines the first flip of each then writes. Texts are kept
# between a comment and another section.
SETTINGS_CASES = [
    ("no file", None, False, True, "AlphaBlending=1", "SoundsEnable=0"),
    ("1 and 0", "[GENERAL]\nAlphaBlending=1\nSoundsEnable=0\n", True, False, "AlphaBlending=0", "SoundsEnable=1"),
    ("0 and 0", "[GENERAL]\nAlphaBlending=0\nSoundsEnable=0\n", False, False, "AlphaBlending=1", "SoundsEnable=1"),
    ("1 and 1", "[GENERAL]\nAlphaBlending=1\nSoundsEnable=1\n", True, True, "AlphaBlending=0", "SoundsEnable=0"),
    ("2 and -1 are on", "[GENERAL]\nAlphaBlending=2\nSoundsEnable=-1\n", True, True, "AlphaBlending=0",
     "SoundsEnable=0"),
    ("0x10 is on", "[GENERAL]\nAlphaBlending=0x10\nSoundsEnable=0\n", True, False, "AlphaBlending=0",
     "SoundsEnable=1"),
    ("words give the defaults", "[GENERAL]\nAlphaBlending=true\nSoundsEnable=off\n", False, True,
     "AlphaBlending=1", "SoundsEnable=0"),
    ("empty values give the defaults", "[GENERAL]\nAlphaBlending=\nSoundsEnable=\n", False, True,
     "AlphaBlending=1", "SoundsEnable=0"),
    ("names in any case", "[general]\nalphablending=1\nsoundsenable=0\n", True, False, "alphablending=0",
     "soundsenable=1"),
]
KEPT = ["; kept", "[Other]", "Key=value"]


def settings(c, desk, menu):
    """config.ini read at start, case by case: the captions show the
    switches as read, each first flip writes the opposite, and the file's
    other lines stay."""
    perch = desk.window(*PERCH, "Окно")
    for name, text, fading, sounds, fade_line, sound_line in SETTINGS_CASES:
        if os.path.exists(menu.settings_path):
            os.remove(menu.settings_path)
        if text is not None:
            text = "; kept\n" + text + "[Other]\nKey=value\n"
        desk.start(text)
        desk.sit_on(perch["rect"], "the perch")
        c.equal(menu.open(), menu_items({"fading": fading, "sounds": sounds}), name + ": the items")
        menu.choose(item_index("fading"))
        wait_settings(menu, lambda seen: seen is not None and fade_line in seen)
        choose(menu, "sounds")
        written = wait_settings(menu, lambda seen: seen is not None and sound_line in seen) or []
        c.expect(fade_line in written and sound_line in written,
                 "%s: the flips wrote %s and %s" % (name, fade_line, sound_line), written)
        if text is not None:
            c.expect(all(line in written for line in KEPT), name + ": the other lines stay", written)
        close_by_menu(c, desk, menu, name)


UNWRITABLE_START = "[GENERAL]\nAlphaBlending=0\nSoundsEnable=0\n"


def settings_unwritable(c, desk, menu, after_box=None):
    """A flip that cannot be written: the error box with its caption, text
    and button; the file stays as it was, the switch and its caption stay
    flipped for the run, and the program carries on. `after_box()` checks
    what the driver checks once the box has gone."""
    perch = desk.window(*PERCH, "Окно")
    desk.start(UNWRITABLE_START)
    desk.sit_on(perch["rect"], "the perch")
    unchanged = menu.lock_settings()
    try:
        choose(menu, "fading")
        box = menu.error_box()
        if c.expect(box, "an error box appears"):
            table = [
                ("caption", box["title"], ERROR_TITLE),
                ("text", box["texts"], ["Unable to write to %s." % menu.settings_name]),
                ("buttons", box["buttons"], ["OK"]),
            ]
            for what, seen, wanted in table:
                c.equal(seen, wanted, "the error box's " + what)
            c.expect(menu.dismiss_error(), "the error box closes with its button")
        if after_box:
            after_box()
        c.expect(unchanged(), "config.ini stays as it was")
        c.expect(desk.running(), "the program carries on after the error")
        c.equal(menu.open(), menu_items({"fading": True, "sounds": False}), "the caption stays flipped")
        menu.dismiss()
    finally:
        menu.unlock_settings()
    close_by_menu(c, desk, menu, "after the failed write")


def open_about(menu):
    """Chooses "О программе..." and gives the About window once shown;
    Failure when it does not show."""
    choose(menu, "about")
    about = menu.about()
    if about is None:
        raise Failure("the About command showed no About window")
    return about


def wait_active(desk, window, timeout_s=10):
    """Whether the window becomes the active one."""
    end = time.monotonic() + timeout_s
    while desk.ask.cmd("active")["active"] != window:
        if time.monotonic() > end:
            return False
        time.sleep(0.05)
    return True


def about(c, desk, menu, started=None, shown=None):
    """The About command shows the About window, active, with its caption
    and button, a perch like any other window; given again while it is
    shown under a window opened since, the same window comes up above that
    one, active, where it was; closed by the title bar's close button or by its own
    button it hides and the program goes on; shown again, it is where the
    user left it. `started()` checks what the driver checks once the
    program runs, `shown(about)` the window first shown."""
    perch = desk.window(*PERCH, "Окно")
    desk.start()
    desk.sit_on(perch["rect"], "the perch")
    if started:
        started()
    first = open_about(menu)
    c.equal([first["title"], first["buttons"]], [ABOUT_TITLE, ABOUT_BUTTONS], "the About window's caption, button")
    if shown:
        shown(first)
    c.expect(wait_active(desk, first["id"]), "shown: the About window is active")
    rect = desk.ask.cmd("geometry %d" % first["id"])["rect"]
    desk.sit_on(rect, "the About window, the foremost window")

    other = desk.window(100, 100, 700, 500, OTHER_TITLE)
    desk.sit_on(other["rect"], "another window opened over the About window")
    c.expect(menu.above(other["id"], first["id"]), "the other window lies above the About window")
    again = open_about(menu)
    c.equal(again["id"], first["id"], "shown again: the same window")
    c.equal(menu.about_windows(), [first["id"]], "shown again: one About window")
    c.expect(wait_active(desk, first["id"]), "shown again: the About window is active")
    c.expect(menu.above(first["id"], other["id"]), "shown again: raised above the other window")
    c.equal(desk.ask.cmd("geometry %d" % first["id"])["rect"], rect, "shown again: not moved")
    desk.ask.cmd("destroy %d" % other["id"])

    closes = [
        ("the title bar's close button", menu.close_about, (40, 50)),
        ("its button", menu.press_about_button, (600, 20)),
    ]
    for what, close, (x, y) in closes:
        desk.ask.cmd("move %d %d %d" % (first["id"], x, y))
        desk.sit_on([x, y], what + ": the About window moved")
        c.expect(close(first), what + " hides the window")
        c.expect(desk.running(), what + ": the program goes on")
        desk.sit_on(perch["rect"], what + ": back on the perch")
        again = open_about(menu)
        c.equal(again["id"], first["id"], what + ": the same window shows again")
        c.equal(desk.ask.cmd("geometry %d" % first["id"])["rect"][:2], [x, y], what + ": shown again where it was left")
    c.equal(menu.about_windows(), [first["id"]], "one About window in the end")
