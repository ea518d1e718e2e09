// Checks every picture and sound that the program carries: file layout,
// size and placement of the figure, and that the art generator reproduces
// the committed files byte for byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/picture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Every asset path below is joined onto this directory, given by the MURLA_RESOURCES_DIR macro.
const fs::path kResources = MURLA_RESOURCES_DIR;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, and the
// readers below then throw from at() instead of reading past the end.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Big-endian, as PNG stores its lengths and header fields; bytes 00 00 00 0D give 13. at() throws
// std::out_of_range past the end, so a short file fails the test.
std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 |
         std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}
// Little-endian, as the RIFF, ICO and BMP fields are stored; bytes 44 AC 00 00 give 44100.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 |
         std::uint32_t{b.at(at + 2)} << 16 | std::uint32_t{b.at(at + 3)} << 24;
}
// The high byte is promoted to int before the shift, so no bits are lost before the cast.
std::uint16_t Le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
// The four bytes at `at` as text, for chunk and block tags such as "IHDR", "RIFF" or "data".
std::string Tag(const Bytes& b, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(&b.at(at)), 4);
}

// ---------------------------------------------------------------------------
// A strict PNG reader: every chunk's CRC, the header fields, the row filters.

struct Png {
  // A run of consecutive IDAT chunks is listed once, so the layout test compares against a fixed
  // list however the data is split.
  std::vector<std::string> chunks;  // chunk types in file order, IDAT runs folded into one
  std::uint32_t width = 0, height = 0;
  // -1 marks a field not yet read from IHDR, so a file without a usable IHDR cannot pass the
  // checks that expect 0.
  int depth = 0, colourType = 0, compression = -1, filter = -1, interlace = -1;
  std::uint32_t physX = 0, physY = 0;
  // Stays -1 unless a pHYs chunk of exactly 9 bytes is seen.
  int physUnit = -1;
  std::uint32_t gamma = 0;
  // Filled only for 8-bit RGBA, non-interlaced data that inflates and unfilters; otherwise it
  // stays empty, which the tests check with Empty().
  murla::RgbaImage image;
};

