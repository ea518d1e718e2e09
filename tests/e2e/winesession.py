"""Runs MurlaWin.exe under Wine on a virtual X display of its own.

A session owns a scratch folder, a copy of an initialised Wine prefix, an
Xvfb server, the program and the probe (murla_probe.exe), and ends all of
them, by their process ids, when it closes. Used by the end-to-end tests,
scripts/run and the Wine benchmark.
"""

import contextlib
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness"))
import tools  # noqa: E402
import xvfb  # noqa: E402
from checker import Failure  # noqa: E402
from lineclient import LineClient  # noqa: E402
from outcome import Skip  # noqa: E402
from scratch import ScratchSession, end_process  # noqa: E402

# The prefix is made once and copied for every session; this file marks a
# template that wineboot has finished, and holds the template's version: a
# template of another version is made again.
READY_MARK = ".murla-template-ready"
TEMPLATE_VERSION = "2 fonts pinned"

# The fonts Wine draws with in a prefix are the prefix's own, whatever the
# machine has: Liberation Sans (Debian fonts-liberation) is copied into its
# windows\Fonts, the names the program and Wine ask for are replaced by it,
# and Wine's fontconfig sees no folder of the host (FONT_CONFIG, in the
# prefix). Text metrics, and so word wrap, are the same on every machine.
PINNED_FONT_DIR = "/usr/share/fonts/truetype/liberation"
PINNED_FONT_PACKAGE = "fonts-liberation"
PINNED_FONTS = ["LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
                "LiberationSans-BoldItalic.ttf"]
PINNED_FACE = "Liberation Sans"
REPLACED_FACES = ["MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma", "Arial"]
FONT_CONFIG = "murla-fonts.conf"
FONT_CONFIG_TEXT = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<!-- Wine in this prefix sees no font folder of the host: it draws with the
     fonts in drive_c/windows/Fonts only. -->
<fontconfig>
</fontconfig>
"""

# The PulseAudio buffer (ms) of Wine's sound output. Wine's PulseAudio driver
# asks for a buffer of three periods (30 ms) that starts playing at its first
# sample; on a slow two-core machine its writer falls behind, and a clip
# loses its first 2048 samples and plays with gaps of 50 to 200 ms.
# libpulse's PULSE_LATENCY_MSEC makes the buffer this long and has it start
# only when full. It stays short, so that a clip starts at once: with 80 ms
# or more, a clip that the next cue cuts 100 ms later (cue 1, 6 or 7) was
# now and then flushed before it had started.
AUDIO_BUFFER_MS = 60

BASE_ENV = {
    "WINEDEBUG": "-all",
    # No Mono or Gecko installer dialogs in a fresh prefix.
    "WINEDLLOVERRIDES": "mscoree,mshtml=",
    "LC_ALL": "C.UTF-8",
    "PULSE_LATENCY_MSEC": str(AUDIO_BUFFER_MS),
}


# Another Wine than the machine's: Debian 13's Wine 10, from a Debian root
# that tests/harness/roots.py makes and caches. The session's folders are
# mounted in the root at the same paths, and X's sockets are shared, so that
# the tests drive the root's Wine and Xvfb from here as they drive the
# machine's own.
ROOT_SUITES = {"wine10": "trixie"}
ROOT_PACKAGES = ["wine", "wine64", "xvfb", "openbox"]
ROOT_TOOLS = {
    "wine": tools.NO_RANDOMISATION + ["/usr/lib/wine/wine64"],
    "wineboot": tools.NO_RANDOMISATION + ["/usr/lib/wine/wine64", "wineboot"],
    "wineserver": ["/usr/lib/wine/wineserver"],
    "Xvfb": ["Xvfb"],
    "openbox": ["openbox"],
}


class WineRoot:
    """The driver's use of a Debian root for its Wine (`--wine NAME`): made
    or found in the cache, with `folders` and the X sockets' folder mounted,
    until closed. While it is open, wine_tool() and the sessions run the
    root's Wine and Xvfb."""

    current = None

    def __init__(self, name, folders):
        try:
            import roots
        except ImportError:
            raise Skip("tests/harness/roots.py, which makes the Debian root of %s, is missing" % name)
        os.makedirs(X_SOCKETS, mode=0o1777, exist_ok=True)
        self.name = name
        self._use = roots.RootCache().use(ROOT_SUITES[name], ROOT_PACKAGES, binds=distinct_folders(
            list(folders) + [X_SOCKETS]))
        self.root = self._use.__enter__()
        WineRoot.current = self

    def command(self, argv):
        return self.root.command(argv)

    def close(self):
        WineRoot.current = None
        self._use.__exit__(None, None, None)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


