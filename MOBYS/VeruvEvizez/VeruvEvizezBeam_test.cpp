// test-labels: weapons veruv
// The VeruvEvizez beam: the level blocks, the lock on what it meets, the default and piercing
// beams, blockers, the contact sphere and side rays, the damage rows, and what it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CORE/Player/firstperson.h"
#include "CORE/game_main.h"
#include "EFFECTS/ramp_particles.h"
#include "ENGINE/actor.h"
#include "ENGINE/damage.h"
#include "ENGINE/draw_test_view.h"
#include "ENGINE/light.h"
#include "ENGINE/par.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/VeruvEvizez/VeruvEvizez.h"
#include "MOBYS/VeruvEvizez/veruv_test_rig.h"

namespace {

using namespace veruvtest;

// The distance from the muzzle to where the beam meets a sphere target of radius 0.5 at z.
float Contact(float z) { return z - 0.5f + 0.025f; }

TEST(VeruvBlocks, TheFourLevelBlocks) {
  VeruvEvizez_SetupStatics();
  struct Row {
    float range;
    uint32_t layers;
    float contact, deflectCos, side;
    uint32_t tint, muzzleLight, endLight;
    float muzzleRadius, endRadius;
    uint8_t marks, burn, embers, shake;
    int32_t hitEffect;
    float sparkRate, trailWidth;
  };
  const Row rows[4] = {
      {22, 2, 0.5f, 0.26f, 0, 0, 0xFF4080FF, 0, 4, 8, 0, 0, 0, 0, 1, 0, 0.4f},
      {24, 2, 0.5f, 0.26f, 0, 0, 0xFF80FFFF, 0, 6, 8, 1, 0, 0, 0, 2, 0, 0.7f},
      {26, 2, 0.5f, 0.26f, 0, 0x00EEBBEE, 0xFFFFAAFF, 0xFFFF80FF, 8, 6, 1, 1, 0, 0, 3, 0, 1.0f},
      {28, 3, 0.75f, -0.34f, 0.35f, 0x00CC8888, 0xFFFFFFFF, 0xFFFFFFFF, 8, 8, 1, 1, 1, 1, 4, 0.1f, 1.3f},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const LaserLevelParams& b = VeruvEvizez_LevelParams[i];
    const Row& r = rows[i];
    EXPECT_FLOAT_EQ(b.ammoPerFrame, 0.4f);
    EXPECT_FLOAT_EQ(b.range, r.range);
    EXPECT_EQ(b.tubeLayerCount, r.layers);
    EXPECT_FLOAT_EQ(b.tubeRadius, 0.15f);
    EXPECT_FLOAT_EQ(b.contactRadius, r.contact);
    EXPECT_FLOAT_EQ(b.deflectCos, r.deflectCos);
    EXPECT_FLOAT_EQ(b.sideRayOffset, r.side);
    EXPECT_EQ(b.tint, r.tint);
    EXPECT_EQ(b.muzzleLightColour, r.muzzleLight);
    EXPECT_EQ(b.endLightColour, r.endLight);
    EXPECT_FLOAT_EQ(b.muzzleLightRadius[0], 2.0f);
    EXPECT_FLOAT_EQ(b.muzzleLightRadius[1], r.muzzleRadius);
    EXPECT_FLOAT_EQ(b.endLightRadius[1], r.endRadius);
    EXPECT_EQ(b.impactMarks, r.marks);
    EXPECT_EQ(b.burnMarks, r.burn);
    EXPECT_EQ(b.markEmbers, r.embers);
    EXPECT_EQ(b.cameraShake, r.shake);
    EXPECT_EQ(b.hitEffect, r.hitEffect);
    EXPECT_FLOAT_EQ(b.sparkRate, r.sparkRate);
    EXPECT_FLOAT_EQ(b.trailWidth, r.trailWidth);
    EXPECT_EQ(b.glowRecordCount, 4u);
    EXPECT_EQ(b.deflectFlashCount, 6);
    EXPECT_EQ(b.beamFx, &LaserFx_VeruvEvizezDescs[i]);
    // The phase steps divide the scroll by the lcm of the layers' multipliers.
    EXPECT_FLOAT_EQ(b.phaseStep[0] * b.tileLcm[0], b.tubeScroll[0]);
    EXPECT_FLOAT_EQ(b.phaseStep[1] * b.tileLcm[1], b.tubeScroll[1]);
  }
  EXPECT_FLOAT_EQ(VeruvEvizez_LevelParams[0].tileLcm[1], 4.0f);  // lcm(4, 2)
  EXPECT_FLOAT_EQ(VeruvEvizez_LevelParams[3].tileLcm[0], 4.0f);  // lcm(2, 2, 4)
  EXPECT_FLOAT_EQ(VeruvEvizez_LevelParams[3].tileLcm[1], 8.0f);  // lcm(8, 4, 8)
  // The deflector's shape is the first glow record.
  EXPECT_FLOAT_EQ(VeruvEvizez_LevelParams[0].glowRecords[0].offset.z, -1.4f);
  EXPECT_FLOAT_EQ(VeruvEvizez_LevelParams[3].glowRecords[0].scale.z, 5.0f);
}

class VeruvBlockOfLevel : public VeruvRig {};

TEST_F(VeruvBlockOfLevel, LevelsFourToSevenUseBlockThreeForAllButDamage) {
  for (int32_t level = 0; level < 8; ++level) {
    WEAPON_SetLevel(VERUV_WEAPON, uint32_t(level), -1);
    EXPECT_EQ(VeruvEvizez_Block(&hero()), &VeruvEvizez_LevelParams[level < 3 ? level : 3]) << level;
  }
}

TEST(VeruvDamageRows, PerSecondAmountsMadePerFrame) {
  struct Case {
    int32_t entry;
    float perSecond;
    int32_t kind;
  };
  const Case cases[] = {{109, 150, 1}, {116, 1100, 1}, {125, 187.5f, 11}, {132, 1375, 11},
                        {133, 50, 1},  {140, 366.7f, 1}, {112, 400, 1}, {136, 133.3f, 1}};
  for (const Case& c : cases) {
    const DamageEntry* e = DAMAGE_GetEntry(c.entry);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mode, DAMAGE_CONTINUOUS) << c.entry;
    EXPECT_EQ(e->kind, c.kind) << c.entry;
    EXPECT_EQ(e->grade, 3) << c.entry;
    EXPECT_NEAR(e->amount * 30.0f, c.perSecond, 0.05f) << c.entry;
  }
}

