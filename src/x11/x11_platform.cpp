/*
 * Implements the engine's Platform over one Xlib connection. Questions about other windows go to
 * DesktopWindows. Mascot changes go to the MascotWindow set by SetMascotWindow and are dropped
 * while none is set. Quitting, the About window and ownership of the program's other windows go to
 * the PlatformHost. The loop feeds each event to HandleEvent, which drops cached monitors, DPI or
 * key state and says whether a tick is needed; BeginTick then lets IsKeyDown read the keyboard at
 * most once per tick. Monitors, DPI and decoded frames stay cached until an event invalidates
 * them.
 */
#include "x11/x11_platform.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/scale.h"
#include "x11/autostart.h"
#include "x11/files.h"
#include "x11/png_decoder.h"
#include "x11/resources.h"

namespace murla::x11 {
namespace {

std::vector<KeyCode> Codes(Display* d, std::initializer_list<KeySym> symbols) {
  std::vector<KeyCode> codes;
  for (KeySym s : symbols) {
    // A keysym the current mapping lacks gives code 0 and is left out; an empty list makes that
    // key never read as down.
    const KeyCode code = XKeysymToKeycode(d, s);
    if (code != 0) codes.push_back(code);
  }
  return codes;
}

// How far `point` lies from the rectangle, squared; 0 inside it.
std::int64_t DistanceSquared(const TRect& r, TPoint point) {
  // Right and Bottom are exclusive, so the last pixel is Right-1. Example: rectangle 0,0,100,100
  // and point (103,50) give dx = 103-99 = 4 and dy = 0, so the result is 16.
  const std::int64_t dx =
      std::max<std::int64_t>({0, std::int64_t{r.Left} - point.X, std::int64_t{point.X} - (std::int64_t{r.Right} - 1)});
  const std::int64_t dy =
      std::max<std::int64_t>({0, std::int64_t{r.Top} - point.Y, std::int64_t{point.Y} - (std::int64_t{r.Bottom} - 1)});
  return dx * dx + dy * dy;
}

}  // namespace

X11Platform::X11Platform(XConnection& x, PlatformHost& host) : x_(x), desktop_(x), host_(host) {
  Display* d = x_.Get();
  control_ = Codes(d, {XK_Control_L, XK_Control_R});
  shift_ = Codes(d, {XK_Shift_L, XK_Shift_R});
  f12_ = Codes(d, {XK_F12});
  int errorBase = 0;
  if (XRRQueryExtension(d, &randrEventBase_, &errorBase)) {
    XRRSelectInput(d, x_.Root(), RRScreenChangeNotifyMask);
  } else {
    // A base of -1 never matches the event type test in HandleEvent, so without RandR monitors are
    // re-read only after a root ConfigureNotify.
    randrEventBase_ = -1;
  }
  WatchKeys();
}

void X11Platform::WatchKeys() {
  // Raw key events of every keyboard, whichever window has the focus: they
  // only tell that the key state changed (nothing is grabbed), so the state
  // is read again only then, not at every tick. XInput 2.0 holds raw events
  // back while another client grabs the keyboard (an open menu, a game, a
  // window switcher); from 2.1 on they come during grabs too, so the client
  // asks for 2.2. Against a server of 2.0 the state is read at every tick.
  Display* d = x_.Get();
  int event = 0, error = 0;
  if (!XQueryExtension(d, "XInputExtension", &xiOpcode_, &event, &error)) return;
  int major = 2, minor = 2;
  // The call asks for 2.2 and gets back the server's version; a 2.0 server leaves keysWatched_
  // false, so KeyDown reads the keymap at every tick.
  if (XIQueryVersion(d, &major, &minor) != Success || (major == 2 && minor < 1)) return;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  // keysWatched_ becomes true only if the selection request succeeds.
  keysWatched_ = XISelectEvents(d, x_.Root(), &mask, 1) == Success;
}

void X11Platform::SetMascotWindow(MascotWindow* window) {
  mascot_ = window;
  desktop_.SetOwnWindow(window != nullptr ? window->Handle() : 0);
}

X11Platform::EventMeaning X11Platform::HandleEvent(const XEvent& event) {
  EventMeaning meaning;
  // The window records decide first; the checks below only ever set tickNeeded, never clear it.
  meaning.tickNeeded = desktop_.HandleEvent(event);
  if (event.xany.window == x_.Root()) {
    if (event.type == ConfigureNotify && event.xconfigure.window == x_.Root()) {
      monitorsValid_ = false;
      meaning.displaysChanged = true;
    }
    if (event.type == PropertyNotify && event.xproperty.atom == XA_RESOURCE_MANAGER) {
      // The desktop's font DPI may have changed with its resources.
      const std::uint32_t before = DesktopDpi();
      dpiValid_ = false;
      meaning.displaysChanged = DesktopDpi() != before;
    }
  }
  if (event.type == MappingNotify) {
    // Xlib's keysym table is refreshed and the keycodes looked up again, since the chord keys may
    // have moved. keysChanged_ then makes the next KeyDown query the keymap.
    XRefreshKeyboardMapping(const_cast<XMappingEvent*>(&event.xmapping));
    control_ = Codes(x_.Get(), {XK_Control_L, XK_Control_R});
    shift_ = Codes(x_.Get(), {XK_Shift_L, XK_Shift_R});
    f12_ = Codes(x_.Get(), {XK_F12});
    keysChanged_ = true;
    meaning.tickNeeded = true;
  }
  if (randrEventBase_ >= 0 && event.type == randrEventBase_ + RRScreenChangeNotify) {
    monitorsValid_ = false;
    meaning.displaysChanged = true;
  }
  // Other keys (typing in another program) change nothing the chord reads:
  // they neither wake a tick nor make it read the keyboard again.
  if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_ && IsChordKeyEvent(event)) {
    keysChanged_ = true;
    meaning.tickNeeded = true;
  }
  // A display change always asks for a tick.
  meaning.tickNeeded = meaning.tickNeeded || meaning.displaysChanged;
  return meaning;
}