// Returns whichever of left (a), above (b) and upper-left (c) lies closest to a+b-c, ties going to
// a, then b. Example: a=10, b=20, c=15 give p=15 and distances 5, 5, 0, so 15 is returned.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// Reads the file; reports the first fault through ADD_FAILURE and leaves the
// image empty.
Png ReadPng(const fs::path& path) {
  Png png;
  const Bytes b = ReadFile(path);
  // Anything not starting with these eight bytes is reported before any chunk is parsed.
  static const std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() < 8 || !std::equal(kSig, kSig + 8, b.begin())) {
    ADD_FAILURE() << path << ": not a PNG file";
    return png;
  }
  Bytes idat;
  std::size_t at = 8;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the 12 added to
  // len.
  while (at + 12 <= b.size()) {
    const std::uint32_t len = Be32(b, at);
    // A chunk running past the end stops the walk; the position check after the loop reports it.
    if (at + 12 + len > b.size()) break;
    const std::string type = Tag(b, at + 4);
    // The CRC covers type and data but not the length, so it starts at at+4 and spans len+4 bytes.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, &b[at + 4], len + 4));
    if (crc != Be32(b, at + 8 + len)) {
      ADD_FAILURE() << path << ": bad CRC in chunk " << type;
      return png;
    }
    const std::size_t d = at + 8;
    if (type != "IDAT" || png.chunks.empty() || png.chunks.back() != "IDAT") png.chunks.push_back(type);
    // Fields are taken only from chunks of the expected length; a wrong-length chunk leaves the
    // defaults, which the format checks then reject.
    if (type == "IHDR" && len == 13) {
      png.width = Be32(b, d);
      png.height = Be32(b, d + 4);
      png.depth = b[d + 8];
      png.colourType = b[d + 9];
      png.compression = b[d + 10];
      png.filter = b[d + 11];
      png.interlace = b[d + 12];
    } else if (type == "pHYs" && len == 9) {
      png.physX = Be32(b, d);
      png.physY = Be32(b, d + 4);
      png.physUnit = b[d + 8];
    } else if (type == "gAMA" && len == 4) {
      png.gamma = Be32(b, d);
    } else if (type == "IDAT") {
      // The IDAT payloads are joined, since together they make one zlib stream.
      idat.insert(idat.end(), b.begin() + d, b.begin() + d + len);
    }
    at += 12 + len;
    // Stopping right after IEND leaves `at` just past it, so any trailing byte fails the next
    // check.
    if (type == "IEND") break;
  }
  if (at != b.size()) {
    ADD_FAILURE() << path << ": bytes after IEND or a truncated chunk";
    return png;
  }
  // Other formats are not decoded, but the header fields are still returned so the format tests
  // can say which field differs.
  if (png.depth != 8 || png.colourType != 6 || png.interlace != 0 || png.width == 0 || png.height == 0) return png;

  // Four bytes per pixel, and each raw row carries one leading filter-type byte: width 61 gives
  // stride 244, raw rows of 245 bytes and 49000 bytes for 200 rows.
  const std::size_t stride = png.width * 4;
  Bytes raw(png.height * (stride + 1));
  uLongf rawLen = raw.size();
  // The stream must inflate to exactly rows times (stride + 1) bytes; shorter or longer output is
  // a fault.
  if (uncompress(raw.data(), &rawLen, idat.data(), idat.size()) != Z_OK || rawLen != raw.size()) {
    ADD_FAILURE() << path << ": image data does not inflate to " << raw.size() << " bytes";
    return png;
  }
  png.image.Width = static_cast<std::int32_t>(png.width);
  png.image.Height = static_cast<std::int32_t>(png.height);
  // Rows are unfiltered into the output itself, so the left and upper neighbours read below are
  // already reconstructed, as the filters require.
  png.image.Rgba.assign(png.height * stride, 0);
  for (std::size_t y = 0; y < png.height; ++y) {
    const std::uint8_t ft = raw[y * (stride + 1)];
    const std::uint8_t* src = &raw[y * (stride + 1) + 1];
    std::uint8_t* out = &png.image.Rgba[y * stride];
    // The first row has no row above; the filters take 0 for it.
    const std::uint8_t* up = y ? out - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // a, u and c are the same channel of the left, upper and upper-left pixels, 4 bytes apart
      // per pixel; outside the image they count as 0.
      const int a = i >= 4 ? out[i - 4] : 0;
      const int u = up ? up[i] : 0;
      const int c = (up && i >= 4) ? up[i - 4] : 0;
      int v = src[i];
      switch (ft) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += u; break;
        // Floor of the mean: a=5 and u=8 add 6.
        case 3: v += (a + u) / 2; break;
        case 4: v += Paeth(a, u, c); break;
        default:
          ADD_FAILURE() << path << ": unknown filter type " << int{ft} << " in row " << y;
          // Clearing the image makes every later Empty() check fail as well.
          png.image = {};
          return png;
      }
      // Summing in int and casting back wraps modulo 256, as the filters are defined.
      out[i] = static_cast<std::uint8_t>(v);
    }
  }
  return png;
}

// ---------------------------------------------------------------------------
// Frames

struct FrameCase {
  const char* name;
  // MURLA_B_11 alone gets 59; the catalogue test below requires it to actually reach that column.
  int lastColumn;  // the right-most column the figure may use
};

const FrameCase kFrames[] = {
    {"MURLA_A_1", 58}, {"MURLA_A_2", 58}, {"MURLA_A_3", 58},  {"MURLA_B_1", 58},  {"MURLA_B_2", 58},
    {"MURLA_B_3", 58}, {"MURLA_B_4", 58}, {"MURLA_B_5", 58},  {"MURLA_B_6", 58},  {"MURLA_B_7", 58},
    {"MURLA_B_8", 58}, {"MURLA_B_9", 58}, {"MURLA_B_10", 58}, {"MURLA_B_11", 59},
};

// gtest prints parameters through this, so failures name the frame.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

fs::path FramePath(const std::string& name) { return kResources / "frames" / (name + ".png"); }

