"""A screenshot of headless KWin's whole workspace (ScreenShot2's
CaptureWorkspace, which writes the pixels to a pipe: gdbus cannot pass one)
as a binary PPM on standard output. Run with Debian's /usr/bin/python3, which
has gi; KWin must let clients take screenshots
(KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1)."""

import os
import sys
import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

# QImage formats of 32-bit pixels, 0xAARRGGBB words in the machine's order.
QIMAGE_32_BIT = (4, 5, 6)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    read_end, write_end = os.pipe()
    chunks = []
    reader = threading.Thread(target=lambda: chunks.extend(iter(lambda: os.read(read_end, 1 << 20), b"")))
    reader.start()
    fds = Gio.UnixFDList.new()
    fds.append(write_end)
    os.close(write_end)
    options = GLib.Variant("(a{sv}h)", ({"native-resolution": GLib.Variant("b", True)}, 0))
    reply, _ = bus.call_with_unix_fd_list_sync("org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                                               "CaptureWorkspace", options, GLib.VariantType("(a{sv})"),
                                               Gio.DBusCallFlags.NONE, 30000, fds, None)
    del fds  # closes KWin's copy of the write end here: the reader sees the end
    reader.join(60)
    os.close(read_end)
    result = reply.unpack()[0]
    width, height, stride = result["width"], result["height"], result["stride"]
    if result.get("format") not in QIMAGE_32_BIT:
        sys.exit("unexpected image format %r" % result.get("format"))
    data = b"".join(chunks)
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        out = rgb[y * width * 3:(y + 1) * width * 3]
        out[0::3], out[1::3], out[2::3] = row[2::4], row[1::4], row[0::4]
        rgb[y * width * 3:(y + 1) * width * 3] = out
    sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(rgb))


main()
