// test-labels: grind hero faults
// The hero on grind rails: the rail table, the grab test, riding and wrapping on closed rails,
// leaving open ones, the jump, the camera keys and defaults, and the lock's beam states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "CORE/Player/firstperson.h"
#include "CORE/Player/grind.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/animation.h"
#include "ENGINE/controller.h"
#include "ENGINE/rendereffect.h"
#include "ENGINE/sound/sound.h"
#include "HUD/helpbox.h"
#include "MOBYS/GrindrailController/grindrail_test_world.h"
#include "SHARED/Collision/collision.h"
#include "tools/colwriter/colwriter.h"

namespace {

constexpr uint32_t kCross = 0x4000, kSquare = 0x8000;

// A curve as the level loader leaves it: points, the further block of segment lengths, the total
// and the per-point values.
struct TestCurve {
  BogCurve curve{};
  std::vector<VEC4> points;
  std::vector<float> extra;
  TestCurve(std::initializer_list<VEC3> pts, uint8_t values = 0) {
    for (const VEC3& p : pts) points.push_back({p.x, p.y, p.z, 12345.0f});  // w is no pointer
    const size_t n = points.size();
    extra.assign(n + 1 + n * values, 0.0f);
    float total = 0.0f;
    for (size_t i = 0; i + 1 < n; ++i) {
      const float dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y,
                  dz = points[i + 1].z - points[i].z;
      extra[i] = std::sqrt(dx * dx + dy * dy + dz * dz);
      total += extra[i];
    }
    extra[n] = total;
    curve.points = points.data();
    curve.extra = extra.data();
    curve.pointCount = uint16_t(n);
    curve.valuesPerPoint = values;
  }
  float* Values(int i) { return extra.data() + points.size() + 1 + i * curve.valuesPerPoint; }
};

// The surface types "Stone" and "Passable" (polygon flag 0x100) and the mesh, loaded from the pool
// as the level loader leaves them; null on a failure.
ColMesh* LoadCollision(const colw::Mesh& mesh) {
  std::vector<colw::Surface> surfaces(2);
  surfaces[0].name = "Stone";
  surfaces[1].name = "Passable", surfaces[1].flags = 0x100;
  std::vector<uint8_t> types, col;
  std::string error;
  if (!colw::WriteStd(surfaces, &types, &error) || !colw::WriteCol(mesh, colw::GridOptions{}, &col, &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  void* t = MEM_AllocAligned(64, uint32_t(types.size()), 0, "test", __LINE__);
  void* c = MEM_AllocAligned(64, uint32_t(col.size()), 0, "test", __LINE__);
  if (!t || !c) return nullptr;
  std::memcpy(t, types.data(), types.size());
  std::memcpy(c, col.data(), col.size());
  if (COL_Init(t, uint32_t(types.size())) != 1) return nullptr;
  return COL_LoadMesh(c, uint32_t(col.size()));
}

class Grind : public ::testing::Test {
 protected:
  Grind() : w_(2, 1, 1, 1, 2) {
    hero_ = Player{};
    heroObject = Player{};
    heroObject.heroMoby = w_.Plain(0);
    heroObject.matrix.m[0] = heroObject.matrix.m[5] = heroObject.matrix.m[10] = heroObject.matrix.m[15] = 1.0f;
    heroObject.health = heroObject.maxHealth = 100.0f;
    heroObject.requestedState = -1;
    heroObject.weapon.current = 1;
    heroObject.armor[4] = w_.Plain(1);  // feet armor: no boots change
    heroObject.cameraLift = 1.0f;
    CONTROLLER_SetEnabledMask(0xFFFFFFFF);
    GRIND_Init(&heroObject);
  }
  ~Grind() override {
    *GRIND_LockState() = {};
    CONTROLLER_SetEnabledMask(0);
  }
  GrindrailControllerPvars* Pv(int i) { return static_cast<GrindrailControllerPvars*>(w_.Controller(i)->pvars); }
  // Controller i on the curve; the table built from the level's controllers.
  void Rail(int i, TestCurve* c, float speed = 0.1f) {
    Moby* m = w_.Controller(i);
    MobyTestWorld::Place(m, 0xC0 + i);
    GrindrailControllerPvars* pv = Pv(i);
    pv->path = &c->curve;
    pv->secPaths[GRINDRAIL_RESERVED_PATH] = &c->curve;
    pv->grindrailSp = speed;
    pv->camDefaultLookLead = pv->camDefaultDist = pv->camDefaultHeight = -1000.0f;
    pv->gateDamageFrac = 0.25f;
    pv->bombDamageFrac = 0.1f;
  }
  void Place(VEC3 at) {
    heroObject.matrix.m[12] = at.x, heroObject.matrix.m[13] = at.y, heroObject.matrix.m[14] = at.z;
  }
  // Grabs rail 0 at the point and enters state 55.
  void Ride(VEC3 at) {
    Place(at);
    GRIND_Block(&heroObject)->grindRail = w_.Controller(0);
    heroObject.state = 55;
    heroObject.heading.value = VEC4{0, 0, 1, 0};
    GRIND_EnterState(&heroObject);
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) GRIND_UpdateState(&heroObject);
  }
  GrindBlock* G() { return GRIND_Block(&heroObject); }
  // Rail 0 on the curve with a live switch of the rail (kind 4, in the grid) on it at z; the hero
  // grabs the rail at its start.
  Moby* RideByLiveSwitch(TestCurve* c, float speed, float z) {
    Moby* sw = w_.Switch(0);
    w_.switches_->kind = 4;  // the sweep gathers kind 4
    MobyTestWorld::Place(sw, 0x2000, 0, 0, z);
    MobyTestWorld::Place(w_.Plain(1), 0x3000, 40, 0, 40);
    Rail(0, c, speed);
    w_.BuildGrid();
    GrindrailSwitch_Init(sw);
    const VEC3 centre{0, 0, 0}, half{1000, 100, 1000};
    GrindrailSwitch_CollectOnSegment(&centre, &half);
    GRIND_Reset(&heroObject);
    Ride({0, 0, 0});
    return sw;
  }
  // Live gates (0.2 thick, 3 wide and high, in the collision grid) of the world w at the points,
  // across rail 0 of w on the curve; the hero grabs the rail at its start. Help texts are on; the
  // gates' mesh lives until COL_Reset.
  void RideTowardGates(grindtest::World& w, TestCurve* c, std::initializer_list<VEC3> at, float damageFrac) {
    static GameStateBlock block;
    std::memset(&block, 0, sizeof block);
    block.option4 = 1;  // help texts on
    GS_Attach(&block, 0);
    COL_Reset();
    colw::Mesh mesh;
    mesh.AddBox({-1.5f, 0, -0.1f}, {1.5f, 3, 0.1f}, colw::SurfaceId("Stone"));
    ColMesh* gateMesh = LoadCollision(mesh);
    ASSERT_NE(gateMesh, nullptr);
    w.gates_->kind = 4;
    w.gates_->forms[0].colMesh = gateMesh;
    GrindrailGate_TypeLoad(w.gates_);
    ASSERT_NE(GrindrailGate_GetScratchVerts(), nullptr);
    int i = 0;
    for (const VEC3& p : at) MobyTestWorld::Place(w.Gate(i), 0x1000 + i, p.x, p.y, p.z), ++i;
    MobyTestWorld::Place(w.Plain(1), 0x3000, 40, 0, 40);
    Moby* rail = w.Controller(0);
    MobyTestWorld::Place(rail, 0xC0);
    auto* pv = static_cast<GrindrailControllerPvars*>(rail->pvars);
    pv->path = pv->secPaths[GRINDRAIL_RESERVED_PATH] = &c->curve;
    pv->grindrailSp = 0.1f;
    pv->camDefaultLookLead = pv->camDefaultDist = pv->camDefaultHeight = -1000.0f;
    pv->gateDamageFrac = damageFrac;
    w.BuildGrid();
    for (int k = 0; k < i; ++k) GrindrailGate_Init(w.Gate(k));
    const VEC3 centre{0, 0, 0}, half{1000, 100, 1000};
    GrindrailGate_CollectOnSegment(&centre, &half);
    heroObject.heroMoby = w.Plain(0);
    GRIND_Reset(&heroObject);
    Place({0, 0, 0});
    G()->grindRail = rail;
    heroObject.state = 55;
    heroObject.heading.value = VEC4{0, 0, 1, 0};
    GRIND_EnterState(&heroObject);
  }
  // Rail 0 on an open curve 3 units long, ridden at 0.5. Its end leads into the fall, whose air
  // step refreshes the hero's loadout from the game state.
  void ShortOpenRail() {
    static GameStateBlock block;
    std::memset(&block, 0, sizeof block);
    GS_Attach(&block, 0);
    Rail(0, &shortRail_, 0.5f);
    GRIND_Reset(&heroObject);
  }
  TestCurve shortRail_{{0, 0, 0}, {0, 0, 3}};
  grindtest::World w_;
  Player hero_;
};

TEST_F(Grind, AHeroWithinTheGrabRadiusGrabsFacingAnyWayAndOnlyWhenFree) {
  TestCurve c({{0, 0, 0}, {0, 0, 20}});
  Rail(0, &c);
  GRIND_Reset(&heroObject);
  ASSERT_EQ(GRIND_RailCount(), 1);
  const VEC3 centre = GRIND_RailEntry(0)->grabCentre;
  EXPECT_FLOAT_EQ(centre.y, 1.0f);
  EXPECT_FLOAT_EQ(centre.z, 3.0f);
  const struct {
    float dist;
    int16_t state;
    bool grabs;
  } cases[] = {{3.3f, 0, true}, {3.4f, 0, false}, {3.3f, 55, false}, {3.3f, 44, false}};
  for (const auto& k : cases) {
    heroObject.requestedState = -1;
    heroObject.state = k.state;
    heroObject.matrix.m[8] = -1.0f;  // facing away
    Place({centre.x - k.dist, centre.y, centre.z});
    GRIND_FindRailToGrab(&heroObject);
    EXPECT_EQ(heroObject.requestedState == 55, k.grabs) << k.dist << " in state " << k.state;
  }
  Player other = heroObject;
  other.state = 0;
  other.requestedState = -1;
  GRIND_FindRailToGrab(&other);
  EXPECT_EQ(other.requestedState, -1) << "only the hero grabs";
}

TEST_F(Grind, CurvesOfFewerThanTwoPointsGetNoRailAndTheHelpersRefuseThem) {
  TestCurve one({{4, 0, 4}});
  TestCurve two({{0, 0, 0}, {0, 0, 5}});
  Rail(0, &one);
  Rail(1, &two);
  GRIND_Reset(&heroObject);
  EXPECT_EQ(GRIND_RailCount(), 1);
  EXPECT_EQ(GRIND_RailEntry(0)->controller, w_.Controller(1));
  VEC3 v;
  EXPECT_FALSE(GRIND_CurveDirection(&v, &one.curve, 0, 1.0f / 64));
  EXPECT_FALSE(GRIND_CurvePointAt(&v, &one.curve, 0, 0, 0, 0.0f));
  EXPECT_TRUE(GRIND_CurveDirection(&v, &two.curve, 1, 1.0f / 64)) << "the last point looks back one";
  EXPECT_FLOAT_EQ(v.z, 1.0f);
}

TEST_F(Grind, ALevelWithoutControllersHasNoRails) {
  GRIND_Reset(&heroObject);
  EXPECT_EQ(GRIND_RailCount(), 0);
  Place({0, 0, 0});
  GRIND_FindRailToGrab(&heroObject);
  EXPECT_EQ(heroObject.requestedState, -1);
}

TEST_F(Grind, AClosedRailWrapsAtItsLengthAndAKnockBackAcrossTheStartWrapsToTheLastSegment) {
  TestCurve c({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}, {0, 0, 0}});
  Rail(0, &c, 1.5f);
  GRIND_Reset(&heroObject);
  Ride({0, 0, 0});
  ASSERT_EQ(heroObject.subState, 1);
  float last = 0.0f;
  bool wrapped = false;
  for (int i = 0; i < 30; ++i) {
    Step();
    if (G()->grindDist < last) wrapped = true;
    last = G()->grindDist;
    ASSERT_LT(G()->grindDist, 40.0f);
    ASSERT_EQ(heroObject.state, 55);
  }
  EXPECT_TRUE(wrapped) << "round the 40-unit loop once";
  EXPECT_NEAR(G()->grindDist, 30 * 1.5f - 40.0f, 1e-3f);
  // Knocked back from just past the start.
  G()->grindDist = 0.05f, G()->grindSegment = 0, G()->grindSegmentStart = 0, G()->grindSegmentDist = 0.05f;
  heroObject.subState = 7, heroObject.prevSubState = 7;
  G()->grindRequest = 7;
  G()->grindKnockSpeed = 8.0f / 60.0f;
  Step();
  EXPECT_EQ(G()->grindSegment, 3);
  EXPECT_NEAR(G()->grindDist, 40.0f + 0.05f - 8.0f / 60.0f, 1e-3f);
}

TEST_F(Grind, AnOpenRailIsLeftOnlyOnceItsEndIsBehindKeepingNoVerticalSpeedWhenRiding) {
  TestCurve c({{0, 0, 0}, {0, 0, 3}});
  Rail(0, &c, 0.5f);
  GRIND_Reset(&heroObject);
  Ride({0, 0, 0});
  int steps = 0;
  while (heroObject.subState != 5 && steps < 40) Step(), ++steps;
  ASSERT_EQ(heroObject.subState, 5);
  EXPECT_GT(steps, 6) << "rode the 3 units first";
  EXPECT_GT(heroObject.matrix.m[14], 3.0f) << "the last point lies behind";
  EXPECT_FLOAT_EQ(heroObject.velocity.y, 0.0f);
  EXPECT_EQ(heroObject.airPhase, 2);
}

TEST_F(Grind, InLockModeTheShadowIsOffAndAFallOfMoreThanOneBelowTheEndKills) {
  ShortOpenRail();
  GRIND_LockState()->lockMode = 1;
  Ride({0, 0, 0});
  RENDEREFFECT_HeroShadow = 1;
  Step();
  EXPECT_EQ(RENDEREFFECT_HeroShadow, 0);
  for (int i = 0; i < 40 && heroObject.subState != 5; ++i) Step();
  ASSERT_EQ(heroObject.subState, 5);
  heroObject.requestedState = -1;
  heroObject.matrix.m[13] = G()->grindEndY - 0.9f;
  heroObject.velocity.y = 0.0f;
  Step();
  EXPECT_NE(heroObject.requestedState, 44) << "0.9 below is no fall yet";
  heroObject.matrix.m[13] = G()->grindEndY - 1.1f;
  Step();
  EXPECT_EQ(heroObject.requestedState, 44);
  GS_Attach(nullptr, 1);
}

TEST_F(Grind, CrossWithoutALeanJumpsToTheApexAfter25Steps) {
  TestCurve c({{0, 0, 0}, {0, 0, 0.2f}, {0.2f, 0, 0.2f}, {0.2f, 0, 0}, {0, 0, 0}});
  Rail(0, &c, 0.0f);
  GRIND_Reset(&heroObject);
  Ride({0, 0, 0});
  CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, kCross);
  Step();
  CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, 0);
  ASSERT_EQ(heroObject.subState, 3);
  EXPECT_FLOAT_EQ(G()->grindGravity, 0.0064f);
  float top = 0.0f;
  int at = 0;
  for (int i = 1; i <= 80 && heroObject.subState == 3; ++i) {
    Step();
    if (G()->grindHeight > top) top = G()->grindHeight, at = i;
  }
  EXPECT_NEAR(top, 2.0f, 0.1f);
  EXPECT_NEAR(at, 25, 1);
  EXPECT_EQ(heroObject.subState, 1) << "landed on the rail";
}