class FrameTest : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameTest, HasTheFrameFormat) {
  const Png png = ReadPng(FramePath(GetParam().name));
  // Exactly these chunks in this order, with a single IDAT run.
  const std::vector<std::string> layout = {"IHDR", "gAMA", "pHYs", "IDAT", "IEND"};
  EXPECT_EQ(png.chunks, layout);
  EXPECT_EQ(png.width, 61u);
  EXPECT_EQ(png.height, 200u);
  EXPECT_EQ(png.depth, 8);
  EXPECT_EQ(png.colourType, 6);
  EXPECT_EQ(png.compression, 0);
  EXPECT_EQ(png.filter, 0);
  EXPECT_EQ(png.interlace, 0);
  EXPECT_EQ(png.physX, 2835u);
  EXPECT_EQ(png.physY, 2835u);
  EXPECT_EQ(png.physUnit, 1);
  EXPECT_EQ(png.gamma, 45454u);
  // Non-empty also proves the data inflated and every row's filter byte was known.
  EXPECT_FALSE(png.image.Empty());
}

TEST_P(FrameTest, FigureStaysInsideItsAreaAndNeverComposesToTheKeyColour) {
  const Png png = ReadPng(FramePath(GetParam().name));
  // ASSERT so the fixed 61 by 200 loops below never index outside the image.
  ASSERT_EQ(png.image.Width, 61);
  ASSERT_EQ(png.image.Height, 200);
  int outside = 0, keyed = 0, partial = 0, above = 0, below = 0, lapRun = 0, run = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 61; ++x) {
      const std::uint8_t* p = png.image.PixelAt(x, y);
      const bool visible = p[3] != 0;
      // A one-pixel margin must stay clear: only columns 1..lastColumn and rows 1..198 may be
      // visible.
      if (visible && (x < 1 || x > GetParam().lastColumn || y < 1 || y > 198)) ++outside;
      if (p[3] != 0 && p[3] != 255) ++partial;
      // Each channel goes to ComposeChannel with its alpha and the matching value of (255, 0,
      // 255); a visible pixel whose three results equal that colour counts as keyed.
      if (murla::ComposeChannel(p[0], p[3], 255) == 255 && murla::ComposeChannel(p[1], p[3], 0) == 0 &&
          murla::ComposeChannel(p[2], p[3], 255) == 255 && visible)
        ++keyed;
      if (visible && y < 126) ++above;
      if (visible && y > 126) ++below;
      // Only row 126 feeds lapRun, the longest unbroken run of visible pixels across it; a hidden
      // pixel resets run to 0.
      if (y == 126) {
        run = visible ? run + 1 : 0;
        lapRun = std::max(lapRun, run);
      }
    }
  }
  EXPECT_EQ(outside, 0) << "figure pixels outside columns 1.." << GetParam().lastColumn << ", rows 1..198";
  EXPECT_EQ(keyed, 0) << "pixels that vanish in the colour-keyed window";
  EXPECT_LE(partial, 60) << "partly transparent pixels show pink over the key colour";
  // Row 126 lies on the window's top edge: the body above it, the legs below,
  // and the lap runs across it.
  EXPECT_GT(above, 2000);
  EXPECT_GT(below, 1000);
  // The lap must span at least 30 of the 61 columns.
  EXPECT_GE(lapRun, 30);
}

TEST_P(FrameTest, DiffersFromTheRestPoseOnlyInHeadAndConeHand) {
  const Png rest = ReadPng(FramePath("MURLA_A_1"));
  const Png png = ReadPng(FramePath(GetParam().name));
  // Equal sizes mean both images share the same layout, so PixelAt addresses the same pixel in
  // each.
  ASSERT_EQ(rest.image.Rgba.size(), png.image.Rgba.size());
  ASSERT_FALSE(png.image.Empty());
  int changedBelow = 0;
  // Only rows 72..199 are compared with MURLA_A_1, leaving the head and hand rows free; MURLA_A_1
  // compared with itself counts 0.
  for (int y = 72; y < 200; ++y)
    for (int x = 0; x < 61; ++x)
      if (!std::equal(png.image.PixelAt(x, y), png.image.PixelAt(x, y) + 4, rest.image.PixelAt(x, y))) ++changedBelow;
  EXPECT_LE(changedBelow, 12) << "apart from a few edge pixels, the body below row 71 is the same in every frame";
}

