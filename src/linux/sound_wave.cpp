/*
 * Walks the RIFF chunks of a WAV held in memory, reads the format chunk, then points the clip at
 * the data chunk in place without copying samples. The format chunk must come before the data
 * chunk, and the clip is written only on success.
 */
#include "linux/sound_wave.h"

#include <cstring>

namespace murla::desktop {
namespace {

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool ParseWave(const void* data, std::size_t size, WaveClip& clip) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return false;
  WaveClip out;
  bool haveFormat = false;
  std::size_t pos = 12;
  // size - pos cannot underflow: pos starts at 12 and only moves to points that the skip check has
  // kept within size.
  while (size - pos >= 8) {
    const unsigned char* chunk = bytes + pos;
    const std::uint32_t length = Le32(chunk + 4);
    const std::size_t body = pos + 8;
    const std::size_t available = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16 || available < 16) return false;
      const unsigned char* f = bytes + body;
      if (Le16(f) != 1 /* PCM */ || Le16(f + 14) != 16) return false;
      const std::uint16_t channels = Le16(f + 2);
      out.rate = Le32(f + 4);
      if (channels < 1 || channels > 8 || out.rate < 1000 || out.rate > 384000) return false;
      out.channels = static_cast<std::uint8_t>(channels);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      const std::size_t frame = 2u * out.channels;
      // A declared length beyond the buffer is clipped to what is there, then cut to whole frames;
      // e.g. stereo 4-byte frames with 1003 bytes left give 1000.
      const std::size_t n = length < available ? length : available;
      out.samples = bytes + body;
      out.bytes = n - n % frame;
      clip = out;
      return true;
    }
    // Chunks are padded to an even length.
    const std::size_t skip = static_cast<std::size_t>(length) + (length & 1u);
    if (skip > available) return false;
    pos = body + skip;
  }
  return false;
}

}  // namespace murla::desktop
