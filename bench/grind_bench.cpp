// The hero grinding: one frame (two hero steps) on a 200-point closed rail with camera keys on
// every fifth point, gathering the 8 gates, 16 switches and 32 bombs of the lock beside it every
// step. Goal: under 1 percent of the 33.3 ms frame (counter frame_%).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "CORE/Player/grind.h"
#include "ENGINE/controller.h"
#include "MOBYS/GrindrailController/grindrail_test_world.h"
#include "bench/frame_share.h"

namespace {

constexpr int kPoints = 200, kGates = 8, kSwitches = 16, kBombs = 32;

void BM_GrindFrame(benchmark::State& state) {
  grindtest::World w(1, kGates, kSwitches, kBombs, 2);
  // The grind sweep gathers mobys of kind 4 only.
  w.gates_->kind = w.switches_->kind = 4;
  // A closed circle of radius 30, five values a point, a key on every fifth.
  std::vector<VEC4> points(kPoints);
  std::vector<float> extra(kPoints + 1 + kPoints * 5, 0.0f);
  float total = 0.0f;
  for (int i = 0; i < kPoints; ++i) {
    const float a = 6.2831853f * float(i) / float(kPoints - 1);
    points[i] = {30.0f * std::sin(a), 0.0f, 30.0f * std::cos(a), 0.0f};
  }
  points[kPoints - 1] = points[0];
  for (int i = 0; i + 1 < kPoints; ++i) {
    const float dx = points[i + 1].x - points[i].x, dz = points[i + 1].z - points[i].z;
    extra[i] = std::sqrt(dx * dx + dz * dz);
    total += extra[i];
    if (i % 5 == 0) extra[kPoints + 1 + i * 5 + 1] = 8.0f + float(i % 3);
  }
  extra[kPoints] = total;
  BogCurve curve{};
  curve.points = points.data();
  curve.extra = extra.data();
  curve.pointCount = kPoints;
  curve.valuesPerPoint = 5;
  Moby* c = w.Controller(0);
  MobyTestWorld::Place(c, 0xC0, 0, 0, 0);
  auto* pv = static_cast<GrindrailControllerPvars*>(c->pvars);
  pv->path = pv->secPaths[GRINDRAIL_RESERVED_PATH] = &curve;
  pv->grindrailSp = 0.2f;
  pv->camDefaultLookLead = pv->camDefaultDist = pv->camDefaultHeight = -1000.0f;
  *GrindrailController_Box(c) = {{0, 0, 0}, {40, 10, 40}};
  // The pieces in a cluster beside the rail.
  for (int i = 0; i < kGates; ++i) MobyTestWorld::Place(w.Gate(i), 0x1000 + i, 40.0f + float(i % 4), 0, float(i / 4));
  for (int i = 0; i < kSwitches; ++i) {
    MobyTestWorld::Place(w.Switch(i), 0x2000 + i, 40.0f + float(i % 4), 0.5f, 2.0f + float(i / 4));
    auto* p = static_cast<GrindrailSwitchPvars*>(w.Switch(i)->pvars);
    p->gate = w.Gate(i / 2);
    p->gateMember = i % 2;
  }
  for (int i = 0; i < kBombs; ++i)
    MobyTestWorld::Place(w.Bomb(i), 0x3000 + i, 38.0f + float(i % 8), 0.5f, -2.0f + float(i / 8));
  w.BuildGrid();
  grindtest::World::Actors();
  GrindrailBomb_TypeLoad(w.bombs_);
  for (int i = 0; i < kGates; ++i) GrindrailGate_Init(w.Gate(i));
  for (int i = 0; i < kSwitches; ++i) GrindrailSwitch_Init(w.Switch(i));
  for (int i = 0; i < kBombs; ++i) GrindrailBomb_Init(w.Bomb(i));
  const VEC3 centre{42, 0, 1}, half{10, 10, 10};
  GrindrailGate_CollectOnSegment(&centre, &half);
  GrindrailSwitch_CollectOnSegment(&centre, &half);
  GrindrailBomb_CollectOnSegment(&centre, &half);

  heroObject = Player{};
  heroObject.matrix.m[0] = heroObject.matrix.m[5] = heroObject.matrix.m[10] = heroObject.matrix.m[15] = 1.0f;
  heroObject.matrix.m[14] = 30.0f;
  heroObject.health = heroObject.maxHealth = 100.0f;
  heroObject.weapon.current = 1;
  heroObject.armor[4] = w.Plain(1);
  heroObject.cameraLift = 1.0f;
  heroObject.heroMoby = nullptr;
  CONTROLLER_SetEnabledMask(0xFFFFFFFF);
  GRIND_Init(&heroObject);
  GRIND_Reset(&heroObject);
  GRIND_Block(&heroObject)->grindRail = c;
  heroObject.state = 55;
  GRIND_EnterState(&heroObject);
  GrindGathered got{};
  BENCH_MeasureFrameShare(state, [&] {
    for (int s = 0; s < 2; ++s) {
      GRIND_UpdateState(&heroObject);
      GRIND_GatherObjects(&got, &centre, 6.0f);
    }
  });
  state.counters["gates"] = double(got.gateCount);
  state.counters["switches"] = double(got.switchCount);
  state.counters["bombs"] = double(got.bombCount);
  ACTOR_ResetPools();
}
BENCHMARK(BM_GrindFrame);

}  // namespace

