"""The program's context menu, error box and About window on X11, driven as
a user does: a right click on the figure, the keyboard, the window manager's
close. What only the program can tell (the items' captions, the boxes'
texts and buttons) comes from the GTK spy preloaded into it
(gtk_spy/gtk_spy.c), which logs each menu, dialog and window it shows."""

import json
import os
import shutil
import time

import behaviours
from checker import Failure
from frames import body_pixel
from outcome import Skip


def figure_point(session, helper, source_dir):
    """A pixel of the figure, once the mascot stands still (it may still be
    on its way to a new perch)."""
    fx, fy = body_pixel(source_dir)
    m = helper.cmd("mascot")
    end = time.monotonic() + 5
    while time.monotonic() < end:
        r = helper.cmd("stays %d %d 200" % (m["rect"][0], m["rect"][1]), timeout=30)
        if r["ok"]:
            break
        m = helper.cmd("mascot")
    return m["rect"][0] + fx, m["rect"][1] + fy


def open_menu(session, helper, source_dir, at=None):
    """Right-clicks the figure; the menu's popup window and the click point."""
    x, y = at or figure_point(session, helper, source_dir)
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


def wait_for(predicate, timeout=10.0):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > end:
            return value
        time.sleep(0.05)


class X11Menu(behaviours.Menu):
    """The shared menu behaviours' menu on X11."""

    def __init__(self, session, helper, gtk_spy, source_dir):
        if not gtk_spy or not os.path.exists(gtk_spy):
            raise Skip("the GTK spy is not built (libgtk-3-dev; cmake --preset native)")
        self.session, self.helper, self.source_dir = session, helper, source_dir
        self.log = os.path.join(session.dir, "gtk_spy.log")
        session.murla_env.update({"LD_PRELOAD": gtk_spy, "MURLA_GTK_SPY_LOG": self.log})
        self.settings_path = self.settings_name = session.config_file
        self.items = None   # the open menu's items
        self.popup = None   # its window, as the helper sees it
        self.point = None   # where it was opened

    def records(self, kind):
        """What the spy logged of that kind, oldest first."""
        try:
            with open(self.log, "rb") as f:
                lines = f.read().decode("utf-8").splitlines()
        except FileNotFoundError:
            return []
        return [record[kind] for record in map(json.loads, filter(None, lines)) if kind in record]

    def open(self):
        seen = len(self.records("menu"))
        self.popup, self.point = open_menu(self.session, self.helper, self.source_dir)
        menus = wait_for(lambda: self.records("menu")[seen:])
        if not menus:
            raise Failure("the spy logged no menu")
        self.items = menus[-1]
        return self.items

    def closed(self):
        return wait_for(lambda: not self.helper.cmd("popups")["popups"])

    def dismiss(self):
        self.session.xdotool("key", "Escape")
        if not self.closed():
            raise Failure("Escape did not close the menu")

    def choose(self, index):
        # The first Down selects the first item; separators are passed over.
        downs = sum(1 for item in self.items[:index + 1] if not item["separator"])
        self.session.xdotool("key", "--delay", "100", *(["Down"] * downs + ["Return"]))
        if not self.closed():
            raise Failure("the menu did not close when item %d was chosen" % index)

    def lock_settings(self):
        # config.ini becomes an empty folder: neither read nor written.
        os.remove(self.settings_path)
        os.makedirs(self.settings_path)
        return lambda: os.path.isdir(self.settings_path) and not os.listdir(self.settings_path)

    def unlock_settings(self):
        if os.path.isdir(self.settings_path):
            shutil.rmtree(self.settings_path)

    def _boxes(self):
        return [w for w in self.helper.cmd("find %s" % behaviours.ERROR_TITLE)["windows"] if w["viewable"]]

    def error_box(self):
        boxes = wait_for(self._boxes)
        dialogs = wait_for(lambda: self.records("dialog"))
        if not boxes or not dialogs:
            return None
        self.box = boxes[0]
        return dialogs[-1]

    def dismiss_error(self):
        self.helper.cmd("activate %d" % self.box["id"])
        self.session.xdotool("key", "Return")
        return wait_for(lambda: not self._boxes())

    def about_windows(self):
        return [w["id"] for w in self.helper.cmd("find %s" % behaviours.ABOUT_TITLE.replace(" ", "_"))["windows"]]

    def _shown_about(self):
        found = self.helper.cmd("find %s" % behaviours.ABOUT_TITLE.replace(" ", "_"))["windows"]
        return [w for w in found if w["viewable"]]

    def about(self):
        shown = wait_for(self._shown_about)
        windows = [w for w in self.records("window") if w["title"] == behaviours.ABOUT_TITLE]
        if not shown or not windows:
            return None
        return dict(shown[0], title=windows[-1]["title"], buttons=windows[-1]["buttons"])

    def above(self, upper, lower):
        # The window manager's stacking order, bottom first, of the About
        # window, the perch (the shared behaviours' "Окно") and the window
        # opened over them.
        order = {w["id"]: w["stack"] for title in (behaviours.ABOUT_TITLE, "Окно", behaviours.OTHER_TITLE)
                 for w in self.helper.cmd("find %s" % title.replace(" ", "_"))["windows"]}
        return upper in order and lower in order and order[upper] > order[lower]

    def hidden(self):
        return wait_for(lambda: not self._shown_about())

    def close_about(self, about):
        self.helper.cmd("close %d" % about["id"])
        return self.hidden()

    def press_about_button(self, about):
        # Its first control, the button, has the focus: space presses it.
        self.helper.cmd("activate %d" % about["id"])
        self.session.xdotool("key", "space")
        return self.hidden()
