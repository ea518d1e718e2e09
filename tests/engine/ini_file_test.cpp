// The settings file: where it lives, how a switch is read from it, how a
// switch is written into it, and what an unwritable or broken file does.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "engine/ini_file.h"
#include "engine/ini_text.h"
#include "sim/sim_desktop.h"

namespace murla {
namespace {

using namespace std::string_literals;  // "..."s keeps NUL bytes

const std::string kPath = "C:\\Program Files\\Murla\\config.ini";

// What a read gives: the key's own state, or the caller's fallback.
enum class Gives { kOn, kOff, kFallback };

// Used only in failure messages, to name the expected result.
const char* Name(Gives g) { return g == Gives::kOn ? "on" : g == Gives::kOff ? "off" : "the fallback"; }

// Reads `key` of GENERAL from a file holding `content` (or from no file at
// all) with both fallbacks and checks what comes back.
void ExpectRead(const std::optional<std::string>& content, const std::string& key, Gives expected,
                const std::string& label) {
  // A fresh simulated desktop for each call, so a file written or read by one case cannot reach
  // the next.
  sim::SimDesktop sim;
  if (content) sim.files[kPath] = *content;
  TIniFile ini(sim, kPath);
  // Reading with both fallbacks tells a stored value from a missing one: kOn must give true both
  // times, and kFallback must echo each fallback.
  for (bool fallback : {false, true}) {
    const bool want = expected == Gives::kOn ? true : expected == Gives::kOff ? false : fallback;
    EXPECT_EQ(ini.ReadBool("GENERAL", key, fallback), want)
        << label << ": expected " << Name(expected) << " with fallback " << fallback;
    // A read never writes.
    EXPECT_EQ(sim.files.count(kPath), content ? 1u : 0u) << label;
    if (content) {
      EXPECT_EQ(sim.files[kPath], *content) << label;
    }
  }
}

std::string Printable(const std::string& s) {
  std::string out;
  // Control bytes and bytes of 0x7F and above become \x escapes, and line ends and tabs are
  // spelled out, so a failure message shows the exact bytes; only the first 120 characters are
  // shown.
  for (char c : s.substr(0, 120)) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '\r') out += "\\r";
    else if (u == '\n') out += "\\n";
    else if (u == '\t') out += "\\t";
    else if (u < 0x20 || u >= 0x7F) out += "\\x" + std::string(1, "0123456789abcdef"[u >> 4]) + "0123456789abcdef"[u & 15];
    else out += c;
  }
  // Longer strings get their full size appended, so a 10 MB test file shows its first 120
  // characters followed by ...(10000000 bytes).
  return s.size() > 120 ? out + "...(" + std::to_string(s.size()) + " bytes)" : out;
}

// --- Where the file lives --------------------------------------------------

TEST(IniSettingsPathTest, FolderOfTheExecutableUpToLastBackslashOrColon) {
  struct Case {
    std::string exe;
    std::string expected;
  };
  // The folder ends at the last backslash or colon, whichever comes later. In D:\a.b\c:x that is
  // the colon, giving D:\a.b\c:config.ini. A path with neither, even an empty one, gives the bare
  // config.ini.
  const std::vector<Case> cases = {
      {"C:\\Program Files\\Murla\\MurlaWin.exe", "C:\\Program Files\\Murla\\config.ini"},
      {"C:\\MurlaWin.exe", "C:\\config.ini"},
      {"C:MurlaWin.exe", "C:config.ini"},
      {"D:\\a.b\\c:x", "D:\\a.b\\c:config.ini"},
      {"\\\\server\\share\\Murla\\MurlaWin.exe", "\\\\server\\share\\Murla\\config.ini"},
      {"\\\\?\\C:\\Long\\MurlaWin.exe", "\\\\?\\C:\\Long\\config.ini"},
      {"C:\\Games\\Mur/la/MurlaWin.exe", "C:\\Games\\config.ini"},  // "/" ends no folder
      {"C:\\\xD0\x9C\xD1\x83\xD1\x80\xD0\xBB\xD0\xB0\\MurlaWin.exe",
       "C:\\\xD0\x9C\xD1\x83\xD1\x80\xD0\xBB\xD0\xB0\\config.ini"},  // UTF-8 folder name
      {"C:\\Murla\\", "C:\\Murla\\config.ini"},
      {"MurlaWin.exe", "config.ini"},
      {"", "config.ini"},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingsFilePath(c.exe), c.expected) << c.exe;
}

