// The window list from KWin: the program's KWin script (kwin/) sends it over
// D-Bus to the object this source puts on the session bus. Start loads and
// runs the script (unloading one left by an earlier run) and waits for its
// first list as long as KWin answers and keeps the script loaded; Stop
// unloads it. Only KWin's own connection is heard. KWin
// repeats the shortcut while the keys are held: ChordPresses makes it one.
#pragma once

#include <gio/gio.h>

#include <string>

#include "wayland/chord_presses.h"
#include "wayland/window_list_json.h"
#include "wayland/window_source.h"

namespace murla::wayland {

class KWinSource final : public WindowSource {
 public:
  // The name the script is loaded under.
  static constexpr const char* kScriptName = "murla-windows";
  static constexpr const char* kObjectPath = "/org/murla/WindowList";
  static constexpr const char* kInterface = "org.murla.WindowList";

  KWinSource() = default;
  KWinSource(const KWinSource&) = delete;
  KWinSource& operator=(const KWinSource&) = delete;
  ~KWinSource() override { Stop(); }

  const char* Name() const override { return "KWin script"; }
  bool Start(std::string& whyNot) override;
  const WindowList& Windows() const override { return list_; }
  void Stop() override;

  // A call to the window list's object (from its bus callback).
  void OnCallFromBus(const gchar* sender, const gchar* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation);

 private:
  bool LoadScript(std::string& whyNot);
  bool WaitForFirstList(std::string& whyNot);
  void UnloadScript();

  GDBusConnection* bus_ = nullptr;
  guint objectId_ = 0;
  std::string kwin_;  // KWin's unique name on the bus
  std::string scriptFile_;
  bool loaded_ = false;
  bool heard_ = false;
  WindowIds ids_;
  WindowList list_;
  ChordPresses presses_;
};

}  // namespace murla::wayland
