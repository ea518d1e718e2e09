"""A native GTK 3 window for the Wayland tests: `gtk_window.py APP_ID TITLE
WIDTH HEIGHT [dialog]`. Prints "mapped" once it is shown; ends on TERM or
when its standard input closes."""

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    app_id, title, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    GLib.set_prgname(app_id)
    window = Gtk.Window(title=title)
    if "dialog" in sys.argv[5:]:
        window.set_type_hint(1)  # Gdk.WindowTypeHint.DIALOG
    window.set_default_size(width, height)
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *_: print("mapped", flush=True))
    GLib.io_add_watch(sys.stdin, GLib.IO_HUP | GLib.IO_IN, lambda *_: Gtk.main_quit())
    window.show_all()
    Gtk.main()


main()
