"""Helpers of the context-menu and About-window end-to-end tests.

menu_spy.exe (with menu_spy_hook.dll beside it) is copied into the session's
folder and started in the session's Wine; its hook logs every context menu
that MurlaWin.exe opens, read from inside the program (a popup menu cannot be
read from another process). Clicks go through the X server (xdotool), as a
user's would.
"""

import json
import os
import shutil
import struct
import subprocess
import time

import behaviours
import tools
import winesession
from checker import Failure
from outcome import Skip

WS_MAXIMIZEBOX = 0x00010000
WS_MINIMIZEBOX = 0x00020000
WS_THICKFRAME = 0x00040000
WS_SYSMENU = 0x00080000
WS_CAPTION = 0x00C00000
WS_CHILD = 0x40000000
WS_EX_TOPMOST = 0x00000008
WS_EX_TOOLWINDOW = 0x00000080
WS_EX_APPWINDOW = 0x00040000
WM_CLOSE = 0x0010
WM_SYSCOMMAND = 0x0112
SC_CLOSE = 0xF060
BM_CLICK = 0x00F5

MFT_SEPARATOR = 0x800
MFT_OWNERDRAW = 0x100
MFS_CHECKED = 0x8
MFS_GRAYED = 0x3

N1, N4, N7, N5, N3 = 1, 4, 7, 5, 3
FADE_ON, FADE_OFF = "Прозрачность вкл", "Прозрачность выкл"
SOUNDS_ON, SOUNDS_OFF = "Звуки вкл", "Звуки выкл"
AUTOSTART_ON, AUTOSTART_OFF = "Автозапуск вкл", "Автозапуск выкл"
ABOUT, CLOSE = "О программе...", "Закрыть"
GLYPHS = {N1: "fade.bmp", N4: "sounds.bmp", N7: "autostart.bmp", N5: "about.bmp", N3: "close.bmp"}


class Spy(winesession.Probe):
    """menu_spy.exe, from a copy in the session's folder so that its log is
    the session's own."""

    def __init__(self, session, spy_exe):
        folder = os.path.join(session.dir, "spy")
        os.makedirs(folder, exist_ok=True)
        for name in ("menu_spy.exe", "menu_spy_hook.dll"):
            shutil.copy2(os.path.join(os.path.dirname(spy_exe), name), os.path.join(folder, name))
        self.log = os.path.join(folder, "menu_spy_hook.dll.log")
        self.proc = subprocess.Popen(winesession.wine_tool("wine") + [os.path.join(folder, "menu_spy.exe")], env=session.env,
                                     cwd=session.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=open(os.path.join(session.dir, "spy.log"), "wb"))
        self._buffer = b""
        session.probes.append(self)
        answer = self.cmd("hook")
        if not answer.get("ok"):
            raise RuntimeError("menu_spy could not set its hook: %r" % answer)

    def menus(self):
        """Every menu logged so far, oldest first."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            return [json.loads(line) for line in f.read().decode("utf-8").splitlines() if line.strip()]

    def wait_menu(self, count, timeout=15.0):
        """Waits for the count-th menu to be logged; returns it or None."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            menus = self.menus()
            if len(menus) >= count:
                return menus[count - 1]
            time.sleep(0.1)
        return None


def spy_path(args):
    """menu_spy.exe: given, or beside the probe's build folder."""
    if getattr(args, "spy", None):
        return os.path.abspath(args.spy)
    probe_dir = os.path.dirname(os.path.abspath(args.probe))
    return os.path.join(os.path.dirname(probe_dir), "menu_spy", "menu_spy.exe")


def xdo(session, *words):
    subprocess.run(["xdotool"] + [str(w) for w in words], env=session.env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


def click(session, x, y, button=1):
    xdo(session, "mousemove", x, y)
    xdo(session, "click", button)


def screen(session, name="screen.ppm"):
    """The whole screen, 8 bits per channel."""
    path = os.path.join(session.dir, name)
    tools.screenshot(session.display, path, depth=8)
    width, height, rgb = winesession.read_ppm(path)
    return Screen(width, height, rgb)


class Screen:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]


