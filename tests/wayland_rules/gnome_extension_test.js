// The GNOME Shell extension's logic (src/wayland/gnome/murla_core.js) under
// plain gjs, on stand-ins for the Shell: the window list it sends, the
// figure's picked rectangles, the frames, and one program's session.
//     gjs tests/wayland_rules/gnome_extension_test.js src/wayland/gnome

const System = imports.system;
const {GLib} = imports.gi;
imports.searchPath.unshift(ARGV[0]);
const Core = imports.murla_core;

const failures = [];
function check(condition, what) {
    if (!condition)
        failures.push(what);
}
function same(seen, wanted, what) {
    const a = JSON.stringify(seen), b = JSON.stringify(wanted);
    check(a === b, `${what}: wanted ${b}, seen ${a}`);
}
function throws(fn, what) {
    try {
        fn();
    } catch (e) {
        return;
    }
    failures.push(`${what}: no error`);
}

// --- the window list -------------------------------------------------------
const NORMAL = 0, DIALOG = 3, DOCK = 1, BOTH = 3;
const shownWorkspace = {}, otherWorkspace = {};
function fakeWindow(id, o) {
    return {
        get_id: () => id, get_pid: () => o.pid ?? 10,
        get_frame_rect: () => o.frame ?? {x: 1, y: 2, width: 3, height: 4},
        get_window_type: () => o.type ?? NORMAL, is_fullscreen: () => Boolean(o.fullScreen),
        resizeable: o.resizeable ?? true, get_maximized: () => o.maximized ?? 0, minimized: Boolean(o.minimized),
        is_on_all_workspaces: () => Boolean(o.sticky), get_workspace: () => o.workspace ?? shownWorkspace,
        has_focus: () => Boolean(o.focus),
    };
}
const k = {normalTypes: [NORMAL, DIALOG], maximizedBoth: BOTH, activeWorkspace: shownWorkspace};
const list = JSON.parse(Core.windowListText([
    fakeWindow(7, {frame: {x: 10, y: 20, width: 300, height: 200}, focus: true}),
    fakeWindow(8, {type: DIALOG, maximized: BOTH, resizeable: false}),
    fakeWindow(9, {type: DOCK, minimized: true}),
    fakeWindow(10, {fullScreen: true, workspace: otherWorkspace}),
    fakeWindow(11, {workspace: otherWorkspace, sticky: true}),
], k));
same(list.version, 1, 'version');
same(list.windows.map(w => w.id), ['11', '10', '9', '8', '7'], 'top of the stacking first');
const byId = Object.fromEntries(list.windows.map(w => [w.id, w]));
same(byId['7'], {id: '7', pid: 10, frame: {x: 10, y: 20, width: 300, height: 200}, normal: true, titleBar: true,
    sizingBorder: true, maximised: false, fullScreen: false, minimised: false, elsewhere: false, active: true},
'a normal window');
same([byId['8'].normal, byId['8'].maximised, byId['8'].sizingBorder], [true, true, false], 'a dialog');
same([byId['9'].normal, byId['9'].titleBar, byId['9'].minimised], [false, false, true], 'a minimised dock');
same([byId['10'].fullScreen, byId['10'].titleBar, byId['10'].elsewhere], [true, false, true],
    'full screen on another workspace');
same(byId['11'].elsewhere, false, 'on every workspace');

// --- the picked rectangles -------------------------------------------------
function rgbaOf(rows) {
    const out = [];
    for (const row of rows) {
        for (const c of row)
            out.push(0, 0, 0, c === '#' ? 255 : 0);
    }
    return out;
}
same(Core.opaqueRects(rgbaOf(['.##..', '.##.#', '..#.#', '.....']), 5, 4), [
    {x: 1, y: 0, width: 2, height: 2}, {x: 4, y: 1, width: 1, height: 2}, {x: 2, y: 2, width: 1, height: 1},
], 'runs merged with the same run above');
same(Core.opaqueRects(rgbaOf(['...', '...']), 3, 2), [], 'a blank frame picks nothing');