// --- Reading a value --------------------------------------------------------

TEST(IniReadTest, ValueTextGivesOnOffOrTheFallback) {
  struct Case {
    std::string value;
    Gives gives;
  };
  // The cut falls after 2047 characters. 2047 zeros then 1 reads only zeros, so it is off, while
  // 2046 zeros then 1x loses the x and reads on. With the 0x prefix counted, 2044 zeros keep the
  // final 1 and 2045 zeros lose it.
  const std::vector<Case> cases = {
      // Non-zero integers.
      {"1", Gives::kOn}, {"2", Gives::kOn}, {"-1", Gives::kOn}, {"+5", Gives::kOn}, {"007", Gives::kOn},
      {"0x10", Gives::kOn}, {"0X1f", Gives::kOn}, {"$10", Gives::kOn}, {"$aB", Gives::kOn},
      {"-0x10", Gives::kOn}, {"+$1", Gives::kOn}, {" 7 ", Gives::kOn}, {"\t 7\t ", Gives::kOn},
      {"2147483647", Gives::kOn}, {"-2147483648", Gives::kOn}, {"0xFFFFFFFF", Gives::kOn},
      {"$80000000", Gives::kOn}, {"0x00000000000001", Gives::kOn},
      // Quotes around the whole value are dropped.
      {"\"1\"", Gives::kOn}, {"'1'", Gives::kOn}, {" \" 5\" ", Gives::kOn},
      // Zero.
      {"0", Gives::kOff}, {"-0", Gives::kOff}, {"+0", Gives::kOff}, {"000", Gives::kOff},
      {"0x0", Gives::kOff}, {"$0", Gives::kOff}, {"-$0", Gives::kOff}, {"0X00000000", Gives::kOff},
      {"\"0\"", Gives::kOff}, {std::string(300, '0'), Gives::kOff},
      // Not integers.
      {"", Gives::kFallback}, {" ", Gives::kFallback}, {"true", Gives::kFallback}, {"on", Gives::kFallback},
      {"yes", Gives::kFallback}, {"1.5", Gives::kFallback}, {"1e3", Gives::kFallback},
      {"0x", Gives::kFallback}, {"$", Gives::kFallback}, {"-", Gives::kFallback}, {"+", Gives::kFallback},
      {"-$", Gives::kFallback}, {"x10", Gives::kFallback}, {"0x1g", Gives::kFallback},
      {"0b1", Gives::kFallback}, {"$-1", Gives::kFallback}, {"--1", Gives::kFallback},
      {"- 1", Gives::kFallback}, {"1 2", Gives::kFallback}, {"1;comment", Gives::kFallback},
      {"1=2", Gives::kFallback}, {"=1", Gives::kFallback}, {"1\0"s, Gives::kFallback},
      {"\xEF\xBC\x91", Gives::kFallback},  // a full-width digit one
      {"\"1", Gives::kFallback}, {"1\"", Gives::kFallback}, {"\"1'", Gives::kFallback},
      {"\"1 \"", Gives::kFallback}, {"\"\"", Gives::kFallback},
      // Out of the 32-bit range.
      {"2147483648", Gives::kFallback}, {"-2147483649", Gives::kFallback},
      {"99999999999", Gives::kFallback}, {"0x100000000", Gives::kFallback},
      {"$1FFFFFFFF", Gives::kFallback}, {std::string(5000, '9'), Gives::kFallback},
      // At most 2047 characters are read: the cut decides.
      {std::string(2047, '0') + "1", Gives::kOff},
      {std::string(2046, '0') + "1x", Gives::kOn},
      {std::string(2046, '0') + "1", Gives::kOn},
      {"0x" + std::string(2044, '0') + "1", Gives::kOn},
      {"0x" + std::string(2045, '0') + "1", Gives::kOff},
  };
  for (const Case& c : cases) {
    // Each value is tried under both keys, which shows the two switches parse the same way.
    for (const std::string key : {"AlphaBlending", "SoundsEnable"}) {
      ExpectRead("[GENERAL]\r\n" + key + "=" + c.value + "\r\n", key, c.gives, key + "=" + Printable(c.value));
    }
  }
}

