// One frame of 17 enemy controllers of 12 nurses each, all attacking one hero target on the demo
// level's collision: each controller ranks its attackers, rings them round the hero, updates its
// members (walking, turning, slapping), pushes them apart, out of the world and out of the hero.
// The goal: under 5 percent of the 33.3 ms frame on one core (counter frame_pct).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "CORE/hero_target.h"
#include "ENGINE/demo_test_world.h"
#include "ENGINE/moby_test_world.h"
#include "MOBYS/BustyNurse/BustyNurse.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/levelobject_test_world.h"

namespace {

constexpr uint32_t kControllers = 17;
constexpr uint32_t kMembers = 12;

void BM_EnemyControllers(benchmark::State& state) {
  demoworld::DemoWorld demo;
  std::string error;
  if (!demo.Load(&error)) return state.SkipWithError(error.c_str());
  MobyTestWorld world(2, kControllers * (kMembers + 1), sizeof(EnemyControllerState), 1024);
  MobyType* ctlType = world.AddType(&EnemyController_Class, kControllers);
  MobyType* nurseType = world.AddType(&BustyNurse_Class, kControllers * kMembers, MOBY_KIND_ENEMY);
  TriggerVolume* yard = world.AddData<TriggerVolume>();
  lotest::MakeBox(yard, {0, 8, 0}, {64, 16, 64});
  world.Install();
  lotest::PlaceHero(0, 0, 0);
  for (uint32_t c = 0; c < kControllers; ++c) {
    Moby* ctl = &ctlType->instances[c];
    MobyTestWorld::Place(ctl, 0x1000 + c);
    auto* p = static_cast<EnemyControllerPvars*>(ctl->pvars);
    std::memset(p, 0, sizeof *p);
    p->updateArea = reinterpret_cast<TriggerVolume*>(uintptr_t(world.OffsetOf(yard)));
    p->firstWaveDist = 2.5f;
    p->secondWaveDist = 5.0f;
    p->attackingMax = 3;
    p->envColl = 1;
    EnemyController_FixLinks(ctl);
    if (!EnemyController_Init(ctl)) return state.SkipWithError("a controller was refused");
    // Each group starts on its own spot of a circle round the hero.
    const float a = 6.2831853f * float(c) / kControllers;
    for (uint32_t i = 0; i < kMembers; ++i) {
      Moby* n = &nurseType->instances[c * kMembers + i];
      MobyTestWorld::Place(n, 0x2000 + c * kMembers + i, 20.0f * std::cos(a) + float(i % 4) - 1.5f, 0.0f,
                           20.0f * std::sin(a) + float(i / 4) - 1.0f);
      auto* np = static_cast<BustyNursePvars*>(n->pvars);
      std::memset(np, 0, sizeof *np);
      np->controller = reinterpret_cast<Moby*>(uintptr_t(world.OffsetOf(ctl)));
      np->detect = reinterpret_cast<TriggerVolume*>(uintptr_t(world.OffsetOf(yard)));
      if (!BustyNurse_Init(n)) return state.SkipWithError("a nurse was refused");
    }
  }
  auto frame = [&] {
    for (uint32_t c = 0; c < kControllers; ++c) EnemyController_Update(&ctlType->instances[c], 1.0f / 30.0f);
  };
  // Into the attack: the groups walk up and stand on their rings.
  for (int f = 0; f < 300; ++f) frame();
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  uint32_t attacking = 0;
  for (uint32_t i = 0; i < kControllers * kMembers; ++i) attacking += nurseType->instances[i].state == BUSTYNURSE_ATTACK;
  state.counters["attacking"] = attacking;
  state.counters["frame_pct"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
}
BENCHMARK(BM_EnemyControllers);

}  // namespace
