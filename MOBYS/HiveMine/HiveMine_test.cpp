// test-labels: weapons gloves faults
#include "MOBYS/HiveMine/HiveMine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ENGINE/damage.h"
#include "MOBYS/ExplosiveBee/ExplosiveBee.h"
#include "MOBYS/SwarmManager/SwarmManager.h"
#include "MOBYS/Wrench/Wrench.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr uint32_t kFire = 0x2000;

class HiveMineTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    defaultGridFlags_ = 0x101;
    gloveType_ = AddWeaponType(HiveMineGlove_Class, 1, HIVE_MINE_GLOVE_SIG);
    mineType_ = AddWeaponType(HiveMine_Class, 4, HIVE_MINE_SIG);
    swarmType_ = AddWeaponType(SwarmManager_Class, 3, SWARM_MANAGER_SIG);
    beeType_ = AddWeaponType(ExplosiveBee_Class, 20, EXPLOSIVE_BEE_SIG);
    pieceType_ = AddWeaponType(HiveMineShrapnel_Class, 3, 0x9ED718E5);
    pieceType_->formCount = 3;
    pieceType_->forms[1] = pieceType_->forms[2] = pieceType_->forms[0];
    pieceType_->forms[1].name = 0x07DE495F;
    pieceType_->forms[2].name = 0x70D979C9;
    W().ammo = 20;
  }
  void Build() {
    Rig::Build();
    SwarmManager_PreInit(swarmType_);
  }
  static WeaponInfo& W() { return *WEAPON_GetInfo(HIVE_MINE_WEAPON, -1); }
  static HiveMinePrivate* M(Moby* m) { return static_cast<HiveMinePrivate*>(m->privateData); }
  Moby* Throw(VEC3 at, VEC3 dir, float speed) {
    Moby* m = HiveMine_Spawn(&hero(), hero().heroMoby, &at, &dir, speed);
    EXPECT_NE(m, nullptr);
    return m;
  }
  // Frames until the mine has landed and let its bees out (armed).
  void Arm(Moby* mine) {
    for (int i = 0; i < 200 && mine->state != HIVE_MINE_ARMED; ++i) Step(1);
    ASSERT_EQ(mine->state, HIVE_MINE_ARMED);
  }
  bool Ended(const Moby* m) const { return !(m->flags & MOBY_FLAG_ACTIVE) || (m->flags & MOBY_FLAG_DYING); }
  MobyType* gloveType_ = nullptr;
  MobyType* mineType_ = nullptr;
  MobyType* swarmType_ = nullptr;
  MobyType* beeType_ = nullptr;
  MobyType* pieceType_ = nullptr;
};

TEST_F(HiveMineTest, RecordsAndTable) {
  EXPECT_EQ(HIVE_MINE_GLOVE_SIG, SIG_CalcCaseInsensitiveSignature("HiveMineGlove"));
  EXPECT_EQ(HIVE_MINE_SIG, SIG_CalcCaseInsensitiveSignature("HiveMine"));
  EXPECT_EQ(HIVE_MINE_SHRAPNEL_SIG, SIG_CalcCaseInsensitiveSignature("HiveMineShrapnel"));
  for (const MobyClass* c : {&HiveMineGlove_Class, &HiveMine_Class, &HiveMineShrapnel_Class})
    EXPECT_EQ(MOBY_FindClass(SIG_CalcCaseInsensitiveSignature(c->name)), c) << c->name;
  EXPECT_EQ(HiveMineGlove_AimParams.gravity, 0.01111111f);
  EXPECT_EQ(HiveMineGlove_AimParams.muzzle.y, 0.5f);
}

// The press spends the ammunition; the mine leaves 0.6 s later with the fire-ability bit outside
// hero states 30 and 1, else 0.7 s later, at the next pose; the refire is 6 s.
TEST_F(HiveMineTest, GloveReleaseTimesAndRefire) {
  struct Case {
    int16_t heroState;
    uint32_t release;  // frame steps after the press frame
  };
  for (const Case& c : {Case{0, 18}, Case{30, 21}}) {
    TearDown();
    SetUp();
    Build();
    Moby* glove = Hold(HIVE_MINE_WEAPON);
    ASSERT_NE(glove, nullptr);
    hero().padHeld = kFire;
    std::vector<uint32_t> thrown, pressed;
    for (uint32_t f = 0; f < 200; ++f) {
      hero().state = f == 0 ? 0 : c.heroState;
      const int before = Active(mineType_), ammo = W().ammo;
      Step(1);
      HiveMineGlove_PostPose(glove);
      if (Active(mineType_) > before) thrown.push_back(f);
      if (W().ammo < ammo) pressed.push_back(f);
    }
    ASSERT_FALSE(thrown.empty());
    ASSERT_EQ(pressed.size(), 2u);
    EXPECT_EQ(pressed[0], 0u);
    EXPECT_NEAR(float(thrown[0]), float(c.release), 1.0f) << c.heroState;
    EXPECT_NEAR(float(pressed[1]), 180.0f, 1.0f);  // 6.0000005 s
  }
}

