#include "x11/x11_platform.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "engine/scale.h"

namespace murla::x11 {
namespace {

std::vector<KeyCode> Codes(Display* d, std::initializer_list<KeySym> symbols) {
  std::vector<KeyCode> codes;
  for (KeySym s : symbols) {
    const KeyCode code = XKeysymToKeycode(d, s);
    if (code != 0) codes.push_back(code);
  }
  return codes;
}

}  // namespace

X11Platform::X11Platform(XConnection& x, PlatformHost& host) : x_(x), desktop_(x), displays_(x), host_(host) {
  Display* d = x_.Get();
  control_ = Codes(d, {XK_Control_L, XK_Control_R});
  shift_ = Codes(d, {XK_Shift_L, XK_Shift_R});
  f12_ = Codes(d, {XK_F12});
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
  if (XIQueryVersion(d, &major, &minor) != Success || (major == 2 && minor < 1)) return;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  keysWatched_ = XISelectEvents(d, x_.Root(), &mask, 1) == Success;
}

void X11Platform::SetMascotWindow(MascotWindow* window) {
  mascot_ = window;
  desktop_.SetOwnWindow(window != nullptr ? window->Handle() : 0);
}

X11Platform::EventMeaning X11Platform::HandleEvent(const XEvent& event) {
  EventMeaning meaning;
  meaning.tickNeeded = desktop_.HandleEvent(event);
  meaning.displaysChanged = displays_.HandleEvent(event);
  if (event.type == MappingNotify) {
    XRefreshKeyboardMapping(const_cast<XMappingEvent*>(&event.xmapping));
    control_ = Codes(x_.Get(), {XK_Control_L, XK_Control_R});
    shift_ = Codes(x_.Get(), {XK_Shift_L, XK_Shift_R});
    f12_ = Codes(x_.Get(), {XK_F12});
    keysChanged_ = true;
    meaning.tickNeeded = true;
  }
  // Other keys (typing in another program) change nothing the chord reads:
  // they neither wake a tick nor make it read the keyboard again.
  if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_ && IsChordKeyEvent(event)) {
    keysChanged_ = true;
    meaning.tickNeeded = true;
  }
  meaning.tickNeeded = meaning.tickNeeded || meaning.displaysChanged;
  return meaning;
}

bool X11Platform::IsChordKeyEvent(const XEvent& event) {
  XGenericEventCookie cookie = event.xcookie;
  if (!XGetEventData(x_.Get(), &cookie)) return true;
  bool chord = true;
  if (cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawKeyRelease) {
    const int code = static_cast<const XIRawEvent*>(cookie.data)->detail;
    chord = false;
    for (const auto* codes : {&control_, &shift_, &f12_})
      for (KeyCode c : *codes) chord = chord || c == code;
  }
  XFreeEventData(x_.Get(), &cookie);
  return chord;
}

WindowHandle X11Platform::GetNextWindow(WindowHandle window) { return desktop_.Beneath(static_cast<Window>(window)); }

bool X11Platform::GetWindowRect(WindowHandle window, TRect& rect) {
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

std::int32_t X11Platform::VirtualScreenLeft() { return displays_.VirtualScreenLeft(); }

Monitor X11Platform::MonitorAt(TPoint point) { return displays_.MonitorAt(point); }

WindowHandle X11Platform::GetForegroundWindow() { return desktop_.Active(); }

bool X11Platform::IsDesktopOrOwnWindow(WindowHandle window) {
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
    keymapValid_ = true;
  }
  for (KeyCode code : codes)
    if ((keymap_[code / 8] & (1 << (code % 8))) != 0) return true;
  return false;
}

bool X11Platform::IsKeyDown(ChordKey key) {
  const std::vector<KeyCode>* codes = &f12_;
  switch (key) {
    case ChordKey::Control: codes = &control_; break;
    case ChordKey::Shift: codes = &shift_; break;
    case ChordKey::F12: codes = &f12_; break;
  }
  return KeyDown(*codes);
}

}  // namespace murla::x11
