#!/usr/bin/env python3
"""End-to-end tests of murla on Wayland desktops: headless Sway and KWin,
native GTK 3 windows (gtk_windows.py), the figure found on screenshots.

    run_wayland.py --murla build/linux/src/x11/murla TEST
    run_wayland.py --list

The figure is found by a row of its picture that every frame shares (row
124, just above the lap), so its place is read whatever frame is up."""

import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "harness"))

import compositors  # noqa: E402
import desk_common  # noqa: E402
import frames  # noqa: E402
import kwin_input  # noqa: E402
import outcome  # noqa: E402
import png_reader  # noqa: E402
import tools  # noqa: E402
from checker import Checker, Failure  # noqa: E402
from desk_common import GTK_PYTHON, DeskBase  # noqa: E402
from lineclient import LineClient  # noqa: E402
from outcome import Skip  # noqa: E402

TAG = "murla-w2"
PERCH_X, PERCH_LIFT = 30, 126  # the figure's place on a perch's frame
WAIT = 60.0  # seconds for the desktop and the figure to settle: generous deadlines, never a measure
GTK_MENU_CLICK_S = 0.6  # beyond GTK's half a second (MENU_SHELL_TIMEOUT)
# The middle of the menu's last item, Close, this far above its bottom (as
# GTK's default theme draws it).
CLOSE_ITEM = 24
ABOUT_ITEM = CLOSE_ITEM + 34  # the item above Close, past a separator
SWAY_FLOATING = 'for_window [title=".*"] floating enable, border normal\n'


class Needle:
    """A row of pictures that they all share: its picture row, its first
    column and its pixels as the screen shows them (RGB), the longest run of
    opaque pixels among the rows from `first_row` on."""

    def __init__(self, pictures, first_row=0):
        width = pictures[0][0]
        best = None
        for y in range(first_row, pictures[0][1]):
            rows = [bytes(rgba[y * width * 4:(y + 1) * width * 4]) for _, _, rgba in pictures]
            if any(row != rows[0] for row in rows):
                continue
            run = 0
            for x in range(width):
                run = run + 1 if rows[0][x * 4 + 3] == 255 else 0
                if run >= 24 and (best is None or run > best[0]):
                    best = (run, x - run + 1, y)
        if best is None:
            raise Failure("the pictures share no row to find them by")
        run, self.x, self.y = best
        row = pictures[0][2][self.y * width * 4:]
        self.rgb = b"".join(bytes(row[(self.x + i) * 4:(self.x + i) * 4 + 3]) for i in range(run))


def figure_needle(source_dir):
    """The row of the figure that every frame shares."""
    return Needle([png_reader.read_rgba(os.path.join(source_dir, "resources", "frames", name + ".png"))
                   for name in frames.FRAMES])