INSTANTIATE_TEST_SUITE_P(Catalogue, FrameTest, testing::ValuesIn(kFrames),
                         [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(Frames, OnlyTheFlashFrameReachesColumn59AndAllFramesDiffer) {
  std::vector<murla::RgbaImage> images;
  for (const FrameCase& f : kFrames) {
    images.push_back(ReadPng(FramePath(f.name)).image);
    ASSERT_FALSE(images.back().Empty()) << f.name;
    int column59 = 0;
    // Each visible pixel in column 59 adds 1 through the bool-to-int conversion.
    for (int y = 0; y < 200; ++y) column59 += images.back().PixelAt(59, y)[3] != 0;
    // Frames limited to column 58 are already kept off column 59 by the per-frame outside check.
    if (f.lastColumn == 59) {
      EXPECT_GT(column59, 0) << f.name << ": the flash mark reaches the right edge";
    }
  }
  // Each pair is compared once: 14 frames give 91 comparisons.
  for (std::size_t i = 0; i < images.size(); ++i)
    for (std::size_t j = i + 1; j < images.size(); ++j)
      EXPECT_NE(images[i].Rgba, images[j].Rgba) << kFrames[i].name << " and " << kFrames[j].name;
}

// ---------------------------------------------------------------------------
// Sound clips

struct ClipCase {
  // The number in the clip's file name, also expected as the IART text.
  int cue;
  double seconds;
};

// Expected length in seconds, checked within 0.01.
const ClipCase kClips[] = {{1, 0.99}, {2, 0.98}, {3, 1.32}, {4, 0.48}, {5, 2.27}, {6, 0.88}, {7, 0.84}};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << "cue " << c.cue; }

// Cue 3 gives sounds/MURLE_SOUND_3.wav.
fs::path ClipPath(int cue) { return kResources / "sounds" / ("MURLE_SOUND_" + std::to_string(cue) + ".wav"); }

// RMS in dBFS over the loud part of a clip (the 1024-sample windows that reach
// a quarter of the loudest window).
double LoudnessDb(const std::vector<double>& s) {
  std::vector<double> rms;
  // Trailing samples short of a full window are ignored: 44100 samples give 43 windows.
  for (std::size_t i = 0; i + 1024 <= s.size(); i += 1024) {
    double sum = 0;
    for (std::size_t k = i; k < i + 1024; ++k) sum += s[k] * s[k];
    rms.push_back(std::sqrt(sum / 1024));
  }
  // Windows below a quarter of the loudest, about 12 dB down, are dropped so silent starts and
  // ends do not lower the figure.
  const double top = *std::max_element(rms.begin(), rms.end());
  double sum = 0;
  int n = 0;
  for (double r : rms)
    if (r > top / 4) sum += r * r, ++n;
  // A constant mono value of 0.1 gives -20 dB.
  return 20 * std::log10(std::sqrt(sum / n));
}

class ClipTest : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipTest, HasTheWaveLayoutLengthAndLevels) {
  const Bytes b = ReadFile(ClipPath(GetParam().cue));
  // 44 header bytes plus the 22-byte LIST chunk, checked before any fixed offset is read.
  ASSERT_GE(b.size(), 66u);
  EXPECT_EQ(Tag(b, 0), "RIFF");
  // The RIFF size counts every byte after the first eight.
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(Tag(b, 8), "WAVE");
  EXPECT_EQ(Tag(b, 12), "fmt ");
  EXPECT_EQ(Le32(b, 16), 16u);
  EXPECT_EQ(Le16(b, 20), 1);       // PCM
  EXPECT_EQ(Le16(b, 22), 2);       // channels
  EXPECT_EQ(Le32(b, 24), 44100u);  // samples per second
  // Bytes per second: 44100 frames times 4 bytes (two 16-bit channels) gives 176400.
  EXPECT_EQ(Le32(b, 28), 176400u);
  EXPECT_EQ(Le16(b, 32), 4);       // block alignment
  EXPECT_EQ(Le16(b, 34), 16);      // bits per sample
  ASSERT_EQ(Tag(b, 36), "data");
  const std::uint32_t dataLen = Le32(b, 40);
  // Only whole stereo frames of 4 bytes.
  ASSERT_EQ(dataLen % 4, 0u);
  // Exactly header, data and a 22-byte LIST chunk, nothing else.
  ASSERT_EQ(b.size(), 44u + dataLen + 22u);
  const std::size_t list = 44 + dataLen;
  EXPECT_EQ(Tag(b, list), "LIST");
  // 14 = "INFO" (4) + the IART header (8) + its 2 data bytes.
  EXPECT_EQ(Le32(b, list + 4), 14u);
  EXPECT_EQ(Tag(b, list + 8), "INFO");
  EXPECT_EQ(Tag(b, list + 12), "IART");
  EXPECT_EQ(Le32(b, list + 16), 2u);
  // The value is the cue's digit followed by NUL; '0' + cue is a single digit for the cues 1..7
  // listed.
  EXPECT_EQ(b[list + 20], '0' + GetParam().cue);
  EXPECT_EQ(b[list + 21], 0);

