// test-labels: levelup
// The weapon level-up presentation on level data: its timeline (burst, switch, end), the rings'
// colours before and after the switch, the model's placement and scale, the burst particles, and
// the presentations that cannot start (no level record, no model type, a weapon off the table).
#include "CORE/weapon_upgrade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/par.h"
#include "ENGINE/rendereffect.h"
#include "MOBYS/levelobject_harness.h"

namespace {

constexpr char kLevel[] = R"({
  "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 4, "divisions": 1}},
             "gun": {"kind": "tie", "shape": {"box": [0.1, 0.1, 0.3]}}},
  "world": "ground",
  "collision": {"text": "surface Ground\nuse Ground\nbox -32 -1 -32 32 0 32\n"},
  "mobyTypes": [{"name": "Blaster", "reserve": 1, "forms": [{"name": "Blaster", "model": "gun"}]},
                {"name": "miniturretglove", "forms": [{"name": "glove", "model": "gun"}]}],
  "mobys": []})";

class LevelUp : public lotest::LevelHarness {
 protected:
  void SetUp() override {
    LevelHarness::SetUp();
    Load(kLevel);
    PAR_AllocateMemory();
    Enter(GAME_STATE_PLAY);  // the presentation's requests show as pending states
  }
  void TearDown() override {
    PAR_Shutdown();
    LevelHarness::TearDown();
  }
  static UpgradeState& U() { return UPGRADE_State; }
  static void SetLevel(int32_t weapon, int32_t level) { WEAPON_GetInfo(uint32_t(weapon), -1)->level = level; }
  // Updates until the scene's frame reaches `frame`.
  static void UpdateTo(int32_t frame) {
    while (U().scene.frame < frame && !GAME_HasPendingState()) UPGRADE_Update();
  }
  static int32_t Particles(int32_t cls) {
    PAR_Emitter* e = &PAR_GetClass(cls)->emitter;
    int32_t n = 0;
    for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) n += b->count;
    return n;
  }
};

TEST(LevelUpTables, PlacementsAndBeamStyles) {
  const UpgradePlacement& blaster = UPGRADE_Placements[0][0];
  EXPECT_EQ(blaster.offsetY, -0.5f);
  EXPECT_EQ(blaster.scale, 25.0f);
  EXPECT_EQ(blaster.height, 1.0f);
  EXPECT_TRUE(blaster.turn90);
  EXPECT_EQ(UPGRADE_Placements[0][1].height, 0.0f) << "the upgraded Blaster stands lower";
  EXPECT_EQ(UPGRADE_Placements[5][0].scale, 150.0f) << "shieldcaster";
  EXPECT_FALSE(UPGRADE_Placements[5][0].turn90);
  EXPECT_EQ(UPGRADE_Placements[6][0].height, 0.75f) << "shockrocket";
  EXPECT_EQ(UPGRADE_Placements[12][0].scale, 20.0f);
  EXPECT_EQ(UPGRADE_Placements[12][1].scale, 30.0f) << "miniturretglove";
  EXPECT_EQ(UPGRADE_Placements[13][0].offsetY, -0.5f) << "barrage";

  const uint32_t colours[8] = {0x77FFFF00, 0x77FF00FF, 0x7700FFFF, 0x7700FF00,
                               0x770000FF, 0x77FFFF00, 0x77FF0000, 0x7700FF00};
  for (int32_t i = 0; i < 8; ++i) {
    const BeamDesc a = UPGRADE_RingStyle(i, false);
    EXPECT_EQ(a.startColour, colours[i]) << i;
    EXPECT_EQ(a.endColour, colours[i]) << i;
    EXPECT_EQ(a.startWidth, 0.3f);
    EXPECT_EQ(a.endWidth, 1.2f);
    EXPECT_EQ(a.density, 1.0f);
    EXPECT_EQ(a.uStep, 0.2f);
  }
  const BeamDesc b = UPGRADE_RingStyle(3, true);
  EXPECT_EQ(b.startWidth, 0.2f);
  EXPECT_EQ(b.endWidth, 0.05f);
  EXPECT_EQ(b.startColour, 0xFFFFFFFFu);
  EXPECT_EQ(b.uStep, 1.0f);
}