// CROSS with a lean: a curve within 6 units on the lean side takes a hop with a 30.0006-step
// blend, none a plain jump; the main curve (entry 19) is a target only from a secondary curve.
TEST_F(Grind, ALeanWithCrossHopsToACurveOnThatSideWithinSixElseJumps) {
  const struct {
    float apart;
    bool hops;
  } cases[] = {{3.0f, true}, {6.5f, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.apart);
    TestCurve main({{0, 0, 0}, {0, 0, 60}});
    Rail(0, &main, 0.1f);
    GRIND_Reset(&heroObject);
    Ride({0, 0, 0});
    Step();
    const VEC3 side{heroObject.matrix.m[0], heroObject.matrix.m[1], heroObject.matrix.m[2]};
    TestCurve other({{side.x * k.apart, 0, 0}, {side.x * k.apart, 0, 60}});
    Pv(0)->secPaths[0] = &other.curve;
    PadState* pad = CONTROLLER_GetPadState(GRIND_INPUT_CHANNEL);
    ASSERT_NE(pad, nullptr);
    pad->axisX = -1.0f;  // lean 1: toward +side
    CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, kCross);
    Step();
    CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, 0);
    EXPECT_EQ(heroObject.subState, k.hops ? 2 : 3);
    EXPECT_EQ(G()->grindLane, k.hops ? 0 : -1);
    if (!k.hops) {
      pad->axisX = 0.0f;
      continue;
    }
    EXPECT_FLOAT_EQ(G()->grindLaneBlend, 30.0006f);
    int blend = 1;
    while (heroObject.subState == 2 && blend < 40) Step(), ++blend;
    EXPECT_EQ(blend, 1 + 31) << "30.0006 runs out in the 31st step, then the jump goes on";
    while (heroObject.subState != 1 && blend < 200) Step(), ++blend;
    ASSERT_EQ(heroObject.subState, 1);
    // From the secondary curve the main one (entry 19) lies on the other side.
    pad->axisX = 1.0f;
    CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, kCross);
    Step();
    CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, 0);
    pad->axisX = 0.0f;
    EXPECT_EQ(heroObject.subState, 2);
    EXPECT_EQ(G()->grindLane, -1) << "back on the main curve";
  }
}

