// test-labels: weapons streams
#include "MOBYS/Flamethrower/Flamethrower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "EFFECTS/MobyFlame.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/par.h"
#include "MOBYS/Spitfire/Spitfire.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr uint32_t kFire = 0x2000;

class FlamethrowerTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    std::srand(7);
    defaultGridFlags_ = 0x101;
    PAR_Shutdown();
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(16 * PAR_BLOCK_BYTES);
    PAR_AllocateMemory();
    MobyFlame_Reset();
  }
  void TearDown() override {
    MobyFlame_Reset();
    PAR_Shutdown();
    Rig::TearDown();
  }
  void Ready(int32_t level) {
    WEAPON_SetLevel(FLAMETHROWER_WEAPON, uint32_t(level), -1);
    W().ammo = 50;
    type_ = AddWeaponType(Flamethrower_Class, 1, FLAMETHROWER_FORM);
    spitfires_ = AddWeaponType(Spitfire_Class, 2, SPITFIRE_SIG);
  }
  // Builds the level and takes the weapon out, its flame pointing along +z from the eyes.
  Moby* Take() {
    Build();
    Moby* m = Hold(FLAMETHROWER_WEAPON);
    EXPECT_NE(m, nullptr);
    if (!m) return nullptr;
    MATRIX4 f{};
    f.row[0] = VEC4{1, 0, 0, 0};
    f.row[1] = VEC4{0, 0, -1, 0};
    f.row[2] = VEC4{0, 1, 0, 0};
    f.row[3] = VEC4{0, kEye, 0, 1};
    m->matrix = f;
    return m;
  }
  // Drawn frames: the play frame with its weapon updates, then the post-pose pass.
  void Frames(Moby* m, uint32_t n, uint32_t subSteps = 1) {
    for (uint32_t i = 0; i < n; ++i) {
      Step(1, subSteps);
      Flamethrower_PostPose(m);
    }
  }
  static WeaponInfo& W() { return *WEAPON_GetInfo(FLAMETHROWER_WEAPON, -1); }
  static FlamethrowerPrivate* P(Moby* m) { return static_cast<FlamethrowerPrivate*>(m->privateData); }
  MobyType* type_ = nullptr;
  MobyType* spitfires_ = nullptr;
};

TEST_F(FlamethrowerTest, RecordAndTable) {
  EXPECT_EQ(Flamethrower_Class.privateSize, 636u);
  EXPECT_EQ(FLAMETHROWER_SIG, SIG_CalcCaseInsensitiveSignature("Flamethrower"));
  EXPECT_EQ(MOBY_FindClass(FLAMETHROWER_SIG), &Flamethrower_Class);
  EXPECT_EQ(Flamethrower_Class.damage, nullptr);
}

// One unit every 15 firing updates; the timer keeps its remainder across bursts (the update that
// stops a burst still counts).
TEST_F(FlamethrowerTest, AmmunitionEveryFifteenFiringUpdatesRemainderKept) {
  Ready(0);
  Moby* m = Take();
  hero().padHeld = kFire;
  Frames(m, 1);  // the start
  EXPECT_EQ(m->unk46, 1);
  Frames(m, 14);
  EXPECT_EQ(W().ammo, 50);
  Frames(m, 1);
  EXPECT_EQ(W().ammo, 49);
  Frames(m, 4);  // 19 firing updates
  hero().padHeld = 0;
  Frames(m, 1);  // the 20th, which stops
  EXPECT_EQ(m->unk46, 0);
  EXPECT_FLOAT_EQ(m->unk70, 5.0f);
  hero().padHeld = kFire;
  Frames(m, 1 + 9);
  EXPECT_EQ(W().ammo, 49);
  Frames(m, 1);
  EXPECT_EQ(W().ammo, 48);
}

