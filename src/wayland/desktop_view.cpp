/*
 * Answers the engine's window questions from a WindowList it borrows and never copies. Each query
 * looks a window up by id in list order, and that order is taken as the stacking order with the
 * top first. Rectangles are scaled from logical to screen pixels by the integer factor, saturating
 * at the int32 limits.
 */
#include "wayland/desktop_view.h"

#include <algorithm>
#include <limits>

#include "engine/form1.h"

namespace murla::wayland {
namespace {

std::int32_t Times(std::int32_t value, std::int32_t factor) {
  // The product is formed in 64 bits and clamped, so a huge coordinate saturates instead of
  // overflowing. For example, 1,500,000,000 times 2 gives 2,147,483,647.
  const std::int64_t v = std::int64_t{value} * factor;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TRect ToScreen(const TRect& logical, std::int32_t factor) {
  return TRect{Times(logical.Left, factor), Times(logical.Top, factor), Times(logical.Right, factor),
               Times(logical.Bottom, factor)};
}

const ListedWindow* DesktopView::Find(WindowHandle window) const {
  // kNoWindow and the figure's handle are never looked up, so every query on them behaves as for
  // an unlisted window unless it checks them itself.
  if (window == kNoWindow || window == kFigureHandle) return nullptr;
  for (const ListedWindow& w : list_.windows)
    if (w.id == window) return &w;
  return nullptr;
}

WindowHandle DesktopView::Next(WindowHandle window) const {
  const auto& windows = list_.windows;
  auto it = windows.begin();
  // From the figure, the search starts at the list's first entry, the top. From any other handle
  // it starts just after that window, and an unknown handle ends the walk. For example, with [own
  // frameless A, B], Next(kFigureHandle) skips A and returns B.
  if (window != kFigureHandle) {
    it = std::find_if(windows.begin(), windows.end(), [window](const ListedWindow& w) { return w.id == window; });
    if (it == windows.end()) return kNoWindow;
    ++it;
  }
  // The program's own framed windows (the About window) are windows like
  // any other, as on X11; its frameless surfaces (the figure's, which KWin
  // lists) are left out.
  it = std::find_if(it, windows.end(), [](const ListedWindow& w) { return !w.own || HasPerchFrame(w.traits); });
  return it != windows.end() ? static_cast<WindowHandle>(it->id) : kNoWindow;
}

bool DesktopView::Rect(WindowHandle window, TRect& rect) const {
  const ListedWindow* w = Find(window);
  if (w == nullptr) return false;
  rect = ToScreen(w->frame, factor_);
  return true;
}

WindowTraits DesktopView::Traits(WindowHandle window) const {
  const ListedWindow* w = Find(window);
  // A listed window that is not normal gives default traits even when the list holds traits for
  // it.
  if (w == nullptr || !w->normal) return {};
  return w->traits;
}

bool DesktopView::Shown(WindowHandle window) const {
  const ListedWindow* w = Find(window);
  // Shown and Away are both false for an unlisted window; for a listed one exactly one of them is
  // true.
  return w != nullptr && !w->minimised && !w->elsewhere;
}

bool DesktopView::Away(WindowHandle window) const {
  const ListedWindow* w = Find(window);
  return w != nullptr && (w->minimised || w->elsewhere);
}

WindowHandle DesktopView::Active() const {
  // The first window marked active in list order wins.
  for (const ListedWindow& w : list_.windows)
    if (w.active) return static_cast<WindowHandle>(w.id);
  return kNoWindow;
}

bool DesktopView::IsOwn(WindowHandle window) const {
  const ListedWindow* w = Find(window);
  return w != nullptr && w->own;
}

bool DesktopView::IsDesktopOrOwn(WindowHandle window) const {
  // The figure counts as the program's own even though Find never finds it.
  if (window == kFigureHandle) return true;
  const ListedWindow* w = Find(window);
  return w != nullptr && (w->own || !w->normal);
}

}  // namespace murla::wayland
