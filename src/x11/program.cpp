#include "x11/program.h"

#include "engine/scripted_draws.h"

namespace murla::x11 {

Program::Program(XConnection& x)
    : x_(x),
      platform_(x, *this),
      draws_(ProgramDraws()),
      application_(x.Fd(), [this](bool read) { return Pump(read); }),
      engine_(platform_, *draws_) {}

bool Program::Pump(bool read) {
  Display* d = x_.Get();
  bool any = false;
  // Only a readable connection is read; otherwise the queue's length is a
  // field of the display, no call.
  while ((read ? XEventsQueued(d, QueuedAfterReading) : QLength(d)) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    if (platform_.HandleEvent(event)) application_.Guard([this] { engine_.DisplayChanged(); });
    if (window_) window_->HandleEvent(event);
    any = true;
  }
  return any;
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
  application_.Run([this] { Tick(); }, [this] { AfterTick(); },
                   [this] { return engine_.NextTickInMs(platform_.GetTickCount()); });
  Shutdown();
  return 0;
}

void Program::Tick() {
  platform_.BeginTick();
  application_.Guard([this] { engine_.Tick(); });
}

void Program::AfterTick() {
  if (platform_.TakePictureChanged()) window_->Present(engine_.Picture());
  // Until the events read while sending have been handled and what their
  // handling asked for has been sent too; a still tick sends nothing and
  // makes no call here.
  do {
    Pump(false);
  } while (x_.FlushRequests());
}

void Program::ShowAbout() {
  if (!about_ && application_.EnsureGtk()) about_ = std::make_unique<TForm2>();
  if (about_) about_->Show();
}

void Program::OpenMenu(int rootX, int rootY) {
  if (application_.Modal() || !application_.EnsureGtk()) return;
  if (!menu_) menu_ = std::make_unique<PopupMenu1>(engine_.Menu());
  // No tick runs while the menu is open.
  application_.HoldTicks(true);
  menu_->Popup(
      rootX, rootY, engine_.Menu(), [this] { application_.HoldTicks(false); },
      [this](MenuCommand command) { application_.Guard([&] { engine_.MenuCommandChosen(command); }); });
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
