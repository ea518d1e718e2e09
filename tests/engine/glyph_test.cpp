// The menu glyphs: a 24-bit bitmap file whose bottom-left colour is clear.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/glyph.h"

namespace murla {
namespace {

// Stores v little-endian, lowest byte first, which is how the bitmap header fields are laid out.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 3 by 2 bitmap file. Rows in file order; each pixel blue, green, red.
std::vector<std::uint8_t> Bitmap(std::int32_t height, const std::vector<std::vector<std::uint32_t>>& fileRows,
                                 std::uint16_t bits = 24, std::uint32_t compression = 0) {
  const std::int32_t width = 3;
  const std::size_t stride = 12;  // 9 bytes padded to 4
  // The buffer holds 54 header bytes, then one 12-byte row per given row; the height field is
  // written apart from this, so rows and height need not agree.
  std::vector<std::uint8_t> b(54 + stride * fileRows.size(), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  // Pixel data starts right after the 14-byte file header and the 40-byte info header whose size
  // is written at 14.
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = static_cast<std::uint8_t>(bits);
  Put32(b, 30, compression);
  for (std::size_t r = 0; r < fileRows.size(); ++r)
    for (std::size_t x = 0; x < fileRows[r].size(); ++x) {
      const std::uint32_t rgb = fileRows[r][x];
      // Pixel x of file row r starts 3 bytes per pixel into that row; the 3 padding bytes at the
      // row's end stay zero.
      std::uint8_t* p = &b[54 + r * stride + x * 3];
      p[0] = static_cast<std::uint8_t>(rgb);        // blue
      p[1] = static_cast<std::uint8_t>(rgb >> 8);   // green
      p[2] = static_cast<std::uint8_t>(rgb >> 16);  // red
    }
  return b;
}

// Packs each RGBA pixel into 0xRRGGBBAA, so a clear pixel reads 0, with its colour bytes zeroed as
// well.
std::vector<std::uint32_t> Pixels(const RgbaImage& image) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i + 3 < image.Rgba.size(); i += 4)
    out.push_back(static_cast<std::uint32_t>(image.Rgba[i]) << 24 | image.Rgba[i + 1] << 16 |
                  image.Rgba[i + 2] << 8 | image.Rgba[i + 3]);
  return out;
}

constexpr std::uint32_t kKey = 0x0C00FF;  // red 12, green 0, blue 255

TEST(Glyph, BottomLeftColourIsClearEverywhere) {
  // Bottom-up: the first row in the file is the bottom row of the picture.
  const auto file = Bitmap(2, {{kKey, 0xFF0000, kKey}, {0x00FF00, kKey, 0x123456}});
  RgbaImage image;
  ASSERT_TRUE(DecodeGlyph(file.data(), file.size(), image));
  EXPECT_EQ(image.Width, 3);
  EXPECT_EQ(image.Height, 2);
  // Output runs top row first, so the file's second row comes out first. Every pixel matching
  // kKey, the first file row's first pixel, turns to 0.
  EXPECT_EQ(Pixels(image), (std::vector<std::uint32_t>{0x00FF00FF, 0, 0x123456FF,  // top row
                                                        0, 0xFF0000FF, 0}));
}

TEST(Glyph, TopDownRowsTakeTheKeyFromTheirLastRow) {
  // Negative height marks top-down rows, so the last file row is the bottom one and its first
  // pixel, 0x777777, is the key; the green that was the key in the other test is kept.
  const auto file = Bitmap(-2, {{0x00FF00, 0x777777, 0x00FF00}, {0x777777, 0xFF0000, 0x00FF00}});
  RgbaImage image;
  ASSERT_TRUE(DecodeGlyph(file.data(), file.size(), image));
  EXPECT_EQ(Pixels(image), (std::vector<std::uint32_t>{0x00FF00FF, 0, 0x00FF00FF, 0, 0xFF0000FF, 0x00FF00FF}));
}

TEST(Glyph, RejectsWhatIsNotSuchAFile) {
  const auto good = Bitmap(2, {{kKey, kKey, kKey}, {kKey, kKey, kKey}});
  auto notBm = good;
  notBm[0] = 'X';
  auto short1 = good;
  short1.resize(good.size() - 1);
  const auto eightBit = Bitmap(2, {{1, 2, 3}, {4, 5, 6}}, 8);
  const auto compressed = Bitmap(2, {{1, 2, 3}, {4, 5, 6}}, 24, 1);
  auto huge = good;
  // A width of 100000 claims rows far beyond the file's bytes.
  Put32(huge, 18, 100000);
  auto zeroHeight = good;
  Put32(zeroHeight, 22, 0);
  auto badOffset = good;
  Put32(badOffset, 10, 0xFFFFFFF0u);
  const std::vector<std::vector<std::uint8_t>> bad = {notBm, short1, eightBit, compressed, huge, zeroHeight,
                                                      badOffset, {}};
  for (std::size_t i = 0; i < bad.size(); ++i) {
    RgbaImage image;
    image.Width = 7;
    EXPECT_FALSE(DecodeGlyph(bad[i].data(), bad[i].size(), image)) << i;
    EXPECT_EQ(image.Width, 7) << "untouched on failure, case " << i;
  }
}

}  // namespace
}  // namespace murla
