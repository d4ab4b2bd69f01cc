// test-labels: weapons guns faults
#include "MOBYS/CrossbowGun/CrossbowGun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ENGINE/anim_types.h"
#include "ENGINE/camera.h"
#include "ENGINE/camera_shake.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr uint32_t kFire = 0x2000, kZoomIn = 0x200;
// The muzzle's height with the crossbow in the rig's hand (eye height 1.5 + 0.95, the model's -0.75).
constexpr float kMuzzleY = 1.5f + 0.95f - 0.75f;

class CrossbowTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    defaultGridFlags_ = kGameGridFlags;
    CAM_SetFov(CAM_GetDefaultFov());
  }
  void Ready(int32_t level, std::vector<int32_t> mods = {}, uint32_t shots = 16) {
    WEAPON_SetLevel(CROSSBOW_WEAPON, uint32_t(level), -1);
    for (int32_t mod : mods) ASSERT_EQ(WEAPON_InstallMod(CROSSBOW_WEAPON, mod, -1), 1) << mod;
    W().ammo = 20;
    AddWeaponType(CrossbowGun_Class, 1, CROSSBOW_GUN_SIG);
    if (shots) shotType_ = AddWeaponType(CrossbowShot_Class, shots, CROSSBOW_SHOT_SIG);
  }
  Moby* Take() {
    Build();
    Moby* m = Hold(CROSSBOW_WEAPON);
    EXPECT_NE(m, nullptr);
    return m;
  }
  // A target on the aim line (or off it by x) whose model is animated unless `animated` is false.
  Moby* Target(float x, float z, uint8_t kind = 1, bool animated = true, float y = kMuzzleY) {
    Moby* m = AddTarget({x, y, z}, kind);
    if (animated) m->mixer = &mixers_[mixerCount_++];
    return m;
  }
  void FreeControl(bool on) { hero().firstPerson.viewMode = on ? 2 : 5; }
  static WeaponInfo& W() { return *WEAPON_GetInfo(CROSSBOW_WEAPON, -1); }
  static CrossbowShotPrivate* S(Moby* m) { return static_cast<CrossbowShotPrivate*>(m->privateData); }
  static CrossbowGunPrivate* G(Moby* m) { return static_cast<CrossbowGunPrivate*>(m->privateData); }
  std::vector<Moby*> Shots() const {
    std::vector<Moby*> out;
    for (uint32_t i = 0; i < shotType_->instanceCount; ++i)
      if (shotType_->instances[i].flags & MOBY_FLAG_ACTIVE) out.push_back(&shotType_->instances[i]);
    return out;
  }
  std::vector<float> HitsOn(const Moby* v) const {
    std::vector<float> out;
    for (const weaponrig::Hit& h : hits_)
      if (h.victim == v) out.push_back(h.amount);
    return out;
  }
  void Fire() {
    hero().padHeld |= kFire;
    Step(1);
    hero().padHeld &= ~kFire;
  }
  MobyType* shotType_ = nullptr;
  alignas(16) ANIM_Mixer mixers_[8]{};
  int mixerCount_ = 0;
};

TEST_F(CrossbowTest, TypesAndSignatures) {
  EXPECT_EQ(CROSSBOW_GUN_SIG, SIG_CalcCaseInsensitiveSignature("CrossbowGun"));
  EXPECT_EQ(CROSSBOW_SHOT_SIG, SIG_CalcCaseInsensitiveSignature("CrossbowShot"));
  EXPECT_EQ(CrossbowGun_Class.privateSize, 60u);
  for (const MobyClass* c : {&CrossbowGun_Class, &CrossbowShot_Class})
    EXPECT_EQ(MOBY_FindClass(SIG_CalcCaseInsensitiveSignature(c->name)), c) << c->name;
}