TEST(IniReadTest, IntegerValuesOfTheAcceptedForms) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  // Hex forms are taken as 32 unsigned bits and then read as signed, so $FFFFFFFF is -1 and
  // $80000000 is INT32_MIN, and a minus sign negates that result: -$FFFFFFFF is 1. Decimal numbers
  // must fit the signed range.
  const std::vector<Case> cases = {
      {"0", 0}, {"42", 42}, {"-42", -42}, {"+42", 42}, {"  42", 42}, {"\t-7", -7},
      {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"$10", 16}, {"0x1f", 31}, {"0XAbC", 0xABC},
      {"-$10", -16}, {"-0x10", -16}, {"$FFFFFFFF", -1}, {"-$FFFFFFFF", 1}, {"$80000000", INT32_MIN},
      {"0x7fffffff", 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(IniParseInteger(c.text), std::optional<std::int32_t>(c.value)) << c.text;
  // ReadBool accepts a file value of " 7 ", but the parser itself takes leading blanks only, so
  // "42 " fails here.
  for (const std::string bad : {"42 ", "4 2", "0x-1", "$ 1", "+-1", "2147483648", "0x1_0"}) {
    EXPECT_EQ(IniParseInteger(bad), std::nullopt) << bad;
  }
}

TEST(IniReadTest, FileLayoutDecidesWhereTheKeyIs) {
  struct Case {
    std::optional<std::string> file;  // nothing: no file at all
    Gives gives;                      // for AlphaBlending of GENERAL
  };
  // In [GENERAL] followed by [Other], the key belongs to Other and is missing from GENERAL. The
  // first key of a name decides even when it is unreadable, so yes before 1 gives the fallback,
  // and a second [GENERAL] section is never looked into.
  const std::vector<Case> cases = {
      {std::nullopt, Gives::kFallback},
      {"", Gives::kFallback},
      {"[GENERAL]\r\nAlphaBlending=1\r\n", Gives::kOn},
      {"[general]\r\nalphablending=1\r\n", Gives::kOn},
      {"[gEnErAl]\r\nALPHABLENDING=0\r\n", Gives::kOff},
      {"[GENERAL]\nAlphaBlending=1\n", Gives::kOn},
      {"[GENERAL]\rAlphaBlending=1", Gives::kOn},
      {"[GENERAL]\r\nAlphaBlending=1", Gives::kOn},
      {"  [ GENERAL ]  \r\n\t AlphaBlending \t=\t1\t\r\n", Gives::kOn},
      {"[GENERAL] ; settings\r\nAlphaBlending=1\r\n", Gives::kOn},
      {"[GENERAL\r\nAlphaBlending=1\r\n", Gives::kOn},  // no "]": the rest of the line is the name
      {"\xEF\xBB\xBF[GENERAL]\r\nAlphaBlending=1\r\n", Gives::kOn},
      {"; top\r\n\r\n[Other]\r\nAlphaBlending=0\r\n\r\n[GENERAL]\r\n\r\nSoundsEnable=0\r\nAlphaBlending=1\r\n",
       Gives::kOn},
      {"[GENERAL]\r\nAlphaBlending\r\nAlphaBlending=1\r\n", Gives::kOn},  // a line without "=" is no key
      // Not found.
      {"AlphaBlending=1\r\n[GENERAL]\r\n", Gives::kFallback},
      {"[Other]\r\nAlphaBlending=1\r\n", Gives::kFallback},
      {"[GENERAL]\r\n[Other]\r\nAlphaBlending=1\r\n", Gives::kFallback},
      {"[GENERALS]\r\nAlphaBlending=1\r\n", Gives::kFallback},
      {"[GENERAL]\r\n;AlphaBlending=1\r\n", Gives::kFallback},
      {"[GENERAL]\r\n  ; AlphaBlending=1\r\n", Gives::kFallback},
      {"[GENERAL]\r\nAlphaBlendingX=1\r\nXAlphaBlending=1\r\nAlpha Blending=1\r\n", Gives::kFallback},
      {"[GENERAL]\r\nAlpha\0Blending=1\r\n"s, Gives::kFallback},
      {"\0[GENERAL]\r\nAlphaBlending=1\r\n"s, Gives::kFallback},
      {"[GENERAL]\r\nALPHABLEND\xC4\xB0NG=1\r\n", Gives::kFallback},  // only ASCII letters fold
      // The first section and the first key of a name count.
      {"[GENERAL]\r\nAlphaBlending=0\r\nAlphaBlending=1\r\n", Gives::kOff},
      {"[GENERAL]\r\nAlphaBlending=yes\r\nAlphaBlending=1\r\n", Gives::kFallback},
      {"[GENERAL]\r\nSoundsEnable=0\r\n[GENERAL]\r\nAlphaBlending=1\r\n", Gives::kFallback},
  };
  for (const Case& c : cases) ExpectRead(c.file, "AlphaBlending", c.gives, c.file ? Printable(*c.file) : "no file");
}

// --- Writing a value --------------------------------------------------------

TEST(IniWriteTest, WriteChangesOnlyWhatItMust) {
  struct Case {
    std::optional<std::string> before;  // nothing: no file at all
    std::string key;
    bool value;
    std::string after;
  };
  // A missing key goes after the section's last key line, before any comment or blank lines that
  // follow it, or straight after the header if the section has no keys. A missing section goes at
  // the end of the file. Added lines always end in CRLF whatever the file uses, and a last line
  // without a line end first gets one. A byte order mark on its own stays in front.
  const std::vector<Case> cases = {
      // A file, section or key that is missing is made.
      {std::nullopt, "AlphaBlending", true, "[GENERAL]\r\nAlphaBlending=1\r\n"},
      {std::nullopt, "SoundsEnable", false, "[GENERAL]\r\nSoundsEnable=0\r\n"},
      {"", "AlphaBlending", true, "[GENERAL]\r\nAlphaBlending=1\r\n"},
      {"\xEF\xBB\xBF", "AlphaBlending", true, "\xEF\xBB\xBF[GENERAL]\r\nAlphaBlending=1\r\n"},
      {"[GENERAL]\r\nAlphaBlending=1\r\n", "SoundsEnable", false,
       "[GENERAL]\r\nAlphaBlending=1\r\nSoundsEnable=0\r\n"},
      {"[GENERAL]\r\nSoundsEnable=0\r\n; about the next one\r\n\r\n[Next]\r\nk=v\r\n", "AlphaBlending", true,
       "[GENERAL]\r\nSoundsEnable=0\r\nAlphaBlending=1\r\n; about the next one\r\n\r\n[Next]\r\nk=v\r\n"},
      {"[GENERAL]\r\n\r\n[Next]\r\n", "AlphaBlending", true, "[GENERAL]\r\nAlphaBlending=1\r\n\r\n[Next]\r\n"},
      {"[GENERAL]", "AlphaBlending", true, "[GENERAL]\r\nAlphaBlending=1\r\n"},
      {"[GENERAL]\r\nSoundsEnable=0", "AlphaBlending", true, "[GENERAL]\r\nSoundsEnable=0\r\nAlphaBlending=1\r\n"},
      {"[Other]\nx=1\n", "AlphaBlending", true, "[Other]\nx=1\n[GENERAL]\r\nAlphaBlending=1\r\n"},
      {"[Other]\r\nx=1", "AlphaBlending", false, "[Other]\r\nx=1\r\n[GENERAL]\r\nAlphaBlending=0\r\n"},
      {"AlphaBlending=0\r\n", "AlphaBlending", true, "AlphaBlending=0\r\n[GENERAL]\r\nAlphaBlending=1\r\n"},
      {"[general]\r\n; AlphaBlending=0\r\n", "AlphaBlending", true,
       "[general]\r\nAlphaBlending=1\r\n; AlphaBlending=0\r\n"},
      // An existing key is changed in place; names keep their case.
      {"; Murla\r\n\r\n[Other]\r\nAlphaBlending=5\r\n\r\n[general]\r\n  alphablending = 0 ; old\r\n"
       "SoundsEnable=1\n\r\n[Tail]\r\nAlphaBlending=7\r\n",
       "AlphaBlending", true,
       "; Murla\r\n\r\n[Other]\r\nAlphaBlending=5\r\n\r\n[general]\r\n  alphablending = 1\r\n"
       "SoundsEnable=1\n\r\n[Tail]\r\nAlphaBlending=7\r\n"},
      {"[GENERAL]\nAlphaBlending=0\nSoundsEnable=1\n", "AlphaBlending", true,
       "[GENERAL]\nAlphaBlending=1\nSoundsEnable=1\n"},
      {"[GENERAL]\rAlphaBlending=0\rX=1", "AlphaBlending", true, "[GENERAL]\rAlphaBlending=1\rX=1"},
      {"[GENERAL]\r\nAlphaBlending=\r\n", "AlphaBlending", true, "[GENERAL]\r\nAlphaBlending=1\r\n"},
      {"[GENERAL]\r\nAlphaBlending=\"0\"\r\n", "AlphaBlending", true, "[GENERAL]\r\nAlphaBlending=1\r\n"},
      {"[GENERAL]\r\nAlphaBlending=1", "AlphaBlending", false, "[GENERAL]\r\nAlphaBlending=0"},
      {"[GENERAL]\r\nAlphaBlending=0\r\nAlphaBlending=0\r\n", "AlphaBlending", true,
       "[GENERAL]\r\nAlphaBlending=1\r\nAlphaBlending=0\r\n"},
      {"[GENERAL]\r\nSoundsEnable=1\r\n[GENERAL]\r\nAlphaBlending=0\r\n", "AlphaBlending", true,
       "[GENERAL]\r\nSoundsEnable=1\r\nAlphaBlending=1\r\n[GENERAL]\r\nAlphaBlending=0\r\n"},
      // Bytes of any kind elsewhere stay as they were.
      {"[Bin]\r\n\0\xFF=\x01\r\n[GENERAL]\r\nAlphaBlending=0\r\n\0tail"s, "AlphaBlending", true,
       "[Bin]\r\n\0\xFF=\x01\r\n[GENERAL]\r\nAlphaBlending=1\r\n\0tail"s},
  };
  for (const Case& c : cases) {
    const std::string label = c.before ? Printable(*c.before) : "no file";
    sim::SimDesktop sim;
    if (c.before) sim.files[kPath] = *c.before;
    TIniFile ini(sim, kPath);
    // An existing key keeps its indentation, the case of its name, the spaces around = and its own
    // line end; only the value, and any comment after it, is replaced by 0 or 1. Only the first of
    // duplicate keys or sections changes.
    ini.WriteBool("GENERAL", c.key, c.value);
    // Each write leaves exactly one file at the path, made if it was missing.
    ASSERT_EQ(sim.files.count(kPath), 1u) << label;
    EXPECT_EQ(Printable(sim.files[kPath]), Printable(c.after)) << label;
    // The Printable comparison gives a readable diff but is cut at 120 characters, so the raw
    // bytes are compared as well.
    EXPECT_EQ(sim.files[kPath], c.after) << label;
    // What was written is what a read gives back.
    EXPECT_EQ(ini.ReadBool("GENERAL", c.key, !c.value), c.value) << label;
    // No second file, such as a temporary copy, is left beside the settings file.
    EXPECT_EQ(sim.files.size(), 1u) << label;
  }
}

TEST(IniWriteTest, FlipsInAFolderWithoutTheFileBuildTheFileStepByStep) {
  sim::SimDesktop sim;
  TIniFile ini(sim, kPath);
  EXPECT_FALSE(ini.ReadBool("GENERAL", "AlphaBlending", false));
  EXPECT_TRUE(ini.ReadBool("GENERAL", "SoundsEnable", true));
  EXPECT_TRUE(sim.files.empty());  // reading creates nothing

  struct Step {
    const char* key;
    bool value;
    const char* file;
  };
  const Step steps[] = {
      {"AlphaBlending", true, "[GENERAL]\r\nAlphaBlending=1\r\n"},
      {"SoundsEnable", false, "[GENERAL]\r\nAlphaBlending=1\r\nSoundsEnable=0\r\n"},
      {"AlphaBlending", false, "[GENERAL]\r\nAlphaBlending=0\r\nSoundsEnable=0\r\n"},
      {"AlphaBlending", true, "[GENERAL]\r\nAlphaBlending=1\r\nSoundsEnable=0\r\n"},
      {"SoundsEnable", true, "[GENERAL]\r\nAlphaBlending=1\r\nSoundsEnable=1\r\n"},
      {"SoundsEnable", true, "[GENERAL]\r\nAlphaBlending=1\r\nSoundsEnable=1\r\n"},
  };
  // The first step makes the file and the second adds a key below the first; later steps change
  // values in place, and the last writes a value the file already holds, leaving it byte for byte
  // the same.
  for (const Step& s : steps) {
    ini.WriteBool("GENERAL", s.key, s.value);
    EXPECT_EQ(sim.files[kPath], s.file) << s.key << "=" << s.value;
    EXPECT_EQ(ini.ReadBool("GENERAL", s.key, !s.value), s.value) << s.key;
  }
}

TEST(IniWriteTest, UnwritableFileRaisesWithItsPathAndKeepsItsContent) {
  struct Case {
    std::optional<std::string> before;
    std::string path;
  };
  // The third path has a UTF-8 folder name, which must come back unchanged in the message.
  const std::vector<Case> cases = {
      {"[GENERAL]\r\nAlphaBlending=0\r\n", kPath},
      {std::nullopt, kPath},
      {"; mine\r\n", "D:\\\xD0\x9C\xD1\x83\xD1\x80\xD0\xBB\xD0\xB0\\config.ini"},
  };
  for (const Case& c : cases) {
    sim::SimDesktop sim;
    if (c.before) sim.files[c.path] = *c.before;
    sim.readOnly.insert(c.path);
    TIniFile ini(sim, c.path);
    try {
      ini.WriteBool("GENERAL", "AlphaBlending", true);
      ADD_FAILURE() << "no exception for " << c.path;
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.Message(), "Unable to write to " + c.path);
    }
    // After the failed write the file keeps its content, and a file that did not exist is not
    // made.
    if (c.before) {
      EXPECT_EQ(sim.files[c.path], *c.before);
      // Reading back with fallback false shows that the refused 1 was not kept in memory either.
      EXPECT_FALSE(ini.ReadBool("GENERAL", "AlphaBlending", false));
    } else {
      EXPECT_EQ(sim.files.count(c.path), 0u);
    }
  }
}

