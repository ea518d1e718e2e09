// A month on a busy desktop, compressed: windows come and go under the
// mascot, the cursor wanders, the switches flip, frames and clips fail now and
// then, the tick counter wraps, and the mascot's invariants hold all along.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "engine/exceptions.h"
#include "mascot_fixture.h"

namespace murla::test {
namespace {

// The desktop draws real random numbers for the script.
struct SoakDesk : sim::SimDesktop {
  std::mt19937 rng{20261215};
  std::int32_t Uniform(std::int32_t n) override {
    drawRanges.push_back(n);
    return std::uniform_int_distribution<std::int32_t>(0, n - 1)(rng);
  }
  int Roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool Chance(int permille) { return Roll(1000) < permille; }
};

bool InScriptTable(std::int32_t animation, std::int32_t phase) {
  if (animation < 0 || animation > 5) return false;
  return phase >= 1 && phase <= (animation == 5 ? 7 : 3);
}

// FNV-1a, 64 bits, over a sequence of lines, each ended by a newline.
struct Digest {
  std::uint64_t value = 14695981039346656037ull;
  void Add(const std::string& line) {
    for (const char c : line + "\n") {
      value ^= static_cast<unsigned char>(c);
      value *= 1099511628211ull;
    }
  }
};

class Soak {
 public:
  SoakDesk desk;
  TForm1 form{desk, desk};
  std::set<std::string> catalogue{sim::FrameNames().begin(), sim::FrameNames().end()};
  TRect expectedPerch;  // the last rectangle read of the previous perch
  int ticks = 0, errors = 0, frames = 0;
  std::uint32_t slowestTick = 0;
  // Everything the mascot did all month, in order: the desktop's log of
  // frames, pictures, sounds, moves and window changes, the range of every
  // draw, every re-seed and every error shown.
  Digest digest;
  int reseedsSeen = 0;

  void Record() {
    for (const std::string& line : desk.log) digest.Add(line);
    for (const std::int32_t n : desk.drawRanges) digest.Add("draw " + std::to_string(n));
    for (; reseedsSeen < desk.reseeds; ++reseedsSeen) digest.Add("reseed");
    desk.log.clear();
    desk.drawRanges.clear();
  }

  void Churn() {
    auto& z = desk.zorder;
    const int others = static_cast<int>(z.size()) - 1;
    const auto pick = [&] { return z[1 + desk.Roll(static_cast<int>(z.size()) - 1)].handle; };
    if (others < 40 && (others < 3 || desk.Chance(20))) {
      static const WindowTraits styles[] = {sim::kTitled, sim::kSizable, sim::kBorderless, sim::kMaximised};
      const int x = desk.Roll(2400) - 400, y = desk.Roll(1400) - 200;
      desk.AddWindow(TRect{x, y, x + 20 + desk.Roll(1200), y + 20 + desk.Roll(900)}, styles[desk.Roll(4)],
                     !desk.Chance(150), desk.Chance(50) ? 0 : 1 + desk.Roll(others + 1));
    }
    if (others == 0) return;
    if (desk.Chance(15) && others > 1) desk.DestroyWindow(pick());
    if (desk.Chance(60)) {  // moved
      if (sim::FakeWindow* w = desk.Find(pick())) {
        const int dx = desk.Roll(81) - 40, dy = desk.Roll(81) - 40;
        w->rect = TRect{w->rect.Left + dx, w->rect.Top + dy, w->rect.Right + dx, w->rect.Bottom + dy};
      }
    }
    if (desk.Chance(20)) {  // restacked
      const WindowHandle h = pick();
      const sim::FakeWindow w = *desk.Find(h);
      desk.DestroyWindow(h);
      z.insert(z.begin() + 1 + desk.Roll(static_cast<int>(z.size())), w);
    }
    if (desk.Chance(15)) {  // hidden or shown
      sim::FakeWindow* w = desk.Find(pick());
      w->visible = !w->visible;
    }
    if (desk.Chance(5)) {  // minimised, where the system parks such windows
      sim::FakeWindow* w = desk.Find(pick());
      w->rect = TRect{-32000, -32000, -31840, -31972};
    }
  }

  void Wander() {
    if (desk.Chance(100)) {
      // Half the time onto the window, often onto the figure itself.
      desk.cursor = desk.Chance(500) ? TPoint{form.Left() + 10 + desk.Roll(40), form.Top() + 20 + desk.Roll(170)}
                                     : TPoint{desk.Roll(1920), desk.Roll(1080)};
    }
  }

