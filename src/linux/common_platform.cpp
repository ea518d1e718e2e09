/*
 * Implements the platform calls shared by the sessions. The clock and seed come from the monotonic
 * clock, and frames are decoded from compiled-in resources and cached by name. Sounds go to the
 * sound player. File and autostart calls forward to the files and autostart helpers, with the
 * executable path captured when the object was built. NearestRect picks the rectangle closest to a
 * point.
 */
#include "linux/common_platform.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "linux/autostart.h"
#include "linux/files.h"
#include "linux/png_decoder.h"
#include "linux/resources.h"

namespace murla::desktop {
namespace {

// How far `point` lies from the rectangle, squared; 0 inside it.
std::int64_t DistanceSquared(const TRect& r, TPoint point) {
  // 64-bit differences cannot overflow. Right and Bottom are exclusive, so with Left 0 and Right
  // 100 a point at X 105 gives dx 6, and X -3 gives dx 3.
  const std::int64_t dx =
      std::max<std::int64_t>({0, std::int64_t{r.Left} - point.X, std::int64_t{point.X} - (std::int64_t{r.Right} - 1)});
  const std::int64_t dy =
      std::max<std::int64_t>({0, std::int64_t{r.Top} - point.Y, std::int64_t{point.Y} - (std::int64_t{r.Bottom} - 1)});
  return dx * dx + dy * dy;
}

}  // namespace

const TRect& NearestRect(const std::vector<TRect>& rects, TPoint point) {
  const TRect* best = &rects.front();
  for (const TRect& r : rects) {
    // A strict < keeps the earlier rectangle on ties, so the first rectangle containing the point
    // wins.
    if (DistanceSquared(r, point) < DistanceSquared(*best, point)) best = &r;
  }
  return *best;
}

TickCount CommonPlatform::GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole milliseconds: 12 s and 345678901 ns give 12345.
  return static_cast<TickCount>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

std::uint32_t CommonPlatform::ClockSeed() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_nsec) ^ static_cast<std::uint32_t>(now.tv_sec);
}

bool CommonPlatform::LoadFrame(std::string_view name, RgbaImage& image) {
  // The frames are compiled in and never change: each is decoded once, at
  // its first showing, and copied from then on.
  for (const auto& [frameName, frame] : frames_) {
    if (frameName == name) {
      image = frame;
      return true;
    }
  }
  const ResourceBytes bytes = FindResource("frames", name);
  // A failure is not cached, so a missing frame is looked up again next time.
  if (!bytes || !DecodePicture(bytes.data, bytes.size, image)) return false;
  frames_.emplace_back(std::string(name), image);
  return true;
}

bool CommonPlatform::PlaySoundResource(std::string_view name) {
  const ResourceBytes bytes = FindResource("sounds", name);
  if (!bytes) return false;
  sound_.Play(bytes.data, bytes.size);
  return true;
}

std::string CommonPlatform::ExecutablePath() { return executable_; }

std::string CommonPlatform::SettingsPath() { return SettingsFilePath(); }

FileRead CommonPlatform::ReadFile(const std::string& path, std::string& content) {
  return ReadWholeFile(path, content);
}

bool CommonPlatform::WriteFile(const std::string& path, const std::string& content) {
  return WriteWholeFile(path, content);
}

AutostartEntry CommonPlatform::ReadAutostartEntry() {
  // Both paths are recomputed from the current environment on each call.
  return ReadAutostartEntryAt(AutostartFilePath(), SystemAutostartFilePath(), ExecutablePath());
}

bool CommonPlatform::WriteAutostartEntry(bool on) {
  return WriteAutostartEntryAt(AutostartFilePath(), SystemAutostartFilePath(), ExecutablePath(), on);
}

std::string CommonPlatform::AutostartEntryPlace() { return AutostartFilePath(); }

}  // namespace murla::desktop
