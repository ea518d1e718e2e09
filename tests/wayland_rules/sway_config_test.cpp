// The bindings of the close chord in sway's configuration, read as sway
// reads it: included files, blocks, variables, flags, modes, bindcode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "wayland/sway_config.h"

namespace murla::wayland::sway {
namespace {

namespace fs = std::filesystem;

// A folder of configuration files; "@DIR@" in a text stands for the folder.
class ConfigFolder {
 public:
  // mkdtemp fills in the XXXXXX in place and returns the array. The result is copied into dir_ at
  // once, because name lives only inside the constructor.
  ConfigFolder() {
    char name[] = "/tmp/murla-sway-config-XXXXXX";
    dir_ = mkdtemp(name);
  }
  // Removes the folder with everything written into it, so no file outlives its case.
  ~ConfigFolder() { fs::remove_all(dir_); }
  const std::string& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Replaces each "@DIR@" with the folder; 5 is the marker's length. With the folder
  // /tmp/murla-sway-config-ab12, "include @DIR@/keys" becomes "include
  // /tmp/murla-sway-config-ab12/keys".
  std::string Fill(std::string text) const {
    for (std::size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, dir_);
    return text;
  }
  // Creates the parent folders a name implies, such as config.d for "config.d/50-keys.conf". The
  // temporary stream writes and closes at the end of the statement.
  void Write(const std::string& name, const std::string& text) const {
    fs::create_directories(fs::path(Path(name)).parent_path());
    std::ofstream(Path(name)) << Fill(text);
  }

