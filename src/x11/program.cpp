#include "x11/program.h"

#include "engine/scripted_draws.h"
#include "linux/form_steps.h"

#include <gdk/gdkx.h>

#include <algorithm>

namespace murla::x11 {
namespace {

// The longest sleep while the pointer may leave the figure unreported.
constexpr std::uint32_t kSafetyTickMs = 1000;
// Against a server without XInput 2.1 raw key events: how often the chord's
// keys are read.
constexpr std::uint32_t kKeyPollMs = 20;

}  // namespace

Program::Program(XConnection& x)
    : x_(x),
      platform_(x, *this),
      draws_(ProgramDraws()),
      application_(x.Fd(), [this](bool read) { return Pump(read); }),
      engine_(platform_, *draws_) {}

bool Program::Pump(bool read) {
  Display* d = x_.Get();
  bool tick = false;
  // Only a readable connection is read; otherwise the queue's length is a
  // field of the display, no call.
  while ((read ? XEventsQueued(d, QueuedAfterReading) : QLength(d)) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    const X11Platform::EventMeaning meaning = platform_.HandleEvent(event);
    if (meaning.displaysChanged) application_.Guard([this] { engine_.DisplayChanged(); });
    tick = tick || meaning.tickNeeded;
    if (window_ && window_->HandleEvent(event)) tick = true;
  }
  return tick;
}

int Program::Run() {
  desktop::CreateForm1(
      application_, engine_, platform_, window_,
      [this] { return std::make_unique<MascotWindow>(x_, engine_.Place().X, engine_.Place().Y, engine_.Scale()); },
      [this](MascotWindow* window) { platform_.SetMascotWindow(window); });
  window_->SetContextMenuHandler([this](int rootX, int rootY) { OpenMenu(rootX, rootY); });

  // Show Form1 and run the loop.
  window_->SetVisible(true);
  XFlush(x_.Get());
  application_.Run([this] { Tick(); }, [this] { return AfterTick(); }, [this] { return IdleWaitMs(); });
  Shutdown();
  return 0;
}

void Program::Tick() { desktop::RunTick(application_, engine_, platform_); }

bool Program::AfterTick() {
  if (platform_.TakePictureChanged()) window_->Present(engine_.Picture());
  // Until the events read while sending have been handled and what their
  // handling asked for has been sent too; a still tick sends nothing and
  // makes no call here. Events read during the tick's replies no longer
  // make the connection readable: they ask for their tick here.
  bool tick = false;
  do {
    if (Pump(false)) tick = true;
  } while (x_.FlushRequests());
  return tick;
}

std::uint32_t Program::IdleWaitMs() {
  std::uint32_t wait = engine_.TickDueInMs(platform_.GetTickCount());
  if (window_->PointerMayBeOnFigure()) wait = std::min(wait, kSafetyTickMs);
  if (!platform_.WatchesKeys()) wait = std::min(wait, kKeyPollMs);
  return wait;
}

void Program::ShowAbout() { desktop::ShowAbout(application_, about_); }

void Program::OpenMenu(int rootX, int rootY) {
  if (application_.Modal() || !application_.EnsureGtk()) return;
  // The click came through the program's other connection; GTK gets a
  // stand-in event for its pointer grab and the menu's place.
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* root = gdk_get_default_root_window();
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_RELEASE);
  trigger->button.window = GDK_WINDOW(g_object_ref(root));
  trigger->button.button = 3;
  trigger->button.x = rootX;
  trigger->button.y = rootY;
  trigger->button.x_root = rootX;
  trigger->button.y_root = rootY;
  trigger->button.time = gdk_x11_display_get_user_time(display);
  gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
  desktop::PopupContextMenu(application_, engine_, menu_, root, GdkRectangle{rootX, rootY, 1, 1}, trigger);
  gdk_event_free(trigger);
}

void Program::Shutdown() {
  desktop::DestroyForms(application_, engine_, menu_, about_, window_, [this] { platform_.SetMascotWindow(nullptr); });
}

}  // namespace murla::x11
