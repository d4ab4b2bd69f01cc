// test-labels: textures effects
// The particle classes, beams and reticle keys that code sets up at level load take their texture
// from the level's known textures: each key's texture field (bits 16 to 26) is the slot the level
// archive's picture of that index was registered in, and texturing stays off for an index the
// level has no picture of or that lies past the table.
#include <gtest/gtest.h>

#include <string>

#include "CORE/Breakable.h"
#include "CORE/Player/aim.h"
#include "CORE/Player/player.h"
#include "CORE/weapon_upgrade.h"
#include "ENGINE/draw.h"
#include "ENGINE/par.h"
#include "ENGINE/sort.h"
#include "ENGINE/texture.h"
#include "MOBYS/Gadwick.h"
#include "MOBYS/levelobject_harness.h"

namespace {

// Every index these users read has a picture but 69, which the level leaves out.
constexpr char kLevel[] = R"({
  "textures": [{"known": [11, 12, 13, 19, 27, 44, 48, 50, 66, 67, 68, 116], "picture": {"width": 16}}],
  "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 4, "divisions": 1}}},
  "world": "ground",
  "collision": {"text": "surface Ground\nuse Ground\nbox -32 -1 -32 32 0 32\n"},
  "mobys": []})";

class LevelTextures : public lotest::LevelHarness {
 protected:
  void SetUp() override {
    LevelHarness::SetUp();
    TEX_Reset();  // as the boot does: slot 0 is the registry's grey picture
    Load(kLevel);
  }
  void TearDown() override {
    PAR_Shutdown();
    LevelHarness::TearDown();
  }
  static uint32_t ClassTexture(int32_t classId) { return DRAW_KeyTexture(PAR_GetClassKey(classId)); }
  static uint32_t Slot(uint32_t index) { return uint32_t(TEXSIG_Slot(index)); }
};

TEST_F(LevelTextures, TheLevelsPicturesAreRegisteredAndOthersStayUntextured) {
  for (uint32_t index : {11u, 12u, 13u, 19u, 27u, 44u, 48u, 50u, 66u, 67u, 68u, 116u}) {
    EXPECT_NE(TEXSIG_Slot(index), TEXSIG_NONE) << index;
    EXPECT_NE(TEXSIG_Slot(index), 0) << index << ": not the registry's grey default";
  }
  EXPECT_EQ(TEXSIG_Slot(69), TEXSIG_NONE) << "no picture of it on the level";
  for (uint32_t past : {uint32_t(TEXSIG_COUNT), 1000u, 0xFFFFFFFFu}) EXPECT_EQ(TEXSIG_Slot(past), TEXSIG_NONE) << past;
}

TEST_F(LevelTextures, ParticleClassesAndBeamsTakeTheLevelsTextures) {
  PLAYER_RegisterParticleClasses();
  GadwickDecoyInner_TypeLoad(nullptr);
  // The breakables' puffs were registered by the level load, the level-up's ring and burst by the
  // level's effect set-up.
  struct Case {
    const char* user;
    int32_t classId;
    uint32_t index;
  } cases[] = {
      {"hero ripples", int32_t(PLAYER_RippleClass), 27},
      {"hero dust", int32_t(PLAYER_DustClass), 11},
      {"hero footstep strip", int32_t(PLAYER_StripClass), 48},
      {"breakable puffs", BREAKABLE_State.spriteClass, 50},
      {"level-up ring beams", UPGRADE_State.ringClass, 12},
      {"level-up burst", UPGRADE_State.burstClass, 44},
  };
  for (const Case& c : cases) {
    ASSERT_GE(c.classId, 0) << c.user;
    EXPECT_EQ(ClassTexture(c.classId), Slot(c.index)) << c.user << " on level texture " << c.index;
  }
  // The decoy's arcs: its spawner class, keyed 0x80006041 with level texture 13.
  bool found = false;
  for (int32_t i = 0; i < PAR_ClassCount(); ++i) {
    const uint32_t key = PAR_GetClassKey(i);
    if ((key & ~(0x7FFu << 16) & ~0x3Fu) != 0x80006040u) continue;
    found = true;
    EXPECT_EQ(DRAW_KeyTexture(key), Slot(13)) << "decoy arcs";
  }
  EXPECT_TRUE(found) << "the decoy's arc class";
}

TEST_F(LevelTextures, ReticleStylesTakeTheirEntriesAndAMissingOneDrawsUntextured) {
  struct Case {
    int32_t style;
    uint32_t first, second;  // second 0: the style has one key
  } cases[] = {{0, 66, 67}, {1, 68, 69}, {2, 19, 0}, {3, 19, 0}};
  for (const Case& c : cases) {
    Reticle r{};
    ASSERT_TRUE(RETICLE_InitStyle(&r, c.style, 0, 0, nullptr)) << c.style;
    EXPECT_EQ(DRAW_KeyTexture(r.key1), Slot(c.first)) << "style " << c.style;
    if (c.second) {
      EXPECT_EQ(DRAW_KeyTexture(r.key2), Slot(c.second)) << "style " << c.style;
    }
  }
  Reticle r{};
  const ReticleStyle record{};
  ASSERT_TRUE(RETICLE_InitStyle(&r, 4, 116, 0, &record));
  EXPECT_EQ(DRAW_KeyTexture(r.key1), Slot(116)) << "the caller's entry";
  EXPECT_EQ(r.key2, 0u) << "no second entry";
  ASSERT_TRUE(RETICLE_InitStyle(&r, 1, 0, 0, nullptr));
  EXPECT_EQ(DRAW_KeyTexture(r.key2), uint32_t(TEXSIG_NONE)) << "entry 69 has no picture on this level";
}

}  // namespace
