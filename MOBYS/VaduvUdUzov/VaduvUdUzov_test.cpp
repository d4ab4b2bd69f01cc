// test-labels: weapons agents
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EFFECTS/sprites.h"
#include "MOBYS/VaduvUdUzov/agents_test_rig.h"
#include "MOBYS/weapon_common.h"

namespace {

class DroneTest : public agentsrig::Rig {};

TEST_F(DroneTest, ClassRecords) {
  EXPECT_EQ(VaduvUdUzov_Class.privateSize, 244u);
  EXPECT_EQ(VADUV_SIG, SIG_CalcCaseInsensitiveSignature("VaduvUdUzov"));
  EXPECT_EQ(VADUV_SHRAPNEL_SIG, SIG_CalcCaseInsensitiveSignature("VaduvUdUzovShrapnel"));
  EXPECT_EQ(MOBY_FindClass(VADUV_SIG), &VaduvUdUzov_Class);
  EXPECT_EQ(MOBY_FindClass(VADUV_SHRAPNEL_SIG), &VaduvUdUzovShrapnel_Class);
  EXPECT_EQ(VaduvUdUzov_Damage(nullptr, 0, 0, nullptr, nullptr, nullptr, 10.0f), 0) << "drones cannot be hurt";
}

// 900 frames of life; the next update expires it, and its post-pose callback bursts it into three
// pieces of debris.
TEST_F(DroneTest, LivesNineHundredFramesThenBursts) {
  Ready(0);
  Moby* d = Drone({0, 0, 2});
  ASSERT_NE(d, nullptr);
  Run(d, nullptr, 900);
  ASSERT_TRUE(d->flags & MOBY_FLAG_ACTIVE);
  EXPECT_FALSE(d->flags & 0x8);
  VaduvUdUzov_Update(d, kDt);
  EXPECT_TRUE(d->flags & 0x8);
  EXPECT_TRUE(d->flags & MOBY_FLAG_KEEP_PROCESSING);
  EXPECT_EQ(VaduvUdUzov_State(d)->expired, 1);
  VaduvUdUzov_PostPose(d);
  EXPECT_FALSE(d->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(Active(debrisType_), 3) << "three pieces of debris";
}

// Follows the hero beyond 6, and once following stops only within 5.
TEST_F(DroneTest, FollowHysteresis) {
  Ready(0);
  Moby* d = Drone({0, 0, 2});
  struct Case {
    uint8_t state;
    float distance;
    int32_t expected;
  };
  const Case cases[] = {{VADUV_IDLE, 5.5f, VADUV_IDLE},   {VADUV_IDLE, 6.5f, VADUV_FOLLOW},
                        {VADUV_FOLLOW, 5.5f, VADUV_FOLLOW}, {VADUV_FOLLOW, 4.9f, VADUV_IDLE},
                        {VADUV_WANDER, 6.1f, VADUV_FOLLOW}};
  for (const Case& c : cases) {
    d->state = c.state;
    d->matrix.m[12] = c.distance;
    d->matrix.m[14] = 0.0f;
    EXPECT_EQ(VaduvUdUzov_ChooseIdleOrFollow(d), c.expected) << int(c.state) << " at " << c.distance;
  }
  d->matrix.m[12] = 8.0f;
  VaduvUdUzov_SetState(d, VADUV_IDLE, 1);
  Run(d, nullptr);
  EXPECT_EQ(d->state, VADUV_FOLLOW);
}

TEST_F(DroneTest, AttackTableByLevelAndMods) {
  struct Case {
    const char* name;
    int32_t level;
    std::initializer_list<int32_t> mods;
    bool escort;
    float lifetime;
    AgentAttack expected;
  };
  const Case cases[] = {
      {"melee", 0, {}, false, 100, {1.5f, 0.7f, VADUV_MELEE}},
      {"grenade", 1, {}, false, 100, {4.0f, 0.95f, VADUV_GRENADE}},
      {"laser", 2, {}, false, 100, {8.0f, 0.95f, VADUV_LASER}},
      {"laser above level 2", 6, {}, false, 100, {8.0f, 0.95f, VADUV_LASER}},
      {"rocket mod, walking level 0", 0, {11}, false, 100, {4.0f, 0.95f, VADUV_MELEE}},
      {"rocket mod, escort level 0", 0, {11}, true, 100, {1.5f, 0.7f, VADUV_MELEE}},
      {"rocket mod at level 1", 1, {11}, false, 100, {4.0f, 0.95f, VADUV_GRENADE}},
      {"overtime", 4, {10}, false, -1, {1.0f, 0.1f, VADUV_SELF_DESTRUCT}},
      {"lifetime out without the mod", 4, {}, false, -1, {8.0f, 0.95f, VADUV_LASER}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Ready(c.level, c.mods);
    Moby* d = Drone({0, 0, 2}, c.escort);
    ASSERT_NE(d, nullptr);
    d->unk70 = c.lifetime;
    const AgentAttack a = VaduvUdUzov_GetAttack(d);
    EXPECT_FLOAT_EQ(a.range, c.expected.range);
    EXPECT_FLOAT_EQ(a.cosine, c.expected.cosine);
    EXPECT_EQ(a.state, c.expected.state);
  }
}

// A level-0 drone chases its enemy, lands three blows (entry 21) and then bursts.
TEST_F(DroneTest, MeleeThreeBlowsThenBurst) {
  Moby* t = AddTarget({0, 0, 3.0f});
  Ready(0);
  Moby* d = Drone({0, 0, 2});
  Run(d, t);
  EXPECT_EQ(d->state, VADUV_CHASE);
  Run(d, t);
  EXPECT_EQ(d->state, VADUV_MELEE);
  Run(d, t, 10);
  ASSERT_EQ(hits_.size(), 3u);
  for (const weaponrig::Hit& h : hits_) {
    EXPECT_EQ(h.victim, t);
    EXPECT_EQ(h.source, d);
    EXPECT_FLOAT_EQ(h.amount, 2.0f);
    EXPECT_EQ(h.kind, 2);
    EXPECT_EQ(h.grade, 1);
  }
  EXPECT_FALSE(d->flags & MOBY_FLAG_ACTIVE) << "burst after the third blow";
  EXPECT_EQ(Active(debrisType_), 3);
}

// With mod 10 and a target the drone outlives its 900 frames; its attack is the self-destruct
// within 1, with the entry of its level.
TEST_F(DroneTest, OvertimeSelfDestructByLevel) {
  struct Case {
    int32_t level;
    float amount;
  };
  for (const Case& c : {Case{0, 12.0f}, Case{4, 96.0f}, Case{5, 136.0f}, Case{6, 232.0f}, Case{7, 398.0f}}) {
    SCOPED_TRACE(c.level);
    TearDown();
    SetUp();
    Moby* t = AddTarget({0, 0, 2.8f});
    Ready(c.level, {10});
    Moby* d = Drone({0, 0, 2});
    d->unk70 = 0.0f;
    Run(d, t, 2);
    ASSERT_TRUE(d->flags & MOBY_FLAG_ACTIVE) << "a target keeps it going";
    EXPECT_LT(d->unk70, 0.0f);
    EXPECT_EQ(d->state, VADUV_SELF_DESTRUCT);
    Run(d, t);
    ASSERT_EQ(hits_.size(), 1u);
    EXPECT_FLOAT_EQ(hits_[0].amount, c.amount);
    EXPECT_EQ(hits_[0].kind, 0);
    EXPECT_EQ(hits_[0].grade, 2);
    EXPECT_FALSE(d->flags & MOBY_FLAG_ACTIVE);
  }
}

TEST_F(DroneTest, OutOfLifeWithoutATargetExpiresEvenWithTheMod) {
  Ready(4, {10});
  Moby* d = Drone({0, 0, 2});
  d->unk70 = 0.0f;
  VaduvUdUzov_Update(d, kDt);
  EXPECT_TRUE(d->flags & 0x8);
}

// Falling 10 below the hero ends the drone at once, with no debris.
TEST_F(DroneTest, FallingTenBelowTheHeroLeavesNoDebris) {
  Ready(0);
  Moby* d = Drone({70, -10.0f, 0});
  VaduvUdUzov_SetState(d, VADUV_FOLLOW, 1);
  VaduvUdUzov_State(d)->move.state = JUMPMOVE_AIR;
  Run(d, nullptr);
  EXPECT_FALSE(d->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(Active(debrisType_), 0);
}

// A laser drone fires only from its post-pose callback: unposed, its requests stay unanswered.
TEST_F(DroneTest, FiresOnlyWhenPosed) {
  Moby* t = AddTarget({0, 0, 7.0f}, 1, weaponrig::Shape::Sphere, true, 0.5f);
  Ready(2);
  Moby* d = Drone({0, 0, 2});
  Run(d, t, 80, false);
  EXPECT_EQ(d->state, VADUV_LASER);
  EXPECT_EQ(VaduvUdUzov_State(d)->fireRequest, 1);
  EXPECT_EQ(Active(laserType_), 0);
  VaduvUdUzov_PostPose(d);
  EXPECT_EQ(Active(laserType_), 2) << "twin lasers";
  EXPECT_EQ(VaduvUdUzov_State(d)->fireRequest, 0);
}

// A grenade drone throws from alternating hands; its request is answered by one grenade.
TEST_F(DroneTest, GrenadeDroneThrows) {
  Moby* t = AddTarget({0, 0, 5.0f}, 1, weaponrig::Shape::Sphere, true, 0.5f);
  Ready(1);
  Moby* d = Drone({0, 0, 2});
  for (int i = 0; i < 70 && !Active(grenadeType_); ++i) Run(d, t);
  EXPECT_GE(Active(grenadeType_), 1) << int(d->state) << " " << int(VaduvUdUzov_State(d)->lineOfFire);
  EXPECT_EQ(Active(laserType_), 0);
}

// ---- Escorts ----------------------------------------------------------------------------------

class EscortTest : public agentsrig::Rig {
 protected:
  static constexpr VEC3 kSlots[4] = {{0.66715f, 1.05944f, -0.39422f},
                                     {-0.7107f, 1.05944f, -0.53f},
                                     {-0.6679f, 0.4296f, -0.42076f},
                                     {0.71629f, 0.36912f, -0.32097f}};
};

// The upgraded weapon's first group are escorts; they take the slots in release order.
TEST_F(EscortTest, FourEscortsTakeTheFormationSlotsInReleaseOrder) {
  Ready(3);
  VEC3 at{0, 0, 6};
  CollisionResult hit{};
  Moby** first = nullptr;
  ASSERT_EQ(AgentController_ReleaseAgents(&at, &hit, &first), 4);
  for (int i = 0; i < 4; ++i) {
    Moby* d = first[i];
    AgentState* s = VaduvUdUzov_State(d);
    EXPECT_EQ(s->isEscort, 1);
    EXPECT_EQ(s->releaseIndex, i);
    VaduvUdUzov_Activate(d, nullptr);
    EXPECT_EQ(d->state, VADUV_APPEAR);
    Run(d, nullptr);
    EXPECT_EQ(d->state, VADUV_ESCORT);
    s->workPoint = V3(0, 0, 0);  // without its jitter
    VEC3 point;
    float dist;
    VaduvUdUzov_GetEscortPoint(d, &point, &dist);
    EXPECT_NEAR(point.x, kSlots[i].x, 1e-5f);
    EXPECT_NEAR(point.y, kSlots[i].y, 1e-5f);
    EXPECT_NEAR(point.z, kSlots[i].z, 1e-5f);
  }
  EXPECT_EQ(static_cast<AgentControllerPrivate*>(controllerType_->instances[0].privateData)->escortCount, 4);
  EXPECT_EQ(AgentController_ReleaseAgents(&at, &hit, &first), 0) << "room for four only";
}

// A wall before the formation point sends the escort to the fallback above and behind the hero.
TEST_F(EscortTest, BlockedFormationPointFallsBack) {
  for (float wall : {40.0f, 1.0f}) {
    SCOPED_TRACE(wall);
    TearDown();
    SetUp();
    wallZ_ = wall;
    Ready(3);
    Moby* d = Drone({0, 1, 5}, true, 0);
    VEC3 point;
    float dist;
    VaduvUdUzov_GetEscortPoint(d, &point, &dist);
    if (wall > 10.0f) {
      EXPECT_NEAR(point.y, kSlots[0].y, 1e-5f);
    } else {
      EXPECT_FLOAT_EQ(point.x, 0.0f);
      EXPECT_FLOAT_EQ(point.y, 0.67593f);
      EXPECT_FLOAT_EQ(point.z, -0.75f);
    }
  }
}

// An escort shoots twin lasers every 60 frames at an enemy within 15, and goes back to state 15
// when the enemy dies.
TEST_F(EscortTest, ShootsEverySixtyFramesAndReturnsWhenTheTargetDies) {
  Moby* t = AddTarget({0, 1, 10.0f});
  Ready(3);
  Moby* d = Drone({0.66715f, 1.05944f, -0.39422f}, true, 0);
  Run(d, nullptr);
  ASSERT_EQ(d->state, VADUV_ESCORT);
  Run(d, nullptr);
  ASSERT_EQ(d->state, VADUV_ESCORT_SHOOT) << "an enemy within 15";
  int volleys = 0, frames = 0;
  for (; frames < 130; ++frames) {
    const int before = Active(laserType_);
    Run(d, VaduvUdUzov_State(d)->target);
    volleys += Active(laserType_) - before == 2;
    for (uint32_t i = 0; i < laserType_->instanceCount; ++i) MOBY_DestroyMoby(&laserType_->instances[i], 1);
    for (uint32_t i = 0; i < laserType_->instanceCount; ++i) MOBY_ClearDeathState(&laserType_->instances[i]);
  }
  EXPECT_EQ(volleys, 2) << "at 60 and 120 frames";
  MOBY_DestroyMoby(t, 1);
  Run(d, t);
  Run(d, nullptr);
  EXPECT_EQ(d->state, VADUV_ESCORT);
}

// With mod 10 out of life the escort dives at its target and self-destructs at the first touch.
TEST_F(EscortTest, DiveEndsInTheSelfDestructAtFirstContact) {
  Moby* t = AddTarget({0, 1, 4.0f});
  Ready(4, {10});
  Moby* d = Drone({0, 1, 2}, true, 0);
  Run(d, nullptr);
  d->unk70 = -1.0f;
  VaduvUdUzov_SetState(d, VADUV_DIVE, 0);
  VaduvUdUzov_SetTarget(d, t);
  int frames = 0;
  while (d->state == VADUV_DIVE && frames < 60) {
    VaduvUdUzov_Update(d, kDt);
    ++frames;
  }
  EXPECT_EQ(d->state, VADUV_SELF_DESTRUCT);
  EXPECT_LT(frames, 30);
  VaduvUdUzov_Update(d, kDt);
  ASSERT_EQ(hits_.size(), 1u);
  EXPECT_FLOAT_EQ(hits_[0].amount, 96.0f);
  EXPECT_TRUE(d->flags & 0x8);
}

// A dive without a target spends the charge at once.
TEST_F(EscortTest, DiveWithoutATargetExpires) {
  Ready(4, {10});
  Moby* d = Drone({0, 1, 2}, true, 0);
  VaduvUdUzov_SetState(d, VADUV_DIVE, 0);
  VaduvUdUzov_Update(d, kDt);
  EXPECT_TRUE(d->flags & 0x8);
}

// The halo hangs below and behind the drone's joint 1 in the drone's own rows, and its rays rise
// along the drone's up row from there, following the drone as it turns and moves.
TEST_F(EscortTest, TheHaloHangsFromJointOneInTheDronesFrameAndFollowsIt) {
  Ready(3);
  Moby* d = Drone({0.66715f, 1.05944f, -0.39422f}, true, 0);
  Run(d, nullptr);
  ASSERT_EQ(d->state, VADUV_ESCORT);
  AgentState* s = VaduvUdUzov_State(d);
  ASSERT_EQ(s->haloOn, 1);
  hero().matrix.m[8] = 1.0f, hero().matrix.m[10] = 0.0f;  // the hero turns to +x: the drone turns after it
  hero().matrix.m[0] = 0.0f, hero().matrix.m[2] = -1.0f;
  for (int frame = 0; frame < 20; ++frame) {
    Run(d, nullptr);
    const VEC3 side = WEAPON_Row(d->matrix, 0), up = WEAPON_Row(d->matrix, 1), fwd = WEAPON_Row(d->matrix, 2);
    // No skeleton in the rig: joint 1 is the drone's origin.
    const VEC3 hub = V3Add(At(d), V3Add(V3Scale(fwd, -0.12063f - 0.2f * 0.2873479f), V3Scale(up, -0.2f * 0.9578263f)));
    const MATRIX4* f = VaduvUdUzov_HaloFrame(d);
    EXPECT_NEAR(f->m[12], hub.x, 1e-5f);
    EXPECT_NEAR(f->m[13], hub.y, 1e-5f);
    EXPECT_NEAR(f->m[14], hub.z, 1e-5f);
    EXPECT_NEAR(V3Dot(WEAPON_Row(*f, 0), side), 1.0f, 1e-5f) << "the drone's rows";
    for (Sprite* h : s->escort.halo) {
      ASSERT_NE(h, nullptr);
      const auto* ray = reinterpret_cast<const FX_BeamPrimitive*>(h);
      EXPECT_NEAR(ray->start.x, hub.x, 1e-4f);
      EXPECT_NEAR(ray->start.y, hub.y, 1e-4f);
      EXPECT_NEAR(ray->start.z, hub.z, 1e-4f);
      const VEC3 r = V3Sub(ray->end, ray->start);
      EXPECT_GE(V3Dot(r, up), 0.3f * 0.98f) << "rising along the up row";
      EXPECT_LE(std::sqrt(V3LenSq(r)), 0.36f + 1e-4f);
    }
  }
  EXPECT_GT(WEAPON_Row(d->matrix, 2).x, 0.5f) << "the drone turned after the hero";
}

// Flying to its formation point the escort leans its up row into the move, and stays upright
// when it hovers there.
TEST_F(EscortTest, AnEscortLeansIntoItsMove) {
  Ready(3);
  Moby* d = Drone({6.0f, 1.05944f, -0.39422f}, true, 0);  // 5.3 to the right of its slot
  Run(d, nullptr);
  ASSERT_EQ(d->state, VADUV_ESCORT);
  float lean = 0.0f;
  for (int frame = 0; frame < 5; ++frame) {
    Run(d, nullptr);
    const VEC3 up = WEAPON_Row(d->matrix, 1);
    EXPECT_NEAR(V3LenSq(up), 1.0f, 1e-4f);
    lean = std::fmin(lean, up.x);
  }
  EXPECT_LT(lean, -0.01f) << "toward -x, where it flies";
}

}  // namespace