bool X11Platform::IsChordKeyEvent(const XEvent& event) {
  // The cookie is copied because XGetEventData fills it in, and the event is const.
  XGenericEventCookie cookie = event.xcookie;
  // An event whose data cannot be fetched counts as a chord key; at most this costs one extra
  // keymap read.
  if (!XGetEventData(x_.Get(), &cookie)) return true;
  bool chord = true;
  if (cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawKeyRelease) {
    const int code = static_cast<const XIRawEvent*>(cookie.data)->detail;
    chord = false;
    // The key counts when its keycode is in any of the three lists.
    for (const auto* codes : {&control_, &shift_, &f12_})
      for (KeyCode c : *codes) chord = chord || c == code;
  }
  XFreeEventData(x_.Get(), &cookie);
  return chord;
}

TickCount X11Platform::GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<TickCount>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

WindowHandle X11Platform::GetNextWindow(WindowHandle window) { return desktop_.Beneath(static_cast<Window>(window)); }

bool X11Platform::GetWindowRect(WindowHandle window, TRect& rect) {
  // The mascot's rectangle comes from its own window, not from the desktop records.
  if (mascot_ != nullptr && window == mascot_->Handle()) {
    rect = mascot_->Rect();
    return true;
  }
  return desktop_.Rect(static_cast<Window>(window), rect);
}

WindowTraits X11Platform::GetWindowTraits(WindowHandle window) { return desktop_.Traits(static_cast<Window>(window)); }

bool X11Platform::IsWindowVisible(WindowHandle window) { return desktop_.IsShown(static_cast<Window>(window)); }

WindowHandle X11Platform::MascotHandle() { return mascot_ != nullptr ? mascot_->Handle() : kNoWindow; }

void X11Platform::MoveMascot(std::int32_t left, std::int32_t top) {
  if (mascot_ != nullptr) mascot_->Move(left, top);
}

void X11Platform::SetMascotOpacity(bool blended, std::uint8_t alpha) {
  // The key colour is the window's shape, always on.
  if (mascot_ != nullptr) mascot_->SetOpacity(blended, alpha);
}

void X11Platform::CloseMascot() { host_.Quit(); }

void X11Platform::ShowAboutWindow() { host_.ShowAbout(); }

void X11Platform::SetMascotVisible(bool visible) {
  if (mascot_ != nullptr) mascot_->SetVisible(visible);
}

