"""Headless KWin's pixels through ScreenShot2, which writes them to a pipe
(gdbus cannot pass one). Needs gi, as Debian's /usr/bin/python3 has; KWin
must let clients take screenshots (KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1)."""

import os
import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

# QImage formats of 32-bit pixels, 0xAARRGGBB words in the machine's order.
QIMAGE_32_BIT = (4, 5, 6)
# The options for pixels at the screen's own resolution.
NATIVE = {"native-resolution": GLib.Variant("b", True)}


def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def capture(bus, method, options, signature="a{sv}", values=()):
    """Calls ScreenShot2's `method` with `values` (of `signature`), then the
    options and the pipe; gives (width, height, rgb), R G B a pixel."""
    read_end, write_end = os.pipe()
    chunks = []
    reader = threading.Thread(target=lambda: chunks.extend(iter(lambda: os.read(read_end, 1 << 20), b"")))
    reader.start()
    fds = Gio.UnixFDList.new()
    fds.append(write_end)
    os.close(write_end)
    args = GLib.Variant("(%sh)" % signature, (*values, options, 0))
    reply, _ = bus.call_with_unix_fd_list_sync("org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                                               method, args, GLib.VariantType("(a{sv})"),
                                               Gio.DBusCallFlags.NONE, 30000, fds, None)
    del fds  # closes KWin's copy of the write end here: the reader sees the end
    reader.join(60)
    os.close(read_end)
    result = reply.unpack()[0]
    if result.get("format") not in QIMAGE_32_BIT:
        raise SystemExit("unexpected image format %r" % result.get("format"))
    width, height, stride = result["width"], result["height"], result["stride"]
    data = b"".join(chunks)
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        out = rgb[y * width * 3:(y + 1) * width * 3]
        out[0::3], out[1::3], out[2::3] = row[2::4], row[1::4], row[0::4]
        rgb[y * width * 3:(y + 1) * width * 3] = out
    return width, height, bytes(rgb)