  const std::size_t frames = dataLen / 4;
  // 0.99 s is about 43659 frames.
  EXPECT_NEAR(frames / 44100.0, GetParam().seconds, 0.01);

  std::vector<double> mono(frames);
  int peak = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const int l = static_cast<std::int16_t>(Le16(b, 44 + 4 * i));
    const int r = static_cast<std::int16_t>(Le16(b, 44 + 4 * i + 2));
    peak = std::max({peak, std::abs(l), std::abs(r)});
    // Summing both channels and dividing by 65536 gives their mean scaled into [-1, 1).
    mono[i] = (l + r) / 65536.0;
  }
  EXPECT_LE(peak, 29204) << "peaks at most -1 dBFS";
  EXPECT_GT(peak, 3000) << "a clip that can be heard";
  // No click: the clip starts and ends in silence and fades in and out.
  const std::size_t edge = 44;  // 1 ms
  for (std::size_t i = 0; i < edge; ++i) {
    EXPECT_LT(std::abs(mono[i]), 0.01) << "sample " << i;
    EXPECT_LT(std::abs(mono[frames - 1 - i]), 0.01) << "sample " << frames - 1 - i;
  }
  const double db = LoudnessDb(mono);
  EXPECT_GT(db, -24.0);
  EXPECT_LT(db, -14.0);
}

TEST(Clips, AreAboutEquallyLoud) {
  // Mono values in [-1, 1) keep every loudness at or below 0 dB, so these starts are replaced by
  // the first clip.
  double quietest = 0, loudest = -200;
  for (const ClipCase& c : kClips) {
    const Bytes b = ReadFile(ClipPath(c.cue));
    // At least 4096 frames, so LoudnessDb has four or more windows.
    ASSERT_GT(b.size(), 44u + 4 * 4096) << c.cue;
    // The sample count comes from the file size minus the 66 header and LIST bytes, relying on the
    // layout the clip test checks.
    std::vector<double> mono((b.size() - 66) / 4);
    for (std::size_t i = 0; i < mono.size(); ++i)
      mono[i] = (static_cast<std::int16_t>(Le16(b, 44 + 4 * i)) + static_cast<std::int16_t>(Le16(b, 46 + 4 * i))) / 65536.0;
    const double db = LoudnessDb(mono);
    quietest = std::min(quietest, db);
    loudest = std::max(loudest, db);
  }
  EXPECT_LE(loudest - quietest, 3.0) << "no clip much louder than another";
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ClipTest, testing::ValuesIn(kClips),
                         [](const testing::TestParamInfo<ClipCase>& info) { return "Cue" + std::to_string(info.param.cue); });

// ---------------------------------------------------------------------------
// Icon, portrait and menu glyphs