// Toward a lower target the speed is L / sqrt(-4h / g); toward a higher one 0.8.
TEST_F(HiveMineTest, ThrowSpeed) {
  VEC3 d;
  float speed;
  THROWAIM_Solve({0, 1, 0}, {0, 0, 4}, {0, 1, 0}, 4.0f, 0.01111111f, 0.8f, &d, &speed);
  EXPECT_NEAR(speed, 4.0f / std::sqrt(4.0f / 0.01111111f), 1e-5f);
  EXPECT_NEAR(d.z, 1.0f, 1e-6f);
  THROWAIM_Solve({0, 1, 0}, {0, 2, 4}, {0, 1, 0}, 4.0f, 0.01111111f, 0.8f, &d, &speed);
  EXPECT_EQ(speed, 0.8f);
}

// 0 -> 1 -> landing -> 3 -> 4 with bees at frames 8, 16, 24, 32 and 40 of state 4 -> 5.
TEST_F(HiveMineTest, TraceFromThrowToArmed) {
  Build();
  Moby* mine = Throw({0.0f, 2.0f, 0.0f}, {0, 0, 1}, 0.1f);
  std::vector<uint8_t> states;
  std::vector<int> beeFrames;
  int inFour = 0;
  for (int i = 0; i < 200 && mine->state != HIVE_MINE_ARMED; ++i) {
    const int bees = Active(beeType_);
    if (states.empty() || states.back() != mine->state) states.push_back(mine->state);
    // (the step of state 4 runs on the frames that start in it)
    Step(1);
    if (states.back() == HIVE_MINE_RELEASING) ++inFour;
    if (Active(beeType_) > bees) beeFrames.push_back(inFour);
  }
  states.push_back(mine->state);
  EXPECT_EQ(states, (std::vector<uint8_t>{0, 1, 3, 4, 5}));
  EXPECT_EQ(beeFrames, (std::vector<int>{8, 16, 24, 32, 40}));
  EXPECT_FALSE(mine->flags & MOBY_FLAG_HIDDEN);
  EXPECT_EQ(Active(swarmType_), 1);
}

// Armed 1800 frames; then it fades in 15 frames, or with mod 14 bursts: row 157 within 2.0 and
// three pieces.
TEST_F(HiveMineTest, EndsAfterTheArmedTimeFadingOrBursting) {
  for (bool burst : {false, true}) {
    TearDown();
    SetUp();
    Moby* nearby = AddTarget({1.0f, 0.5f, 3.0f}, 2);
    Build();
    if (burst) WEAPON_InstallMod(HIVE_MINE_WEAPON, 14, -1);
    Moby* mine = Throw({0.0f, 2.0f, 2.0f}, {0, 0, 1}, 0.05f);
    Arm(mine);
    mine->unk70 = 1799.0f;
    Step(1);
    EXPECT_EQ(mine->state, HIVE_MINE_ARMED);
    hits_.clear();
    Step(1);
    EXPECT_EQ(mine->state, burst ? HIVE_MINE_END_BURST : HIVE_MINE_END);
    int frames = 0;
    while (!Ended(mine) && frames < 40) {
      Step(1);
      ++frames;
    }
    EXPECT_EQ(frames, 17) << burst;  // the ending step, 15 fading frames, the one at alpha 0
    int burstHits = 0;
    for (const weaponrig::Hit& h : hits_) burstHits += h.victim == nearby && h.amount == 1200.0f;
    EXPECT_EQ(burstHits, burst ? 1 : 0);
    EXPECT_EQ(Active(pieceType_), burst ? 3 : 0);
  }
}

