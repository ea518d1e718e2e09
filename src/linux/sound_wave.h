// What a WAV file holds that playing it needs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace murla::desktop {

// The parts of a WAV file that playing needs.
struct WaveClip {
  std::uint32_t rate = 0;
  std::uint8_t channels = 0;
  const void* samples = nullptr;  // 16-bit little-endian PCM frames
  std::size_t bytes = 0;          // whole frames only
};

// Finds the format and data chunks of a RIFF WAVE file held in memory. False
// for anything but 16-bit PCM with 1 to 8 channels at a sensible rate.
bool ParseWave(const void* data, std::size_t size, WaveClip& clip);

}  // namespace murla::desktop
