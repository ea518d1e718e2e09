// The window list from KWin: the program's KWin script (kwin/) sends it over
// D-Bus to the object this source puts on the session bus. Start loads and
// runs the script (unloading one left by an earlier run) and waits for its
// first list as long as KWin answers and keeps the script loaded; Stop
// unloads it. Only KWin's own connection is heard. KWin
// repeats the shortcut while the keys are held: ChordPresses makes it one.
#pragma once

#include <gio/gio.h>

#include <string>

#include "wayland/bus_receiver.h"
#include "wayland/window_source.h"

namespace murla::wayland {

class KWinSource final : public WindowSource {
 public:
  // The name the script is loaded under.
  static constexpr const char* kScriptName = "murla-windows";
  KWinSource();
  KWinSource(const KWinSource&) = delete;
  KWinSource& operator=(const KWinSource&) = delete;
  ~KWinSource() override { Stop(); }

  const char* Name() const override { return "KWin script"; }
  bool Start(std::string& whyNot) override;
  const WindowList& Windows() const override { return receiver_.Windows(); }
  void Stop() override;

 private:
  bool LoadScript(std::string& whyNot);
  bool WaitForFirstList(std::string& whyNot);
  void UnloadScript();

  GDBusConnection* bus_ = nullptr;
  BusReceiver receiver_;
  std::string scriptFile_;
  bool loaded_ = false;
};

}  // namespace murla::wayland
