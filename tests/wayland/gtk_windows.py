"""Native Wayland test windows (GTK 3, GDK_BACKEND=wayland), driven by the
line protocol of the tests' helpers (harness/lineclient.py): one command a
line on standard input, one JSON answer a line on standard output.

    open TITLE W H   a window of that title and size; {"ok": true} once mapped
    presses TITLE    the button presses it has had: {"presses": [[button, x, y], ...]}
    close TITLE      destroys it
    quit

Run with Debian's /usr/bin/python3, which has gi."""

import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

windows = {}
presses = {}


def answer(value):
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def on_press(widget, event, title):
    # A second press soon after comes again as a double press: counted once.
    if event.type == Gdk.EventType.BUTTON_PRESS:
        presses[title].append([event.button, int(event.x), int(event.y)])
    return False


def command(line):
    words = line.split()
    if not words:
        return {"ok": False}
    if words[0] == "open":
        title, width, height = words[1], int(words[2]), int(words[3])
        window = Gtk.Window(title=title)
        window.set_default_size(width, height)
        area = Gtk.EventBox()
        area.add_events(0xFFFFFF & (1 << 8))  # button press mask
        area.connect("button-press-event", on_press, title)
        window.add(area)
        presses[title] = []
        windows[title] = window
        # Answered once the desktop has mapped it.
        window.connect("map-event", lambda *unused: answer({"ok": True}) or False)
        window.show_all()
        return None
    if words[0] == "presses":
        return {"presses": presses.get(words[1], [])}
    if words[0] == "close":
        window = windows.pop(words[1], None)
        if window is not None:
            window.destroy()
        return {"ok": window is not None}
    if words[0] == "quit":
        Gtk.main_quit()
        return {"ok": True}
    return {"ok": False, "error": "unknown command"}


def on_input(source, condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    reply = command(line)
    if reply is not None:
        answer(reply)
    return True


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
Gtk.main()
