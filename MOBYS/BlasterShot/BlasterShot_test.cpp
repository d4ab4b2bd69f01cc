// test-labels: weapons blaster
#include "MOBYS/BlasterShot/BlasterShot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ENGINE/damage.h"
#include "ENGINE/draw.h"
#include "MOBYS/Blaster/Blaster.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr float kSpeed = 21.0f / (10.0f * 0.016667f * 30.0f);

// Shared set-up for tests that fire a shot and step the rig. Types, targets and walls are added
// before Build and shots are fired after it; a test that runs several cases on the rig calls
// TearDown and SetUp so that no hit or instance carries over.
class ShotTest : public weaponrig::Rig {
 protected:
  void Types(uint32_t shots = 4, bool akimbo = false) {
    blasterType_ = AddWeaponType(Blaster_Class, 1, BLASTER_SIG);
    if (akimbo) akimboType_ = AddWeaponType(BlasterAkimbo_Class, 1, BLASTER_SIG);
    shotType_ = AddWeaponType(BlasterShot_Class, shots, BLASTER_SHOT_SIG);
  }
  // A shot from (0, 1.5, z0) along +z, fired by `source`, owned by the hero.
  Moby* Fire(Moby* source, int32_t entry = 41, int16_t level = 0, float z0 = 0.0f, VEC3 dir = {0, 0, 1}) {
    const VEC4 at{0.0f, kEye, z0, 1.0f};
    Moby* s = BlasterShot_Spawn(source, &at, &dir, entry, level, 1, 0.0f, 1.0f);
    if (s) BlasterShot_SetOwner(s, &hero());
    return s;
  }
  static BlasterShotPrivate* S(Moby* m) { return static_cast<BlasterShotPrivate*>(m->privateData); }
  // Steps until the shot ends; gives the positions it had after each of its updates.
  std::vector<VEC3> Fly(Moby* shot, uint32_t most = 30) {
    std::vector<VEC3> at;
    for (uint32_t i = 0; i < most && (shot->flags & MOBY_FLAG_ACTIVE); ++i) {
      const VEC3 before{shot->matrix.m[12], shot->matrix.m[13], shot->matrix.m[14]};
      Step(1);
      const VEC3 now{shot->matrix.m[12], shot->matrix.m[13], shot->matrix.m[14]};
      if (now.z != before.z) at.push_back(now);
    }
    return at;
  }
  MobyType* blasterType_ = nullptr;
  MobyType* akimboType_ = nullptr;
  MobyType* shotType_ = nullptr;
};

TEST_F(ShotTest, FliesItsRangeOverItsLifeWithALightEachUpdate) {
  struct Case {
    float rangeFactor;
    size_t moves;
  };
  // The range factor lengthens the life, not the step: 5.0001 frames allow five moves and 10.0002
  // allow ten, so the speed is the same in both cases.
  for (const Case& c : {Case{1.0f, 5}, Case{2.0f, 10}}) {
    SCOPED_TRACE(c.rangeFactor);
    TearDown();
    SetUp();
    Types();
    wallZ_ = 55.0f;  // out of reach of both
    Build();
    hero().weapon.rangeFactor = c.rangeFactor;
    Moby* s = Fire(nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state, 1);
    EXPECT_FLOAT_EQ(S(s)->speed, kSpeed);
    std::vector<VEC3> at;
    for (int i = 0; i < 20 && (s->flags & MOBY_FLAG_ACTIVE); ++i) {
      const float z = s->matrix.m[14];
      Step(1);
      // The update that ends the shot neither moves it nor adds a light, so it is left out of the
      // checks.
      if (!(s->flags & MOBY_FLAG_ACTIVE)) break;
      at.push_back({s->matrix.m[12], s->matrix.m[13], s->matrix.m[14]});
      EXPECT_FLOAT_EQ(s->matrix.m[14] - z, kSpeed);
      ASSERT_EQ(dynamicLightCount, 1u);
      EXPECT_EQ(dynamicLights[0].colour, 0xFF3FCCFFu);
      EXPECT_EQ(dynamicLights[0].radius, 10.0f);
      EXPECT_EQ(dynamicLights[0].position.z, s->matrix.m[14]);
    }
    EXPECT_EQ(at.size(), c.moves);
    if (c.rangeFactor == 1.0f) { EXPECT_LE(at.back().z, 21.0f); }
  }
}

