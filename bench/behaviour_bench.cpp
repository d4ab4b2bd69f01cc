// One frame of the movement behaviours on the demo level's collision: 512 bouncing bodies on one
// budgeted cast ring and 100 walkers navigating the "patrol" curve. Bodies that come to rest are
// thrown again, so every frame carries flying, bouncing and settling bodies. The goal: under 2
// percent of the 33.3 ms frame (counter frame_%).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "ENGINE/behaviour_test_scene.h"
#include "ENGINE/demo_test_world.h"

namespace {

constexpr size_t kBodies = 512;
constexpr uint32_t kWalkers = 100;

int32_t PieceInit(Moby*) { return 1; }

VEC3 Spawn(size_t i) { return {-30.0f + float(i % 32) * 2.0f, 2.0f + float(i % 3), -40.0f + float(i / 32) * 2.0f}; }
VEC3 Throw(size_t i) {
  const float a = float(i) * 0.37f;
  return {0.04f * std::cos(a), 0.12f + 0.02f * float(i % 5), 0.04f * std::sin(a)};
}

void BM_BounceAndWalk(benchmark::State& state) {
  demoworld::DemoWorld demo;
  std::string error;
  if (!demo.Load(&error)) return state.SkipWithError(error.c_str());
  const NavCurve* patrol = demo.Curve("patrol");
  if (!patrol) return state.SkipWithError("the demo level has no patrol curve");
  MobyClass walker = scene::WalkerClass();
  walker.init = PieceInit;
  MobyTestWorld mobys(1, kWalkers, sizeof(scene::WalkerVars));
  MobyType* type = mobys.AddType(&walker, kWalkers);
  mobys.Install();
  for (uint32_t i = 0; i < kWalkers; ++i) scene::StartWalker(&type->instances[i], patrol, true);

  scene::BodyCrowd crowd(kBodies);
  for (size_t i = 0; i < kBodies; ++i) crowd.Throw(i, Spawn(i), Throw(i));
  // Into a steady mix of flying and settled bodies first.
  int32_t budget;
  for (int frame = 0; frame < 120; ++frame) crowd.Step(&budget);

  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < kBodies; ++i) {
      if (crowd.body(i).flags & LWPHYS_AT_REST) crowd.Throw(i, Spawn(i), Throw(i));
    }
    benchmark::DoNotOptimize(crowd.Step(&budget));
    for (uint32_t i = 0; i < kWalkers; ++i) {
      Moby* m = &type->instances[i];
      m->type->update(m, 1.0f / 30.0f);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["frame_%"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
}
BENCHMARK(BM_BounceAndWalk);

}  // namespace