  void Faults() {
    if (desk.Chance(2)) desk.frames.erase(sim::FrameNames()[desk.Roll(14)]);
    if (desk.Chance(20) && desk.frames.size() < 14) {
      for (std::size_t i = 0; i < sim::FrameNames().size(); ++i) {
        const std::string& name = sim::FrameNames()[i];
        if (!desk.frames.count(name)) desk.frames[name] = sim::MakeTestFrame(static_cast<std::uint8_t>(10 + 10 * i));
      }
    }
    if (desk.Chance(2)) desk.sounds.erase("MURLE_SOUND_" + std::to_string(1 + desk.Roll(7)));
    if (desk.Chance(20)) {
      for (int i = 1; i <= 7; ++i) desk.sounds.insert("MURLE_SOUND_" + std::to_string(i));
    }
    if (desk.Chance(1)) {
      if (desk.readOnly.empty()) {
        desk.readOnly.insert(Seam(form).FSettings()->FileName());
      } else {
        desk.readOnly.clear();
      }
    }
  }

  // Runs the command as the application does: an error goes to the error box.
  template <typename F>
  void Guarded(F&& f) {
    try {
      f();
    } catch (const Exception& e) {
      ++errors;
      Record();
      digest.Add("error " + e.Message());
    }
  }

  void Tick() {
    // A window destroyed under the walk, now and then.
    desk.onStep = [this](WindowHandle from) {
      if (from != desk.mascot && from != kNoWindow && desk.Chance(2)) desk.DestroyWindow(from);
    };
    const WindowHandle previous = Seam(form).FPerchWnd();
    const TickCount before = desk.now;
    const std::size_t loaded = desk.framesLoaded.size();
    Guarded([&] { form.Timer1Timer(); });
    Record();
    ++ticks;
    slowestTick = std::max(slowestTick, TicksSince(desk.now, before));
    // The placement comes from the previous perch's last readable rectangle.
    if (const sim::FakeWindow* w = desk.Find(previous)) expectedPerch = w->rect;
    ASSERT_EQ(form.Left(), std::max(expectedPerch.Left, 0) + 30);
    ASSERT_EQ(form.Top(), expectedPerch.Top - 126);
    ASSERT_TRUE(InScriptTable(Seam(form).FAnimation(), Seam(form).FPhase())) << Seam(form).FAnimation() << "," << Seam(form).FPhase();
    ASSERT_GE(form.AlphaBlendValue(), 50);
    for (std::size_t i = loaded; i < desk.framesLoaded.size(); ++i) {
      ASSERT_TRUE(catalogue.count(desk.framesLoaded[i])) << desk.framesLoaded[i];
      ++frames;
    }
    if (desk.framesLoaded.size() > 10000) desk.framesLoaded.clear();
    desk.soundLookups.clear();
    desk.soundsPlayed.clear();
    desk.log.clear();
    desk.moves.clear();
    desk.opacityCalls.clear();
    desk.drawRanges.clear();
    desk.keyQueries.clear();
  }
};

TEST(Soak, AMonthOnABusyDesktop) {
  Soak s;
  // The counter starts a day short of the wrap. Every simulated hour brings
  // some twenty seconds of busy ticking; once, the machine sleeps for 25 days, so
  // the counter wraps twice.
  s.desk.now = 0xFFFFFFFFu - 24u * 3600u * 1000u;
  s.form.FormCreate();
  s.form.HandleCreated();
  int wraps = 0;
  for (int hour = 0; hour < 30 * 24; ++hour) {
    for (int i = 0; i < 2000; ++i) {
      s.Churn();
      s.Wander();
      s.Faults();
      if (s.desk.Chance(1)) s.Guarded([&] { s.form.N1Click(); });
      if (s.desk.Chance(1)) s.Guarded([&] { s.form.N4Click(); });
      const TickCount before = s.desk.now;
      s.desk.now += 1 + s.desk.Roll(20);
      if (s.desk.now < before) ++wraps;
      s.Tick();
      if (::testing::Test::HasFatalFailure()) return;
    }
    const TickCount before = s.desk.now;
    s.desk.now += (hour == 400 ? 25u * 24u : 1u) * 3600u * 1000u;
    if (s.desk.now < before) ++wraps;
  }
  EXPECT_EQ(wraps, 2);
  EXPECT_LE(s.slowestTick, 61u + 1u) << "the walk's limit bounds every tick";
  // Some four hours of ticking in all: a frame every few seconds at least.
  EXPECT_GT(s.frames, 5000);
  EXPECT_GT(s.errors, 0) << "the faults were met";
  std::printf("soak: %d ticks, %d frames, %d errors shown, slowest tick %u ms, digest %016llx\n", s.ticks,
              s.frames, s.errors, s.slowestTick, static_cast<unsigned long long>(s.digest.value));
  // The month as the mascot has always lived it: a change to what it does,
  // or to the order in which it does it, changes this digest.
  EXPECT_EQ(s.digest.value, 0xfa8ba84e9f758f38ull);
}

}  // namespace
}  // namespace murla::test
