#!/usr/bin/env python3
"""End-to-end tests of the sound cues: the program plays through Wine's
PulseAudio driver into a private PulseAudio server with a null sink, parec
records the sink's monitor, and the recording is matched against the seven
clips (clip_match.py).

    sound_test.py --exe murla_scripted.exe --no-clip-exe murla_scripted_no_clip3.exe
                  --probe murla_probe.exe --spy menu_spy.exe --build-dir DIR TEST

The executables are test builds whose random draws follow the script in the
environment variable MURLA_DRAWS (src/testing/scripted_draws.h), so each
test picks the scenes and cues it needs. Exit code 77 means skipped (Wine,
Xvfb, PulseAudio, parec or numpy missing, or a program not built).
"""

import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "harness"))
import outcome  # noqa: E402
import run_e2e  # noqa: E402
import winesession  # noqa: E402
from checker import Checker, Failure  # noqa: E402
from outcome import SKIP, Skip  # noqa: E402
from sound import (BOX_TEXT, MASCOT, PERCH, SOUNDS_ON, FrameWatch, PulseServer, Recorder,  # noqa: E402
                   SoundSessionBase, check_switched_off_during_cue5, script, test_sound_cues, test_sound_off)
from winesession import Session  # noqa: E402

def go_first(pid):
    """Real-time round-robin scheduling (below PulseAudio's own) for the
    process's main thread and the threads it makes later (Wine's sound
    output threads among them): a nice value counts only against the
    processes of the same session, not against the other sessions that load
    the machine. Where that is not allowed, a nice value of -10."""
    try:
        os.sched_setscheduler(pid, os.SCHED_RR, os.sched_param(3))
    except OSError:
        with contextlib.suppress(OSError):
            os.setpriority(os.PRIO_PROCESS, pid, -10)