TEST(Icon, HoldsOne64By64ImageWith32BitsAndAlpha) {
  const Bytes b = ReadFile(kResources / "icon" / "MAINICON.ico");
  ASSERT_GE(b.size(), 22u + 40u);
  // Reserved field 0, type 1 and an image count.
  EXPECT_EQ(Le16(b, 0), 0);
  EXPECT_EQ(Le16(b, 2), 1);  // icon
  ASSERT_EQ(Le16(b, 4), 1);  // one image
  EXPECT_EQ(b[6], 64);
  EXPECT_EQ(b[7], 64);
  // The one 16-byte directory entry follows the 6-byte header, so its image data starts at 22.
  EXPECT_EQ(Le16(b, 12), 32);
  const std::uint32_t size = Le32(b, 14), offset = Le32(b, 18);
  ASSERT_EQ(offset, 22u);
  ASSERT_EQ(offset + size, b.size());
  EXPECT_EQ(Le32(b, offset), 40u);           // BITMAPINFOHEADER
  EXPECT_EQ(Le32(b, offset + 4), 64u);       // width
  // Colour rows and mask rows are counted together, hence 128 for a 64-pixel icon.
  EXPECT_EQ(Le32(b, offset + 8), 128u);      // height of colour and mask together
  EXPECT_EQ(Le16(b, offset + 14), 32);       // bits per pixel
  EXPECT_EQ(Le32(b, offset + 16), 0u);       // BI_RGB
  // 40 header bytes, 64*64*4 colour bytes and a mask of 64 rows of 8 bytes (64 bits): 16936 in
  // all.
  ASSERT_EQ(size, 40u + 64 * 64 * 4 + 64 * 8);
  int clear = 0, opaque = 0;
  for (int i = 0; i < 64 * 64; ++i) {
    // Alpha is the fourth byte of each 4-byte pixel.
    const int a = b[offset + 40 + i * 4 + 3];
    clear += a == 0;
    opaque += a == 255;
  }
  EXPECT_GT(clear, 200) << "the head stands on a transparent ground";
  EXPECT_GT(opaque, 64 * 64 / 3);
}

TEST(Portrait, IsA64By64RgbaPngAboutAThirdTransparent) {
  const Png png = ReadPng(kResources / "about" / "portrait.png");
  EXPECT_EQ(png.width, 64u);
  EXPECT_EQ(png.height, 64u);
  EXPECT_EQ(png.depth, 8);
  EXPECT_EQ(png.colourType, 6);
  EXPECT_EQ(png.interlace, 0);
  ASSERT_FALSE(png.image.Empty());
  int seeThrough = 0;
  // Alpha bytes sit at 3, 7, 11 and so on; anything below 255 counts as see-through.
  for (std::size_t i = 3; i < png.image.Rgba.size(); i += 4) seeThrough += png.image.Rgba[i] < 255;
  // Between 0.25 and 0.42 means more than 1024 and at most 1720 of the 4096 pixels.
  const double share = seeThrough / (64.0 * 64.0);
  EXPECT_GT(share, 0.25);
  EXPECT_LT(share, 0.42);
}

struct GlyphCase {
  const char* file;
  // True for glyphs with a white mark; the false case is checked for a black-to-red square
  // instead.
  bool whiteSymbol;
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.file << ".bmp"; }

const GlyphCase kGlyphs[] = {{"fade", false}, {"sounds", true}, {"autostart", true}, {"about", true}, {"close", true}};

