#!/usr/bin/env python3
"""End-to-end tests of murla on headless GNOME Shell 43 with its extension
murla@murla enabled before the Shell starts, and native GTK 3 windows
(gtk_windows.py). The Shell is asked through the tests' own Eval (see
harness/compositors.py): where the figure's actor stands, the windows'
frames; input comes from Clutter's virtual devices.

    run_gnome.py --murla build/linux/src/x11/murla TEST
    run_gnome.py --list"""

import json
import os
import shutil
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "harness"))

import compositors  # noqa: E402
import desk_common  # noqa: E402
import frames  # noqa: E402
import outcome  # noqa: E402
from checker import Checker, Failure  # noqa: E402
from desk_common import GTK_PYTHON, DeskBase  # noqa: E402
from lineclient import LineClient  # noqa: E402

TAG = "murla-g"
EXTENSION = "murla@murla"
EXTENSION_DIR = os.path.join(SOURCE_DIR, "src", "wayland", "gnome")
PERCH_X, PERCH_LIFT = 30, 126  # the figure's place on a perch's frame
WAIT = 20.0
BTN_LEFT, BTN_RIGHT = 1, 3  # Clutter's button numbers

# The figure's actor: [shown, x, y, width, height, opacity], or null.
FIGURE_JS = ("(() => { const a = Main.layoutManager.uiGroup.get_children().find(a => a.name === 'murla-figure');"
             " return a ? [a.visible, a.x, a.y, a.width, a.height, a.opacity] : null; })()")


def window_js(title, action):
    """Runs `action` on the Meta.Window `w` of that title; gives its value."""
    return ("(() => { const w = global.get_window_actors().map(a => a.meta_window).find(w => w.title === %s);"
            " if (!w) return null; %s })()" % (json.dumps(title), action))