X_SOCKETS = "/tmp/.X11-unix"


def distinct_folders(folders):
    """The folders, each once, none inside another of them."""
    real = sorted({os.path.realpath(f) for f in folders})
    return [f for f in real if not any(f != o and f.startswith(o.rstrip("/") + "/") for o in real)]


def wine_tool(name):
    """The command line that runs Wine's `wine`, `wineserver` or `wineboot`
    (or, in a root, its `Xvfb` or `openbox`); None when Wine is not
    installed."""
    if WineRoot.current is not None:
        return WineRoot.current.command(ROOT_TOOLS[name])
    return tools.find_tool(name)


def template_name(wine=None):
    """The Wine prefix template's folder name for the machine's Wine or a
    root's."""
    return "wineprefix-template" + ("-" + wine if wine else "")


# The program's words on the debugger's output (OutputDebugStringA), which
# Wine's debugstr channel prints.
MASCOT_DEBUG = "-all,+debugstr"
LOOP_EVENTS = "ticks wait for events"
LOOP_DEAF = "ticks poll"


def wine_env(prefix, display=None):
    prefix = os.path.abspath(prefix)
    env = dict(os.environ)
    env.update(BASE_ENV)
    env["WINEPREFIX"] = prefix
    font_config = os.path.join(prefix, FONT_CONFIG)
    if os.path.exists(font_config):
        env["FONTCONFIG_FILE"] = font_config
    if display is None:
        env.pop("DISPLAY", None)
    else:
        env["DISPLAY"] = display
    return env