// ---- The lock ----------------------------------------------------------------------------------

class VeruvTrace : public VeruvRig {
 protected:
  // Turns the hero moby (and so the beam) by a yaw angle.
  void Turn(float a) {
    MATRIX4& m = hero().heroMoby->matrix;
    m.row[0] = VEC4{std::cos(a), 0, -std::sin(a), 0};
    m.row[2] = VEC4{std::sin(a), 0, std::cos(a), 0};
  }
};

TEST_F(VeruvTrace, ABeamHeldStillOnAWallQueriesTheWorldOnce) {
  wallZ_ = 10.0f;
  Ready();
  Take();
  Grow();
  ASSERT_EQ(B().locked, 1);
  EXPECT_NEAR(B().length, 10.025f, 1e-3f);
  EXPECT_EQ(B().hitMoby, nullptr);
  EXPECT_NEAR(B().hitNormal.z, -1.0f, 1e-4f);
  // While locked the trace takes the lock's distance as it stands: no world query shortens or
  // lengthens it.
  B().lockDist = 6.0f;
  Frame(kFire);
  EXPECT_FLOAT_EQ(B().length, 6.0f);
  Turn(0.1f * kDeg);  // within 0.32 degrees of the last query
  Frame(kFire);
  EXPECT_FLOAT_EQ(B().length, 6.0f);
  Turn(0.5f * kDeg);  // past it: the lock goes, the beam grows on from where it was to the wall
  Frame(kFire);
  EXPECT_FLOAT_EQ(B().length, 8.0f);
  EXPECT_EQ(B().locked, 0);
  Frame(kFire);
  Frame(kFire);
  EXPECT_NEAR(B().length, 10.025f / std::cos(0.5f * kDeg), 1e-3f);
  EXPECT_EQ(B().locked, 1);
}

