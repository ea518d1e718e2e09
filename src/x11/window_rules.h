// How a window manager's hints on a top-level window map onto the style bits
// and visibility the perch search asks about. Pure rules over values already
// read from the server, so that they can be checked without one.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/types.h"

namespace murla::x11 {

// What the window's properties say, as read from the server.
struct WindowFacts {
  // The window and its frame are mapped (map state IsViewable).
  bool viewable = false;
  // _NET_WM_STATE_HIDDEN (minimised, shaded out of sight) is set.
  bool hidden = false;
  // WM_STATE says IconicState.
  bool iconic = false;
  // _NET_WM_DESKTOP, when the window has it; 0xFFFFFFFF is every desktop.
  bool hasDesktop = false;
  std::uint32_t desktop = 0;
  // _NET_CURRENT_DESKTOP of the root window, when it has it.
  bool hasCurrentDesktop = false;
  std::uint32_t currentDesktop = 0;
  // The window's type, from _NET_WM_WINDOW_TYPE (see WindowTypeOf).
  enum class Type { Unset, Normal, Dialog, Other } type = Type::Unset;
  // _MOTIF_WM_HINTS: flags and decorations, when the window has them.
  bool hasMotifHints = false;
  std::uint32_t motifFlags = 0;
  std::uint32_t motifDecorations = 0;
  // WM_NORMAL_HINTS: minimum and maximum size, when given (PMinSize, PMaxSize).
  bool hasMinSize = false, hasMaxSize = false;
  std::int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  // _NET_WM_STATE_MAXIMIZED_VERT and _HORZ.
  bool maximizedVert = false, maximizedHorz = false;
  // _NET_WM_STATE_FULLSCREEN.
  bool fullScreen = false;
  // _GTK_FRAME_EXTENTS: the window draws its own title bar and shadow.
  bool clientDecorated = false;
};

// The type a _NET_WM_WINDOW_TYPE list gives: Unset for an empty list (or
// none), Normal when it names `normal`, otherwise Dialog when it names
// `dialog`, otherwise Other (docks, desktops, menus, tooltips,
// notifications, splash screens, toolbars, utility windows...).
WindowFacts::Type WindowTypeOf(const std::vector<unsigned long>& types, unsigned long normal, unsigned long dialog);

// Whether the user sees the window as an application window on the current
// desktop: viewable, not minimised, on this desktop or on all, and of the
// normal or dialog type (a dialog has a title bar like any other window).
bool IsShownNormalWindow(const WindowFacts& facts);

// The traits the perch search and the full-screen courtesy read: a title bar
// (the window manager's or the window's own), a decorated border whose size
// can change (minimum size differs from maximum size), maximised both ways.
// A window `managed` by a window manager that keeps the freedesktop state
// says whether it is full screen; an unmanaged one says nothing, and its
// rectangle decides.
WindowTraits TraitsOf(const WindowFacts& facts, bool managed);

// Distances of a rectangle's edges from another's, as the window manager's
// _NET_FRAME_EXTENTS and a client's _GTK_FRAME_EXTENTS give them.
struct Extents {
  std::int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// The window's rectangle as the user sees it: the client area in root
// coordinates, grown by the window manager's frame and shrunk by the
// invisible margin a client-decorated window draws its shadow in.
TRect FrameRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const Extents& frame,
                const Extents& shadow);

}  // namespace murla::x11
