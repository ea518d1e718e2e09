// The labels' word wrap, measured with a font of fixed width: 5 pixels a
// character, Cyrillic letters (two UTF-8 bytes) included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/label_wrap.h"

namespace murla {
namespace {

std::int32_t FixedWidth(std::string_view text) {
  std::int32_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return chars * 5;
}

struct WrapCase {
  const char* name;
  std::string text;
  std::int32_t width;
  std::vector<std::string> lines;
};

TEST(LabelWrap, BreaksAsTheLabelsDo) {
  const WrapCase cases[] = {
      {"fits whole", "Мурла", 121, {"Мурла"}},
      {"empty text", "", 121, {}},
      {"breaks at the last blank that fits", "aaa bbb ccc", 40, {"aaa bbb", "ccc"}},
      {"a blank right at the edge ends the line", "aaaa bbbb", 20, {"aaaa", "bbbb"}},
      // Ten blanks: the second part cannot follow the first on its line, and
      // the blanks show on neither line.
      {"a run of blanks pushes the rest down",
       "Имя: Мурла          Анимэ: Кот", 100, {"Имя: Мурла", "Анимэ: Кот"}},
      {"a word wider than the line is cut between characters", "абвгдежзик", 20, {"абвг", "дежз", "ик"}},
      {"nothing fits: one character a line", "abc", 3, {"a", "b", "c"}},
      {"line ends in the text", "ab\r\ncd\nef\rgh", 100, {"ab", "cd", "ef", "gh"}},
      {"an empty line between two line ends", "ab\n\ncd", 100, {"ab", "", "cd"}},
      {"blanks at the end of a wrapped text leave no line", "aaaa     ", 20, {"aaaa"}},
      {"blanks before a line end stay on no line", "ab   \ncd", 100, {"ab", "cd"}},
      {"Cyrillic measured by characters, not bytes", "Привет мир", 30, {"Привет", "мир"}},
  };
  for (const WrapCase& c : cases) {
    EXPECT_EQ(WrapLabelText(c.text, c.width, FixedWidth), c.lines) << c.name;
  }
}

TEST(LabelWrap, NeverSplitsACharacter) {
  // Whatever the width, every line is whole UTF-8 and the words come back.
  const std::string text = "Чтобы закрыть программу нажмите Ctrl+Shift+F12 (в фоновом режиме)";
  for (std::int32_t width = 1; width <= 400; width += 7) {
    std::string joined;
    for (const std::string& line : WrapLabelText(text, width, FixedWidth)) {
      ASSERT_FALSE(!line.empty() && (static_cast<unsigned char>(line[0]) & 0xC0) == 0x80) << width;
      for (char ch : line)
        if (ch != ' ') joined += ch;
    }
    std::string expected;
    for (char ch : text)
      if (ch != ' ') expected += ch;
    EXPECT_EQ(joined, expected) << width;
  }
}

}  // namespace
}  // namespace murla