TEST_F(VeruvTrace, ALockedMobyThatDiesDropsTheLock) {
  wallZ_ = 10.0f;
  Moby* block = AddTarget({kBeamX, kBeamY, 6.0f}, 1, weaponrig::Shape::Sphere, false);  // no Damage hook
  Ready();
  Take();
  Grow();
  ASSERT_EQ(B().hitMoby, block);
  EXPECT_NEAR(B().length, Contact(6.0f), 1e-3f);
  block->flags |= 0x2;  // dying
  block->matrix.m[13] = -50.0f;
  Frame(kFire);
  EXPECT_EQ(B().hitMoby, nullptr);
  EXPECT_EQ(B().locked, 0);
  Frame(kFire);
  Frame(kFire);
  EXPECT_NEAR(B().length, 10.025f, 1e-3f) << "on to the wall";
  EXPECT_EQ(B().locked, 1);
}

// ---- Default and piercing beams ----------------------------------------------------------------

TEST_F(VeruvTrace, DefaultModeAKillLetsTheBeamOnAndASurvivorStopsIt) {
  wallZ_ = 20.0f;
  // b lies within the two units the beam grows in a frame beyond a.
  Moby* a = AddTarget({kBeamX, kBeamY, 5.0f});
  Moby* b = AddTarget({kBeamX, kBeamY, 6.5f});
  Ready(7);
  Take();
  Grow();
  EXPECT_NEAR(B().length, Contact(5.0f), 1e-3f) << "the survivor stops the beam";
  EXPECT_TRUE(HitsOf(b).empty());
  EXPECT_EQ(B().locked, 0) << "a target is no lock";
  hits_.clear();
  health_[a] = 0.0f;  // the next hit kills it
  Frame(kFire);
  // Block 3: a takes the beam and both side rays; the beam goes on through it to b.
  ASSERT_EQ(HitsOf(a).size(), 3u);
  ASSERT_EQ(HitsOf(b).size(), 1u) << "the beam reaches the next target in the same frame";
  EXPECT_NEAR(B().length, Contact(6.5f), 1e-3f);
  EXPECT_NEAR(HitsOf(a)[0].amount, 1100.0f / 30.0f, 1e-3f);
  const weaponrig::Hit h = HitsOf(b)[0];
  EXPECT_EQ(h.kind, 1);
  EXPECT_EQ(h.grade, 3);
  EXPECT_NEAR(h.amount, 1100.0f / 30.0f, 1e-3f);
  EXPECT_EQ(h.source, hero().heroMoby);
  EXPECT_NEAR(h.point.z, Contact(6.5f) - 0.025f, 1e-3f);
  EXPECT_FLOAT_EQ(h.direction.z, 1.0f);
  EXPECT_FLOAT_EQ(h.direction.w, 0.0f);
  EXPECT_FLOAT_EQ(h.point.w, 1.0f);
}

TEST_F(VeruvTrace, AKillPaysTheWeapon) {
  Moby* a = AddTarget({kBeamX, kBeamY, 5.0f});
  Ready(0);
  Take();
  health_[a] = 1e9f;
  Grow();
  const uint32_t before = W().experience;
  health_[a] = 0.0f;
  Frame(kFire);
  EXPECT_GT(W().experience + uint32_t(W().level != 0 ? 1 : 0), before);
}