def ensure_template(template):
    """Makes the initialised Wine prefix that sessions copy, once."""
    template = os.path.abspath(template)
    if template_ready(template):
        return template
    missing = [f for f in PINNED_FONTS if not os.path.exists(os.path.join(PINNED_FONT_DIR, f))]
    if missing:
        raise Skip("the fonts the Wine prefix is pinned to are missing (%s): install %s (scripts/install-deps)"
                   % (", ".join(missing), PINNED_FONT_PACKAGE))
    os.makedirs(os.path.dirname(template), exist_ok=True)
    with open(template + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if template_ready(template):
            return template
        # A server left over from an unfinished template would serve the new one.
        subprocess.run(wine_tool("wineserver") + ["-k"], env=wine_env(template), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(template, ignore_errors=True)
        os.makedirs(template)
        with open(os.path.join(template, FONT_CONFIG), "w") as f:
            f.write(FONT_CONFIG_TEXT)
        env = wine_env(template)
        run_wine_step(wine_tool("wineboot") + ["-i"], env, 300)
        settings = [
            # No sound device: the clips would only wait on a missing driver.
            (r"HKCU\Software\Wine\Drivers", "Audio", ""),
            # Without a window manager nobody would draw the title bars: Wine
            # draws them itself.
            (r"HKCU\Software\Wine\X11 Driver", "Decorated", "N"),
        ]
        fonts = os.path.join(template, "drive_c", "windows", "Fonts")
        for name in PINNED_FONTS:
            shutil.copy2(os.path.join(PINNED_FONT_DIR, name), os.path.join(fonts, name))
        settings += [(r"HKCU\Software\Wine\Fonts\Replacements", face, PINNED_FACE) for face in REPLACED_FACES]
        for key, value, data in settings:
            run_wine_step(wine_tool("wine") + ["reg", "add", key, "/v", value, "/d", data, "/f"], env, 120)
        subprocess.run(wine_tool("wineserver") + ["-w"], env=env, timeout=120)
        with open(os.path.join(template, READY_MARK), "w") as mark:
            mark.write(TEMPLATE_VERSION + "\n")
    return template


ADDR_NO_RANDOMIZE = 0x0040000


def check_wine_start(template):
    """Failure unless a Windows program that the tests start through Wine
    runs with address randomisation off (tools.NO_RANDOMISATION says why)."""
    env = wine_env(template)
    command = wine_tool("wine") + ["cmd", "/c", "ping -n 3 127.0.0.1 > nul"]
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # Read once the programs that start Wine (setarch, and in a root
        # nsenter, chroot and env) have handed over to it (the fresh child
        # shows an empty command line until it runs).
        starters = {b"", b"setarch", b"nsenter", b"chroot", b"env"}
        while proc.poll() is None:
            with open("/proc/%d/cmdline" % proc.pid, "rb") as f:
                running = os.path.basename(f.read().split(b"\0")[0])
            if running not in starters:
                break
            time.sleep(0.01)
        with open("/proc/%d/personality" % proc.pid) as f:
            personality = int(f.read(), 16)
    finally:
        proc.wait(timeout=60)
        subprocess.run(wine_tool("wineserver") + ["-w"], env=env, timeout=120)
    if not personality & ADDR_NO_RANDOMIZE:
        raise Failure("Wine started with address randomisation on (personality %#x): about one start in a "
                      "thousand then fails to map the shared user data" % personality)


def run_wine_step(command, env, timeout):
    """Runs one step of making the template; RuntimeError with the end of
    Wine's own messages when it fails."""
    run = subprocess.run(command, env=dict(env, WINEDEBUG="err+all,fixme-all"), stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, timeout=timeout)
    if run.returncode != 0:
        raise RuntimeError("%s failed (exit %d): %s" % (" ".join(command), run.returncode,
                                                        run.stderr.decode(errors="replace")[-2000:]))


def template_ready(template):
    try:
        with open(os.path.join(template, READY_MARK)) as mark:
            return mark.read().strip() == TEMPLATE_VERSION
    except OSError:
        return False


def windows_path(unix_path):
    """The path of a host file as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


class Probe(LineClient):
    """murla_probe.exe in the session's Wine, one JSON answer per command."""

    def __init__(self, session):
        super().__init__(wine_tool("wine") + [session.probe_exe], session.env, session.dir,
                         os.path.join(session.dir, "probe.log"))


class Session(ScratchSession):
    def __init__(self, exe, probe_exe, template, work_root=None, name="session", display=None,
                 screen="1280x1024x24"):
        self.exe = os.path.abspath(exe)
        self.probe_exe = os.path.abspath(probe_exe)
        self.dir = tempfile.mkdtemp(prefix="murla-%s-" % name, dir=work_root and os.path.abspath(work_root))
        self.prefix = os.path.join(self.dir, "prefix")
        self.xvfb = None
        self.mascot = None
        self.probes = []
        self.keep = False
        subprocess.run(["cp", "-a", "--reflink=auto", template, self.prefix], check=True)
        if display is None:
            display = self._start_xvfb(screen)
        self.display = display
        self.env = wine_env(self.prefix, display)
        self.app_dir = os.path.join(self.dir, "app")
        os.makedirs(self.app_dir)

    def _start_xvfb(self, screen):
        log = os.path.join(self.dir, "xvfb.log")
        if WineRoot.current is not None:
            self.xvfb, display = xvfb.start_xvfb(screen, log, wrap=WineRoot.current.command)
        else:
            self.xvfb, display = xvfb.start_xvfb(screen, log)
        return display

    def probe(self):
        p = Probe(self)
        self.probes.append(p)
        return p

    def start_mascot(self, config=None, exe=None):
        """Copies the program into a folder of its own (with config.ini when
        given) and starts it."""
        target = os.path.join(self.app_dir, "MurlaWin.exe")
        shutil.copy2(exe or self.exe, target)
        if config is not None:
            with open(os.path.join(self.app_dir, "config.ini"), "w", newline="\r\n") as f:
                f.write(config)
        # What the program says on the debugger's output (how its loop
        # ticks) goes to mascot.log with Wine's messages.
        self.mascot = subprocess.Popen(wine_tool("wine") + [target], env=dict(self.env, WINEDEBUG=MASCOT_DEBUG),
                                       cwd=self.app_dir, stdout=subprocess.DEVNULL,
                                       stderr=open(self.mascot_log(), "wb"))
        return self.mascot

    def mascot_log(self):
        return os.path.join(self.dir, "mascot.log")

    def loop_said(self):
        """What the program said of its loop so far: "events" once the
        system reported its window's moves, "deaf" once it found the events
        or keys unheard, in the order said."""
        try:
            with open(self.mascot_log(), "rb") as f:
                text = f.read().decode("utf-8", errors="replace")
        except FileNotFoundError:
            return []
        said = []
        for line in text.splitlines():
            if "debugstr" in line and LOOP_EVENTS in line:
                said.append("events")
            elif "debugstr" in line and LOOP_DEAF in line:
                said.append("deaf")
        return said

    def screenshot(self, path):
        return tools.screenshot(self.display, path)

    def end_all(self):
        for p in self.probes:
            p.close()
        end_process(self.mascot)
        with contextlib.suppress(Exception):
            subprocess.run(wine_tool("wineserver") + ["-k"], env=self.env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end_process(self.xvfb)


def read_ppm(path):
    """Width, height and the RGB bytes of a binary PPM (P6, maxval 255)."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos:pos + width * height * 3]