void X11Platform::SetMascotScale(std::int32_t scale) {
  if (mascot_ != nullptr) mascot_->SetScale(scale);
}

void X11Platform::ReadMonitors() {
  monitors_.clear();
  int count = 0;
  // True asks for the active monitors only.
  XRRMonitorInfo* info = XRRGetMonitors(x_.Get(), x_.Root(), True, &count);
  for (int i = 0; info != nullptr && i < count; ++i) {
    monitors_.push_back(TRect{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height});
  }
  if (info != nullptr) XRRFreeMonitors(info);
  // When no monitor is reported, the whole root window stands as one monitor, so monitors_ is
  // never empty after a read. Example: two 1920x1080 monitors side by side give 0,0,1920,1080 and
  // 1920,0,3840,1080.
  if (monitors_.empty()) {
    XWindowAttributes root{};
    XGetWindowAttributes(x_.Get(), x_.Root(), &root);
    monitors_.push_back(TRect{0, 0, root.width, root.height});
  }
  monitorsValid_ = true;
}

std::int32_t X11Platform::VirtualScreenLeft() {
  if (!monitorsValid_) ReadMonitors();
  // ReadMonitors always leaves at least one entry, so front() exists.
  std::int32_t left = monitors_.front().Left;
  for (const TRect& m : monitors_) left = std::min(left, m.Left);
  return left;
}

Monitor X11Platform::MonitorAt(TPoint point) {
  if (!monitorsValid_) ReadMonitors();
  // Picks the nearest monitor by squared distance. A point inside a monitor scores 0, a point in a
  // gap between monitors goes to the closest one, and ties keep the earlier monitor.
  const TRect* best = &monitors_.front();
  for (const TRect& m : monitors_) {
    if (DistanceSquared(m, point) < DistanceSquared(*best, point)) best = &m;
  }
  // One DPI for the whole desktop, as X11 desktops set it.
  return Monitor{*best, DesktopDpi()};
}

std::uint32_t X11Platform::DesktopDpi() {
  if (!dpiValid_) {
    // The value is reset before each re-read, so a desktop that drops Xft.dpi goes back to 96.
    dpi_ = 96;
    // Xft.dpi from the root's resource database, as the desktop sets it.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is given in 32-bit units, so up to 256 KiB of resource text is read.
    if (XGetWindowProperty(x_.Get(), x_.Root(), XA_RESOURCE_MANAGER, 0, 1 << 16, False, XA_STRING, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 8) {
      const std::string text(reinterpret_cast<const char*>(data), count);
      std::size_t pos = 0;
      while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        // rfind at position 0 tests for the prefix; the +8 skips the 8 characters of "Xft.dpi:",
        // and strtod skips any spaces after them.
        if (line.rfind("Xft.dpi:", 0) == 0) {
          const double value = std::strtod(line.c_str() + 8, nullptr);
          // Values outside 24..960 are ignored and the rest are rounded, e.g. 120.5 becomes 121. A
          // later Xft.dpi line overrides an earlier one.
          if (value >= 24 && value <= 960) dpi_ = static_cast<std::uint32_t>(value + 0.5);
        }
        pos = end + 1;
      }
    }
    if (data != nullptr) XFree(data);
    dpiValid_ = true;
  }
  return dpi_;
}

WindowHandle X11Platform::GetForegroundWindow() { return desktop_.Active(); }

bool X11Platform::IsDesktopOrOwnWindow(WindowHandle window) {
  // Checked cheapest first: no window, then the root or the mascot, then the host's own windows,
  // and only then two property reads, for a desktop-type window or one whose _NET_WM_PID is this
  // process.
  if (window == kNoWindow) return false;
  if (window == x_.Root() || (mascot_ != nullptr && window == mascot_->Handle())) return true;
  if (host_.OwnsWindow(window)) return true;
  const Atoms& a = x_.atoms();
  std::vector<Atom> types;
  if (x_.AtomList(static_cast<Window>(window), a.NetWmWindowType, types) &&
      std::find(types.begin(), types.end(), a.NetWmWindowTypeDesktop) != types.end())
    return true;
  unsigned long pid = 0;
  return x_.Cardinal(static_cast<Window>(window), a.NetWmPid, pid) && pid == static_cast<unsigned long>(getpid());
}

