// The application object: its title, the default error box, and the main
// loop that runs the ticks, the X connection's events and GTK's windows.
#pragma once

#include <glib.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace murla::x11 {

class Application {
 public:
  // `connectionFd` is the X connection whose events `pump` handles: pump(true)
  // when the connection has data, pump(false) for the events already read.
  // It returns whether it handled any.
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
    try {
      work();
    } catch (const std::exception& e) {
      ShowException(e.what());
    } catch (...) {
      ShowException("Unknown error");
    }
  }

  // The loop: events are handled as they come; a tick runs, then `afterTick`
  // (painting), then the loop sleeps until an event arrives or `idleWaitMs`
  // milliseconds have passed. Events of the X connection (a window moved,
  // a key pressed) are followed by a tick at once. Ends at Terminate.
  void Run(std::function<void()> tick, std::function<void()> afterTick, std::function<std::uint32_t()> idleWaitMs);

 private:
  static gboolean OnConnection(gint fd, GIOCondition condition, gpointer self);
  static gboolean OnTimer(gpointer self);
  void Schedule(std::uint32_t ms);

  std::string title_;
  std::function<bool(bool)> pump_;
  std::function<void()> tick_, afterTick_;
  std::function<std::uint32_t()> idleWaitMs_;
  std::function<void(bool)> onModal_;
  GMainLoop* loop_ = nullptr;
  guint connectionSource_ = 0;
  guint timerSource_ = 0;
  bool terminated_ = false;
  bool held_ = false;
  int modal_ = 0;
  int gtkState_ = 0;  // 0 not tried, 1 running, -1 failed
};

}  // namespace murla::x11
