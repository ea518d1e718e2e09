// The mascot window's life: creation, properties, the tick and the menu.
#include "engine/form1.h"

#include <algorithm>
#include <cstdint>

#include "engine/exceptions.h"
#include "engine/scale.h"

namespace murla {

namespace {

constexpr const char* kSection = "GENERAL";
constexpr const char* kFadingKey = "AlphaBlending";
constexpr const char* kSoundsKey = "SoundsEnable";
constexpr const char* kScaleKey = "Scale";
constexpr const char* kHideInFullscreenKey = "HideInFullscreen";

// A 64-bit result pinned to the 32-bit range of screen coordinates.
std::int32_t Saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

TForm1::TForm1(Platform& platform, DrawSource& draws) : platform_(platform), draws_(draws) {}

void TForm1::FormCreate() {
  FSettings = std::make_unique<TIniFile>(platform_, platform_.SettingsPath());
  FPhase = 1;
  FFrameImage = std::make_unique<TPNGObject>();
  // Until the first frame is drawn the picture shows nothing at all.
  picture_ = TBitmap(kPictureWidth, kPictureHeight, clFuchsia);
  FFrameImage->LoadFromResourceName(platform_, "MURLA_A_1");
  DrawFrame(0, 0);
  FFrameTick = platform_.GetTickCount();
  ReadSettings();
  ReadAutostart();
}

void TForm1::ReadSettings() {
  SetAlphaBlend(FSettings->ReadBool(kSection, kFadingKey, false));
  SetN1Caption();
  FSoundsEnabled = FSettings->ReadBool(kSection, kSoundsKey, true);
  SetN4Caption();
  // The display scale and the full-screen courtesy; 0 (automatic) and on
  // when the keys are missing or not integers.
  scaleSetting_ = FSettings->ReadInteger(kSection, kScaleKey, 0);
  hideInFullscreen_ = FSettings->ReadBool(kSection, kHideInFullscreenKey, true);
  SetScale(ChooseScale(scaleSetting_, SeatMonitor().dpi));
}

void TForm1::FormDestroy() {
  FFrameImage.reset();
  FSettings.reset();
}

void TForm1::HandleCreated() {
  handleCreated_ = true;
  ApplyOpacity();
  // The window now stands on a monitor of its own, whose DPI may differ from
  // the one read before it existed.
  DisplayChanged();
}

void TForm1::DisplayChanged() {
  seatKnown_ = false;
  SetScale(ChooseScale(scaleSetting_, SeatMonitor().dpi));
}

Monitor TForm1::SeatMonitor() {
  const TPoint seat = SeatPoint(TPoint{left_, top_}, scale_);
  if (!seatKnown_ || seat != seatPoint_) {
    seatMonitor_ = platform_.MonitorAt(seat);
    seatPoint_ = seat;
    seatKnown_ = true;
  }
  return seatMonitor_;
}

void TForm1::WindowMoved(std::int32_t left, std::int32_t top) {
  left_ = left;
  top_ = top;
}

void TForm1::SetScale(std::int32_t value) {
  if (value == scale_) return;
  scale_ = value;
  if (handleCreated_) platform_.SetMascotScale(scale_);
}

void TForm1::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  if (handleCreated_) platform_.SetMascotVisible(visible_);
}

void TForm1::Timer1Timer() {
  if (platform_.IsKeyDown(ChordKey::Control) && platform_.IsKeyDown(ChordKey::Shift) &&
      platform_.IsKeyDown(ChordKey::F12)) {
    Close();
  }
  const WindowHandle perchBefore = FPerchWnd;
  const std::int32_t scaleBefore = scale_;
  FPerchWnd = FindPerchWindow();
  const TPoint before{left_, top_};
  SetLeft(FPerchX);
  SetTop(Saturate(std::int64_t{FPerchRect.Top} - std::int64_t{kPerchLift} * scale_));
  // A move may have taken the figure's seat onto a monitor of another DPI;
  // the window takes the new scale now and its place by it at the next tick.
  if (before != TPoint{left_, top_}) DisplayChanged();
  // A new perch is sat on, and a new scale placed by, at the next tick,
  // which is therefore due at once (TickDueInMs).
  settling_ = FPerchWnd != perchBefore || before != TPoint{left_, top_} || scale_ != scaleBefore;
  fadeResting_ = false;
  // After the placement, so that the monitor asked about is the one the
  // window now stands on and a window shown again appears on its perch;
  // before the animation step, which runs on whether the window is shown
  // or not, so that hiding never touches the animation clock.
  KeepOutOfFullScreen();
  StepAnimation();
  if (AlphaBlend()) {
    const TickCount fadeTick = FFadeTick;
    const std::uint8_t value = alphaBlendValue_;
    FadeStep();
    // A step taken (past its gate, so stamped anew) that left the opacity
    // as it was: at rest until the cursor, the picture or the place changes.
    fadeResting_ = FFadeTick != fadeTick && alphaBlendValue_ == value;
  }
}

void TForm1::Close() { platform_.CloseMascot(); }

void TForm1::N1Click() {
  SetAlphaBlend(!AlphaBlend());
  SetN1Caption();
  FSettings->WriteBool(kSection, kFadingKey, AlphaBlend());
}

void TForm1::N4Click() {
  FSoundsEnabled = !FSoundsEnabled;
  SetN4Caption();
  FSettings->WriteBool(kSection, kSoundsKey, FSoundsEnabled);
}

void TForm1::N7Click() {
  const bool written = platform_.WriteAutostartEntry(!autostart_);
  // The caption tells what the entry says now, whether the write went
  // through or not.
  ReadAutostart();
  if (!written) throw EAutostartException("Unable to write to " + platform_.AutostartEntryPlace());
}

void TForm1::ReadAutostart() {
  autostart_ = platform_.ReadAutostartEntry() == AutostartEntry::ThisProgram;
  n7Caption_ = autostart_ ? "Автозапуск вкл" : "Автозапуск выкл";
}

void TForm1::N5Click() { platform_.ShowAboutWindow(); }

void TForm1::N3Click() { Close(); }

void TForm1::MenuCommandChosen(MenuCommand command) {
  switch (command) {
    case MenuCommand::Fading: N1Click(); break;
    case MenuCommand::Sounds: N4Click(); break;
    case MenuCommand::Autostart: N7Click(); break;
    case MenuCommand::About: N5Click(); break;
    case MenuCommand::Close: N3Click(); break;
  }
}

void TForm1::SetN1Caption() { n1Caption_ = AlphaBlend() ? "Прозрачность вкл" : "Прозрачность выкл"; }

void TForm1::SetN4Caption() { n4Caption_ = FSoundsEnabled ? "Звуки вкл" : "Звуки выкл"; }

std::uint32_t TForm1::FrameDueInMs(TickCount now) const {
  // A frame steps at the first tick whose elapsed time exceeds its hold.
  const std::uint32_t held = TicksSince(now, FFrameTick);
  return held > FFrameDelay ? 0 : FFrameDelay - held + 1;
}

std::uint32_t TForm1::FadeGateInMs(TickCount now) const {
  // The fade steps at the first tick more than 10 ms after its stamp.
  const std::uint32_t sinceFade = TicksSince(now, FFadeTick);
  return sinceFade > 10 ? 0 : 11 - sinceFade;
}

std::uint32_t TForm1::IdleWaitMs(TickCount now) const {
  std::uint32_t wait = std::min(kPollMs, FrameDueInMs(now));
  if (AlphaBlend()) wait = std::min(wait, FadeGateInMs(now));
  return wait;
}

std::uint32_t TForm1::TickDueInMs(TickCount now) const {
  if (settling_) return 0;
  std::uint32_t due = FrameDueInMs(now);
  if (AlphaBlend() && !fadeResting_) due = std::min(due, FadeGateInMs(now));
  return due;
}

void TForm1::SetLeft(std::int32_t value) {
  if (value == left_) return;
  left_ = value;
  if (handleCreated_) platform_.MoveMascot(left_, top_);
}

void TForm1::SetTop(std::int32_t value) {
  if (value == top_) return;
  top_ = value;
  if (handleCreated_) platform_.MoveMascot(left_, top_);
}

void TForm1::SetAlphaBlend(bool value) {
  if (value == alphaBlend_) return;
  alphaBlend_ = value;
  ApplyOpacity();
}

void TForm1::SetAlphaBlendValue(std::uint8_t value) {
  if (value == alphaBlendValue_) return;
  alphaBlendValue_ = value;
  ApplyOpacity();
}

void TForm1::ApplyOpacity() {
  if (!handleCreated_) return;
  // The colour key is on for the window's whole life; the constant alpha
  // only while fading is on.
  platform_.SetMascotOpacity(alphaBlend_, alphaBlendValue_);
}

}  // namespace murla