// --- Broken and huge files --------------------------------------------------

TEST(IniGarbageTest, BrokenOrHugeFilesGiveTheDefaultsAndStillTakeAWrite) {
  // Fixed seeds make the noise the same on every run, so a failure can be reproduced.
  std::mt19937 random(20240501);
  std::string noise(4 * 1024 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  std::string noiseWithBrackets(3 * 1024 * 1024, '\0');
  // The noise is drawn from the characters of section headers, keys, comments and integer forms,
  // so near-misses of the real names are common.
  const char alphabet[] = "[]=;\r\n \t0x1$AlphaBlendingGENERAL";
  // Subtracting one from sizeof leaves out the array's closing NUL.
  for (char& c : noiseWithBrackets) c = alphabet[random() % (sizeof alphabet - 1)];

  struct Case {
    std::string label;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"random bytes", noise},
      {"random INI-like bytes", noiseWithBrackets},
      {"NUL bytes", std::string(1024 * 1024, '\0')},
      {"NULs around the names", "\0[GENERAL]\0\r\nAlphaBlending=1\0\r\n\0SoundsEnable=0\r\n"s},
      {"one 10 MB line", std::string(10 * 1000 * 1000, 'a')},
      {"a 10 MB section name", "[" + std::string(10 * 1000 * 1000, 'G')},
      {"a 10 MB value", "[GENERAL]\r\nAlphaBlending=" + std::string(10 * 1000 * 1000, '7') +
                            "\r\nSoundsEnable=" + std::string(10 * 1000 * 1000, 'f')},
      {"a 10 MB key name", "[GENERAL]\r\n" + std::string(10 * 1000 * 1000, 'A') + "=1\r\n"},
      {"a million sections", [] {
         std::string s;
         for (int i = 0; i < 1000 * 1000; ++i) s += "[GENERAL2]\r\n";
         return s;
       }()},
      {"a million lines in the section", [] {
         std::string s = "[GENERAL]\r\n";
         for (int i = 0; i < 1000 * 1000; ++i) s += "k=1\n";
         return s;
       }()},
      {"a million CRs", std::string(1000 * 1000, '\r')},
  };
  for (const Case& c : cases) {
    sim::SimDesktop sim;
    sim.files[kPath] = c.file;
    TIniFile ini(sim, kPath);
    EXPECT_FALSE(ini.ReadBool("GENERAL", "AlphaBlending", false)) << c.label;
    EXPECT_TRUE(ini.ReadBool("GENERAL", "SoundsEnable", true)) << c.label;

    // A write must still land in a broken file and be read back, while the other switch keeps its
    // default.
    ini.WriteBool("GENERAL", "SoundsEnable", false);
    const std::string& after = sim.files[kPath];
    EXPECT_FALSE(ini.ReadBool("GENERAL", "SoundsEnable", true)) << c.label;
    EXPECT_FALSE(ini.ReadBool("GENERAL", "AlphaBlending", false)) << c.label;
    // Only the one key changed or was added: apart from a common beginning
    // and a common end, the new text holds one short piece.
    const char* const was = c.file.data();
    const char* const now = after.data();
    const std::size_t wasSize = c.file.size();
    const std::size_t nowSize = after.size();
    // The common beginning and end are measured. The tail loop is bounded by what the head left
    // over, so the two never overlap, for example when the new text only appends.
    std::size_t head = 0;
    while (head < wasSize && head < nowSize && now[head] == was[head]) ++head;
    std::size_t tail = 0;
    while (tail < wasSize - head && tail < nowSize - head && now[nowSize - 1 - tail] == was[wasSize - 1 - tail]) {
      ++tail;
    }
    // The changed middle may be at most 29 bytes: a line end, a new [GENERAL] header and
    // SoundsEnable=0 with its line end, which is the most a write adds.
    EXPECT_LE(after.size() - head - tail, std::string("\r\n[GENERAL]\r\nSoundsEnable=0\r\n").size()) << c.label;
  }
}

TEST(IniGarbageTest, LongValuesAreCutBeforeTheyAreRead) {
  struct Case {
    std::string value;
    Gives gives;
  };
  // After the 2047-character cut the first two values hold only zeros and read off. In the third,
  // the cut keeps the 1 and spaces but drops the x, and the trailing spaces still fail the parse,
  // so it falls back. The quoted value falls back either way: cut short it loses its closing
  // quote, and whole its digits overflow.
  const std::vector<Case> cases = {
      {std::string(10 * 1000 * 1000, '0') + "1", Gives::kOff},
      {std::string(10 * 1000 * 1000, '0'), Gives::kOff},
      {"1" + std::string(10 * 1000 * 1000, ' ') + "x", Gives::kFallback},
      {"\"1" + std::string(10 * 1000 * 1000, '0') + "\"", Gives::kFallback},
  };
  for (const Case& c : cases) {
    ExpectRead("[GENERAL]\r\nAlphaBlending=" + c.value + "\r\n", "AlphaBlending", c.gives, Printable(c.value));
  }
}

}  // namespace
}  // namespace murla
