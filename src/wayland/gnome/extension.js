// murla's GNOME Shell extension, GNOME 43 form: the Shell's side of
// murla_core.js (windows, the chord, the figure's actor, the bus).
/* exported init */

const {Clutter, Cogl, GLib, Gio, GObject, Meta, Shell} = imports.gi;
const Main = imports.ui.main;
const Me = imports.misc.extensionUtils.getCurrentExtension();
const Core = Me.imports.murla_core;

const OBJECT_PATH = '/org/murla/Figure';
const PROGRAM_PATH = '/org/murla/WindowList';
const PROGRAM_INTERFACE = 'org.murla.WindowList';

function log(text) {
    console.warn(`murla: ${text}`);
}

// Only the figure's pixels are picked: clicks elsewhere reach the windows.
const FigureActor = GObject.registerClass(
class MurlaFigureActor extends Clutter.Actor {
    _init() {
        super._init({reactive: true, visible: false, name: 'murla-figure'});
        this._rects = [];
        this._scale = 1;
        this.set_content_scaling_filters(Clutter.ScalingFilter.NEAREST, Clutter.ScalingFilter.NEAREST);
    }

    showFrame({frame, x, y, scale, opacity}) {
        if (this._frame !== frame) {
            const image = new Clutter.Image();
            image.set_data(frame.rgba, Cogl.PixelFormat.RGBA_8888_PRE, frame.width, frame.height, frame.width * 4);
            this.set_content(image);
            this._frame = frame;
        }
        this._rects = frame.rects;
        this._scale = scale;
        this.set_position(x, y);
        this.set_size(frame.width * scale, frame.height * scale);
        this.opacity = opacity;
        this.show();
    }

    vfunc_pick(context) {
        if (!this.visible)
            return;
        const s = this._scale;
        for (const r of this._rects) {
            this.pick_box(context, new Clutter.ActorBox({
                x1: r.x * s, y1: r.y * s, x2: (r.x + r.width) * s, y2: (r.y + r.height) * s,
            }));
        }
    }
});

class Extension {
    enable() {
        this._actor = new FigureActor();
        // Right above the windows: below the overview, the lock screen, the
        // panel, the notifications, the Shell's dialogs and menus (and X11
        // menus, in global.top_window_group, higher up).
        Main.layoutManager.uiGroup.insert_child_above(this._actor, global.window_group);
        this._actor.connect('button-release-event', (actor, event) => this._guard(() => {
            if (event.get_button() === Clutter.BUTTON_SECONDARY) {
                const [x, y] = event.get_coords();
                this._session.contextMenu(x, y);
            }
            return Clutter.EVENT_STOP;
        }, Clutter.EVENT_STOP));
        for (const [signal, on] of [['enter-event', true], ['motion-event', true], ['leave-event', false]]) {
            this._actor.connect(signal, (actor, event) => this._guard(() => {
                const [x, y] = event.get_coords();
                this._session.pointer(on, x, y);
                return Clutter.EVENT_PROPAGATE;
            }, Clutter.EVENT_PROPAGATE));
        }
        this._cancellable = new Gio.Cancellable();
        this._session = new Core.Session({
            isProgram: (sender, done) => this._isProgram(sender, done),
            view: {
                show: figure => this._actor.showFrame(figure),
                hide: () => this._actor.hide(),
            },
            log,
            variant: (type, values) => new GLib.Variant(type, values),
            send: (name, method, args) => this._send(name, method, args),
            listText: () => this._listText(),
            watchWindows: onChange => this._watchWindows(onChange),
            grabChord: onChord => this._grabChord(onChord),
            watchClicks: pid => this._watchClicks(pid),
            watchName: (name, onGone) => {
                const id = Gio.bus_watch_name_on_connection(Gio.DBus.session, name, Gio.BusNameWatcherFlags.NONE,
                    null, () => this._guard(onGone));
                return () => Gio.bus_unwatch_name(id);
            },
        });
        this._dbus = Gio.DBusExportedObject.wrapJSObject(Core.FIGURE_XML, this._bus());
        this._dbus.export(Gio.DBus.session, OBJECT_PATH);
    }

    disable() {
        this._cancellable.cancel();
        this._cancellable = null;
        this._guard(() => this._session.close());
        this._dbus.unexport();
        this._dbus = null;
        this._actor.destroy();
        this._actor = null;
        this._session = null;
    }

    // Runs `fn`; an error is logged, never thrown into the Shell.
    _guard(fn, fallback) {
        try {
            return fn();
        } catch (e) {
            log(`${e}\n${e.stack}`);
            return fallback;
        }
    }

    // The methods murla calls; each answers an error instead of throwing.
    _bus() {
        const session = () => this._session;
        const fail = (invocation, e) => {
            log(e.message);
            invocation.return_dbus_error(e.dbusName ?? Core.Errors.FAILED, e.message);
        };
        const method = fn => (params, invocation) => {
            try {
                fn(invocation.get_sender(), params);
                invocation.return_value(null);
            } catch (e) {
                fail(invocation, e);
            }
        };
        return {
            AttachAsync: (params, invocation) => this._guard(() => {
                session().attach(invocation.get_sender(), (error, version) => {
                    if (error)
                        fail(invocation, error);
                    else
                        invocation.return_value(new GLib.Variant('(u)', [version]));
                });
            }),
            DetachAsync: method(sender => {
                session().check(sender);
                session().detach();
            }),
            AddFrameAsync: method((sender, [number, width, height, rgba]) => {
                session().check(sender);
                session().frames.add(number, width, height, rgba);
            }),
            ShowAsync: method((sender, [number, x, y, scale, opacity]) => {
                session().check(sender);
                session().frames.show(number, x, y, scale, opacity);
            }),
            HideAsync: method(sender => {
                session().check(sender);
                session().frames.hide();
            }),
        };
    }

