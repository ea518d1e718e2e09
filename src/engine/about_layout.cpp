#include "engine/about_layout.h"

#include "engine/form1.h"

namespace murla {
namespace {

// In Label2 and Label3 a run of blanks lets the word wrap start the second
// part on a new line (Label3's e-mail address, too wide to follow
// "Мой email:", takes a third line, which its 41 pixels hold).
constexpr AboutLabel kLabels[] = {
    {{80, 8, 121, 33}, TForm1::kCaption, false, 1},                                                    // Label1
    {{80, 48, 121, 33}, "Имя: Мурла Мяукова          Анимэ: Кот-облако", true, 2},                    // Label2
    {{8, 112, 121, 41}, "Автор: Команда Мурлы       Мой email: murla@example.org", false, 3},          // Label3
    {{8, 80, 201, 33}, "Чтобы закрыть программу нажмите Ctrl+Shift+F12 (в фоновом режиме)", false, 2},  // Label4
};

constexpr AboutLayout kLayout{
    "О программе",
    213,
    164,
    {9, 9, 64, 64},
    {8, 8, 66, 66},
    {144, 136, 65, 25},
    "Закрыть",
    8.0,
    11,
    13,
    kLabels,
};

}  // namespace

const AboutLayout& TheAboutLayout() { return kLayout; }

}  // namespace murla
