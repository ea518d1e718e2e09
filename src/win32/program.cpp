#include "win32/program.h"

#include "engine/scripted_draws.h"

namespace murla::win32 {

Program::Program(HINSTANCE instance)
    : application_(instance),
      platform_(instance, *this),
      draws_(ProgramDraws()),
      engine_(platform_, *draws_),
      window_(application_, platform_, engine_) {}

int Program::Run() {
  // Form1: the engine's FormCreate, then the real window.
  application_.Guard([this] { engine_.Create(); });
  window_.CreateHandle();

  // Form2, the About window, created hidden.
  about_ = std::make_unique<TForm2>(application_.Instance(), application_.Handle());

  // Show Form1 (FormShow hides the application's window) and run the loop.
  window_.Show();
  application_.Run([this] { application_.Guard([this] { engine_.Tick(); }); },
                   [this] { return engine_.NextTickInMs(::GetTickCount()); });

  // Shutdown: the last form created goes first.
  about_.reset();
  window_.Destroy();
  return 0;
}

void Program::ShowAbout() {
  if (about_) about_->Show(window_.Handle());
}

}  // namespace murla::win32