// Only the owner's own Wrench kicks the mine, only while armed: 1.0 along the owner's look, the
// armed count going on and the swarm kept.
TEST_F(HiveMineTest, OwnWrenchKicksTheArmedMine) {
  MobyType* wrenchType = AddWeaponType(Wrench_Class, 2, 0x1234);
  Build();
  Moby* wrench = &wrenchType->instances[0];
  MOBY_InitInstance(wrench, nullptr, 255);
  static_cast<WrenchPrivate*>(wrench->privateData)->owner = &hero();
  Player other{};
  Moby* foreign = &wrenchType->instances[1];
  MOBY_InitInstance(foreign, nullptr, 255);
  static_cast<WrenchPrivate*>(foreign->privateData)->owner = &other;
  Moby* mine = Throw({0.0f, 2.0f, 2.0f}, {0, 0, 1}, 0.05f);
  for (int i = 0; i < 5; ++i) Step(1);
  const VEC3 flying = M(mine)->velocity;
  EXPECT_EQ(HiveMine_Damage(mine, 2, 1, nullptr, nullptr, wrench, 5.0f), 0);
  EXPECT_EQ(M(mine)->velocity.z, flying.z);  // not armed yet: nothing
  Arm(mine);
  Moby* swarm = M(mine)->swarm;
  mine->unk70 = 500.0f;
  HiveMine_Damage(mine, 2, 1, nullptr, nullptr, foreign, 5.0f);
  EXPECT_EQ(mine->state, HIVE_MINE_ARMED);
  HiveMine_Damage(mine, 2, 1, nullptr, nullptr, wrench, 5.0f);
  EXPECT_EQ(mine->state, HIVE_MINE_FLYING);
  EXPECT_EQ(M(mine)->velocity.z, 1.0f);  // the look matrix's forward row
  Arm(mine);
  EXPECT_EQ(M(mine)->swarm, swarm);
  EXPECT_EQ(mine->unk70, 500.0f);  // landed straight back into state 5, its count kept
  Step(1);
  EXPECT_EQ(mine->unk70, 501.0f);
}

// Thrown over a pit: 30 flight frames without a floor end the swarm and so the mine.
TEST_F(HiveMineTest, ThirtyFramesWithoutAFloorEndTheSwarm) {
  Build();
  Moby* mine = Throw({100.0f, 5.0f, 0.0f}, {0, 0, 1}, 0.01f);
  M(mine)->accel = VEC3{0, 0, 0};
  Step(1);  // gets its swarm
  ASSERT_EQ(Active(swarmType_), 1);
  Moby* swarm = M(mine)->swarm;
  for (int i = 0; i < 29; ++i) Step(1);
  EXPECT_FALSE(Ended(swarm));
  Step(1);
  EXPECT_TRUE(Ended(swarm));
  Step(1);
  EXPECT_TRUE(mine->state == HIVE_MINE_END || mine->state == HIVE_MINE_FADING);
}

// A third mine takes over the farther of the owner's two swarms: its bees are dismissed and its
// old mine ends at once (one burst with mod 14).
TEST_F(HiveMineTest, ThirdMineTakesOverTheFartherSwarm) {
  Moby* nearby = AddTarget({20.5f, 0.5f, 0.0f}, 2);  // no enemy: the bees leave it to the burst
  Build();
  WEAPON_InstallMod(HIVE_MINE_WEAPON, 14, -1);
  Moby* a = Throw({20.0f, 2.0f, 0.0f}, {0, 0, 1}, 0.01f);
  Moby* b = Throw({-5.0f, 2.0f, 0.0f}, {0, 0, 1}, 0.01f);
  Arm(a);
  Arm(b);
  Moby* farSwarm = M(a)->swarm;
  Moby* oldBee = static_cast<SwarmManagerPrivate*>(farSwarm->privateData)->bees[0];
  Moby* c = Throw({0.0f, 2.0f, 0.0f}, {0, 0, 1}, 0.01f);
  hits_.clear();
  Step(1);
  EXPECT_EQ(M(c)->swarm, farSwarm);
  EXPECT_EQ(SwarmManager_GetCount(&hero()), 2);
  EXPECT_TRUE(oldBee->state == BEE_DISMISSED || oldBee->state == BEE_FADING);
  for (int i = 0; i < 30; ++i) Step(1);
  EXPECT_TRUE(Ended(a));
  EXPECT_FALSE(Ended(b));
  int bursts = 0;
  for (const weaponrig::Hit& h : hits_) bursts += h.victim == nearby && h.amount == 1200.0f;
  EXPECT_EQ(bursts, 1);
  Arm(c);
}

// A mine that has ended is forgotten by its swarm: when the swarm ends later, the mine's record,
// since taken by a new mine, is not told to end.
TEST_F(HiveMineTest, AnEndedMineIsNotToldAgainWhenItsSwarmEnds) {
  Build();
  Moby* a = Throw({0.0f, 2.0f, 2.0f}, {0, 0, 1}, 0.05f);
  Arm(a);
  Moby* swarm = M(a)->swarm;
  a->unk70 = 1800.0f;
  for (int i = 0; i < 30 && !Ended(a); ++i) Step(1);
  ASSERT_TRUE(Ended(a));
  ASSERT_TRUE(swarm->flags & MOBY_FLAG_ACTIVE);  // its bees still hunt
  Step(4);
  Moby* b = Throw({5.0f, 6.0f, 2.0f}, {0, 0, 1}, 0.05f);
  ASSERT_EQ(b, a) << "the new mine takes the ended one's record";
  Step(1);
  const uint8_t flying = b->state;
  for (int i = 0; i < SWARM_MEMBERS; ++i) SwarmManager_KillMember(swarm, i);
  EXPECT_EQ(b->state, flying);
}

}  // namespace
