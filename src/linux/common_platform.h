// The part of the engine's door to the world that is the same on X11 and on
// Wayland: the clock, the random seed, the compiled-in pictures and sounds
// (GResource, GdkPixbuf, PulseAudio) and the settings file. Each session's
// platform adds the windows, the displays and the input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/platform.h"
#include "linux/files.h"
#include "linux/sound.h"

namespace murla::desktop {

// The rectangle holding `point`, or the one nearest to it; `rects` must not
// be empty.
const TRect& NearestRect(const std::vector<TRect>& rects, TPoint point);

class CommonPlatform : public Platform {
 public:
  TickCount GetTickCount() override;
  std::uint32_t ClockSeed() override;

  void PictureChanged() override { pictureChanged_ = true; }
  // The picture changed since the last call.
  bool TakePictureChanged() { return std::exchange(pictureChanged_, false); }

  bool LoadFrame(std::string_view name, RgbaImage& image) override;
  bool PlaySoundResource(std::string_view name) override;

  // The program's file as it was at start (linux/files.h: the installed path
  // stays the answer after an upgrade replaces the file).
  std::string ExecutablePath() override;
  std::string SettingsPath() override;
  FileRead ReadFile(const std::string& path, std::string& content) override;
  bool WriteFile(const std::string& path, const std::string& content) override;
  // murla.desktop in the user's autostart folder (linux/autostart.h).
  AutostartEntry ReadAutostartEntry() override;
  bool WriteAutostartEntry(bool on) override;
  std::string AutostartEntryPlace() override;

 private:
  SoundPlayer sound_;
  std::vector<std::pair<std::string, RgbaImage>> frames_;  // decoded, by name
  bool pictureChanged_ = false;
  std::string executable_ = RunningExecutable();
};

}  // namespace murla::desktop