TEST_F(Grind, SquareWithCrossInOneStepAttacks) {
  TestCurve c({{0, 0, 0}, {0, 0, 50}});
  Rail(0, &c, 0.1f);
  GRIND_Reset(&heroObject);
  Ride({0, 0, 0});
  CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, kCross | kSquare);
  Step();
  CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, 0);
  EXPECT_EQ(heroObject.subState, 6);
  EXPECT_EQ(heroObject.currentAnim, 70);
}

TEST_F(Grind, AnEnemysHitKnocksBackAtTheMinimumAndBlocksBombs) {
  TestCurve c({{0, 0, 0}, {0, 0, 50}});
  Rail(0, &c, 0.1f);
  GRIND_Reset(&heroObject);
  Ride({0, 0, 5});
  GRIND_OnDamage(&heroObject);
  EXPECT_EQ(G()->grindRequest, 7);
  EXPECT_FLOAT_EQ(G()->grindKnockSpeed, 8.0f / 60.0f);
  EXPECT_FLOAT_EQ(G()->grindBombCooldown, 60.0f);
  EXPECT_NEAR(G()->grindDist, 5.0f, 1e-4f) << "put back on the curve where it stood";
}

TEST_F(Grind, TheRailCameraDefaultsAndKeysReadFromThePointValues) {
  TestCurve c({{0, 0, 0}, {0, 0, 10}, {0, 0, 20}}, 5);
  Rail(0, &c, 0.0f);
  float v[5];
  GRIND_GetRailCamera(v, Pv(0));
  EXPECT_FLOAT_EQ(v[0], 15.0f);
  EXPECT_FLOAT_EQ(v[1], 10.0f);
  EXPECT_FLOAT_EQ(v[2], 5.0f);
  // A key on point 2 with distance 20, none behind: 15 units back to the start, 5 ahead to the key.
  c.Values(2)[1] = 20.0f;
  GRIND_Reset(&heroObject);
  Ride({0, 0, 10});
  G()->grindSegment = 1, G()->grindSegmentStart = 10, G()->grindSegmentDist = 5, G()->grindDist = 15;
  GRIND_UpdateState(&heroObject);
  EXPECT_NEAR(GRIND_Camera()->target[1], 10.0f + 10.0f * 15.0f / 20.0f, 1e-4f);
  EXPECT_FLOAT_EQ(GRIND_Camera()->target[2], 5.0f) << "a 0 value is no key";
  EXPECT_LT(GRIND_Camera()->cam[1], GRIND_Camera()->target[1]) << "the spring follows";
}