TEST(LevelUpTables, BurstParticlesAtTheirMidTime) {
  UpgradeBurstParticle p{};
  p.mid = 10;
  p.life = 20;
  p.colour[0] = p.colour[1] = 0xFFFFFFFFu;
  p.colour[2] = 0x00FFFFFFu;
  p.size[0] = 0.01f;
  p.size[1] = 3.0f;
  p.size[2] = 0.01f;
  struct Case {
    float age;
    uint32_t colour;
    float size;
  };
  for (Case c : {Case{0, 0xFFFFFFFF, 0.01f}, Case{5, 0xFFFFFFFF, 1.505f}, Case{10, 0xFFFFFFFF, 3.0f},
                 Case{15, 0x7FFFFFFF, 1.505f}, Case{19, 0x19FFFFFF, 0.309f}}) {
    p.age = c.age;
    uint32_t colour;
    float size;
    UPGRADE_BurstLook(&p, &colour, &size);
    EXPECT_EQ(colour, c.colour) << c.age;
    EXPECT_NEAR(size, c.size, 1e-4f) << c.age;
  }
}

TEST_F(LevelUp, BurstAtThirtySwitchAtFortyEndAtEightyOne) {
  SetLevel(2, 2);  // the Blaster has just reached level index 2
  GS_SetFlag(144, 2, 0xFF);
  RENDEREFFECT_DistortionOn = 1;
  UPGRADE_Begin(2);
  ASSERT_FALSE(GAME_HasPendingState()) << "the Blaster's model is in the level";
  EXPECT_EQ(GS_GetFlag(144, 0xFF), 0u) << "no longer parked";
  EXPECT_EQ(RENDEREFFECT_DistortionOn, 0);
  EXPECT_EQ(U().scene.scale, 25.0f);
  EXPECT_EQ(U().scene.form, &MOBY_GetLevel()->types[0].forms[0]);
  for (int32_t i = 0; i < UPGRADE_RINGS; ++i) {
    EXPECT_EQ(U().beams[i].startColour, UPGRADE_RingColour(1)) << "the old level's colour";
    EXPECT_EQ(U().beams[UPGRADE_RINGS + i].startColour, 0xFFFFFFFFu);
    EXPECT_EQ(U().beams[i].start, &U().inner[i]);
    EXPECT_NEAR(U().outer[i].z, 2.0f, 1e-6f);
    EXPECT_NEAR(std::hypot(U().outer[i].x, U().outer[i].y), 1.75f, 1e-5f);
    EXPECT_NEAR(U().inner[i].z, 4.0f, 1e-6f);
  }

  UpdateTo(29);
  EXPECT_FALSE(U().burstDone);
  const int32_t burst = Particles(U().burstClass);
  UpdateTo(30);
  EXPECT_TRUE(U().burstDone) << "the burst leads the switch by ten frames";
  EXPECT_EQ(Particles(U().burstClass), burst + 1);

  UpdateTo(34);
  U().beams[3].finished = 1;
  UpdateTo(35);
  EXPECT_EQ(U().ringLevel[3], 1) << "restarted before the switch: the old level";
  EXPECT_EQ(U().beams[3].startColour, UPGRADE_RingColour(1));

  UpdateTo(40);
  for (int32_t i = 0; i < UPGRADE_RINGS; ++i) EXPECT_EQ(U().ringLevel[i], 2) << i;
  EXPECT_EQ(U().beams[0].startColour, UPGRADE_RingColour(2));
  EXPECT_EQ(Particles(U().burstClass), 1) << "the burst lives 20 frames";
  U().beams[5].finished = 1;
  UpdateTo(41);
  EXPECT_EQ(U().ringLevel[5], 2) << "restarted from the switch on: the new level";
  EXPECT_EQ(Particles(U().burstClass), 1);
  UpdateTo(50);
  EXPECT_EQ(Particles(U().burstClass), 0);

  // The model turns 0.1 a frame about y after a quarter turn about z, one unit up, 10 ahead.
  const float a = U().angle;
  const MATRIX4& m = U().scene.matrix;
  EXPECT_NEAR(m.m[12], -std::cos(a), 1e-4f);
  EXPECT_NEAR(m.m[13], -0.5f, 1e-5f);
  EXPECT_NEAR(m.m[14], 10.0f + std::sin(a), 1e-4f);
  EXPECT_NEAR(m.m[0], 0.0f, 1e-5f) << "the model's x axis lies along y";
  EXPECT_NEAR(m.m[1], 1.0f, 1e-5f);
  UPGRADE_Update();
  EXPECT_NEAR(U().angle - a, 0.1f, 1e-5f);

  UpdateTo(80);
  EXPECT_FALSE(GAME_HasPendingState());
  UPGRADE_Update();
  EXPECT_TRUE(GAME_IsNextState(GAME_STATE_PLAY)) << "play resumes at frame 81";
  EXPECT_EQ(U().scene.frame, 0);
  for (const BeamNode& b : U().beams) EXPECT_EQ(b.emitter.classIndex, PAR_RELEASED);
}

