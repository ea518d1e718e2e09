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
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_e2e  # noqa: E402
import winesession  # noqa: E402
from run_e2e import Checker, Failure  # noqa: E402
from winesession import SKIP, Session, Skip  # noqa: E402

RATE = 44100
PERCH = (300, 400, 500, 300)
MASCOT = (330, 274)          # where the mascot sits on PERCH
ROWS = 126                   # the figure's rows above the perch
AFTER_SCENES = 2.5           # seconds of the recording kept after the scenes' end
SOUNDS_ON = "[GENERAL]\nSoundsEnable=1\n"
SOUNDS_OFF = "[GENERAL]\nSoundsEnable=0\n"
BOX_TEXT = "Ресурс \"MURLE_SOUND_3\" не найден!"

# Draw scripts, one scene each, starting where the idle loop draws at 0,2
# (r15: 0 keeps the blink short) and 0,3 (r3000: 0 holds the rest frame
# 3.5 s; then r80 chooses the scene). The numbers after that are the scene's
# own draws, in the order the animation script takes them.
SCENE = {
    # 1,2: r4 (0 cue 2, 1 cue 5, 2 none), r2000
    "cue 2": "0 0 0  0 0",
    "lick, no cue": "0 0 0  2 0",
    # 2,2: r4, r2000
    "cue 5": "0 0 9  1 0",
    # 3,2: r2 (0 cue 7), r2000, r6 (0 animation 4, 1 animation 5, 2 idle)
    "cue 7": "0 0 19  0 0 2",
    # ... 4,1: r3 (2 cue 7); 4,2: cue 3, r2000
    "cue 3": "0 0 19  1 0 0  0  0",
    "cue 7 cut by cue 3": "0 0 19  1 0 0  2  0",
    # ... 5,1: r5 (0 cue 1, 1 cue 6); 5,2: cue 4; 5,6: r2000
    "cue 1 cut by cue 4": "0 0 19  1 0 1  0  0",
    "cue 6 cut by cue 4": "0 0 19  1 0 1  1  0",
}


def script(*scenes):
    return "\n".join("%s  # %s" % (SCENE[name], name) for name in scenes) + "\n"


class PulseServer:
    """A private PulseAudio with one null sink, "cap", whose monitor
    records what plays; its socket and runtime files live in `folder`."""

    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.socket = os.path.join(folder, "native")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=folder, PULSE_RUNTIME_PATH=folder, HOME=folder,
                        PULSE_SERVER="unix:" + self.socket)
        self.env.pop("DISPLAY", None)
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--high-priority=yes",
             "--realtime=yes",
             "--use-pid-file=no", "--load=module-null-sink sink_name=cap",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + self.socket],
            env=self.env, stdout=open(os.path.join(folder, "pulseaudio.log"), "wb"), stderr=subprocess.STDOUT)
        end = time.monotonic() + 20
        while not os.path.exists(self.socket):
            if self.proc.poll() is not None or time.monotonic() > end:
                raise Failure("PulseAudio did not start (see %s)" % os.path.join(folder, "pulseaudio.log"))
            time.sleep(0.05)

    def client_env(self):
        return {k: self.env[k] for k in ("XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_SERVER")}

    def close(self):
        winesession.end_process(self.proc)


