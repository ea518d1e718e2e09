/* The X11 tests' helper: makes real windows of the kinds a desktop has
 * (decorated, undecorated, docks, fixed size, maximised, minimised, on
 * another desktop), moves them, records the clicks they get, watches the
 * mascot window's place on the screen, and moves the pointer and presses
 * keys (XTest) as a user does.
 *
 * One command a line on standard input, one JSON answer a line on standard
 * output. The commands that the Wine probe answers too have the same names,
 * arguments and replies (tests/harness/README.md). Rectangles are [left,
 * top, right, bottom] in root coordinates, right and bottom exclusive; a
 * window's "rect" is its window manager's frame (the client plus
 * _NET_FRAME_EXTENTS), its "client" the client window.
 *
 * Shared with the Wine probe:
 *   window X Y W H TITLE [OPTION]   a window whose frame's top left is X,Y and
 *                                   whose client is W by H; TITLE with '_'
 *                                   for blanks. OPTION: undecorated, fixed
 *                                   (minimum size = maximum size), maximized,
 *                                   minimized; X11 only: border (a border and
 *                                   no title bar), desktop=N, type=NAME (dock,
 *                                   normal, dialog, utility, toolbar, menu,
 *                                   splash, notification, desktop)
 *   geometry ID                     rect, client, extents, viewable, states
 *   move ID X Y                     asks the window manager to put the frame there
 *   move_wait ID X Y MX MY MS       moves, then times from the moment the
 *                                   frame stands at X,Y to the mascot at MX,MY
 *   activate ID                     asks the window manager to focus it
 *   iconify ID | close ID | destroy ID
 *   fullscreen ID 1|0               asks the window manager to make the window
 *                                   full screen, or no longer, and waits
 *                                   until its _NET_WM_STATE says so
 *   clicks ID                       the button presses it got since last asked
 *   mascot                          the mascot window: its place and state
 *   wait_mascot MS | wait_pos X Y MS | wait_gone MS
 *   stays X Y MS                    whether the mascot stays at X,Y for MS
 *   above ID                        whether the mascot lies above the window
 *                                   (its frame) in the root's stacking order
 *   active                          _NET_ACTIVE_WINDOW and the client list
 *   focus                           the window with the keyboard focus
 *                                   (XGetInputFocus), whether it is the mascot
 *                                   or inside it, and the FocusIn count
 *   cursor X Y                      warps the pointer there
 *   keys down|up KEY...             key events through XTest (ctrl shift f12 a)
 *   sleep MS | quit
 * X11 only:
 *   wait_wm MS                      until a window manager runs
 *   set_desktop N                   switches the current desktop
 *   popups                          the program's viewable windows other than
 *                                   the mascot that no window manager frames
 *   grab_keyboard | ungrab_keyboard holds the keyboard, as an open menu or a
 *                                   game does, or lets it go
 *   watch_focus                     counts from now on the FocusIn events of
 *                                   the mascot window
 *   find TITLE                      top-level windows of that title
 */
#define _POSIX_C_SOURCE 200809L

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#define MAX_WINDOWS 64
#define MAX_CLICKS 64

typedef struct {
  Window id;
  int clicks[MAX_CLICKS][3]; /* button, root x, root y */
  int click_count;
} Owned;

typedef struct {
  Display* dpy;
  Window root;
  Owned owned[MAX_WINDOWS];
  int owned_count;
  Window mascot; /* the last mascot window found */
  Window focus_watched; /* the mascot window whose FocusIn events are counted */
  int focus_ins;
  int mascot_w, mascot_h; /* its size when last looked at */
} Helper;

static Atom A(Helper* h, const char* name) { return XInternAtom(h->dpy, name, False); }

static double NowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

static void SleepMs(double ms) {
  struct timespec ts;
  ts.tv_sec = (time_t)(ms / 1000.0);
  ts.tv_nsec = (long)((ms - (double)ts.tv_sec * 1000.0) * 1e6);
  nanosleep(&ts, NULL);
}

static void Reply(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vprintf(fmt, args);
  va_end(args);
  putchar('\n');
  fflush(stdout);
}

/* Errors of calls on windows that vanished meanwhile are expected. */
static int IgnoreErrors(Display* dpy, XErrorEvent* e) {
  (void)dpy;
  (void)e;
  return 0;
}

static Owned* FindOwned(Helper* h, Window w) {
  for (int i = 0; i < h->owned_count; ++i)
    if (h->owned[i].id == w) return &h->owned[i];
  return NULL;
}

static void Drain(Helper* h) {
  while (XPending(h->dpy)) {
    XEvent e;
    XNextEvent(h->dpy, &e);
    if (e.type == ButtonPress) {
      Owned* o = FindOwned(h, e.xbutton.window);
      if (o && o->click_count < MAX_CLICKS) {
        int* c = o->clicks[o->click_count++];
        c[0] = (int)e.xbutton.button;
        c[1] = e.xbutton.x_root;
        c[2] = e.xbutton.y_root;
      }
    } else if (e.type == FocusIn && e.xfocus.window == h->focus_watched) {
      ++h->focus_ins;
    } else if (e.type == Expose && e.xexpose.count == 0) {
      /* Paint the client in a plain colour so screenshots show it. */
      GC gc = XCreateGC(h->dpy, e.xexpose.window, 0, NULL);
      XSetForeground(h->dpy, gc, 0xd8d8d0);
      XFillRectangle(h->dpy, e.xexpose.window, gc, 0, 0, 4000, 4000);
      XFreeGC(h->dpy, gc);
    }
  }
}

