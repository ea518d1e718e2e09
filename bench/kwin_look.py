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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "wayland"))

import kwin_capture  # noqa: E402


def area(bus, x, y, width, height):
    return kwin_capture.capture(bus, "CaptureArea", kwin_capture.NATIVE, "iiuua{sv}", (x, y, width, height))[2]


def main():
    bus = kwin_capture.session_bus()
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
