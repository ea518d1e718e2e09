// What a tick costs the engine itself, on the simulated desktop (the
// window-system calls cost nothing here; see bench/wine_cpu.sh for the real
// program under Wine).
#include <benchmark/benchmark.h>

#include "engine/form1.h"
#include "sim/sim_desktop.h"
#include "sim/form_seam.h"

namespace {

using murla::TForm1;
using murla::TRect;
using murla::sim::SimDesktop;

// A tick with nothing to do: the frame is held, fading is off.
void BM_IdleTick(benchmark::State& state) {
  SimDesktop desk;
  desk.AddWindow(TRect{100, 300, 900, 800});
  TForm1 form{desk, desk};
  form.FormCreate();
  form.HandleCreated();
  Seam(form).FFrameDelay() = 1'000'000;
  for (auto _ : state) {
    form.Timer1Timer();
  }
}
BENCHMARK(BM_IdleTick);

// A tick that puts up a new frame: load (a copy of the decoded frame here),
// fill and compose.
void BM_FrameTick(benchmark::State& state) {
  SimDesktop desk;
  desk.AddWindow(TRect{100, 300, 900, 800});
  TForm1 form{desk, desk};
  form.FormCreate();
  form.HandleCreated();
  for (auto _ : state) {
    Seam(form).FAnimation() = 0;
    Seam(form).FPhase() = 1;
    Seam(form).FFrameTick() = desk.now - 1000;
    form.Timer1Timer();
  }
}
BENCHMARK(BM_FrameTick);

// A perch search that passes 100 unsuitable windows before the perch.
void BM_PerchWalk100(benchmark::State& state) {
  SimDesktop desk;
  for (int i = 0; i < 100; ++i) desk.AddWindow(TRect{0, 0, 50, 50});
  desk.AddWindow(TRect{100, 300, 900, 800});
  TForm1 form{desk, desk};
  for (auto _ : state) {
    benchmark::DoNotOptimize(form.FindPerchWindow());
  }
}
BENCHMARK(BM_PerchWalk100);

}  // namespace

BENCHMARK_MAIN();
