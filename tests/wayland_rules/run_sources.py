#!/usr/bin/env python3
"""Live checks of the Wayland window sources on headless Sway and KWin with
native GTK 3 windows: murla_list_windows runs one source and prints its list
at each change; each check changes the desktop and waits for the list that
shows the change.

    run_sources.py --tool BUILD/src/wayland/murla_list_windows TEST
"""

import argparse
import contextlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "harness"))
import compositors  # noqa: E402
import kwin_input  # noqa: E402
import outcome  # noqa: E402
from checker import Failure  # noqa: E402

WINDOW = os.path.join(HERE, "gtk_window.py")
PYTHON = "/usr/bin/python3"  # Debian's, with gi
WAIT = 60  # seconds: generous deadlines for conditions, never a measure
STARTED = []  # the listers, ended when the desktop closes


class Lister:
    """murla_list_windows on a desktop; the lists and chords it printed."""

    def __init__(self, desk, tool, kind):
        self.log_path = os.path.join(desk.dir, "lister-%d.log" % time.monotonic_ns())
        with open(self.log_path, "w") as log:
            self.proc = subprocess.Popen([tool, kind], env=desk.client_env(), stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=log, text=True)
        STARTED.append(self.proc)
        self.lists = []
        self.chords = 0
        self.events = []  # "list" or "chord", in the order printed
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.changed:
                if line.strip() == "chord":
                    self.chords += 1
                    self.events.append("chord")
                else:
                    self.lists.append(json.loads(line)["windows"])
                    self.events.append("list")
                self.changed.notify_all()
        with self.changed:
            self.changed.notify_all()

    def wait(self, what, condition):
        """Waits for a list (the latest) for which condition(list) holds;
        gives it. Failure when none comes within WAIT seconds."""
        end = time.monotonic() + WAIT
        with self.changed:
            while True:
                if self.lists and condition(self.lists[-1]):
                    return self.lists[-1]
                if self.proc.poll() is not None and self.proc.stdout.closed:
                    break
                left = end - time.monotonic()
                if left <= 0:
                    break
                self.changed.wait(min(left, 1.0))
        with open(self.log_path, errors="replace") as log:
            errors = log.read()[-1000:]
        raise Failure(" %s: no such list; the last was %r%s" % (what, self.lists[-1] if self.lists else None,
                                                                  ("; stderr: " + errors) if errors else ""))

    def wait_chord(self):
        end = time.monotonic() + WAIT
        with self.changed:
            while self.chords == 0 and time.monotonic() < end:
                self.changed.wait(1.0)
        if self.chords == 0:
            raise Failure(" the chord was not reported")

    def stop(self):
        """Ends it as the program ends (standard input closed); gives its
        exit code."""
        self.proc.stdin.close()
        try:
            return self.proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure(" murla_list_windows did not end when asked")

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()