 private:
  std::string dir_;
};

struct Case {
  const char* what;
  const char* main;                            // the main file, "config"
  // Each pair holds a name relative to the folder and that file's text, which is filled like the
  // main text.
  std::vector<std::pair<const char*, const char*>> files;  // beside it
  // Whether at least one binding of the chord must be found.
  bool binds;
};

TEST(SwayConfig, FindsTheChordWhereverTheConfigurationBindsIt) {
  // Some rows show sway's rules rather than the obvious reading. A quoted path with a space is not
  // found, because quotes go first and the path is then split into words. A variable counts only
  // after its set line. An unbindsym with other flags leaves the binding in place. --whole-window
  // makes a mouse binding, which does not count. A mode block other than default hides its
  // bindings.
  const Case cases[] = {
      {"a plain line", "bindsym Ctrl+Shift+F12 exec foo\n", {}, true},
      {"another chord", "bindsym Ctrl+Shift+F11 exec foo\nbindsym Ctrl+F12 exec foo\n", {}, false},
      {"more keys", "bindsym Ctrl+Shift+Mod1+F12 exec foo\nbindsym Ctrl+Shift+F12+a exec foo\n", {}, false},
      {"comments", "# bindsym Ctrl+Shift+F12 exec foo\n   #bindsym Ctrl+Shift+F12 exec foo\n", {}, false},
      {"an empty configuration", "", {}, false},
      // Included files.
      {"an included file, a relative path with a wildcard",
       "include config.d/*.conf\n",
       {{"config.d/10-look.conf", "default_border normal\n"},
        {"config.d/50-keys.conf", "bindsym Ctrl+Shift+F12 exec foo\n"},
        {"config.d/keys.txt", ""}},
       true},
      {"an included file, an absolute path", "include @DIR@/keys\n", {{"keys", "bindsym Ctrl+Shift+F12 kill\n"}}, true},
      {"a space escaped in a path", "include @DIR@/my\\ keys\n", {{"my keys", "bindsym Ctrl+Shift+F12 kill\n"}},
       true},
      // Sway takes the quotes off and then splits the path into shell words.
      {"a quoted path with a space", "include \"@DIR@/my keys\"\n", {{"my keys", "bindsym Ctrl+Shift+F12 kill\n"}},
       false},
      {"an include in an included file, from that file's folder",
       "include sub/first.conf\n",
       {{"sub/first.conf", "include second.conf\n"}, {"sub/second.conf", "bindsym Ctrl+Shift+F12 kill\n"}},
       true},
      {"a wildcard that finds nothing", "include nothing/*\n", {{"keys", "bindsym Ctrl+Shift+F12 kill\n"}}, false},
      {"a file that includes itself and the main one",
       "include loop.conf\n",
       {{"loop.conf", "include loop.conf\ninclude config\nbindsym Ctrl+Shift+F11 kill\n"}},
       false},
      {"a file that is not included", "bindsym Ctrl+F1 kill\n", {{"config.d/keys", "bindsym Ctrl+Shift+F12 kill\n"}},
       false},
      // Blocks and lines joined.
      {"a bindsym block", "bindsym {\n  Ctrl+Shift+F11 exec bar\n  Ctrl+Shift+F12 exec foo\n}\n", {}, true},
      {"a block whose brace is on the next line", "bindsym --to-code\n\n{\n  Ctrl+Shift+F12 exec foo\n}\n", {},
       true},
      {"a line joined by a backslash", "bindsym \\\n  Ctrl+Shift+F12 \\\n  exec foo\n", {}, true},
      // Variables.
      {"variables", "set $mod Mod4\nset $chord Ctrl+Shift+F12\nbindsym $mod+Return exec term\nbindsym $chord exec foo\n",
       {}, true},
      {"a variable of the main file used in an included one",
       "set $keys Ctrl+Shift\ninclude keys.conf\n",
       {{"keys.conf", "bindsym $keys+F12 exec foo\n"}},
       true},
      {"the longest variable first", "set $c Mod4\nset $cs Ctrl+Shift\nbindsym $cs+F12 exec foo\n", {}, true},
      {"a variable set after its use", "bindsym $chord exec foo\nset $chord Ctrl+Shift+F12\n", {}, false},
      {"a variable of another chord", "set $mod Mod4\nbindsym $mod+Ctrl+Shift+F12 exec foo\n", {}, false},
      // Flags.
      {"flags", "bindsym --no-repeat --locked --inhibited --release --no-warn Ctrl+Shift+F12 exec foo\n", {}, true},
      {"one keyboard", "bindsym --input-device=1:1:AT_keyboard Ctrl+Shift+F12 exec foo\n", {}, true},
      {"--to-code", "bindsym --to-code Ctrl+Shift+F12 exec foo\n", {}, true},
      {"a mouse binding", "bindsym --whole-window Ctrl+Shift+F12 exec foo\n", {}, false},
      // Modes.
      {"another mode's block", "mode \"resize\" {\n  bindsym Ctrl+Shift+F12 mode default\n}\n", {}, false},
      {"another mode in one line", "mode resize bindsym Ctrl+Shift+F12 mode default\n", {}, false},
      {"a block in another mode's block", "mode \"resize\" {\n  bindsym {\n    Ctrl+Shift+F12 kill\n  }\n}\n", {},
       false},
      {"the default mode named", "mode \"default\" {\n  bindsym Ctrl+Shift+F12 kill\n}\n", {}, true},
      {"after another mode's block", "mode resize {\n  bindsym Escape mode default\n}\nbindsym Ctrl+Shift+F12 kill\n",
       {}, true},
      // Key codes, names and aliases.
      {"bindcode", "bindcode Ctrl+Shift+96 exec foo\n", {}, true},
      {"bindcode of another key", "bindcode Ctrl+Shift+95 exec foo\n", {}, false},
      {"lowercase", "bindsym control+shift+f12 exec foo\n", {}, true},
      {"the command's name in capitals", "BindSym CTRL+SHIFT+F12 exec foo\n", {}, true},
      {"an alias of F12", "bindsym Shift+Ctrl+L2 exec foo\n", {}, true},
      {"a key name twice", "bindsym Ctrl++Shift+F12 exec foo\n", {}, true},
      // Removed again.
      {"unbound", "bindsym Ctrl+Shift+F12 exec foo\nunbindsym Ctrl+Shift+F12\n", {}, false},
      {"unbound with other flags", "bindsym Ctrl+Shift+F12 exec foo\nunbindsym --release Ctrl+Shift+F12\n", {}, true},
  };
  for (const Case& c : cases) {
    // A new folder per case, so no case can include another case's files.
    ConfigFolder folder;
    for (const auto& [name, text] : c.files) folder.Write(name, text);
    // The main file is written to disk too, so that an include of "config", as in the looping
    // case, finds it.
    folder.Write("config", c.main);
    // The main text is passed directly; its path gives only the folder against which relative
    // includes are resolved.
    ChordBindings found = FindChordBindings(folder.Fill(c.main), folder.Path("config"));
    EXPECT_EQ(!found.bindings.empty(), c.binds) << c.what;
    // Every case must be read to the end. A wildcard that finds nothing, or a file that includes
    // itself, is not reported as unread.
    EXPECT_TRUE(found.unread.empty()) << c.what;
  }
}

// The main file sets the variable and the included file uses it. The file is compared as a
// canonical path. The line counts from 1, including the comment and blank lines, so it is 3. The
// command is the text after the chord.
TEST(SwayConfig, SaysWhereAndWhatTheBindingIs) {
  ConfigFolder folder;
  folder.Write("config.d/50-keys.conf", "# keys\n\nbindsym $chord exec notify-send hello\n");
  const std::string main = "set $chord Ctrl+Shift+F12\ninclude config.d/*\n";
  ChordBindings found = FindChordBindings(main, folder.Path("config"));
  ASSERT_EQ(found.bindings.size(), 1u);
  EXPECT_EQ(found.bindings[0].file, fs::canonical(folder.Path("config.d/50-keys.conf")).string());
  EXPECT_EQ(found.bindings[0].line, 3);
  EXPECT_EQ(found.bindings[0].command, "exec notify-send hello");
}

TEST(SwayConfig, SaysWhatItCouldNotRead) {
  // Without the main file's place, a relative include cannot be followed;
  // a command's output is never run.
  ChordBindings relative = FindChordBindings("include config.d/*\n", "");
  // The relative include is reported once, with its pattern in the message, rather than being
  // dropped silently.
  ASSERT_EQ(relative.unread.size(), 1u);
  EXPECT_NE(relative.unread[0].find("config.d/*"), std::string::npos) << relative.unread[0];
  ConfigFolder folder;
  ChordBindings command = FindChordBindings("include $(hostname).conf\n", folder.Path("config"));
  // Exactly one entry, for the one include it skipped.
  EXPECT_EQ(command.unread.size(), 1u);
  // An absolute include needs no place.
  folder.Write("keys", "bindsym Ctrl+Shift+F12 kill\n");
  ChordBindings absolute = FindChordBindings(folder.Fill("include @DIR@/keys\n"), "");
  EXPECT_EQ(absolute.bindings.size(), 1u);
  EXPECT_TRUE(absolute.unread.empty());
}

// Covers each way sway takes a config path: -c, whether separate, joined or inside -dc; --config
// with a space or "="; and the abbreviation --conf. A relative -c path is joined to the folder
// passed as the second argument. Without a flag, the first existing default is used.
TEST(SwayConfig, FindsTheMainFileAsSwayDoes) {
  ConfigFolder home;
  home.Write(".config/sway/config", "");
  home.Write("xdg/sway/config", "");
  const std::map<std::string, std::string> env = {{"HOME", home.Dir()}};
  struct PathCase {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
    std::string want;
  };
  // -D takes a value, so noatomic is skipped rather than read as a path. With -d alone, and no
  // XDG_CONFIG_HOME in env, the result is HOME's .config/sway/config. XDG_CONFIG_HOME, when set,
  // wins over it.
  const PathCase cases[] = {
      {{"sway", "-c", "/etc/my-sway"}, env, "/etc/my-sway"},
      {{"sway", "-c/etc/my-sway"}, env, "/etc/my-sway"},
      {{"sway", "-dc", "/etc/my-sway"}, env, "/etc/my-sway"},
      {{"sway", "--config", "/etc/my-sway"}, env, "/etc/my-sway"},
      {{"sway", "--config=/etc/my-sway"}, env, "/etc/my-sway"},
      {{"sway", "--conf", "/etc/my-sway"}, env, "/etc/my-sway"},
      {{"sway", "-D", "noatomic", "--debug", "-c", "/etc/my-sway"}, env, "/etc/my-sway"},
      {{"sway", "-c", "my-sway"}, env, "/home/someone/my-sway"},
      {{"sway", "-d"}, env, home.Path(".config/sway/config")},
      {{"sway"}, {{"HOME", home.Dir()}, {"XDG_CONFIG_HOME", home.Path("xdg")}}, home.Path("xdg/sway/config")},
  };
  for (const PathCase& c : cases) {
    std::string args;
    for (const std::string& a : c.argv) args += a + " ";
    EXPECT_EQ(MainConfigPath(c.argv, "/home/someone", c.env), c.want) << args;
  }
  // ~/.sway/config comes first.
  home.Write(".sway/config", "");
  // No -c is given, so the "/" argument plays no part. ~/.sway/config now exists and is chosen
  // over .config/sway/config.
  EXPECT_EQ(MainConfigPath({"sway"}, "/", env), home.Path(".sway/config"));
}

}  // namespace
}  // namespace murla::wayland::sway