def figure_point(session, left, top):
    """A point well inside the figure's upper part (the rows that stand above
    the perch, on the black root window), chosen from a screenshot."""
    shot = screen(session, "figure.ppm")
    best = None
    for y in range(max(top + 10, 3), top + 120):
        for x in range(max(left + 3, 3), left + 58):
            if all(shot.pixel(x + dx, y + dy) != (0, 0, 0) for dx in (-3, 0, 3) for dy in (-3, 0, 3)):
                distance = abs(x - (left + 30)) + abs(y - (top + 90))
                if best is None or distance < best[0]:
                    best = (distance, x, y)
    return None if best is None else best[1:]


def open_menu(session, spy, left, top, tries=3):
    """Right-clicks the figure of the mascot window at (left, top) and waits
    for the menu to be logged; returns (menu, click point) or (None, None)."""
    for _ in range(tries):
        point = figure_point(session, left, top)
        if point is None:
            time.sleep(0.5)  # the figure is not on the screen yet
            continue
        seen = len(spy.menus())
        click(session, point[0], point[1], 3)
        menu = spy.wait_menu(seen + 1, timeout=10)
        if menu is not None:
            return menu, point
    return None, None


def item(menu, ident):
    for entry in menu["items"]:
        if not entry["separator"] and entry["id"] == ident:
            return entry
    return None