class Screen:
    """A screenshot: width, height and RGB rows."""

    def __init__(self, data):
        parts = data.split(maxsplit=4)
        if parts[0] != b"P6":
            raise Failure("the screenshot is no PPM")
        self.width, self.height = int(parts[1]), int(parts[2])
        self.rgb = parts[4][-self.width * self.height * 3:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def find(self, needle, scale=1):
        """The figure's top-left corner, or None when it is not shown; each
        picture pixel a `scale` by `scale` block of screen pixels."""
        row = b"".join(needle.rgb[i:i + 3] * scale for i in range(0, len(needle.rgb), 3))
        stride = self.width * 3
        start = 0
        while True:
            i = self.rgb.find(row, start)
            if i < 0:
                return None
            if i % 3 == 0 and (i % stride) + len(row) <= stride:
                y, x = divmod(i // 3, self.width)
                # The block's first row: the row above differs, or is the top.
                y0 = y
                while y0 > 0 and self.rgb[(y0 - 1) * stride + x * 3:(y0 - 1) * stride + x * 3 + len(row)] == row:
                    y0 -= 1
                return (x - needle.x * scale, y0 - needle.y * scale)
            start = i + 1


class Desktop(DeskBase):
    """One compositor with murla's tests' windows on it."""

    wait = WAIT

    def __init__(self, kind, args, work, fake_input=False):
        self.kind, self.args, self.work = kind, args, work
        # The tests' windows float from the start, at the size they ask for:
        # a window made tiled and then floated may still draw at its tiled
        # size, which sway then takes for its floating size.
        # KWin's restricted interfaces (its fake input among them) are opened
        # only for the tests that need input, so that the others show that
        # murla needs none of them.
        self.comp = (compositors.start_sway(tag=TAG, extra_config=SWAY_FLOATING) if kind == "sway"
                     else compositors.start_kwin(tag=TAG, open_restricted=fake_input))
        self.env = self.comp.client_env()
        self.needle = figure_needle(args.source_dir)
        self.windows = LineClient([GTK_PYTHON, os.path.join(HERE, "gtk_windows.py")], self.env, work,
                                  os.path.join(work, "windows.log"))
        self.windows.name = "the GTK window helper"
        self.murla = None
        self.scale = 1  # screen pixels per logical pixel
        self.pointer = self.keyboard = self.fake = None
        if kind == "kwin" and fake_input:
            self.fake = kwin_input.FakeInput(self.env)
        if kind == "sway":
            # Headless, the seat has no pointer or keyboard: a virtual pointer
            # for the test's life, and a virtual keyboard kept open so that
            # the keys typed later are not lost.
            self.pointer = LineClient([args.pointer], self.env, work, os.path.join(work, "pointer.log"))
            self.pointer.name = "the pointer helper"
            self.keyboard = subprocess.Popen(["wtype", "-s", "3600000", "-k", "Shift_L"], env=self.env,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        for proc in (self.murla, self.keyboard):
            if proc is not None and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(5)
        self.windows.close()
        if self.pointer is not None:
            self.pointer.close()
        if self.fake is not None:
            self.fake.close()
        self.comp.close()

    # --- murla ---
    def start_murla(self, config="[GENERAL]\nSoundsEnable=0\n", log="murla.log"):
        home = os.path.join(self.work, "config")
        os.makedirs(os.path.join(home, "murla"), exist_ok=True)
        with open(os.path.join(home, "murla", "config.ini"), "w") as f:
            f.write(config)
        self.launch_murla(dict(self.env, XDG_CONFIG_HOME=home), log)

    # --- windows ---
    def open(self, title, frame):
        """A native window whose frame is at frame = [l, t, r, b]; gives the
        frame the compositor reports."""
        if not self.windows.cmd("open %s %d %d" % (title, frame[2] - frame[0], frame[3] - frame[1]))["ok"]:
            raise Failure("the helper did not open %s" % title)
        if self.kind == "sway":
            self.wait_for(lambda: self.sway_node(title) is not None, "%s in sway's tree" % title)
        self.place(title, frame)
        return list(frame)

    def place(self, title, frame):
        if self.kind == "sway":
            # The frame's top is the title bar's; sway places the box below it.
            self.comp.msg('[title="^%s$"] floating enable, border normal, resize set %d %d, '
                          'move absolute position %d %d' % (title, frame[2] - frame[0], frame[3] - frame[1],
                                                            frame[0], frame[1]))
            self.wait_for(lambda: self.frame(title) == list(frame), "%s stands at %s" % (title, frame))
        else:
            # KWin takes the frame as given; the figure's place shows it.
            self.kwin(title, "w.frameGeometry = {x: %d, y: %d, width: %d, height: %d};"
                      % (frame[0], frame[1], frame[2] - frame[0], frame[3] - frame[1]))

    def kwin(self, title, action):
        """Runs `action` on the KWin window `w` of that title."""
        self.comp.run_script("var all = workspace.clientList();\nfor (var i = 0; i < all.length; i++) {\n"
                             "  var w = all[i];\n  if (w.caption === %s) { %s }\n}\n" % (json.dumps(title), action))

    def sway_node(self, title):
        tree = json.loads(self.comp.msg("-t", "get_tree"))
        todo = [tree]
        while todo:
            node = todo.pop()
            if node.get("name") == title and node.get("pid"):
                return node
            todo += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def frame(self, title):
        """A window's frame, title bar included, [l, t, r, b]; None when it
        is not shown."""
        node = self.sway_node(title)
        if node is None or not node.get("visible", True):
            return None
        r, deco = node["rect"], node["deco_rect"]
        return [r["x"], r["y"] - deco["height"], r["x"] + r["width"], r["y"] + r["height"]]

    def sway(self, command):
        self.comp.msg(command)

    # What a user does to a window, on either desktop.
    def raise_window(self, title):
        if self.kind == "sway":
            self.sway('[title="^%s$"] focus' % title)
        else:
            self.kwin(title, "workspace.activeClient = w;")

    def hide(self, title):
        """Out of sight: sway's scratchpad, KWin's minimising."""
        if self.kind == "sway":
            self.sway('[title="^%s$"] move scratchpad' % title)
        else:
            self.kwin(title, "w.minimized = true;")

    def show(self, title, frame):
        if self.kind == "sway":
            self.sway('[title="^%s$"] scratchpad show' % title)
            self.place(title, frame)
        else:
            self.kwin(title, "w.minimized = false; workspace.activeClient = w;")

    def full_screen(self, title, on):
        if self.kind == "sway":
            self.sway('[title="^%s$"] focus, fullscreen %s' % (title, "enable" if on else "disable"))
        else:
            self.kwin(title, "workspace.activeClient = w; w.fullScreen = %s;" % ("true" if on else "false"))

    # --- the screen ---
    def screen(self):
        if self.kind == "sway":
            command = ["grim", "-t", "ppm", "-"]
        else:
            command = [GTK_PYTHON, os.path.join(HERE, "kwin_screenshot.py")]
        done = subprocess.run(command, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if done.returncode != 0:
            raise Failure("the screenshot failed: %s" % done.stderr.decode(errors="replace"))
        return Screen(done.stdout)

    def figure(self):
        return self.screen().find(self.needle, self.scale)

    # --- input ---
    def move(self, x, y):
        if self.fake is not None:
            self.fake.move_to(x, y)
        elif not self.pointer.cmd("move %d %d %d %d" % (x, y, compositors.WIDTH, compositors.HEIGHT))["ok"]:
            raise Failure("the pointer helper did not move to %d,%d" % (x, y))

    def click(self, x, y, button=1):
        self.move(x, y)
        if self.fake is not None:
            self.fake.click(kwin_input.BTN_LEFT if button == 1 else kwin_input.BTN_RIGHT)
        elif not self.pointer.cmd("click %d" % button)["ok"]:
            raise Failure("the pointer helper did not click")

    def chord(self):
        if self.fake is not None:
            keys = (kwin_input.KEY_LEFTCTRL, kwin_input.KEY_LEFTSHIFT, kwin_input.KEY_F12)
            self.fake.keys_down(*keys)
            self.fake.keys_up(*reversed(keys))
            return
        subprocess.run(["wtype", "-M", "ctrl", "-M", "shift", "-P", "F12", "-p", "F12", "-m", "shift", "-m", "ctrl"],
                       env=self.env, check=True, timeout=30)


def on_frame(frame):
    """Where the figure stands on a perch whose frame is [l, t, r, b]."""
    return (max(frame[0], 0) + PERCH_X, frame[1] - PERCH_LIFT)


def legs_pixel(desk):
    """A pixel of the figure's legs that every frame has, over the perch's
    inside (below its title bar)."""
    return frames.body_pixel(desk.args.source_dir, rows=range(PERCH_LIFT + 40, 195), centre=(30, PERCH_LIFT + 50))


def expect_on(c, desk, frame, what):
    seen, ok = desk.wait_figure(on_frame(frame))
    c.expect(ok, "%s: the figure at %s" % (what, on_frame(frame)), seen)


# --- the tests -----------------------------------------------------------------

def test_follow(desk):
    """The figure sits on the top native window, 30 px right of its frame's
    left edge and 126 px above its top, and follows its moves; one line on
    stderr names what murla uses."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    for x, y in [(200, 300), (600, 500), (40, 200)]:
        moved = [x, y, x + 500, y + 300]
        desk.place("Perch", moved)
        expect_on(c, desk, moved, "the perch moved to %d,%d" % (x, y))
    lines = [line for line in desk.murla_stderr().splitlines() if line.startswith("murla: on Wayland")]
    c.equal(len(lines), 1, "the start line on stderr")
    c.expect(lines and ("sway IPC" if desk.kind == "sway" else "KWin script") in lines[0], "it names the source",
             lines)
    c.done()


def test_perch_changes(desk):
    """The figure moves to a window raised above its perch, leaves a window
    that is hidden (scratchpad, minimised) or closed, steps aside while the
    active window is full screen and comes back after."""
    c = Checker()
    lower = desk.open("Lower", [200, 500, 900, 900])
    upper = desk.open("Upper", [400, 250, 1000, 600])
    desk.start_murla()
    expect_on(c, desk, upper, "on the upper window")
    desk.raise_window("Lower")
    expect_on(c, desk, lower, "the lower window raised")
    desk.hide("Lower")
    expect_on(c, desk, upper, "the lower window hidden")
    desk.full_screen("Upper", True)
    seen, ok = desk.wait_figure(None)
    c.expect(ok, "hidden while a window is full screen", seen)
    desk.full_screen("Upper", False)
    expect_on(c, desk, upper, "back after full screen")
    desk.show("Lower", lower)
    expect_on(c, desk, lower, "the lower window shown again")
    desk.windows.cmd("close Lower")
    expect_on(c, desk, upper, "the lower window closed")
    c.done()


def test_clicks(desk):
    """A click on the empty part of the figure's rectangle reaches the native
    window below; a click on the figure does not."""
    c = Checker()
    frame = desk.open("Below", [300, 400, 900, 800])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    left, top = on_frame(frame)
    body_x, body_y = legs_pixel(desk)
    # Inside the window, right of the figure's legs: the figure's rectangle,
    # empty there.
    empty = (left + 200, top + 230)
    desk.click(*empty)
    desk.wait_for(lambda: len(desk.windows.cmd("presses Below")["presses"]) == 1, "the click reaches the window")
    # On the figure, then on the empty part again: had the first gone through,
    # it would come before the second.
    desk.click(left + body_x, top + body_y)
    desk.click(*empty)
    desk.wait_for(lambda: len(desk.windows.cmd("presses Below")["presses"]) >= 2, "the second click arrives")
    presses = desk.windows.cmd("presses Below")["presses"]
    c.equal(len(presses), 2, "presses the window had (the one on the figure is the figure's)")
    c.done()


def test_chord(desk):
    """Ctrl+Shift+F12 closes murla while a native window has the focus."""
    c = Checker()
    frame = desk.open("Focused", [300, 400, 800, 700])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    desk.raise_window("Focused")
    desk.chord()
    c.equal(desk.murla_exit(), 0, "murla's exit code after the chord")
    c.done()


def test_menu(desk):
    """A right-click on the figure opens the menu; its last item, Close,
    closes murla."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    menu = open_menu(c, desk, frame)
    # The last item is Close.
    desk.click((menu[0] + menu[2]) // 2, menu[3] - CLOSE_ITEM)
    c.equal(desk.murla_exit(), 0, "murla's exit code after Close")
    c.done()


def test_fade(desk):
    """With fading on, the figure fades while the pointer rests on it (the
    surface's own pointer events: there is no global cursor) and comes back
    when it leaves."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla("[GENERAL]\nSoundsEnable=0\nAlphaBlending=1\n")
    expect_on(c, desk, frame, "at start")
    left, top = on_frame(frame)
    # A pixel of the needle's row: the same in every frame, so only the fade
    # changes it.
    x, y = left + desk.needle.x, top + desk.needle.y
    opaque = tuple(desk.needle.rgb[:3])
    c.equal(desk.screen().pixel(x, y), opaque, "the figure's pixel before the pointer comes")
    body_x, body_y = legs_pixel(desk)
    desk.move(left + body_x, top + body_y)
    try:
        desk.wait_for(lambda: desk.screen().pixel(x, y) != opaque, "the figure fades under the pointer")
    except Failure as failure:
        c.expect(False, str(failure))
    desk.move(left + 200, top + 240)
    try:
        desk.wait_for(lambda: desk.screen().pixel(x, y) == opaque, "the figure comes back when the pointer leaves",
                      timeout=30)
    except Failure as failure:
        c.expect(False, str(failure))
    c.done()


def test_output_scale(desk):
    """On an output of scale 2 the engine works in its device pixels, the
    monitor at 192 dpi: by default each picture pixel is a 2 by 2 block (the
    figure 250 logical pixels square); with Scale=1 in the settings, one
    device pixel, the offsets from the perch halved with it."""
    c = Checker()
    desk.sway("output HEADLESS-1 scale 2")
    frame = desk.open("Perch", [100, 250, 500, 450])
    for setting, scale in (("", 2), ("Scale=1\n", 1)):
        desk.start_murla("[GENERAL]\nSoundsEnable=0\n" + setting)
        desk.scale = scale
        want = (2 * frame[0] + scale * PERCH_X, 2 * frame[1] - scale * PERCH_LIFT)
        seen, ok = desk.wait_figure(want)
        c.expect(ok, "the figure at %s in device pixels, at scale %d" % (want, scale), seen)
        desk.murla.terminate()
        c.equal(desk.murla_exit(), 0, "murla's exit code after SIGTERM")
    c.done()


# The About window: its title, and its parts' places in its client area.
ABOUT_TITLE = "О программе"
ABOUT_PORTRAIT = (9, 9)  # the portrait's top-left corner
PORTRAIT_ROWS_FROM = 48  # rows of the portrait that the figure on the window's top cannot cover
ABOUT_NAVY_LABEL = (80, 48, 121, 33)  # left, top, width, height
ABOUT_DARK_LABEL = (8, 80, 201, 33)
ABOUT_BUTTON = (144, 136, 65, 25)


def count_pixels(screen, origin, box, wanted):
    return sum(1 for y in range(origin[1] + box[1], origin[1] + box[1] + box[3])
               for x in range(origin[0] + box[0], origin[0] + box[0] + box[2]) if wanted(screen.pixel(x, y)))


def test_about(desk):
    """The menu's About item opens the About window, which shows its
    portrait and its texts; its button closes it, and murla runs on."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    menu = open_menu(c, desk, frame)
    desk.click((menu[0] + menu[2]) // 2, menu[3] - ABOUT_ITEM)
    portrait = Needle([png_reader.read_rgba(os.path.join(desk.args.source_dir, "resources", "about", "portrait.png"))],
                      first_row=PORTRAIT_ROWS_FROM)
    seen = []

    def shown():
        screen = desk.screen()
        at = screen.find(portrait)
        seen[:] = [screen, at]
        return at is not None

    desk.wait_for(shown, "the About window's portrait on the screen")
    screen, at = seen
    client = (at[0] - ABOUT_PORTRAIT[0], at[1] - ABOUT_PORTRAIT[1])
    # Navy, smoothed into the background at the glyphs' edges.
    c.expect(count_pixels(screen, client, ABOUT_NAVY_LABEL, lambda p: p[2] - max(p[0], p[1]) > 60) > 20,
             "the name and origin drawn in navy", client)
    c.expect(count_pixels(screen, client, ABOUT_DARK_LABEL, lambda p: max(p) < 90) > 20,
             "the closing hint drawn in the text colour", client)
    if desk.kind == "sway":
        c.expect(desk.frame(ABOUT_TITLE) is not None, "sway lists a window titled %s" % ABOUT_TITLE)
    desk.click(client[0] + ABOUT_BUTTON[0] + ABOUT_BUTTON[2] // 2, client[1] + ABOUT_BUTTON[1] + ABOUT_BUTTON[3] // 2)
    desk.wait_for(lambda: desk.screen().find(portrait) is None, "the About window closed by its button")
    if desk.kind == "sway":
        c.expect(desk.frame(ABOUT_TITLE) is None, "sway shows no window titled %s" % ABOUT_TITLE)
    c.expect(desk.murla.poll() is None, "murla runs on after the About window closed")
    c.done()


def script_loaded(desk):
    answer = desk.comp.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.isScriptLoaded", "murla-windows")
    return "true" in answer


def test_script_gone(desk):
    """On KWin, murla's script is loaded while it runs, and gone after it
    exits (the chord) and after it is killed."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    for end in ("exit", "kill"):
        desk.start_murla()
        expect_on(c, desk, frame, "at start, before the %s" % end)
        c.expect(script_loaded(desk), "the script is loaded while murla runs (before the %s)" % end)
        if end == "exit":
            desk.chord()
            c.equal(desk.murla_exit(), 0, "murla's exit code after the chord")
        else:
            desk.murla.kill()
            desk.murla.wait(WAIT)
        try:
            desk.wait_for(lambda: not script_loaded(desk), "the script unloaded after the %s" % end)
        except Failure as failure:
            c.expect(False, str(failure))
    c.done()


def test_off_screen(desk):
    """A perch moved so far up that the figure would stand wholly off the
    output: no figure; the perch back on the output: the figure back on it,
    and following again."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    up = [300, -150, 800, 150]
    desk.place("Perch", up)
    seen, ok = desk.wait_figure(None)
    c.expect(ok, "no figure while it would stand above the output", seen)
    for x, y in [(300, 400), (600, 500)]:
        back = [x, y, x + 500, y + 300]
        desk.place("Perch", back)
        expect_on(c, desk, back, "the perch back at %d,%d" % (x, y))
    c.expect(desk.murla.poll() is None, "murla runs on")
    c.done()


def output_figure(desk, output, scale):
    """The figure's corner on one output's own screenshot (its device
    pixels), each picture pixel `scale` by `scale` of them; None when it is
    not there."""
    done = subprocess.run(["grim", "-o", output, "-t", "ppm", "-"], env=desk.env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    if done.returncode != 0:
        raise Failure("grim -o %s failed: %s" % (output, done.stderr.decode(errors="replace")))
    return Screen(done.stdout).find(desk.needle, scale)


def test_outputs(desk):
    """A second output comes while murla runs, right of the first and at
    scale 2: the figure follows its perch from one output to the other and
    takes each output's scale (one device pixel per picture pixel on the
    first, two by two on the second)."""
    c = Checker()
    first = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla()

    def seen_on(output, scale, frame):
        left, top = on_frame(frame)
        want = ((left - (1280 if output == "HEADLESS-2" else 0)) * scale, top * scale)
        got = []

        def there():
            got[:] = [output_figure(desk, output, scale)]
            return got[0] == want
        try:
            desk.wait_for(there, "the figure on %s" % output)
        except Failure:
            c.expect(False, "the figure at %s on %s, picture pixels %d by %d" % (want, output, scale, scale), got)

    seen_on("HEADLESS-1", 1, first)
    desk.sway("create_output")
    desk.wait_for(lambda: "HEADLESS-2" in desk.comp.msg("-t", "get_outputs"), "a second output")
    desk.sway("output HEADLESS-2 resolution 1280x1024 position 1280 0 scale 2")
    second = [1330, 200, 1630, 450]
    desk.place("Perch", second)
    seen_on("HEADLESS-2", 2, second)
    desk.place("Perch", first)
    seen_on("HEADLESS-1", 1, first)
    c.expect(desk.murla.poll() is None, "murla runs on")
    c.done()


def test_one_per_session(desk):
    """A second murla on the desktop says that one runs and exits with status
    1, leaving the first's window source alone (KWin's script loaded, sway's
    binding there): the first still follows and closes on the chord."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    first, first_log = desk.murla, desk.murla_log
    desk.start_murla(log="second.log")
    second, desk.murla = desk.murla, first
    try:
        code = second.wait(WAIT)
    except subprocess.TimeoutExpired:
        code = None
        second.kill()
        second.wait(WAIT)
    said = desk.murla_stderr()
    desk.murla_log = first_log
    c.equal(code, 1, "the second murla's exit status")
    c.expect("murla runs already in this session (process %d)" % first.pid in said,
             "the second says which murla runs", said)
    if desk.kind == "kwin":
        c.expect(script_loaded(desk), "the first's KWin script is still loaded")
    moved = [200, 300, 700, 600]
    desk.place("Perch", moved)
    expect_on(c, desk, moved, "the first still follows")
    desk.raise_window("Perch")
    desk.chord()
    c.equal(desk.murla_exit(), 0, "the first closes on the chord")
    c.done()


def open_menu(c, desk, frame):
    """Right-clicks the figure on the perch of that frame; gives the menu's
    box on the screen, [l, t, r, b]."""
    left, top = on_frame(frame)
    body_x, body_y = legs_pixel(desk)
    at = (left + body_x, top + body_y)
    before = desk.screen()
    desk.click(*at, button=3)
    opened = time.monotonic()
    menu = []

    def menu_shown():
        # Drawn whole: the same box on two screenshots in a row.
        box = changed_box(before, desk.screen(), at)
        settled = bool(box) and box == menu
        menu[:] = box
        return settled

    desk.wait_for(menu_shown, "a menu opens at the click")
    c.expect(abs(menu[0] - at[0]) <= 2 and abs(menu[1] - at[1]) <= 40, "the menu's corner at the click", menu)
    # GTK takes a button released within half a second of the click that
    # opened a menu for that click's release, not for a choice.
    time.sleep(max(0.0, opened + GTK_MENU_CLICK_S - time.monotonic()))
    return menu


def changed_box(before, after, at):
    """The box of pixels that differ right of and below `at` (where a menu
    opens), [l, t, r, b], when it is at least 60 by 60; else []."""
    xs, ys = [], []
    for y in range(at[1] - 40, min(at[1] + 300, after.height), 2):
        for x in range(at[0], min(at[0] + 300, after.width), 2):
            if y >= 0 and before.pixel(x, y) != after.pixel(x, y):
                xs.append(x)
                ys.append(y)
    if not xs or max(xs) - min(xs) < 60 or max(ys) - min(ys) < 60:
        return []
    return [min(xs), min(ys), max(xs), max(ys)]


BOTH = [("follow", test_follow), ("perch_changes", test_perch_changes), ("clicks", test_clicks),
        ("chord", test_chord), ("menu", test_menu), ("about", test_about), ("fade", test_fade),
        ("off_screen", test_off_screen), ("one_per_session", test_one_per_session)]
TESTS = {"%s.%s" % (kind, name): test for kind in ("sway", "kwin") for name, test in BOTH}
TESTS.update({"sway.output_scale": test_output_scale, "sway.outputs": test_outputs,
              "kwin.script_gone": test_script_gone})
# The tests that give input: on KWin they need its fake input, which only
# its restricted interfaces offer.
INPUT_TESTS = ("clicks", "chord", "menu", "about", "fade", "script_gone", "one_per_session")


def main():
    def add_arguments(parser):
        parser.add_argument("--pointer", default="", help="the virtual pointer helper (murla_wl_pointer)")
        parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(HERE)))

    def prepare(args):
        kind = args.test.split(".")[0]
        if kind == "sway" and not os.path.exists(args.pointer):
            return "the pointer helper %r is not built (cmake --build --preset native)" % args.pointer
        args.pointer = os.path.abspath(args.pointer)
        missing = tools.missing_tools(*(["grim", "wtype"] if kind == "sway" else []))
        if missing:
            return "%s not installed (scripts/install-deps installs them)" % ", ".join(missing)
        return None

    return desk_common.main(
        TESTS, "wayland-", add_arguments=add_arguments, prepare=prepare,
        make_desk=lambda args, work: Desktop(args.test.split(".")[0], args, work,
                                             fake_input=args.test.split(".")[1] in INPUT_TESTS))


if __name__ == "__main__":
    sys.exit(outcome.exit_code(main()))