/* A 32-bit property as an array of longs; returns the count read. */
static int CardinalProp(Helper* h, Window w, const char* name, Atom type, unsigned long* out, int max) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  if (XGetWindowProperty(h->dpy, w, A(h, name), 0, max, False, type, &actual, &format, &count, &after, &data) !=
          Success ||
      !data) {
    return 0;
  }
  int n = 0;
  if (format == 32)
    for (; n < (int)count && n < max; ++n) out[n] = ((unsigned long*)data)[n];
  XFree(data);
  return n;
}

static int Utf8Prop(Helper* h, Window w, const char* name, char* out, int size) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  out[0] = 0;
  if (XGetWindowProperty(h->dpy, w, A(h, name), 0, 1024, False, AnyPropertyType, &actual, &format, &count, &after,
                         &data) != Success ||
      !data) {
    return 0;
  }
  snprintf(out, (size_t)size, "%s", (char*)data);
  XFree(data);
  return 1;
}

static void JsonString(char* out, size_t size, const char* text) {
  size_t o = 0;
  if (size < 3) return;
  out[o++] = '"';
  for (const unsigned char* p = (const unsigned char*)text; *p && o + 8 < size; ++p) {
    if (*p == '"' || *p == '\\') {
      out[o++] = '\\';
      out[o++] = (char)*p;
    } else if (*p < 0x20) {
      o += (size_t)snprintf(out + o, size - o, "\\u%04x", *p);
    } else {
      out[o++] = (char)*p;
    }
  }
  out[o++] = '"';
  out[o] = 0;
}

typedef struct {
  int ok, viewable;
  int client[4], frame[4];
  unsigned long extents[4]; /* left, right, top, bottom */
} Geometry;

static Geometry ReadGeometry(Helper* h, Window w) {
  Geometry g;
  memset(&g, 0, sizeof g);
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(h->dpy, w, &attrs)) return g;
  int x = 0, y = 0;
  Window child;
  if (!XTranslateCoordinates(h->dpy, w, h->root, 0, 0, &x, &y, &child)) return g;
  g.ok = 1;
  g.viewable = attrs.map_state == IsViewable;
  g.client[0] = x;
  g.client[1] = y;
  g.client[2] = x + attrs.width;
  g.client[3] = y + attrs.height;
  CardinalProp(h, w, "_NET_FRAME_EXTENTS", XA_CARDINAL, g.extents, 4);
  g.frame[0] = x - (int)g.extents[0];
  g.frame[1] = y - (int)g.extents[2];
  g.frame[2] = g.client[2] + (int)g.extents[1];
  g.frame[3] = g.client[3] + (int)g.extents[3];
  return g;
}

static void SendWmMessage(Helper* h, Window w, const char* type, long a, long b, long c, long d) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = A(h, type);
  e.xclient.format = 32;
  e.xclient.data.l[0] = a;
  e.xclient.data.l[1] = b;
  e.xclient.data.l[2] = c;
  e.xclient.data.l[3] = d;
  XSendEvent(h->dpy, h->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(h->dpy);
}

/* WM_STATE: 1 normal, 3 iconic, 0 none or withdrawn. */
static long WmState(Helper* h, Window w) {
  unsigned long v[2] = {0, 0};
  return CardinalProp(h, w, "WM_STATE", A(h, "WM_STATE"), v, 2) ? (long)v[0] : 0;
}

static int HasFrameExtents(Helper* h, Window w) {
  unsigned long v[4];
  return CardinalProp(h, w, "_NET_FRAME_EXTENTS", XA_CARDINAL, v, 4) == 4;
}

static void CmdWaitWm(Helper* h, double ms) {
  const double end = NowMs() + ms;
  for (;;) {
    unsigned long check = 0;
    if (CardinalProp(h, h->root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &check, 1) && check) {
      Reply("{\"ok\":true}");
      return;
    }
    if (NowMs() > end) break;
    SleepMs(20);
  }
  Reply("{\"ok\":false}");
}

static void ReplyGeometry(Helper* h, Window w) {
  Geometry g = ReadGeometry(h, w);
  unsigned long desktop = 0;
  int has_desktop = CardinalProp(h, w, "_NET_WM_DESKTOP", XA_CARDINAL, &desktop, 1);
  unsigned long states[16];
  int n = CardinalProp(h, w, "_NET_WM_STATE", XA_ATOM, states, 16);
  char names[1024] = "[";
  for (int i = 0; i < n; ++i) {
    char* name = XGetAtomName(h->dpy, states[i]);
    size_t len = strlen(names);
    snprintf(names + len, sizeof names - len, "%s\"%s\"", i ? "," : "", name ? name : "?");
    if (name) XFree(name);
  }
  strncat(names, "]", sizeof names - strlen(names) - 1);
  Reply("{\"ok\":%s,\"id\":%lu,\"viewable\":%s,\"wm_state\":%ld,\"desktop\":%ld,"
        "\"client\":[%d,%d,%d,%d],\"rect\":[%d,%d,%d,%d],\"extents\":[%lu,%lu,%lu,%lu],\"states\":%s}",
        g.ok ? "true" : "false", (unsigned long)w, g.viewable ? "true" : "false", WmState(h, w),
        has_desktop ? (long)(int)desktop : -2L, g.client[0], g.client[1], g.client[2], g.client[3], g.frame[0],
        g.frame[1], g.frame[2], g.frame[3], g.extents[0], g.extents[1], g.extents[2], g.extents[3], names);
}

