// The extension's logic, with no imports: the Shell's modules come in as
// arguments, so that the GNOME 43 entry point (extension.js) and a GNOME 45
// ES-module entry point share it, and gjs tests can run it on fakes.
//
// murla (the program) calls the extension's object on the Shell's bus
// connection; the extension sends the window list and the chord back to the
// caller, draws the frames it is told to and reports right-clicks on them.

/* exported PROTOCOL_VERSION, FIGURE_SIDE, MAX_SCALE, Errors, Refusal, programPath, windowEntry, windowListText,
   opaqueRects, FrameStore, Session, FIGURE_XML */

var PROTOCOL_VERSION = 1;

// The figure's picture is 250 by 250 (kSide in src/wayland/figure.h), and no
// scale is larger than 5 (kMaxAutomaticScale in src/engine/scale.h): no frame
// and no shown figure is larger than that.
var FIGURE_SIDE = 250;
var MAX_SCALE = 5;

// The errors the extension answers, by their D-Bus names.
var Errors = {
    NOT_THE_PROGRAM: 'org.murla.Figure.Error.NotTheProgram',
    ANOTHER_PROGRAM: 'org.murla.Figure.Error.AnotherProgram',
    CHORD_TAKEN: 'org.murla.Figure.Error.ChordTaken',
    NOT_ATTACHED: 'org.murla.Figure.Error.NotAttached',
    BAD_FRAME: 'org.murla.Figure.Error.BadFrame',
    FAILED: 'org.murla.Figure.Error.Failed',
};

// A call refused, with the D-Bus name of its error (`dbusName`).
var Refusal = class extends Error {
    constructor(dbusName, message) {
        super(message);
        this.dbusName = dbusName;
    }
};

// The murla this extension serves: <prefix>/bin/murla for an extension in
// <prefix>/share/gnome-shell/extensions/murla@murla (cmake --install puts
// both there, and so does the package); null for an extension elsewhere.
function programPath(extensionPath) {
    const found = /^(.*)\/share\/gnome-shell\/extensions\/murla@murla\/*$/.exec(extensionPath);
    return found ? `${found[1]}/bin/murla` : null;
}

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
        const largest = FIGURE_SIDE * MAX_SCALE;
        if (width <= 0 || height <= 0 || width > largest || height > largest) {
            throw new Refusal(Errors.BAD_FRAME,
                `frame ${number}: ${width}x${height} is not within 1x1 to ${largest}x${largest}`);
        }
        if (rgba.length !== width * height * 4)
            throw new Refusal(Errors.BAD_FRAME, `frame ${number}: ${rgba.length} bytes for ${width}x${height}`);
        this._frames.set(number, {number, width, height, rgba, rects: opaqueRects(rgba, width, height)});
    }

    show(number, x, y, scale, opacity) {
        const frame = this._frames.get(number);
        if (!frame)
            throw new Refusal(Errors.BAD_FRAME, `no frame ${number}`);
        if (!(scale >= 1 && scale <= MAX_SCALE))
            throw new Refusal(Errors.BAD_FRAME, `scale ${scale} is not within 1 to ${MAX_SCALE}`);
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

// Runs the stop functions, the last first; an error is logged.
function stopAll(stops, log) {
    for (const stop of stops.splice(0).reverse()) {
        try {
            stop();
        } catch (e) {
            log(`${e}`);
        }
    }
}

// One program attached at a time: its bus name, its frames, the list and
// chord sent to it. `shell` gives: isProgram(sender, done) (done(error, pid)
// once it knows: error null and the process for the program, else a
// Refusal), send(name, method, variantOrNull), watchWindows(onChange) → stop
// function, listText(), grabChord(onChord) → stop function (it throws a
// Refusal when the keys are taken), watchName(name, onGone) → stop function,
// watchClicks(pid) → stop function (while a window of process `pid` has the
// keyboard, a click outside every window, on the desktop or the Shell's
// panel, takes the keyboard from it, as a click on another window does: so
// the program's menu, an X11 window that holds the keys, closes), view,
// log(text).
var Session = class {
    constructor(shell) {
        this._shell = shell;
        this._name = null;
        this._stops = [];
        this._closed = false;
        this.frames = new FrameStore(shell.view);
    }

    get program() {
        return this._name;
    }

    // Calls from murla; `sender` is its unique name. Errors are thrown to
    // (or, for attach, given to) the caller, who answers them on the bus.

    // Attaches the caller: `reply(error, version)` once the caller is known
    // to be the program. All or nothing: a refused caller leaves no trace,
    // and while one program is attached, any other is refused.
    attach(sender, reply) {
        this._shell.isProgram(sender, (error, pid) => {
            let version;
            try {
                if (error)
                    throw error;
                version = this._attach(sender, pid);
            } catch (e) {
                reply(e, 0);
                return;
            }
            reply(null, version);
        });
    }

    _attach(sender, pid) {
        if (this._closed)
            throw new Refusal(Errors.FAILED, 'the extension is being disabled');
        if (this._name === sender) {
            this.sendList();
            return PROTOCOL_VERSION;
        }
        if (this._name !== null)
            throw new Refusal(Errors.ANOTHER_PROGRAM, `another murla (${this._name}) is attached`);
        const stops = [];
        try {
            stops.push(this._shell.grabChord(() => this._send('Chord', null)));
            stops.push(this._shell.watchWindows(() => this.sendList()));
            stops.push(this._shell.watchName(sender, () => {
                if (this._name === sender)
                    this.detach();
            }));
            stops.push(this._shell.watchClicks(pid));
        } catch (e) {
            stopAll(stops, this._shell.log);
            throw e;
        }
        this._name = sender;
        this._stops = stops;
        this.sendList();
        return PROTOCOL_VERSION;
    }

    detach() {
        stopAll(this._stops, this._shell.log);
        this._name = null;
        this.frames.clear();
    }

    // The extension is disabled: the program is let go, and no caller is
    // attached any more (an attach still being checked included).
    close() {
        this._closed = true;
        this.detach();
    }

    check(sender) {
        if (this._name === null || sender !== this._name)
            throw new Refusal(Errors.NOT_ATTACHED, 'not the attached program');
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
