"""Runs the native program on a private X display with a real window manager.

A session owns a scratch folder with a home of its own (HOME,
XDG_CONFIG_HOME, XDG_RUNTIME_DIR), an Xvfb server, Openbox with the session's
own configuration, the tests' window helper, the program and whatever else
the test starts; it ends all of them by their process ids when it closes.
No sound server is reachable unless a test points PULSE_SERVER at one.
Used by the X11 end-to-end tests, scripts/run and the Linux benchmark.
"""

import contextlib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness"))
import tools  # noqa: E402
import xvfb  # noqa: E402
from lineclient import LineClient  # noqa: E402
from scratch import ScratchSession, end_process  # noqa: E402

# Two desktops, so that "on another desktop" can be tested; no key or mouse
# bindings, so that the window manager grabs nothing that the tests send;
# new windows take the focus.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse><focusLast>yes</focusLast></focus>
  <placement><policy>Smart</policy><center>no</center></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout><keepBorder>yes</keepBorder>
    <animateIconify>no</animateIconify></theme>
  <desktops><number>2</number><firstdesk>1</firstdesk><popupTime>0</popupTime></desktops>
  <resize><drawContents>yes</drawContents></resize>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
"""

MASCOT_TITLE = "Мурла"


class Helper(LineClient):
    """The tests' X window helper (tests/x11/helper), one JSON answer per
    command."""

    name = "the window helper"

    def __init__(self, session, path):
        super().__init__([path], session.env, session.dir, os.path.join(session.dir, "helper.log"), "ab")

    def window(self, x, y, w, h, title="Perch", *options):
        r = self.cmd("window %d %d %d %d %s %s" % (x, y, w, h, title.replace(" ", "_"), " ".join(options)))
        if not r.get("ok"):
            raise RuntimeError("the helper could not make the window %s: %r" % (title, r))
        return r


class X11Session(ScratchSession):
    def __init__(self, helper_path, murla=None, work_root=None, name="x11", screen="1280x1024x24", wm=True,
                 server=None):
        """`server`, when given, starts the X server instead of Xvfb: it gets
        the session's folder and returns the server's process and display."""
        self.murla_path = murla and os.path.abspath(murla)
        self.helper_path = os.path.abspath(helper_path)
        self.dir = tempfile.mkdtemp(prefix="murla-%s-" % name, dir=work_root and os.path.abspath(work_root))
        self.home = os.path.join(self.dir, "home")
        self.config_home = os.path.join(self.home, ".config")
        self.runtime = os.path.join(self.dir, "run")
        for folder in (self.home, self.runtime):
            os.makedirs(folder, mode=0o700)
        self.keep = False
        self.procs = []  # everything started, ended in reverse order
        self.murla = None
        self.murla_env = {}  # what every start of the program adds to the environment
        self.helpers = []
        if server is not None:
            self.xvfb, self.display = server(self.dir)
        else:
            self.xvfb, self.display = xvfb.start_xvfb(screen, os.path.join(self.dir, "xvfb.log"))
        self.procs.append(self.xvfb)
        self.env = self._environment()
        if wm:
            self._start_openbox()

    def _environment(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "PULSE_", "GTK_", "GDK_", "DBUS_", "WAYLAND_", "SESSION_MANAGER"))}
        env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "LC_ALL": "C.UTF-8",
            # No accessibility bus and no session bus: GTK would wait for them.
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.runtime, "no-bus"),
            # No sound server unless the session starts one: never another test's.
            "PULSE_SERVER": "unix:" + os.path.join(self.runtime, "no-pulse"),
        })
        return env

    def _start_openbox(self):
        rc = os.path.join(self.dir, "openbox-rc.xml")
        with open(rc, "w") as f:
            f.write(OPENBOX_RC)
        self.openbox = subprocess.Popen(["openbox", "--sm-disable", "--config-file", rc], env=self.env,
                                        stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(self.dir, "openbox.log"), "wb"))
        self.procs.append(self.openbox)
        helper = self.helper()
        if not helper.cmd("wait_wm 20000", timeout=40)["ok"]:
            raise RuntimeError("Openbox did not start")

    def helper(self):
        h = Helper(self, self.helper_path)
        self.helpers.append(h)
        return h

    @property
    def config_file(self):
        return os.path.join(self.config_home, "murla", "config.ini")

    def write_config(self, text):
        os.makedirs(os.path.dirname(self.config_file), exist_ok=True)
        with open(self.config_file, "w", newline="\r\n") as f:
            f.write(text)

    def start_murla(self, config=None, env=None, path=None):
        """Starts the program (with its settings file when given)."""
        if config is not None:
            self.write_config(config)
        run_env = dict(self.env)
        run_env.update(self.murla_env)
        run_env.update(env or {})
        self.murla_out = os.path.join(self.dir, "murla.out")
        self.murla_err = os.path.join(self.dir, "murla.err")
        self.murla = subprocess.Popen([path or self.murla_path], env=run_env, cwd=self.dir,
                                      stdout=open(self.murla_out, "wb"), stderr=open(self.murla_err, "wb"))
        self.procs.append(self.murla)
        return self.murla

    def murla_stderr(self):
        with open(self.murla_err, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def wait_exit(self, timeout):
        try:
            return self.murla.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def spawn(self, argv, **kwargs):
        """Starts another program on the session's display; ended at close."""
        proc = subprocess.Popen(argv, env=kwargs.pop("env", self.env), cwd=self.dir, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(self.dir, os.path.basename(argv[0]) + ".log"), "ab"),
                                **kwargs)
        self.procs.append(proc)
        return proc

    def run(self, argv, check=True, timeout=60):
        """Runs a tool (xdotool, xprop...) on the session's display."""
        r = subprocess.run(argv, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(argv), r.stderr.decode(errors="replace")))
        return r.stdout.decode("utf-8", errors="replace")

    def xdotool(self, *args, check=True):
        return self.run(["xdotool"] + [str(a) for a in args], check=check)

    def screenshot(self, path):
        return tools.screenshot(self.display, path, self.env)

    def end_all(self):
        for h in self.helpers:
            with contextlib.suppress(Exception):
                h.close()
        for proc in reversed(self.procs):
            end_process(proc)