class Windows:
    """Native GTK windows (gtk_window.py), one process each."""

    def __init__(self, desk):
        self.env = desk.client_env()
        self.procs = {}

    def open(self, app_id, width=400, height=300, *options):
        proc = subprocess.Popen([PYTHON, WINDOW, app_id, app_id, str(width), str(height), *options], env=self.env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if proc.stdout.readline().strip() != "mapped":
            raise Failure(" the window %s did not show" % app_id)
        self.procs[app_id] = proc

    def close(self, app_id):
        proc = self.procs.pop(app_id)
        proc.stdin.close()
        proc.wait(WAIT)

    def close_all(self):
        for proc in self.procs.values():
            proc.kill()
            proc.wait()
        self.procs = {}


def at(listed, left, top):
    """The listed window whose frame starts at left, top, or None."""
    return next((w for w in listed if w["frame"][0] == left and w["frame"][1] == top), None)


def shown(listed):
    return [w for w in listed if not w["elsewhere"]]


def run_desktop(start, body):
    with start() as desk:
        windows = Windows(desk)
        try:
            body(desk, windows)
        finally:
            windows.close_all()
            for proc in STARTED:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            STARTED.clear()


# Sway -----------------------------------------------------------------------

def sway_windows(args):
    """Tiled and floating windows as the list has them, top first; moves seen
    without any event from sway; raising, full screen, another workspace,
    the scratchpad and closing."""
    def body(desk, windows):
        for app_id in ("tiled", "a", "b"):
            windows.open(app_id)
        lister = Lister(desk, args.tool, "sway")
        lister.wait("three windows", lambda ws: len(ws) == 3)
        for app_id, x, y in (("a", 100, 150), ("b", 600, 200)):
            desk.msg("[app_id=%s] floating enable, move absolute position %d %d" % (app_id, x, y))
        # The floating windows above the tiled one, the last floated on top;
        # every frame includes its title bar (sway's rect is below it).
        first = lister.wait("two floating windows above a tiled one", lambda ws: [w["frame"][:2] for w in ws] == [
            [600, 200], [100, 150], [0, 0]] and all(w["titleBar"] and w["normal"] for w in ws))
        if first[2]["frame"] != [0, 0, 1280, 1024]:
            raise Failure(" the tiled window's frame is %r, not the whole output" % first[2]["frame"])
        desk.msg("[app_id=a] move absolute position 150 180")
        lister.wait("the moved window at 150,180", lambda ws: at(ws, 150, 180) is not None)
        desk.msg("[app_id=a] focus")
        lister.wait("the focused window on top", lambda ws: ws[0]["frame"][:2] == [150, 180] and ws[0]["active"])
        desk.msg("[app_id=b] fullscreen enable")
        lister.wait("a full-screen window on top",
                    lambda ws: ws[0]["fullScreen"] and ws[0]["frame"] == [0, 0, 1280, 1024])
        desk.msg("[app_id=b] fullscreen disable")
        lister.wait("the window back from full screen",
                    lambda ws: at(ws, 600, 200) is not None and not any(w["fullScreen"] for w in ws))
        desk.msg("[app_id=b] move to workspace 2")
        lister.wait("a window on a hidden workspace", lambda ws: len(shown(ws)) == 2 and len(ws) == 3)
        desk.msg("[app_id=a] move scratchpad")
        lister.wait("a window in the scratchpad", lambda ws: len(shown(ws)) == 1 and len(ws) == 3)
        windows.close("tiled")
        lister.wait("the closed window gone", lambda ws: len(ws) == 2 and not shown(ws))
        if lister.stop() != 0:
            raise Failure(" murla_list_windows failed at its end")
    run_desktop(compositors.start_sway, body)


def sway_with_keys(body, **config):
    """Runs body(desk, windows) on headless sway (started with `config`) with
    one window, "perch", and a virtual keyboard."""
    outcome.require_tools("wtype")

    def with_keys(desk, windows):
        with keyboard(desk):
            windows.open("perch")
            body(desk, windows)
    run_desktop(lambda: compositors.start_sway(**config), with_keys)


def lister_on_perch(desk, args):
    """A sway lister that has listed the one window."""
    lister = Lister(desk, args.tool, "sway")
    lister.wait("the window", lambda ws: len(ws) == 1)
    return lister


def sway_chord(args):
    """Ctrl+Shift+F12 held (sway repeats bindings while keys are held) is
    one chord; the binding is gone after the source ends."""
    def body(desk, windows):
        lister = lister_on_perch(desk, args)
        subprocess.run(["wtype", "-M", "ctrl", "-M", "shift", "-P", "F12", "-s", "1500", "-p", "F12", "-m", "shift",
                        "-m", "ctrl"], env=desk.client_env(), check=True, timeout=WAIT)
        lister.wait_chord()
        # Sway sends the binding events and then the new window's event on
        # one socket: every chord the press gave is counted by the time the
        # list shows the window.
        windows.open("marker")
        lister.wait("the second window", lambda ws: len(ws) == 2)
        if lister.chords != 1:
            raise Failure(" one held chord was reported %d times" % lister.chords)
        if lister.stop() != 0:
            raise Failure(" murla_list_windows failed at its end")
        expect_no_binding_left(desk)
    sway_with_keys(body)


@contextlib.contextmanager
def keyboard(desk):
    """A virtual keyboard kept open for a check's life: headless sway drops a
    virtual keyboard's first keys unless one is already there."""
    keeper = subprocess.Popen(["wtype", "-s", "3600000", "-k", "Shift_L"], env=desk.client_env())
    try:
        yield
    finally:
        keeper.kill()
        keeper.wait()


def press_chord(desk):
    subprocess.run(["wtype", "-M", "ctrl", "-M", "shift", "-P", "F12", "-p", "F12", "-m", "shift", "-m", "ctrl"],
                   env=desk.client_env(), check=True, timeout=WAIT)


def expect_no_binding_left(desk):
    """Neither murla's binding of the chord (it carries --locked, see
    sway_binding.h) nor a plain one is left in sway; asked by removing them,
    so it is a check's last word on them."""
    for flags in ("--locked ", ""):
        removed = subprocess.run(["swaymsg", "-s", desk.swaysock, "unbindsym %sCtrl+Shift+F12" % flags],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=WAIT)
        if removed.returncode == 0:
            raise Failure(" the chord's binding (%s) was left in sway" % (flags.strip() or "no flags"))


def wait_presses(desk, count):
    """Waits until the user's binding (exec echo pressed >> presses, in
    sway's working folder, its runtime folder) has run `count` times."""
    path = os.path.join(desk.runtime, "presses")
    presses = []
    end = time.monotonic() + WAIT
    while time.monotonic() < end:
        with contextlib.suppress(OSError), open(path) as f:
            presses = f.read().splitlines()
        if len(presses) >= count:
            return
        time.sleep(0.1)
    raise Failure(" the user's binding ran %d times, not %d" % (len(presses), count))


USER_BINDING = "exec echo pressed >> presses"


def keeps_user_binding(desk, args, says):
    """The user's binding keeps the chord while a source runs and after it
    has ended; stderr says that the keys are left alone when `says`."""
    lister = lister_on_perch(desk, args)
    with open(lister.log_path, errors="replace") as log:
        said = log.read()
    if ("leaves the keys alone" in said) != says:
        raise Failure(" stderr %s that the keys are left alone: %r" % ("does not say" if says else "says", said))
    press_chord(desk)
    wait_presses(desk, 1)
    if lister.stop() != 0:
        raise Failure(" murla_list_windows failed at its end")
    if lister.chords:
        raise Failure(" the source heard the user's binding as its chord")
    press_chord(desk)
    wait_presses(desk, 2)


def sway_user_binding(args):
    """The user's own binding of the chord, in a file that the configuration
    includes (a relative path with a wildcard) and written with a variable
    set in the main file, keeps the keys: the source says on stderr that it
    leaves them alone, and the chord runs the user's command while the
    source runs and after it has ended."""
    sway_with_keys(lambda desk, windows: keeps_user_binding(desk, args, says=True),
                   extra_config="set $chord Ctrl+Shift+F12\ninclude sway.d/*.conf\n",
                   files={"sway.d/keys.conf": "bindsym $chord %s\n" % USER_BINDING})


def sway_unseen_binding(args):
    """A binding of the chord that no configuration file holds (added over
    IPC before the source starts) is one the source cannot see: it adds its
    own, which neither replaces the user's nor takes the keys from it, and
    removing its own at its end leaves the user's."""
    def body(desk, windows):
        desk.msg("bindsym Ctrl+Shift+F12 %s" % USER_BINDING)
        keeps_user_binding(desk, args, says=False)
    sway_with_keys(body)


def sway_two_sources(args):
    """Two sources share the chord's binding: the first to end leaves it to
    the other, which still hears the chord; the last removes it."""
    def body(desk, windows):
        first = lister_on_perch(desk, args)
        second = lister_on_perch(desk, args)
        if first.stop() != 0:
            raise Failure(" the first murla_list_windows failed at its end")
        press_chord(desk)
        second.wait_chord()
        if second.stop() != 0:
            raise Failure(" the second murla_list_windows failed at its end")
        expect_no_binding_left(desk)
    sway_with_keys(body)


class SlowSway:
    """slow_sway.py, a stand-in for sway's IPC socket that holds answers
    back, in a folder of its own; what it reports, line by line."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="murla-w3-slow-sway-")
        self.sock = os.path.join(self.dir, "sway-ipc.sock")
        self.env = dict(os.environ, SWAYSOCK=self.sock, XDG_RUNTIME_DIR=self.dir)
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "slow_sway.py"), self.sock],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            self.close()
            raise Failure(" the stand-in for sway did not start")
        self.lines = []
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.changed:
                self.lines.append(line.strip())
                self.changed.notify_all()

    def tell(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def wait_line(self, what, condition):
        end = time.monotonic() + WAIT
        with self.changed:
            while not any(condition(line) for line in self.lines):
                left = end - time.monotonic()
                if left <= 0:
                    raise Failure(" the stand-in for sway never reported %s; it reported %r" % (what, self.lines))
                self.changed.wait(min(left, 1.0))

    def client_env(self):
        return self.env

    def close(self):
        for proc in STARTED + [self.proc]:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        STARTED.clear()
        shutil.rmtree(self.dir, ignore_errors=True)


def sway_slow_reply(args):
    """A tree held back longer than the source waits for one (5 s), as a
    busy or stopped sway holds it: the source says once on stderr that it
    reconnects, follows the window again, and removes the chord's binding at
    its end. The tree is held 20 s, well past the 5 s, so that a starved
    source cannot see it come in time."""
    desk = SlowSway()
    try:
        lister = Lister(desk, args.tool, "sway")
        lister.wait("the window at 100,100", lambda ws: at(ws, 100, 100) is not None)
        desk.tell("hold 20")
        desk.wait_line("a tree held back", lambda line: line.startswith("held"))
        desk.tell("move 300 200")
        lister.wait("the window followed to 300,200 after the held tree", lambda ws: at(ws, 300, 200) is not None)
        desk.tell("move 500 300")
        lister.wait("the window followed to 500,300", lambda ws: at(ws, 500, 300) is not None)
        if lister.stop() != 0:
            raise Failure(" murla_list_windows failed at its end")
        with open(lister.log_path, errors="replace") as log:
            said = [line for line in log.read().splitlines() if "reconnect" in line]
        if len(said) != 1:
            raise Failure(" stderr said %d times that the source reconnects: %r" % (len(said), said))
        desk.wait_line("the chord's binding removed",
                       lambda line: line.startswith("run unbindsym") and "Ctrl+Shift+F12" in line)
    finally:
        desk.close()


# KWin -----------------------------------------------------------------------

PLACE = """
var all = workspace.clientList();
for (var i = 0; i < all.length; i++) {
    var w = all[i];
    %s
}
"""


def kwin_each(desk, caption, action):
    desk.run_script(PLACE % ("if (w.caption === %s) { %s }" % (json.dumps(caption), action)))


def kwin_windows(args):
    """Windows as the script sends them, top first, title bars in frames;
    moves, raising, minimising, full screen, maximising, another desktop and
    closing;
    the script is gone after the source ends."""
    def body(desk, windows):
        windows.open("a")
        windows.open("b")
        lister = Lister(desk, args.tool, "kwin")
        lister.wait("two windows", lambda ws: len(ws) == 2)
        for app_id, x, y in (("a", 100, 150), ("b", 600, 200)):
            kwin_each(desk, app_id, "w.frameGeometry = {x: %d, y: %d, width: 400, height: 300};" % (x, y))
        lister.wait("two windows, the last opened on top", lambda ws: [w["frame"] for w in shown(ws)] == [
            [600, 200, 1000, 500], [100, 150, 500, 450]] and all(w["titleBar"] and w["normal"] for w in ws))
        kwin_each(desk, "a", "w.frameGeometry = {x: 150, y: 180, width: 400, height: 300};")
        lister.wait("the moved window at 150,180", lambda ws: at(ws, 150, 180) is not None)
        kwin_each(desk, "a", "workspace.activeClient = w;")
        lister.wait("the raised window on top", lambda ws: ws[0]["frame"][:2] == [150, 180] and ws[0]["active"])
        kwin_each(desk, "a", "w.minimized = true;")
        lister.wait("the minimised window", lambda ws: at(ws, 150, 180) is not None and at(ws, 150, 180)["minimised"])
        kwin_each(desk, "b", "w.fullScreen = true;")
        lister.wait("the full-screen window", lambda ws: any(w["fullScreen"] and w["frame"] == [0, 0, 1280, 1024]
                                                           for w in ws))
        kwin_each(desk, "b", "w.fullScreen = false;")
        lister.wait("the window back from full screen", lambda ws: not any(w["fullScreen"] for w in ws))
        kwin_each(desk, "b", "w.setMaximize(true, true);")
        lister.wait("the maximised window", lambda ws: any(w["maximised"] for w in ws))
        kwin_each(desk, "b", "workspace.desktops = 2; w.desktop = 2;")
        lister.wait("a window on another desktop", lambda ws: any(w["elsewhere"] for w in ws))
        windows.close("a")
        lister.wait("the closed window gone", lambda ws: len(ws) == 1)
        if lister.stop() != 0:
            raise Failure(" murla_list_windows failed at its end")
        if script_loaded(desk):
            raise Failure(" the script is still loaded after the source ended")
    run_desktop(compositors.start_kwin, body)


def kwin_chord(args):
    """Ctrl+Shift+F12 held, which KWin repeats, is one chord."""
    def body(desk, windows):
        windows.open("perch")
        lister = Lister(desk, args.tool, "kwin")
        lister.wait("the window", lambda ws: len(ws) == 1)
        with kwin_input.FakeInput(desk.client_env()) as fake:
            keys = (kwin_input.KEY_LEFTCTRL, kwin_input.KEY_LEFTSHIFT, kwin_input.KEY_F12)
            fake.keys_down(*keys)
            lister.wait_chord()
            # Held well past KWin's repeat delay (600 ms), so that it repeats.
            time.sleep(1.5)
            fake.keys_up(*reversed(keys))
        # The script's calls come in order: every chord the held keys gave is
        # counted by the time the list shows the window moved after them.
        kwin_each(desk, "perch", "w.frameGeometry = {x: 50, y: 60, width: 400, height: 300};")
        lister.wait("the window moved", lambda ws: at(ws, 50, 60) is not None)
        if lister.chords != 1:
            raise Failure(" one held chord was reported %d times" % lister.chords)
        if lister.stop() != 0:
            raise Failure(" murla_list_windows failed at its end")
    run_desktop(lambda: compositors.start_kwin(open_restricted=True), body)


def script_loaded(desk):
    return desk.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.isScriptLoaded",
                     "murla-windows") == "(true,)"


def kwin_killed(args):
    """A killed program's script unloads itself once the program's bus name
    has gone; the next start loads it again."""
    def body(desk, windows):
        windows.open("perch")
        lister = Lister(desk, args.tool, "kwin")
        lister.wait("the window", lambda ws: len(ws) == 1)
        if not script_loaded(desk):
            raise Failure(" the script is not loaded while the source runs")
        lister.kill()
        end = time.monotonic() + WAIT
        while script_loaded(desk):
            if time.monotonic() > end:
                raise Failure(" the script stayed loaded after the program was killed")
            time.sleep(0.2)
        again = Lister(desk, args.tool, "kwin")
        again.wait("the window, after a new start", lambda ws: len(ws) == 1)
        if again.stop() != 0:
            raise Failure(" murla_list_windows failed at its end")
    run_desktop(compositors.start_kwin, body)


class SlowKWin:
    """A private session bus with slow_kwin.py on it, for a Lister."""

    def __init__(self, delay):
        self.dir = tempfile.mkdtemp(prefix="murla-w3-slow-kwin-")
        self.bus, address = compositors.start_session_bus(self.dir)
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, XDG_RUNTIME_DIR=self.dir)
        self.kwin = subprocess.Popen([PYTHON, os.path.join(HERE, "slow_kwin.py"), str(delay)], env=self.env,
                                     stdout=subprocess.PIPE, text=True)
        if self.kwin.stdout.readline().strip() != "ready":
            self.close()
            raise Failure(" the stand-in for KWin did not start")

    def client_env(self):
        return self.env

    def close(self):
        for proc in STARTED + [self.kwin, self.bus]:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def kwin_slow_script(args):
    """A script that KWin runs slowly (its first list 15 s after it was
    run, as on a loaded machine) is waited for while KWin answers, and the
    wait is said on stderr."""
    desk = SlowKWin(15)
    try:
        lister = Lister(desk, args.tool, "kwin")
        lister.wait("the first list", lambda ws: ws == [])
        with open(lister.log_path, errors="replace") as log:
            if "waiting while KWin answers" not in log.read():
                raise Failure(" stderr does not say that the source waits for the script")
        if lister.stop() != 0:
            raise Failure(" murla_list_windows failed at its end")
    finally:
        desk.close()


TESTS = {
    "sway_windows": sway_windows,
    "sway_chord": sway_chord,
    "sway_user_binding": sway_user_binding,
    "sway_unseen_binding": sway_unseen_binding,
    "sway_two_sources": sway_two_sources,
    "sway_slow_reply": sway_slow_reply,
    "kwin_windows": kwin_windows,
    "kwin_chord": kwin_chord,
    "kwin_killed": kwin_killed,
    "kwin_slow_script": kwin_slow_script,
}


def main():
    if sys.argv[1:] == ["--list"]:
        return outcome.list_tests(TESTS)
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, help="murla_list_windows")
    parser.add_argument("test", choices=sorted(TESTS))
    args = parser.parse_args()
    if not os.path.exists(args.tool):
        return outcome.skip("%s is not built" % args.tool)
    if not os.path.exists(PYTHON):
        return outcome.skip("%s (Debian's Python, with python3-gi) is not installed" % PYTHON)
    return outcome.report_outcome(args.test, lambda: TESTS[args.test](args))


if __name__ == "__main__":
    sys.exit(outcome.exit_code(main()))
