// Which side murla runs on, and the one line it says about it.
#include <gtest/gtest.h>

#include <string>

#include "linux/session_choice.h"

namespace murla::desktop {
namespace {

struct Case {
  const char* what;
  const char* type;
  const char* wayland;
  const char* swaysock;
  bool kwin;
  bool gnome;
  Session session;
  const char* lineHas;  // "" for no line
};

TEST(SessionChoice, FromTheEnvironmentAndTheBus) {
  const Case cases[] = {
      {"an X11 session", "x11", "", "", false, false, Session::X11, ""},
      {"no session type, no Wayland display", "", "", "", true, false, Session::X11, ""},
      {"Wayland type without a display", "wayland", "", "/run/sway.sock", true, false, Session::X11,
       "WAYLAND_DISPLAY is unset"},
      {"sway", "wayland", "wayland-1", "/run/sway.sock", true, false, Session::WaylandSway, "sway IPC"},
      {"sway without a session type", "", "wayland-1", "/run/sway.sock", false, false, Session::WaylandSway,
       "sway IPC"},
      {"KWin", "wayland", "wayland-0", "", true, false, Session::WaylandKWin, "KWin script"},
      {"GNOME Shell", "wayland", "wayland-0", "", false, true, Session::WaylandGnome, "GNOME Shell extension"},
      {"another compositor", "wayland", "wayland-0", "", false, false, Session::X11,
       "falling back to X11 (DISPLAY :1)"},
  };
  for (const Case& c : cases) {
    int asked = 0;
    SessionFacts facts{c.type, c.wayland, ":1", c.swaysock, [&] {
                         ++asked;
                         return c.kwin;
                       },
                       [&] { return c.gnome; }};
    const SessionChoice choice = ChooseSession(facts);
    EXPECT_EQ(choice.session, c.session) << c.what;
    if (c.lineHas[0] == '\0') {
      EXPECT_EQ(choice.line, "") << c.what;
    } else {
      EXPECT_NE(choice.line.find(c.lineHas), std::string::npos) << c.what << ": " << choice.line;
    }
    // The bus is asked only when neither the environment nor sway decides.
    EXPECT_EQ(asked, std::string(c.wayland).empty() || c.swaysock[0] != '\0' ? 0 : 1) << c.what;
  }
}

TEST(SessionChoice, TheFallbackLineSaysWhyAndWhere) {
  const std::string line = FallbackLine(Session::WaylandKWin, "no answer from the script", ":0");
  EXPECT_NE(line.find("KWin script cannot start (no answer from the script)"), std::string::npos) << line;
  EXPECT_NE(line.find("falling back to X11 (DISPLAY :0)"), std::string::npos) << line;
  const std::string nowhere = FallbackLine(Session::WaylandSway, "refused", "");
  EXPECT_NE(nowhere.find("no X display"), std::string::npos) << nowhere;
}

}  // namespace
}  // namespace murla::desktop
