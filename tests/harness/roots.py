"""Debian roots made with debootstrap from Debian's archive, kept in a cache
between runs, and commands run in them.

    cache = roots.RootCache()                 # $MURLA_ROOTS_CACHE or /var/cache/murla/roots
    with cache.use("trixie", ["sway", "grim"], binds=[runtime_dir]) as root:
        root.run(["sway", "--version"])       # a CompletedProcess
        proc = root.popen(["sway"], env={...}) # a process of the root; end it by its id

A root is `debootstrap --variant=minbase SUITE` with the caller's packages
added by `apt-get install --no-install-recommends`. It is made once for each
suite and sorted package list and kept (the "prepared" root); each `use` runs
on a throwaway overlay of it, so that nothing a user changes reaches the
cache, and two users of one root never see each other's changes.

The cache (nothing in it comes from the project):
    minbase/SUITE.tgz       debootstrap --make-tarball: the minbase packages
    debs/SUITE/             apt's downloaded packages, shared by the roots
    roots/NAME/             prepared roots; NAME is SUITE-minbase, or SUITE-
                            and a hash of the sorted package list
    roots/NAME.json         written once NAME is complete: suite, packages,
                            how long it took
    logs/NAME.log           what making NAME printed
    locks/                  one lock per root and per suite's debs/
    work/PID-N/             a use's overlay (upper, work, merged), removed
                            when the use ends, or by the next cache use when
                            its process died

Every mount a root needs (the overlay, proc, sys, dev, the caller's folders,
debs/) is made in a private mount namespace (`unshare -m --propagation
private`, outside chroot): none is seen outside it, and the kernel takes
them all down when the namespace's last process ends, however the test
ended. A holder process keeps the namespace while the use lasts and ends
when its standard input closes, which the use's process does at exit or
death; the use's commands enter it with nsenter.
"""

import argparse
import contextlib
import fcntl
import hashlib
import itertools
import json
import os
import signal
import subprocess
import sys
import time

DEFAULT_CACHE = "/var/cache/murla/roots"
CACHE_ENV = "MURLA_ROOTS_CACHE"

# What apt needs in each suite's roots beyond the defaults: the archive
# serves unstable as a fixed snapshot whose Release file has expired.
SUITES = {
    "bookworm": [],                                   # Debian 12
    "trixie": [],                                     # Debian 13
    "sid": ['Acquire::Check-Valid-Until "false";'],   # unstable
}

# The environment of a command in a root unless the caller adds to it: none
# of the host's (its PATH may name folders the root lacks).
BASE_ENV = {
    "PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
    "HOME": "/root",
    "LANG": "C.UTF-8",
    "DEBIAN_FRONTEND": "noninteractive",
}

# Keeps a private mount namespace with the root's mounts until its standard
# input closes. $1 the tree to chroot into, $2 the overlay's lower folder or
# "", $3 its folder of upper and work, $4 apt's package cache to bind or "";
# then the host folders to bind at the same path.
HOLDER = r"""
set -e
tree=$1 lower=$2 layers=$3 debs=$4
shift 4
if [ -n "$lower" ]; then
  mount -t overlay murla-root -o "lowerdir=$lower,upperdir=$layers/upper,workdir=$layers/work" "$tree"
fi
mount -t proc proc "$tree/proc"
mount --rbind /sys "$tree/sys"
mount --rbind /dev "$tree/dev"
if [ -n "$debs" ]; then
  mount --bind "$debs" "$tree/var/cache/apt/archives"
fi
for dir in "$@"; do
  # The path as the root resolves it: a symbolic link of the root must not
  # lead the mount out of it.
  inside=$(chroot "$tree" realpath -m "$dir")
  mkdir -p "$tree$inside"
  mount --bind "$dir" "$tree$inside"
done
# dpkg without fsync: a root is thrown away, never mended after a crash.
echo force-unsafe-io > "$tree/etc/dpkg/dpkg.cfg.d/murla-root"
mkdir -p "$tree/tmp/.X11-unix"
chmod 1777 "$tree/tmp/.X11-unix"
if [ -e /etc/resolv.conf ]; then
  rm -f "$tree/etc/resolv.conf"
  cp -L /etc/resolv.conf "$tree/etc/resolv.conf"
fi
readlink /proc/self/ns/mnt
read -r _ || true
"""


