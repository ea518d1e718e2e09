"""The outcome of an end-to-end test: passed (0), failed (1) or skipped
(SKIP, with the reason printed). In CI (CI=true), which installs every tool
and builds every program, a skip is a failure."""

import os

from checker import Failure
from tools import missing_tools

SKIP = 77  # CTest's SKIP_RETURN_CODE for the end-to-end tests


class Skip(Exception):
    """Raised by a test that cannot run here; the message says why (a tool
    not installed, a program not built)."""


def skip(reason):
    """Says why a test cannot run here and gives SKIP."""
    print("skipped: %s" % reason)
    return SKIP


def require_tools(*names):
    """Raises Skip when any of the tools is not installed."""
    missing = missing_tools(*names)
    if missing:
        raise Skip("%s not installed (scripts/install-deps installs it)" % ", ".join(missing))


def exit_code(code):
    """The exit code of an end-to-end test's process, given the test's
    outcome (0 passed, 1 failed, SKIP skipped). In CI (CI=true), which
    installs every tool and builds every program, a skip is a failure."""
    if code == SKIP and os.environ.get("CI") == "true":
        print("FAILED: the test was skipped, and CI=true: in CI everything the end-to-end tests need is installed")
        return 1
    return code


def report_outcome(name, run):
    """Calls run() and prints the outcome of the test `name`; gives the exit
    code: 0 passed, 1 failed (run raised Failure), SKIP skipped (run raised
    Skip or gave SKIP). A Failure that leaves a session's `with` keeps the
    session's folder when MURLA_E2E_KEEP=1."""
    try:
        result = run()
    except Failure as failure:
        print("FAILED %s:%s" % (name, failure))
        return 1
    except Skip as reason:
        return skip(reason)
    if result == SKIP:
        print("skipped %s" % name)
        return SKIP
    print("passed %s" % name)
    return 0


def list_tests(tests):
    """Prints the test names, one a line, for CMake to register."""
    for name in tests:
        print(name)
    return 0
