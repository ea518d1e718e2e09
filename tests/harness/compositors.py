"""Private headless Wayland compositors for the tests: Sway, KWin and GNOME
Shell.

Each one runs with a session bus of its own, a runtime folder of its own and
Xwayland, and gives the environment its clients need (`client_env()`):
WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DISPLAY, DBUS_SESSION_BUS_ADDRESS and, for
Sway, SWAYSOCK. Closing it (or leaving its `with`) ends what it started, by
process id, and removes its folder.

    with compositors.start_sway(tag="murla-w1") as desk:
        subprocess.run(["swaymsg", "-s", desk.swaysock, "-t", "get_tree"], env=desk.client_env())

- Sway refuses to run as root, so under root it runs as an ordinary user made
  for the tests on first use (TEST_USER); its Xwayland lets root's X clients
  in.
- /usr/bin/kwin_wayland carries a file capability that a container's bounding
  set may lack; KWin runs from a plain copy of the binary.
"""

import contextlib
import json
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time

from outcome import require_tools

TEST_USER = "murla-wl"
WIDTH, HEIGHT = 1280, 1024
READY_TIMEOUT = 60

SWAY_CONFIG = """\
xwayland force
output HEADLESS-1 resolution {width}x{height} position 0 0
default_border normal
focus_follows_mouse no
exec sh -c 'until xhost +si:localuser:root >/dev/null 2>&1; do sleep 0.1; done; \
printf "%s\\n%s\\n%s\\n" "$WAYLAND_DISPLAY" "$SWAYSOCK" "$DISPLAY" > {ready}.tmp && mv {ready}.tmp {ready}'
{extra}
"""


def _end_group(proc, grace=5.0):
    """Ends a process we started in a session of its own, with its process
    group (the compositor and what it spawned there): TERM, then KILL."""
    if proc is None:
        return
    if proc.poll() is None:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    with contextlib.suppress(ProcessLookupError, PermissionError):
        os.killpg(proc.pid, signal.SIGKILL)
    with contextlib.suppress(subprocess.TimeoutExpired):
        proc.wait(5)


def _wait_for_file(path, proc, what, log_path):
    """Waits for a file that a compositor's start-up child writes; gives its
    lines. Raises RuntimeError when the compositor ends first or after
    READY_TIMEOUT seconds, with the end of its log."""
    end = time.monotonic() + READY_TIMEOUT
    while time.monotonic() < end:
        if os.path.exists(path):
            with open(path) as f:
                return f.read().splitlines()
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    tail = ""
    with contextlib.suppress(OSError), open(log_path, errors="replace") as f:
        tail = f.read()[-2000:]
    state = "ended with %s" % proc.returncode if proc.poll() is not None else "gave no sign of being ready"
    raise RuntimeError("%s %s; its log ends:\n%s" % (what, state, tail))


def ensure_test_user():
    """The ordinary user the tests run Sway as, made on first use; gives its
    passwd entry."""
    try:
        return pwd.getpwnam(TEST_USER)
    except KeyError:
        pass
    # Another test may make it at the same moment: then its useradd wins.
    subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                    "--shell", "/usr/sbin/nologin", TEST_USER], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return pwd.getpwnam(TEST_USER)


def start_session_bus(folder):
    """A private session bus (dbus-daemon) with its socket in `folder`; gives
    (process, address)."""
    proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                             "--address=unix:dir=%s" % folder], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    address = proc.stdout.readline().decode().strip()
    proc.stdout.close()
    if not address:
        _end_group(proc)
        raise RuntimeError("dbus-daemon gave no address")
    return proc, address


X11_SOCKETS = "/tmp/.X11-unix"


def ensure_x11_socket_dir():
    """The folder of X sockets, as a booted system has it (world-writable,
    sticky). On a fresh machine nothing has made it yet, and a compositor
    run as root makes it for its Xwayland without the others' write right:
    then every later Xwayland, of any user, fails to start."""
    with contextlib.suppress(FileExistsError):
        os.mkdir(X11_SOCKETS)
    if os.stat(X11_SOCKETS).st_mode & 0o7777 != 0o1777 and os.geteuid() == 0:
        os.chmod(X11_SOCKETS, 0o1777)


