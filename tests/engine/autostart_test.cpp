// The start-at-login item N7: its place in the menu, its caption from the
// system's entry, its flip and a write that fails.
#include <string>
#include <vector>

#include "engine/app_rules.h"
#include "engine/engine.h"
#include "engine/exceptions.h"
#include "mascot_fixture.h"

namespace murla::test {
namespace {

// Each item is written as caption, glyph and command number, or "-" for a separator, so the
// expected list fixes the order, the captions and the command numbers together: autostart is
// command 7, after sounds (4) and before the first separator.
TEST(AutostartMenu, ComesAfterSoundsAndBeforeTheFirstSeparator) {
  sim::SimDesktop desk;
  MascotEngine engine{desk, desk};
  engine.Create();
  std::vector<std::string> items;
  for (const MenuItem& item : engine.Menu()) {
    items.push_back(item.separator ? "-" : item.caption + " " + item.glyph + " " +
                                               std::to_string(static_cast<int>(item.command)));
  }
  EXPECT_EQ(items, (std::vector<std::string>{
                       "Прозрачность выкл GLYPH_FADE 1", "Звуки вкл GLYPH_SOUNDS 4",
                       "Автозапуск выкл GLYPH_AUTOSTART 7", "-", "О программе... GLYPH_ABOUT 5", "-",
                       "Закрыть GLYPH_CLOSE 3"}));
}

// An entry that starts some other path reads as off. Only an entry for this program reads as on.
TEST(AutostartMenu, CaptionAtStartUpTellsWhetherTheEntryStartsThisProgram) {
  const struct {
    AutostartEntry entry;
    const char* caption;
  } cases[] = {
      {AutostartEntry::Absent, "Автозапуск выкл"},
      {AutostartEntry::ThisProgram, "Автозапуск вкл"},
      {AutostartEntry::Other, "Автозапуск выкл"},  // a copy since moved
  };
  for (const auto& c : cases) {
    sim::SimDesktop d;
    d.autostart = c.entry;
    TForm1 f{d, d};
    f.FormCreate();
    EXPECT_EQ(f.N7Caption(), c.caption) << static_cast<int>(c.entry);
    EXPECT_EQ(d.autostart, c.entry) << "nothing is written at start-up";
  }
}

// Starting from Other, the first click counts as turning on and writes this program's path. The
// second click removes the entry. The log shows one write per click.
TEST_F(MascotTest, AutostartFlips) {
  Start();
  desk.autostart = AutostartEntry::Other;  // the program was moved
  form.N7Click();
  EXPECT_EQ(desk.autostart, AutostartEntry::ThisProgram) << "one click writes the new path";
  EXPECT_EQ(form.N7Caption(), "Автозапуск вкл");
  form.N7Click();
  EXPECT_EQ(desk.autostart, AutostartEntry::Absent);
  EXPECT_EQ(form.N7Caption(), "Автозапуск выкл");
  EXPECT_EQ(desk.log, (std::vector<std::string>{"autostart on", "autostart off"}));
  EXPECT_TRUE(desk.files.empty()) << "the state is the system's entry, not a settings key";
}

// MenuOpening reads the entry again, so the click after an outside change turns autostart off
// rather than writing it on a second time.
TEST_F(MascotTest, AutostartIsReadAfreshWhenTheMenuOpens) {
  Start();
  ASSERT_EQ(form.N7Caption(), "Автозапуск выкл");
  desk.autostart = AutostartEntry::ThisProgram;  // changed by another program
  form.MenuOpening();
  EXPECT_EQ(form.N7Caption(), "Автозапуск вкл");
  form.N7Click();
  EXPECT_EQ(desk.log, std::vector<std::string>{"autostart off"});
}

// Both starting states are tried with the write locked. The click throws, and the message, through
// ErrorBoxText, names the key and gets a full stop. The entry and the caption keep their starting
// values, so the caption changes only after a write succeeds.
TEST_F(MascotTest, AutostartWriteFailureReportsThePlaceAndKeepsTheRealState) {
  for (const AutostartEntry entry : {AutostartEntry::Absent, AutostartEntry::ThisProgram}) {
    sim::SimDesktop d;
    d.autostart = entry;
    d.autostartLocked = true;
    TForm1 f{d, d};
    f.FormCreate();
    const std::string before = f.N7Caption();
    try {
      f.MenuCommandChosen(MenuCommand::Autostart);
      // ADD_FAILURE is used rather than FAIL because FAIL returns from the test, which would skip
      // the checks below and the second starting state.
      ADD_FAILURE() << "no error";
    } catch (const EAutostartException& e) {
      EXPECT_EQ(ErrorBoxText(e.Message()),
                "Unable to write to HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Murla.");
    }
    EXPECT_EQ(d.autostart, entry);
    EXPECT_EQ(f.N7Caption(), before);
  }
}

}  // namespace
}  // namespace murla::test
