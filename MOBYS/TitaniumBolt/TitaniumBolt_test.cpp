// test-labels: levelmedia pickups
// The titanium bolt: which bolts are created and under which level they are recorded, the touch
// that collects at once, and the pick-up scene along the hero's animation.
#include "MOBYS/TitaniumBolt/TitaniumBolt.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CORE/gamestate_accessors.h"
#include "MOBYS/LevelMusic/LevelMusic.h"
#include "MOBYS/scene_pickup_test_rig.h"
#include "SHARED/error_capture.h"

namespace {

using scenetest::SceneRig;

class TitaniumBolts : public SceneRig {
 protected:
  TitaniumBolts() : SceneRig(&TitaniumBolt_Class, 2) {}
  TitaniumBoltPvars* P(int i = 0) { return static_cast<TitaniumBoltPvars*>(M(i)->pvars); }
  TitaniumBoltState* S(int i = 0) { return static_cast<TitaniumBoltState*>(M(i)->privateData); }
  // A bolt placed at (x, 0, z), created.
  void Create(int i, uint8_t id, float x, float z, uint32_t levelToFake = 0) {
    MobyTestWorld::Place(M(i), 0x900 + uint32_t(i), x, 0, z);
    M(i)->state = 0;
    *P(i) = TitaniumBoltPvars{};
    P(i)->id = id;
    P(i)->levelToFake = levelToFake;
    P(i)->camera.dist = 3.0f;
    P(i)->camera.height = 1.0f;
    ASSERT_EQ(TitaniumBolt_Init(M(i)), 1);
  }
  void Frame(int i = 0) { TitaniumBolt_Update(M(i), 1.0f / 30.0f); }
};

TEST_F(TitaniumBolts, OnlyBoltsTheGameStateCanRecordAndHasNotRecordedAreCreated) {
  GS_CollectTitaniumBolt(6, 2);
  struct Case {
    uint8_t id;
    uint32_t levelToFake;
    int32_t result;
    const char* warning;
  } cases[] = {
      {1, 0, 1, nullptr},
      {4, 10, 1, nullptr},
      {2, 0, -1, "Titanium bold with ID of 2 has already been found. Not creating the moby.\n"},
      {2, 3, 1, nullptr},  // the same id under another level
      {0, 0, -1, "Titanium bolt <0x00000900> has ID 0 of level 6; titanium bolts have IDs 1 to 4 of levels 1 to "
                 "10. Not creating the moby.\n"},
      {5, 0, -1, "Titanium bolt <0x00000900> has ID 5 of level 6; titanium bolts have IDs 1 to 4 of levels 1 to "
                 "10. Not creating the moby.\n"},
      {1, 11, -1, "Titanium bolt <0x00000900> has ID 1 of level 11; titanium bolts have IDs 1 to 4 of levels 1 to "
                  "10. Not creating the moby.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.id) * 100 + int(c.levelToFake));
    MobyTestWorld::Place(M(), 0x900);
    *P() = TitaniumBoltPvars{};
    P()->id = c.id;
    P()->levelToFake = c.levelToFake;
    ErrCapture reports;
    EXPECT_EQ(TitaniumBolt_Init(M()), c.result);
    if (c.warning) {
      ASSERT_EQ(reports.all().size(), 1u);
      EXPECT_EQ(reports.all()[0].first, ERR_WARNING);
      EXPECT_EQ(reports.Text(0), c.warning);
    } else {
      EXPECT_TRUE(reports.all().empty());
      EXPECT_EQ(M()->updateDistance, 60);
      EXPECT_TRUE(M()->flags & 0x4000);
    }
  }
}

// A bolt placed with levelToFake 3 is recorded under level 3; with noAnimation the touch collects
// it at once: no scene, the camera, the weapon and the enemies left alone; the message, the record
// and a save.
TEST_F(TitaniumBolts, ANoAnimationBoltIsCollectedOnTouchUnderItsFakedLevel) {
  Create(0, 3, 1.6f, 0, 3);
  P()->noAnimation = 1;
  lotest::PlaceHero(0, 0, 0);
  Frame();
  EXPECT_TRUE(Active(M())) << "1.6 away: out of reach";
  const float before = M()->matrix.m[0];
  EXPECT_NEAR(before, std::cos(0.1047198f), 1e-5f) << "spun 6 degrees";
  lotest::PlaceHero(0.2f, 0, 0);
  Frame();
  EXPECT_FALSE(Active(M()));
  EXPECT_TRUE(GS_IsTitaniumBoltFound(3, 3));
  EXPECT_FALSE(GS_IsTitaniumBoltFound(6, 3));
  EXPECT_TRUE(SAVE_IsPending());
  EXPECT_STREQ(HUD_OneLinerView().text, "Titanium bolt found");
  EXPECT_STREQ(LevelMusic_PendingSpeech(), "LANG00/mt_find_titanium_bolt");
  EXPECT_FALSE(Pushed());
  EXPECT_EQ(heroObject.state, 0);
  EXPECT_TRUE(MOBY_IsEnemyUpdateOn());
  EXPECT_EQ(mixer_.postPoseHook, scenetest::OwnHook);
}

TEST_F(TitaniumBolts, TheSceneCarriesTheBoltFromTheHandIntoTheChest) {
  Create(0, 1, 4, 2);
  lotest::PlaceHero(4.5f, 0, 3);
  Frame();
  ASSERT_EQ(M()->state, TITANIUMBOLT_PICKING_UP);
  EXPECT_EQ(TitaniumBolt_Current(), M());
  EXPECT_EQ(heroObject.state, 67);
  EXPECT_EQ(heroObject.requestedState, 67);
  EXPECT_FALSE(MOBY_IsEnemyUpdateOn());
  EXPECT_EQ(heroObject.weapon.switchState, 12) << "the weapon put away";
  EXPECT_TRUE(Pushed());
  EXPECT_EQ(mixer_.postPoseHook, TitaniumBolt_AnimEvent);
  EXPECT_EQ(mixer_.primary->animation, &anims_[80]);
  // The bolt 0.8 ahead of its home, the hero on the home.
  EXPECT_NEAR(Pos(M()).z, 2.8f, 1e-5f);
  EXPECT_NEAR(heroObject.matrix.m[12], 4.0f, 1e-5f);
  EXPECT_NEAR(heroObject.matrix.m[14], 2.0f, 1e-5f);
  const MATRIX4* cam = TitaniumBolt_SceneCamera();
  EXPECT_NEAR(cam->m[12], 4.0f + 3.0f, 1e-4f) << "the orbit camera 3 along x at yaw 0";

  // Before the hand: nothing moves, the hero's own callback still runs.
  At(1.0f);
  Hand(0.1f, 1.0f, 0.0f);
  TitaniumBolt_AnimEvent(Body());
  EXPECT_NEAR(Pos(M()).x, 4.0f, 1e-5f);
  EXPECT_EQ(scenetest::OwnHookCalls(), 1);
  // In the hand: the first call takes the hand's place, the next follows its movement.
  At(1.1666666f);
  TitaniumBolt_AnimEvent(Body());
  EXPECT_NEAR(Pos(M()).x, 4.0f, 1e-5f);
  At(1.5f);
  Hand(0.3f, 1.25f, 0.0f);
  TitaniumBolt_AnimEvent(Body());
  EXPECT_NEAR(Pos(M()).x, 4.2f, 1e-5f);
  EXPECT_NEAR(Pos(M()).y, 0.25f, 1e-5f);
  // Towards the chest: x and z blended from where the hand left it, and pushed up.
  At(2.0f);
  TitaniumBolt_AnimEvent(Body());
  const float w = (2.4666667f - 2.0f) / 0.9f;
  EXPECT_NEAR(Pos(M()).x, 4.2f * w + (4.0f - 0.12f) * (1 - w), 1e-4f);
  EXPECT_NEAR(Pos(M()).z, 2.8f * w + (2.0f + 0.011f) * (1 - w), 1e-4f);
  EXPECT_NEAR(Pos(M()).y, 0.25f + 0.24f, 1e-5f);
  // Shrinking to 0.6 half-way through, hidden from 2.4666667.
  At(2.4f);
  TitaniumBolt_AnimEvent(Body());
  const float axis = std::sqrt(M()->matrix.m[0] * M()->matrix.m[0] + M()->matrix.m[2] * M()->matrix.m[2]);
  EXPECT_NEAR(axis, 0.6f, 1e-3f);
  EXPECT_FALSE(M()->flags & MOBY_FLAG_HIDDEN);
  At(2.4666667f);
  TitaniumBolt_AnimEvent(Body());
  EXPECT_TRUE(M()->flags & MOBY_FLAG_HIDDEN);
  EXPECT_EQ(scenetest::OwnHookCalls(), 6);

  // The animation's end: collected, everything given back.
  Frame();
  EXPECT_TRUE(Active(M())) << "the animation still runs";
  At(2.7f);
  Frame();
  EXPECT_FALSE(Active(M()));
  EXPECT_TRUE(GS_IsTitaniumBoltFound(6, 1));
  EXPECT_EQ(GS_GetTitaniumBolts(), 1u);
  EXPECT_TRUE(SAVE_IsPending());
  EXPECT_FALSE(Pushed());
  EXPECT_EQ(heroObject.state, 0);
  EXPECT_TRUE(MOBY_IsEnemyUpdateOn());
  EXPECT_NE(heroObject.weapon.switchState, 12) << "the wrench taken out";
  EXPECT_EQ(mixer_.postPoseHook, scenetest::OwnHook);
  EXPECT_EQ(TitaniumBolt_Current(), nullptr);
}

// In magnetic boots the camera stays on the hero (nothing pushed, nothing popped) and the hero
// goes back to the boots' state; a hero in state 33 or 57 takes the bolt on touch.
TEST_F(TitaniumBolts, InGripbootsTheHeroGoesBackToTheBootsAndAnotherCharacterTakesItAtOnce) {
  Create(0, 1, 0, 0);
  P()->gripboots = 1;
  Create(1, 2, 10, 0);
  lotest::PlaceHero(0, 0, 0.5f);
  Frame(0);
  ASSERT_EQ(M()->state, TITANIUMBOLT_PICKING_UP);
  EXPECT_FALSE(Pushed());
  EXPECT_NEAR(heroObject.matrix.m[14], 0.5f, 1e-5f) << "not moved";
  At(2.7f);
  Frame(0);
  EXPECT_FALSE(Active(M()));
  EXPECT_EQ(heroObject.state, 31);
  EXPECT_FALSE(Pushed());

  heroObject.state = 33;
  lotest::PlaceHero(10, 0, 0.5f);
  Frame(1);
  EXPECT_FALSE(Active(M(1)));
  EXPECT_TRUE(GS_IsTitaniumBoltFound(6, 2));
  EXPECT_EQ(heroObject.state, 33);
  EXPECT_TRUE(MOBY_IsEnemyUpdateOn());
  EXPECT_FALSE(Pushed());
}

// A hero who turned into the alternate character during the scene keeps his state, but his moby's
// own post-pose callback comes back: nothing would run it any more.
TEST_F(TitaniumBolts, TheHerosOwnCallbackComesBackWhateverStateHeEndsIn) {
  Create(0, 1, 0, 0);
  lotest::PlaceHero(0, 0, 0.5f);
  Frame();
  ASSERT_EQ(mixer_.postPoseHook, TitaniumBolt_AnimEvent);
  heroObject.state = 33;
  At(2.7f);
  Frame();
  EXPECT_FALSE(Active(M()));
  EXPECT_EQ(heroObject.state, 33);
  EXPECT_EQ(mixer_.postPoseHook, scenetest::OwnHook);
  TitaniumBolt_AnimEvent(Body());
  EXPECT_EQ(scenetest::OwnHookCalls(), 0) << "no bolt: the scene's callback does nothing";
  CAM_PopMode(0);  // the scene's camera, left pushed for a hero who is no longer himself
}

}  // namespace
