#!/usr/bin/env python3
"""The README's first command on fresh machines, and what it stands on.

    run_bookworm, run_trixie   `scripts/run` as root, with no display and no
                               standard input, in a fresh Debian 12 or 13
                               minbase root holding a clone of HEAD: it must
                               install what it needs, build, start and save
                               its screenshot, which must show the figure on
                               its window
    missing_modules            the linux preset's configuration, with each
                               pkg-config module it asks for taken away in
                               turn, stops naming the module and its package
    roots                      the roots' cache (tests/harness/roots.py):
                               reuse, throwaway uses, binds, locks, cleanup

usage: fresh_test.py --source-dir DIR --work-dir DIR TEST
"""

import argparse
import multiprocessing
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "harness"))
import behaviours  # noqa: E402
import outcome  # noqa: E402
import png_reader  # noqa: E402
import roots  # noqa: E402
from checker import Checker, Failure  # noqa: E402
from frames import FRAMES  # noqa: E402
from outcome import Skip  # noqa: E402

RUN_TIMEOUT = 3600  # scripts/run on a fresh root: installs and builds
# What a fresh minbase root must lack for the test to mean anything.
BUILD_TOOLS = ["cc", "c++", "make", "cmake", "pkg-config", "python3", "Xvfb", "openbox", "git"]


def clone_head(source_dir, dest):
    """A clone of the checkout's committed HEAD (not its working tree)."""
    head = subprocess.run(["git", "-C", source_dir, "rev-parse", "HEAD"], check=True, text=True,
                          stdout=subprocess.PIPE).stdout.strip()
    subprocess.run(["git", "clone", "--quiet", "--no-checkout", source_dir, dest], check=True)
    subprocess.run(["git", "-C", dest, "checkout", "--quiet", "--detach", head], check=True)
    return head


def tail(path, lines=40):
    with open(path, "rb") as f:
        return "\n".join(f.read().decode("utf-8", "replace").splitlines()[-lines:])


# --- the figure in scripts/run's screenshot ---------------------------------

def figure_mismatches(shot, frame, x, y):
    """How many of the frame's opaque pixels the screenshot does not show at
    x, y (None when the frame does not fit there)."""
    sw, sh, srgba = shot
    fw, fh, frgba = frame
    if x < 0 or y < 0 or x + fw > sw or y + fh > sh:
        return None
    bad = 0
    for fy in range(fh):
        row = ((y + fy) * sw + x) * 4
        for fx in range(fw):
            f = (fy * fw + fx) * 4
            if frgba[f + 3] == 255 and srgba[row + fx * 4:row + fx * 4 + 3] != frgba[f:f + 3]:
                bad += 1
    return bad


