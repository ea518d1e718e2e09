// murla's KWin script: sends murla every window and each change to them, over
// D-Bus, as the JSON window list of docs/window-protocol.md, and gives it the
// close chord. murla writes its own bus name in for __TARGET__ and loads the
// script under the name __SCRIPT_NAME__; it unloads the script at exit. Should
// murla end without doing so, the script unloads itself as soon as murla's
// name has gone from the bus.
var target = "__TARGET__";
var scriptName = "__SCRIPT_NAME__";
var path = "/org/murla/WindowList";
var iface = "org.murla.WindowList";
var watchdogMs = 2000;

// What KWin last said of each window's maximised state.
var maximised = {};

function sameRect(a, b) {
    return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}

function isMaximised(w) {
    var known = maximised[w.internalId];
    if (known !== undefined)
        return known;
    try {
        return sameRect(w.frameGeometry, workspace.clientArea(KWin.MaximizeArea, w));
    } catch (e) {
        return false;
    }
}

function isShown(w) {
    var onDesktop = w.onAllDesktops || w.desktop === workspace.currentDesktop;
    var activities = w.activities || [];
    var inActivity = activities.length === 0 || activities.indexOf(workspace.currentActivity) >= 0;
    return onDesktop && inActivity;
}

function describe(w) {
    var g = w.frameGeometry;
    return {
        id: String(w.internalId),
        pid: w.pid,
        frame: { x: g.x, y: g.y, width: g.width, height: g.height },
        normal: w.normalWindow || w.dialog,
        titleBar: !w.noBorder,
        sizingBorder: w.resizeable && !w.noBorder,
        maximised: isMaximised(w),
        fullScreen: w.fullScreen,
        minimised: w.minimized,
        elsewhere: !isShown(w),
        active: w.active
    };
}

function send() {
    var all = workspace.clientList();
    var windows = [];
    for (var i = 0; i < all.length; i++) {
        if (!all[i].deleted)
            windows.push(all[i]);
    }
    windows.sort(function (a, b) { return b.stackingOrder - a.stackingOrder; });
    callDBus(target, path, iface, "Update", JSON.stringify({ version: 1, windows: windows.map(describe) }));
}

// A burst of signals (a move, a restack) gives one list.
var pending = new QTimer();
pending.singleShot = true;
pending.interval = 0;
pending.timeout.connect(send);

function changed() {
    if (!pending.active)
        pending.start();
}

function watch(w) {
    var signals = ["frameGeometryChanged", "stackingOrderChanged", "fullScreenChanged", "minimizedChanged",
                   "desktopChanged", "activitiesChanged", "activeChanged"];
    for (var i = 0; i < signals.length; i++) {
        if (w[signals[i]])
            w[signals[i]].connect(changed);
    }
}

var existing = workspace.clientList();
for (var i = 0; i < existing.length; i++)
    watch(existing[i]);

workspace.clientAdded.connect(function (w) { watch(w); changed(); });
workspace.clientRemoved.connect(function (w) { delete maximised[w.internalId]; changed(); });
workspace.clientMaximizeSet.connect(function (w, horizontally, vertically) {
    maximised[w.internalId] = horizontally && vertically;
    changed();
});
var workspaceSignals = ["clientActivated", "clientMinimized", "clientUnminimized", "clientFullScreenSet",
                        "currentDesktopChanged", "currentActivityChanged"];
for (var j = 0; j < workspaceSignals.length; j++) {
    if (workspace[workspaceSignals[j]])
        workspace[workspaceSignals[j]].connect(changed);
}

registerShortcut("murla-chord", "murla: close the figure", "Ctrl+Shift+F12", function () {
    callDBus(target, path, iface, "Chord");
});

var watchdog = new QTimer();
watchdog.interval = watchdogMs;
watchdog.timeout.connect(function () {
    callDBus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner", target,
             function (present) {
                 if (!present)
                     callDBus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", scriptName);
             });
});
watchdog.start();

send();