TEST_F(Grind, AFrozenCameraKeepsItsFramingIgnoresInputAndSuspendsTheMap) {
  TestCurve c({{0, 0, 0}, {0, 0, 50}});
  Rail(0, &c, 0.1f);
  GRIND_Reset(&heroObject);
  Ride({0, 0, 0});
  EXPECT_FALSE(HUDMAP_IsSuspended());
  GRIND_FreezeCamera();
  EXPECT_TRUE(HUDMAP_IsSuspended());
  Step();
  const float kept = GRIND_Camera()->cam[1];
  const float z = heroObject.matrix.m[14];
  CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, kCross);
  Step(3);
  CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, 0);
  EXPECT_EQ(heroObject.subState, 1) << "no jump while frozen";
  EXPECT_FLOAT_EQ(GRIND_Camera()->cam[1], kept);
  EXPECT_GT(heroObject.matrix.m[14], z) << "the ride goes on";
}

TEST(GrindGather, KeepsAtMost8Gates16SwitchesAnd32Bombs) {
  grindtest::World w(1, 10, 18, 34, 1);
  w.gates_->kind = w.switches_->kind = 4;  // the sweep gathers kind 4
  for (int i = 0; i < 10; ++i) MobyTestWorld::Place(w.Gate(i), 0x1000 + i, float(i % 4), 0, float(i / 4));
  for (int i = 0; i < 18; ++i) MobyTestWorld::Place(w.Switch(i), 0x2000 + i, float(i % 4), 0.5f, float(i / 4));
  for (int i = 0; i < 34; ++i) MobyTestWorld::Place(w.Bomb(i), 0x3000 + i, float(i % 6), 0.5f, float(i / 6) - 2);
  w.BuildGrid();
  grindtest::World::Actors();
  GrindrailBomb_TypeLoad(w.bombs_);
  for (int i = 0; i < 10; ++i) GrindrailGate_Init(w.Gate(i));
  for (int i = 0; i < 18; ++i) GrindrailSwitch_Init(w.Switch(i));
  for (int i = 0; i < 34; ++i) GrindrailBomb_Init(w.Bomb(i));
  const VEC3 centre{2, 0, 1}, half{20, 10, 20};
  GrindrailGate_CollectOnSegment(&centre, &half);
  GrindrailSwitch_CollectOnSegment(&centre, &half);
  GrindrailBomb_CollectOnSegment(&centre, &half);
  GrindGathered got{};
  GRIND_GatherObjects(&got, &centre, 9.0f);
  EXPECT_EQ(got.gateCount, 8);
  EXPECT_EQ(got.switchCount, 16);
  EXPECT_EQ(got.bombCount, 32);
  ACTOR_ResetPools();
}

