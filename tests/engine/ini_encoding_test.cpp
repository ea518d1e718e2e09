// The settings file in its encodings: UTF-16 with a byte order mark in either
// byte order is read through its decoded text and written back in the same
// encoding; UTF-8 with or without its byte order mark, and any other bytes,
// are read and written byte for byte as before.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ini_encoding.h"
#include "engine/ini_file.h"
#include "sim/sim_desktop.h"

namespace murla {
namespace {

using namespace std::string_literals;  // "..."s keeps NUL bytes

const std::string kPath = "C:\\Murla\\config.ini";

enum class Order { kLittle, kBig };

// What a read gives: the key's own state, or the caller's fallback.
enum class Gives { kOn, kOff, kFallback };

// The UTF-16 bytes of `units`, byte order mark first.
std::string Utf16(std::u16string_view units, Order order) {
  std::string out;
  auto put = [&](char16_t unit) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    if (order == Order::kBig) {
      out += high;
      out += low;
    } else {
      out += low;
      out += high;
    }
  };
  put(0xFEFF);
  for (char16_t unit : units) put(unit);
  return out;
}

// The UTF-8 bytes of `units`, characters below U+0800 only.
std::string Utf8(std::u16string_view units) {
  std::string out;
  for (char16_t unit : units) {
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else {
      out += static_cast<char>(0xC0 | (unit >> 6));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return out;
}

// Every byte in hex, so that two strings compare whole and a failure shows
// where they differ.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out += kDigits[u >> 4];
    out += kDigits[u & 15];
    out += ' ';
  }
  return out;
}

// --- Decoding -----------------------------------------------------------------

TEST(IniEncodingTest, DecodesUtf16AfterItsByteOrderMarkAndTakesEverythingElseAsItIs) {
  struct Case {
    const char* what;
    std::string bytes;
    IniEncoding encoding;
    std::string text;
    std::string trailing;
  };
  const IniEncoding kLe = IniEncoding::kUtf16LittleEndian;
  const IniEncoding kBe = IniEncoding::kUtf16BigEndian;
  const IniEncoding kBytes = IniEncoding::kBytes;
  const std::vector<Case> cases = {
      {"empty file", "", kBytes, "", ""},
      {"ASCII", "[GENERAL]\r\nAlphaBlending=1\r\n", kBytes, "[GENERAL]\r\nAlphaBlending=1\r\n", ""},
      {"UTF-8 with its byte order mark, kept in the text", "\xEF\xBB\xBF[GENERAL]", kBytes, "\xEF\xBB\xBF[GENERAL]", ""},
      {"UTF-8 Cyrillic without a mark", "; \xD0\x9C\r\n", kBytes, "; \xD0\x9C\r\n", ""},
      {"Windows-1251 bytes", "; \xCC\xF3\xF0\r\n", kBytes, "; \xCC\xF3\xF0\r\n", ""},
      {"a lone FF is no mark", "\xFF", kBytes, "\xFF", ""},
      {"UTF-16 without a mark is bytes", "[\0G\0]\0"s, kBytes, "[\0G\0]\0"s, ""},
      {"little-endian mark only", "\xFF\xFE", kLe, "", ""},
      {"big-endian mark only", "\xFE\xFF", kBe, "", ""},
      {"little-endian ASCII", Utf16(u"[GENERAL]\r\nA=1", Order::kLittle), kLe, "[GENERAL]\r\nA=1", ""},
      {"big-endian ASCII", Utf16(u"[GENERAL]\r\nA=1", Order::kBig), kBe, "[GENERAL]\r\nA=1", ""},
      {"Cyrillic", Utf16(u"; \u041C\u0443\u0440", Order::kLittle), kLe, "; \xD0\x9C\xD1\x83\xD1\x80", ""},
      {"a surrogate pair is one character", Utf16(u"\U0001F600", Order::kBig), kBe, "\xF0\x9F\x98\x80", ""},
      {"a high surrogate alone", Utf16(u"\xD83D" u"a", Order::kLittle), kLe, "\xED\xA0\xBD" "a", ""},
      {"a high surrogate at the end", Utf16(u"a\xD83D", Order::kLittle), kLe, "a\xED\xA0\xBD", ""},
      {"a low surrogate alone", Utf16(u"\xDE00" u"b", Order::kBig), kBe, "\xED\xB8\x80" "b", ""},
      {"two high surrogates", Utf16(u"\xD800\xD800", Order::kLittle), kLe, "\xED\xA0\x80\xED\xA0\x80", ""},
      {"NUL characters", Utf16(u"a\0b"s, Order::kLittle), kLe, "a\0b"s, ""},
      {"a second mark stays in the text", Utf16(u"\uFEFFx", Order::kLittle), kLe, "\xEF\xBB\xBFx", ""},
      {"an odd last byte is kept aside", Utf16(u"ab", Order::kLittle) + "\x41", kLe, "ab", "\x41"},
      {"a UTF-32 mark reads as UTF-16", "\xFF\xFE\0\0"s, kLe, "\0"s, ""},
  };
  for (const Case& c : cases) {
    const IniFileText file = DecodeIniFile(c.bytes);
    EXPECT_EQ(file.encoding, c.encoding) << c.what;
    EXPECT_EQ(Hex(file.text), Hex(c.text)) << c.what;
    EXPECT_EQ(Hex(file.trailing), Hex(c.trailing)) << c.what;
  }
}

// Whatever a file holds, decoding and encoding it again gives its bytes back:
// a file the program writes changes in nothing but the one value.
TEST(IniEncodingTest, EncodingTheDecodedTextGivesTheSameBytes) {
  std::vector<std::string> inputs = {
      "",
      "\xFF\xFE",
      "\xFE\xFF",
      "\xFF\xFE\x41",
      Utf16(u"\xD83D\xDE00\xDE00\xD83D", Order::kLittle),
      Utf16(u"\xDBFF\xDFFF\xFFFF\xFFFE\0"s, Order::kBig),
      Utf16(u"[GENERAL]\r\n; \u041C\r\n", Order::kBig) + "\xFE",
      "\xEF\xBB\xBF[GENERAL]\r\n\xC0\xAF\xED\xA0\x80",  // invalid UTF-8 stays bytes
  };
  std::mt19937 random(20261216);
  for (const std::string mark : {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"}) {
    for (int n = 0; n < 300; ++n) {
      std::string bytes = mark;
      const int length = static_cast<int>(random() % 40);
      // Bytes from a small alphabet rich in surrogate halves and line ends.
      static constexpr char kAlphabet[] = {'\0', '\r', '\n', '=', 'A', '[', ']', '\xD8', '\xDC', '\xDF',
                                           '\xFF', '\xFE', '\xED', '\xA0', '\x80', '\xC0'};
      for (int i = 0; i < length; ++i) bytes += kAlphabet[random() % sizeof kAlphabet];
      inputs.push_back(bytes);
    }
  }
  for (const std::string& bytes : inputs) {
    EXPECT_EQ(Hex(EncodeIniFile(DecodeIniFile(bytes))), Hex(bytes));
  }
}

TEST(IniEncodingTest, TextThatIsNotUtf8GivesReplacementCharactersInUtf16) {
  const IniFileText file{IniEncoding::kUtf16LittleEndian, "a\xC0\xAF" "b\xE0\x80\x80\xF4\x90\x80\x80", ""};
  EXPECT_EQ(Hex(EncodeIniFile(file)),
            Hex(Utf16(u"a\uFFFD\uFFFD" u"b\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", Order::kLittle)));
}

// --- The settings file in each encoding ------------------------------------------

// The same settings in four encodings: a flip reads and writes each in its own.
TEST(IniEncodingTest, SwitchesAreReadAndFlippedInTheFilesOwnEncoding) {
  struct Encoding {
    const char* name;
    std::string (*encode)(std::u16string_view);
  };
  const std::vector<Encoding> encodings = {
      {"UTF-16 LE", [](std::u16string_view u) { return Utf16(u, Order::kLittle); }},
      {"UTF-16 BE", [](std::u16string_view u) { return Utf16(u, Order::kBig); }},
      {"UTF-8 with its mark", [](std::u16string_view u) { return "\xEF\xBB\xBF" + Utf8(u); }},
      {"UTF-8", Utf8},
  };
  struct Case {
    const char* what;
    std::u16string before;
    const char* key;
    Gives stored;  // what a read gives before the flip
    bool value;    // what the flip writes
    std::u16string after;
  };
  const std::vector<Case> cases = {
      {"an existing key changes in place", u"; \u041C\u0443\u0440\u043B\u0430\r\n[GENERAL]\r\nAlphaBlending=1\r\n",
       "AlphaBlending", Gives::kOn, false, u"; \u041C\u0443\u0440\u043B\u0430\r\n[GENERAL]\r\nAlphaBlending=0\r\n"},
      {"names match whatever their case", u"[general]\r\nsoundsenable=0\r\n", "SoundsEnable", Gives::kOff, true,
       u"[general]\r\nsoundsenable=1\r\n"},
      {"a missing key joins its section",
       u"[GENERAL]\r\nAlphaBlending=1\r\n\r\n[\u0414\u0440\u0443\u0433\u043E\u0435]\r\nx=\u0439\r\n", "SoundsEnable",
       Gives::kFallback, false, u"[GENERAL]\r\nAlphaBlending=1\r\nSoundsEnable=0\r\n\r\n[\u0414\u0440\u0443\u0433\u043E\u0435]\r\nx=\u0439\r\n"},
      {"a missing section goes at the end", u"[\u0414\u0440\u0443\u0433\u043E\u0435]\r\nx=1", "AlphaBlending",
       Gives::kFallback, true, u"[\u0414\u0440\u0443\u0433\u043E\u0435]\r\nx=1\r\n[GENERAL]\r\nAlphaBlending=1\r\n"},
      {"an empty file", u"", "SoundsEnable", Gives::kFallback, false, u"[GENERAL]\r\nSoundsEnable=0\r\n"},
  };
  for (const Encoding& encoding : encodings) {
    for (const Case& c : cases) {
      const std::string label = std::string(encoding.name) + ": " + c.what;
      sim::SimDesktop sim;
      sim.files[kPath] = encoding.encode(c.before);
      TIniFile ini(sim, kPath);
      for (bool fallback : {false, true}) {
        const bool want = c.stored == Gives::kFallback ? fallback : c.stored == Gives::kOn;
        EXPECT_EQ(ini.ReadBool("GENERAL", c.key, fallback), want) << label << ", fallback " << fallback;
      }
      ini.WriteBool("GENERAL", c.key, c.value);
      EXPECT_EQ(Hex(sim.files[kPath]), Hex(encoding.encode(c.after))) << label;
      EXPECT_EQ(ini.ReadBool("GENERAL", c.key, !c.value), c.value) << label << ": read back";
    }
  }
}

TEST(IniEncodingTest, Utf16OddsAndEndsSurviveAFlip) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"an odd last byte stays last", Utf16(u"[GENERAL]\r\nAlphaBlending=0\r\n", Order::kLittle) + "\x07",
       Utf16(u"[GENERAL]\r\nAlphaBlending=1\r\n", Order::kLittle) + "\x07"},
      {"a lone surrogate in a comment", Utf16(u";\xDC01\r\n[GENERAL]\r\nAlphaBlending=0", Order::kBig),
       Utf16(u";\xDC01\r\n[GENERAL]\r\nAlphaBlending=1", Order::kBig)},
      {"a character beyond the BMP in a value", Utf16(u"[GENERAL]\r\nX=\U0001F431\r\n", Order::kLittle),
       Utf16(u"[GENERAL]\r\nX=\U0001F431\r\nAlphaBlending=1\r\n", Order::kLittle)},
      {"the byte order mark alone", "\xFE\xFF", Utf16(u"[GENERAL]\r\nAlphaBlending=1\r\n", Order::kBig)},
  };
  for (const Case& c : cases) {
    sim::SimDesktop sim;
    sim.files[kPath] = c.before;
    TIniFile ini(sim, kPath);
    ini.WriteBool("GENERAL", "AlphaBlending", true);
    EXPECT_EQ(Hex(sim.files[kPath]), Hex(c.after)) << c.what;
  }
}

// UTF-16 without a byte order mark is not recognised and is taken as bytes, as
// before: its NUL bytes keep the names from matching, so the switches read as
// their defaults and a flip appends a section in single bytes.
TEST(IniEncodingTest, Utf16WithoutAMarkIsTakenAsBytes) {
  const std::string bytes = Utf16(u"[GENERAL]\r\nAlphaBlending=1\r\n", Order::kLittle).substr(2);
  sim::SimDesktop sim;
  sim.files[kPath] = bytes;
  TIniFile ini(sim, kPath);
  EXPECT_FALSE(ini.ReadBool("GENERAL", "AlphaBlending", false));
  ini.WriteBool("GENERAL", "AlphaBlending", true);
  EXPECT_EQ(Hex(sim.files[kPath]), Hex(bytes + "\r\n[GENERAL]\r\nAlphaBlending=1\r\n"));
}

}  // namespace
}  // namespace murla
