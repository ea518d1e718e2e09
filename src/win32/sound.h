// Sound output through the system's PlaySound: one clip at a time, played in
// the background, a new clip cutting off the one that plays.
#pragma once

#include <windows.h>

#include <cstddef>

namespace murla::win32 {

class SoundPlayer {
 public:
  // Starts playing the WAV bytes, which must stay valid while they play (a
  // resource's do), and returns at once. The clip that plays stops first.
  // Without winmm nothing plays.
  void Play(const void* wav, std::size_t size);
};

}  // namespace murla::win32