TEST_F(VeruvTrace, PiercingHitsEveryTargetUpToTheFirstSolidThing) {
  wallZ_ = 20.0f;
  Moby* a = AddTarget({kBeamX, kBeamY, 4.0f});
  Moby* b = AddTarget({kBeamX, kBeamY, 7.0f});
  Moby* solid = AddTarget({kBeamX, kBeamY, 11.0f}, 1, weaponrig::Shape::Sphere, false);
  Moby* behind = AddTarget({kBeamX, kBeamY, 14.0f});
  Ready(2, true);  // block 2: no side rays
  Take();
  Grow();
  hits_.clear();
  Frame(kFire);
  ASSERT_EQ(HitsOf(a).size(), 1u);
  ASSERT_EQ(HitsOf(b).size(), 1u);
  EXPECT_TRUE(HitsOf(behind).empty());
  EXPECT_TRUE(HitsOf(solid).empty());
  EXPECT_EQ(B().hitMoby, solid);
  EXPECT_NEAR(B().length, Contact(11.0f), 1e-3f) << "only solid things set the length";
  for (Moby* m : {a, b}) {
    const weaponrig::Hit h = HitsOf(m)[0];
    EXPECT_EQ(h.kind, 11);
    EXPECT_NEAR(h.amount, 381.25f / 30.0f, 1e-3f);
  }
}

TEST_F(VeruvTrace, ATargetOfClassFlag0x40IsABlocker) {
  wallZ_ = 20.0f;
  Moby* flagged = AddTarget({kBeamX, kBeamY, 6.0f});
  Moby* behind = AddTarget({kBeamX, kBeamY, 9.0f});
  static MobyClass blocker;
  blocker = *flagged->type->mobyClass;
  blocker.flags |= 0x40;
  flagged->type->mobyClass = &blocker;
  Ready(0, true);
  Take();
  Grow();
  EXPECT_TRUE(HitsOf(flagged).empty());
  EXPECT_TRUE(HitsOf(behind).empty());
  EXPECT_EQ(B().hitMoby, flagged);
  EXPECT_NEAR(B().length, Contact(6.0f), 1e-3f);
}

TEST_F(VeruvTrace, TheContactSphereSparesWhatTheBeamHitAndTheSideRaysDoNot) {
  wallZ_ = 20.0f;
  Moby* atMuzzle = AddTarget({kBeamX, kBeamY, 0.4f});        // in the beam and in the sphere
  Moby* beside = AddTarget({kBeamX + 0.9f, kBeamY, -0.025f});  // in the sphere only
  Ready(3, true);
  Take();
  Grow();
  hits_.clear();
  Frame(kFire);
  // Block 3: the beam, then the two side rays at +-0.35 also meet the target at the muzzle.
  const auto m = HitsOf(atMuzzle);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_NEAR(m[0].amount, 500.0f / 30.0f, 1e-3f) << "the piercing beam";
  EXPECT_NEAR(m[1].amount, 400.0f / 3.0f / 30.0f, 1e-3f) << "a side ray";
  EXPECT_NEAR(m[2].amount, 400.0f / 3.0f / 30.0f, 1e-3f);
  EXPECT_NEAR(m[1].point.x, kBeamX + 0.35f, 1e-4f) << "damaged at the side ray's origin";
  const auto s = HitsOf(beside);
  ASSERT_EQ(s.size(), 1u) << "the contact sphere";
  EXPECT_NEAR(s[0].amount, 400.0f / 3.0f / 30.0f, 1e-3f);
  EXPECT_NEAR(s[0].point.x, kBeamX, 1e-4f) << "at the sphere's centre, the muzzle";
  EXPECT_EQ(s[0].kind, 11);
}

TEST_F(VeruvTrace, OnlyTheWidestBeamHasSideRays) {
  wallZ_ = 20.0f;
  for (int32_t level : {2, 3}) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    wallZ_ = 20.0f;
    Moby* off = AddTarget({kBeamX + 0.7f, kBeamY, 6.0f});  // met by the +0.35 ray only
    Ready(level, true);
    Take();
    Grow();
    hits_.clear();
    Frame(kFire);
    EXPECT_EQ(HitsOf(off).size(), level == 3 ? 1u : 0u);
  }
}

// ---- Drawing -----------------------------------------------------------------------------------