class Compositor:
    """A running compositor. `kind` is "sway" or "kwin"; `dir` its folder
    (its runtime folder, logs and homes); `env` what its clients add to
    their environment."""

    kind = None

    def __init__(self, tag):
        ensure_x11_socket_dir()
        self.dir = tempfile.mkdtemp(prefix="%s-%s-" % (tag, self.kind))
        os.chmod(self.dir, 0o755)
        self.runtime = os.path.join(self.dir, "run")
        os.mkdir(self.runtime, 0o700)
        self.procs = []  # ended in reverse order
        self.env = {}
        self.bus, self.bus_address = start_session_bus(self.runtime)
        self.procs.append(self.bus)

    def client_env(self, base=None):
        """The environment for a client of this compositor: `base` (or this
        process's environment) with the compositor's variables, a native
        Wayland GTK and no accessibility bus."""
        env = dict(os.environ if base is None else base)
        for name in ("SWAYSOCK", "WAYLAND_SOCKET", "I3SOCK"):
            env.pop(name, None)
        env.update(self.env)
        env.update({"GDK_BACKEND": "wayland", "NO_AT_BRIDGE": "1", "XDG_SESSION_TYPE": "wayland"})
        return env

    def log(self):
        """The compositor's log so far."""
        with contextlib.suppress(OSError), open(os.path.join(self.dir, "compositor.log"), errors="replace") as f:
            return f.read()
        return ""

    def alive(self):
        return self.procs[-1].poll() is None

    def close(self, keep=False):
        for proc in reversed(self.procs):
            _end_group(proc)
        self.procs = []
        if not keep:
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, tb):
        self.close(keep=kind is not None and os.environ.get("MURLA_E2E_KEEP") == "1")
        return False


class Sway(Compositor):
    """Headless Sway 1.7 with the pixman renderer and one 1280x1024 output,
    run as TEST_USER; `swaysock` is its IPC socket."""

    kind = "sway"

    def __init__(self, tag, width, height, extra_config):
        require_tools("sway", "swaymsg", "Xwayland", "xhost", "dbus-daemon")
        # Sway refuses to run as root; an ordinary user runs it as itself.
        user = ensure_test_user() if os.geteuid() == 0 else pwd.getpwuid(os.geteuid())
        super().__init__(tag)
        os.chown(self.runtime, user.pw_uid, user.pw_gid)
        ready = os.path.join(self.runtime, "ready")
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG.format(width=width, height=height, ready=ready, extra=extra_config))
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": self.runtime, "USER": TEST_USER,
               "LOGNAME": TEST_USER, "XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8",
               "DBUS_SESSION_BUS_ADDRESS": self.bus_address, "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        with open(os.path.join(self.dir, "compositor.log"), "wb") as log:
            as_user = {"user": user.pw_uid, "group": user.pw_gid, "extra_groups": []} if os.geteuid() == 0 else {}
            proc = subprocess.Popen(["sway", "-c", config], env=env, cwd=self.runtime, stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=subprocess.STDOUT, start_new_session=True, **as_user)
        self.procs.append(proc)
        try:
            wayland, self.swaysock, display = _wait_for_file(ready, proc, "sway", os.path.join(self.dir,
                                                                                           "compositor.log"))
        except Exception:
            self.close()
            raise
        self.env = {"WAYLAND_DISPLAY": wayland, "XDG_RUNTIME_DIR": self.runtime, "DISPLAY": display,
                    "SWAYSOCK": self.swaysock, "DBUS_SESSION_BUS_ADDRESS": self.bus_address}

    def client_env(self, base=None):
        env = super().client_env(base)
        env["SWAYSOCK"] = self.swaysock
        return env

    def wait_for_app(self, app_id, timeout=READY_TIMEOUT):
        """Waits until sway's tree has a window of that app_id (a GTK window
        that says it is mapped may not be in the tree yet)."""
        needle = '"app_id": %s' % json.dumps(app_id)
        end = time.monotonic() + timeout
        while needle not in self.msg("-t", "get_tree"):
            if time.monotonic() > end:
                raise RuntimeError("sway shows no window %s" % app_id)
            time.sleep(0.05)

    def msg(self, *args, check=True):
        """swaymsg with these arguments; gives its standard output."""
        done = subprocess.run(["swaymsg", "-s", self.swaysock, *args], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=30)
        if check and done.returncode != 0:
            raise RuntimeError("swaymsg %s: %s%s" % (" ".join(args), done.stdout, done.stderr))
        return done.stdout