TEST_F(Grind, TheLockBeamReachesTheLockIn13StepsAndLeavesIt14StepsLater) {
  heroObject.heroMoby = nullptr;  // the states advance without a beam
  const VEC3 point{0, 0, 4};
  heroObject.state = 0;
  PLAYER_ForceGrindLockState(&heroObject, &point);
  EXPECT_EQ(heroObject.state, 75);
  heroObject.state = 76;
  GRINDLOCK_Enter(&heroObject, 76);
  int steps = 0;
  while (!PLAYER_InGrindLock(&heroObject) && steps < 20) GRINDLOCK_Update(&heroObject, 76), ++steps;
  EXPECT_EQ(steps, 13);
  EXPECT_EQ(GRIND_LockBeam()->lockProgress, 1.0f);
  heroObject.state = 77;
  GRINDLOCK_Enter(&heroObject, 77);
  heroObject.requestedState = -1;
  steps = 0;
  while (heroObject.requestedState != 78 && steps < 30) GRINDLOCK_Update(&heroObject, 77), ++steps;
  EXPECT_EQ(steps, 14);
}

TEST_F(Grind, AHurtRequestInTheLockStatesEndsInState0WithTheOldWeaponAndInputBack) {
  heroObject.heroMoby = nullptr;
  for (int16_t s : {75, 76, 77, 78}) {
    heroObject.state = s;
    heroObject.grindLock.lockSavedWeapon = 7;
    heroObject.requestedState = 20;
    CONTROLLER_SetEnabledMask(GRIND_LOCK_CHANNEL);
    GRINDLOCK_Exit(&heroObject, s);
    EXPECT_EQ(heroObject.requestedState, 0) << s;
    EXPECT_EQ(heroObject.grindLock.lockBeam, nullptr) << s;
    EXPECT_EQ(CONTROLLER_GetEnabledMask(), 2u) << s;
  }
}

// The world probe: once the grab's delay has run out, an obstacle across the rail stops the hero
// where the probe sphere met it and knocks him back for 1 health; a surface the probe passes
// (polygon flag 0x100) and the rail's own pieces (a switch on the rail) let him ride on, and the
// pieces' entries lose the probe's skip flag again.
TEST_F(Grind, TheWorldProbeKnocksBackAtAnObstacleButNotAtPassableSurfacesOrTheRailsPieces) {
  enum Obstacle { kWall, kPassable, kSwitch };
  const struct {
    const char* name;
    Obstacle what;
    bool knocked;
  } cases[] = {{"a wall", kWall, true}, {"a wall of flag 0x100", kPassable, false}, {"a switch of the rail", kSwitch, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    COL_Reset();
    heroObject.health = 100.0f;
    *GRIND_LockState() = {};
    colw::Mesh mesh;
    // Across the rail at z 10 to 10.5 (a switch case has no wall), far off for the switch case.
    const float at = k.what == kSwitch ? 500.0f : 10.0f;
    mesh.AddBox({-3, -1, at}, {3, 3, at + 0.5f}, colw::SurfaceId(k.what == kPassable ? "Passable" : "Stone"));
    ColMesh* world = LoadCollision(mesh);
    ASSERT_NE(world, nullptr);
    COL_SetWorldMesh(world);
    TestCurve rail({{0, 0, 0}, {0, 0, 50}});
    Moby* sw = RideByLiveSwitch(&rail, 0.1f, k.what == kSwitch ? 10.0f : 300.0f);
    int steps = 0;
    while (heroObject.subState != 7 && heroObject.matrix.m[14] < 12.0f && steps < 300) Step(), ++steps;
    if (k.knocked) {
      ASSERT_EQ(heroObject.subState, 7);
      EXPECT_FLOAT_EQ(heroObject.health, 99.0f);
      EXPECT_GT(heroObject.matrix.m[14], 9.0f);
      EXPECT_LT(heroObject.matrix.m[14], 10.0f) << "stopped before the wall";
      EXPECT_FLOAT_EQ(G()->grindKnockSpeed, 8.0f / 60.0f) << "a step of 0.1 knocks back at the minimum";
    } else {
      EXPECT_NE(heroObject.subState, 7);
      EXPECT_FLOAT_EQ(heroObject.health, 100.0f);
      EXPECT_GE(heroObject.matrix.m[14], 12.0f) << "rode on past it";
    }
    if (k.what == kSwitch) {
      EXPECT_EQ(grindtest::Flags(sw) & 0x8, 0) << "the skip flag cleared after the probe";
    }
    GrindrailSwitch_UpdateAll();
    COL_SetWorldMesh(nullptr);
    COL_Reset();
  }
}

TEST_F(Grind, ALevelWhoseRailTableCannotBeAllocatedHasNoRails) {
  TestCurve c({{0, 0, 0}, {0, 0, 20}});
  Rail(0, &c);
  static uint8_t tiny[64];
  MEM_AttachBlock(tiny, sizeof tiny);
  GRIND_Reset(&heroObject);
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x800000u), 0x400000);
  EXPECT_EQ(GRIND_RailCount(), 0);
  Place({0, 1, 3});
  GRIND_FindRailToGrab(&heroObject);
  EXPECT_EQ(heroObject.requestedState, -1);
}

