// One frame of 200 enemies in 17 enemy controllers on the demo level's collision, all fighting
// one hero target: 100 heavy torsos strafing and firing rockets, 50 sentry turrets firing
// volleys, 50 nurses walking up and slapping, with the rockets and shots in flight. The goal:
// under 8 percent of the 33.3 ms frame on one core (counter frame_pct).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "CORE/gamestate_block.h"
#include "CORE/hero_target.h"
#include "ENGINE/demo_test_world.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_test_world.h"
#include "MOBYS/BustyNurse/BustyNurse.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/HeavyTorso01/HeavyTorso01.h"
#include "MOBYS/SentryTurret01/SentryTurret01.h"
#include "MOBYS/SentryTurret01Shot/SentryTurret01Shot.h"
#include "MOBYS/TorsoRocket/TorsoRocket.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/error_capture.h"

namespace {

constexpr uint32_t kControllers = 17;
// 200 members shared in turn by 17 controllers make uneven groups: 200 = 11 x 17 + 13, so
// controllers 0 to 12 get 12 members and 13 to 16 get 11.
constexpr uint32_t kTorsos = 100, kTurrets = 50, kNurses = 50;
constexpr uint32_t kRockets = 64, kShots = 160;

// The result is the offset that OffsetOf gives for p, only typed as a pointer, to be stored in a
// link field of the pvars. It must not be dereferenced here.
template <class L>
L LinkTo(MobyTestWorld& w, const void* p) {
  return reinterpret_cast<L>(uintptr_t(w.OffsetOf(p)));
}

// Setup runs from the outside in: collision, state block, types, hero, then the controllers before
// the members whose links name them. A failed load or a refused object skips the benchmark, so a
// smaller fight is not timed.
void BM_Enemies(benchmark::State& state) {
  demoworld::DemoWorld demo;
  std::string error;
  if (!demo.Load(&error)) return state.SkipWithError(error.c_str());
  auto block = std::make_unique<GameStateBlock>();
  std::memset(block.get(), 0, sizeof *block);
  GS_Attach(block.get(), 0);
  // The first two arguments must keep up with the AddType calls below: six types, and 17 + 200 +
  // 224 = 441 instances in all.
  MobyTestWorld world(6, kControllers + kTorsos + kTurrets + kNurses + kRockets + kShots,
                      sizeof(EnemyControllerState), 1024);
  MobyType* ctlType = world.AddType(&EnemyController_Class, kControllers);
  MobyType* torsoType = world.AddType(&HeavyTorso01_Class, kTorsos, MOBY_KIND_ENEMY);
  MobyType* turretType = world.AddType(&SentryTurret01_Class, kTurrets, MOBY_KIND_ENEMY);
  MobyType* nurseType = world.AddType(&BustyNurse_Class, kNurses, MOBY_KIND_ENEMY);
  MobyType* rocketType = world.AddType(&TorsoRocket_Class, kRockets);
  MobyType* shotType = world.AddType(&SentryTurret01Shot_Class, kShots, 0, 0);
  rocketType->name = SIG_CalcCaseInsensitiveSignature("TorsoRocket");
  rocketType->forms[0].name = TORSOROCKET_FORM;
  shotType->name = SIG_CalcCaseInsensitiveSignature("SentryTurret01Shot");
  TriggerVolume* yard = world.AddData<TriggerVolume>();
  lotest::MakeBox(yard, {0, 8, 0}, {64, 16, 64});
  world.Install();
  lotest::PlaceHero(0, 0, 0);
  ErrCapture quiet;  // full reserves and the like
  Moby* ctl[kControllers];
  for (uint32_t c = 0; c < kControllers; ++c) {
    ctl[c] = &ctlType->instances[c];
    // Controllers take numbers from 0x1000 and members from 0x2000, so the two ranges stay apart
    // (0x1000 to 0x1010, 0x2000 to 0x20C7).
    MobyTestWorld::Place(ctl[c], 0x1000 + c);
    auto* p = static_cast<EnemyControllerPvars*>(ctl[c]->pvars);
    std::memset(p, 0, sizeof *p);
    p->updateArea = LinkTo<TriggerLink>(world, yard);
    p->firstWaveDist = 3.0f;
    p->secondWaveDist = 6.0f;
    p->attackingMax = 3;
    p->envColl = 1;
    // Needs updateArea already stored as an offset, and comes before Init.
    EnemyController_FixLinks(ctl[c]);
    if (!EnemyController_Init(ctl[c])) return state.SkipWithError("a controller was refused");
  }
  // Member i of each kind joins controller (running count) mod 17, on a ring round the hero.
  uint32_t member = 0;
  // The count runs on through all three kinds, so they share one ring and one round of
  // controllers. The first turret is member 100: a is half a turn, which puts it at about (-14, 0,
  // 0), and 100 mod 17 gives it controller 15.
  auto place = [&](Moby* m) {
    const float a = 6.2831853f * float(member) / float(kTorsos + kTurrets + kNurses);
    MobyTestWorld::Place(m, 0x2000 + member, 14.0f * std::cos(a), 0.0f, 14.0f * std::sin(a));
    // The increment comes last, so angle, number and controller all use the same count.
    return ctl[member++ % kControllers];
  };
  for (uint32_t i = 0; i < kTorsos; ++i) {
    Moby* m = &torsoType->instances[i];
    Moby* c = place(m);
    auto* p = static_cast<HeavyTorso01Pvars*>(m->pvars);
    std::memset(p, 0, sizeof *p);
    p->controller = LinkTo<MobyLink>(world, c);
    p->detect = LinkTo<TriggerLink>(world, yard);
    // Far beyond the ring's radius of 14, so distance does not keep a torso from being alerted.
    p->alertRadius = 200.0f;
    if (HeavyTorso01_Init(m) != 1) return state.SkipWithError("a torso was refused");
  }
  for (uint32_t i = 0; i < kTurrets; ++i) {
    Moby* m = &turretType->instances[i];
    Moby* c = place(m);
    auto* p = static_cast<SentryTurret01Pvars*>(m->pvars);
    std::memset(p, 0, sizeof *p);
    p->enemyController = LinkTo<MobyLink>(world, c);
    p->detect = LinkTo<TriggerLink>(world, yard);
    if (SentryTurret01_Init(m) != 1) return state.SkipWithError("a turret was refused");
    SentryTurret01_Update(m, 1.0f / 30.0f);
    SentryTurret01_WaveStart(m);
  }
  for (uint32_t i = 0; i < kNurses; ++i) {
    Moby* m = &nurseType->instances[i];
    Moby* c = place(m);
    auto* p = static_cast<BustyNursePvars*>(m->pvars);
    std::memset(p, 0, sizeof *p);
    p->controller = LinkTo<MobyLink>(world, c);
    p->detect = LinkTo<TriggerLink>(world, yard);
    if (!BustyNurse_Init(m)) return state.SkipWithError("a nurse was refused");
  }
  // Follows the placing and precedes the first MOBY_UpdateAll. The rocket and shot types are
  // included although nothing of theirs has been placed.
  for (MobyType* t : {ctlType, torsoType, turretType, nurseType, rocketType, shotType}) MOBY_RecountType(t);
  auto frame = [&] { MOBY_UpdateAll(1.0f / 30.0f); };
  // Into the fight: the torsos alert and strafe, the turrets wake, rockets and shots fly.
  for (int f = 0; f < 150; ++f) frame();
  double seconds = 0.0;
  // Every iteration steps the same world on by 1/30 s, so the mean covers successive frames of one
  // fight, not one frame repeated.
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // A snapshot after the last timed frame, not an average. Low counts tell that the time was
  // measured on a fight that had died down.
  uint32_t fighting = 0, firing = 0, flying = 0;
  for (uint32_t i = 0; i < kTorsos; ++i) fighting += torsoType->instances[i].state == HEAVY_TORSO01_FIGHT;
  for (uint32_t i = 0; i < kTurrets; ++i) firing += turretType->instances[i].state == SENTRY_TURRET01_FIRE;
  for (uint32_t i = 0; i < kRockets; ++i) flying += (rocketType->instances[i].flags & MOBY_FLAG_ACTIVE) != 0;
  for (uint32_t i = 0; i < kShots; ++i) flying += (shotType->instances[i].flags & MOBY_FLAG_ACTIVE) != 0;
  state.counters["torsos_fighting"] = fighting;
  state.counters["turrets_firing"] = firing;
  state.counters["in_flight"] = flying;
  // Mean seconds a frame over the frame's length: a mean of 2 ms gives 100 x 0.002 x 30 = 6
  // percent.
  state.counters["frame_pct"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
  GS_Attach(nullptr, 0);
}
// The library may call the function several times to settle the iteration count, and each call
// builds the world and runs the 150 lead-in frames again, untimed.
BENCHMARK(BM_Enemies);

}  // namespace
