// The extension's logic, with no imports: the Shell's modules come in as
// arguments, so that the GNOME 43 entry point (extension.js) and a GNOME 45
// ES-module entry point share it, and gjs tests can run it on fakes.
//
// murla (the program) calls the extension's object on the Shell's bus
// connection; the extension sends the window list and the chord back to the
// caller, draws the frames it is told to and reports right-clicks on them.

/* exported PROTOCOL_VERSION, windowEntry, windowListText, opaqueRects, FrameStore, Session, FIGURE_XML */

var PROTOCOL_VERSION = 1;

var FIGURE_XML = `<node><interface name="org.murla.Figure">
<method name="Attach"><arg type="u" name="version" direction="out"/></method>
<method name="Detach"/>
<method name="AddFrame"><arg type="u" name="number" direction="in"/><arg type="i" name="width" direction="in"/>
<arg type="i" name="height" direction="in"/><arg type="ay" name="rgba" direction="in"/></method>
<method name="Show"><arg type="u" name="number" direction="in"/><arg type="i" name="x" direction="in"/>
<arg type="i" name="y" direction="in"/><arg type="d" name="scale" direction="in"/>
<arg type="y" name="opacity" direction="in"/></method>
<method name="Hide"/>
</interface></node>`;

// One window as the window list has it. `w` is a Meta.Window (or a test's
// stand-in), `k` the constants: {normalTypes, maximizedBoth, activeWorkspace}.
function windowEntry(w, k) {
    const r = w.get_frame_rect();
    const type = w.get_window_type();
    const onShown = w.is_on_all_workspaces() || w.get_workspace() === k.activeWorkspace;
    return {
        id: String(w.get_id()),
        pid: w.get_pid(),
        frame: {x: r.x, y: r.y, width: r.width, height: r.height},
        normal: k.normalTypes.includes(type),
        titleBar: k.normalTypes.includes(type) && !w.is_fullscreen(),
        sizingBorder: Boolean(w.resizeable),
        maximised: w.get_maximized() === k.maximizedBoth,
        fullScreen: w.is_fullscreen(),
        minimised: Boolean(w.minimized),
        elsewhere: !onShown,
        active: w.has_focus(),
    };
}

// The list's JSON text; `windows` bottom of the stacking first, as the Shell
// keeps its window actors.
function windowListText(windows, k) {
    return JSON.stringify({version: PROTOCOL_VERSION, windows: windows.slice().reverse().map(w => windowEntry(w, k))});
}

// The figure's pixels as rectangles ({x, y, width, height}), from
// premultiplied RGBA rows: each run of pixels with some alpha in a row,
// merged with the same run in the row above.
function opaqueRects(rgba, width, height) {
    const rects = [];
    let open = new Map(); // "x,width" → rect still growing downwards
    for (let y = 0; y < height; y++) {
        const next = new Map();
        for (let x = 0; x < width;) {
            if (rgba[(y * width + x) * 4 + 3] === 0) {
                x++;
                continue;
            }
            let end = x;
            while (end < width && rgba[(y * width + end) * 4 + 3] !== 0)
                end++;
            const key = `${x},${end - x}`;
            let rect = open.get(key);
            if (rect) {
                rect.height++;
            } else {
                rect = {x, y, width: end - x, height: 1};
                rects.push(rect);
            }
            next.set(key, rect);
            x = end;
        }
        open = next;
    }
    return rects;
}

// The frames murla sent, by number, and which one is shown where. `view`
// draws: view.show({frame, x, y, scale, opacity}) and view.hide().
var FrameStore = class {
    constructor(view) {
        this._view = view;
        this._frames = new Map();
    }

    add(number, width, height, rgba) {
        if (width <= 0 || height <= 0 || rgba.length !== width * height * 4)
            throw new Error(`frame ${number}: ${rgba.length} bytes for ${width}x${height}`);
        this._frames.set(number, {number, width, height, rgba, rects: opaqueRects(rgba, width, height)});
    }

    show(number, x, y, scale, opacity) {
        const frame = this._frames.get(number);
        if (!frame)
            throw new Error(`no frame ${number}`);
        if (scale < 1)
            throw new Error(`scale ${scale}`);
        this._view.show({frame, x, y, scale, opacity});
    }

    hide() {
        this._view.hide();
    }

    clear() {
        this._frames.clear();
        this._view.hide();
    }

    get size() {
        return this._frames.size;
    }
};

// One program attached: its bus name, its frames, the list and chord sent to
// it. `shell` gives: send(name, method, variantOrNull), watchWindows(onChange)
// → stop function, listText(), grabChord(onChord) → stop function,
// watchName(name, onGone) → stop function, view, log(text).
var Session = class {
    constructor(shell) {
        this._shell = shell;
        this._name = null;
        this._stops = [];
        this._listPending = false;
        this.frames = new FrameStore(shell.view);
    }

    get program() {
        return this._name;
    }

    // Calls from murla; `sender` is its unique name. Errors are thrown to
    // the caller, who answers them on the bus.
    attach(sender) {
        if (this._name === sender)
            return PROTOCOL_VERSION;
        if (this._name)
            this.detach(); // another program: the last one left without a word
        this._name = sender;
        this._stops.push(this._shell.watchName(sender, () => this.detach()));
        this._stops.push(this._shell.watchWindows(() => this.sendList()));
        this._stops.push(this._shell.grabChord(() => this._send('Chord', null)));
        this.sendList();
        return PROTOCOL_VERSION;
    }

    detach() {
        for (const stop of this._stops.splice(0).reverse()) {
            try {
                stop();
            } catch (e) {
                this._shell.log(`murla: ${e}`);
            }
        }
        this._name = null;
        this.frames.clear();
    }

    check(sender) {
        if (sender !== this._name)
            throw new Error('not the attached program');
    }

    sendList() {
        if (this._name)
            this._send('Update', this._shell.variant('(s)', [this._shell.listText()]));
    }

    // A right-click on the figure at (x, y) on the screen.
    contextMenu(x, y) {
        if (this._name)
            this._send('ContextMenu', this._shell.variant('(ii)', [Math.floor(x), Math.floor(y)]));
    }

    // The pointer came onto the figure's pixels, moved on them, or left.
    pointer(on, x, y) {
        if (this._name)
            this._send('Pointer', this._shell.variant('(bii)', [on, Math.floor(x), Math.floor(y)]));
    }

    _send(method, args) {
        this._shell.send(this._name, method, args);
    }
};
