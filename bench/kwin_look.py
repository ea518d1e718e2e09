"""Looks at parts of headless KWin's screen for the benchmarks, staying
open so that each look costs only KWin's capture (ScreenShot2's CaptureArea),
not a program's start. The tests' line protocol (tests/harness/lineclient.py):

    area X Y W H   {"rgb": HEX} the area's pixels, row by row, R G B each
    quit

Run with Debian's /usr/bin/python3, which has gi; KWin must let clients take
screenshots (KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1)."""

import json
import os
import sys
import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

QIMAGE_32_BIT = (4, 5, 6)  # QImage formats of 0xAARRGGBB words in the machine's order


def area(bus, x, y, width, height):
    read_end, write_end = os.pipe()
    chunks = []
    reader = threading.Thread(target=lambda: chunks.extend(iter(lambda: os.read(read_end, 1 << 20), b"")))
    reader.start()
    fds = Gio.UnixFDList.new()
    fds.append(write_end)
    os.close(write_end)
    args = GLib.Variant("(iiuua{sv}h)", (x, y, width, height, {"native-resolution": GLib.Variant("b", True)}, 0))
    reply, _ = bus.call_with_unix_fd_list_sync("org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                                               "CaptureArea", args, GLib.VariantType("(a{sv})"),
                                               Gio.DBusCallFlags.NONE, 30000, fds, None)
    del fds  # closes KWin's copy of the write end: the reader sees the end
    reader.join(60)
    os.close(read_end)
    result = reply.unpack()[0]
    if result.get("format") not in QIMAGE_32_BIT:
        raise SystemExit("unexpected image format %r" % result.get("format"))
    data, stride = b"".join(chunks), result["stride"]
    rgb = bytearray()
    for row in range(result["height"]):
        words = data[row * stride:row * stride + result["width"] * 4]
        for i in range(0, len(words), 4):
            rgb += bytes((words[i + 2], words[i + 1], words[i]))
    return rgb


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for line in sys.stdin:
        words = line.split()
        if words == ["quit"]:
            break
        if len(words) == 5 and words[0] == "area":
            value = {"rgb": area(bus, *(int(w) for w in words[1:])).hex()}
        else:
            value = {"ok": False}
        sys.stdout.write(json.dumps(value) + "\n")
        sys.stdout.flush()


main()