class VeruvDraw : public VeruvRig {
 protected:
  void SetUp() override {
    VeruvRig::SetUp();
    DRAWTEST_StartQueue();
    SND_ClearPositionals();
  }
  void TearDown() override {
    for (LaserSoundRec& r : VeruvEvizez_Sounds) r.sound = nullptr;
    VeruvRig::TearDown();
  }
  // The screen tints (items of two screen vertices) and the lights of one more draw of the weapon;
  // the first tint's colour.
  void DrawOnce(uint32_t* tints, uint32_t* lights, uint32_t* colour = nullptr) {
    dynamicLightCount = 0;
    const uint32_t before = DRAW_ItemCount();
    VeruvEvizez_DrawEffects(m_);
    *tints = 0;
    for (uint32_t i = before; i < DRAW_ItemCount(); ++i) {
      const DRAW_Item& item = DRAW_Items()[i];
      if (item.count != 2) continue;
      if (colour && !*tints) *colour = *static_cast<const uint32_t*>(item.data);
      ++*tints;
    }
    *lights = dynamicLightCount;
  }
};

TEST_F(VeruvDraw, NoLightsOrTintAtNoChargeAndOnlyBlocksTwoAndThreeTintAndLightTheEnd) {
  for (int32_t level : {0, 1, 2, 3}) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    Ready(level);
    Take();
    uint32_t items = 0, lights = 0;
    Frame(0);
    DrawOnce(&items, &lights);
    EXPECT_EQ(items, 0u);
    EXPECT_EQ(lights, 0u);
    Grow();
    DrawOnce(&items, &lights);
    EXPECT_EQ(items, level >= 2 ? 1u : 0u) << "the screen tint";
    EXPECT_EQ(lights, level >= 2 ? 2u : 1u) << "the muzzle light, and the end light";
    EXPECT_EQ(dynamicLights[0].colour, VeruvEvizez_LevelParams[level].muzzleLightColour | 0xFF000000u);
    EXPECT_FLOAT_EQ(dynamicLights[0].radius, VeruvEvizez_LevelParams[level].muzzleLightRadius[1]);
  }
}

// The items of one more draw by their vertex counts: tube strips of 50 and fans of 101 vertices
// (24 segments), glow meshes of 389.
TEST_F(VeruvDraw, TubeLayersAndGlowMeshesWhileTheBeamIsUp) {
  Ready(3);
  Take();
  auto counts = [&](int* strips, int* fans, int* glows) {
    const uint32_t before = DRAW_ItemCount();
    VeruvEvizez_DrawEffects(m_);
    *strips = *fans = *glows = 0;
    for (uint32_t i = before; i < DRAW_ItemCount(); ++i) {
      const uint32_t n = DRAW_Items()[i].count;
      *strips += n == 50;
      *fans += n == 101;
      *glows += n == 389;
    }
  };
  int strips, fans, glows;
  Frame(0);
  counts(&strips, &fans, &glows);
  EXPECT_EQ(strips + fans + glows, 0) << "idle: nothing";
  Grow();
  counts(&strips, &fans, &glows);
  EXPECT_EQ(strips, 2) << "block 3's two strip layers";
  EXPECT_EQ(fans, 1) << "and its fan layer";
  EXPECT_EQ(glows, 4) << "the four glow records";
}

TEST_F(VeruvDraw, TheTintBlendsFromWhiteByTheCharge) {
  Ready(3);
  Take();
  Fire(3);  // charge 0.5
  uint32_t tints = 0, lights = 0, colour = 0;
  DrawOnce(&tints, &lights, &colour);
  ASSERT_EQ(tints, 1u);
  // 0x00CC8888 at half charge: each channel (255 + c) / 2, alpha 0xFF.
  EXPECT_EQ(colour, 0xFFE5C3C3u);
}

TEST_F(VeruvDraw, OnlyTheWidestBeamEmitsSparks) {
  for (int32_t level : {0, 1, 2, 3}) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    Ready(level);
    Take();
    const uint32_t before = VeruvEvizez_SparksEmitted;
    Fire(40);
    if (level == 3) {
      EXPECT_GE(VeruvEvizez_SparksEmitted - before, 3u);
    } else {
      EXPECT_EQ(VeruvEvizez_SparksEmitted, before);
    }
  }
}