def choose(session, menu, ident, button=1):
    """Clicks the item with the given command in an open menu."""
    r = item(menu, ident)["rect"]
    click(session, (r[0] + r[2]) // 2, (r[1] + r[3]) // 2, button)


def read_bmp(path):
    """The pixels of a 24-bit bottom-up BMP as rows, top-down, of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        base = offset + (height - 1 - y) * stride
        rows.append([(data[base + x * 3 + 2], data[base + x * 3 + 1], data[base + x * 3]) for x in range(width)])
    return rows


def glyph_pixels(glyph):
    """Logged glyph bits as rows of (b, g, r, a)."""
    raw = bytes.fromhex(glyph["bgra"])
    w = glyph["width"]
    return [[tuple(raw[(y * w + x) * 4:(y * w + x) * 4 + 4]) for x in range(w)] for y in range(glyph["height"])]


def glyph_mismatches(glyph, bmp_rows):
    """Pixels where the menu's glyph differs from the picture: the picture's
    bottom-left colour must be fully transparent (all zero, premultiplied),
    every other pixel opaque with the picture's colour."""
    key = bmp_rows[-1][0]
    bad = []
    rows = glyph_pixels(glyph)
    for y, row in enumerate(bmp_rows):
        for x, (r, g, b) in enumerate(row):
            got = rows[y][x]
            wanted = (0, 0, 0, 0) if (r, g, b) == key else (b, g, r, 255)
            if got != wanted:
                bad.append((x, y, got, wanted))
    return bad


def drawn_glyph_problems(shot, rect, bmp_rows):
    """Finds the picture in the item's rectangle on the screen (its opaque
    pixels exactly) and returns the key-coloured pixels that do not show the
    item's background, or None when the picture is not found."""
    key = bmp_rows[-1][0]
    h, w = len(bmp_rows), len(bmp_rows[0])
    opaque = [(x, y, c) for y, row in enumerate(bmp_rows) for x, c in enumerate(row) if c != key]
    keyed = [(x, y) for y, row in enumerate(bmp_rows) for x, c in enumerate(row) if c == key]
    background = shot.pixel(rect[2] - 3, (rect[1] + rect[3]) // 2)
    for oy in range(rect[1], rect[3] - h + 1):
        for ox in range(rect[0], min(rect[2] - w, rect[0] + 60) + 1):
            if all(shot.pixel(ox + x, oy + y) == c for x, y, c in opaque):
                return [(x, y, shot.pixel(ox + x, oy + y)) for x, y in keyed
                        if shot.pixel(ox + x, oy + y) != background]
    return None


def wait_for(predicate, timeout=15.0, step=0.1):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= end:
            return value
        time.sleep(step)


def about_handle(probe):
    m = probe.cmd("mascot")
    for w in m.get("windows", []):
        if w["class"] == "TForm2":
            return w["hwnd"]
    return None


def about_windows(probe):
    return [w for w in probe.cmd("mascot").get("windows", []) if w["class"] == "TForm2"]


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


class WineMenu(behaviours.Menu):
    """The shared menu behaviours' menu under Wine: the menu read from
    inside the program by the menu spy and chosen by a click on its item,
    the error box and the About window read by the spy."""

    def __init__(self, session, probe, spy):
        self.session, self.probe, self.spy = session, probe, spy
        self.settings_path = os.path.join(session.app_dir, "config.ini")
        self.settings_name = winesession.windows_path(self.settings_path)
        self.menu = None  # the open menu as the spy logged it
        self.point = None  # where it was opened

    def open(self):
        left, top = self.probe.cmd("mascot")["rect"][:2]
        self.menu, self.point = open_menu(self.session, self.spy, left, top)
        if self.menu is None:
            raise Failure("a right-click on the figure opened no menu")
        items = []
        for entry in self.menu["items"]:
            if entry["separator"]:
                items.append({"separator": True})
            else:
                items.append({"separator": False, "caption": entry["text"],
                              "enabled": not entry["state"] & MFS_GRAYED, "checked": bool(entry["state"] & MFS_CHECKED)})
        return items

    def dismiss(self):
        xdo(self.session, "key", "Escape")

    def choose(self, index, button=1):
        r = self.menu["items"][index]["rect"]
        click(self.session, (r[0] + r[2]) // 2, (r[1] + r[3]) // 2, button)

    def lock_settings(self):
        before = read_file(self.settings_path)
        if subprocess.run(["chattr", "+i", self.settings_path], stderr=subprocess.DEVNULL).returncode != 0:
            raise Skip("chattr +i is not supported by the file system of %s" % self.settings_path)
        return lambda: read_file(self.settings_path) == before

    def unlock_settings(self):
        subprocess.run(["chattr", "-i", self.settings_path], stderr=subprocess.DEVNULL)

    def _boxes(self):
        pid = self.probe.cmd("mascot").get("pid")
        return [d for d in self.spy.cmd("dialogs")["dialogs"] if d["pid"] == pid]

    def error_box(self):
        boxes = wait_for(self._boxes)
        if not boxes:
            return None
        self.box = boxes[0]
        children = self.box["children"]
        return {"title": self.box["title"],
                "texts": [w["text"] for w in children if w["class"].lower() == "static" and w["text"]],
                "buttons": [w["text"] for w in children if w["class"].lower() == "button" and w["visible"]]}

    def dismiss_error(self):
        ok = [w for w in self.box["children"] if w["class"].lower() == "button" and w["visible"]]
        if ok:
            self.spy.cmd("post %d %d 0 0" % (ok[0]["hwnd"], BM_CLICK))
        return wait_for(lambda: not self._boxes())

    def about(self):
        shown = wait_for(lambda: [w for w in about_windows(self.probe) if w["visible"]])
        if not shown:
            return None
        hwnd = shown[0]["hwnd"]
        w = self.spy.cmd("window %d" % hwnd)
        return {"id": hwnd, "title": w["title"],
                "buttons": [ch["text"] for ch in w["children"] if ch["class"].lower() == "button" and ch["visible"]]}

    def about_windows(self):
        return [w["hwnd"] for w in about_windows(self.probe)]

    def hidden(self, about):
        return wait_for(lambda: not self.spy.cmd("window %d" % about["id"])["visible"])

    def close_about(self, about):
        self.spy.cmd("post %d %d %d 0" % (about["id"], WM_SYSCOMMAND, SC_CLOSE))
        return self.hidden(about)

    def press_about_button(self, about):
        w = self.spy.cmd("window %d" % about["id"])
        button = [ch for ch in w["children"] if ch["class"].lower() == "button"][0]
        origin_x, origin_y = w["origin"]
        xdo(self.session, "search", "--name", behaviours.ABOUT_TITLE, "windowraise")
        click(self.session, origin_x + (button["rect"][0] + button["rect"][2]) // 2,
              origin_y + (button["rect"][1] + button["rect"][3]) // 2)
        return self.hidden(about)

    def above(self, upper, lower):
        return self.spy.cmd("above %d %d" % (upper, lower))["above"]
