// The window list from sway's IPC socket ($SWAYSOCK): GET_TREE at start and
// after each window or workspace event. Sway tells nothing when a window is
// moved or resized, so while a window is shown the tree is also asked for
// every kPollMs; an answer byte for byte like the last one costs no reading.
// The close chord is a key binding added over IPC (see sway_binding.h),
// unless the user's configuration binds the keys already: then a line on
// stderr says how to bind them for murla.
#pragma once

#include <glib.h>

#include <string>

#include "wayland/sway_ipc.h"
#include "wayland/window_source.h"

namespace murla::wayland {

class SwaySource final : public WindowSource {
 public:
  // How often the tree is asked for while a window is shown: the delay of
  // seeing a move is at most this.
  static constexpr guint kPollMs = 30;

  explicit SwaySource(std::string socketPath) : path_(std::move(socketPath)) {}
  ~SwaySource() override { Stop(); }

  const char* Name() const override { return "sway IPC"; }
  bool Start(std::string& whyNot) override;
  const WindowList& Windows() const override { return list_; }
  void Stop() override;

 private:
  // Asks for the tree; true when the list changed.
  bool Refresh();
  void BindChord();
  void KeepPolling();
  static gboolean OnEvents(GSocket*, GIOCondition condition, gpointer self);
  static gboolean OnPoll(gpointer self);

  std::string path_;
  sway::Connection requests_;
  sway::Connection events_;
  std::string eventBuffer_;
  std::string lastTree_;
  WindowList list_;
  GSource* eventSource_ = nullptr;
  guint pollId_ = 0;
  bool chordBound_ = false;
};

}  // namespace murla::wayland