TEST_F(VeruvDraw, TheBeamEndSoundFadesByATenthAnUpdate) {
  GDE_Sound sound{};
  Ready();
  Take();
  VeruvEvizez_Sounds[VERUV_SOUND_END].sound = &sound;  // after the type load resolved none
  Grow();
  ASSERT_NE(B().endSound, nullptr);
  EXPECT_FLOAT_EQ(B().endSound->volume, 1.0f);
  std::vector<float> v;
  for (int i = 0; i < 5; ++i) {
    Frame(0);
    ASSERT_NE(B().endSound, nullptr);
    v.push_back(B().endSound->volume);
  }
  // The cooldown's charge falls by 0.25 an update from the update after the release, the sound
  // follows by at most 0.1; at no charge it fades toward 0.
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(v[i], 1.0f - 0.1f * float(i), 1e-5f) << i;
  EXPECT_FLOAT_EQ(V()->charge, 0.0f);
  Frame(0);
  EXPECT_EQ(Sub(), VERUV_IDLE);
  EXPECT_EQ(B().endSound, nullptr) << "stopped when the beam is reset";
}

class VeruvSparks : public VeruvRig {
 protected:
  void SetUp() override {
    VeruvRig::SetUp();
    PAR_Shutdown();
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(16 * PAR_BLOCK_BYTES);
    PAR_AllocateMemory();
  }
  // The particle system goes with the world: its emitters live in the beam's private block.
  void TearDown() override {
    PAR_Shutdown();
    VeruvRig::TearDown();
  }
  // The live sparks of the beam's emitter.
  std::vector<LaserSpark*> Live() {
    std::vector<LaserSpark*> out;
    PAR_Emitter* e = &B().sparks.emitter;
    const PAR_Block* head = reinterpret_cast<const PAR_Block*>(e);
    for (PAR_Block* b = e->oldest; b != head; b = b->next)
      for (uint32_t i = b->first; i < uint32_t(b->first) + b->count; ++i) out.push_back(&static_cast<LaserSpark*>(b->data)[i]);
    return out;
  }
};

TEST_F(VeruvSparks, TheWidestBeamSendsSparksAlongItThatAgeAndDie) {
  for (int32_t level : {2, 3}) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    Ready(level);
    Take();
    Fire(40);
    const std::vector<LaserSpark*> live = Live();
    if (level == 2) {
      EXPECT_TRUE(live.empty());
      continue;
    }
    ASSERT_FALSE(live.empty());
    for (const LaserSpark* q : live) {
      EXPECT_GT(q->velocity.z / std::sqrt(V3LenSq(q->velocity)), 0.95f) << "within the cone about the beam";
      EXPECT_GE(q->size, 0.05f);
      EXPECT_LT(q->size, 0.07f);
      EXPECT_GE(1.0f / q->rate, 75.0f - 1e-3f);
      EXPECT_LE(1.0f / q->rate, 90.0f + 1e-3f);
    }
    // Each draw pass ages them; one past its life is gone after the next.
    live[0]->age = -0.5f;
    const size_t before = live.size();
    VeruvEvizez_ParticleUpdate(nullptr, 0, &B().sparks.emitter, nullptr);
    EXPECT_EQ(Live().size(), before - 1);
  }
}

class VeruvImpacts : public VeruvRig {
 protected:
  // Pools of this test's memory; every class that took blocks (the effects' own too) lets go of
  // them before the pools go.
  void SetUp() override {
    VeruvRig::SetUp();
    ACTOR_Reset();
    ACTOR_Reserve(8, 4096);
    ACTOR_InitPools();
  }
  void TearDown() override {
    ACTOR_ResetPools();
    ACTOR_Reset();
    VeruvRig::TearDown();
  }
  std::vector<LaserImpact*> Live() {
    std::vector<LaserImpact*> out;
    ActorClass* c = &B().impactClass;
    for (ActorBlock* b = c->firstBlock; b; b = b->next)
      for (int32_t i = 0; i < b->used; ++i) out.push_back(static_cast<LaserImpact*>(ACTOR_Element(c, b, i)));
    return out;
  }
};

