// The animation script: six small animations of a few phases each, stepped
// once per tick. (FAnimation, FPhase) names the step to be taken next; each
// step puts up a frame, sets how long it is held and may play a sound cue.
#include <string>

#include "engine/exceptions.h"
#include "engine/form1.h"

namespace murla {

namespace {

// The number of phases of each animation.
constexpr std::int32_t PhaseCount(std::int32_t animation) {
  switch (animation) {
    case 0: case 1: case 2: case 3: case 4: return 3;
    case 5: return 7;
    default: return 0;
  }
}

}  // namespace

void TForm1::LoadFrame(const char* name) { FFrameImage->LoadFromResourceName(platform_, name); }

void TForm1::PutUpFrame(const char* name) {
  LoadFrame(name);
  DrawFrame(0, 0);
}

std::int32_t TForm1::Draw(std::int32_t n) { return draws_.Uniform(n); }

void TForm1::Reseed() { draws_.Reseed(platform_.ClockSeed()); }

void TForm1::Stamp() { FFrameTick = platform_.GetTickCount(); }

void TForm1::Hold(std::uint32_t ms) { FFrameDelay = ms; }

bool TForm1::StepAnimation() {
  if (FPhase < 1 || FPhase > PhaseCount(FAnimation)) return false;
  if (TicksSince(platform_.GetTickCount(), FFrameTick) <= FFrameDelay) return false;

  // The cue that a draw of 0 or 1 out of four picks (2: none, 3: none).
  const auto maybeHum = [this] {
    switch (Draw(4)) {
      case 0: PlaySoundCue(2); break;
      case 1: PlaySoundCue(5); break;
      default: break;
    }
  };
  // The hold of the held frame of a scene: 2500 to 4499 ms.
  const auto sceneHold = [this] { Hold(2500 + static_cast<std::uint32_t>(Draw(2000))); };

  switch (FAnimation * 10 + FPhase) {
    // 0: idle. Eyes open, half closed, closed; sometimes closed for long.
    case 1:
      FPhase = 2;
      PutUpFrame("MURLA_A_2");
      Stamp();
      Hold(60);
      break;
    case 2:
      FPhase = 3;
      PutUpFrame("MURLA_A_3");
      Stamp();
      if (Draw(15) == 4) {
        Hold(5000);
        maybeHum();
      } else {
        Hold(100);
      }
      break;
    case 3: {
      FPhase = 1;
      PutUpFrame("MURLA_A_1");
      Stamp();
      Hold(3500 + static_cast<std::uint32_t>(Draw(3000)));
      Reseed();
      const std::int32_t next = Draw(80);
      if (next <= 8) {
        FAnimation = 1;
      } else if (next <= 18) {
        FAnimation = 2;
      } else if (next <= 27) {
        FAnimation = 3;
      }
      break;
    }

    // 1: the head turns left and the figure licks the cone.
    case 11:
      FPhase = 2;
      PutUpFrame("MURLA_B_1");
      Stamp();
      Hold(120);
      break;
    case 12:
      LoadFrame("MURLA_B_2");
      maybeHum();
      FPhase = 3;
      DrawFrame(0, 0);
      Stamp();
      sceneHold();
      break;
    case 13:
      FPhase = 1;
      FAnimation = 0;
      PutUpFrame("MURLA_B_1");
      Stamp();
      Hold(150);
      break;

    // 2: the head leans right.
    case 21:
      FPhase = 2;
      PutUpFrame("MURLA_B_3");
      Stamp();
      Hold(90);
      break;
    case 22:
      LoadFrame("MURLA_B_4");
      FPhase = 3;
      DrawFrame(0, 0);
      maybeHum();
      Stamp();
      sceneHold();
      break;
    case 23:
      FPhase = 1;
      FAnimation = 0;
      PutUpFrame("MURLA_B_3");
      Stamp();
      Hold(60);
      break;

    // 3: the mouth opens a little, then wide; may go on into 4 or 5.
    case 31:
      FPhase = 2;
      PutUpFrame("MURLA_B_6");
      Stamp();
      Hold(60);
      break;
    case 32:
      Reseed();
      if (Draw(2) == 0) PlaySoundCue(7);
      LoadFrame("MURLA_B_5");
      FPhase = 3;
      DrawFrame(0, 0);
      Stamp();
      sceneHold();
      switch (Draw(6)) {
        case 0: FPhase = 1; FAnimation = 4; break;
        case 1: FPhase = 1; FAnimation = 5; break;
        default: break;
      }
      break;
    case 33:
      FPhase = 1;
      FAnimation = 0;
      PutUpFrame("MURLA_B_6");
      Stamp();
      Hold(60);
      break;

    // 4: narrowed eyes, then a blank look; back through animation 3.
    case 41:
      if (Draw(3) == 2) PlaySoundCue(7);
      FPhase = 2;
      PutUpFrame("MURLA_B_7");
      Stamp();
      Hold(100);
      break;
    case 42:
      PlaySoundCue(3);
      LoadFrame("MURLA_B_8");
      FPhase = 3;
      DrawFrame(0, 0);
      Stamp();
      sceneHold();
      break;
    case 43:
      FPhase = 3;
      FAnimation = 3;
      PutUpFrame("MURLA_B_7");
      Stamp();
      Hold(60);
      break;

    // 5: a startle with a flickering flash mark; back through animation 3.
    case 51:
      FPhase = 2;
      PutUpFrame("MURLA_B_9");
      switch (Draw(5)) {
        case 0: PlaySoundCue(1); break;
        case 1: PlaySoundCue(6); break;
        default: break;
      }
      Stamp();
      Hold(100);
      break;
    case 52:
      PlaySoundCue(4);
      LoadFrame("MURLA_B_10");
      FPhase = 3;
      DrawFrame(0, 0);
      Stamp();
      Hold(100);
      break;
    case 53:
    case 55:
      LoadFrame("MURLA_B_11");
      FPhase = FPhase + 1;
      DrawFrame(0, 0);
      Stamp();
      Hold(100);
      break;
    case 54:
      LoadFrame("MURLA_B_10");
      FPhase = 5;
      DrawFrame(0, 0);
      Stamp();
      Hold(100);
      break;
    case 56:
      LoadFrame("MURLA_B_10");
      FPhase = 7;
      DrawFrame(0, 0);
      Stamp();
      sceneHold();
      break;
    case 57:
      FPhase = 3;
      FAnimation = 3;
      PutUpFrame("MURLA_B_7");
      Stamp();
      Hold(60);
      break;
  }
  return true;
}

void TForm1::PlaySoundCue(std::int32_t number) {
  if (!FSoundsEnabled) return;
  const std::string name = "MURLE_SOUND_" + std::to_string(number);
  if (!platform_.PlaySoundResource(name)) throw Exception("Ресурс \"" + name + "\" не найден!");
}

}  // namespace murla
