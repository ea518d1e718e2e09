#include "win32/program.h"

#include "engine/scripted_draws.h"

namespace murla::win32 {
namespace {

HWND AsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

}  // namespace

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

#if defined(MURLA_POLLING_LOOP) || defined(MURLA_FREE_RUNNING_LOOP)
  // The loops kept for comparison never listen.
  wake_.Refused();
#else
  // Until the system tells of the mascot's own first moves, the loop polls.
  if (!events_.ListenToOwn(window_.Handle())) wake_.Refused();
#endif
  Listen();

  // Show Form1 (FormShow hides the application's window) and run the loop.
  window_.Show();
  application_.Run([this] { Tick(); }, *this);

  // Shutdown: the last form created goes first.
  events_.Stop();
  keys_.reset();
  about_.reset();
  window_.Destroy();
  return 0;
}

bool Program::TickNow() {
  bool asked = application_.TakeTickAsked();
  asked = events_.TakeTickAsked() || asked;
  asked = (keys_ && keys_->TakeChanged()) || asked;
  if (events_.TakeOwnMoveHeard()) {
    wake_.OwnMoveHeard();
    Listen();
  }
  if (wake_.Polls() || asked) return true;
  const TickCount now = ::GetTickCount();
  return wake_.RestMs(now, engine_.NextTickInMs(now), engine_.TickDueInMs(now)) == 0;
}

std::uint32_t Program::RestMs() {
  const TickCount now = ::GetTickCount();
  return wake_.RestMs(now, engine_.NextTickInMs(now), engine_.TickDueInMs(now));
}

void Program::Tick() {
  // The window whose rectangle this tick reads for the figure's place.
  const WindowHandle measured = engine_.Perch();
  application_.Guard([this] { engine_.Tick(); });
  wake_.Ticked(::GetTickCount(), measured, engine_.PerchRect(), events_.TakeWatchedMoved());
  // A key of the chord held, and never a word of the keyboard's raw input:
  // the keys are not heard here.
  if (platform_.TakeKeySeenDown() && keys_ && !keys_->HeardAny()) wake_.Refused();
  Listen();
  // The next tick measures the perch found now: its location events are noted.
  events_.Watch(AsHwnd(engine_.Perch()));
}

void Program::Listen() {
  const WakeRule::Mode mode = wake_.GetMode();
  if (mode == listening_) return;
  if (mode == WakeRule::Mode::kEvents) {
    // The keyboard's raw input only now: a polling loop reads the keys at
    // every tick, and under Wine 8 a program registered for it was seen to
    // sit on the wrong window at times.
    keys_ = std::make_unique<ChordKeys>(application_.Instance());
    if (!keys_->Listening() || !events_.ListenToDesktop()) wake_.Refused();
  }
  listening_ = wake_.GetMode();
  if (listening_ == WakeRule::Mode::kEvents) {
    OutputDebugStringA("Murla: the system reports window moves; ticks wait for events\n");
  } else if (listening_ == WakeRule::Mode::kDeaf) {
    events_.Stop();
    keys_.reset();
    OutputDebugStringA("Murla: window events or keys are not heard here; ticks poll\n");
  }
}

void Program::ShowAbout() {
  if (about_) about_->Show(window_.Handle());
}

}  // namespace murla::win32
