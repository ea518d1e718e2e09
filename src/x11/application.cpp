#include "x11/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "engine/app_rules.h"

namespace murla::x11 {
namespace {

// The program's name; its title follows from it by the same rule as the
// Windows program's, whose file is MurlaWin.exe.
constexpr const char* kProgramName = "MurlaWin";

}  // namespace

Application::Application(int connectionFd, std::function<bool(bool)> pump)
    : title_(ApplicationTitle(kProgramName)), pump_(std::move(pump)) {
  loop_ = g_main_loop_new(nullptr, FALSE);
  connectionSource_ = g_unix_fd_add(connectionFd, G_IO_IN, &Application::OnConnection, this);
}

Application::~Application() {
  if (timerSource_ != 0) g_source_remove(timerSource_);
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
  auto* self = static_cast<Application*>(param);
  // Something happened on the desktop: the next tick comes now, as the
  // Windows loop ticks once its messages are handled.
  if (self->pump_(true) && self->tick_ && !self->terminated_ && !self->held_ && self->modal_ == 0) self->Schedule(0);
  return G_SOURCE_CONTINUE;
}

void Application::Schedule(std::uint32_t ms) {
  if (timerSource_ != 0) g_source_remove(timerSource_);
  timerSource_ = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &Application::OnTimer, this, nullptr);
}

gboolean Application::OnTimer(gpointer param) {
  auto* self = static_cast<Application*>(param);
  self->timerSource_ = 0;
  // Held: the release (menu closed, box dismissed) schedules the next tick.
  if (self->terminated_ || self->held_ || self->modal_ > 0) return G_SOURCE_REMOVE;
  self->pump_(false);
  if (!self->terminated_) self->tick_();
  if (!self->terminated_) self->afterTick_();
  if (self->terminated_) {
    g_main_loop_quit(self->loop_);
  } else if (self->timerSource_ == 0 && !self->held_ && self->modal_ == 0) {
    self->Schedule(self->idleWaitMs_());
  }
  return G_SOURCE_REMOVE;
}

void Application::Run(std::function<void()> tick, std::function<void()> afterTick,
                      std::function<std::uint32_t()> idleWaitMs) {
  tick_ = std::move(tick);
  afterTick_ = std::move(afterTick);
  idleWaitMs_ = std::move(idleWaitMs);
  if (terminated_) return;
  Schedule(0);
  g_main_loop_run(loop_);
}

}  // namespace murla::x11
