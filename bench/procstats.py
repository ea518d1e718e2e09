"""What the benchmarks read about a process from /proc: processor time,
resident and private memory, and the processes that serve a Wine prefix."""

import os
import time

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system time of the process so far; 0 when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime
    except OSError:
        return 0.0


def switches(pid):
    """The process's main thread's context switches so far (its wake-ups)."""
    total = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split(":")[1])
    return total


def usage(pid, seconds):
    """(cores, wake-ups a second) of a process over that many seconds."""
    c0, w0 = cpu_seconds(pid), switches(pid)
    time.sleep(seconds)
    return (cpu_seconds(pid) - c0) / seconds, (switches(pid) - w0) / seconds


def _kib_fields(path, names):
    found = {}
    try:
        with open(path) as f:
            for line in f:
                key = line.split(":", 1)[0]
                if key in names:
                    found[key] = int(line.split()[1])
    except OSError:
        pass
    return found


def peak_memory_mib(pid):
    """The peak resident set (VmHWM)."""
    return _kib_fields("/proc/%d/status" % pid, ("VmHWM",)).get("VmHWM", float("nan")) / 1024.0


def memory_mib(pid):
    """Resident set, its private part (pages no other process maps: the
    process's own cost) and the peak resident set, in MiB."""
    rollup = _kib_fields("/proc/%d/smaps_rollup" % pid, ("Rss", "Private_Clean", "Private_Dirty"))
    status = _kib_fields("/proc/%d/status" % pid, ("VmRSS", "VmHWM"))
    nan = float("nan")
    private = rollup["Private_Clean"] + rollup["Private_Dirty"] if "Private_Dirty" in rollup else nan
    return {
        "rss": status.get("VmRSS", nan) / 1024.0,
        "private": private / 1024.0,
        "peak": status.get("VmHWM", nan) / 1024.0,
    }


def prefix_processes(prefix):
    """pid -> command line of every process serving that Wine prefix."""
    found = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
            if ("WINEPREFIX=" + prefix).encode() not in env:
                continue
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                found[int(pid)] = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            pass
    return found


def wakeups(pid):
    """How many times the threads of the process have gone to sleep and been
    woken (voluntary context switches, summed over its threads)."""
    total = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return 0
    for task in tasks:
        total += _kib_fields("/proc/%d/task/%s/status" % (pid, task), ("voluntary_ctxt_switches",)).get(
            "voluntary_ctxt_switches", 0)
    return total