    // Whether the connection `sender` belongs to the murla installed beside
    // this extension (Core.programPath): its process, as the bus daemon
    // knows it, runs that very file (the same device and inode as
    // /proc/PID/exe). done(null, pid) for the program, done(refusal)
    // otherwise.
    _isProgram(sender, done) {
        const refuse = why => done(new Core.Refusal(Core.Errors.NOT_THE_PROGRAM, why));
        const program = Core.programPath(Me.path);
        if (program === null) {
            refuse(`the extension in ${Me.path} serves no program: it belongs in <prefix>/share/gnome-shell/extensions`);
            return;
        }
        const identity = (path, then) => {
            Gio.File.new_for_path(path).query_info_async('unix::device,unix::inode', Gio.FileQueryInfoFlags.NONE,
                GLib.PRIORITY_DEFAULT, this._cancellable, (file, result) => this._guard(() => {
                    let info = null;
                    try {
                        info = file.query_info_finish(result);
                    } catch (e) {
                        refuse(`${path}: ${e.message}`);
                        return;
                    }
                    then(`${info.get_attribute_uint32('unix::device')}:${info.get_attribute_uint64('unix::inode')}`);
                }));
        };
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetConnectionUnixProcessID', new GLib.Variant('(s)', [sender]), new GLib.VariantType('(u)'),
            Gio.DBusCallFlags.NONE, -1, this._cancellable, (bus, result) => this._guard(() => {
                let pid;
                try {
                    [pid] = bus.call_finish(result).deepUnpack();
                } catch (e) {
                    refuse(`the caller's process is unknown: ${e.message}`);
                    return;
                }
                identity(program, wanted => identity(`/proc/${pid}/exe`, caller => {
                    if (caller === wanted)
                        done(null, pid);
                    else
                        refuse(`only ${program} may attach`);
                }));
            }));
    }

    _send(name, method, args) {
        Gio.DBus.session.call(name, PROGRAM_PATH, PROGRAM_INTERFACE, method, args, null, Gio.DBusCallFlags.NONE, -1,
            null, (bus, result) => this._guard(() => bus.call_finish(result)));
    }

    _listText() {
        const windows = global.get_window_actors().map(a => a.meta_window);
        return Core.windowListText(windows, {
            normalTypes: [Meta.WindowType.NORMAL, Meta.WindowType.DIALOG, Meta.WindowType.MODAL_DIALOG],
            maximizedBoth: Meta.MaximizeFlags.BOTH,
            activeWorkspace: global.workspace_manager.get_active_workspace(),
        });
    }

    // Calls `onChange` once per turn of the Shell's loop after any change to
    // the windows; gives the function that stops it.
    _watchWindows(onChange) {
        let idle = 0;
        const changed = () => {
            if (idle === 0) {
                idle = GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
                    idle = 0;
                    this._guard(onChange);
                    return GLib.SOURCE_REMOVE;
                });
            }
        };
        const watched = new Map(); // window → its handler ids
        const watch = w => {
            if (watched.has(w))
                return;
            watched.set(w, ['position-changed', 'size-changed', 'notify::minimized', 'notify::fullscreen',
                'notify::maximized-horizontally', 'notify::maximized-vertically', 'workspace-changed',
                'notify::appears-focused'].map(signal => w.connect(signal, changed)));
            watched.get(w).push(w.connect('unmanaged', () => {
                for (const id of watched.get(w))
                    w.disconnect(id);
                watched.delete(w);
                changed();
            }));
        };
        global.get_window_actors().forEach(a => watch(a.meta_window));
        const display = global.display;
        const ids = [
            display.connect('window-created', (d, w) => {
                watch(w);
                changed();
            }),
            display.connect('restacked', changed),
            display.connect('notify::focus-window', changed),
            display.connect('in-fullscreen-changed', changed),
        ];
        const wsId = global.workspace_manager.connect('active-workspace-changed', changed);
        return () => {
            ids.forEach(id => display.disconnect(id));
            global.workspace_manager.disconnect(wsId);
            for (const [w, wIds] of watched)
                wIds.forEach(id => w.disconnect(id));
            watched.clear();
            if (idle !== 0)
                GLib.source_remove(idle);
        };
    }

    // Clicks that reach the Shell's own actors (the desktop, the panel), not
    // a window: see Core.Session.
    _watchClicks(pid) {
        const id = global.stage.connect('captured-event', (stage, event) => this._guard(() => {
            if (event.type() === Clutter.EventType.BUTTON_PRESS && global.display.focus_window?.get_pid() === pid)
                global.display.unset_input_focus(event.get_time());
            return Clutter.EVENT_PROPAGATE;
        }, Clutter.EVENT_PROPAGATE));
        return () => global.stage.disconnect(id);
    }

    _grabChord(onChord) {
        const action = global.display.grab_accelerator('<Control><Shift>F12', Meta.KeyBindingFlags.NONE);
        if (action === Meta.KeyBindingAction.NONE)
            throw new Core.Refusal(Core.Errors.CHORD_TAKEN, 'Ctrl+Shift+F12 is held by another shortcut');
        const name = Meta.external_binding_name_for_action(action);
        Main.wm.allowKeybinding(name, Shell.ActionMode.ALL);
        const id = global.display.connect('accelerator-activated', (d, activated) => {
            if (activated === action)
                this._guard(onChord);
        });
        return () => {
            global.display.disconnect(id);
            Main.wm.allowKeybinding(name, Shell.ActionMode.NONE);
            global.display.ungrab_accelerator(action);
        };
    }
}

function init() {
    return new Extension();
}