def find_figure(shot, frames):
    """Where the first frame's longest run of opaque pixels in one row shows
    on the screenshot, as the frame's top left, for the failure message:
    (x, y) or None."""
    sw, _, srgba = shot
    rgb = b"".join(srgba[i:i + 3] for i in range(0, len(srgba), 4))
    fw, fh, frgba = frames[0]
    best = (0, 0, 0)  # run, x, y
    for fy in range(fh):
        run = 0
        for fx in range(fw):
            run = run + 1 if frgba[(fy * fw + fx) * 4 + 3] == 255 else 0
            if run > best[0]:
                best = (run, fx - run + 1, fy)
    run, fx, fy = best
    needle = b"".join(frgba[(fy * fw + x) * 4:(fy * fw + x) * 4 + 3] for x in range(fx, fx + run))
    at = rgb.find(needle)
    while at >= 0 and at % 3:
        at = rgb.find(needle, at + 1)
    if at < 0:
        return None
    return (at // 3) % sw - fx, (at // 3) // sw - fy


def check_screenshot(check, path, source_dir, frame_left, frame_top):
    """The figure sits on the window whose frame's top left is at
    frame_left, frame_top: the window's corner is there on the desktop, and
    one of the frames shows, every opaque pixel exact, at its perch."""
    shot = png_reader.read_rgba(path)
    sw, sh, srgba = shot

    def pixel(x, y):
        return srgba[(y * sw + x) * 4:(y * sw + x) * 4 + 3]

    desktop = pixel(2, 2)
    # The window's frame begins at its corner: desktop left of it and above.
    left_of = [pixel(frame_left - d, frame_top + 10) for d in (1, 2, 3)]
    above = [pixel(frame_left + 10, frame_top - d) for d in (1, 2, 3)]
    check.expect(all(p == desktop for p in left_of + above) and pixel(frame_left, frame_top + 10) != desktop
                 and pixel(frame_left + 10, frame_top) != desktop,
                 "no window corner at %d,%d on the screenshot (desktop %r, left of it %r, above %r)"
                 % (frame_left, frame_top, desktop, left_of, above))
    x, y = frame_left + behaviours.OFFSET_X, frame_top - behaviours.OFFSET_Y
    frames = [png_reader.read_rgba(os.path.join(source_dir, "resources", "frames", name + ".png")) for name in FRAMES]
    counts = {name: figure_mismatches(shot, frame, x, y) for name, frame in zip(FRAMES, frames)}
    shown = [name for name, bad in counts.items() if bad == 0]
    check.expect(shown, "no frame of the figure at %d,%d on the screenshot (pixels off per frame: %r; "
                        "a frame's row found at %r)" % (x, y, counts, find_figure(shot, frames)))
    return shown


def run_in_fresh_root(args, suite):
    if os.geteuid() != 0:
        raise Skip("a root is made and entered as root only")
    if shutil.which("debootstrap") is None or shutil.which("git") is None:
        raise Skip("debootstrap or git not installed (scripts/install-deps installs them)")
    cache = roots.RootCache()
    os.makedirs(args.work_dir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="fresh-%s-" % suite, dir=args.work_dir)
    keep = False
    try:
        clone = os.path.join(work, "murla")
        head = clone_head(args.source_dir, clone)
        start = time.monotonic()
        with cache.use(suite, [], binds=[work], debs=True) as root:
            ready = time.monotonic() - start
            found = root.run(["sh", "-c", 'for t in "$@"; do command -v "$t" || true; done', "sh"] + BUILD_TOOLS,
                             stdout=subprocess.PIPE, text=True).stdout.split()
            if found:
                raise Failure("the fresh %s root has %s already" % (suite, " ".join(found)))
            log_path = os.path.join(work, "run.log")
            with open(log_path, "wb") as log:
                r = root.run(["scripts/run"], cwd=clone, check=False, stdout=log, stderr=subprocess.STDOUT,
                             timeout=RUN_TIMEOUT)
            took = time.monotonic() - start - ready
        print("%s root ready in %.0f s; scripts/run of %s there took %.0f s" % (suite, ready, head[:12], took))
        if r.returncode != 0:
            keep = True
            raise Failure("scripts/run exited %d in the %s root; its last lines:\n%s"
                          % (r.returncode, suite, tail(log_path)))
        with open(log_path, encoding="utf-8", errors="replace") as f:
            said = re.search(r"whose frame's top left is at (-?\d+),(-?\d+)\); screenshot saved to (\S+)", f.read())
        if said is None:
            keep = True
            raise Failure("scripts/run did not say where the figure sits; its last lines:\n%s" % tail(log_path))
        shot = os.path.join(clone, "build", "screenshot.png")
        check = Checker()
        check.expect(said.group(3) == shot, "the screenshot saved to %s, not %s" % (said.group(3), shot))
        shown = check_screenshot(check, shot, clone, int(said.group(1)), int(said.group(2)))
        keep = bool(check.failures)
        check.done()
        print("the figure (%s) sits on its window in %s" % (", ".join(shown), shot))
    finally:
        if keep and os.environ.get("MURLA_E2E_KEEP") == "1":
            print("kept %s" % work, file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)


# --- the build's stop for a missing module ----------------------------------

def listed_modules(source_dir):
    """{pkg-config module: Debian package} from scripts/packages.txt."""
    named = {}
    with open(os.path.join(source_dir, "scripts", "packages.txt")) as f:
        for line in f:
            words = line.split("#")[0].split()
            for word in words[1:]:
                if word.startswith("pc:"):
                    named[word[3:]] = words[0]
    return named


def missing_modules(args):
    pkg_config = shutil.which("pkg-config")
    if pkg_config is None or shutil.which("cmake") is None:
        raise Skip("pkg-config or cmake not installed (scripts/install-deps installs them)")
    os.makedirs(args.work_dir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="modules-", dir=args.work_dir)
    try:
        # Every .pc file pkg-config finds, linked into one folder that each
        # case takes one away from; pkg-config through a wrapper that notes
        # each module the build asks for.
        pc_dir = os.path.join(work, "pc")
        os.mkdir(pc_dir)
        search = subprocess.run([pkg_config, "--variable", "pc_path", "pkg-config"], check=True, text=True,
                                stdout=subprocess.PIPE).stdout.strip().split(":")
        for folder in search:
            for entry in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
                if entry.endswith(".pc") and not os.path.lexists(os.path.join(pc_dir, entry)):
                    os.symlink(os.path.join(folder, entry), os.path.join(pc_dir, entry))
        asked = os.path.join(work, "asked")
        wrapper = os.path.join(work, "pkg-config")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> %s\nexec %s "$@"\n' % (asked, pkg_config))
        os.chmod(wrapper, 0o755)
        env = dict(os.environ, PKG_CONFIG=wrapper, PKG_CONFIG_LIBDIR=pc_dir)
        env.pop("PKG_CONFIG_PATH", None)
        build = os.path.join(work, "build")

        def configure():
            return subprocess.run(["cmake", "-S", args.source_dir, "--preset", "linux", "-B", build], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)

        check = Checker()
        whole = configure()
        if whole.returncode != 0:
            raise Failure("the linux preset does not configure with every module there:\n%s" % whole.stdout[-3000:])
        with open(asked) as f:
            wanted = sorted({word for line in f for word in line.split()
                             if not word.startswith("-") and word != "pkg-config" and "=" not in word})
        named = listed_modules(args.source_dir)
        check.expect(set(wanted) <= set(named),
                     "modules the build asks for that scripts/packages.txt names no package of: %s"
                     % sorted(set(wanted) - set(named)))
        for module in wanted:
            link = os.path.join(pc_dir, module + ".pc")
            target = os.readlink(link)
            os.remove(link)
            try:
                r = configure()
            finally:
                os.symlink(target, link)
            expected = "murla needs %s (Debian package %s)" % (module, named.get(module))
            check.expect(r.returncode != 0 and expected in r.stdout,
                         "without %s the configuration %s, and did not say %r:\n%s"
                         % (module, "passed" if r.returncode == 0 else "failed", expected, r.stdout[-1500:]))
        check.done()
        print("each of %s missing stops the configuration, naming its package" % ", ".join(wanted))
    finally:
        shutil.rmtree(work, ignore_errors=True)


# --- the roots' cache ---------------------------------------------------------

def mounts_under(path):
    return roots.mounts_under(path)


def hold_a_use_and_wait(cache_path, ready, sleeper):
    """In a child process: a use with a process in it (its id in
    `sleeper`), then waits to be killed."""
    cache = roots.RootCache(cache_path)
    root = cache.use("bookworm")
    sleeper.value = root.popen(["sleep", "600"]).pid
    deadline = time.monotonic() + 60
    while not running_in(sleeper.value, root.namespace) and time.monotonic() < deadline:
        time.sleep(0.05)
    ready.set()
    time.sleep(600)


def running_in(pid, namespace):
    """Whether the process runs (not a zombie) in that mount namespace."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        return state != "Z" and os.readlink("/proc/%d/ns/mnt" % pid) == namespace
    except OSError:
        return False


def roots_cache(args):
    if os.geteuid() != 0:
        raise Skip("a root is made and entered as root only")
    if shutil.which("debootstrap") is None:
        raise Skip("debootstrap not installed (scripts/install-deps installs it)")
    cache = roots.RootCache()
    check = Checker()
    os.makedirs(args.work_dir, exist_ok=True)
    shared = tempfile.mkdtemp(prefix="roots-", dir=args.work_dir)

    def overlays():  # the uses' overlays, other tests' included
        return set(os.listdir(os.path.join(cache.path, "work")))
    try:
        tree = cache.prepared("bookworm")
        # One name per suite and package set, whatever the order.
        check.expect(roots.root_name("trixie", ["b", "a", "a"]) == roots.root_name("trixie", ["a", "b"])
                     != roots.root_name("trixie", ["a"]) != roots.root_name("sid", ["a"]),
                     "root names do not follow the suite and the sorted package set")
        # A second ask makes nothing: the same folder at once.
        start = time.monotonic()
        check.expect(cache.prepared("bookworm", []) == tree, "the minbase root moved")
        check.expect(time.monotonic() - start < 5, "asking again for a made root took %.1f s"
                     % (time.monotonic() - start))
        others = overlays()
        with cache.use("bookworm", binds=[shared]) as first:
            first.put("/root/left-behind", "from the first use\n")
            first.run(["sh", "-c", 'echo inside > "$1/written"', "sh", shared])
            mode = first.run(["stat", "-c", "%a", "/tmp/.X11-unix"], stdout=subprocess.PIPE, text=True).stdout
            check.expect(mode.strip() == "1777", "/tmp/.X11-unix has mode %s in the root" % mode.strip())
            seen = first.run(["cat", "/root/left-behind"], stdout=subprocess.PIPE, text=True).stdout
            check.expect(seen == "from the first use\n", "a use does not keep its own change: %r" % seen)
            with cache.use("bookworm") as second:
                there = second.run(["test", "-e", "/root/left-behind"], check=False).returncode == 0
                check.expect(not there, "a change of one use shows in another use of the same root")
            check.expect(not mounts_under(cache.path), "a use's mounts are seen outside it: %s"
                         % mounts_under(cache.path))
        with open(os.path.join(shared, "written")) as f:
            check.expect(f.read() == "inside\n", "a bound folder did not take the root's write")
        check.expect(not os.path.exists(os.path.join(tree, "root", "left-behind")),
                     "a use's change reached the cached root")
        check.expect(not overlays() - others, "a finished use left its overlay: %s" % (overlays() - others))
        # A test killed while it uses a root leaves nothing running, and
        # the next cache use removes what it left.
        fork = multiprocessing.get_context("fork")
        ready, sleeper, namespace = fork.Event(), fork.Value("i", 0), None
        others = overlays()
        child = fork.Process(target=hold_a_use_and_wait, args=(cache.path, ready, sleeper))
        child.start()
        check.expect(ready.wait(120), "the use in a child process did not start")
        left = overlays() - others
        check.expect(len(left) == 1, "the use in a child process has no overlay of its own: %s" % left)
        for entry in left:
            with open(os.path.join(cache.path, "work", entry, "namespace")) as f:
                namespace = f.read().strip()
        check.expect(running_in(sleeper.value, namespace), "the use's process does not run in its namespace")
        os.kill(child.pid, signal.SIGKILL)
        child.join(30)
        roots.RootCache(cache.path)
        check.expect(not left & overlays(), "a killed use's overlay is still there after the next cache use: %s"
                     % (left & overlays()))
        check.expect(not running_in(sleeper.value, namespace), "a killed use's process %d still runs" % sleeper.value)
        check.done()
        print("the minbase root is kept, each use throwaway, and nothing outlives a use")
    finally:
        shutil.rmtree(shared, ignore_errors=True)


TESTS = {
    "roots": roots_cache,
    "missing_modules": missing_modules,
    "run_bookworm": lambda args: run_in_fresh_root(args, "bookworm"),
    "run_trixie": lambda args: run_in_fresh_root(args, "trixie"),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(HERE)))
    parser.add_argument("--work-dir", default=os.path.join(os.path.dirname(os.path.dirname(HERE)), "build", "fresh"))
    parser.add_argument("--list", action="store_true")
    parser.add_argument("test", nargs="?", choices=sorted(TESTS))
    args = parser.parse_args()
    if args.list:
        return outcome.list_tests(TESTS)
    if args.test is None:
        parser.error("name a test")
    args.source_dir, args.work_dir = os.path.abspath(args.source_dir), os.path.abspath(args.work_dir)
    return outcome.report_outcome(args.test, lambda: TESTS[args.test](args))


if __name__ == "__main__":
    sys.exit(outcome.exit_code(main()))