class KWin(Compositor):
    """Headless KWin (kwin_wayland --virtual) with Xwayland, one 1280x1024
    output, a socket named `<tag>-kwin-N`. `open_restricted` opens KWin's
    restricted interfaces to every client, as a real desktop does not: the
    fake-input protocol (kwin_input.py) needs it. ScreenShot2 is meant to be
    open either way (KWIN_SCREENSHOT_NO_PERMISSION_CHECKS is always set)."""

    kind = "kwin"

    def __init__(self, tag, width, height, open_restricted):
        require_tools("kwin_wayland", "dbus-daemon", "gdbus")
        super().__init__(tag)
        self.scripts = 0
        binary = os.path.join(self.dir, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), binary)  # no file capabilities: no xattrs copied
        home = os.path.join(self.dir, "home")
        os.mkdir(home, 0o700)
        ready = os.path.join(self.runtime, "ready")
        socket_name = "%s-kwin-%d" % (tag, os.getpid())
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "XAUTHORITY", "SESSION_MANAGER"):
            env.pop(name, None)
        env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "XDG_DATA_HOME": os.path.join(home, ".local/share"),
                    "XDG_CACHE_HOME": os.path.join(home, ".cache"), "XDG_RUNTIME_DIR": self.runtime,
                    "DBUS_SESSION_BUS_ADDRESS": self.bus_address, "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                    "QT_QPA_PLATFORM": "wayland", "LIBGL_ALWAYS_SOFTWARE": "1"})
        if open_restricted:
            env["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1"
        child = ("sh -c 'printf \"%%s\\n%%s\\n\" \"$WAYLAND_DISPLAY\" \"$DISPLAY\" > %s.tmp && mv %s.tmp %s'"
                 % (ready, ready, ready))
        with open(os.path.join(self.dir, "compositor.log"), "wb") as log:
            proc = subprocess.Popen([binary, "--virtual", "--xwayland", "--width", str(width), "--height",
                                     str(height), "--no-lockscreen", "--socket", socket_name, child], env=env,
                                    cwd=self.dir, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True)
        self.procs.append(proc)
        try:
            wayland, display = _wait_for_file(ready, proc, "kwin_wayland", os.path.join(self.dir,
                                                                                       "compositor.log"))
        except Exception:
            self.close()
            raise
        self.env = {"WAYLAND_DISPLAY": wayland, "XDG_RUNTIME_DIR": self.runtime, "DISPLAY": display,
                    "DBUS_SESSION_BUS_ADDRESS": self.bus_address}

    def call(self, dest, path, method, *args, check=True):
        """A D-Bus method call on the compositor's session bus (gdbus);
        `method` is interface.Method; gives gdbus's printed answer."""
        done = subprocess.run(["gdbus", "call", "--session", "--dest", dest, "--object-path", path, "--method",
                               method, *[str(a) for a in args]], env=self.client_env(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=30)
        if check and done.returncode != 0:
            raise RuntimeError("gdbus call %s %s: %s" % (path, method, done.stderr.strip()))
        return done.stdout.strip()

    def run_script(self, text):
        """Runs a KWin script's text once: how the tests move, raise and
        minimise windows on KWin. KWin runs it a moment later (it reads the
        file in the background): wait for its effect. The script stays
        loaded, having nothing left to do."""
        self.scripts += 1
        name = "murla-test-%d" % self.scripts
        path = os.path.join(self.dir, name + ".js")
        with open(path, "w") as f:
            f.write(text)
        number = self.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.loadScript", path, name).strip("(),")
        # KWin 5 puts a script at /<id>, KWin 6 at /Scripting/Script<id>.
        if not self.call("org.kde.KWin", "/%s" % number, "org.kde.kwin.Script.run", check=False):
            self.call("org.kde.KWin", "/Scripting/Script%s" % number, "org.kde.kwin.Script.run")


def start_sway(tag="murla-w1", width=WIDTH, height=HEIGHT, extra_config=""):
    """Starts headless Sway; raises outcome.Skip when it is not installed,
    RuntimeError when it does not start."""
    return Sway(tag, width, height, extra_config)


def start_kwin(tag="murla-w1", width=WIDTH, height=HEIGHT, open_restricted=False):
    """Starts headless KWin; raises outcome.Skip when it is not installed,
    RuntimeError when it does not start."""
    return KWin(tag, width, height, open_restricted)


GNOME_TEST_EXTENSION = "murla-test@murla"

# A test-only extension: GNOME 43 opens org.gnome.Shell.Eval only in unsafe
# mode, and has no flag for it.
GNOME_TEST_EXTENSION_JS = """\
function init() {}
function enable() { global.context.unsafe_mode = true; }
function disable() {}
"""

GNOME_START = """\
set -e
mount -t tmpfs tmpfs /run/systemd
dbus-daemon --config-file=/usr/share/dbus-1/system.conf --nofork --nopidfile \
  --address=unix:path={system_bus} >/dev/null 2>&1 &
while [ ! -S {system_bus} ]; do sleep 0.05; done
exec gnome-shell --headless --wayland --virtual-monitor {width}x{height} --wayland-display {socket}
"""


class Gnome(Compositor):
    """Headless GNOME Shell 43 with one virtual monitor, a socket named
    `<tag>-gnome-N`, keyfile settings and a home of its own, its own system
    bus, and /run/systemd hidden in a private mount namespace (so the shell
    takes its dummy login manager; needs root). The extensions in
    `extensions` (uuid → folder to copy) are installed and, with the test
    extension that opens Eval, enabled before the shell starts;
    `install_extension` installs one later, as a user does, which the shell
    then loads only at its next start. `eval(js)` runs code in the shell.
    Xwayland starts with the shell; its display is the shell's choice."""

    kind = "gnome"

    def __init__(self, tag, width, height, extensions):
        require_tools("gnome-shell", "unshare", "dbus-daemon", "gdbus")
        if os.geteuid() != 0:
            from outcome import Skip
            raise Skip("headless GNOME Shell needs root here (a private mount namespace)")
        super().__init__(tag)
        home = os.path.join(self.dir, "home")
        self.home = home
        self.config = os.path.join(home, ".config")
        self.data = os.path.join(home, ".local/share")
        ext_root = self.extensions_dir = os.path.join(self.data, "gnome-shell/extensions")
        os.makedirs(ext_root)
        test_ext = os.path.join(ext_root, GNOME_TEST_EXTENSION)
        os.mkdir(test_ext)
        with open(os.path.join(test_ext, "extension.js"), "w") as f:
            f.write(GNOME_TEST_EXTENSION_JS)
        with open(os.path.join(test_ext, "metadata.json"), "w") as f:
            json.dump({"uuid": GNOME_TEST_EXTENSION, "name": "murla tests", "description": "Eval for the tests",
                       "shell-version": ["43"]}, f)
        for uuid, folder in extensions.items():
            self.install_extension(uuid, folder)
        enabled = [GNOME_TEST_EXTENSION, *extensions]
        settings = os.path.join(self.config, "glib-2.0/settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write("[org/gnome/shell]\nenabled-extensions=%s\nwelcome-dialog-last-shown-version='999'\n"
                    % json.dumps(enabled).replace('"', "'"))
        system_bus = os.path.join(self.runtime, "system_bus")
        socket_name = "%s-gnome-%d" % (tag, os.getpid())
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "XAUTHORITY", "SESSION_MANAGER"):
            env.pop(name, None)
        env.update({"HOME": home, "XDG_CONFIG_HOME": self.config, "XDG_DATA_HOME": self.data,
                    "XDG_CACHE_HOME": os.path.join(home, ".cache"), "XDG_RUNTIME_DIR": self.runtime,
                    "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
                    "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + system_bus, "GSETTINGS_BACKEND": "keyfile",
                    "XDG_SESSION_TYPE": "wayland", "LIBGL_ALWAYS_SOFTWARE": "1", "NO_AT_BRIDGE": "1"})
        script = GNOME_START.format(system_bus=system_bus, width=width, height=height, socket=socket_name)
        with open(os.path.join(self.dir, "compositor.log"), "wb") as log:
            proc = subprocess.Popen(["unshare", "-m", "--propagation", "private", "sh", "-c", script], env=env,
                                    cwd=self.dir, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True)
        self.procs.append(proc)
        self.env = {"WAYLAND_DISPLAY": socket_name, "XDG_RUNTIME_DIR": self.runtime,
                    "DBUS_SESSION_BUS_ADDRESS": self.bus_address, "XDG_CURRENT_DESKTOP": "GNOME"}
        try:
            self._wait_ready()
            self.env["DISPLAY"] = self.eval("GLib.getenv('DISPLAY')")
            xauthority = self.eval("GLib.getenv('XAUTHORITY')")
            if xauthority:
                self.env["XAUTHORITY"] = xauthority
        except Exception:
            self.close()
            raise

    def install_extension(self, uuid, folder):
        shutil.copytree(folder, os.path.join(self.extensions_dir, uuid))

    def _wait_ready(self):
        end = time.monotonic() + READY_TIMEOUT
        while True:
            if not self.alive():
                raise RuntimeError("gnome-shell ended; its log ends:\n%s" % self.log()[-2000:])
            with contextlib.suppress(RuntimeError):
                if self.eval("Main.layoutManager._startingUp") is False:
                    break
            if time.monotonic() > end:
                raise RuntimeError("gnome-shell gave no sign of being ready; its log ends:\n%s" % self.log()[-2000:])
            time.sleep(0.2)
        self.eval("Main.overview.hide(); true")
        end = time.monotonic() + READY_TIMEOUT
        while self.eval("Main.overview.visible"):
            if time.monotonic() > end:
                raise RuntimeError("the overview stays shown")
            time.sleep(0.1)

    def eval(self, js):
        """Runs `js` in the shell (org.gnome.Shell.Eval); gives its value,
        read as JSON. Raises RuntimeError when the call or the code fails."""
        done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                               "/org/gnome/Shell", "--method", "org.gnome.Shell.Eval", js],
                              env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.bus_address},
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        if done.returncode != 0:
            raise RuntimeError("Eval: %s" % done.stderr.strip())
        # gdbus prints (true, 'text') or (false, 'error').
        out = done.stdout.strip()
        ok = out.startswith("(true,")
        text = out[out.index(",") + 1:].strip().rstrip(")").strip()
        value = _gvariant_string(text)
        if not ok:
            raise RuntimeError("Eval of %s: %s" % (js[:80], value))
        return json.loads(value) if value else None


def _gvariant_string(text):
    """The string of a GVariant text form ('...' or "...")."""
    import ast
    if text.startswith("@s "):
        text = text[3:]
    return ast.literal_eval(text)


def start_gnome(tag="murla-g", width=WIDTH, height=HEIGHT, extensions=None):
    """Starts headless GNOME Shell with `extensions` (uuid → folder) enabled;
    raises outcome.Skip when it is not
    installed or cannot run here, RuntimeError when it does not start."""
    return Gnome(tag, width, height, extensions or {})
