// The window list from sway's IPC socket ($SWAYSOCK): GET_TREE at start and
// after each window or workspace event. Sway tells nothing when a window is
// moved or resized, so while a window is shown the tree is also asked for
// every kPollMs; an answer byte for byte like the last one costs no reading.
// After the start no request waits for its answer (sway_requests.h): a tree
// that takes longer than kPatienceMs drops the connection, and the source
// says so once on stderr, connects again and follows on.
// The close chord is a key binding added over IPC (see sway_binding.h),
// unless the user's configuration binds the keys already (sway_config.h):
// then a line on stderr says how to bind them for murla.
#pragma once

#include <glib.h>

#include <string>

#include "wayland/sway_binding.h"
#include "wayland/sway_ipc.h"
#include "wayland/sway_requests.h"
#include "wayland/window_source.h"

namespace murla::wayland {

class SwaySource final : public WindowSource {
 public:
  // How often the tree is asked for while a window is shown: the delay of
  // seeing a move is at most this.
  static constexpr guint kPollMs = 30;
  // How long an answer may take before the connection is given up.
  static constexpr guint kPatienceMs = 5000;
  // How often a lost connection is tried again.
  static constexpr guint kReconnectMs = 1000;
  // How long the end waits for sway to take the binding back.
  static constexpr guint kStopSeconds = 2;

  explicit SwaySource(std::string socketPath) : path_(std::move(socketPath)), chordShare_(path_) {}
  ~SwaySource() override { Stop(); }

  const char* Name() const override { return "sway IPC"; }
  bool Start(std::string& whyNot) override;
  const WindowList& Windows() const override { return list_; }
  void Stop() override;

 private:
  // Reads a tree; true when the list changed.
  bool TakeTree(std::string tree);
  void AskForTree();
  void OnTree(std::string tree);
  void OnRequestsFailed(const std::string& why);
  bool Reconnect();
  void BindChord(sway::Connection& setup);
  void UnbindChord();
  void KeepPolling();
  static gboolean OnEvents(GSocket*, GIOCondition condition, gpointer self);
  static gboolean OnPoll(gpointer self);
  static gboolean OnReconnect(gpointer self);

  std::string path_;
  sway::Requests requests_;
  sway::Connection events_;
  sway::ChordShare chordShare_;
  std::string eventBuffer_;
  std::string lastTree_;
  WindowList list_;
  GSource* eventSource_ = nullptr;
  guint pollId_ = 0;
  guint reconnectId_ = 0;
  // A change came while a tree was on its way: ask again when it comes.
  bool askAgain_ = false;
  // Why the requests' connection was lost; whether that has been told, and
  // no tree came since.
  std::string lossWhy_;
  bool lossTold_ = false;
  bool chordBound_ = false;
  // The binding is shared with other murlas on this sway (chordShare_).
  bool shared_ = false;
  // Sway shut down or its socket ended.
  bool swayEnded_ = false;
};

}  // namespace murla::wayland