class Desktop(DeskBase):
    """Headless GNOME Shell with murla's extension, the GTK window helper and
    murla."""

    wait = WAIT

    def __init__(self, args, work, install=True, enable=True, disabled=False, shell_version=None):
        """The extension installed (or not), enabled or not, switched off by
        the user or not, and made for another GNOME (`shell_version`)."""
        self.args, self.work = args, work
        folder = EXTENSION_DIR
        if shell_version is not None:
            folder = os.path.join(work, "extension-for-%s" % shell_version)
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(EXTENSION_DIR, folder)
            with open(os.path.join(folder, "metadata.json")) as f:
                metadata = json.load(f)
            metadata["shell-version"] = [shell_version]
            with open(os.path.join(folder, "metadata.json"), "w") as f:
                json.dump(metadata, f)
        self.comp = compositors.start_gnome(tag=TAG, extensions={EXTENSION: folder} if install else {},
                                            program=args.murla, enable=None if enable else [],
                                            disabled=[EXTENSION] if disabled else [])
        self.env = self.comp.client_env()
        self.windows = LineClient([GTK_PYTHON, os.path.join(HERE, "gtk_windows.py")], self.env, work,
                                  os.path.join(work, "windows.log"))
        self.windows.name = "the GTK window helper"
        self.murla = None
        self.config = os.path.join(work, "config")
        # The virtual keyboard is made now: the first key of a keyboard made
        # just before it is lost.
        self.eval("(() => { const Clutter = imports.gi.Clutter;"
                  " const seat = Clutter.get_default_backend().get_default_seat();"
                  " global._murlaTestKeys = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);"
                  " return true; })()")

    def close(self):
        if self.murla is not None and self.murla.poll() is None:
            self.murla.kill()
            self.murla.wait(10)
        self.windows.close()
        self.comp.close()

    def eval(self, js):
        return self.comp.eval(js)

    def murla_env(self):
        return dict(self.env, XDG_CONFIG_HOME=self.config)

    def start_murla(self, config="[GENERAL]\nSoundsEnable=0\n", shell_settings=False):
        """Starts murla; with `shell_settings`, on the Shell's own settings
        (its config.ini then beside them)."""
        if shell_settings:
            self.config = self.comp.config
        os.makedirs(os.path.join(self.config, "murla"), exist_ok=True)
        with open(os.path.join(self.config, "murla", "config.ini"), "w") as f:
            f.write(config)
        env = self.murla_env()
        if shell_settings:
            env["GSETTINGS_BACKEND"] = "keyfile"
        self.launch_murla(env)

    # --- windows ---
    def open(self, title, frame):
        """A native window whose frame is moved to frame = [l, t, r, b] (its
        size is the Shell's, title bar included); gives the frame."""
        if not self.windows.cmd("open %s %d %d" % (title, frame[2] - frame[0], frame[3] - frame[1]))["ok"]:
            raise Failure("the helper did not open %s" % title)
        return self.place(title, frame[0], frame[1])

    def frame(self, title):
        return self.eval(window_js(title, "const r = w.get_frame_rect();"
                                          " return [r.x, r.y, r.x + r.width, r.y + r.height];"))

    def place(self, title, x, y):
        self.wait_for(lambda: (self.frame(title) or [0, 0, 0, 0])[2] > 0, "%s has a frame" % title)
        self.eval(window_js(title, "w.move_frame(true, %d, %d); return true;" % (x, y)))
        self.wait_for(lambda: self.frame(title)[:2] == [x, y], "%s stands at %d,%d" % (title, x, y))
        return self.frame(title)

    def on_window(self, title, action):
        self.eval(window_js(title, action + " return true;"))

    # --- the figure ---
    def figure(self):
        """The figure's top-left corner as the Shell shows it, or None."""
        actor = self.eval(FIGURE_JS)
        return (round(actor[1]), round(actor[2])) if actor and actor[0] else None

    # --- input, through the Shell's virtual devices ---
    def move(self, x, y):
        """Moves the pointer to (x, y) and waits until the Shell has the
        actor under it (a press sent with the move may reach the window that
        had the pointer before)."""
        self.eval("(() => { const Clutter = imports.gi.Clutter; const seat = Clutter.get_default_backend()"
                  ".get_default_seat(); if (!global._murlaTestPointer) global._murlaTestPointer ="
                  " seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);"
                  " global._murlaTestPointer.notify_absolute_motion(GLib.get_monotonic_time(), %d, %d);"
                  " return true; })()" % (x, y))
        self.wait_for(lambda: self.eval(
            "(() => { const Clutter = imports.gi.Clutter; const seat = Clutter.get_default_backend()"
            ".get_default_seat(); const [px, py] = global.get_pointer(); return px === %d && py === %d &&"
            " global.stage.get_device_actor(seat.get_pointer(), null) ==="
            " global.stage.get_actor_at_pos(Clutter.PickMode.REACTIVE, %d, %d); })()" % (x, y, x, y)),
            "the pointer at %d,%d" % (x, y))

    def click(self, x, y, button=BTN_LEFT):
        self.move(x, y)
        self.eval("(() => { const Clutter = imports.gi.Clutter; const p = global._murlaTestPointer;"
                  " const t = GLib.get_monotonic_time();"
                  " p.notify_button(t, %d, Clutter.ButtonState.PRESSED);"
                  " p.notify_button(t + 1000, %d, Clutter.ButtonState.RELEASED); return true; })()"
                  % (button, button))

    def key(self, name):
        """Presses and releases one key (Clutter's name: Escape) on the
        Shell's virtual keyboard."""
        self.eval("(() => { const Clutter = imports.gi.Clutter;"
                  " const k = global._murlaTestKeys; const t = GLib.get_monotonic_time();"
                  " k.notify_keyval(t, Clutter.KEY_%s, Clutter.KeyState.PRESSED);"
                  " k.notify_keyval(t + 1000, Clutter.KEY_%s, Clutter.KeyState.RELEASED); return true; })()"
                  % (name, name))

    def chord(self):
        """Ctrl+Shift+F12 from a virtual keyboard (which the Shell does not
        repeat: the repeats' rule is ChordPresses', tested on its own)."""
        self.eval("(() => { const Clutter = imports.gi.Clutter;"
                  " const k = global._murlaTestKeys; const t = GLib.get_monotonic_time();"
                  " k.notify_keyval(t, Clutter.KEY_Control_L, Clutter.KeyState.PRESSED);"
                  " k.notify_keyval(t, Clutter.KEY_Shift_L, Clutter.KeyState.PRESSED);"
                  " k.notify_keyval(t, Clutter.KEY_F12, Clutter.KeyState.PRESSED); return true; })()")
        self.eval("(() => { const Clutter = imports.gi.Clutter; const k = global._murlaTestKeys;"
                  " const t = GLib.get_monotonic_time();"
                  " k.notify_keyval(t, Clutter.KEY_F12, Clutter.KeyState.RELEASED);"
                  " k.notify_keyval(t, Clutter.KEY_Shift_L, Clutter.KeyState.RELEASED);"
                  " k.notify_keyval(t, Clutter.KEY_Control_L, Clutter.KeyState.RELEASED); return true; })()")