// --- its metadata -------------------------------------------------------------
// No web address: the extension has no page of its own to name.
const [, metadataBytes] = GLib.file_get_contents(`${ARGV[0]}/metadata.json`);
const metadata = JSON.parse(new TextDecoder().decode(metadataBytes));
same(Object.keys(metadata).sort(), ['description', 'name', 'shell-version', 'uuid'], "the metadata's members");
same([metadata.uuid, metadata['shell-version']], ['murla@murla', ['43']], 'its uuid and GNOME version');

// --- the program it serves ------------------------------------------------------
same(Core.programPath('/usr/share/gnome-shell/extensions/murla@murla'), '/usr/bin/murla', 'installed for everyone');
same(Core.programPath('/home/u/.local/share/gnome-shell/extensions/murla@murla/'), '/home/u/.local/bin/murla',
    'installed for one user');
same(Core.programPath('/home/u/src/murla/src/wayland/gnome'), null, 'elsewhere: no program');

// --- frames ----------------------------------------------------------------
function refusedAs(fn, dbusName, what) {
    try {
        fn();
    } catch (e) {
        same(e.dbusName, dbusName, `${what}: the error's name`);
        return;
    }
    failures.push(`${what}: no error`);
}
const drawn = [];
const view = {show: f => drawn.push(['show', f.frame.number, f.x, f.y, f.scale, f.opacity]),
    hide: () => drawn.push(['hide'])};
const store = new Core.FrameStore(view);
store.add(1, 2, 1, rgbaOf(['#.']));
store.show(1, 5, 6, 2, 128);
throws(() => store.show(2, 0, 0, 1, 255), 'an unknown frame');
throws(() => store.add(3, 2, 2, rgbaOf(['#.'])), 'bytes that do not fill the frame');
throws(() => store.show(1, 0, 0, 0, 255), 'scale 0');
same(drawn, [['show', 1, 5, 6, 2, 128]], 'only the good call draws');
// No frame beyond the figure at the largest scale (250 x 5), and no scale
// beyond 5: a 2048x2048 frame would hold the Shell for a second and leave
// millions of picked rectangles.
const largest = Core.FIGURE_SIDE * Core.MAX_SCALE;
same(largest, 1250, 'the largest frame side');
store.add(4, largest, 1, new Uint8Array(largest * 4).fill(255));
for (const [width, height] of [[2048, 2048], [largest + 1, 1], [1, largest + 1], [0, 1], [-1, 4]]) {
    const bytes = new Uint8Array(Math.max(width * height * 4, 0)).fill(255);
    refusedAs(() => store.add(5, width, height, bytes), Core.Errors.BAD_FRAME, `a ${width}x${height} frame`);
}
same(store.size, 2, 'only the frames within the limit kept');
store.show(4, 0, 0, Core.MAX_SCALE, 255);
refusedAs(() => store.show(4, 0, 0, Core.MAX_SCALE + 0.5, 255), Core.Errors.BAD_FRAME, 'a scale beyond 5');
refusedAs(() => store.show(4, 0, 0, NaN, 255), Core.Errors.BAD_FRAME, 'no scale');