// Off the end of an open rail the fall keeps the vertical speed of the sub-state it left: none
// from riding, the jump's speed from a jump.
TEST_F(Grind, LeavingAnOpenRailKeepsTheAirsVerticalSpeed) {
  const struct {
    const char* name;
    int jumpAt;  // step of the CROSS, -1 none
    bool rising;
  } cases[] = {{"riding", -1, false}, {"in a jump", 4, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TestCurve c({{0, 0, 0}, {0, 0, 1.5f}});
    Rail(0, &c, 0.25f);
    GRIND_Reset(&heroObject);
    heroObject.velocity = {};
    Ride({0, 0, 0});
    float speed = 0.0f;
    for (int i = 0; i < 40 && heroObject.subState != 5; ++i) {
      CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, i == k.jumpAt ? kCross : 0);
      speed = G()->grindVertSpeed;
      Step();
    }
    CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, 0);
    ASSERT_EQ(heroObject.subState, 5);
    if (k.rising) {
      EXPECT_GT(heroObject.velocity.y, 0.0f);
      EXPECT_FLOAT_EQ(heroObject.velocity.y, speed) << "the jump's speed of the step that left";
      EXPECT_EQ(heroObject.airPhase, 1);
    } else {
      EXPECT_FLOAT_EQ(heroObject.velocity.y, 0.0f);
      EXPECT_EQ(heroObject.airPhase, 2);
    }
  }
}

int g_attackHits[32];
int g_attackStep = 0;
int32_t CountHit(Moby*, int32_t kind, int32_t weapon, const VEC4*, const VEC4*, Moby*, float amount) {
  if (kind == 2 && weapon == 1 && amount == 1.0f && g_attackStep < 32) ++g_attackHits[g_attackStep];
  return 1;
}

// The wrench swing on the rail strikes with both spheres from step 8 / 1.5 to step 20 / 1.5 of
// the attack (its 6th to its 13th step), not before and not after.
TEST_F(Grind, TheAttackSpheresActFrom8To20StepsAtTheAttackRate) {
  w_.switches_->forms[0].prims[1] = w_.switches_->forms[0].prims[0];
  w_.switches_->damage = CountHit;
  TestCurve c({{0, 0, 0}, {0, 0, 50}});
  RideByLiveSwitch(&c, 0.0f, 1.2f);
  std::memset(g_attackHits, 0, sizeof g_attackHits);
  g_attackStep = 0;
  CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, kSquare);
  Step();
  CONTROLLER_SetPressed(GRIND_INPUT_CHANNEL, 0);
  ASSERT_EQ(heroObject.subState, 6);
  for (g_attackStep = 1; g_attackStep < 20; ++g_attackStep) Step();
  for (int i = 1; i < 20; ++i) EXPECT_EQ(g_attackHits[i], i >= 6 && i <= 13 ? 2 : 0) << "attack step " << i;
  GrindrailSwitch_UpdateAll();
}

// The camera values follow their targets by the stepped critically damped spring, e = exp(-10/60)
// and w = 10/60, from rest: x' = x e (1 + w); the look point by the same spring at 5/60.
TEST_F(Grind, TheCameraSpringsAreSteppedInClosedForm) {
  TestCurve c({{0, 0, 0}, {0, 0, 10}, {0, 0, 60}}, 5);
  c.Values(1)[1] = 20.0f;  // a distance key at 10
  Rail(0, &c, 0.0f);
  GRIND_Reset(&heroObject);
  Ride({0, 0, 0});
  GrindCamera* cam = GRIND_Camera();
  ASSERT_FLOAT_EQ(cam->cam[1], 10.0f);
  // 5 back to the start (no key: the rail's 10); ahead the rest of the segment, 5, and the keyed
  // point's own segment, 50, to the key's 20.
  G()->grindSegmentDist = G()->grindDist = 5.0f;
  const VEC3 look = cam->lookPoint;
  const float z = heroObject.matrix.m[14];
  GRIND_UpdateState(&heroObject);
  const float target = cam->target[1];
  ASSERT_NEAR(target, 10.0f + 10.0f * 5.0f / (5.0f + 55.0f), 1e-5f);
  const float e = std::exp(-10.0f / 60.0f), w = 10.0f / 60.0f;
  EXPECT_NEAR(cam->cam[1], target + (10.0f - target) * e * (1.0f + w), 1e-4f);
  EXPECT_NEAR(cam->vel[1], (10.0f - target) * w * e - (cam->cam[1] - target) * w, 1e-4f);
  // The look point, carried by the hero's motion, springs toward the point 15 ahead on the rail.
  const float lookTarget = 5.0f + 15.0f, moved = look.z + heroObject.matrix.m[14] - z;
  EXPECT_NEAR(cam->lookPoint.z, lookTarget + (moved - lookTarget) * 0.9200444f * (1.0f + 5.0f / 60.0f), 1e-3f);
}

// Once the lock freezes the camera the grind loop fades by a fifth a call, down to silence.
TEST_F(Grind, AFrozenLockCameraFadesTheGrindLoopByAFifthACall) {
  SND_Positional loop{};
  loop.volume = 1.0f;
  G()->grindSound = &loop;
  GrindLockState* lock = GRIND_LockState();
  lock->lockMode = lock->lockCameraPlaced = 1;
  heroObject.state = 55;
  GRIND_CameraUpdate();
  EXPECT_FLOAT_EQ(loop.volume, 1.0f) << "not frozen yet";
  GRIND_FreezeCamera();
  const float want[] = {0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.0f};
  for (float v : want) {
    GRIND_CameraUpdate();
    EXPECT_NEAR(loop.volume, v, 1e-5f);
  }
  G()->grindSound = nullptr;
}