def on_frame(frame):
    return (max(frame[0], 0) + PERCH_X, frame[1] - PERCH_LIFT)


def expect_on(c, desk, frame, what):
    seen, ok = desk.wait_figure(on_frame(frame))
    c.expect(ok, "%s: the figure at %s" % (what, on_frame(frame)), seen)


def legs_pixel():
    return frames.body_pixel(SOURCE_DIR, rows=range(PERCH_LIFT + 40, 195), centre=(30, PERCH_LIFT + 50))


# --- the tests -----------------------------------------------------------------

LAYERS_JS = ("(() => { const all = Main.layoutManager.uiGroup.get_children();"
             " const at = a => all.indexOf(a); const l = Main.layoutManager;"
             " return [at(global.window_group), at(all.find(a => a.name === 'murla-figure')), at(l.overviewGroup),"
             " at(l.screenShieldGroup), at(l.panelBox), at(Main.messageTray), at(l.modalDialogGroup)]; })()")


def test_follow(desk):
    """The figure sits on the top native window and follows its moves; one
    line on stderr names the extension. It lies above the windows and below
    the overview, the lock screen, the panel, the notifications and the
    Shell's dialogs."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    windows, figure, *above = desk.eval(LAYERS_JS)
    c.expect(windows < figure and all(figure < layer for layer in above), "the figure's layer",
             [windows, figure, above])
    for x, y in [(200, 300), (600, 500), (40, 200)]:
        expect_on(c, desk, desk.place("Perch", x, y), "the perch moved to %d,%d" % (x, y))
    lines = [line for line in desk.murla_stderr().splitlines() if line.startswith("murla: on Wayland")]
    c.equal(len(lines), 1, "the start line on stderr")
    c.expect(lines and "GNOME Shell extension" in lines[0], "it names the extension", lines)
    c.done()


def test_perch_changes(desk):
    """The figure moves to a window raised above its perch, leaves a window
    minimised or closed, steps aside while a window is full screen and comes
    back after."""
    c = Checker()
    lower = desk.open("Lower", [200, 500, 900, 900])
    upper = desk.open("Upper", [400, 250, 1000, 600])
    desk.start_murla()
    expect_on(c, desk, upper, "on the upper window")
    desk.on_window("Lower", "w.activate(global.get_current_time());")
    expect_on(c, desk, lower, "the lower window raised")
    desk.on_window("Lower", "w.minimize();")
    expect_on(c, desk, upper, "the lower window minimised")
    desk.on_window("Upper", "w.make_fullscreen();")
    seen, ok = desk.wait_figure(None)
    c.expect(ok, "hidden while a window is full screen", seen)
    desk.on_window("Upper", "w.unmake_fullscreen();")
    upper = desk.place("Upper", upper[0], upper[1])
    expect_on(c, desk, upper, "back after full screen")
    desk.on_window("Lower", "w.unminimize(); w.activate(global.get_current_time());")
    expect_on(c, desk, desk.frame("Lower"), "the lower window shown again")
    desk.windows.cmd("close Lower")
    expect_on(c, desk, upper, "the lower window closed")
    c.done()


WORKSPACE_JS = ("(() => { const ws = global.workspace_manager.get_workspace_by_index(%d);"
                " ws.activate(global.get_current_time()); return true; })()")


def test_workspaces(desk):
    """The figure belongs to its perch's workspace: it hides when another
    workspace is shown or the perch goes to another one (or is minimised),
    and comes back with the perch."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    active = "global.workspace_manager.get_active_workspace_index()"
    for step, js, shown in [
            ("workspace 2 shown", WORKSPACE_JS % 1, False),
            ("workspace 1 shown again", WORKSPACE_JS % 0, True),
            ("the perch moved to workspace 2", window_js("Perch", "w.change_workspace_by_index(1, false);"
                                                                   " return true;"), False),
            ("workspace 2 shown, with the perch", WORKSPACE_JS % 1, True),
            ("the perch minimised", window_js("Perch", "w.minimize(); return true;"), False),
            ("the perch shown again", window_js("Perch", "w.unminimize(); return true;"), True)]:
        desk.eval(js)
        if shown:
            expect_on(c, desk, desk.frame("Perch"), step)
        else:
            seen, ok = desk.wait_figure(None)
            c.expect(ok, "%s: the figure hidden (workspace %s)" % (step, desk.eval(active)), seen)
    c.done()


