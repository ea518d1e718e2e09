// The window list from GNOME Shell: murla's extension (gnome/, uuid
// murla@murla) puts an object on the Shell's bus connection; Start attaches
// to it (the extension then sends the list and the chord to the caller, and
// forgets it when its bus name goes) and waits for the first list; Stop
// detaches. The same extension draws the figure (ShellFigure).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "wayland/bus_receiver.h"
#include "wayland/gnome_extension_state.h"
#include "wayland/window_source.h"

namespace murla::wayland {

class GnomeSource final : public WindowSource {
 public:
  static constexpr const char* kExtension = "murla@murla";
  static constexpr const char* kShellName = "org.gnome.Shell";
  static constexpr const char* kFigurePath = "/org/murla/Figure";
  static constexpr const char* kFigureInterface = "org.murla.Figure";

  GnomeSource();
  GnomeSource(const GnomeSource&) = delete;
  GnomeSource& operator=(const GnomeSource&) = delete;
  ~GnomeSource() override { Stop(); }

  const char* Name() const override { return "GNOME Shell extension"; }
  bool Start(std::string& whyNot) override;
  const WindowList& Windows() const override { return receiver_.Windows(); }
  void Stop() override;

  // After a failed Start: how the extension refused Attach (None when the
  // Shell itself did not answer or no list came), and its message.
  AttachRefusal Refusal() const { return refusal_; }
  const std::string& RefusalMessage() const { return refusalMessage_; }
  // The bus and the Shell's unique name, for the figure; null before Start.
  GDBusConnection* Bus() const { return bus_; }
  const std::string& Shell() const { return shell_; }
  // A right-click on the figure the Shell draws (its logical pixels).
  void SetContextMenuHandler(std::function<void(int x, int y)> handler) { contextMenu_ = std::move(handler); }
  // The pointer came onto the figure, moved on it or left it (the Shell's
  // logical pixels).
  void SetPointerHandler(std::function<void(bool on, int x, int y)> handler) { pointer_ = std::move(handler); }

 private:
  GDBusConnection* bus_ = nullptr;
  std::string shell_;
  bool attached_ = false;
  AttachRefusal refusal_ = AttachRefusal::NoRefusal;
  std::string refusalMessage_;
  BusReceiver receiver_;
  std::function<void(int, int)> contextMenu_;
  std::function<void(bool, int, int)> pointer_;
};

}  // namespace murla::wayland
