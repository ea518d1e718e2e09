// The animation script: six small animations of a few phases each, stepped
// once per tick. (FAnimation, FPhase) names the step to be taken next; each
// step puts up a frame, sets how long it is held and may play a sound cue.
// The steps are rows of one table; each row lists what its step does in the
// order it does it, and a short loop runs the row.
#include <cstdint>
#include <limits>
#include <string>

#include "engine/exceptions.h"
#include "engine/form1.h"

namespace murla {

namespace {

// What a step does, one operation at a time.
enum class Op : std::uint8_t {
  End,        // (the rest of the row's list)
  Goto,       // FAnimation, FPhase = the row's next step
  PutUp,      // load the row's frame and draw it into the picture
  Load,       // load the row's frame
  Picture,    // draw the loaded frame into the picture
  Cue,        // play the row's cue
  CueIfLong,  // play the row's cue if the hold came out long
  Stamp,      // the frame goes up now
  Hold,       // hold it for the row's hold time
  Reseed,     // re-seed the random draws
  Branch,     // draw the row's branch: maybe another step follows
};

struct Step {
  std::int32_t animation, phase;
};

// How long a frame is held: `ms`, plus a draw out of `spread` if that is set.
// If `longOf` is set instead, a draw out of `longOf`: the value `longAt`
// holds the frame for `longMs` (the long hold), any other for `ms`.
struct HoldTime {
  std::uint32_t ms;
  std::int32_t spread = 0;
  std::int32_t longOf = 0, longAt = 0;
  std::uint32_t longMs = 0;
};

// A sound cue: `fixed`; or, if `of` is set, a draw out of `of` whose value
// picks the cue (a value that no pick names plays none).
struct CueChoice {
  std::int32_t fixed = 0;
  std::int32_t of = 0;
  struct Pick {
    std::int32_t value, cue;
  } picks[2] = {};
};

// A draw out of `of`; a value in low..high of a way goes on to that way's
// step, any other value leaves the script where Goto put it.
struct Branching {
  std::int32_t of = 0;
  struct Way {
    std::int32_t low, high;
    Step to;
  } ways[3] = {};
};

struct Row {
  Step step;          // the step this row takes
  const char* frame;  // the frame it puts up
  Op ops[8];          // what it does, in order
  Step next;          // where Goto sets the script
  HoldTime hold;
  CueChoice cue = {};
  Branching branch = {};
};

// The hold of the held frame of a scene: 2500 to 4499 ms.
constexpr HoldTime kSceneHold{2500, 2000};
// The idle's closed eyes: 100 ms, or 5000 ms on a draw of 4 out of 15.
constexpr HoldTime kBlinkOrDoze{100, 0, 15, 4, 5000};
// The hum: a draw out of four, 0 plays cue 2, 1 plays cue 5, 2 and 3 none.
constexpr CueChoice kHum{0, 4, {{0, 2}, {1, 5}}};
// Draws are never below 0; a way from kLowest takes every value up to its high.
constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();

// The row of (animation, phase), or null if the script has no such step.
const Row* FindRow(std::int32_t animation, std::int32_t phase) {
  using enum Op;
  static constexpr Row kScript[] = {
      // 0: idle. Eyes open, half closed, closed; sometimes closed for long.
      {{0, 1}, "MURLA_A_2", {Goto, PutUp, Stamp, Hold}, {0, 2}, {60}},
      {{0, 2}, "MURLA_A_3", {Goto, PutUp, Stamp, Hold, CueIfLong}, {0, 3}, kBlinkOrDoze, kHum},
      // The rest frame; a draw out of 80 picks what follows it.
      {{0, 3}, "MURLA_A_1", {Goto, PutUp, Stamp, Hold, Reseed, Branch}, {0, 1}, {3500, 3000}, {},
       {80, {{kLowest, 8, {1, 1}}, {9, 18, {2, 1}}, {19, 27, {3, 1}}}}},

      // 1: the head turns left and the figure licks the cone.
      {{1, 1}, "MURLA_B_1", {Goto, PutUp, Stamp, Hold}, {1, 2}, {120}},
      {{1, 2}, "MURLA_B_2", {Load, Cue, Goto, Picture, Stamp, Hold}, {1, 3}, kSceneHold, kHum},
      {{1, 3}, "MURLA_B_1", {Goto, PutUp, Stamp, Hold}, {0, 1}, {150}},

      // 2: the head leans right.
      {{2, 1}, "MURLA_B_3", {Goto, PutUp, Stamp, Hold}, {2, 2}, {90}},
      {{2, 2}, "MURLA_B_4", {Load, Goto, Picture, Cue, Stamp, Hold}, {2, 3}, kSceneHold, kHum},
      {{2, 3}, "MURLA_B_3", {Goto, PutUp, Stamp, Hold}, {0, 1}, {60}},

      // 3: the mouth opens a little, then wide; a draw out of 6 may go on
      // into 4 or 5.
      {{3, 1}, "MURLA_B_6", {Goto, PutUp, Stamp, Hold}, {3, 2}, {60}},
      {{3, 2}, "MURLA_B_5", {Reseed, Cue, Load, Goto, Picture, Stamp, Hold, Branch}, {3, 3}, kSceneHold,
       {0, 2, {{0, 7}}}, {6, {{0, 0, {4, 1}}, {1, 1, {5, 1}}}}},
      {{3, 3}, "MURLA_B_6", {Goto, PutUp, Stamp, Hold}, {0, 1}, {60}},

      // 4: narrowed eyes, then a blank look; back through animation 3.
      {{4, 1}, "MURLA_B_7", {Cue, Goto, PutUp, Stamp, Hold}, {4, 2}, {100}, {0, 3, {{2, 7}}}},
      {{4, 2}, "MURLA_B_8", {Cue, Load, Goto, Picture, Stamp, Hold}, {4, 3}, kSceneHold, {3}},
      {{4, 3}, "MURLA_B_7", {Goto, PutUp, Stamp, Hold}, {3, 3}, {60}},

      // 5: a startle with a flickering flash mark; back through animation 3.
      {{5, 1}, "MURLA_B_9", {Goto, PutUp, Cue, Stamp, Hold}, {5, 2}, {100}, {0, 5, {{0, 1}, {1, 6}}}},
      {{5, 2}, "MURLA_B_10", {Cue, Load, Goto, Picture, Stamp, Hold}, {5, 3}, {100}, {4}},
      {{5, 3}, "MURLA_B_11", {Load, Goto, Picture, Stamp, Hold}, {5, 4}, {100}},
      {{5, 4}, "MURLA_B_10", {Load, Goto, Picture, Stamp, Hold}, {5, 5}, {100}},
      {{5, 5}, "MURLA_B_11", {Load, Goto, Picture, Stamp, Hold}, {5, 6}, {100}},
      {{5, 6}, "MURLA_B_10", {Load, Goto, Picture, Stamp, Hold}, {5, 7}, kSceneHold},
      {{5, 7}, "MURLA_B_7", {Goto, PutUp, Stamp, Hold}, {3, 3}, {60}},
  };
  for (const Row& row : kScript) {
    if (row.step.animation == animation && row.step.phase == phase) return &row;
  }
  return nullptr;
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
  const Row* row = FindRow(FAnimation, FPhase);
  if (row == nullptr) return false;
  if (TicksSince(platform_.GetTickCount(), FFrameTick) <= FFrameDelay) return false;

  // Holds the frame; whether the hold came out long.
  const auto hold = [this](const HoldTime& h) {
    if (h.longOf != 0) {
      const bool isLong = Draw(h.longOf) == h.longAt;
      Hold(isLong ? h.longMs : h.ms);
      return isLong;
    }
    Hold(h.spread != 0 ? h.ms + static_cast<std::uint32_t>(Draw(h.spread)) : h.ms);
    return false;
  };
  const auto cue = [this](const CueChoice& c) {
    if (c.of == 0) {
      if (c.fixed != 0) PlaySoundCue(c.fixed);
      return;
    }
    const std::int32_t value = Draw(c.of);
    for (const CueChoice::Pick& pick : c.picks) {
      if (pick.cue != 0 && pick.value == value) {
        PlaySoundCue(pick.cue);
        return;
      }
    }
  };
  const auto branch = [this](const Branching& b) {
    const std::int32_t value = Draw(b.of);
    for (const Branching::Way& way : b.ways) {
      if (way.to.phase != 0 && way.low <= value && value <= way.high) {
        FAnimation = way.to.animation;
        FPhase = way.to.phase;
        return;
      }
    }
  };

  bool heldLong = false;
  for (const Op op : row->ops) {
    switch (op) {
      case Op::End: return true;
      case Op::Goto:
        FAnimation = row->next.animation;
        FPhase = row->next.phase;
        break;
      case Op::PutUp: PutUpFrame(row->frame); break;
      case Op::Load: LoadFrame(row->frame); break;
      case Op::Picture: DrawFrame(0, 0); break;
      case Op::Cue: cue(row->cue); break;
      case Op::CueIfLong:
        if (heldLong) cue(row->cue);
        break;
      case Op::Stamp: Stamp(); break;
      case Op::Hold: heldLong = hold(row->hold); break;
      case Op::Reseed: Reseed(); break;
      case Op::Branch: branch(row->branch); break;
    }
  }
  return true;
}

void TForm1::PlaySoundCue(std::int32_t number) {
  if (!FSoundsEnabled) return;
  const std::string name = "MURLE_SOUND_" + std::to_string(number);
  if (!platform_.PlaySoundResource(name)) throw Exception("Ресурс \"" + name + "\" не найден!");
}

}  // namespace murla
