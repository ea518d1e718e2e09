"""The tools the end-to-end tests run: where they are, which are missing,
and the screenshot of a whole X screen."""

import os
import shutil
import subprocess


# Debian's wine64 has no preloader, so nothing holds Wine's fixed addresses
# before the loader runs. wine64 is linked at 0x7d000000, and with address
# randomisation its brk heap starts anywhere in the gigabyte after it. That
# range holds 0x7ff00000-0x7fff0000, the block Wine needs for the shared
# user data. About one Wine process in a thousand then dies at start with
# "failed to map the shared user data: c0000018", whether it is the program,
# the probe, `wine reg` or one of Wine's own services. With randomisation
# off (as Wine's own loader does on i386), the heap starts right after the
# loader, 47 MB below that block. Only Wine's processes run this way; the
# Windows program's own layout is Wine's choice either way.
NO_RANDOMISATION = ["setarch", "-R"]


def find_tool(name):
    """The command line that runs a tool: from PATH; for Wine's `wine`,
    `wineserver` and `wineboot` (Debian's package "wine") also straight from
    wine64's own folder. `wine` and `wineboot` start with address
    randomisation off (NO_RANDOMISATION). None when it is not installed."""
    if name == "wine":
        wine = shutil.which("wine") or ("/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else None)
        return NO_RANDOMISATION + [wine] if wine else None
    if name == "wineboot":
        # `wine wineboot`, also where the wineboot script is installed, so
        # that it starts as `wine` does.
        wine = find_tool("wine")
        return wine + ["wineboot"] if wine else None
    found = shutil.which(name)
    if found:
        return [found]
    if name == "wineserver":
        for path in ("/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver"):
            if os.path.exists(path):
                return [path]
        return None
    return None


def missing_tools(*names):
    """The names of the tools that are not installed."""
    return [n for n in names if find_tool(n) is None]


def screenshot(display, path, env=None, depth=None):
    """The whole screen of the X display saved by ImageMagick's `import`
    (PNG or PPM by the path's extension, `depth` bits a channel when
    given); gives the path."""
    depth_args = ["-depth", str(depth)] if depth else []
    subprocess.run(["import", "-display", display, "-window", "root", *depth_args, path], check=True, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    return path


def xdotool(env, *args):
    """Runs xdotool (input through the X server, as a user gives it) on the
    display of `env`; gives its output."""
    r = subprocess.run(["xdotool"] + [str(a) for a in args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=60)
    if r.returncode != 0:
        raise RuntimeError("xdotool %s failed: %s" % (" ".join(map(str, args)), r.stderr.decode(errors="replace")))
    return r.stdout.decode("utf-8", errors="replace")
