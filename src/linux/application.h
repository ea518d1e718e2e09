// The application object: its title, the default error box, and the main
// loop that runs the ticks, the X connection's events and GTK's windows.
#pragma once

#include <glib.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "engine/app_rules.h"

namespace murla::desktop {

class Application {
 public:
  // `connectionFd` is the X connection whose events `pump` handles: pump(true)
  // when the connection has data, pump(false) for the events already read.
  // It returns whether any of them asks for a tick. Without a connection of
  // its own (-1: Wayland, whose events GTK reads), `pump` is never called
  // with true, and the desktop's changes come through TickSoon.
  Application(int connectionFd, std::function<bool(bool)> pump);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // "Murlawin": the rule of the engine applied to the program's name.
  const std::string& Title() const { return title_; }

  // GTK is started at the first window that needs it (menu, About window,
  // error box), so that a mascot nobody clicks never loads it. False when
  // it cannot start.
  bool EnsureGtk();

  // Asks the loop to end once control is back in it; no tick runs after.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Something a tick reads has changed: a tick comes at the loop's next
  // turn, unless ticks are held.
  void TickSoon();

  // While held (the context menu is open) no tick runs.
  void HoldTicks(bool hold);
  // Whether an error box is open: the program's windows take no input then.
  bool Modal() const { return modal_ > 0; }
  void SetModalHandler(std::function<void(bool)> handler) { onModal_ = std::move(handler); }

  // The default error box: the message (with a full stop added by the
  // rule), the error icon, one OK button, the title as caption. No tick runs
  // and the mascot takes no input while it is open.
  void ShowException(const std::string& utf8Message);

  // Runs `work`, handing whatever it throws to the default error box.
  template <class Work>
  void Guard(Work&& work) {
    RunGuarded(std::forward<Work>(work), [this](const char* message) { ShowException(message); });
  }

  // The loop: events are handled as they come; a tick runs, then `afterTick`
  // (painting, and the events read meanwhile: true when they ask for a
  // tick), then the loop sleeps until an event arrives or `idleWaitMs`
  // milliseconds have passed. Events of the X connection that ask for a
  // tick (a window moved, a key of the chord pressed) are followed by one
  // at once; others are handled and the loop sleeps on. Ends at Terminate.
  // GLib's loop runs it once GTK has started (its windows need it); before,
  // a plain poll does.
  void Run(std::function<void()> tick, std::function<bool()> afterTick, std::function<std::uint32_t()> idleWaitMs);

 private:
  // The loop until GTK starts: nothing but the X connection and the ticks
  // need a loop then, so a wake costs one poll and a clock read.
  void RunUntilGtk();
  void OnConnectionReady();
  static gboolean OnConnection(gint fd, GIOCondition condition, gpointer self);
  // The tick's source lives as long as the loop: scheduling a tick only sets
  // its due time, so a tick costs no allocation or source bookkeeping.
  struct TickSource;
  static gboolean TickPrepare(GSource* source, gint* timeout);
  static gboolean TickCheck(GSource* source);
  static gboolean TickDispatch(GSource* source, GSourceFunc, gpointer);
  void OnTick();
  void Schedule(std::uint32_t ms);

  std::string title_;
  std::function<bool(bool)> pump_;
  std::function<void()> tick_;
  std::function<bool()> afterTick_;
  std::function<std::uint32_t()> idleWaitMs_;
  std::function<void(bool)> onModal_;
  GMainLoop* loop_ = nullptr;
  int connectionFd_ = -1;
  guint connectionSource_ = 0;
  GSource* tickSource_ = nullptr;
  // Monotonic microseconds at which the next tick is due; -1 for none.
  gint64 tickDue_ = -1;
  bool terminated_ = false;
  bool held_ = false;
  int modal_ = 0;
  int gtkState_ = 0;  // 0 not tried, 1 running, -1 failed
};

}  // namespace murla::desktop