TEST_F(CrossbowTest, ZoomStages) {
  const float base = CAM_GetDefaultFov();
  EXPECT_FLOAT_EQ(base, 0.5497787f);
  EXPECT_EQ(CrossbowGun_ZoomStage(base, base), 0);
  EXPECT_EQ(CrossbowGun_ZoomStage(base, base - 0.16f), 1);
  EXPECT_EQ(CrossbowGun_ZoomStage(base, 0.2f), 2);
  EXPECT_EQ(CrossbowGun_ZoomStage(base, 0.1f), 3);
  EXPECT_EQ(CrossbowZoomStages[0].beamColour, 0xFFFF2254u);
  EXPECT_EQ(CrossbowZoomStages[0].damageFactor, 1.0f);
  EXPECT_EQ(CrossbowZoomStages[3].damageFactor, 4.0f);
  EXPECT_EQ(CrossbowZoomStages[3].burstEffect, 9);
  EXPECT_EQ(CrossbowZoomStages[3].secondBeamColour, 0xFF808080u);
}

// The direct hit on an animated moby, on the shot's first Update: free control takes rows 158 +
// level times the zoom stage's factor (full zoom: stage 3, factor 4), otherwise rows 166 + level.
TEST_F(CrossbowTest, DirectHitByZoomStage) {
  struct Case {
    const char* what;
    bool free;
    uint32_t zoomFrames;
    int32_t level;
    int stage;
    float amount;
  };
  const Case cases[] = {
      {"free control, no zoom", true, 0, 1, 0, 32.0f},
      {"free control, full zoom", true, 60, 1, 3, 32.0f * 4.0f},
      {"no free control: no zoom, no factor", false, 60, 1, 0, 48.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Ready(c.level);
    Moby* v = Target(0.2f, 10.0f);
    Moby* gun = Take();
    FreeControl(c.free);
    hero().padHeld = kZoomIn;
    Step(c.zoomFrames);
    if (c.free && c.zoomFrames) {
      EXPECT_FLOAT_EQ(G(gun)->zoomFov, 0.1f);
    }
    Fire();
    ASSERT_EQ(Shots().size(), 1u);
    Moby* shot = Shots()[0];
    EXPECT_EQ(S(shot)->stage, &CrossbowZoomStages[c.stage]);
    EXPECT_EQ(shot->state, CROSSBOW_SHOT_DETONATE);
    EXPECT_TRUE(HitsOn(v).empty());
    Step(1);
    EXPECT_EQ(HitsOn(v), std::vector<float>{c.amount});
    EXPECT_EQ(W().ammo, 19);
  }
}

// Firing shakes the camera by the zoom stage: 5 x stage, none at stage 0, 15 fully zoomed.
TEST_F(CrossbowTest, CameraShakeByZoomStage) {
  for (uint32_t zoomFrames : {0u, 60u}) {
    SCOPED_TRACE(zoomFrames);
    TearDown();
    SetUp();
    struct {
      MATRIX4 m;
    } camera{};
    camera.m.m[0] = camera.m.m[5] = camera.m.m[10] = camera.m.m[15] = 1.0f;
    CAM_StaticInit();
    CAM_Reset();
    CAM_ShakeReset();
    CAM_SetBaseMode(0, CAM_FixedMode, &camera);
    CAM_Update();
    CAM_SetFov(CAM_GetDefaultFov());
    Ready(0);
    Take();
    FreeControl(true);
    hero().padHeld = kZoomIn;
    Step(zoomFrames);
    const VEC3 before = CAM_GetShake()->velocity;
    Fire();
    EXPECT_EQ(W().ammo, 19);
    const VEC3 kick = V3Sub(CAM_GetShake()->velocity, before);
    EXPECT_NEAR(std::sqrt(V3LenSq(kick)), zoomFrames ? 15.0f : 0.0f, 1e-3f);
    CAM_ShakeReset();
    CAM_Reset();
  }
}

// A miss is placed 120.2 along the line; its beams fade over 8 Updates and it ends on the 9th.
TEST_F(CrossbowTest, AMissFadesAndEnds) {
  wallZ_ = 200.0f;
  Ready(0);
  Take();
  Fire();
  ASSERT_EQ(Shots().size(), 1u);
  Moby* shot = Shots()[0];
  EXPECT_EQ(shot->state, CROSSBOW_SHOT_SPENT);
  EXPECT_NEAR(shot->matrix.m[14], 120.2f, 1e-3f);
  Step(8);
  EXPECT_TRUE(shot->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(S(shot)->beams[0].colour >> 24, 255u - 8 * 30);
  Step(1);
  EXPECT_FALSE(shot->flags & MOBY_FLAG_ACTIVE);
  EXPECT_TRUE(hits_.empty());
}

// A moby without animation carries a mine that follows it and blasts (rows 174 + level, kinds 1,
// 2, 4 and 5 within 2.0) after 150 frames, when an enemy touches its sphere, or when its host ends.
TEST_F(CrossbowTest, MineInAStaticMoby) {
  enum How { kCountdown, kEnemyNear, kHostEnds };
  for (How how : {kCountdown, kEnemyNear, kHostEnds}) {
    SCOPED_TRACE(how);
    TearDown();
    SetUp();
    Ready(2);
    Moby* host = Target(0.2f, 10.0f, 0, false);
    Moby* neighbour = Target(1.4f, 10.0f, 2, false);
    // Diagonally off the mine, just out of its sphere (the grid keeps the box it entered with).
    Moby* enemy = how == kEnemyNear ? Target(2.2f, 11.7f, 1, false) : nullptr;
    Take();
    Fire();
    ASSERT_EQ(Shots().size(), 1u);
    Moby* mine = Shots()[0];
    EXPECT_EQ(mine->state, CROSSBOW_SHOT_MINE);
    EXPECT_EQ(S(mine)->victim, host);
    Step(3);
    if (how == kCountdown) {
      // It follows its host.
      host->matrix.m[12] += 1.0f;
      neighbour->matrix.m[12] += 1.0f;
      const float before = mine->matrix.m[12];
      Step(1);
      EXPECT_NEAR(mine->matrix.m[12], before + 1.0f, 1e-4f);
    } else {
      Step(1);
    }
    EXPECT_TRUE(HitsOn(neighbour).empty());
    if (how == kEnemyNear) {
      enemy->matrix.m[12] = 1.7f;
      enemy->matrix.m[14] = 11.2f;
    }
    if (how == kHostEnds) host->flags &= ~MOBY_FLAG_ACTIVE;
    uint32_t blastAt = 0;
    while (frame_ < 200 && !blastAt) {
      Step(1);
      if (!HitsOn(neighbour).empty()) blastAt = frame_;
    }
    EXPECT_EQ(HitsOn(neighbour), std::vector<float>{21.5f});
    EXPECT_TRUE(HitsOn(host).empty()) << "kind 0 is not blasted";
    // Shot on frame 1: the countdown ends on its 150th Update, which the 151st detonates.
    EXPECT_EQ(blastAt, how == kCountdown ? 152u : 7u);
  }
}

// Mod 23: a wall contact turns into a shot at the nearest enemy in the sphere of radius 5 centred
// 5 back along the line; without one the shot becomes a wall mine.
TEST_F(CrossbowTest, RicochetOfModTwentyThree) {
  for (bool target : {true, false}) {
    SCOPED_TRACE(target);
    TearDown();
    SetUp();
    wallZ_ = 20.0f;
    Ready(0, {23});
    Moby* nearer = target ? Target(2.0f, 14.0f) : nullptr;
    Moby* farther = target ? Target(-3.0f, 13.0f) : nullptr;
    Take();
    Fire();
    const std::vector<Moby*> shots = Shots();
    if (!target) {
      ASSERT_EQ(shots.size(), 1u);
      EXPECT_EQ(shots[0]->state, CROSSBOW_SHOT_MINE);
      EXPECT_EQ(S(shots[0])->splitBarred, 1);
      continue;
    }
    ASSERT_EQ(shots.size(), 2u);
    Moby* parent = S(shots[0])->retargeted ? shots[0] : shots[1];
    Moby* child = parent == shots[0] ? shots[1] : shots[0];
    EXPECT_EQ(parent->state, CROSSBOW_SHOT_SPENT);
    EXPECT_TRUE(parent->flags & MOBY_FLAG_HIDDEN);
    EXPECT_EQ(S(child)->victim, nearer);
    EXPECT_EQ(S(child)->splitBarred, 1);
    Step(1);
    EXPECT_EQ(HitsOn(nearer), std::vector<float>{32.0f});
    EXPECT_TRUE(HitsOn(farther).empty());
  }
}

// Mod 22: a detonation with a victim splits into shots at -30, 0 and +30 degrees about the shot's
// second axis, each a wall mine with the parent's hit list; chained shots never split again.
TEST_F(CrossbowTest, SplitOfModTwentyTwo) {
  Ready(0, {22});
  Moby* v = Target(0.2f, 10.0f);
  Take();
  Fire();
  Moby* parent = Shots()[0];
  const VEC3 at{parent->matrix.m[12], parent->matrix.m[13], parent->matrix.m[14]};
  Step(1);
  EXPECT_EQ(HitsOn(v).size(), 1u);
  std::vector<float> xs;
  for (Moby* s : Shots()) {
    if (s == parent) continue;
    EXPECT_EQ(s->state, CROSSBOW_SHOT_MINE);
    EXPECT_EQ(S(s)->splitBarred, 1);
    EXPECT_EQ(S(s)->hitCount, 1);
    EXPECT_EQ(S(s)->hitList[0], v);
    const float dz = s->matrix.m[14] - at.z, dx = s->matrix.m[12] - at.x;
    xs.push_back(std::atan2(dx, dz));
  }
  std::sort(xs.begin(), xs.end());
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_NEAR(xs[0], -0.5235988f, 1e-4f);
  EXPECT_NEAR(xs[1], 0.0f, 1e-4f);
  EXPECT_NEAR(xs[2], 0.5235988f, 1e-4f);
}

// With mods 22 and 23 a ricochet at an enemy without animation makes a mine in it; that mine is a
// chained shot and must not split, or its children ricochet at the same enemy again and again
// until the reserve is spent.
TEST_F(CrossbowTest, ChainedMineInAStaticEnemyDoesNotSplit) {
  wallZ_ = 20.0f;
  Ready(0, {22, 23}, 16);
  Moby* enemy = Target(2.0f, 14.0f, 1, false);
  Take();
  Fire();
  Step(30);
  EXPECT_EQ(HitsOn(enemy), std::vector<float>{10.5f});
  EXPECT_TRUE(Shots().empty());
}

// From level index 3 a detonation throws three bursts, raised 4.0, 3.1 and 2.2, each blasting once.
TEST_F(CrossbowTest, BurstsFromLevelThree) {
  for (bool floor : {false, true}) {
    SCOPED_TRACE(floor);
    TearDown();
    SetUp();
    Ready(3);
    // Without a floor within 10 below the bursts keep their heights; near the floor they drop to
    // 0.3 above it, where a box round the shot's point takes every blast.
    const float y = floor ? 0.8f : 15.0f;
    Moby* v = AddTarget({0.2f, y, 10.0f}, 1, weaponrig::Shape::Box);
    v->mixer = &mixers_[0];
    Moby* gun = Take();
    gun->matrix.m[13] = y + 0.75f;
    Fire();
    Moby* shot = Shots()[0];
    Step(1);
    EXPECT_EQ(shot->state, CROSSBOW_SHOT_BURSTS);
    const float sy = shot->matrix.m[13];
    if (!floor) {
      EXPECT_NEAR(S(shot)->burstPoints[0].y, sy + 4.0f, 1e-4f);
      EXPECT_NEAR(S(shot)->burstPoints[1].y, sy + 3.1f, 1e-4f);
      EXPECT_NEAR(S(shot)->burstPoints[2].y, sy + 2.2f, 1e-4f);
    } else {
      for (const VEC3& p : S(shot)->burstPoints) EXPECT_NEAR(p.y, 0.3f, 1e-4f);
    }
    for (int i = 0; i < 200 && (shot->flags & MOBY_FLAG_ACTIVE); ++i) Step(1);
    EXPECT_FALSE(shot->flags & MOBY_FLAG_ACTIVE);
    EXPECT_EQ(S(shot)->spawnersFinished, 3);
    if (floor)
      EXPECT_EQ(HitsOn(v), (std::vector<float>{80.0f, 26.0f, 26.0f, 26.0f}));
    else
      EXPECT_EQ(HitsOn(v), std::vector<float>{80.0f});
  }
}

// The hit list keeps 4: a listed victim is not damaged again, a fifth is damaged but not listed.
TEST_F(CrossbowTest, HitListKeepsFour) {
  Ready(0);
  std::vector<Moby*> v;
  for (int i = 0; i < 5; ++i) v.push_back(Target(-4.0f + 2.0f * float(i), 10.0f));
  Build();
  const VEC4 at{0.0f, kMuzzleY, 0.0f, 1.0f}, d{0.0f, 0.0f, 1.0f, 0.0f};
  auto shoot = [&](Moby* victim, std::vector<Moby*> listed) {
    Moby* s = CrossbowShot_Spawn(&hero(), &at, &d, &CrossbowZoomStages[0], victim, 0, 0, 1, 5.0f, 0);
    EXPECT_NE(s, nullptr);
    for (Moby* l : listed) S(s)->hitList[S(s)->hitCount++] = l;
    return s;
  };
  Moby* a = shoot(v[4], {v[0], v[1], v[2], v[3]});
  Moby* b = shoot(v[0], {v[0]});
  Step(1);
  EXPECT_EQ(HitsOn(v[4]).size(), 1u);
  EXPECT_EQ(S(a)->hitCount, 4);
  EXPECT_TRUE(HitsOn(v[0]).empty());
  EXPECT_EQ(S(b)->hitCount, 1);
}

TEST_F(CrossbowTest, HeldFireShootsEveryFortySixUpdates) {
  Ready(0);
  Target(0.2f, 10.0f);
  Take();
  std::vector<uint32_t> shots;
  for (uint32_t f = 1; f <= 100; ++f) {
    hero().padHeld = kFire;
    const int32_t ammo = W().ammo;
    Step(1);
    if (W().ammo != ammo) shots.push_back(f);
  }
  EXPECT_EQ(shots, (std::vector<uint32_t>{1, 47, 93}));
}

// Against a wall the bolt starts just off the wall contact instead of at the gun's muzzle.
TEST_F(CrossbowTest, AgainstAWallTheBoltStartsAtTheWallContact) {
  Ready(0);
  Take();
  hero().weaponWallContact = 1;
  hero().weaponWallPoint = VEC3{0.25f, 1.0f, 0.5f};
  hero().weaponWallNormal = VEC3{0.0f, 0.0f, -1.0f};
  FreeControl(false);
  hero().padHeld = kFire;
  Step(1);
  const std::vector<Moby*> shots = Shots();
  ASSERT_EQ(shots.size(), 1u);
  const VEC3 from = S(shots[0])->beamOrigin;
  EXPECT_FLOAT_EQ(from.x, 0.25f);
  EXPECT_FLOAT_EQ(from.y, 1.0f);
  EXPECT_FLOAT_EQ(from.z, 0.48f);
}

TEST_F(CrossbowTest, LookRateFollowsTheZoomAndDestroyTakesItAway) {
  Ready(0);
  Moby* gun = Take();
  FreeControl(false);
  Step(1);
  EXPECT_EQ(CrossbowGun_GetZoomRatio(&hero()), 1.0f);
  FreeControl(true);
  hero().padHeld = kZoomIn;
  Step(10);
  EXPECT_NEAR(G(gun)->zoomFov, CAM_GetDefaultFov() - 0.1f, 1e-5f);
  EXPECT_FLOAT_EQ(CrossbowGun_GetZoomRatio(&hero()), G(gun)->zoomFov / CAM_GetDefaultFov());
  EXPECT_NE(hero().firstPerson.aimSpeedFn, nullptr);
  EXPECT_FLOAT_EQ(hero().firstPerson.cameraUser.fov, G(gun)->zoomFov);
  WEAPON_Select(&hero(), false);
  EXPECT_EQ(hero().firstPerson.aimSpeedFn, nullptr) << "Destroy hands null";
}

TEST_F(CrossbowTest, WithoutShotsNothingIsTakenAndTheGateTriesAgain) {
  Ready(0, {}, 0);
  Target(0.2f, 10.0f);
  Moby* gun = Take();
  hero().padHeld = kFire;
  Step(5);
  EXPECT_EQ(W().ammo, 20);
  EXPECT_EQ(gun->unk70, 0.0f) << "no refire countdown";
  EXPECT_EQ(gun->state, CROSSBOW_READY);
}

}  // namespace
