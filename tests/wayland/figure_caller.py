"""A stranger on the session bus: calls murla's GNOME Shell extension
(org.murla.Figure on org.gnome.Shell) as another program would, and prints
one JSON line: [[method, D-Bus error name or null, seconds taken], ...].

    figure_caller.py attach              Attach
    figure_caller.py takeover            Attach, then a 2048x2048 AddFrame and
                                         a Show of it at scale 1

Run with Debian's /usr/bin/python3, which has gi."""

import json
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

SIDE = 2048  # a frame far beyond the figure at its largest scale


def call(bus, method, args):
    start = time.monotonic()
    try:
        bus.call_sync("org.gnome.Shell", "/org/murla/Figure", "org.murla.Figure", method, args, None,
                      Gio.DBusCallFlags.NONE, 60000, None)
        error = None
    except GLib.Error as e:
        error = Gio.DBusError.get_remote_error(e) or e.message
    return [method, error, round(time.monotonic() - start, 3)]


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    calls = [call(bus, "Attach", None)]
    if sys.argv[1] == "takeover":
        # Made from bytes: GLib.Variant("ay", ...) takes minutes for 16 MB.
        rgba = GLib.Variant.new_from_bytes(GLib.VariantType.new("ay"), GLib.Bytes.new(bytes([255]) * (SIDE * SIDE * 4)),
                                           True)
        calls.append(call(bus, "AddFrame", GLib.Variant.new_tuple(GLib.Variant("u", 1), GLib.Variant("i", SIDE),
                                                                  GLib.Variant("i", SIDE), rgba)))
        calls.append(call(bus, "Show", GLib.Variant("(uiidy)", (1, 0, 0, 1.0, 255))))
    print(json.dumps(calls))


if __name__ == "__main__":
    main()