class RootError(RuntimeError):
    """A root could not be made or used; the message says what failed."""


def root_name(suite, packages):
    """The cache's name for the root of `suite` with `packages`."""
    packages = sorted(set(packages))
    if not packages:
        return "%s-minbase" % suite
    digest = hashlib.sha256(("\n".join([suite] + packages)).encode()).hexdigest()
    return "%s-%s" % (suite, digest[:16])


def check_suite(suite):
    if suite not in SUITES:
        raise RootError("unknown suite %r: one of %s" % (suite, ", ".join(SUITES)))


def mounts_under(path):
    """The mount points at or under `path` in this mount namespace."""
    path = os.path.realpath(path)
    with open("/proc/self/mountinfo") as f:
        points = [line.split()[4] for line in f]
    return [p for p in points if p == path or p.startswith(path + "/")]


def remove_tree(path):
    """Removes a folder of the cache, never across a mount point."""
    if not os.path.lexists(path):
        return
    mounted = mounts_under(path)
    if mounted:
        raise RootError("will not remove %s: %s mounted there" % (path, ", ".join(mounted)))
    subprocess.run(["rm", "-rf", "--one-file-system", path], check=True)


def namespace_pids(ns_link):
    """The processes in the mount namespace `ns_link` (as readlink
    /proc/PID/ns/mnt gives it), this one excepted."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) != os.getpid():
            with contextlib.suppress(OSError):
                if os.readlink("/proc/%s/ns/mnt" % entry) == ns_link:
                    pids.append(int(entry))
    return pids


def end_namespace(ns_link, grace=5.0):
    """Ends every process left in a use's mount namespace: TERM, then KILL;
    with the last one the kernel takes the namespace's mounts down."""
    pids = namespace_pids(ns_link)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in pids:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, sig)
        deadline = time.monotonic() + grace
        while pids and time.monotonic() < deadline:
            time.sleep(0.05)
            pids = namespace_pids(ns_link)
        if not pids:
            return
    raise RootError("processes %s of a root's namespace did not end" % pids)