// Going on needs only the pad bit, the raw ammunition count and health: not the fire ability.
TEST_F(FlamethrowerTest, FiringGoesOnWhilePadAmmunitionAndHealthHold) {
  struct Case {
    const char* what;
    void (*change)(Player&, WeaponInfo&);
    bool goesOn;
  };
  const Case cases[] = {
      {"fire ability cleared", [](Player& p, WeaponInfo&) { p.flags &= ~0x20u; }, true},
      {"no ammunition", [](Player&, WeaponInfo& w) { w.ammo = 0; }, false},
      {"no health", [](Player& p, WeaponInfo&) { p.health = 0.0f; }, false},
      {"pad released", [](Player& p, WeaponInfo&) { p.padHeld = 0; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Ready(0);
    Moby* m = Take();
    hero().health = 10.0f;
    hero().padHeld = kFire;
    Frames(m, 3);
    ASSERT_EQ(m->unk46, 1);
    c.change(hero(), W());
    Frames(m, 1);
    EXPECT_EQ(m->unk46, c.goesOn ? 1 : 0);
    EXPECT_EQ(m->state, c.goesOn ? 9 : 0);
  }
}

// The post-pose work: once per drawn frame in which Update ran, whether it ran once or twice.
TEST_F(FlamethrowerTest, PostPoseRunsOncePerDrawnFrameWithAnUpdate) {
  Ready(0);
  Moby* target = AddTarget({0.0f, kEye, 1.5f});
  Moby* m = Take();
  hero().padHeld = kFire;
  Frames(m, 1);
  const size_t after = hits_.size();
  EXPECT_EQ(after, 1u) << "the frame that starts the burst lays the flame";
  Step(1, 2);
  Flamethrower_PostPose(m);
  Flamethrower_PostPose(m);
  EXPECT_EQ(hits_.size(), after + 1);
  // A drawn frame without an Update does nothing.
  Flamethrower_PostPose(m);
  EXPECT_EQ(hits_.size(), after + 1);
  ASSERT_FALSE(hits_.empty());
  EXPECT_EQ(hits_.back().victim, target);
  EXPECT_EQ(hits_.back().source, m);
  EXPECT_EQ(hits_.back().kind, 0);
  EXPECT_EQ(hits_.back().grade, 1);
  EXPECT_FLOAT_EQ(hits_.back().amount, 16.0f / 30.0f);
}

// The first of the spheres at chain points 0, 2, 4, 6 (0.75, 0.6625, 0.575, 0.4875) that touches a
// moby takes the hit there, once a frame; a moby just beyond the last sphere is not touched.
TEST_F(FlamethrowerTest, DamageAtTheFirstTouchingChainPoint) {
  Ready(3);
  // Upgraded: length 12, chain point k at 0.35 + 1.5 (k + 1) from the eyes along +z.
  const float z6 = 0.35f + 1.5f * 7.0f, z2 = 0.35f + 1.5f * 3.0f;
  Moby* near6 = AddTarget({0.5f + 0.4875f - 0.05f, kEye, z6});
  Moby* far6 = AddTarget({0.5f + 0.4875f + 0.05f, kEye, z6});
  Moby* at2 = AddTarget({0.0f, kEye, z2});
  Moby* m = Take();
  hero().padHeld = kFire;
  Frames(m, 1);
  ASSERT_EQ(hits_.size(), 2u);
  int seen6 = 0, seen2 = 0;
  for (const weaponrig::Hit& h : hits_) {
    EXPECT_NE(h.victim, far6);
    if (h.victim == near6) {
      ++seen6;
      EXPECT_NEAR(h.point.z, z6, 0.05f);
    }
    if (h.victim == at2) {
      ++seen2;
      EXPECT_NEAR(h.point.z, z2, 0.05f) << "point 2, not the later ones it also touches";
    }
    EXPECT_EQ(h.grade, 2) << "reaction class 2 from level index 3";
    EXPECT_FLOAT_EQ(h.amount, 64.0f / 30.0f);
    EXPECT_TRUE(h.hadDirection);
    EXPECT_FLOAT_EQ(h.direction.y, -1.0f) << "the victim's own second row, negated";
  }
  EXPECT_EQ(seen6, 1);
  EXPECT_EQ(seen2, 1);
}

// At most 32 mobys a pass, each once.
TEST_F(FlamethrowerTest, AtMostThirtyTwoMobysAPass) {
  Ready(3);
  std::vector<VEC3> at;
  // All within the first sphere (chain point 0 at 1.85 from the eyes, radius 0.75).
  for (int i = 0; i < 40; ++i) at.push_back({(i & 1) ? 0.2f : -0.2f, kEye, 1.0f + 0.045f * float(i)});
  AddTargets(at);
  Moby* m = Take();
  hero().padHeld = kFire;
  Frames(m, 1);
  ASSERT_EQ(hits_.size(), 32u);
  for (size_t i = 0; i < hits_.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_NE(hits_[i].victim, hits_[j].victim);
}

// A nonzero answer sets the moby burning with the level's preset; 0 leaves it alone.
TEST_F(FlamethrowerTest, BurnsOnANonzeroAnswer) {
  for (int32_t answer : {0, 2}) {
    SCOPED_TRACE(answer);
    TearDown();
    SetUp();
    Ready(1);
    Moby* target = AddTarget({0.0f, kEye, 1.5f});
    alignas(16) static ANIM_Mixer mixer;
    mixer = ANIM_Mixer{};
    target->mixer = &mixer;
    Moby* m = Take();
    answers_ = {answer};
    hero().padHeld = kFire;
    Frames(m, 1);
    ASSERT_EQ(hits_.size(), 1u);
    const MobyFlameEntry* e = MobyFlame_Find(target);
    if (answer == 0) {
      EXPECT_EQ(e, nullptr);
    } else {
      ASSERT_NE(e, nullptr);
      EXPECT_FLOAT_EQ(e->damagePerFrame, 6.0f / 30.0f) << "preset 73 + 1";
      EXPECT_EQ(e->experienceWeapon, 10u);
    }
    MobyFlame_Reset();
    target->mixer = nullptr;
  }
}

// Every third pass the wall probe cuts the flame to 0.9 of the wall distance; a probe that meets
// nothing gives back the full length.
TEST_F(FlamethrowerTest, WallProbeEveryThirdPass) {
  struct Case {
    int32_t level;
    float wall;
    float lo, hi;
  };
  const Case cases[] = {
      {0, 40.0f, 3.0f, 3.0f},
      {3, 40.0f, 12.0f, 12.0f},
      // From z 0.4 to a wall at 2.4: 2.0 straight, at most 2.0 / cos 20 degrees tilted.
      {0, 2.4f, 0.9f * 1.97f, 0.9f * 2.03f / 0.9396926f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wall);
    TearDown();
    SetUp();
    Ready(c.level);
    wallZ_ = c.wall;
    Moby* m = Take();
    hero().padHeld = kFire;
    Frames(m, 1);
    EXPECT_GE(P(m)->flameLength, c.lo);
    EXPECT_LE(P(m)->flameLength, c.hi);
    P(m)->flameLength = 5.0f;
    Frames(m, 2);
    EXPECT_EQ(P(m)->flameLength, 5.0f) << "no probe on the next two passes";
    Frames(m, 1);
    EXPECT_GE(P(m)->flameLength, c.lo);
    EXPECT_LE(P(m)->flameLength, c.hi);
  }
}

// Mod 25 adds fireFrames x 0.1 on every pass to the stored length, which only probe passes reset.
TEST_F(FlamethrowerTest, GrowthModAddsOnEveryPass) {
  Ready(0);
  ASSERT_EQ(WEAPON_InstallMod(FLAMETHROWER_WEAPON, FLAMETHROWER_MOD_GROWTH, -1), 1);
  Moby* m = Take();
  hero().padHeld = kFire;
  Frames(m, 1);  // the start: fireFrames 0, a probe pass
  EXPECT_FLOAT_EQ(P(m)->flameLength, 3.0f);
  Frames(m, 1);  // fireFrames 1
  EXPECT_FLOAT_EQ(P(m)->flameLength, 3.1f);
  Frames(m, 1);  // fireFrames 2, added to the extended length
  EXPECT_FLOAT_EQ(P(m)->flameLength, 3.1f + 0.2f);
  Frames(m, 1);  // the next probe pass starts again from 3.0
  EXPECT_FLOAT_EQ(P(m)->flameLength, 3.0f + 0.3f);
  Frames(m, 1);
  EXPECT_FLOAT_EQ(P(m)->flameLength, 3.3f + 0.4f);
}

// Chain points move at most 0.6666667 a frame toward their rest places; a new burst lays them
// straight.
TEST_F(FlamethrowerTest, ChainPointsMoveAtMostTwoThirdsAFrame) {
  Ready(0);
  Moby* m = Take();
  hero().padHeld = kFire;
  Frames(m, 2);
  VEC3 before[8];
  for (int k = 0; k < 8; ++k) before[k] = P(m)->chain[k];
  EXPECT_NEAR(before[7].z, 0.4f + 3.0f, 0.05f);
  // The weapon turns to point along +x.
  m->matrix.row[1] = VEC4{-1, 0, 0, 0};
  m->matrix.row[0] = VEC4{0, 0, 1, 0};
  Frames(m, 1);
  for (int k = 0; k < 8; ++k) {
    const float moved = std::sqrt(V3LenSq(V3Sub(P(m)->chain[k], before[k])));
    EXPECT_LE(moved, 0.6666667f + 1e-5f) << k;
  }
  EXPECT_NEAR(std::sqrt(V3LenSq(V3Sub(P(m)->chain[7], before[7]))), 0.6666667f, 1e-4f);
}

// After firing, six glow sprites hang for 300 passes; only in the last 60 are they freed.
TEST_F(FlamethrowerTest, AfterGlowHangsThreeHundredPasses) {
  Ready(0);
  Moby* m = Take();
  hero().padHeld = kFire;
  Frames(m, 5);
  hero().padHeld = 0;
  Frames(m, 1);  // the stop, and the first glow pass
  EXPECT_EQ(P(m)->glowCount, 6u);
  EXPECT_EQ(P(m)->glowCountdown, 299);
  Frames(m, 238);
  EXPECT_EQ(P(m)->glowCountdown, 61);
  EXPECT_EQ(P(m)->glowCount, 6u) << "none freed before the last 60";
  Frames(m, 61);
  EXPECT_EQ(P(m)->glowCountdown, 0);
  EXPECT_LT(P(m)->glowCount, 6u);
  const uint32_t left = P(m)->glowCount;
  Frames(m, 20);
  EXPECT_EQ(P(m)->glowCount, left) << "no glow work once the countdown is over";
  // Firing again frees what is left.
  hero().padHeld = kFire;
  Frames(m, 1);
  EXPECT_EQ(P(m)->glowCount, 0u);
}

// Mod 26 launches a Spitfire when fire is released after at least 30 firing updates.
TEST_F(FlamethrowerTest, SpitfireModLaunchesAfterThirtyFiringUpdates) {
  for (uint32_t held : {29u, 30u}) {
    SCOPED_TRACE(held);
    TearDown();
    SetUp();
    Ready(0);
    ASSERT_EQ(WEAPON_InstallMod(FLAMETHROWER_WEAPON, FLAMETHROWER_MOD_SPITFIRE, -1), 1);
    Moby* m = Take();
    hero().padHeld = kFire;
    Frames(m, held);  // the start and held - 1 firing updates
    hero().padHeld = 0;
    Frames(m, 1);  // the stopping update is the last firing one
    Moby* ball = FirstActive(spitfires_);
    if (held < 30) {
      EXPECT_EQ(ball, nullptr);
    } else {
      ASSERT_NE(ball, nullptr);
      auto* s = static_cast<SpitfirePrivate*>(ball->privateData);
      EXPECT_FLOAT_EQ(s->strength, 30.0f);
      EXPECT_EQ(s->damageEntry, 81);
      EXPECT_EQ(s->owner, &hero());
      EXPECT_FLOAT_EQ(s->direction.z, 1.0f) << "along the look direction";
    }
    EXPECT_EQ(P(m)->fireFrames, 0.0f);
  }
}

}  // namespace