TEST_F(Grind, AHeroInTheFirstPersonViewLeavesItWhenTheLockTakesHim) {
  heroObject.firstPerson.viewMode = 2;
  ASSERT_TRUE(PLAYER_InFirstPersonView(&heroObject));
  const VEC3 point{0, 0, 4};
  PLAYER_ForceGrindLockState(&heroObject, &point);
  EXPECT_FALSE(PLAYER_InFirstPersonView(&heroObject));
  EXPECT_EQ(heroObject.state, 75);
  EXPECT_EQ(heroObject.requestedState, 75);
}

// Two live gates across the rail, side by side: both are hit in the step the sweep meets them,
// each taking ceil(gateDamageFrac x maxHealth) and showing the switches' help with its voice line;
// the hero bounces, and no gate hits for the next 60 steps.
TEST_F(Grind, TwoGatesOfOneStepBothHitThenNoneFor60Steps) {
  grindtest::World w(1, 2, 1, 1, 2);
  TestCurve c({{0, 0, 0}, {0, 0, 50}});
  RideTowardGates(w, &c, {{-0.3f, 0, 8}, {0.3f, 0, 8}}, 0.25f);
  HUD_LastHelpSpeech = nullptr;
  int steps = 0;
  while (heroObject.subState != 8 && steps < 200) Step(), ++steps;
  ASSERT_EQ(heroObject.subState, 8);
  EXPECT_LT(heroObject.matrix.m[14], 8.0f);
  EXPECT_FLOAT_EQ(heroObject.health, 100.0f - 2 * 25.0f) << "both gates of the step hit";
  EXPECT_EQ(G()->grindGate, w.Gate(1)) << "the last gate hit";
  EXPECT_TRUE(HUD_HelpWasShown(-117));
  ASSERT_NE(HUD_LastHelpSpeech, nullptr);
  EXPECT_STREQ(HUD_LastHelpSpeech, "ht_grindlock_switches");
  EXPECT_FLOAT_EQ(G()->grindGateCooldown, 60.0f);
  // Back on the rail at once, the gates still in the way: the cooldown keeps them off.
  for (int i = 0; i < 60; ++i) {
    heroObject.subState = heroObject.prevSubState = 1;
    G()->grindRequest = 1;
    G()->grindCollisionDelay = 0.0f;
    Step();
    ASSERT_FLOAT_EQ(heroObject.health, 50.0f) << "no gate hit in step " << i + 1 << " of the cooldown";
  }
  EXPECT_LE(G()->grindGateCooldown, 0.0f);
  GrindrailGate_UpdateAll();
  COL_Reset();
  GS_Attach(nullptr, 1);
}

// A live gate across an open rail at z 8 (0.2 thick, 3 wide and high) with one registered switch
// member, the hero riding toward it from the rail's start; the gate's mesh lives until COL_Reset.
class GrindGate : public Grind {
 protected:
  void SetUp() override {
    RideTowardGates(gw_, &curve_, {{0, 0, 8}}, 0.1f);
    ASSERT_EQ(GrindrailGate_AddMember(gate(), gw_.Switch(0), 0), 1);
  }
  void TearDown() override {
    GrindrailGate_UpdateAll();
    COL_Reset();
    GS_Attach(nullptr, 1);
  }
  Moby* gate() { return gw_.Gate(0); }
  TestCurve curve_{{0, 0, 0}, {0, 0, 30}};
  grindtest::World gw_{1, 1, 1, 1, 2};
};

// A closed gate is a barrier: the hero bounces off it and stays in front of it, bouncing again
// each time the gate cooldown allows, whatever the steps of collision delay and cooldown, until
// its switch is hit; then he rides through.
TEST_F(GrindGate, AClosedGateHoldsTheHeroUntilItsSwitchIsHit) {
  // The bounce's animation ends in the step after it starts.
  alignas(16) static ANIM_Mixer mixer;
  ANIM_InitMixer(&mixer);
  mixer.primary = &mixer.trackSlots[0];
  heroObject.heroMoby->mixer = &mixer;
  float furthest = 0.0f;
  int bounces = 0;
  for (int i = 0; i < 400; ++i) {
    const uint16_t sub = heroObject.subState;
    if (sub == 8) mixer.primary->flags |= ANIM_TRACK_DONE;
    Step();
    if (heroObject.subState == 8 && sub != 8) ++bounces;
    furthest = std::fmax(furthest, heroObject.matrix.m[14]);
  }
  EXPECT_EQ(heroObject.state, 55);
  EXPECT_LT(furthest, 7.9f - 0.4f + 1e-3f) << "never into or through the gate";
  EXPECT_GT(furthest, 7.0f) << "held at the gate";
  EXPECT_GE(bounces, 3) << "each cooldown ends in a bounce";
  EXPECT_FLOAT_EQ(heroObject.health, 100.0f - 10.0f * float(bounces));
  GrindrailGate_SetMember(gate(), 0, true);
  mixer.primary->flags |= ANIM_TRACK_DONE;
  Step(100);
  EXPECT_GT(heroObject.matrix.m[14], 10.0f) << "the open gate lets him through";
  heroObject.heroMoby->mixer = nullptr;
}

// The bounce off a gate plays animation 61 from its start: it runs, and holds the bounce, until
// its time passes 0.8.
TEST_F(GrindGate, TheBounceAnimationStartsFromItsBeginning) {
  alignas(16) static ANIM_Mixer mixer;
  static ANIM_Animation anims[62];
  for (ANIM_Animation& a : anims) a.duration = 2.0f;
  static ANIM_AnimationSet set{anims, 15.0f, 62, {}};
  MobyForm* form = MOBY_GetForm(heroObject.heroMoby);
  ASSERT_NE(form, nullptr);
  form->animSet = &set;
  ANIM_InitMixer(&mixer);
  heroObject.heroMoby->mixer = &mixer;
  int steps = 0;
  while (heroObject.subState != 8 && steps < 200) Step(), ++steps;
  ASSERT_EQ(heroObject.subState, 8);
  EXPECT_EQ(heroObject.currentAnim, 61);
  EXPECT_FLOAT_EQ(MOBY_GetAnimTime(heroObject.heroMoby), 0.0f);
  heroObject.heroMoby->mixer = nullptr;
  form->animSet = nullptr;
}

