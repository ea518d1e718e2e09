#include "x11/program.h"

#include "engine/scripted_draws.h"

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
  // Form1: the engine's object and its FormCreate, then the real window.
  application_.Guard([this] { engine_.Create(); });
  window_ = std::make_unique<MascotWindow>(x_, engine_.Place().X, engine_.Place().Y, engine_.Scale());
  platform_.SetMascotWindow(window_.get());
  application_.Guard([this] { engine_.WindowCreated(); });
  window_->Present(engine_.Picture());
  platform_.TakePictureChanged();

  application_.SetModalHandler([this](bool modal) { window_->SetTakesInput(!modal); });
  window_->SetContextMenuHandler([this](int rootX, int rootY) { OpenMenu(rootX, rootY); });

  // Show Form1 and run the loop.
  window_->SetVisible(true);
  XFlush(x_.Get());
  application_.Run([this] { Tick(); }, [this] { return AfterTick(); }, [this] { return IdleWaitMs(); });
  Shutdown();
  return 0;
}

void Program::Tick() {
  platform_.BeginTick();
  application_.Guard([this] { engine_.Tick(); });
}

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

void Program::ShowAbout() {
  if (!about_ && application_.EnsureGtk()) about_ = std::make_unique<desktop::TForm2>();
  if (about_) about_->Show();
}

void Program::OpenMenu(int rootX, int rootY) {
  if (application_.Modal() || !application_.EnsureGtk()) return;
  if (!menu_) menu_ = std::make_unique<desktop::PopupMenu1>(engine_.Menu());
  // No tick runs while the menu is open.
  application_.HoldTicks(true);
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
  menu_->Popup(
      root, GdkRectangle{rootX, rootY, 1, 1}, trigger, engine_.Menu(), [this] { application_.HoldTicks(false); },
      [this](MenuCommand command) { application_.Guard([&] { engine_.MenuCommandChosen(command); }); });
  gdk_event_free(trigger);
}

void Program::Shutdown() {
  // The last form created goes first.
  menu_.reset();
  about_.reset();
  window_->SetVisible(false);
  application_.Guard([this] { engine_.Destroy(); });
  platform_.SetMascotWindow(nullptr);
  window_.reset();
}

}  // namespace murla::x11