class Lock:
    """A lock on a file of the cache (made when missing), exclusive or
    shared, held from acquire() to release(); waits for it."""

    def __init__(self, path, shared=False):
        self.path, self.shared, self.fd = path, shared, None

    def acquire(self):
        self.fd = os.open(self.path, os.O_RDWR | os.O_CREAT, 0o644)
        fcntl.flock(self.fd, fcntl.LOCK_SH if self.shared else fcntl.LOCK_EX)
        return self

    def release(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None

    def __enter__(self):
        return self.acquire()

    def __exit__(self, *exc):
        self.release()
        return False


class Root:
    """A root's tree with its mounts in a private mount namespace, and the
    commands run there: a use (Use, from RootCache.use), or a root being
    made. Ends with its `with` (or close()), ending whatever still runs in
    it."""

    def __init__(self, tree, lower, layers, debs, binds, log):
        self.tree = tree
        self.binds = [os.path.realpath(b) for b in binds]
        for folder in self.binds:
            if not os.path.isdir(folder):
                raise RootError("cannot bind %s into the root: no such folder" % folder)
        self.log = log
        self.holder = subprocess.Popen(
            ["unshare", "-m", "--propagation", "private", "sh", "-c", HOLDER, "holder", tree, lower or "",
             layers or "", debs or ""] + self.binds,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        self.namespace = self.holder.stdout.readline().decode().strip()
        if not self.namespace.startswith("mnt:"):
            self.holder.wait(30)
            raise RootError("the root's mounts failed (%s)" % getattr(log, "name", "no log"))
        if layers:
            with open(os.path.join(layers, "namespace"), "w") as f:
                f.write(self.namespace)

    def command(self, argv, cwd="/"):
        """The host's command line that runs `argv` in the root, in `cwd`."""
        return ["nsenter", "--target", str(self.holder.pid), "--mount", "--", "chroot", self.tree,
                "/usr/bin/env", "--chdir", cwd, "--"] + list(argv)

    def environment(self, env=None):
        merged = dict(BASE_ENV)
        merged.update(env or {})
        return merged

    def popen(self, argv, env=None, cwd="/", **kwargs):
        """Starts `argv` in the root (environment BASE_ENV and `env`); the
        process's id is the command's own. Popen's other arguments pass on."""
        return subprocess.Popen(self.command(argv, cwd), env=self.environment(env), **kwargs)

    def run(self, argv, env=None, cwd="/", check=True, timeout=None, **kwargs):
        """Runs `argv` in the root to its end; raises RootError when it fails
        and `check` is set."""
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        r = subprocess.run(self.command(argv, cwd), env=self.environment(env), timeout=timeout, **kwargs)
        if check and r.returncode != 0:
            raise RootError("%s failed in the root with exit status %d" % (" ".join(argv), r.returncode))
        return r

    def put(self, path, data, mode=0o644):
        """Writes a file in the root."""
        self.run(["sh", "-c", 'cat > "$1" && chmod %o "$1"' % mode, "put", path],
                 input=data if isinstance(data, bytes) else data.encode(), stdin=None)

    def close(self):
        if self.holder is None:
            return
        with contextlib.suppress(BrokenPipeError):
            self.holder.stdin.close()
        try:
            self.holder.wait(30)
        except subprocess.TimeoutExpired:
            self.holder.kill()
            self.holder.wait()
        end_namespace(self.namespace)
        self.holder = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class Use(Root):
    """A throwaway overlay of a prepared root, removed with its namespace."""

    def __init__(self, cache, prepared, binds, debs, locks):
        self.cache = cache
        self.locks = locks  # released when the use ends
        self.layers = cache.new_work_dir()
        for part in ("upper", "work", "merged"):
            os.mkdir(os.path.join(self.layers, part))
        self.mounts_log = open(os.path.join(self.layers, "mounts.log"), "ab")
        try:
            super().__init__(os.path.join(self.layers, "merged"), prepared, self.layers, debs, binds,
                             self.mounts_log)
        except BaseException:
            self.close()
            raise

    def close(self):
        try:
            if getattr(self, "holder", None) is not None:
                Root.close(self)
        finally:
            self.mounts_log.close()
            if self.layers is not None:
                remove_tree(self.layers)
                self.layers = None
            for lock in reversed(self.locks):
                lock.release()
            self.locks = []


class RootCache:
    """The cache of roots: makes them once, and hands out throwaway uses."""

    def __init__(self, path=None, log=sys.stderr):
        self.path = os.path.abspath(path or os.environ.get(CACHE_ENV) or DEFAULT_CACHE)
        self.say = lambda text: print("roots: %s" % text, file=log, flush=True)
        for part in ("minbase", "debs", "roots", "logs", "locks", "work"):
            os.makedirs(os.path.join(self.path, part), exist_ok=True)
        self._serial = itertools.count()
        self.sweep()

    # Where things are.
    def _p(self, *parts):
        return os.path.join(self.path, *parts)

    def debs(self, suite):
        path = self._p("debs", suite)
        os.makedirs(os.path.join(path, "partial"), exist_ok=True)
        return path

    def lock(self, name, shared=False):
        return Lock(self._p("locks", name + ".lock"), shared)

    def new_work_dir(self):
        path = self._p("work", "%d-%d-%d" % (os.getpid(), time.time_ns() % 10**9, next(self._serial)))
        os.mkdir(path)
        return path

    def sweep(self):
        """Removes the overlays of uses whose process is gone (killed before
        it could remove them), ending what still runs in them first."""
        for entry in os.listdir(self._p("work")):
            owner = int(entry.split("-")[0]) if entry.split("-")[0].isdigit() else 0
            with contextlib.suppress(ProcessLookupError, PermissionError):
                if owner:
                    os.kill(owner, 0)
                    continue
            path = self._p("work", entry)
            with contextlib.suppress(OSError):
                with open(os.path.join(path, "namespace")) as f:
                    end_namespace(f.read().strip())
            remove_tree(path)

    # The roots.
    def info(self, name):
        """What the cache says of a complete root, or None."""
        with contextlib.suppress(OSError, ValueError):
            with open(self._p("roots", name + ".json")) as f:
                return json.load(f)
        return None

    def prepared(self, suite, packages=()):
        """The folder of the root of `suite` with `packages`, made now unless
        the cache has it. Safe to call from several processes at once."""
        check_suite(suite)
        packages = sorted(set(packages))
        name = root_name(suite, packages)
        tree = self._p("roots", name)
        if self.info(name) is not None:
            return tree
        with self.lock("root-" + name):
            if self.info(name) is not None:
                return tree
            part = tree + ".part"
            remove_tree(part)
            remove_tree(tree)
            start = time.monotonic()
            self.say("making %s (%s)" % (name, " ".join(packages) or "minbase"))
            with open(self._p("logs", name + ".log"), "wb") as log:
                if not packages:
                    self._bootstrap(suite, part, log)
                else:
                    # From the suite's minbase root, held while it is copied.
                    base, hold = self.held(suite, [])
                    with hold:
                        subprocess.run(["cp", "-a", "--reflink=auto", base, part], check=True)
                self._install(suite, part, packages, log)
            os.rename(part, tree)
            seconds = round(time.monotonic() - start, 1)
            with open(self._p("roots", name + ".json.part"), "w") as f:
                json.dump({"suite": suite, "packages": packages, "seconds": seconds, "made": int(time.time())}, f)
            os.rename(self._p("roots", name + ".json.part"), self._p("roots", name + ".json"))
            self.say("made %s in %.0f s" % (name, seconds))
            return tree

    def held(self, suite, packages):
        """The prepared root's folder and a shared lock on it (acquired),
        which keeps `clean` from removing it until released."""
        while True:
            tree = self.prepared(suite, packages)
            hold = self.lock("root-" + root_name(suite, packages), shared=True).acquire()
            if self.info(root_name(suite, packages)) is not None:
                return tree, hold
            hold.release()  # removed meanwhile: made again

    def tarball(self, suite, log):
        """debootstrap --make-tarball of the suite's minbase packages, once."""
        path = self._p("minbase", suite + ".tgz")
        with self.lock("minbase-" + suite):
            if os.path.exists(path):
                return path
            scratch = self.new_work_dir()
            try:
                start = time.monotonic()
                self.say("downloading the minbase packages of %s" % suite)
                self._debootstrap(["--make-tarball=" + path + ".part", suite, scratch], log)
                os.rename(path + ".part", path)
                self.say("downloaded them in %.0f s" % (time.monotonic() - start))
            finally:
                remove_tree(scratch)
        return path

    def _debootstrap(self, args, log):
        # In a private mount namespace: debootstrap's own mounts of proc and
        # sys end with it, even when it fails half-way.
        r = subprocess.run(["unshare", "-m", "--propagation", "private", "debootstrap", "--variant=minbase"] + args,
                           stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        if r.returncode != 0:
            raise RootError("debootstrap %s failed (see %s)" % (" ".join(args), log.name))

    def _bootstrap(self, suite, part, log):
        tarball = self.tarball(suite, log)
        self._debootstrap(["--unpack-tarball=" + tarball, suite, part], log)
        # No service starts in a root while packages install.
        with open(os.path.join(part, "usr/sbin/policy-rc.d"), "w") as f:
            f.write("#!/bin/sh\nexit 101\n")
        os.chmod(os.path.join(part, "usr/sbin/policy-rc.d"), 0o755)
        with open(os.path.join(part, "etc/apt/apt.conf.d/50murla-root"), "w") as f:
            f.write("".join(line + "\n" for line in SUITES[suite]))

    def _install(self, suite, part, packages, log):
        """apt-get update, and the packages, in the root being made."""
        with self.lock("debs-" + suite), Root(part, None, None, self.debs(suite), [], log) as root:
            for argv in (["apt-get", "update", "-q"],
                         ["apt-get", "install", "-y", "-q", "--no-install-recommends"] + packages):
                if argv[1] == "install" and not packages:
                    continue
                log.flush()
                if root.run(argv, stdout=log, stderr=subprocess.STDOUT, check=False).returncode != 0:
                    raise RootError("%s failed in a %s root (see %s)" % (" ".join(argv[:2]), suite, log.name))

    def use(self, suite, packages=(), binds=(), debs=False):
        """A throwaway use of the root of `suite` with `packages` (made first
        when the cache lacks it), with the host folders `binds` mounted at
        the same paths. With `debs`, the suite's cache of packages is apt's
        in the root, so that what the use installs is downloaded once across
        runs; the use then holds that cache's lock."""
        prepared, hold = self.held(suite, packages)
        locks = [hold]
        try:
            if debs:
                locks.append(self.lock("debs-" + suite).acquire())
            return Use(self, prepared, binds, self.debs(suite) if debs else None, locks)
        except BaseException:
            for lock in reversed(locks):
                lock.release()
            raise

    def clean(self, downloads=False):
        """Removes the prepared roots, each once no use holds it; with
        `downloads`, the minbase tarballs and the packages too."""
        for entry in sorted(os.listdir(self._p("roots"))):
            name = entry.split(".")[0]
            with self.lock("root-" + name):
                with contextlib.suppress(FileNotFoundError):
                    os.remove(self._p("roots", name + ".json"))
                remove_tree(self._p("roots", entry))
        if downloads:
            for suite in SUITES:
                with self.lock("minbase-" + suite), self.lock("debs-" + suite):
                    remove_tree(self._p("minbase", suite + ".tgz"))
                    remove_tree(self._p("debs", suite))

    def listing(self):
        """(name, info, size in bytes) of each complete root."""
        out = []
        for entry in sorted(os.listdir(self._p("roots"))):
            if entry.endswith(".json"):
                name = entry[:-5]
                out.append((name, self.info(name), du(self._p("roots", name))))
        return out


def du(path):
    r = subprocess.run(["du", "-s", "--block-size=1", "-x", path], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, text=True)
    return int(r.stdout.split()[0]) if r.returncode == 0 and r.stdout else 0


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="scripts/roots",
        description="Debian roots made with debootstrap, cached in $%s (default %s)." % (CACHE_ENV, DEFAULT_CACHE))
    commands = parser.add_subparsers(dest="command", required=True)
    make = commands.add_parser("make", help="make (or find) the root of SUITE with PACKAGES; prints its folder")
    make.add_argument("suite", choices=sorted(SUITES))
    make.add_argument("packages", nargs="*")
    run = commands.add_parser("run", help="run a command in a throwaway use of a root")
    run.add_argument("suite", choices=sorted(SUITES))
    run.add_argument("--package", "-p", action="append", default=[], help="a package of the root (repeatable)")
    run.add_argument("--bind", "-b", action="append", default=[], help="a host folder bound at its path")
    run.add_argument("--debs", action="store_true", help="apt in the root downloads into the cache")
    run.add_argument("argv", nargs="+", help="the command (after --)")
    commands.add_parser("list", help="the cached roots, their packages and sizes")
    clean = commands.add_parser("clean", help="remove the prepared roots (--all: the downloads too)")
    clean.add_argument("--all", action="store_true")
    args = parser.parse_args(argv)

    cache = RootCache()
    if args.command == "make":
        print(cache.prepared(args.suite, args.packages))
    elif args.command == "run":
        env = {k: v for k, v in os.environ.items() if k in ("TERM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR")}
        with cache.use(args.suite, args.package, args.bind, args.debs) as root:
            return root.run(args.argv, env=env, check=False, stdin=None).returncode
    elif args.command == "list":
        for name, info, size in cache.listing():
            print("%-26s %6.0f MiB  %s" % (name, size / 2**20, " ".join(info["packages"]) if info else "?"))
        for part in ("minbase", "debs"):
            print("%-26s %6.0f MiB" % (part + "/", du(cache._p(part)) / 2**20))
    elif args.command == "clean":
        cache.clean(args.all)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RootError as error:
        sys.exit("scripts/roots: %s" % error)