// Block 1 leaves marks (block 0 none, in the block table).
TEST_F(VeruvImpacts, ABeamOnAWallLeavesImpactRingsThatLiveTenToTwelveFrames) {
  wallZ_ = 10.0f;
  Ready(1);
  Take();
  Grow();
  const std::vector<LaserImpact*> live = Live();
  ASSERT_FALSE(live.empty());
  // Flat on the wall the beam meets head on: its forward row along the beam, all rows x 0.75.
  const LaserImpact& e = *live.back();
  EXPECT_NEAR(e.matrix.row[2].z, 0.75f, 1e-4f);
  EXPECT_NEAR(std::sqrt(V3LenSq(e.matrix.row[0])), 0.75f, 1e-4f);
  EXPECT_NEAR(e.matrix.row[3].z, 10.0f, 1e-3f);
  EXPECT_GE(1.0f / e.rate, 10.0f);
  EXPECT_LE(1.0f / e.rate, 12.0f);
  Frame(0);
  for (int i = 0; i < 12; ++i) LaserImpact_Ops.Update(&B().impactClass);
  EXPECT_LE(Live().size(), 1u) << "only the last frame's mark can be left";
  LaserImpact_Ops.Update(&B().impactClass);
  EXPECT_TRUE(Live().empty());
}

TEST_F(VeruvTrace, InFirstPersonTheViewAimsTheBeam) {
  Ready();
  Take();
  hero().firstPerson.viewMode = 2;  // the view is on and in free control
  MATRIX4& fp = *PLAYER_GetFirstPersonBlock(&hero());
  fp = MATRIX4{};
  fp.m[0] = 1.0f;  // turned: looking along -y from (1, 2, 3)
  fp.m[6] = 1.0f;   // up row (0, 0, 1)
  fp.m[9] = -1.0f;  // forward row (0, -1, 0)
  fp.m[15] = 1.0f;
  fp.m[12] = 1.0f, fp.m[13] = 2.0f, fp.m[14] = 3.0f;
  Fire(6);
  const MATRIX34& f = B().frame;
  EXPECT_NEAR(f.row[2].y, -1.0f, 1e-5f) << "the view's forward row";
  EXPECT_NEAR(f.row[3].x, 1.1f, 1e-5f);
  EXPECT_NEAR(f.row[3].y, 2.0f + 0.2f, 1e-5f) << "0.225 along its up row (0, 0, 1), -0.2 along forward";
  EXPECT_NEAR(f.row[3].z, 3.225f, 1e-5f);
  EXPECT_EQ(V()->bodyAimActive, 0) << "no body aim in first person";
}

TEST(VeruvFlare, ABeamPointingAtTheCameraDrawsItsEndFlareAtTheNearPlane) {
  LaserBeam beam{};
  beam.frame.row[0] = VEC3{1, 0, 0};
  beam.frame.row[1] = VEC3{0, 1, 0};
  MATRIX4 camera{};
  camera.m[0] = camera.m[5] = camera.m[10] = camera.m[15] = 1.0f;  // at the origin, looking along +z
  struct Case {
    VEC3 origin, direction;
    float length;
    VEC3 point;
    float size;
  };
  const float nearZ = 1.0f - 0.2f;
  const Case cases[] = {
      // Straight at the camera: the crossing 0.8 from it, (1 - 0.8 / 2.5) x 5 + 1 times larger.
      {{0, 0, 10}, {0, 0, -1}, 20, {0, 0, nearZ}, (1 - 0.8f / 2.5f) * 5 + 1},
      // Through the plane 3 units aside: at the crossing, no larger.
      {{3, 0, 10}, {0, 0, -1}, 20, {3, 0, nearZ}, 1},
      // Too short to reach the plane: at its end.
      {{0, 0, 10}, {0, 0, -1}, 5, {0, 0, 5}, 1},
      // Away from the camera: at its end.
      {{0, 0, 10}, {0, 0, 1}, 5, {0, 0, 15}, 1},
      // Along the plane: at its end.
      {{0, 0, 10}, {1, 0, 0}, 5, {5, 0, 10}, 1},
  };
  for (const Case& c : cases) {
    beam.frame.row[2] = c.direction;
    beam.frame.row[3] = c.origin;
    beam.length = c.length;
    VEC3 at;
    float size;
    LaserBeam_EndFlare(&at, &size, &beam, &camera, 1.0f);
    EXPECT_NEAR(at.x, c.point.x, 1e-4f);
    EXPECT_NEAR(at.z, c.point.z, 1e-4f);
    EXPECT_NEAR(size, c.size, 1e-4f);
  }
}

