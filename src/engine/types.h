// Basic types shared by the mascot engine and its platform backends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace murla {

// Milliseconds since system start, as the system's 32-bit tick counter gives
// them. It wraps after about 49.7 days.
using TickCount = std::uint32_t;

// Milliseconds from `then` to `now`, correct across the wrap of the counter.
constexpr std::uint32_t TicksSince(TickCount now, TickCount then) {
  return static_cast<std::uint32_t>(now - then);
}

// A resource's bytes as the program carries them; how long they stay valid
// is the backend's to say.
struct ResourceBytes {
  const void* data = nullptr;
  std::size_t size = 0;
  explicit operator bool() const { return data != nullptr; }
};

// A top-level window of the window system; 0 names no window.
using WindowHandle = std::uintptr_t;
inline constexpr WindowHandle kNoWindow = 0;

// A screen rectangle; Right and Bottom are exclusive.
struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A colour as 0x00BBGGRR, the order the window system uses.
using TColor = std::uint32_t;
constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
constexpr std::uint8_t RedOf(TColor c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t GreenOf(TColor c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t BlueOf(TColor c) { return static_cast<std::uint8_t>(c >> 16); }

// The key colour: pixels of exactly this colour are invisible and let the
// mouse through to the window beneath.
inline constexpr TColor clFuchsia = RGB(255, 0, 255);

// The key colour's other name, for the backends: the colour the window
// picture is filled with around the figure.
inline constexpr TColor kKeyColour = clFuchsia;

// What the window system says about a window's frame and state, as the perch
// search and the full-screen courtesy need it.
struct WindowTraits {
  // A title bar, or a dialog frame.
  bool titleBar = false;
  // A border by which the user can change the window's size.
  bool sizingBorder = false;
  bool maximised = false;
  // Where the window system says itself whether a window is full screen
  // (X11's _NET_WM_STATE_FULLSCREEN on a managed window), its word; nothing
  // where it has none, and the window's rectangle decides.
  std::optional<bool> fullScreen = std::nullopt;
};

// A monitor: its rectangle on the virtual screen and its dots per inch.
struct Monitor {
  TRect rect;
  std::uint32_t dpi = 96;
};

// The keys of the close chord, Ctrl+Shift+F12.
enum class ChordKey { Control, Shift, F12 };

}  // namespace murla