class Recorder:
    """parec on the null sink's monitor, read by a thread that notes when
    each piece arrives, so that a sample's index can be turned into the
    time it played."""

    def __init__(self, pulse):
        self.proc = subprocess.Popen(["parec", "-d", "cap.monitor", "--raw", "--format=s16le", "--rate=%d" % RATE,
                                      "--channels=2", "--latency-msec=20"], env=pulse.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.data = bytearray()
        self.start = None  # the time of sample 0
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 65536)
            now = time.monotonic()
            if not chunk:
                return
            self.data += chunk
            # No sample can have played later than it arrived.
            begin = now - len(self.data) / 4 / RATE
            self.start = begin if self.start is None else min(self.start, begin)

    def time_of(self, sample):
        return self.start + sample / RATE

    def sample_at(self, moment):
        return int((moment - self.start) * RATE)

    def stop(self):
        """Ends parec; gives the recording as mono samples."""
        winesession.end_process(self.proc)
        self.thread.join(5)
        import numpy as np
        data = np.frombuffer(bytes(self.data[:len(self.data) // 4 * 4]), "<i2").reshape(-1, 2)
        return data.mean(axis=1)


class FrameWatch:
    """Which frame the screen shows, read a few hundred times a second; a
    list of (frame name or "?", time it first showed). Read by poll(), or,
    once watch() has been called, by a thread of its own until close()."""

    def __init__(self, session, source_dir):
        import xgrab
        self.screen = xgrab.Screen(session.display)
        self.expected = {run_e2e.frame_on_black(source_dir, name, ROWS): name for name in run_e2e.FRAMES}
        self.seen = []
        self._last = None
        self._thread = None
        self._stop = threading.Event()

    def _look(self):
        image = self.screen.grab(MASCOT[0], MASCOT[1], 61, ROWS)
        if image != self._last:
            self._last = image
            self.seen.append((self.expected.get(image, "?"), time.monotonic()))

    def poll(self):
        """Looks once, unless the watch's own thread does the looking."""
        if self._thread is None:
            self._look()

    def watch(self):
        """Looks from now on in a thread of its own, whatever the test does
        meanwhile (waits on a probe, a menu): started with the program, the
        watch sees every frame from the first."""
        def run():
            # The first blink's frames last 160 ms: ahead of a busy machine's
            # other work, the watch does not miss them.
            with contextlib.suppress(OSError):
                os.setpriority(os.PRIO_PROCESS, threading.get_native_id(), -10)
            while not self._stop.is_set():
                self._look()
                time.sleep(0.002)
        self._thread = threading.Thread(target=run, daemon=True)
        self._thread.start()

    def names(self):
        return [name for name, _ in list(self.seen) if name != "?"]

    def names_until(self, moment=None):
        """The frames shown up to that moment (all when None), each once
        while it stays (a menu over the figure shows as an unknown image
        for a while)."""
        names = [name for name, t in list(self.seen) if name != "?" and (moment is None or t <= moment)]
        return [name for i, name in enumerate(names) if i == 0 or names[i - 1] != name]

    def rest_times(self):
        """When the rest frame (MURLA_A_1) came back: the end of each blink,
        with which the idle animation ends and every scene after it. The
        first frame seen does not count: the window may show MURLA_A_1 from
        its creation, before the first blink."""
        seen = [(name, t) for name, t in list(self.seen) if name != "?"]
        return [t for i, (name, t) in enumerate(seen) if name == "MURLA_A_1" and i > 0 and seen[i - 1][0] != name]

    def rests(self):
        """How often the rest frame has come back after a blink."""
        return len(self.rest_times())

    def close(self):
        if self._thread is not None:
            self._stop.set()
            self._thread.join(5)
        self.screen.close()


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


class SoundSession:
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
        self.probe.cmd("perch %d %d %d %d Окно" % PERCH)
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

    def watch_until(self, rests, timeout, action=None):
        """Waits until the rest frame has come back `rests` times (the first
        blink, then every scene of a script ends with it), calling action()
        meanwhile; then a little longer for the last sounds. The script then
        starts again: what comes after the scenes' end (scenes_end) is left
        out of the checks, however late the watch stops."""
        end = time.monotonic() + timeout
        while self.frames.rests() < rests:
            if time.monotonic() > end:
                raise Failure("the scenes did not all run within %d s; frames: %s"
                              % (timeout, " ".join(self.frames.names())))
            if self.session.mascot.poll() is not None:
                raise Failure("the program ended")
            self.frames.poll()
            if action is not None:
                action()
            time.sleep(0.002)
        self.scenes_end = self.frames.rest_times()[rests - 1]
        tail = time.monotonic() + 0.5
        while time.monotonic() < tail:
            self.frames.poll()
            time.sleep(0.002)

    def scene_frames(self):
        """The frames shown until the scenes' end."""
        return self.frames.names_until(self.scenes_end)

    def recording(self):
        """What the recorder heard, up to AFTER_SCENES after the scenes' end
        (when watch_until gave one): every cue of the scenes comes at least
        2.5 s before it, and the next cue, of the script started again, at
        least 3.5 s after it."""
        samples = self.recorder.stop()
        if self.scenes_end is not None and self.recorder.start is not None:
            samples = samples[:max(0, self.recorder.sample_at(self.scenes_end + AFTER_SCENES))]
        return samples

    def close(self):
        with contextlib.suppress(Exception):
            self.frames.close()
        with contextlib.suppress(Exception):
            self.recorder.stop()
        self.pulse.close()


def describe(heard):
    return ", ".join(repr(h) for h in heard) or "nothing"


def save_recording(session, args, name, samples):
    """Keeps the recording as a WAV in the build folder, to listen to."""
    import wave
    import numpy as np
    pcm = np.repeat(samples.astype("<i2")[:, None], 2, axis=1).tobytes()
    with wave.open(os.path.join(args.build_dir, "e2e-sound-%s.wav" % name), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm)


# --- Tests -------------------------------------------------------------------------


def test_sound_cues(sound, args, clips):
    """Every cue is heard as its own clip: whole where the next step comes
    later than the clip's end, cut by the next cue where that comes first;
    the frames go on changing while a clip plays."""
    import clip_match
    c = Checker()
    scenes = ["cue 2", "cue 5", "cue 7", "cue 3", "cue 1 cut by cue 4", "cue 6 cut by cue 4",
              "cue 7 cut by cue 3"]
    sound.start(script(*scenes), SOUNDS_ON)
    sound.watch_until(len(scenes) + 1, timeout=150)
    rec = sound.recording()
    save_recording(sound.session, args, "cues", rec)
    heard = clip_match.find_clips(rec, clips)
    print("heard: " + describe(heard))
    print("samples lost as each clip's output started: %s" % [clip_match.start_loss(rec, h) for h in heard])

    # cue, heard whole, the cue of the next step, 100 ms later. Cues 1 and 6
    # are over by then; cue 7 is cut.
    wanted = [(2, True, None), (5, True, None), (7, True, None), (3, True, None), (1, True, 4), (4, True, None),
              (6, True, 4), (4, True, None), (7, False, 3), (3, True, None)]
    c.equal([(h.number, h.whole) for h in heard], [(n, whole) for n, whole, _ in wanted],
            "the clips heard, in order, and whether whole")
    loose, first = clip_match.unexplained(rec, heard)
    c.equal(loose, 0, "sounding samples that are none of the clips (first at %s)" % first)
    if [h.number for h in heard] == [n for n, _, _ in wanted]:
        for h, following, (_, whole, cutter) in zip(heard, heard[1:] + [None], wanted):
            if cutter is None:
                continue
            # The next step's cue comes just over 100 ms after this one.
            after_ms = (following.start - h.start) * 1000 / RATE
            gap_ms = (following.start + following.clip.lead - h.heard_end) * 1000 / RATE
            print("cue %d, then cue %d %.0f ms later; %.0f ms of silence between" % (h.number, cutter, after_ms, gap_ms))
            c.expect(60 <= after_ms <= 400, "cue %d comes about 100 ms after cue %d" % (cutter, h.number),
                     "%.0f ms" % after_ms)
            if not whole:
                # Cut: it stops when the new one comes in, and they do not mix.
                c.expect(-1 <= gap_ms <= 120, "cue %d stops when cue %d comes in" % (h.number, cutter),
                         "%.0f ms" % gap_ms)
        # Cue 4 plays 0.48 s while the startle flickers every 100 ms: the
        # frames change under it (were the clip played before the step went
        # on, they would come only after it).
        for h in heard:
            if h.number != 4:
                continue
            begin = sound.recorder.time_of(h.start + h.clip.lead)
            end = sound.recorder.time_of(h.heard_end)
            changes = [name for name, t in sound.frames.seen if begin < t < end]
            print("frames while cue 4 played: %s" % " ".join(changes))
            c.expect(len(changes) >= 3, "the frames change at least 3 times while cue 4 plays", changes)
    c.done()


def test_sound_off(sound, args, clips):
    """With sounds off nothing is heard, while the steps that ask for cues
    run as with sounds on."""
    import clip_match
    c = Checker()
    scenes = ["cue 2", "cue 5", "cue 1 cut by cue 4", "cue 7 cut by cue 3"]
    sound.start(script(*scenes), SOUNDS_OFF)
    sound.watch_until(len(scenes) + 1, timeout=120)
    rec = sound.recording()
    names = sound.frames.names()
    for frame in ("MURLA_B_2", "MURLA_B_4", "MURLA_B_9", "MURLA_B_10", "MURLA_B_7", "MURLA_B_8"):
        c.expect(frame in names, "the cue step that puts up %s ran" % frame, names)
    loose, first = clip_match.unexplained(rec, [])
    c.equal(loose, 0, "sounding samples with sounds off (first at %s)" % first)
    c.expect(len(rec) > RATE * 20, "the recording covers the scenes", "%.1f s" % (len(rec) / RATE))
    c.done()


def check_switched_off_during_cue5(c, sound, rec, clips, flipped):
    """Of the scenes cue 5, cue 2, cue 5 with the sounds switched off (at the
    moment flipped[0]) while the first clip plays: that clip alone is heard,
    whole, the switch came while it still played, and the later cue steps
    ran all the same."""
    import clip_match
    heard = clip_match.find_clips(rec, clips)
    print("heard: " + describe(heard))
    c.equal([(h.number, h.whole) for h in heard], [(5, True)], "the clips heard, and whether whole")
    loose, first = clip_match.unexplained(rec, heard)
    c.equal(loose, 0, "sounding samples that are none of the clips (first at %s)" % first)
    if heard and flipped:
        end = sound.recorder.time_of(heard[0].heard_end)
        c.expect(flipped[0] < end - 0.2, "sounds were switched off while the clip still played",
                 "%.2f s before its end" % (end - flipped[0]))
    check_cue_steps(c, sound, ["MURLA_B_4", "MURLA_B_2", "MURLA_B_4"])


def check_cue_steps(c, sound, wanted):
    """The frames of the steps that ask for cues 5 and 2 (MURLA_B_4 and
    MURLA_B_2), in the order the scenes showed them up to their end."""
    names = sound.scene_frames()
    c.equal([name for name in names if name in ("MURLA_B_2", "MURLA_B_4")], wanted,
            "the frames of the cue steps, in order")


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
        return winesession.skip("%s (Debian: python3-numpy)" % e)
    for tool in ("pulseaudio", "parec"):
        if shutil.which(tool) is None:
            return winesession.skip("%s not installed (Debian: pulseaudio, pulseaudio-utils)" % tool)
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

    return run_e2e.report_outcome(args.test, run)


if __name__ == "__main__":
    sys.exit(winesession.exit_code(main()))
