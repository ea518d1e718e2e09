"""Starts a private X server with two monitors, for the tests that need more
than one: Xorg with the dummy video driver (Xvfb's Xinerama screens overlap,
and Wine sees them as one), its outputs laid out with xrandr. Wine then
lists each output as a monitor, the primary output at (0, 0)."""

import os
import shutil
import subprocess

import xvfb

CONFIG = """Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual %d %d
    EndSubSection
EndSection
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
EndSection
"""

DUMMY_DRIVER = "/usr/lib/xorg/modules/drivers/dummy_drv.so"


def missing():
    """What is not installed for a dummy Xorg server; empty when all is."""
    absent = [tool for tool in ("Xorg", "xrandr") if shutil.which(tool) is None]
    if not os.path.exists(DUMMY_DRIVER):
        absent.append("the Xorg dummy driver")
    return absent


def start(folder, size=(1280, 1024)):
    """Starts Xorg on a display of its own, with its config and log in
    `folder`; returns (process, ":N") with one output, DUMMY0, of `size`."""
    width, height = size
    config = os.path.join(folder, "xorg.conf")
    with open(config, "w") as f:
        f.write(CONFIG % (width * 3, height))
    log = os.path.join(folder, "xorg.log")
    return xvfb.start_x_server(["Xorg", "-config", config, "-logfile", log, "-noreset", "-nolisten", "tcp",
                                "-novtswitch", "-sharevts"], os.path.join(folder, "xorg.stderr"),
                               "Xorg (see %s)" % log)


def xrandr(display, *words):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(["xrandr", *words], env=env, check=True, capture_output=True, text=True, timeout=30).stdout


def two_monitors(display, size=(1280, 1024)):
    """Lays out DUMMY1 left of DUMMY0, DUMMY0 the primary output: Wine puts
    the primary at (0, 0), so DUMMY1 lies at negative x."""
    mode = "%dx%d" % size
    xrandr(display, "--output", "DUMMY0", "--mode", mode, "--pos", "%dx0" % size[0], "--primary")
    xrandr(display, "--addmode", "DUMMY1", mode)
    xrandr(display, "--output", "DUMMY1", "--mode", mode, "--left-of", "DUMMY0")
    return xrandr(display, "--query")
