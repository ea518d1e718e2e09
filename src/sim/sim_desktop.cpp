/*
 * A simulated desktop for tests. Windows live in a z-ordered vector, time is a counter advanced by
 * tick reads and window steps, and random draws, files, frames and sounds come from tables the
 * test fills in. Calls the engine makes are recorded in lists per kind and in one shared log of
 * short strings, so a test can check both what was asked and in what order.
 */
#include "sim/sim_desktop.h"

#include <algorithm>

namespace murla::sim {

const std::vector<std::string>& FrameNames() {
  // Fourteen names, each given its own test frame by the constructor.
  static const std::vector<std::string> names = {
      "MURLA_A_1", "MURLA_A_2", "MURLA_A_3", "MURLA_B_1", "MURLA_B_2",  "MURLA_B_3", "MURLA_B_4",
      "MURLA_B_5", "MURLA_B_6", "MURLA_B_7", "MURLA_B_8", "MURLA_B_9", "MURLA_B_10", "MURLA_B_11"};
  return names;
}

RgbaImage MakeTestFrame(std::uint8_t shade) {
  RgbaImage image;
  image.Width = 61;
  image.Height = 200;
  image.Rgba.assign(61 * 200 * 4, 0);
  // The figure: columns 10..49, rows 20..189, opaque, with one half-transparent
  // edge pixel at (9, 20).
  for (int y = 20; y < 190; ++y) {
    for (int x = 10; x < 50; ++x) {
      std::uint8_t* p = &image.Rgba[(y * 61 + x) * 4];
      p[0] = shade;
      p[1] = 100;
      p[2] = 50;
      p[3] = 255;
    }
  }
  // Index (row*61 + column)*4: (20*61 + 9)*4 = 4916.
  std::uint8_t* edge = &image.Rgba[(20 * 61 + 9) * 4];
  edge[0] = 0;
  edge[1] = 0;
  edge[2] = 0;
  edge[3] = 128;
  return image;
}

SimDesktop::SimDesktop() {
  // The mascot is first in the z-order, 250 by 250 pixels.
  zorder.push_back(FakeWindow{mascot, TRect{362, 154, 612, 404}, kBorderless, true});
  std::uint8_t shade = 10;
  for (const std::string& name : FrameNames()) {
    frames[name] = MakeTestFrame(shade);
    // Shades 10, 20, up to 140 let a test tell frames apart by their first colour byte.
    shade = static_cast<std::uint8_t>(shade + 10);
  }
  for (int i = 1; i <= 7; ++i) sounds.insert("MURLE_SOUND_" + std::to_string(i));
}

WindowHandle SimDesktop::AddWindow(TRect rect, WindowTraits traits, bool visible, int index) {
  const WindowHandle handle = nextHandle_++;
  FakeWindow window{handle, rect, traits, visible};
  // An index out of range, including -1, appends the window at the end of the z-order.
  if (index < 0 || index >= static_cast<int>(zorder.size())) {
    zorder.push_back(window);
  } else {
    zorder.insert(zorder.begin() + index, window);
  }
  return handle;
}

FakeWindow* SimDesktop::Find(WindowHandle window) {
  if (window == kNoWindow) return nullptr;
  auto it = std::find_if(zorder.begin(), zorder.end(), [&](const FakeWindow& w) { return w.handle == window; });
  return it == zorder.end() ? nullptr : &*it;
}

void SimDesktop::DestroyWindow(WindowHandle window) {
  std::erase_if(zorder, [&](const FakeWindow& w) { return w.handle == window; });
}

TickCount SimDesktop::GetTickCount() {
  ++tickReads;
  if (logTicks) log.push_back("tick");
  const TickCount value = now;
  // Each read returns the time before advancing, so successive reads see now, then now plus
  // msPerTickRead.
  now += msPerTickRead;
  return value;
}

WindowHandle SimDesktop::GetNextWindow(WindowHandle window) {
  if (onStep) onStep(window);
  now += msPerWindowStep;
  // A step from kNoWindow costs msPerStepPastBottom on top of msPerWindowStep.
  if (window == kNoWindow) now += msPerStepPastBottom;
  for (std::size_t i = 0; i < zorder.size(); ++i) {
    if (zorder[i].handle == window) return i + 1 < zorder.size() ? zorder[i + 1].handle : kNoWindow;
  }
  return kNoWindow;
}

bool SimDesktop::GetWindowRect(WindowHandle window, TRect& rect) {
  const FakeWindow* w = Find(window);
  if (w == nullptr) return false;
  rect = w->rect;
  return true;
}

WindowTraits SimDesktop::GetWindowTraits(WindowHandle window) {
  const FakeWindow* w = Find(window);
  return w == nullptr ? WindowTraits{} : w->traits;
}

bool SimDesktop::IsWindowVisible(WindowHandle window) {
  const FakeWindow* w = Find(window);
  return w != nullptr && w->visible;
}

void SimDesktop::MoveMascot(std::int32_t left, std::int32_t top) {
  moves.push_back(TPoint{left, top});
  log.push_back("move " + std::to_string(left) + "," + std::to_string(top));
  if (FakeWindow* w = Find(mascot)) {
    // Keeps the mascot's width and height; only its position changes.
    w->rect = TRect{left, top, left + (w->rect.Right - w->rect.Left), top + (w->rect.Bottom - w->rect.Top)};
  }
}

void SimDesktop::SetMascotVisible(bool visible) {
  // A call that repeats the current state leaves no log entry.
  if (visible == mascotVisible) return;
  mascotVisible = visible;
  log.push_back(visible ? "show" : "hide");
}

void SimDesktop::SetMascotScale(std::int32_t scale) {
  mascotScale = scale;
  scaleChanges.push_back(scale);
  log.push_back("scale " + std::to_string(scale));
}

void SimDesktop::SetMascotOpacity(bool blended, std::uint8_t alpha) {
  opacityCalls.push_back(OpacityCall{blended, alpha});
  log.push_back("alpha " + std::to_string(alpha) + (blended ? " keyed+alpha" : " keyed"));
}

Monitor SimDesktop::MonitorAt(TPoint point) {
  monitorQueries.push_back(point);
  // Without configured monitors, a monitor built from the monitor and dpi fields answers every
  // point.
  if (monitors.empty()) return Monitor{monitor, dpi};
  // The distance from the point to each monitor, 0 inside it.
  const auto distance = [&](const Monitor& m) {
    // Distance outside the rectangle, whose Right and Bottom are exclusive, computed in 64 bits so
    // the squares cannot overflow; e.g. X 1925 against a monitor 1920 wide gives dx = 1925 - 1919
    // = 6.
    const std::int64_t dx = std::max<std::int64_t>({0, std::int64_t{m.rect.Left} - point.X, std::int64_t{point.X} - (m.rect.Right - 1)});
    const std::int64_t dy = std::max<std::int64_t>({0, std::int64_t{m.rect.Top} - point.Y, std::int64_t{point.Y} - (m.rect.Bottom - 1)});
    return dx * dx + dy * dy;
  };
  // Ties go to the earliest monitor in the list, since min_element keeps the first smallest.
  return *std::min_element(monitors.begin(), monitors.end(),
                           [&](const Monitor& a, const Monitor& b) { return distance(a) < distance(b); });
}

void SimDesktop::PictureChanged() {
  ++pictureChanges;
  log.push_back("picture");
}

void SimDesktop::CloseMascot() {
  ++closes;
  log.push_back("close");
}

void SimDesktop::ShowAboutWindow() {
  ++aboutShows;
  log.push_back("about");
}

bool SimDesktop::IsKeyDown(ChordKey key) {
  keyQueries.push_back(key);
  return keysHeld.count(key) != 0;
}

std::int32_t SimDesktop::Uniform(std::int32_t n) {
  drawRanges.push_back(n);
  // Once the scripted draws run out, every draw returns 0.
  if (draws.empty()) return 0;
  const std::int32_t value = draws.front();
  draws.pop_front();
  return value;
}

bool SimDesktop::LoadFrame(std::string_view name, RgbaImage& image) {
  framesLoaded.emplace_back(name);
  log.push_back("load " + std::string(name));
  auto it = frames.find(std::string(name));
  if (it == frames.end()) return false;
  image = it->second;
  return true;
}

bool SimDesktop::PlaySoundResource(std::string_view name) {
  soundLookups.emplace_back(name);
  log.push_back("sound " + std::string(name));
  // The lookup is recorded even for a missing sound; only found ones go to soundsPlayed.
  if (!sounds.count(std::string(name))) return false;
  soundsPlayed.emplace_back(name);
  return true;
}

FileRead SimDesktop::ReadFile(const std::string& path, std::string& content) {
  // Unreadable paths fail before the lookup, even when content is stored for them, and are refused
  // for writing as well.
  if (unreadable.count(path)) return FileRead::Failed;
  auto it = files.find(path);
  if (it == files.end()) return FileRead::Missing;
  content = it->second;
  return FileRead::Ok;
}

bool SimDesktop::WriteFile(const std::string& path, const std::string& content) {
  if (readOnly.count(path) || unreadable.count(path)) return false;
  files[path] = content;
  return true;
}

bool SimDesktop::WriteAutostartEntry(bool on) {
  log.push_back(on ? "autostart on" : "autostart off");
  // The request is logged even when the locked entry refuses it.
  if (autostartLocked) return false;
  autostart = on ? AutostartEntry::ThisProgram : AutostartEntry::Absent;
  return true;
}

}  // namespace murla::sim