class GlyphTest : public testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphTest, IsA25By25BitmapOfABubbleOnTheTransparentColour) {
  const Bytes b = ReadFile(kResources / "glyphs" / (std::string(GetParam().file) + ".bmp"));
  // 54 header bytes plus 25 rows of 76 bytes (75 pixel bytes padded to a multiple of 4) give 1954.
  ASSERT_EQ(b.size(), 1954u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Le32(b, 2), 1954u);
  ASSERT_EQ(Le32(b, 10), 54u);
  EXPECT_EQ(Le32(b, 14), 40u);
  EXPECT_EQ(Le32(b, 18), 25u);
  EXPECT_EQ(Le32(b, 22), 25u) << "positive height: rows bottom-up";
  EXPECT_EQ(Le16(b, 26), 1);
  EXPECT_EQ(Le16(b, 28), 24);
  EXPECT_EQ(Le32(b, 30), 0u) << "BI_RGB";
  // Pixel (x, y) from the top, in the file's bottom-up rows of 76 bytes.
  auto rgb = [&](int x, int y) {
    // Rows are stored bottom-up, so y=0 maps to file row 24: pixel (0, 0) starts at 54 + 24*76 =
    // 1878.
    const std::size_t at = 54 + static_cast<std::size_t>(24 - y) * 76 + x * 3;
    // Bytes are stored blue, green, red and returned as red, green, blue.
    return std::array<int, 3>{b[at + 2], b[at + 1], b[at]};
  };
  const std::array<int, 3> background = {12, 0, 255};
  EXPECT_EQ(rgb(0, 24), background) << "bottom-left pixel gives the transparent colour";
  EXPECT_EQ(rgb(0, 0), background);
  EXPECT_EQ(rgb(24, 0), background);
  int red = 0, white = 0, backgroundCount = 0;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 25; ++x) {
      const auto c = rgb(x, y);
      red += c[0] > 150 && c[1] < 80 && c[2] < 80;
      white += c[0] > 240 && c[1] > 240 && c[2] > 240;
      backgroundCount += c == background;
    }
  EXPECT_GT(red, 150) << "a red disc";
  EXPECT_GT(backgroundCount, 80);
  int tail = 0;
  for (int y = 20; y < 25; ++y)
    for (int x = 20; x < 25; ++x) tail += rgb(x, y)[0] > 150 && rgb(x, y)[2] < 100;
  EXPECT_GE(tail, 3) << "the bubble's tail at the lower right";
  if (GetParam().whiteSymbol) {
    EXPECT_GT(white, 20);
  } else {
    // The square runs from black at the left to red at the right.
    const auto l = rgb(7, 11), r = rgb(16, 11);
    EXPECT_LT(l[0] + l[1] + l[2], 60);
    EXPECT_GT(r[0], 200);
    EXPECT_LT(r[1] + r[2], 40);
  }
}

INSTANTIATE_TEST_SUITE_P(Menu, GlyphTest, testing::ValuesIn(kGlyphs),
                         [](const testing::TestParamInfo<GlyphCase>& info) { return std::string(info.param.file); });

// ---------------------------------------------------------------------------
// The generator reproduces the committed files

TEST(Generator, ReproducesTheCommittedFilesByteForByte) {
  const std::string python = MURLA_PYTHON3;
  // Without python3 and numpy the test is skipped rather than failed.
  if (python.empty() || std::system(("\"" + python + "\" -c \"import numpy\" >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3 with numpy (Debian: python3-numpy) is not installed";
  // The gtest seed and rand() make the name differ between runs; remove_all clears any leftover of
  // that name first.
  const fs::path out = fs::temp_directory_path() / ("murla-art-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(std::rand()));
  fs::remove_all(out);
  // MURLA_ART_GENERATOR is a string literal, so it joins the surrounding literals at compile time.
  const std::string cmd = "\"" + python + "\" \"" MURLA_ART_GENERATOR "\" --out \"" + out.string() + "\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int compared = 0;
  // Only generated files are walked; the count check below then requires exactly that many.
  for (const auto& [made, committed] : {std::pair{out / "resources", kResources}, std::pair{out / "docs", fs::path(MURLA_DOCS_DIR)}}) {
    for (const auto& entry : fs::recursive_directory_iterator(made)) {
      if (!entry.is_regular_file()) continue;
      const fs::path rel = fs::relative(entry.path(), made);
      // A committed file that does not exist reads as empty, so it shows up here as different.
      EXPECT_TRUE(ReadFile(entry.path()) == ReadFile(committed / rel)) << rel << " differs from the committed file";
      ++compared;
    }
  }
  // 14 frames, 7 clips, one icon, one portrait and 5 glyphs as in the tables above, plus 2 more:
  // 30 in all.
  EXPECT_EQ(compared, 14 + 7 + 1 + 1 + 5 + 2);
  fs::remove_all(out);
}

}  // namespace
