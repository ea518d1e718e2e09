#!/usr/bin/env python3
"""Tests of the downloads that scripts/release makes: two builds of the
commit are the same byte for byte, and the zip and the Debian package hold
what they should. `check` builds them (twice) into the work folder; the
others read what it left there.

    release_test.py --work-dir DIR --source-dir DIR [--helper HELPER] TEST
    release_test.py --list
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "x11"))
import behaviours  # noqa: E402
import outcome  # noqa: E402
from checker import Checker, Failure  # noqa: E402
from outcome import Skip  # noqa: E402

VERSION = "1.0.0"
ZIP = "MurlaWin-%s-x86_64.zip" % VERSION
DEB = "murla_%s_amd64.deb" % VERSION
TAR = "murla-%s.tar.gz" % VERSION

ZIP_FILES = ["LICENSE.txt", "MurlaWin.exe", "README.txt"]  # in the order of their names
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
DEB_FILES = sorted(
    ["./usr/bin/murla", "./usr/share/applications/murla.desktop", "./usr/share/man/man1/murla.1.gz",
     "./usr/share/doc/murla/copyright", "./usr/share/doc/murla/changelog.gz"]
    + ["./usr/share/gnome-shell/extensions/murla@murla/" + f for f in ("extension.js", "metadata.json", "murla_core.js")]
    + ["./usr/share/icons/hicolor/%dx%d/apps/murla.png" % (s, s) for s in ICON_SIZES])


def run(cmd, **kwargs):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)


def artefact(args, name):
    path = os.path.join(args.work_dir, name)
    if not os.path.exists(path):
        raise Skip("%s is not built: release.check builds it" % path)
    return path


def test_check(args):
    """scripts/release --check: the exe, the zip, the package, the source
    archive and the checksums of two builds (two folders, two times, two
    umasks) are identical; the checksums match the artefacts. It runs in a
    clone of the commit whose working tree has a version bump not yet
    committed: the artefacts carry the commit's version, as the programs
    inside them do (deb_install reads murla --version)."""
    outcome.require_tools("x86_64-w64-mingw32-g++-posix", "dpkg-shlibdeps", "fakeroot", "zip")
    c = Checker()
    clone = os.path.join(args.work_dir, "clone")
    if os.path.exists(clone):
        shutil.rmtree(clone)
    os.makedirs(args.work_dir, exist_ok=True)
    subprocess.run(["git", "clone", "-q", "--no-hardlinks", args.source_dir, clone], check=True, timeout=600)
    cmake_lists = os.path.join(clone, "CMakeLists.txt")
    with open(cmake_lists) as f:
        text = f.read()
    with open(cmake_lists, "w") as f:
        f.write(text.replace("project(Murla VERSION %s" % VERSION, "project(Murla VERSION 9.9.9"))
    script = os.path.join(clone, "scripts", "release")
    done = run([script, "--check", "--out", args.work_dir], timeout=3000)
    print(done.stdout)
    c.equal(done.returncode, 0, "scripts/release --check exit status")
    for name in ["MurlaWin.exe", ZIP, DEB, TAR, "SHA256SUMS"]:
        c.expect(re.search(r"^identical: %s$" % re.escape(name), done.stdout, re.M), name + " identical")
    sums = run(["sha256sum", "--check", "SHA256SUMS"], cwd=args.work_dir)
    c.equal(sums.returncode, 0, "sha256sum --check SHA256SUMS: " + sums.stdout)
    c.done()


def test_zip_list(args):
    """The zip holds LICENSE.txt, MurlaWin.exe and README.txt, in that
    order; the exe imports no runtime library and carries no link time; the
    texts end their lines in CRLF; the guide is in Russian and
    English."""
    outcome.require_tools("x86_64-w64-mingw32-objdump")
    c = Checker()
    path = artefact(args, ZIP)
    listing = run(["unzip", "-Z1", path])
    c.equal(listing.stdout.split(), ZIP_FILES, "the zip's files")
    for name in ("LICENSE.txt", "README.txt"):
        text = subprocess.run(["unzip", "-p", path, name], stdout=subprocess.PIPE, check=True).stdout
        lines = text.split(b"\n")[:-1]
        c.equal([n for n, line in enumerate(lines) if not line.endswith(b"\r")], [], name + ": lines without CR")
    exe = os.path.join(args.work_dir, "zip-MurlaWin.exe")
    with open(exe, "wb") as f:
        f.write(subprocess.run(["unzip", "-p", path, "MurlaWin.exe"], stdout=subprocess.PIPE, check=True).stdout)
    header = run(["x86_64-w64-mingw32-objdump", "-p", exe]).stdout
    c.equal(re.findall(r"DLL Name: (lib\S*)", header, re.I), [], "runtime libraries the exe imports")
    c.expect(re.search(r"^Time/Date\s.*1970$", header, re.M), "the exe's header carries no link time",
             re.findall(r"^Time/Date.*$", header, re.M))
    readme = subprocess.run(["unzip", "-p", path, "README.txt"], stdout=subprocess.PIPE).stdout.decode()
    for part in ("Ctrl+Shift+F12", "SmartScreen", "Выполнить в любом случае", "Run anyway", "AlphaBlending",
                 "SoundsEnable", "Scale", "HideInFullscreen", "Автозапуск", "CurrentVersion\\Run"):
        c.expect(part in readme, "README.txt tells of " + part)
    c.done()


def test_deb_list(args):
    """The package holds the binary, the desktop file, the icons, the man
    page, the copyright and the changelog, owned by root; its Depends come
    from the binary; lintian reports no error."""
    outcome.require_tools("lintian")
    c = Checker()
    path = artefact(args, DEB)
    listing = run(["dpkg-deb", "-c", path]).stdout.splitlines()
    files = sorted(line.split()[-1] for line in listing if line.startswith("-"))
    c.equal(files, DEB_FILES, "the package's files")
    c.equal(sorted({line.split()[1] for line in listing}), ["root/root"], "owners")
    depends = run(["dpkg-deb", "-f", path, "Depends"]).stdout
    for library in ("libgtk-3-0", "libx11-6", "libpulse0", "libc6"):
        c.expect(library in depends, "Depends names " + library, depends)
    c.equal(run(["dpkg-deb", "-f", path, "Version"]).stdout.strip(), VERSION, "Version")
    lint = run(["lintian", "--tag-display-limit", "0", path], timeout=600)
    print(lint.stdout)
    c.equal([line for line in lint.stdout.splitlines() if line.startswith("E:")], [], "lintian errors")
    c.done()


def installed_files():
    """The files the package murla owns, from dpkg's list; [] when it is not
    installed."""
    r = run(["dpkg-query", "-L", "murla"])
    return [line for line in r.stdout.splitlines() if line.startswith("/")] if r.returncode == 0 else []


def test_deb_install(args):
    """apt-get installs the package; /usr/bin/murla prints its version, sits
    on a window under Xvfb with Openbox and closes on Ctrl+Shift+F12;
    apt-get purge leaves none of its files behind. The package is purged
    whatever happens."""
    outcome.require_tools("apt-get", "Xvfb", "openbox", "xdotool")
    if os.geteuid() != 0:
        raise Skip("installing a package needs root")
    if not args.helper or not os.path.exists(args.helper):
        raise Skip("the X11 tests' helper is not built (cmake --preset native)")
    if installed_files():
        raise Skip("murla is installed on this machine already; the test leaves it alone")
    deb = artefact(args, DEB)
    from x11session import X11Session
    c = Checker()
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    files = []
    try:
        inst = run(["apt-get", "install", "-y", "-q", "--no-install-recommends", deb], env=env, timeout=1200)
        if inst.returncode != 0:
            raise Failure("apt-get install failed:\n" + inst.stdout[-3000:])
        files = installed_files()
        c.expect("/usr/bin/murla" in files, "the package installs /usr/bin/murla", files)
        c.equal(run(["/usr/bin/murla", "--version"]).stdout, "murla %s\n" % VERSION, "murla --version")
        with X11Session(args.helper, "/usr/bin/murla", work_root=args.work_dir, name="deb") as session:
            helper = session.helper()
            window = helper.window(300, 400, 500, 300, "Perch")
            session.start_murla("[GENERAL]\nSoundsEnable=0\n")
            placed = helper.cmd("wait_pos %d %d 20000" % behaviours.on_perch(window["rect"]), timeout=60)
            c.expect(placed.get("ok"), "the installed murla sits on the window", placed)
            session.xdotool("keydown", "ctrl", "shift", "F12")
            c.equal(session.wait_exit(10), 0, "exit status after Ctrl+Shift+F12")
            session.xdotool("keyup", "ctrl", "shift", "F12")
    finally:
        purge = run(["apt-get", "purge", "-y", "-q", "murla"], env=env, timeout=1200)
        c.equal(purge.returncode, 0, "apt-get purge murla")
    left = [f for f in files if os.path.isfile(f) or os.path.islink(f)]
    c.equal(left, [], "files of the package left after the purge")
    c.equal(installed_files(), [], "dpkg's list of the package after the purge")
    c.done()


TESTS = {
    "check": test_check,
    "zip_list": test_zip_list,
    "deb_list": test_deb_list,
    "deb_install": test_deb_install,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--work-dir")
    parser.add_argument("--source-dir")
    parser.add_argument("--helper", help="the X11 tests' window helper, for deb_install")
    parser.add_argument("test", nargs="?")
    args = parser.parse_args()
    if args.list:
        return outcome.list_tests(TESTS)
    os.makedirs(args.work_dir, exist_ok=True)
    return outcome.exit_code(outcome.report_outcome(args.test, lambda: TESTS[args.test](args)))


if __name__ == "__main__":
    sys.exit(main())