// A camera 5 behind the muzzle looking along the beam, so that both flares lie on the screen.
TEST_F(VeruvDraw, AChargedBeamDrawsItsEndFlareAndItsMuzzleFlareOfTwoLayersEach) {
  Ready(0);
  Take();
  MATRIX4 camera{}, proj{}, clip{};
  camera.m[0] = camera.m[5] = camera.m[10] = camera.m[15] = 1.0f;
  camera.m[12] = kBeamX, camera.m[13] = kBeamY, camera.m[14] = -5.0f;
  proj.m[0] = proj.m[5] = 1.0f;
  clip.m[0] = clip.m[5] = 1.0f;
  clip.m[11] = 1.0f;
  clip.m[12] = -kBeamX, clip.m[13] = -kBeamY, clip.m[15] = 5.0f;  // x, y about the camera; w its distance
  DRAW_SetCamera(&camera, &proj, &clip);
  const uint32_t key = VeruvEvizez_LevelParams[0].flareKey[0];
  auto flareVertices = [&] {
    MATERIAL_InvalidateCache();
    const uint32_t before = DRAW_ItemCount();
    VeruvEvizez_DrawEffects(m_);
    uint32_t n = 0;
    for (uint32_t i = before; i < DRAW_ItemCount(); ++i)
      if (DRAW_Items()[i].key == key) n += DRAW_Items()[i].count;
    return n;
  };
  Frame(0);
  EXPECT_EQ(flareVertices(), 0u) << "no charge, no flares";
  Grow();
  EXPECT_EQ(flareVertices(), 2u * 2u * 6u) << "the end flare and the muzzle flare, two quads each";
}

// Blocks 2 and 3 leave burn marks where the beam touches a wall; only block 3's burn on in embers.
TEST_F(VeruvSparks, ABeamOnAWallLeavesBurnMarksFlatOnItAndTheWidestBeamsMarksGiveOffEmbers) {
  struct Case {
    int32_t level;
    bool marks, embers;
  } cases[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    TearDown();
    SetUp();
    wallZ_ = 10.0f;
    Ready(c.level);
    Take();
    const int32_t cls = VeruvEvizez_BurnMarkClass();
    ASSERT_GE(cls, 0);
    PAR_Emitter* e = &PAR_GetClass(cls)->emitter;
    Grow();
    std::vector<const RampParticleA*> marks;
    const PAR_Block* head = reinterpret_cast<const PAR_Block*>(e);
    for (PAR_Block* b = e->oldest; b != head; b = b->next)
      for (uint32_t i = b->first; i < uint32_t(b->first) + b->count; ++i)
        marks.push_back(&static_cast<const RampParticleA*>(b->data)[i]);
    EXPECT_EQ(!marks.empty(), c.marks);
    for (const RampParticleA* m : marks) {
      EXPECT_NEAR(m->position.z, 10.0f - 0.1f, 1e-3f) << "0.1 out from the wall, toward the beam";
      EXPECT_NEAR(m->axisR.z, 0.0f, 1e-5f) << "flat on the wall";
      EXPECT_NEAR(m->axisS.z, 0.0f, 1e-5f);
      EXPECT_GT(V3LenSq(m->axisR), 0.0f);
      EXPECT_EQ(m->moby, nullptr) << "the wall is no moby";
    }
    const uint32_t before = VeruvEvizez_EmbersEmitted;
    for (int i = 0; i < 40; ++i) {
      ++GAME_FrameCounter;
      Frame(kFire);
      VeruvEvizez_MarkEmbersCallback(e);
    }
    EXPECT_EQ(VeruvEvizez_EmbersEmitted > before, c.embers);
  }
}

}  // namespace