// --- a session ---------------------------------------------------------------
// `programs`: the names the shell takes for murla; `chordFree` whether the
// keys are free.
function fakeShell() {
    const shell = {sent: [], stopped: [], programs: [':1.5', ':1.9'], chordFree: true, watching: 0, log: () => {},
        view: {show: () => {}, hide: () => shell.sent.push('hide')},
        variant: (type, values) => values, listText: () => 'LIST',
        send: (name, method, args) => shell.sent.push([name, method, args])};
    shell.isProgram = (sender, done) => {
        shell.pending = () => (shell.programs.includes(sender) ? done(null, 42)
            : done(new Core.Refusal(Core.Errors.NOT_THE_PROGRAM, 'only murla')));
    };
    shell.watchWindows = onChange => {
        shell.changed = onChange;
        shell.watching++;
        return () => {
            shell.watching--;
            shell.stopped.push('windows');
        };
    };
    shell.grabChord = onChord => {
        if (!shell.chordFree)
            throw new Core.Refusal(Core.Errors.CHORD_TAKEN, 'taken');
        shell.chord = onChord;
        shell.watching++;
        return () => {
            shell.watching--;
            shell.stopped.push('chord');
        };
    };
    shell.watchClicks = pid => {
        shell.watching++;
        return () => {
            shell.watching--;
            shell.stopped.push(`clicks ${pid}`);
        };
    };
    shell.watchName = (name, onGone) => {
        shell.gone = onGone;
        shell.watching++;
        return () => {
            shell.watching--;
            shell.stopped.push(`name ${name}`);
        };
    };
    return shell;
}
// Attaches `sender` once the shell has checked it; gives [error name or
// null, version].
function attach(session, shell, sender) {
    let answer = null;
    session.attach(sender, (error, version) => {
        answer = [error ? error.dbusName ?? error.message : null, version];
    });
    same(answer, null, `${sender}: no answer before the caller is known`);
    shell.pending();
    return answer;
}
const shell = fakeShell();
const session = new Core.Session(shell);
same(attach(session, shell, ':1.7'), [Core.Errors.NOT_THE_PROGRAM, 0], 'a stranger refused');
same([session.program, shell.sent, shell.watching], [null, [], 0], 'a refused stranger leaves no trace');
same(attach(session, shell, ':1.5'), [null, 1], 'attach answers the protocol version');
shell.changed();
shell.chord();
session.contextMenu(10.7, 20.2);
session.pointer(false, 3.5, 4);
same(shell.sent, [[':1.5', 'Update', ['LIST']], [':1.5', 'Update', ['LIST']], [':1.5', 'Chord', null],
    [':1.5', 'ContextMenu', [10, 20]], [':1.5', 'Pointer', [false, 3, 4]]],
'the list at attach and at each change, the chord, the right-click, the pointer');
throws(() => session.check(':1.6'), 'a call from another connection');
// While murla is attached, a stranger and a second murla are refused; the
// first keeps the list, the chord and its frames.
session.frames.add(1, 1, 1, rgbaOf(['#']));
shell.sent.length = 0;
same(attach(session, shell, ':1.7'), [Core.Errors.NOT_THE_PROGRAM, 0], 'a stranger refused while murla is attached');
same(attach(session, shell, ':1.9'), [Core.Errors.ANOTHER_PROGRAM, 0], 'a second murla refused');
shell.changed();
shell.chord();
same([session.program, session.frames.size, shell.watching], [':1.5', 1, 4], 'the first murla still attached');
same(shell.sent, [[':1.5', 'Update', ['LIST']], [':1.5', 'Chord', null]], 'the list and the chord go to it alone');
refusedAs(() => session.check(':1.9'), Core.Errors.NOT_ATTACHED, "the second murla's calls");
shell.sent.length = 0;
same(attach(session, shell, ':1.5'), [null, 1], 'the attached program attaches again');
same(shell.sent, [[':1.5', 'Update', ['LIST']]], 'and has the list again');
shell.sent.length = 0;
shell.gone();
same(session.program, null, 'the program forgotten when its name goes');
same(shell.stopped, ['clicks 42', 'name :1.5', 'windows', 'chord'], 'everything it watched stopped');
same([shell.sent, session.frames.size], [['hide'], 0], 'its figure hidden and its frames dropped');
shell.sent.length = 0;
shell.changed();
session.contextMenu(1, 1);
session.pointer(true, 1, 1);
same(shell.sent, [], 'nothing sent once the program has gone');

// The chord held by another shortcut: nothing attached, the caller told why;
// its next try, with the keys free, attaches and gets the list.
shell.chordFree = false;
same(attach(session, shell, ':1.9'), [Core.Errors.CHORD_TAKEN, 0], 'the chord taken');
same([session.program, shell.watching, shell.sent], [null, 0, []], 'a failed attach leaves nothing behind');
shell.chordFree = true;
same(attach(session, shell, ':1.9'), [null, 1], 'the same caller tries again');
same([session.program, shell.watching, shell.sent], [':1.9', 4, [[':1.9', 'Update', ['LIST']]]],
    'attached, with the list');

// Disabled while a caller is being checked: it is refused, nothing stays.
const closing = new Core.Session(fakeShell());
const closingShell = closing._shell;
let late = null;
closing.attach(':1.5', error => {
    late = error ? error.dbusName : 'attached';
});
closing.close();
closingShell.pending();
same([late, closing.program, closingShell.watching], [Core.Errors.FAILED, null, 0], 'no attach after disable');

if (failures.length > 0) {
    printerr(failures.join('\n'));
    System.exit(1);
}
print('gnome extension logic: all checks passed');
