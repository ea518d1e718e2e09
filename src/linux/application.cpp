#include "linux/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/app_rules.h"

namespace murla::desktop {
namespace {

// The program's name; its title follows from it by the same rule as the
// Windows program's, whose file is MurlaWin.exe.
constexpr const char* kProgramName = "MurlaWin";

// Whole milliseconds from `now` to `due` (monotonic microseconds), rounded
// up so that a wait of that length never ends before `due`; 0 once due.
int MsUntil(gint64 due, gint64 now) {
  return now >= due ? 0 : static_cast<int>(std::min<gint64>((due - now + 999) / 1000, INT_MAX));
}

}  // namespace

struct Application::TickSource {
  GSource base;
  Application* app;
};

Application::Application(int connectionFd, std::function<bool(bool)> pump)
    : title_(ApplicationTitle(kProgramName)), pump_(std::move(pump)), connectionFd_(connectionFd) {
  loop_ = g_main_loop_new(nullptr, FALSE);
  if (connectionFd >= 0) connectionSource_ = g_unix_fd_add(connectionFd, G_IO_IN, &Application::OnConnection, this);
  static GSourceFuncs tickFuncs = {&Application::TickPrepare, &Application::TickCheck, &Application::TickDispatch,
                                   nullptr, nullptr, nullptr};
  tickSource_ = g_source_new(&tickFuncs, sizeof(TickSource));
  reinterpret_cast<TickSource*>(tickSource_)->app = this;
  g_source_set_priority(tickSource_, G_PRIORITY_DEFAULT);
  g_source_attach(tickSource_, nullptr);
}

Application::~Application() {
  g_source_destroy(tickSource_);
  g_source_unref(tickSource_);
  if (connectionSource_ != 0) g_source_remove(connectionSource_);
  g_main_loop_unref(loop_);
}

bool Application::EnsureGtk() {
  if (gtkState_ == 0) {
    // The menu's, About window's and error box's windows are of class
    // "murla", like the mascot's, whatever the executable is called.
    g_set_prgname("murla");
    gtkState_ = gtk_init_check(nullptr, nullptr) ? 1 : -1;
    if (gtkState_ < 0) std::fprintf(stderr, "murla: GTK cannot start; no menu, About window or error box\n");
  }
  return gtkState_ > 0;
}

void Application::Terminate() {
  terminated_ = true;
  if (g_main_loop_is_running(loop_)) g_main_loop_quit(loop_);
}

void Application::HoldTicks(bool hold) {
  held_ = hold;
  if (!hold && !terminated_ && loop_ != nullptr && tick_) Schedule(0);
}

void Application::ShowException(const std::string& utf8Message) {
  const std::string text = ErrorBoxText(utf8Message);
  if (!EnsureGtk()) {
    std::fprintf(stderr, "%s: %s\n", title_.c_str(), text.c_str());
    return;
  }
  ++modal_;
  if (onModal_) onModal_(true);
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title_.c_str());
  // The stop sign, which GTK 3 message boxes no longer show by themselves.
  GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
  gtk_widget_show(icon);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  --modal_;
  if (onModal_) onModal_(modal_ > 0);
  // Ticks held back by the box start again.
  if (modal_ == 0 && !terminated_ && tick_) Schedule(0);
}

gboolean Application::OnConnection(gint, GIOCondition, gpointer param) {
  static_cast<Application*>(param)->OnConnectionReady();
  return G_SOURCE_CONTINUE;
}

void Application::OnConnectionReady() {
  // Something a tick reads changed on the desktop: the next tick comes now,
  // as the Windows loop ticks once its messages are handled.
  if (pump_(true)) TickSoon();
}

void Application::TickSoon() {
  if (tick_ && !terminated_ && !held_ && modal_ == 0) Schedule(0);
}

void Application::Schedule(std::uint32_t ms) {
  // Read by the source's prepare at the loop's next turn (always on this
  // thread), which then sleeps at most until this moment.
  tickDue_ = g_get_monotonic_time() + static_cast<gint64>(ms) * 1000;
}

gboolean Application::TickPrepare(GSource* source, gint* timeout) {
  const gint64 due = reinterpret_cast<TickSource*>(source)->app->tickDue_;
  if (due < 0) {
    *timeout = -1;
    return FALSE;
  }
  *timeout = MsUntil(due, g_source_get_time(source));
  return *timeout == 0;
}

gboolean Application::TickCheck(GSource* source) {
  const gint64 due = reinterpret_cast<TickSource*>(source)->app->tickDue_;
  return due >= 0 && g_source_get_time(source) >= due;
}

gboolean Application::TickDispatch(GSource* source, GSourceFunc, gpointer) {
  Application* self = reinterpret_cast<TickSource*>(source)->app;
  self->tickDue_ = -1;
  self->OnTick();
  return G_SOURCE_CONTINUE;
}

void Application::OnTick() {
  // Held: the release (menu closed, box dismissed) schedules the next tick.
  if (terminated_ || held_ || modal_ > 0 || !tick_) return;
  // The events already read come before this tick, which sees them.
  pump_(false);
  if (!terminated_) tick_();
  const bool again = !terminated_ && afterTick_();
  if (terminated_) {
    g_main_loop_quit(loop_);
  } else if (tickDue_ < 0 && !held_ && modal_ == 0) {
    // Unless the tick asked for the next one itself.
    Schedule(again ? 0 : idleWaitMs_());
  }
}

void Application::Run(std::function<void()> tick, std::function<bool()> afterTick,
                      std::function<std::uint32_t()> idleWaitMs) {
  tick_ = std::move(tick);
  afterTick_ = std::move(afterTick);
  idleWaitMs_ = std::move(idleWaitMs);
  if (terminated_) return;
  Schedule(0);
  if (connectionFd_ >= 0) RunUntilGtk();
  if (!terminated_) g_main_loop_run(loop_);
}

void Application::RunUntilGtk() {
  pollfd connection{connectionFd_, POLLIN, 0};
  while (!terminated_ && gtkState_ <= 0) {
    const int timeout = tickDue_ >= 0 ? MsUntil(tickDue_, g_get_monotonic_time()) : -1;
    connection.revents = 0;
    const int ready = poll(&connection, 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "murla: poll failed (%s); GLib's loop takes over\n", std::strerror(errno));
      return;
    }
    // A closed connection reads as an error there, which ends the program.
    if (ready > 0 && connection.revents != 0) OnConnectionReady();
    if (terminated_ || gtkState_ > 0) break;
    // A poll that timed out slept until the tick was due (it never wakes
    // early but for a signal); only after events is the clock read again.
    if (tickDue_ >= 0 && (ready == 0 || g_get_monotonic_time() >= tickDue_)) {
      tickDue_ = -1;
      OnTick();
    }
  }
}

}  // namespace murla::desktop
