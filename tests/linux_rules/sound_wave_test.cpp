// Finding the samples in the sound clips' WAV files.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "linux/sound_wave.h"

namespace murla::desktop {
namespace {

std::vector<std::uint8_t> ReadClip(int n) {
  const std::string path = std::string(MURLA_SOURCE_DIR) + "/resources/sounds/MURLE_SOUND_" + std::to_string(n) + ".wav";
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Put(std::vector<std::uint8_t>& b, const char* tag, std::uint32_t v) {
  b.insert(b.end(), tag, tag + 4);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A WAV image: an optional chunk first, the format chunk, the data chunk
// with `dataBytes` bytes (its header may claim `claimed`).
std::vector<std::uint8_t> Wave(std::uint16_t format, std::uint16_t channels, std::uint32_t rate,
                               std::uint16_t bits, std::uint32_t dataBytes, std::uint32_t claimed,
                               bool oddChunkFirst = false) {
  std::vector<std::uint8_t> b;
  Put(b, "RIFF", 0);
  b.insert(b.end(), {'W', 'A', 'V', 'E'});
  if (oddChunkFirst) {
    Put(b, "LIST", 3);
    b.insert(b.end(), {'a', 'b', 'c', 0});  // three bytes and the pad byte
  }
  Put(b, "fmt ", 16);
  Put16(b, format);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * channels * bits / 8);
  Put16(b, static_cast<std::uint16_t>(channels * bits / 8));
  Put16(b, bits);
  Put(b, "data", claimed);
  b.resize(b.size() + dataBytes, 0x11);
  return b;
}

TEST(SoundWave, TheProgramsClips) {
  // Every clip: stereo 16-bit at 44100 Hz; the samples follow the 44-byte
  // header, and the 22 bytes of the closing LIST chunk are not played.
  for (int n = 1; n <= 7; ++n) {
    const auto bytes = ReadClip(n);
    ASSERT_GT(bytes.size(), 66u) << n;
    WaveClip clip;
    ASSERT_TRUE(ParseWave(bytes.data(), bytes.size(), clip)) << n;
    EXPECT_EQ(clip.rate, 44100u) << n;
    EXPECT_EQ(clip.channels, 2) << n;
    EXPECT_EQ(clip.samples, bytes.data() + 44) << n;
    EXPECT_EQ(clip.bytes, bytes.size() - 66) << n;
  }
}

TEST(SoundWave, FindsTheChunksOrRefuses) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool ok;
    std::size_t samplesAt;
    std::size_t sampleBytes;
  } cases[] = {
      {"plain", Wave(1, 2, 44100, 16, 400, 400), true, 44, 400},
      {"a padded odd chunk before the format", Wave(1, 1, 22050, 16, 10, 10, true), true, 56, 10},
      {"data shorter than its header says: what is there", Wave(1, 2, 44100, 16, 402, 4000), true, 44, 400},
      {"a partial frame at the end is left off", Wave(1, 2, 44100, 16, 7, 7), true, 44, 4},
      {"8-bit samples", Wave(1, 2, 44100, 8, 400, 400), false, 0, 0},
      {"not PCM", Wave(3, 2, 44100, 16, 400, 400), false, 0, 0},
      {"no channels", Wave(1, 0, 44100, 16, 400, 400), false, 0, 0},
      {"nine channels", Wave(1, 9, 44100, 16, 400, 400), false, 0, 0},
      {"absurd rate", Wave(1, 2, 5, 16, 400, 400), false, 0, 0},
  };
  for (const auto& c : cases) {
    WaveClip clip;
    ASSERT_EQ(ParseWave(c.bytes.data(), c.bytes.size(), clip), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(clip.samples, c.bytes.data() + c.samplesAt) << c.name;
    EXPECT_EQ(clip.bytes, c.sampleBytes) << c.name;
  }

  auto noRiff = Wave(1, 2, 44100, 16, 40, 40);
  noRiff[0] = 'X';
  auto noWave = Wave(1, 2, 44100, 16, 40, 40);
  noWave[8] = 'X';
  auto dataFirst = std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  Put(dataFirst, "data", 4);
  Put32(dataFirst, 0);
  auto chunkTooLong = std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  Put(chunkTooLong, "junk", 0xFFFFFFF0u);
  auto truncatedFormat = Wave(1, 2, 44100, 16, 0, 0);
  truncatedFormat.resize(30);
  for (const auto& bad : {noRiff, noWave, dataFirst, chunkTooLong, truncatedFormat, std::vector<std::uint8_t>{}}) {
    WaveClip clip;
    EXPECT_FALSE(ParseWave(bad.data(), bad.size(), clip));
  }
}

}  // namespace
}  // namespace murla::desktop
