// One frame of the level-6 robots on the demo level's collision: 24 robot heads chasing one hero
// target, 8 medic bots keeping their beams on the shields of 8 sleeping sentry turrets, and the
// manned medic turret aiming among its 8 heads. The goal: under 3 percent of the 33.3 ms frame on
// one core (counter frame_%).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "CORE/gamestate_block.h"
#include "CORE/hero_target.h"
#include "ENGINE/demo_test_world.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_test_world.h"
#include "ENGINE/par.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/Lvl06MedicTurret/Lvl06MedicTurret.h"
#include "MOBYS/MedicBot/MedicBot.h"
#include "MOBYS/MedicBotShield/MedicBotShield.h"
#include "MOBYS/SentryTurret01/SentryTurret01.h"
#include "MOBYS/TMRobotHeadC/TMRobotHeadC.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error_capture.h"

namespace {

// Builds a small moby world by hand on the demo level, runs it until the robots are busy with each
// other and then times MOBY_UpdateAll. Types and data are added first, then the world is
// installed, and after that the instances are placed, their pvars filled and their Init functions
// run; a refusal ends the benchmark with an error. Controllers 0 and 1 share the chasing heads,
// while controller 2 serves the medics and the manned turret. The counters at the end show whether
// the load was still there.
constexpr uint32_t kControllers = 3;
constexpr uint32_t kHeads = 24, kTurretHeads = 8, kMedics = 8;

template <class L>
L LinkTo(MobyTestWorld& w, const void* p) {
  // Yields an offset into the world's memory dressed up as a pointer, so the result must not be
  // dereferenced before the link has been resolved.
  return reinterpret_cast<L>(uintptr_t(w.OffsetOf(p)));
}

// Keeps the curve and its points in one allocation, so the pointer from one to the other stays
// good as long as the world does.
struct Seat {
  BogCurve curve;
  VEC4 points[2];
};

void BM_HeadsMedics(benchmark::State& state) {
  demoworld::DemoWorld demo;
  std::string error;
  // The demo level is found from the build folder; run from the project root, step into it.
  if (!demo.Load(&error) && (chdir("build/default") != 0 || !demo.Load(&error)))
    return state.SkipWithError(error.c_str());
  // Starts from empty particle memory, whatever an earlier benchmark in the same program left
  // behind.
  PAR_Shutdown();
  PAR_ClearMemoryRequest();
  PAR_RequestMemory(0x40000);
  PAR_AllocateMemory();
  auto block = std::make_unique<GameStateBlock>();
  std::memset(block.get(), 0, sizeof *block);
  GS_Attach(block.get(), 0);
  // The second argument comes to 3 + 24 + 8 + 32 + 1 = 68, above the 60 instances the AddType
  // calls ask for; raise it along with any new type.
  MobyTestWorld world(7, kControllers + kHeads + kTurretHeads + 2 * kMedics * 2 + 1, 400, 1024);
  MobyType* ctlType = world.AddType(&EnemyController_Class, kControllers);
  // One type holds both groups: instances 0 to 23 chase the hero and 24 to 31 belong to the
  // turret. Loops over either group depend on that split.
  MobyType* headType = world.AddType(&TMRobotHeadC_Class, kHeads + kTurretHeads, MOBY_KIND_ENEMY);
  MobyType* medicType = world.AddType(&MedicBot_Class, kMedics, MOBY_KIND_ENEMY);
  MobyType* patientType = world.AddType(&SentryTurret01_Class, kMedics, MOBY_KIND_ENEMY);
  MobyType* shieldType = world.AddType(&MedicBotShield_Class, kMedics);
  MobyType* mannedType = world.AddType(&Lvl06MedicTurret_Class, 1);
  headType->name = SIG_CalcCaseInsensitiveSignature("TMRobotHeadC");
  patientType->name = SIG_CalcCaseInsensitiveSignature("SentryTurret01");
  shieldType->name = MEDICBOT_SHIELD_TYPE;
  shieldType->forms[0].name = MEDICBOT_SHIELD_TYPE;
  // The one box serves as update, detection and restriction area for the robots, so its size
  // decides whether they act at all.
  TriggerVolume* yard = world.AddData<TriggerVolume>();
  lotest::MakeBox(yard, {0, 8, 0}, {64, 16, 64});
  Seat* seat = world.AddData<Seat>();
  seat->curve.points = seat->points;
  seat->curve.pointCount = 2;
  seat->points[0] = {0, 0, -1, 0};
  seat->points[1] = {0, 0, -2, 0};
  world.Install();
  lotest::PlaceHero(0, 0, 0);
  ErrCapture quiet;
  MedicBotShield_TypeLoad(shieldType);
  Moby* ctl[kControllers];
  for (uint32_t c = 0; c < kControllers; ++c) {
    ctl[c] = &ctlType->instances[c];
    // Controllers, heads, patients, medics and the turret get ids from separate ranges (0x1000,
    // 0x2000, 0x3000, 0x3100, 0x4000), so kMedics can grow to 256 before patients run into medics.
    MobyTestWorld::Place(ctl[c], 0x1000 + c);
    auto* p = static_cast<EnemyControllerPvars*>(ctl[c]->pvars);
    std::memset(p, 0, sizeof *p);
    p->updateArea = LinkTo<TriggerLink>(world, yard);
    p->firstWaveDist = 3.0f;
    p->secondWaveDist = 6.0f;
    p->attackingMax = 3;
    // updateArea was stored as an offset, so the links are fixed before Init runs.
    EnemyController_FixLinks(ctl[c]);
    if (!EnemyController_Init(ctl[c])) return state.SkipWithError("a controller was refused");
  }
  for (uint32_t i = 0; i < kHeads; ++i) {
    Moby* m = &headType->instances[i];
    // Spreads the heads evenly on a circle of radius 12 round the hero, 15 degrees apart: head 6
    // stands at about (0, 12).
    const float a = 6.2831853f * float(i) / float(kHeads);
    MobyTestWorld::Place(m, 0x2000 + i, 12.0f * std::cos(a), 0.0f, 12.0f * std::sin(a));
    auto* p = static_cast<TMRobotHeadCPvars*>(m->pvars);
    std::memset(p, 0, sizeof *p);
    // Alternates between the first two controllers, 12 heads each. Unlike the medics' fields,
    // these take real pointers and not LinkTo offsets.
    p->controller = ctl[i % 2];
    p->detectArea = yard;
    p->autoDetectArea = yard;
    p->alertRadius = 20.0f;
    if (TMRobotHeadC_Init(m) != 1) return state.SkipWithError("a head was refused");
  }
  for (uint32_t i = 0; i < kMedics; ++i) {
    Moby* patient = &patientType->instances[i];
    // The half step puts the patients at 22.5, 67.5 degrees and so on. Each medic stands at the
    // same angle 3 units further out, at 23 against 20, and so starts beside its own patient.
    const float a = 6.2831853f * (float(i) + 0.5f) / float(kMedics);
    MobyTestWorld::Place(patient, 0x3000 + i, 20.0f * std::cos(a), 0.0f, 20.0f * std::sin(a));
    patient->state = SENTRY_TURRET01_DORMANT;
    Moby* m = &medicType->instances[i];
    MobyTestWorld::Place(m, 0x3100 + i, 23.0f * std::cos(a), 0.0f, 23.0f * std::sin(a));
    // Set before MedicBot_Init, which therefore runs with the healing state already in place.
    m->state = MEDICBOT_INIT_HEAL;
    auto* p = static_cast<MedicBotPvars*>(m->pvars);
    std::memset(p, 0, sizeof *p);
    p->controller = LinkTo<MobyLink>(world, ctl[2]);
    p->detect = LinkTo<TriggerLink>(world, yard);
    p->autoDetectArea = LinkTo<TriggerLink>(world, yard);
    p->patient = LinkTo<MobyLink>(world, patient);
    if (MedicBot_Init(m) != 1) return state.SkipWithError("a medic was refused");
  }
  Moby* manned = &mannedType->instances[0];
  MobyTestWorld::Place(manned, 0x4000, 0, 0, 30);
  auto* tp = static_cast<Lvl06MedicTurretPvars*>(manned->pvars);
  std::memset(tp, 0, sizeof *tp);
  tp->detect = LinkTo<TriggerLink>(world, yard);
  tp->restrict = LinkTo<TriggerLink>(world, yard);
  tp->controller = LinkTo<MobyLink>(world, ctl[2]);
  tp->gadwickCurve = LinkTo<CurveLink>(world, &seat->curve);
  tp->eventTime = 1.0e6f;
  tp->cpId = 5;
  if (Lvl06MedicTurret_Init(manned) != 1) return state.SkipWithError("the manned turret was refused");
  for (uint32_t i = 0; i < kTurretHeads; ++i) {
    Moby* h = &headType->instances[kHeads + i];
    MobyTestWorld::Place(h, 0);
    // Place gives no position here, so the matrix is written directly, before the head is started.
    // The eight heads stand in a row from x = -4 to 3, 10 units beyond the turret at z = 30.
    h->matrix.m[12] = -4.0f + float(i), h->matrix.m[14] = 40.0f;
    TMRobotHeadC_StartFromSpawner(h, ctl[1], yard, yard, nullptr, false);
    h->state = TMHEADC_IDLE;
    tp->pHeads[i] = h;
  }
  // Comes after pHeads is filled, so the turret has its heads before it begins to aim.
  Lvl06MedicTurret_SetState(manned, L6TURRET_ENTER);
  Lvl06MedicTurret_SetState(manned, L6TURRET_AIM);
  // Instances were placed and started by hand, so the types are recounted once the last one is in
  // and before the first update.
  for (MobyType* t : {ctlType, headType, medicType, patientType, shieldType, mannedType}) MOBY_RecountType(t);
  auto frame = [&] { MOBY_UpdateAll(1.0f / 30.0f); };
  // The heads alert and close in, the medics reach their patients and raise their shields.
  for (int f = 0; f < 150; ++f) frame();
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Taken after the last frame: 24 heads, 8 shielding medics and 8 shields mean the full load
  // lasted to the end, while lower values mean the timing covers less work.
  uint32_t heads = 0, shielding = 0, shields = 0;
  for (uint32_t i = 0; i < kHeads; ++i) heads += (headType->instances[i].flags & MOBY_FLAG_ACTIVE) != 0;
  for (uint32_t i = 0; i < kMedics; ++i) shielding += medicType->instances[i].state == MEDICBOT_HEAL;
  for (uint32_t i = 0; i < kMedics; ++i)
    shields += (shieldType->instances[i].flags & (MOBY_FLAG_ACTIVE | MOBY_FLAG_OWNER_UPDATES)) == MOBY_FLAG_ACTIVE;
  state.counters["heads"] = heads;
  state.counters["medics_shielding"] = shielding;
  state.counters["shields_up"] = shields;
  state.counters["turret_state"] = manned->state;
  // Mean seconds per frame over 1/30 s: 0.1 s in 100 iterations is 1 ms per frame, or 3 percent.
  // The test avoids dividing by zero when nothing ran.
  state.counters["frame_%"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
  // Detached while the block still exists; it is freed on return, and the game state would
  // otherwise keep pointing at it.
  GS_Attach(nullptr, 0);
}
BENCHMARK(BM_HeadsMedics);

}  // namespace
