// The mascot window's life: creation, properties, the tick and the menu.
#include "engine/form1.h"

#include <algorithm>
#include <cstdint>

namespace murla {

namespace {

constexpr const char* kSection = "GENERAL";
constexpr const char* kFadingKey = "AlphaBlending";
constexpr const char* kSoundsKey = "SoundsEnable";

// The mascot's top edge stands this far above its perch's top edge, so that
// the frame's row 126 (the figure's lap) lies on it.
constexpr std::int32_t kPerchLift = 126;

}  // namespace

TForm1::TForm1(Platform& platform) : platform_(platform) {}

void TForm1::FormCreate() {
  FSettings = std::make_unique<TIniFile>(platform_, SettingsFilePath(platform_.ExecutablePath()));
  FPhase = 1;
  FFrameImage = std::make_unique<TPNGObject>();
  // Until the first frame is drawn the picture shows nothing at all.
  picture_ = TBitmap(kPictureWidth, kPictureHeight, clFuchsia);
  FFrameImage->LoadFromResourceName(platform_, "MURLA_A_1");
  DrawFrame(0, 0);
  FFrameTick = platform_.GetTickCount();
  ReadSettings();
}

void TForm1::ReadSettings() {
  SetAlphaBlend(FSettings->ReadBool(kSection, kFadingKey, false));
  SetN1Caption();
  FSoundsEnabled = FSettings->ReadBool(kSection, kSoundsKey, true);
  SetN4Caption();
}

void TForm1::FormDestroy() {
  FFrameImage.reset();
  FSettings.reset();
}

void TForm1::HandleCreated() {
  handleCreated_ = true;
  ApplyLayeredAttributes();
}

void TForm1::Timer1Timer() {
  if (platform_.GetKeyState(ChordKey::Control) < 0 && platform_.GetKeyState(ChordKey::Shift) < 0 &&
      platform_.GetKeyState(ChordKey::F12) < 0) {
    Close();
  }
  FPerchWnd = FindPerchWindow();
  SetLeft(FPerchX);
  SetTop(static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{FPerchRect.Top} - kPerchLift, INT32_MIN)));
  StepAnimation();
  if (AlphaBlend()) FadeStep();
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

void TForm1::N5Click() { platform_.ShowAboutWindow(); }

void TForm1::N3Click() { Close(); }

void TForm1::SetN1Caption() { n1Caption_ = AlphaBlend() ? "Прозрачность вкл" : "Прозрачность выкл"; }

void TForm1::SetN4Caption() { n4Caption_ = FSoundsEnabled ? "Звуки вкл" : "Звуки выкл"; }

std::uint32_t TForm1::IdleWaitMs(TickCount now) const {
  std::uint32_t wait = kPollMs;
  // A frame steps at the first tick whose elapsed time exceeds its hold.
  const std::uint32_t held = TicksSince(now, FFrameTick);
  wait = held > FFrameDelay ? 0 : std::min(wait, FFrameDelay - held + 1);
  if (AlphaBlend()) {
    // The fade steps at the first tick more than 10 ms after its stamp.
    const std::uint32_t sinceFade = TicksSince(now, FFadeTick);
    wait = sinceFade > 10 ? 0 : std::min(wait, 11 - sinceFade);
  }
  return wait;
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
  ApplyLayeredAttributes();
}

void TForm1::SetAlphaBlendValue(std::uint8_t value) {
  if (value == alphaBlendValue_) return;
  alphaBlendValue_ = value;
  ApplyLayeredAttributes();
}

void TForm1::ApplyLayeredAttributes() {
  if (!handleCreated_) return;
  // The colour key is on for the window's whole life; the constant alpha
  // only while fading is on.
  const std::uint32_t flags = kLayeredColorKey | (alphaBlend_ ? kLayeredAlpha : 0);
  platform_.SetLayeredAttributes(TransparentColorValue(), alphaBlendValue_, flags);
}

}  // namespace murla