TEST_F(ShotTest, HitsATargetOnceWithTheDamageContract) {
  for (int32_t level : {0, 4}) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    Types();
    Moby* target = AddTarget({0.0f, kEye, 10.0f});
    Build();
    Moby* s = Fire(nullptr, 41 + level, int16_t(level));
    Step(2);  // at 8.4
    ASSERT_TRUE(s->flags & MOBY_FLAG_ACTIVE);
    // Kept before the contact step, because the damage point is where that step began.
    const VEC4 start = s->matrix.row[3];
    Step(1);  // meets the sphere at 9.5
    ASSERT_EQ(hits_.size(), 1u);
    const weaponrig::Hit& h = hits_[0];
    EXPECT_EQ(h.victim, target);
    EXPECT_EQ(h.kind, 1);
    EXPECT_EQ(h.grade, 1);
    EXPECT_EQ(h.point.z, start.z) << "the shot's position at the start of the frame";
    EXPECT_EQ(h.point.w, start.w);
    EXPECT_FLOAT_EQ(h.direction.z, 1.0f);
    EXPECT_EQ(h.direction.w, 0.0f);
    EXPECT_EQ(h.source, s);
    EXPECT_EQ(h.amount, DAMAGE_GetEntry(41 + level)->amount);
    EXPECT_EQ(h.amount, level == 0 ? 1.0f : 13.0f);
    // Stopped at 0.85 of the contact distance, and ended in that frame.
    EXPECT_NEAR(s->matrix.m[14], start.z + 0.85f * (9.5f - start.z), 1e-4f);
    EXPECT_FALSE(s->flags & MOBY_FLAG_ACTIVE);
    Step(5);
    EXPECT_EQ(hits_.size(), 1u);
  }
}

TEST_F(ShotTest, TheBlastersDamageRows) {
  // Index 3 deals less than index 2 in both tables, 4 after 5 and 5 after 6.25, so the amounts do
  // not simply rise with the level.
  const float plain[8] = {1.0f, 3.0f, 5.0f, 4.0f, 13.0f, 18.5f, 26.5f, 44.0f};
  const float mod1[8] = {1.25f, 3.75f, 6.25f, 5.0f, 15.0f, 21.0f, 30.0f, 50.5f};
  for (int l = 0; l < 8; ++l) {
    for (int m = 0; m < 2; ++m) {
      // Rows 41 to 48 are the plain amounts and 49 to 56 those with the mod, one row per level
      // index.
      const DamageEntry* e = DAMAGE_GetEntry((m ? 49 : 41) + l);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->mode, 0);
      EXPECT_EQ(e->kind, 1);
      EXPECT_EQ(e->grade, 1);
      EXPECT_EQ(e->amount, m ? mod1[l] : plain[l]) << l;
    }
  }
}

