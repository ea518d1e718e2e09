"""What the Wayland drivers (run_wayland.py, run_gnome.py) share: murla's
process on a desktop, waiting on conditions, and the command line that runs
one test of a driver's TESTS."""

import argparse
import os
import subprocess
import sys
import time

import outcome
from checker import Failure

GTK_PYTHON = "/usr/bin/python3"


class DeskBase:
    """Runs murla and waits on a desktop; a driver's Desktop gives figure()
    and sets `wait`, its seconds for the desktop and the figure to settle."""
    wait = 60.0
    murla = None

    def launch_murla(self, env, log="murla.log"):
        self.murla_log = os.path.join(self.work, log)
        self.murla = subprocess.Popen([self.args.murla], env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=open(self.murla_log, "wb"))

    def murla_stderr(self):
        with open(self.murla_log, errors="replace") as f:
            return f.read()

    def murla_exit(self, timeout=None):
        """murla's exit code once it has ended, or None while it runs on."""
        try:
            return self.murla.wait(self.wait if timeout is None else timeout)
        except subprocess.TimeoutExpired:
            return None

    def wait_figure(self, wanted, timeout=None):
        """Waits until the figure stands at `wanted` (None: not shown);
        gives where it was last seen, and whether it got there."""
        seen = None
        end = time.monotonic() + (self.wait if timeout is None else timeout)
        while time.monotonic() < end:
            seen = self.figure()
            if seen == wanted:
                return seen, True
            time.sleep(0.1)
        return seen, False

    def wait_for(self, condition, what, timeout=None):
        timeout = self.wait if timeout is None else timeout
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if condition():
                return
            time.sleep(0.05)
        raise Failure("%s: not within %.0f s" % (what, timeout))


def main(tests, folder, make_desk, add_arguments=lambda parser: None, prepare=lambda args: None):
    """Runs the one test of `tests` the command line names on a desktop from
    make_desk(args, work); add_arguments adds the driver's own options and
    prepare(args) completes them and gives why the test cannot run, or None."""
    if sys.argv[1:] == ["--list"]:
        return outcome.list_tests(tests)
    parser = argparse.ArgumentParser()
    parser.add_argument("--murla", required=True, help="the native program under test")
    parser.add_argument("--work-dir", default="/tmp", help="where the tests' scratch folders go")
    add_arguments(parser)
    parser.add_argument("test", choices=sorted(tests))
    args = parser.parse_args()
    args.murla = os.path.abspath(args.murla)
    if not os.path.exists(args.murla):
        return outcome.skip("%s is not built (cmake --preset linux && cmake --build --preset linux)" % args.murla)
    reason = prepare(args)
    if reason:
        return outcome.skip(reason)
    if subprocess.run([GTK_PYTHON, "-c", "import gi; gi.require_version('Gtk', '3.0')"],
                      stderr=subprocess.DEVNULL).returncode != 0:
        return outcome.skip("%s has no gi with GTK 3 (python3-gi, gir1.2-gtk-3.0)" % GTK_PYTHON)

    def run():
        work = os.path.join(args.work_dir, folder + args.test)
        os.makedirs(work, exist_ok=True)
        desk = make_desk(args, work)
        try:
            return tests[args.test](desk)
        finally:
            desk.close()

    return outcome.report_outcome(args.test, run)