def test_clicks(desk):
    """A click beside the figure, in its rectangle, reaches the native window
    below; a click on the figure does not."""
    c = Checker()
    frame = desk.open("Below", [300, 400, 900, 800])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    left, top = on_frame(frame)
    body_x, body_y = legs_pixel()
    empty = (left + 200, top + 230)
    desk.click(*empty)
    desk.wait_for(lambda: len(desk.windows.cmd("presses Below")["presses"]) == 1, "the click reaches the window")
    desk.click(left + body_x, top + body_y)
    desk.click(*empty)
    desk.wait_for(lambda: len(desk.windows.cmd("presses Below")["presses"]) >= 2, "the second click arrives")
    c.equal(len(desk.windows.cmd("presses Below")["presses"]), 2, "presses the window had")
    c.done()


MENU_JS = ("global.get_window_actors().map(a => a.meta_window).filter(w => w.get_pid() === %d &&"
           " [imports.gi.Meta.WindowType.POPUP_MENU, imports.gi.Meta.WindowType.DROPDOWN_MENU]"
           ".includes(w.get_window_type()))"
           ".map(w => { const r = w.get_frame_rect(); return [r.x, r.y, r.x + r.width, r.y + r.height]; })")


def open_menu(c, desk, frame):
    """Right-clicks the figure on `frame`; gives the click's point and the
    menu's frame [l, t, r, b] once it shows."""
    left, top = on_frame(frame)
    body_x, body_y = legs_pixel()
    at = (left + body_x, top + body_y)
    desk.click(*at, button=BTN_RIGHT)
    menus = []

    def menu_shown():
        menus[:] = desk.eval(MENU_JS % desk.murla.pid)
        return bool(menus)

    desk.wait_for(menu_shown, "murla's menu opens")
    return at, menus[0]


def test_menu(desk):
    """A right-click on the figure opens murla's menu at the click; its last
    item, Close, closes murla."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    at, menu = open_menu(c, desk, frame)
    # The menu's X11 window includes the few pixels of its shadow.
    c.expect(0 <= at[0] - menu[0] <= 8 and 0 <= at[1] - menu[1] <= 8, "the menu's corner at the click", menu)
    desk.click((menu[0] + menu[2]) // 2, menu[3] - 12)
    c.equal(desk.murla_exit(), 0, "murla's exit code after Close")
    c.done()


def test_menu_dismissed(desk):
    """The menu closes, as menus do, on Escape while the native window below
    has the keyboard, and on a click outside it (on that window, or on the
    empty desktop); murla runs on."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    for how, dismiss in [("Escape", lambda: desk.key("Escape")),
                         ("a click on the window below", lambda: desk.click(700, 650)),
                         ("a click on the desktop", lambda: desk.click(1100, 900))]:
        desk.on_window("Perch", "w.activate(global.get_current_time());")
        open_menu(c, desk, frame)
        dismiss()
        try:
            desk.wait_for(lambda: not desk.eval(MENU_JS % desk.murla.pid), "the menu closes on %s" % how)
        except Failure as failure:
            c.expect(False, str(failure))
            desk.key("Escape")
            break
    c.equal(desk.murla_exit(timeout=1), None, "murla runs on")
    expect_on(c, desk, frame, "the figure after the menu")
    c.done()