static void CmdWindow(Helper* h, char* args) {
  int x, y, w, ht, used = 0;
  char title[256];
  if (sscanf(args, "%d %d %d %d %255s%n", &x, &y, &w, &ht, title, &used) < 5) {
    Reply("{\"ok\":false,\"error\":\"usage: window X Y W H TITLE [OPTION...]\"}");
    return;
  }
  if (h->owned_count == MAX_WINDOWS) {
    Reply("{\"ok\":false,\"error\":\"too many windows\"}");
    return;
  }
  for (char* p = title; *p; ++p)
    if (*p == '_') *p = ' ';
  int undecorated = 0, border_only = 0, fixed = 0, maximized = 0, minimized = 0, has_desktop = 0;
  unsigned long desktop = 0;
  char type[64] = "";
  for (char* opt = strtok(args + used, " \t"); opt; opt = strtok(NULL, " \t")) {
    if (!strcmp(opt, "undecorated")) undecorated = 1;
    else if (!strcmp(opt, "border")) border_only = 1;
    else if (!strcmp(opt, "fixed")) fixed = 1;
    else if (!strcmp(opt, "maximized")) maximized = 1;
    else if (!strcmp(opt, "minimized")) minimized = 1;
    else if (!strncmp(opt, "desktop=", 8)) {
      has_desktop = 1;
      desktop = strtoul(opt + 8, NULL, 10);
    }
    else if (!strncmp(opt, "type=", 5)) snprintf(type, sizeof type, "%s", opt + 5);
    else {
      Reply("{\"ok\":false,\"error\":\"unknown option\"}");
      return;
    }
  }

  XSetWindowAttributes attrs;
  attrs.background_pixel = 0xd8d8d0;
  attrs.event_mask = ButtonPressMask | ExposureMask | StructureNotifyMask;
  Window win = XCreateWindow(h->dpy, h->root, x, y, (unsigned)w, (unsigned)ht, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixel | CWEventMask, &attrs);
  XStoreName(h->dpy, win, title);
  XChangeProperty(h->dpy, win, A(h, "_NET_WM_NAME"), A(h, "UTF8_STRING"), 8, PropModeReplace,
                  (unsigned char*)title, (int)strlen(title));
  XClassHint cls = {"murla-test-window", "MurlaTestWindow"};
  XSetClassHint(h->dpy, win, &cls);

  XSizeHints* size = XAllocSizeHints();
  size->flags = USPosition | USSize | PWinGravity;
  size->x = x;
  size->y = y;
  size->width = w;
  size->height = ht;
  size->win_gravity = NorthWestGravity;
  if (fixed) {
    size->flags |= PMinSize | PMaxSize;
    size->min_width = size->max_width = w;
    size->min_height = size->max_height = ht;
  }
  XSetWMNormalHints(h->dpy, win, size);
  XFree(size);

  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint | StateHint;
  hints->input = True;
  hints->initial_state = minimized ? IconicState : NormalState;
  XSetWMHints(h->dpy, win, hints);
  XFree(hints);

  if (undecorated || border_only) {
    /* _MOTIF_WM_HINTS: flags (decorations), functions, decorations, input mode, status. */
    unsigned long motif[5] = {2, 0, border_only ? 2UL /* MWM_DECOR_BORDER */ : 0UL, 0, 0};
    XChangeProperty(h->dpy, win, A(h, "_MOTIF_WM_HINTS"), A(h, "_MOTIF_WM_HINTS"), 32, PropModeReplace,
                    (unsigned char*)motif, 5);
  }
  if (type[0]) {
    char name[128];
    snprintf(name, sizeof name, "_NET_WM_WINDOW_TYPE_%s", type);
    for (char* p = name + 20; *p; ++p)
      if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    Atom t = A(h, name);
    XChangeProperty(h->dpy, win, A(h, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace, (unsigned char*)&t, 1);
  }
  if (maximized) {
    Atom s[2] = {A(h, "_NET_WM_STATE_MAXIMIZED_VERT"), A(h, "_NET_WM_STATE_MAXIMIZED_HORZ")};
    XChangeProperty(h->dpy, win, A(h, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace, (unsigned char*)s, 2);
  }
  unsigned long current = 0;
  CardinalProp(h, h->root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, &current, 1);
  const int elsewhere = has_desktop && desktop != current && desktop != 0xFFFFFFFFUL;
  if (has_desktop)
    XChangeProperty(h->dpy, win, A(h, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    (unsigned char*)&desktop, 1);
  XMapWindow(h->dpy, win);
  XFlush(h->dpy);

  Owned* o = &h->owned[h->owned_count++];
  memset(o, 0, sizeof *o);
  o->id = win;

  /* Managed: the window manager has framed it and, unless it is to start
   * minimised, mapped it. */
  const double end = NowMs() + 30000;
  int managed = 0;
  double remap = NowMs() + 1000;
  while (NowMs() < end) {
    Drain(h);
    long state = WmState(h, win);
    /* A window manager that is still starting may drop the map request:
     * ask again while nothing has taken the window. */
    if (NowMs() > remap && state == 0 && !HasFrameExtents(h, win)) {
      XMapWindow(h->dpy, win);
      XFlush(h->dpy);
      remap = NowMs() + 1000;
    }
    XWindowAttributes a;
    int viewable = XGetWindowAttributes(h->dpy, win, &a) && a.map_state == IsViewable;
    int framed = HasFrameExtents(h, win) || type[0];
    if (framed && ((minimized && state == IconicState) || (!minimized && state == NormalState && viewable) ||
                   (!minimized && elsewhere))) {
      managed = 1;
      break;
    }
    SleepMs(5);
  }
  if (!managed) {
    Reply("{\"ok\":false,\"error\":\"the window manager did not take the window\",\"id\":%lu}", (unsigned long)win);
    return;
  }
  /* The window manager places the frame after mapping; let it settle. */
  SleepMs(50);
  Drain(h);
  ReplyGeometry(h, win);
}

static void CmdMove(Helper* h, Window w, int x, int y) {
  XMoveWindow(h->dpy, w, x, y);
  XFlush(h->dpy);
}

/* The top-level window of the mascot: title "Мурла", class "murla", 250 wide. */
static int IsMascot(Helper* h, Window w) {
  XClassHint cls;
  if (!XGetClassHint(h->dpy, w, &cls)) return 0;
  int match = cls.res_name && !strcmp(cls.res_name, "murla");
  if (cls.res_name) XFree(cls.res_name);
  if (cls.res_class) XFree(cls.res_class);
  if (!match) return 0;
  char name[256];
  if (!Utf8Prop(h, w, "_NET_WM_NAME", name, sizeof name) || strcmp(name, "\xD0\x9C\xD1\x83\xD1\x80\xD0\xBB\xD0\xB0"))
    return 0;
  return 1;
}

static Window FindMascotUnder(Helper* h, Window parent, int depth) {
  Window root_ret, parent_ret, *children = NULL;
  unsigned int n = 0;
  if (!XQueryTree(h->dpy, parent, &root_ret, &parent_ret, &children, &n)) return 0;
  Window found = 0;
  for (unsigned int i = n; i-- > 0 && !found;) {
    if (IsMascot(h, children[i])) found = children[i];
    else if (depth > 0) found = FindMascotUnder(h, children[i], depth - 1);
  }
  if (children) XFree(children);
  return found;
}

static Window FindMascot(Helper* h) {
  if (h->mascot) {
    XWindowAttributes a;
    if (XGetWindowAttributes(h->dpy, h->mascot, &a)) return h->mascot;
  }
  h->mascot = FindMascotUnder(h, h->root, 2);
  return h->mascot;
}

/* The mascot's place on the screen; 0 when there is none. */
static int MascotPlace(Helper* h, int* x, int* y, int* viewable) {
  Window m = FindMascot(h);
  if (!m) return 0;
  Window child;
  XWindowAttributes a;
  if (!XGetWindowAttributes(h->dpy, m, &a)) return 0;
  if (!XTranslateCoordinates(h->dpy, m, h->root, 0, 0, x, y, &child)) return 0;
  *viewable = a.map_state == IsViewable;
  h->mascot_w = a.width;
  h->mascot_h = a.height;
  return 1;
}

static void CmdMascot(Helper* h) {
  Window m = FindMascot(h);
  XWindowAttributes a;
  if (!m || !XGetWindowAttributes(h->dpy, m, &a)) {
    Reply("{\"found\":false}");
    return;
  }
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(h->dpy, m, h->root, 0, 0, &x, &y, &child);
  unsigned long types[8], states[16];
  int nt = CardinalProp(h, m, "_NET_WM_WINDOW_TYPE", XA_ATOM, types, 8);
  int ns = CardinalProp(h, m, "_NET_WM_STATE", XA_ATOM, states, 16);
  char list[2048] = "[";
  for (int i = 0; i < nt + ns; ++i) {
    char* name = XGetAtomName(h->dpy, i < nt ? types[i] : states[i - nt]);
    size_t len = strlen(list);
    snprintf(list + len, sizeof list - len, "%s\"%s\"", i ? "," : "", name ? name : "?");
    if (name) XFree(name);
  }
  strncat(list, "]", sizeof list - strlen(list) - 1);
  XWMHints* hints = XGetWMHints(h->dpy, m);
  int input = !hints || !(hints->flags & InputHint) || hints->input;
  if (hints) XFree(hints);
  char title[512], json_title[1024];
  Utf8Prop(h, m, "_NET_WM_NAME", title, sizeof title);
  JsonString(json_title, sizeof json_title, title);
  /* WM_NAME as tools that read only it see it: its encoding, and its text
   * decoded from that encoding to UTF-8. */
  char wm_name[512] = "", json_wm_name[1024], encoding[128] = "";
  XTextProperty prop;
  if (XGetWMName(h->dpy, m, &prop)) {
    char* atom = prop.encoding ? XGetAtomName(h->dpy, prop.encoding) : NULL;
    snprintf(encoding, sizeof encoding, "%s", atom ? atom : "");
    if (atom) XFree(atom);
    char** texts = NULL;
    int count = 0;
    if (Xutf8TextPropertyToTextList(h->dpy, &prop, &texts, &count) >= Success && count > 0)
      snprintf(wm_name, sizeof wm_name, "%s", texts[0]);
    if (texts) XFreeStringList(texts);
    if (prop.value) XFree(prop.value);
  }
  JsonString(json_wm_name, sizeof json_wm_name, wm_name);
  /* _NET_WM_WINDOW_OPACITY out of 255; opaque while unset. */
  unsigned long opacity = 0xFFFFFFFFUL;
  CardinalProp(h, m, "_NET_WM_WINDOW_OPACITY", XA_CARDINAL, &opacity, 1);
  Reply("{\"found\":true,\"id\":%lu,\"rect\":[%d,%d,%d,%d],\"client\":[%d,%d,%d,%d],\"viewable\":%s,"
        "\"opacity\":%lu,\"override_redirect\":%s,\"input_hint\":%s,\"title\":%s,\"wm_name\":%s,"
        "\"wm_name_encoding\":\"%s\",\"atoms\":%s}",
        (unsigned long)m, x, y, x + a.width, y + a.height, x, y, x + a.width, y + a.height,
        a.map_state == IsViewable ? "true" : "false", (opacity & 0xFFFFFFFFUL) >> 24,
        a.override_redirect ? "true" : "false", input ? "true" : "false", json_title, json_wm_name, encoding, list);
}

static void CmdWaitMascot(Helper* h, double ms) {
  const double end = NowMs() + ms;
  int x, y, viewable = 0;
  while (!(MascotPlace(h, &x, &y, &viewable) && viewable) && NowMs() < end) {
    h->mascot = 0;
    SleepMs(10);
  }
  CmdMascot(h);
}

static void CmdWaitPos(Helper* h, int wx, int wy, double ms) {
  const double start = NowMs(), end = start + ms;
  int x = 0, y = 0, viewable = 0, found = 0;
  for (;;) {
    found = MascotPlace(h, &x, &y, &viewable);
    if (found && x == wx && y == wy) break;
    if (NowMs() > end) break;
    SleepMs(1);
  }
  Reply("{\"ok\":%s,\"found\":%s,\"rect\":[%d,%d,%d,%d],\"ms\":%.3f}",
        found && x == wx && y == wy ? "true" : "false", found ? "true" : "false", x, y, x + h->mascot_w,
        y + h->mascot_h, NowMs() - start);
}

static void CmdWaitGone(Helper* h, double ms) {
  const double end = NowMs() + ms;
  int x, y, viewable = 0;
  h->mascot = 0;
  while (MascotPlace(h, &x, &y, &viewable) && viewable && NowMs() < end) SleepMs(10);
  int gone = !(MascotPlace(h, &x, &y, &viewable) && viewable);
  Reply("{\"gone\":%s}", gone ? "true" : "false");
}

/* Moves the perch and measures, polling every quarter millisecond, from the
 * moment its frame stands at the new place to the mascot at MX,MY. */
static void CmdMoveWait(Helper* h, Window w, int x, int y, int mx, int my, double ms) {
  const double asked = NowMs(), end = asked + ms;
  CmdMove(h, w, x, y);
  double moved = -1, arrived = -1;
  int px = 0, py = 0, viewable = 0;
  while (NowMs() < end) {
    if (moved < 0) {
      Geometry g = ReadGeometry(h, w);
      if (g.ok && g.frame[0] == x && g.frame[1] == y) moved = NowMs();
    }
    if (MascotPlace(h, &px, &py, &viewable) && px == mx && py == my) {
      arrived = NowMs();
      if (moved < 0) moved = arrived;
      break;
    }
    SleepMs(0.25);
  }
  Reply("{\"ok\":%s,\"ms\":%.3f,\"from_request\":%.3f,\"perch_ms\":%.3f,\"rect\":[%d,%d,%d,%d]}",
        arrived >= 0 ? "true" : "false", arrived >= 0 ? arrived - moved : -1.0,
        arrived >= 0 ? arrived - asked : -1.0, moved >= 0 ? moved - asked : -1.0, px, py, px + h->mascot_w,
        py + h->mascot_h);
}

static void CmdClicks(Helper* h, Window w) {
  Drain(h);
  Owned* o = FindOwned(h, w);
  if (!o) {
    Reply("{\"ok\":false,\"error\":\"not a window of the helper\"}");
    return;
  }
  char out[4096] = "[";
  for (int i = 0; i < o->click_count; ++i) {
    size_t len = strlen(out);
    snprintf(out + len, sizeof out - len, "%s[%d,%d,%d]", i ? "," : "", o->clicks[i][0], o->clicks[i][1],
             o->clicks[i][2]);
  }
  strncat(out, "]", sizeof out - strlen(out) - 1);
  o->click_count = 0;
  Reply("{\"ok\":true,\"clicks\":%s}", out);
}

static void CmdActivate(Helper* h, Window w) {
  SendWmMessage(h, w, "_NET_ACTIVE_WINDOW", 2 /* from a pager */, CurrentTime, 0, 0);
  const double end = NowMs() + 5000;
  unsigned long active = 0;
  while (NowMs() < end) {
    if (CardinalProp(h, h->root, "_NET_ACTIVE_WINDOW", XA_WINDOW, &active, 1) && active == w) break;
    SleepMs(10);
  }
  Reply("{\"ok\":%s,\"active\":%lu}", active == w ? "true" : "false", active);
}

static void CmdFind(Helper* h, const char* wanted_title) {
  char wanted[256];
  snprintf(wanted, sizeof wanted, "%s", wanted_title);
  for (char* p = wanted; *p; ++p)
    if (*p == '_') *p = ' ';
  unsigned long list[512];
  int n = CardinalProp(h, h->root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW, list, 512);
  char out[8192] = "[";
  int found = 0;
  for (int i = 0; i < n; ++i) {
    char title[512];
    if (!Utf8Prop(h, list[i], "_NET_WM_NAME", title, sizeof title) &&
        !Utf8Prop(h, list[i], "WM_NAME", title, sizeof title))
      continue;
    if (strcmp(title, wanted)) continue;
    Geometry g = ReadGeometry(h, list[i]);
    XSizeHints size;
    long supplied = 0;
    int fixed = XGetWMNormalHints(h->dpy, list[i], &size, &supplied) && (size.flags & PMinSize) &&
                (size.flags & PMaxSize) && size.min_width == size.max_width && size.min_height == size.max_height;
    size_t len = strlen(out);
    snprintf(out + len, sizeof out - len,
             "%s{\"id\":%lu,\"viewable\":%s,\"fixed\":%s,\"client\":[%d,%d,%d,%d],\"rect\":[%d,%d,%d,%d],"
             "\"stack\":%d}",
             found++ ? "," : "", list[i], g.viewable ? "true" : "false", fixed ? "true" : "false", g.client[0],
             g.client[1], g.client[2], g.client[3], g.frame[0], g.frame[1], g.frame[2], g.frame[3], i);
  }
  strncat(out, "]", sizeof out - strlen(out) - 1);
  Reply("{\"windows\":%s}", out);
}

static void CmdStays(Helper* h, int wx, int wy, double ms) {
  const double end = NowMs() + ms;
  int x = 0, y = 0, viewable = 0, stayed = 1;
  while (NowMs() < end) {
    if (!MascotPlace(h, &x, &y, &viewable) || x != wx || y != wy) {
      stayed = 0;
      break;
    }
    SleepMs(1);
  }
  Reply("{\"ok\":%s,\"rect\":[%d,%d,%d,%d]}", stayed ? "true" : "false", x, y, x + h->mascot_w, y + h->mascot_h);
}

/* The child of the root that holds w (its frame, or w itself). */
static Window TopOf(Helper* h, Window w) {
  for (;;) {
    Window root_ret, parent, *children = NULL;
    unsigned int n = 0;
    if (!XQueryTree(h->dpy, w, &root_ret, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == h->root || parent == 0) return w;
    w = parent;
  }
}

static void CmdAbove(Helper* h, Window w) {
  Window m = FindMascot(h), mt = m ? TopOf(h, m) : 0, wt = TopOf(h, w);
  Window root_ret, parent, *children = NULL;
  unsigned int n = 0;
  int mi = -1, wi = -1;
  if (XQueryTree(h->dpy, h->root, &root_ret, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i) {
      if (children[i] == mt) mi = (int)i;
      if (children[i] == wt) wi = (int)i;
    }
    if (children) XFree(children);
  }
  Reply("{\"ok\":%s,\"mascot_index\":%d,\"window_index\":%d}", mi >= 0 && wi >= 0 && mi > wi ? "true" : "false", mi,
        wi);
}

static void CmdPopups(Helper* h) {
  Window root_ret, parent, *children = NULL;
  unsigned int n = 0;
  char out[8192] = "[";
  int found = 0;
  Window m = FindMascot(h);
  if (XQueryTree(h->dpy, h->root, &root_ret, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (children[i] == m || !XGetWindowAttributes(h->dpy, children[i], &a) || !a.override_redirect ||
          a.map_state != IsViewable)
        continue;
      XClassHint cls;
      int ours = 0;
      if (XGetClassHint(h->dpy, children[i], &cls)) {
        ours = cls.res_name && !strncmp(cls.res_name, "murla", 5); /* murla, murla_scripted */
        if (cls.res_name) XFree(cls.res_name);
        if (cls.res_class) XFree(cls.res_class);
      }
      if (!ours) continue;
      unsigned long type = 0;
      char* name = NULL;
      if (CardinalProp(h, children[i], "_NET_WM_WINDOW_TYPE", XA_ATOM, &type, 1)) name = XGetAtomName(h->dpy, type);
      size_t len = strlen(out);
      snprintf(out + len, sizeof out - len, "%s{\"id\":%lu,\"rect\":[%d,%d,%d,%d],\"type\":\"%s\"}",
               found++ ? "," : "", children[i], a.x, a.y, a.x + a.width, a.y + a.height, name ? name : "");
      if (name) XFree(name);
    }
    if (children) XFree(children);
  }
  strncat(out, "]", sizeof out - strlen(out) - 1);
  Reply("{\"popups\":%s}", out);
}

static void CmdActive(Helper* h) {
  unsigned long active = 0, list[512];
  CardinalProp(h, h->root, "_NET_ACTIVE_WINDOW", XA_WINDOW, &active, 1);
  int n = CardinalProp(h, h->root, "_NET_CLIENT_LIST", XA_WINDOW, list, 512);
  char out[8192] = "[";
  for (int i = 0; i < n; ++i) {
    size_t len = strlen(out);
    snprintf(out + len, sizeof out - len, "%s%lu", i ? "," : "", list[i]);
  }
  strncat(out, "]", sizeof out - strlen(out) - 1);
  Reply("{\"active\":%lu,\"clients\":%s}", active, out);
}

static int HasState(Helper* h, Window w, const char* state) {
  unsigned long states[16];
  const int n = CardinalProp(h, w, "_NET_WM_STATE", XA_ATOM, states, 16);
  for (int i = 0; i < n; ++i)
    if (states[i] == A(h, state)) return 1;
  return 0;
}

static void CmdFullscreen(Helper* h, Window w, int on) {
  /* _NET_WM_STATE: action (1 add, 0 remove), the state, none, source 2. */
  SendWmMessage(h, w, "_NET_WM_STATE", on ? 1 : 0, (long)A(h, "_NET_WM_STATE_FULLSCREEN"), 0, 2);
  const double end = NowMs() + 10000;
  while (HasState(h, w, "_NET_WM_STATE_FULLSCREEN") != on && NowMs() < end) {
    Drain(h);
    SleepMs(5);
  }
  /* The window manager sets the state, then places the frame: let it settle. */
  SleepMs(50);
  Drain(h);
  ReplyGeometry(h, w);
}

static void CmdGrabKeyboard(Helper* h, int grab) {
  if (!grab) {
    XUngrabKeyboard(h->dpy, CurrentTime);
    XSync(h->dpy, False);
    Reply("{\"ok\":true}");
    return;
  }
  const int status = XGrabKeyboard(h->dpy, h->root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  Reply("{\"ok\":%s,\"status\":%d}", status == GrabSuccess ? "true" : "false", status);
}

static void CmdWatchFocus(Helper* h) {
  Window m = FindMascot(h);
  if (!m) {
    Reply("{\"ok\":false}");
    return;
  }
  /* This connection's own event mask on the mascot window. */
  XSelectInput(h->dpy, m, FocusChangeMask);
  XSync(h->dpy, False);
  Drain(h);
  h->focus_watched = m;
  h->focus_ins = 0;
  Reply("{\"ok\":true,\"id\":%lu}", (unsigned long)m);
}

static void CmdFocus(Helper* h) {
  XSync(h->dpy, False);
  Drain(h);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(h->dpy, &focus, &revert);
  /* The focus window, or one of its ancestors, is the mascot. */
  Window m = FindMascot(h);
  int in_mascot = 0;
  for (Window w = focus; w != None && w != PointerRoot && w != h->root && !in_mascot;) {
    if (w == m) {
      in_mascot = 1;
      break;
    }
    Window root_ret, parent = None, *children = NULL;
    unsigned int n = 0;
    if (!XQueryTree(h->dpy, w, &root_ret, &parent, &children, &n)) break;
    if (children) XFree(children);
    w = parent;
  }
  Reply("{\"focus\":%lu,\"in_mascot\":%s,\"focus_ins\":%d}", (unsigned long)focus,
        in_mascot ? "true" : "false", h->focus_ins);
}

static void CmdCursor(Helper* h, int x, int y) {
  XWarpPointer(h->dpy, None, h->root, 0, 0, 0, 0, x, y);
  XSync(h->dpy, False);
  Window root_ret, child;
  int rx = 0, ry = 0, wx, wy;
  unsigned int mask;
  XQueryPointer(h->dpy, h->root, &root_ret, &child, &rx, &ry, &wx, &wy, &mask);
  Reply("{\"ok\":%s,\"pos\":[%d,%d]}", rx == x && ry == y ? "true" : "false", rx, ry);
}

static KeySym KeyOf(const char* name) {
  if (!strcmp(name, "ctrl")) return XK_Control_L;
  if (!strcmp(name, "shift")) return XK_Shift_L;
  if (!strcmp(name, "f12")) return XK_F12;
  if (!strcmp(name, "a")) return XK_a;
  return NoSymbol;
}

/* Key presses or releases through XTest, as a keyboard makes them. */
static void CmdKeys(Helper* h, char* args) {
  char* direction = strtok(args, " \t");
  int ok = direction && (!strcmp(direction, "down") || !strcmp(direction, "up"));
  for (char* key = ok ? strtok(NULL, " \t") : NULL; ok && key; key = strtok(NULL, " \t")) {
    const KeySym sym = KeyOf(key);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(h->dpy, sym);
    ok = code != 0 && XTestFakeKeyEvent(h->dpy, code, !strcmp(direction, "down"), CurrentTime);
  }
  XSync(h->dpy, False);
  Reply("{\"ok\":%s}", ok ? "true" : "false");
}

static int Run(Helper* h, char* line) {
  char cmd[64];
  int used = 0;
  unsigned long id = 0;
  int x = 0, y = 0, mx = 0, my = 0;
  double ms = 0;
  line[strcspn(line, "\r\n")] = 0;
  if (sscanf(line, "%63s%n", cmd, &used) < 1) return 1;
  char* args = line + used;
  if (!strcmp(cmd, "quit")) return 0;
  if (!strcmp(cmd, "wait_wm") && sscanf(args, "%lf", &ms) == 1) CmdWaitWm(h, ms);
  else if (!strcmp(cmd, "window")) CmdWindow(h, args);
  else if (!strcmp(cmd, "geometry") && sscanf(args, "%lu", &id) == 1) ReplyGeometry(h, (Window)id);
  else if (!strcmp(cmd, "move") && sscanf(args, "%lu %d %d", &id, &x, &y) == 3) {
    CmdMove(h, (Window)id, x, y);
    Reply("{\"ok\":true}");
  } else if (!strcmp(cmd, "move_wait") && sscanf(args, "%lu %d %d %d %d %lf", &id, &x, &y, &mx, &my, &ms) == 6)
    CmdMoveWait(h, (Window)id, x, y, mx, my, ms);
  else if (!strcmp(cmd, "activate") && sscanf(args, "%lu", &id) == 1) CmdActivate(h, (Window)id);
  else if (!strcmp(cmd, "iconify") && sscanf(args, "%lu", &id) == 1) {
    XIconifyWindow(h->dpy, (Window)id, DefaultScreen(h->dpy));
    XFlush(h->dpy);
    Reply("{\"ok\":true}");
  } else if (!strcmp(cmd, "destroy") && sscanf(args, "%lu", &id) == 1) {
    XDestroyWindow(h->dpy, (Window)id);
    XSync(h->dpy, False);
    Reply("{\"ok\":true}");
  } else if (!strcmp(cmd, "set_desktop") && sscanf(args, "%d", &x) == 1) {
    SendWmMessage(h, h->root, "_NET_CURRENT_DESKTOP", x, CurrentTime, 0, 0);
    unsigned long current = 0;
    const double end = NowMs() + 5000;
    while (NowMs() < end && !(CardinalProp(h, h->root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, &current, 1) &&
                              current == (unsigned long)x))
      SleepMs(10);
    Reply("{\"ok\":%s,\"current\":%lu}", current == (unsigned long)x ? "true" : "false", current);
  } else if (!strcmp(cmd, "clicks") && sscanf(args, "%lu", &id) == 1) CmdClicks(h, (Window)id);
  else if (!strcmp(cmd, "mascot")) {
    h->mascot = 0;
    CmdMascot(h);
  } else if (!strcmp(cmd, "wait_mascot") && sscanf(args, "%lf", &ms) == 1) CmdWaitMascot(h, ms);
  else if (!strcmp(cmd, "wait_pos") && sscanf(args, "%d %d %lf", &x, &y, &ms) == 3) CmdWaitPos(h, x, y, ms);
  else if (!strcmp(cmd, "wait_gone") && sscanf(args, "%lf", &ms) == 1) CmdWaitGone(h, ms);
  else if (!strcmp(cmd, "stays") && sscanf(args, "%d %d %lf", &x, &y, &ms) == 3) CmdStays(h, x, y, ms);
  else if (!strcmp(cmd, "above") && sscanf(args, "%lu", &id) == 1) CmdAbove(h, (Window)id);
  else if (!strcmp(cmd, "popups")) CmdPopups(h);
  else if (!strcmp(cmd, "active")) CmdActive(h);
  else if (!strcmp(cmd, "fullscreen") && sscanf(args, "%lu %d", &id, &x) == 2) CmdFullscreen(h, (Window)id, x != 0);
  else if (!strcmp(cmd, "grab_keyboard")) CmdGrabKeyboard(h, 1);
  else if (!strcmp(cmd, "ungrab_keyboard")) CmdGrabKeyboard(h, 0);
  else if (!strcmp(cmd, "watch_focus")) CmdWatchFocus(h);
  else if (!strcmp(cmd, "focus")) CmdFocus(h);
  else if (!strcmp(cmd, "cursor") && sscanf(args, "%d %d", &x, &y) == 2) CmdCursor(h, x, y);
  else if (!strcmp(cmd, "keys")) CmdKeys(h, args);
  else if (!strcmp(cmd, "close") && sscanf(args, "%lu", &id) == 1) {
    SendWmMessage(h, (Window)id, "_NET_CLOSE_WINDOW", CurrentTime, 2, 0, 0);
    Reply("{\"ok\":true}");
  } else if (!strcmp(cmd, "find") && sscanf(args, "%63s", cmd) == 1) CmdFind(h, cmd);
  else if (!strcmp(cmd, "sleep") && sscanf(args, "%lf", &ms) == 1) {
    const double end = NowMs() + ms;
    while (NowMs() < end) {
      Drain(h);
      SleepMs(5);
    }
    Reply("{\"ok\":true}");
  } else
    Reply("{\"ok\":false,\"error\":\"unknown command or arguments\"}");
  Drain(h);
  return 1;
}

int main(void) {
  Helper h;
  memset(&h, 0, sizeof h);
  h.dpy = XOpenDisplay(NULL);
  if (!h.dpy) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  h.root = DefaultRootWindow(h.dpy);
  XSetErrorHandler(IgnoreErrors);
  char buffer[8192];
  size_t filled = 0;
  const int xfd = ConnectionNumber(h.dpy);
  for (;;) {
    char* end = memchr(buffer, '\n', filled);
    if (end) {
      *end = 0;
      const size_t taken = (size_t)(end - buffer) + 1;
      const int go_on = Run(&h, buffer);
      memmove(buffer, buffer + taken, filled - taken);
      filled -= taken;
      if (!go_on) break;
      continue;
    }
    if (filled == sizeof buffer) filled = 0; /* a line too long to be a command */
    /* Keep taking X events (clicks, exposes) while waiting for a command. */
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(0, &fds);
    FD_SET(xfd, &fds);
    Drain(&h);
    if (select(xfd + 1, &fds, NULL, NULL, NULL) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!FD_ISSET(0, &fds)) continue;
    const ssize_t got = read(0, buffer + filled, sizeof buffer - filled);
    if (got <= 0) break;
    filled += (size_t)got;
  }
  XCloseDisplay(h.dpy);
  return 0;
}