TPoint X11Platform::GetCursorPos() {
  Window rootReturn = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  // XQueryPointer returns false while the pointer is on another screen; the last known position is
  // kept in that case.
  if (XQueryPointer(x_.Get(), x_.Root(), &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask) != 0)
    lastCursor_ = TPoint{rootX, rootY};
  return lastCursor_;
}

bool X11Platform::KeyDown(const std::vector<KeyCode>& codes) {
  if (!keymapValid_) {
    // The whole keyboard in one request, whichever program has the focus;
    // asked again when a key went down or up, or while a chord key is held.
    if (!keysWatched_ || keysChanged_ || chordKeyHeld_) {
      keysChanged_ = false;
      XQueryKeymap(x_.Get(), keymap_.data());
      chordKeyHeld_ = false;
      for (const auto* codes : {&control_, &shift_, &f12_})
        for (KeyCode code : *codes) chordKeyHeld_ = chordKeyHeld_ || (keymap_[code / 8] & (1 << (code % 8))) != 0;
    }
    // The keymap counts as valid until BeginTick, even when the query was skipped and the previous
    // keymap is reused.
    keymapValid_ = true;
  }
  for (KeyCode code : codes)
    if ((keymap_[code / 8] & (1 << (code % 8))) != 0) return true;
  return false;
}

bool X11Platform::IsKeyDown(ChordKey key) {
  // Starts at F12 so that the pointer is set even if the switch matches no case.
  const std::vector<KeyCode>* codes = &f12_;
  switch (key) {
    case ChordKey::Control: codes = &control_; break;
    case ChordKey::Shift: codes = &shift_; break;
    case ChordKey::F12: codes = &f12_; break;
  }
  return KeyDown(*codes);
}

std::uint32_t X11Platform::ClockSeed() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Mixes the nanoseconds with the seconds by XOR.
  return static_cast<std::uint32_t>(now.tv_nsec) ^ static_cast<std::uint32_t>(now.tv_sec);
}

bool X11Platform::LoadFrame(std::string_view name, RgbaImage& image) {
  // The frames are compiled in and never change: each is decoded once, at
  // its first showing, and copied from then on.
  for (const auto& [frameName, frame] : frames_) {
    if (frameName == name) {
      image = frame;
      return true;
    }
  }
  const ResourceBytes bytes = FindResource("frames", name);
  if (!bytes || !DecodePicture(bytes.data, bytes.size, image)) return false;
  frames_.emplace_back(std::string(name), image);
  return true;
}

bool X11Platform::PlaySoundResource(std::string_view name) {
  // Sounds are not cached; each call looks the resource up again.
  const ResourceBytes bytes = FindResource("sounds", name);
  if (!bytes) return false;
  sound_.Play(bytes.data, bytes.size);
  return true;
}

std::string X11Platform::ExecutablePath() {
  std::string path(4096, '\0');
  for (;;) {
    // readlink neither adds a terminator nor reports truncation, so a result that fills the buffer
    // may have been cut. The buffer then doubles (4096, 8192, up to 65536); past that, or on an
    // error, an empty path is returned.
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    if (path.size() >= (1u << 16)) return {};
    path.resize(path.size() * 2);
  }
}

std::string X11Platform::SettingsPath() { return SettingsFilePath(); }

FileRead X11Platform::ReadFile(const std::string& path, std::string& content) { return ReadWholeFile(path, content); }

bool X11Platform::WriteFile(const std::string& path, const std::string& content) {
  return WriteWholeFile(path, content);
}

AutostartEntry X11Platform::ReadAutostartEntry() {
  // An empty ExecutablePath, which signals failure, is passed on as it is.
  return ReadAutostartEntryAt(AutostartFilePath(), SystemAutostartFilePath(), ExecutablePath());
}

bool X11Platform::WriteAutostartEntry(bool on) {
  return WriteAutostartEntryAt(AutostartFilePath(), SystemAutostartFilePath(), ExecutablePath(), on);
}

std::string X11Platform::AutostartEntryPlace() { return AutostartFilePath(); }

}  // namespace murla::x11