def wine_server(prefix):
    """The process id of the wineserver of the Wine prefix, or None."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                program = f.read().split(b"\0")[0]
            if not os.path.basename(program).startswith(b"wineserver"):
                continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() in env:
            return int(pid)
    return None


class SoundSession(SoundSessionBase):
    """A Wine session with sound: Wine's PulseAudio driver, pointed at a
    private server, and a recorder on it."""

    def __init__(self, session, args):
        self.session = session
        self.args = args
        self.pulse = PulseServer(os.path.join(session.dir, "pulse"))
        session.env.update(self.pulse.client_env())
        subprocess.run(winesession.wine_tool("wine") + ["reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Audio",
                                                        "/d", "pulse", "/f"],
                       env=session.env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        self.probe = session.probe()
        self.probe.cmd("window %d %d %d %d Окно" % PERCH)
        self.recorder = Recorder(self.pulse)
        self.frames = FrameWatch(session, args.source_dir)
        self.scenes_end = None

    def start(self, draws, config, exe=None):
        self.session.env["MURLA_DRAWS"] = draws
        self.frames.watch()
        mascot = self.session.start_mascot(config, exe=exe or self.args.exe)
        # On a busy machine the sound output underruns, and a clip that the
        # next cue cuts 100 ms later may not have started at all; the
        # program, the Wine server that serves its every call, and the
        # recorder go first, so that what is recorded is what was played.
        for pid in (mascot.pid, wine_server(self.session.prefix), self.recorder.proc.pid):
            if pid is not None:
                go_first(pid)

def test_sound_switch_off(sound, args, clips):
    """Switching sounds off while a clip plays lets it finish; later cues
    are silent, and the file says so."""
    import menu_support as ms
    c = Checker()
    spy = ms.Spy(sound.session, args.spy)
    scenes = ["cue 5", "cue 2", "cue 5"]
    sound.start(script(*scenes), SOUNDS_ON)
    run_e2e.mascot_at(sound.probe, *MASCOT, timeout_ms=30000)
    point = None
    deadline = time.monotonic() + 30
    while point is None and time.monotonic() < deadline:
        point = ms.figure_point(sound.session, *MASCOT)
    if point is None:
        raise Failure("the figure did not show on its perch")
    flipped = []

    def flip_when_cue5_plays():
        # Cue 5 comes with MURLA_B_4, the head leaning; give it 300 ms.
        if flipped or "MURLA_B_4" not in sound.frames.names():
            return
        shown = [t for name, t in sound.frames.seen if name == "MURLA_B_4"][0]
        if time.monotonic() - shown < 0.3:
            return
        seen = len(spy.menus())
        ms.click(sound.session, point[0], point[1], 3)
        menu = spy.wait_menu(seen + 1, timeout=5)
        if menu is None:
            raise Failure("a right-click on the figure opened no menu")
        ms.choose(sound.session, menu, ms.N4)
        flipped.append(time.monotonic())

    sound.watch_until(len(scenes) + 1, timeout=120, action=flip_when_cue5_plays)
    check_switched_off_during_cue5(c, sound, sound.recording(), clips, flipped)
    config = os.path.join(sound.session.app_dir, "config.ini")
    c.equal(ms.read_file(config) if os.path.exists(config) else None, b"[GENERAL]\r\nSoundsEnable=0\r\n",
            "config.ini")
    c.done()


def test_sound_missing_clip(sound, args, clips):
    """A build without MURLE_SOUND_3: the step that asks for cue 3 gives the
    error box, again on the next tick after OK, and nothing is heard."""
    import clip_match
    c = Checker()
    if not os.path.exists(args.no_clip_exe):
        raise Skip("%s not built (cmake --preset windows && cmake --build --preset windows)" % args.no_clip_exe)
    sound.start(script("cue 3"), SOUNDS_ON, exe=args.no_clip_exe)
    deadline = time.monotonic() + 60
    boxes = []
    probe = sound.probe
    while len(boxes) < 2 and time.monotonic() < deadline:
        sound.frames.poll()
        box = probe.cmd("box 50", timeout=30)
        if not box["found"]:
            continue
        boxes.append(box)
        probe.cmd("sleep 300")
        c.expect(probe.cmd("box_ok")["ok"], "the box closes on OK")
    rec = sound.recording()
    c.equal(len(boxes), 2, "error boxes: one, then another after OK")
    for i, box in enumerate(boxes):
        table = [("caption", box["title"], "Murlawin"), ("text", box["texts"], [BOX_TEXT]),
                 ("buttons", box["buttons"], ["OK"]), ("icons", box["icons"], 1)]
        for what, seen, wanted in table:
            c.equal(seen, wanted, "box %d %s" % (i + 1, what))
    names = sound.frames.names()
    c.expect(names[-1:] == ["MURLA_B_7"], "the step stops at the cue, before MURLA_B_8", names)
    loose, first = clip_match.unexplained(rec, [])
    c.equal(loose, 0, "sounding samples (first at %s)" % first)
    c.done()


TESTS = {
    "sound_cues": test_sound_cues,
    "sound_off": test_sound_off,
    "sound_switch_off": test_sound_switch_off,
    "sound_missing_clip": test_sound_missing_clip,
}


def main():
    if sys.argv[1:] == ["--list"]:
        return outcome.list_tests(TESTS)
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True, help="murla_scripted.exe")
    parser.add_argument("--no-clip-exe", default="", help="murla_scripted_no_clip3.exe")
    parser.add_argument("--probe", required=True)
    parser.add_argument("--spy", default="")
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))))
    parser.add_argument("test", choices=sorted(TESTS))
    args = parser.parse_args()
    for name in ("exe", "no_clip_exe", "probe", "build_dir", "source_dir"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    args.spy = os.path.abspath(args.spy) if args.spy else ""

    try:
        import numpy  # noqa: F401
        import clip_match
    except ImportError as e:
        return outcome.skip("%s (Debian: python3-numpy)" % e)
    for tool in ("pulseaudio", "parec"):
        if shutil.which(tool) is None:
            return outcome.skip("%s not installed (Debian: pulseaudio, pulseaudio-utils)" % tool)
    if run_e2e.missing_prerequisites(("wine", "wineboot", "wineserver", "Xvfb", "xdotool"), (args.exe, args.probe)):
        return SKIP
    clips = clip_match.load_clips(os.path.join(args.source_dir, "resources", "sounds"))

    work_root = os.path.join(args.build_dir, "e2e-work")
    os.makedirs(work_root, exist_ok=True)

    def run():
        template = winesession.ensure_template(os.path.join(args.build_dir, "wineprefix-template"))
        with Session(args.exe, args.probe, template, work_root=work_root, name=args.test) as session:
            sound = SoundSession(session, args)
            try:
                return TESTS[args.test](sound, args, clips)
            finally:
                sound.close()

    return outcome.report_outcome(args.test, run)


if __name__ == "__main__":
    sys.exit(outcome.exit_code(main()))