TEST_F(LevelUp, TheMiniTurretGloveGrowsAtTheSwitchWhenItsNewLevelIsAboveTwo) {
  // The glove's table has one level, and no class of this build draws it: its record, shown
  // with the Blaster's model, stands for every level here.
  WeaponInfo* glove = WEAPON_GetInfo(14, -1);
  const WeaponLevel* saved[8];
  std::copy(glove->levels, glove->levels + 8, saved);
  WeaponLevel record = *glove->levels[0];
  record.mobyClass = wadw::NameSignature("Blaster");
  std::fill(glove->levels, glove->levels + 8, &record);
  SetLevel(14, 3);
  UPGRADE_Begin(14);
  ASSERT_FALSE(GAME_HasPendingState());
  EXPECT_EQ(U().scene.scale, 20.0f);
  UpdateTo(39);
  EXPECT_EQ(U().scene.scale, 20.0f);
  UpdateTo(40);
  EXPECT_EQ(U().scene.scale, 30.0f);

  SetLevel(14, 2);
  GAME_ApplyStateChange();
  UPGRADE_Begin(14);
  UpdateTo(40);
  EXPECT_EQ(U().scene.scale, 20.0f) << "level 2 is not above 2";
  std::copy(saved, saved + 8, glove->levels);
}

// A save may arm any weapon id below 25; only weapons 2 to 15 have a placement, and only those
// with a level record and a model type in the level can be shown. Every other presentation asks
// for play at once, and the parked level-up is cleared all the same.
TEST_F(LevelUp, PresentationsThatCannotStartResumePlayAtOnce) {
  struct Case {
    int32_t weapon;
    const char* why;
  };
  for (Case c : {Case{0, "no weapon"}, Case{1, "the wrench, off the table"}, Case{16, "off the table"},
                 Case{24, "off the table"}, Case{3, "no ScatterGun type in the level"},
                 Case{14, "a type of no class: its form was never set up"}}) {
    SetLevel(c.weapon, 1);
    GS_SetFlag(144, uint8_t(c.weapon), 0xFF);
    UPGRADE_Begin(c.weapon);
    EXPECT_TRUE(GAME_IsNextState(GAME_STATE_PLAY)) << c.why;
    EXPECT_EQ(GS_GetFlag(144, 0xFF), 0u) << c.why;
    GAME_ApplyStateChange();
  }
}

}  // namespace