def test_chord(desk):
    """Ctrl+Shift+F12 closes murla while a native window has the focus."""
    c = Checker()
    frame = desk.open("Focused", [300, 400, 800, 700])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    desk.on_window("Focused", "w.activate(global.get_current_time());")
    desk.chord()
    c.equal(desk.murla_exit(), 0, "murla's exit code after the chord")
    c.done()


def test_no_figure_left(desk):
    """No figure stays on screen after murla exits, nor after it is killed;
    the extension refuses others' calls."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    for how in ("exits", "is killed"):
        desk.start_murla()
        expect_on(c, desk, frame, "at start, before murla %s" % how)
        desk.murla.send_signal(signal.SIGTERM if how == "exits" else signal.SIGKILL)
        desk.murla.wait(WAIT)
        seen, ok = desk.wait_figure(None)
        c.expect(ok, "no figure after murla %s" % how, seen)
    # A call from another connection is refused, and the Shell goes on.
    stranger = subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                               "/org/murla/Figure", "--method", "org.murla.Figure.Show", "1", "0", "0", "1.0", "255"],
                              env=desk.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
    c.expect(stranger.returncode != 0 and "not the attached program" in stranger.stderr, "a stranger refused",
             stranger.stderr)
    c.equal(desk.figure(), None, "no figure after the stranger's call")
    c.done()


def stranger(desk, what):
    """figure_caller.py's calls as a stranger: [[method, error name], ...]."""
    done = subprocess.run([GTK_PYTHON, os.path.join(HERE, "figure_caller.py"), what], env=desk.env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
    if done.returncode != 0:
        raise Failure("figure_caller.py %s: %s" % (what, done.stderr.strip()[-500:]))
    return [[method, error] for method, error, _ in json.loads(done.stdout)]


ERROR = "org.murla.Figure.Error."


def run_second_murla(desk, env):
    """Runs another murla; gives its exit status ("still running" when it
    did not end) and what it said."""
    log_path = os.path.join(desk.work, "second-murla.log")
    with open(log_path, "wb") as log:
        second = subprocess.Popen([desk.args.murla], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=log)
    try:
        code = second.wait(WAIT)
    except subprocess.TimeoutExpired:
        code = "still running"
        second.kill()
        second.wait(WAIT)
    with open(log_path, errors="replace") as f:
        return code, f.read()


def test_one_program(desk):
    """Only the murla installed beside the extension attaches, one at a
    time: while murla is attached, a stranger's Attach, its 2048x2048 frame
    and its Show are refused, and so is a second murla (one that the
    session's lock does not keep out included), which says so and exits;
    murla stays shown and working (it follows its perch, and the chord still
    reaches it)."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla()
    expect_on(c, desk, frame, "at start")
    c.equal(stranger(desk, "takeover"), [["Attach", ERROR + "NotTheProgram"], ["AddFrame", ERROR + "NotAttached"],
                                         ["Show", ERROR + "NotAttached"]], "a stranger's calls refused")
    c.equal(desk.figure(), on_frame(frame), "murla's figure after the stranger's calls")
    actor = desk.eval(FIGURE_JS)
    c.equal(actor and actor[3:5], [250, 250], "the figure's size after the stranger's calls")
    # A second murla: the session's lock stops it; from another runtime
    # folder the lock does not see it, and the extension refuses it itself.
    other_runtime = os.path.join(desk.work, "other-runtime")
    os.makedirs(other_runtime, mode=0o700, exist_ok=True)
    for how, env, said in [("in the same session", desk.murla_env(), "murla runs already in this session"),
                           ("unseen by the session's lock", dict(desk.murla_env(), XDG_RUNTIME_DIR=other_runtime),
                            "another murla is running")]:
        code, text = run_second_murla(desk, env)
        c.equal(code, 1, "a second murla %s: its exit status" % how)
        c.expect(said in text and "falling back" not in text, "a second murla %s says why" % how, text)
    expect_on(c, desk, desk.place("Perch", 200, 300), "murla follows its perch after the others")
    c.expect("murla: the GNOME Shell extension:" not in desk.murla_stderr(), "murla kept its frames",
             desk.murla_stderr())
    desk.on_window("Perch", "w.activate(global.get_current_time());")
    desk.chord()
    c.equal(desk.murla_exit(), 0, "the chord closes murla")
    c.done()


def test_fade(desk):
    """With fading on, the figure fades while the pointer rests on it (the
    extension tells murla of the pointer on the figure's pixels) and comes
    back when it leaves."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla("[GENERAL]\nSoundsEnable=0\nAlphaBlending=1\n")
    expect_on(c, desk, frame, "at start")
    left, top = on_frame(frame)
    opacity = lambda: desk.eval(FIGURE_JS)[5]  # noqa: E731
    c.equal(opacity(), 255, "the figure's opacity before the pointer comes")
    body_x, body_y = legs_pixel()
    desk.move(left + body_x, top + body_y)
    try:
        desk.wait_for(lambda: opacity() < 255, "the figure fades under the pointer")
        desk.move(left + 200, top + 240)
        desk.wait_for(lambda: opacity() == 255, "the figure comes back when the pointer leaves", timeout=30)
    except Failure as failure:
        c.expect(False, str(failure))
    c.done()


WINDOWS_OF_JS = ("global.get_window_actors().map(a => a.meta_window).filter(w => w.get_pid() === %d)"
                 ".map(w => w.title)")
DIALOG_TITLE = "Мурла / Murla"
FIGURE_TITLE = "Мурла"  # the X11 figure's window


def test_first_start(desk):
    """With the extension installed while the Shell runs (so not loaded
    until the next login), murla enables it for that login, says so once in
    a dialog, and meanwhile falls back to X11; a second start asks no more."""
    c = Checker()
    desk.comp.install_extension(EXTENSION, EXTENSION_DIR)
    for run in ("first", "second"):
        desk.start_murla(shell_settings=True)
        titles = []

        def shown(title):
            titles[:] = desk.eval(WINDOWS_OF_JS % desk.murla.pid)
            return title in titles

        if run == "first":
            desk.wait_for(lambda: shown(DIALOG_TITLE), "the dialog")
            c.expect(EXTENSION in desk.eval("global.settings.get_strv('enabled-extensions')"),
                     "the extension enabled for the next login")
            desk.eval(window_js(DIALOG_TITLE, "w.delete(global.get_current_time()); return true;"))
        desk.wait_for(lambda: shown(FIGURE_TITLE), "the %s start falls back to the X11 figure" % run)
        c.expect(DIALOG_TITLE not in titles, "no dialog beside the figure at the %s start" % run, titles)
        c.expect("falling back to X11" in desk.murla_stderr(), "the fallback said at the %s start" % run)
        desk.murla.terminate()
        desk.murla.wait(WAIT)
    c.done()


def murla_windows(desk):
    return desk.eval(WINDOWS_OF_JS % desk.murla.pid)


SETTINGS_JS = "[global.settings.get_strv('enabled-extensions'), global.settings.get_strv('disabled-extensions')]"
STATE_JS = "(Main.extensionManager.lookup('murla@murla') || {state: 0}).state"


def expect_fallback(c, desk, said, what):
    """murla says `said` in its one line at once, and runs on X11: no
    dialog, and the extension's settings and state as they were."""
    before = [desk.eval(SETTINGS_JS), desk.eval(STATE_JS)]
    desk.start_murla(shell_settings=True)
    try:
        desk.wait_for(lambda: "falling back to X11" in desk.murla_stderr(), "%s: murla says why" % what)
        desk.wait_for(lambda: FIGURE_TITLE in murla_windows(desk), "%s: the X11 figure" % what)
    except Failure as failure:
        c.expect(False, str(failure), murla_windows(desk))
    lines = desk.murla_stderr().splitlines()
    c.expect(len(lines) == 1 and said in lines[0], "%s: one line that says %r" % (what, said), lines)
    c.expect(DIALOG_TITLE not in murla_windows(desk), "%s: no dialog" % what, murla_windows(desk))
    c.equal([desk.eval(SETTINGS_JS), desk.eval(STATE_JS)], before, "%s: the extension as it was" % what)
    desk.murla.terminate()
    desk.murla.wait(WAIT)


# The extension does not take murla: how the Shell is set up, what murla
# says. In each, murla says so at once, runs on X11, shows no dialog and
# leaves the extension as it is.
STATE_CASES = {
    "gnome.not_installed": ({"install": False}, "murla@murla is not installed"),
    "gnome.out_of_date": ({"shell_version": "42"}, "murla@murla is out of date for GNOME Shell 43"),
    "gnome.switched_off": ({"enable": False, "disabled": True}, "murla@murla is switched off"),
}


def test_extension_state(desk):
    """murla tells why its extension does not take it (not installed, out of
    date for this GNOME, switched off by the user), at once, in its own
    line; it falls back to X11 and leaves the extension as it is."""
    c = Checker()
    expect_fallback(c, desk, STATE_CASES[desk.args.test][1], desk.args.test)
    c.done()


def test_enabled_at_first_start(desk):
    """An extension the Shell has but nobody enabled: murla's first start
    enables it and runs on it. Once the user has switched it off, murla
    keeps it off, says so and runs on X11."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.start_murla(shell_settings=True)
    expect_on(c, desk, frame, "the first start, with the extension it enabled")
    c.expect(EXTENSION in desk.eval(SETTINGS_JS)[0], "enabled", desk.eval(SETTINGS_JS))
    desk.murla.terminate()
    c.equal(desk.murla_exit(), 0, "murla's exit")
    desk.eval("Main.extensionManager.disableExtension('murla@murla')")
    desk.wait_for(lambda: desk.eval(STATE_JS) == 2, "the user switches the extension off")
    expect_fallback(c, desk, "murla@murla is switched off", "after the user's off")
    c.done()


def test_chord_taken(desk):
    """Another shortcut holds Ctrl+Shift+F12: the extension refuses murla,
    which says why and runs on X11. With the keys free, the next start
    attaches."""
    c = Checker()
    frame = desk.open("Perch", [300, 400, 800, 700])
    desk.eval("(() => { global._murlaTestGrab = global.display.grab_accelerator('<Control><Shift>F12',"
              " imports.gi.Meta.KeyBindingFlags.NONE); return global._murlaTestGrab > 0; })()")
    expect_fallback(c, desk, "another GNOME shortcut holds Ctrl+Shift+F12", "with the chord taken")
    desk.eval("global.display.ungrab_accelerator(global._murlaTestGrab)")
    desk.start_murla(shell_settings=True)
    expect_on(c, desk, frame, "with the chord free")
    c.done()


TESTS = {"gnome." + name: test for name, test in [
    ("follow", test_follow), ("perch_changes", test_perch_changes), ("clicks", test_clicks),
    ("menu", test_menu), ("chord", test_chord), ("no_figure_left", test_no_figure_left),
    ("fade", test_fade), ("first_start", test_first_start), ("one_program", test_one_program),
    ("workspaces", test_workspaces), ("menu_dismissed", test_menu_dismissed),
    ("enabled_at_first_start", test_enabled_at_first_start), ("chord_taken", test_chord_taken)]}
TESTS.update({name: test_extension_state for name in STATE_CASES})
SETUPS = {name: setup for name, (setup, _) in STATE_CASES.items()}
SETUPS.update({"gnome.first_start": {"install": False}, "gnome.enabled_at_first_start": {"enable": False}})


def main():
    return desk_common.main(TESTS, "gnome-", lambda args, work: Desktop(args, work, **SETUPS.get(args.test, {})))


if __name__ == "__main__":
    sys.exit(outcome.exit_code(main()))
