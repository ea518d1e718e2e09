"""A stand-in for KWin on a private session bus, whose scripts are slow to
run, as on a loaded machine: it owns org.kde.KWin, answers /Scripting's
loadScript, isScriptLoaded and unloadScript, and sends the loaded script's
first window list (an empty one) to the program its text names only DELAY
seconds after the script is run.

    slow_kwin.py DELAY

Prints "ready" once it owns the name. Run with Debian's /usr/bin/python3,
which has gi."""

import re
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """<node>
<interface name='org.kde.kwin.Scripting'>
  <method name='loadScript'><arg type='s' direction='in'/><arg type='s' direction='in'/>
    <arg type='i' direction='out'/></method>
  <method name='isScriptLoaded'><arg type='s' direction='in'/><arg type='b' direction='out'/></method>
  <method name='unloadScript'><arg type='s' direction='in'/><arg type='b' direction='out'/></method>
</interface>
<interface name='org.kde.kwin.Script'><method name='run'/></interface>
</node>"""

delay = float(sys.argv[1])
loaded = {}  # script name -> the program's bus name in its text
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
info = Gio.DBusNodeInfo.new_for_xml(XML)


def send_first_list(target):
    bus.call(target, "/org/murla/WindowList", "org.murla.WindowList", "Update",
             GLib.Variant("(s)", ('{"version": 1, "windows": []}',)), None, Gio.DBusCallFlags.NONE, -1, None, None,
             None)
    return GLib.SOURCE_REMOVE


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "loadScript":
        file, name = params.unpack()
        with open(file) as f:
            loaded[name] = re.search(r'var target = "([^"]*)"', f.read()).group(1)
        invocation.return_value(GLib.Variant("(i)", (0,)))
    elif method == "isScriptLoaded":
        invocation.return_value(GLib.Variant("(b)", (params.unpack()[0] in loaded,)))
    elif method == "unloadScript":
        invocation.return_value(GLib.Variant("(b)", (loaded.pop(params.unpack()[0], None) is not None,)))
    elif method == "run" and loaded:
        GLib.timeout_add(int(delay * 1000), send_first_list, list(loaded.values())[-1])
        invocation.return_value(None)
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


bus.register_object("/Scripting", info.interfaces[0], on_call, None, None)
for path in ("/0", "/Scripting/Script0"):
    bus.register_object(path, info.interfaces[1], on_call, None, None)
Gio.bus_own_name_on_connection(bus, "org.kde.KWin", Gio.BusNameOwnerFlags.NONE,
                               lambda *_: print("ready", flush=True), None)
GLib.MainLoop().run()