// Every case ends the shot; what differs is whether damage is dealt. That takes a victim with a
// damage hook that is not the shot's source, and the four kinds tried make no difference.
TEST_F(ShotTest, WhatEndsAShotAndWhatDoesNot) {
  struct Case {
    const char* what;
    uint8_t kind;
    bool hook;
    bool own;     // the target is the shot's source
    bool wall;    // a wall of the world mesh in the way
    bool ends;
    bool damaged;
  };
  const Case cases[] = {
      {"a target", 1, true, false, false, true, true},
      {"kind 2", 2, true, false, false, true, true},
      {"kind 4", 4, true, false, false, true, true},
      {"kind 5", 5, true, false, false, true, true},
      {"no Damage hook", 1, false, false, false, true, false},
      {"its own source", 1, true, true, false, true, false},
      {"the world mesh", 0, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Types();
    if (c.wall) wallZ_ = 10.0f;
    Moby* target = c.wall ? nullptr : AddTarget({0.0f, kEye, 10.0f}, c.kind, weaponrig::Shape::Box, c.hook);
    Build();
    Moby* s = Fire(c.own ? target : nullptr);
    Step(3);
    EXPECT_EQ(!(s->flags & MOBY_FLAG_ACTIVE), c.ends);
    EXPECT_EQ(hits_.size(), c.damaged ? 1u : 0u);
  }
}

// The hero moby belongs to the shot's owner, so the contact with it is ignored. The shot passes at
// height 1.5 through a sphere centred at height 1, stands at 8.4 after two steps, and meets the
// target at 15 on the fourth, from 12.6 to 16.8.
TEST_F(ShotTest, FliesThroughTheHeroMoby) {
  Types();
  AddHeroMoby({0.0f, 0.0f, 5.0f});  // its sphere centred at (0, 1, 5)
  Moby* target = AddTarget({0.0f, kEye, 15.0f});
  Build();
  Moby* s = Fire(nullptr, 41, 0, 0.0f);
  Step(2);
  EXPECT_TRUE(s->flags & MOBY_FLAG_ACTIVE);
  EXPECT_GT(s->matrix.m[14], 6.0f);
  Step(2);
  ASSERT_EQ(hits_.size(), 1u);
  EXPECT_EQ(hits_[0].victim, target);
}

TEST_F(ShotTest, AModeTwoRowDealsHalf) {
  int32_t entry = -1;
  // Takes the first row of that mode with an amount above zero, since with zero the halving would
  // prove nothing; entry stays -1 if there is none, and the assertion stops the test.
  for (int32_t i = 0; i < DAMAGE_ENTRY_COUNT && entry < 0; ++i)
    if (DAMAGE_GetEntry(i)->mode == DAMAGE_HALF_OVER_AREA && DAMAGE_GetEntry(i)->amount > 0.0f) entry = i;
  ASSERT_GE(entry, 0);
  Types();
  AddTarget({0.0f, kEye, 6.0f});
  Build();
  Fire(nullptr, entry);
  Step(2);
  ASSERT_EQ(hits_.size(), 1u);
  EXPECT_EQ(hits_[0].amount, DAMAGE_GetEntry(entry)->amount * 0.5f);
}

// A kill that raises the Blaster from level index 2 to 3 gives it its second gun at once, but only
// while the owner still holds that Blaster; no other kill does.
TEST_F(ShotTest, TheKillToLevelThreeBringsTheSecondGun) {
  struct Case {
    const char* what;
    int32_t level;
    bool putAway;
    bool secondGun;
  };
  const Case cases[] = {
      {"level 2 to 3", 2, false, true},
      {"level 0 to 1", 0, false, false},
      {"level 2 to 3 with the Blaster put away", 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Types(4, true);
    WEAPON_SetLevel(BLASTER_WEAPON, uint32_t(c.level), -1);
    WeaponInfo* w = WEAPON_GetInfo(BLASTER_WEAPON, -1);
    // One point short of the next level, so the single kill is enough to raise it. The level must
    // be set first, because the threshold is read for the current level.
    w->experience = WEAPON_GetLevelInfo(BLASTER_WEAPON, -1)->experienceToNext - 1;
    Moby* target = AddTarget({0.0f, kEye, 10.0f});
    Build();
    Moby* blaster = Hold(BLASTER_WEAPON);
    ASSERT_NE(blaster, nullptr);
    answers_.push_back(3);
    Moby* s = Fire(blaster);
    // Done after firing, so the shot still has this Blaster as its source while the hero no longer
    // holds it.
    if (c.putAway) WEAPON_Select(&hero(), false);
    Step(3);
    ASSERT_EQ(hits_.size(), 1u);
    EXPECT_EQ(hits_[0].victim, target);
    // The level rises in every case, also with the Blaster put away; only the second gun depends
    // on holding it.
    EXPECT_EQ(WEAPON_GetLevel(BLASTER_WEAPON, -1), c.level + 1);
    EXPECT_EQ(Active(akimboType_), c.secondGun ? 1 : 0);
    if (c.secondGun) {
      Moby* second = FirstActive(akimboType_);
      EXPECT_EQ(static_cast<BlasterPrivate*>(blaster->privateData)->secondGun, second);
      EXPECT_EQ(static_cast<BlasterAkimboPrivate*>(second->privateData)->owner, &hero());
      EXPECT_EQ(hero().heldExtra, second);
    }
    EXPECT_FALSE(s->flags & MOBY_FLAG_ACTIVE);
  }
}

TEST_F(ShotTest, NoTypeOrNoFreeInstanceGivesNoShot) {
  // With one instance reserved the first shot takes it and the second gets null.
  Types(1);
  Build();
  ASSERT_NE(Fire(nullptr), nullptr);
  EXPECT_EQ(Fire(nullptr), nullptr);
  // The second half leaves out the shot's type, so Spawn fails at the type lookup instead.
  TearDown();
  SetUp();
  AddWeaponType(Blaster_Class, 1, BLASTER_SIG);
  Build();
  EXPECT_EQ(Fire(nullptr), nullptr);
}

}  // namespace

// The bolt's three quads (two one-triangle fans each) and the two trail strips go into the
// frame's draw queue; without the room for them the shot draws nothing.
TEST_F(ShotTest, DrawsItsBoltAndTrailIntoTheDrawQueue) {
  struct Shape {
    uint32_t kind, count, vertsPerPrim;
  };
  const Shape shapes[] = {{2, 6, 3}, {2, 6, 3}, {2, 6, 3}, {1, 8, 0}, {1, 4, 0}};
  // 600 bytes are fewer than twice the bolt's 432 and must give no items at all; the larger size
  // has room for everything.
  for (uint32_t dataBytes : {0x8000u, 600u}) {
    SCOPED_TRACE(dataBytes);
    TearDown();
    SetUp();
    Types();
    Build();
    // The draw buffers are set up afresh with the size under test before the shot is fired.
    DRAW_Shutdown();
    DRAW_ResetReservations();
    DRAW_Reserve(64, dataBytes, 0x2000);
    DRAW_AllocBuffers();
    DRAW_BeginFrame();
    Moby* s = Fire(nullptr);
    ASSERT_NE(s, nullptr);
    Step(1);
    if (dataBytes < 2 * 432) {
      EXPECT_EQ(DRAW_ItemCount(), 0u);
      // Needed here because continue skips the shutdown at the end of the loop.
      DRAW_Shutdown();
      continue;
    }
    ASSERT_EQ(DRAW_ItemCount(), 5u);
    const DRAW_Item* items = DRAW_Items();
    // Items are expected in push order: the core, the two spinning quads, then the long strip and
    // the short one.
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(DRAW_KeyKind(items[i].key), shapes[i].kind) << i;
      EXPECT_EQ(items[i].count, shapes[i].count) << i;
      EXPECT_EQ(items[i].vertsPerPrim, shapes[i].vertsPerPrim) << i;
      EXPECT_EQ(DRAW_KeyFormat(items[i].key), 8u) << "float texture coordinates, colour and position";
      EXPECT_EQ(DRAW_KeyLayer(items[i].key), 19u);
    }
    const auto* core = static_cast<const DRAW_Vertex8*>(items[0].data);
    EXPECT_EQ(core[0].colour >> 24, 0xC8u) << "the core quad's alpha";
    // The second strip starts at the shot, its two head vertices either side of it.
    const auto* strip = static_cast<const DRAW_Vertex8*>(items[4].data);
    EXPECT_NEAR((strip[0].x + strip[1].x) / 2, s->matrix.m[12], 1e-4f);
    EXPECT_NEAR((strip[0].y + strip[1].y) / 2, s->matrix.m[13], 1e-4f);
    EXPECT_NEAR((strip[0].z + strip[1].z) / 2, s->matrix.m[14], 1e-4f);
    DRAW_Shutdown();
  }
}