// Riding off an open rail's end over a hole: the fall out of the level ends as any long fall does,
// after 240 steps in the air (state 45).
TEST_F(Grind, AFallOffARailsEndOverAHoleEndsAsALongFall) {
  ShortOpenRail();
  Ride({0, 0, 0});
  for (int i = 0; i < 40 && heroObject.subState != 5; ++i) Step();
  ASSERT_EQ(heroObject.subState, 5);
  heroObject.requestedState = -1;
  int steps = 0;
  while (heroObject.requestedState != 45 && steps < 400) {
    Step();
    ++steps;
    if (steps <= 240) {
      ASSERT_EQ(heroObject.requestedState, -1) << "step " << steps;
    }
  }
  EXPECT_EQ(steps, 241);
  EXPECT_LT(heroObject.matrix.m[13], -10.0f) << "he fell";
  GS_Attach(nullptr, 1);
}

// A knock-back ends when its hit animation (19) ends: then a hero without health dies (44), one
// with health rides on once down on the rail; before it ends neither happens.
TEST_F(Grind, AtNoHealthTheDeathComesWhenTheHitAnimationEnds) {
  const struct {
    float health;
    bool dies;
  } cases[] = {{0.0f, true}, {50.0f, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.health);
    alignas(16) static ANIM_Mixer mixer;
    ANIM_InitMixer(&mixer);
    mixer.primary = &mixer.trackSlots[0];
    heroObject.heroMoby->mixer = &mixer;
    TestCurve c({{0, 0, 0}, {0, 0, 50}});
    Rail(0, &c, 0.1f);
    GRIND_Reset(&heroObject);
    Ride({0, 0, 10});
    heroObject.health = k.health;
    heroObject.requestedState = -1;
    GRIND_OnDamage(&heroObject);
    Step(30);
    ASSERT_EQ(heroObject.subState, 7) << "the animation still runs";
    EXPECT_EQ(heroObject.currentAnim, 19);
    EXPECT_EQ(heroObject.requestedState, -1);
    mixer.primary->flags |= ANIM_TRACK_DONE;
    Step();
    EXPECT_EQ(heroObject.requestedState == 44, k.dies);
    EXPECT_EQ(heroObject.subState, k.dies ? 7 : 1);
    heroObject.heroMoby->mixer = nullptr;
  }
}

// Grinding needs boots: a hero without foot armor gets the `Grind` form of the two foot armor
// classes on slots 4 and 5; one who wears foot armor keeps it.
TEST(GrindBoots, AHeroWithoutFootArmorGrindsInGrindBootsAndFootArmorIsKept) {
  for (bool wearsBoots : {false, true}) {
    SCOPED_TRACE(wearsBoots ? "with foot armor" : "without");
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x800000u), 0x400000);
    MobyTestWorld level(5, 8, 160);
    const Signature grind = SIG_CalcCaseInsensitiveSignature("Grind");
    MobyType* rails = level.AddType(&GrindrailController_Class, 1);
    rails->name = GRINDRAIL_CONTROLLER_SIG;
    MobyType* feet[2] = {level.AddType(&grindtest::kPlain, 1), level.AddType(&grindtest::kPlain, 1)};
    feet[0]->name = SIG_CalcCaseInsensitiveSignature("ArmorLeftFoot");
    feet[1]->name = SIG_CalcCaseInsensitiveSignature("ArmorRightFoot");
    for (MobyType* t : feet) t->forms[0].name = grind;
    MobyType* plain = level.AddType(&grindtest::kPlain, 2);
    level.Install();
    TestCurve c({{0, 0, 0}, {0, 0, 50}});
    Moby* rail = &rails->instances[0];
    MobyTestWorld::Place(rail, 0xC0);
    auto* pv = static_cast<GrindrailControllerPvars*>(rail->pvars);
    pv->path = pv->secPaths[GRINDRAIL_RESERVED_PATH] = &c.curve;
    pv->grindrailSp = 0.1f;
    pv->camDefaultLookLead = pv->camDefaultDist = pv->camDefaultHeight = -1000.0f;
    heroObject = Player{};
    heroObject.matrix.m[0] = heroObject.matrix.m[5] = heroObject.matrix.m[10] = heroObject.matrix.m[15] = 1.0f;
    heroObject.heroMoby = &plain->instances[0];
    heroObject.health = heroObject.maxHealth = 100.0f;
    heroObject.weapon.current = 1;
    Moby* own = &plain->instances[1];
    if (wearsBoots) heroObject.armor[4] = own;
    GRIND_Init(&heroObject);
    GRIND_Reset(&heroObject);
    GRIND_Block(&heroObject)->grindRail = rail;
    heroObject.state = 55;
    heroObject.heading.value = VEC4{0, 0, 1, 0};
    GRIND_EnterState(&heroObject);
    GRIND_UpdateState(&heroObject);
    if (wearsBoots) {
      EXPECT_EQ(heroObject.armor[4], own);
      EXPECT_EQ(heroObject.armor[5], nullptr);
    } else {
      ASSERT_NE(heroObject.armor[4], nullptr);
      ASSERT_NE(heroObject.armor[5], nullptr);
      EXPECT_EQ(heroObject.armor[4]->type, feet[0]);
      EXPECT_EQ(heroObject.armor[5]->type, feet[1]);
      EXPECT_EQ(MOBY_GetForm(heroObject.armor[4])->name, grind);
    }
    heroObject = Player{};
    CONTROLLER_SetEnabledMask(0);
  }
}

}  // namespace
