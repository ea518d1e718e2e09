"""A screenshot of headless KWin's whole workspace (ScreenShot2's
CaptureWorkspace) as a binary PPM on standard output. Run with Debian's
/usr/bin/python3, which has gi; KWin must let clients take screenshots
(KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1)."""

import sys

import kwin_capture

width, height, rgb = kwin_capture.capture(kwin_capture.session_bus(), "CaptureWorkspace", kwin_capture.NATIVE)
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)
