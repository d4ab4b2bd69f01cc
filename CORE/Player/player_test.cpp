// test-labels: hero
#include "CORE/Player/player.h"

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/gamestate_block.h"
#include "SHARED/error.h"
#include "SHARED/error_capture.h"

namespace {

using herotest::HeroWorld;
// Exercises the hero's record through the PLAYER_ calls on heroObject and the shared game state
// block: init, levels, health, bolts and timers. Each case calls PLAYER_Init first, then changes
// the record or the block and reads back the result, so a level always follows from the experience
// stored at that moment. The stick test stands apart, as it needs neither the hero nor a world.
class HeroRecord : public HeroWorld {};

TEST_F(HeroRecord, InitLeavesTheStartStateAndTheLevelOfTheStoredExperience) {
  // Both pointers are set to a dummy non-null value that is only compared, never followed, so that
  // the null checks below prove PLAYER_Init cleared them.
  heroObject.heldWeapon = heroObject.cogsyPack = reinterpret_cast<Moby*>(16);
  PLAYER_Init(&heroObject);
  EXPECT_EQ(heroObject.flags, 0x8000840Du);
  EXPECT_EQ(heroObject.state, 0);
  EXPECT_EQ(heroObject.requestedState, -1);
  EXPECT_EQ(heroObject.heroLevel, 0);
  EXPECT_EQ(heroObject.health, 5.0f);
  EXPECT_EQ(heroObject.maxHealth, 5.0f);
  EXPECT_EQ(heroObject.heldWeapon, nullptr);
  EXPECT_EQ(heroObject.cogsyPack, nullptr);
  EXPECT_NE(heroObject.initStamp, 0u);
  EXPECT_EQ(heroObject.playerSlot, -1);
  // The timer is checked as a range, not as one value, so this case holds for whatever start value
  // between 10 and 24 it gets.
  EXPECT_GE(heroObject.waitTimer, 10.0f);
  EXPECT_LE(heroObject.waitTimer, 24.000002f);
  EXPECT_EQ(heroObject.inputFrame.m[0], 1.0f);
  EXPECT_EQ(heroObject.inputFrame.m[10], 1.0f);

  // 5850 is the threshold of level 3. A second init must read it from the block and give 5 + 3 = 8
  // health.
  block_->heroExperience = 5850;
  PLAYER_Init(&heroObject);
  EXPECT_EQ(heroObject.heroLevel, 3);
  EXPECT_EQ(heroObject.health, 8.0f);
}

// Without a game state the hero takes the level-0 record after the fatal report, so that the
// death check does not restart the level for ever.
TEST_F(HeroRecord, WithoutGameStateTheHeroHasTheLevelZeroHealth) {
  GS_Attach(nullptr, 0);
  ErrCapture reports;
  PLAYER_Init(&heroObject);
  ASSERT_EQ(reports.size(), 2u) << "and the missing crosshair picture";
  EXPECT_EQ(reports.Text(0), "Could not load texture 57 from asset bank 8");
  EXPECT_EQ(reports.Severity(1), ERR_FATAL);
  EXPECT_NE(reports.Text(1).find("player init called without having the global variables memory initialized"),
            std::string::npos);
  EXPECT_EQ(heroObject.health, 5.0f);
  EXPECT_EQ(heroObject.heroLevel, 0);
  // One frame is run because a hero with zero health would have a death requested there.
  Hero();
  Frame();
  EXPECT_EQ(heroObject.requestedState, -1) << "no death is requested";
  EXPECT_NE(heroObject.state, 42);
}

TEST_F(HeroRecord, LevelsFollowTheExperienceTableUpToTheUsableCount) {
  PLAYER_Init(&heroObject);
  // One point below the threshold of level 1 and then exactly on it: reaching 1800 is enough, it
  // need not be passed.
  block_->heroExperience = 1799;
  EXPECT_FALSE(PLAYER_CanLevelUp(&heroObject));
  block_->heroExperience = 1800;
  EXPECT_TRUE(PLAYER_CanLevelUp(&heroObject));
  EXPECT_TRUE(PLAYER_LevelUp(&heroObject));
  EXPECT_EQ(heroObject.heroLevel, 1);
  EXPECT_EQ(heroObject.health, 6.0f);
  EXPECT_EQ(heroObject.maxHealth, 6.0f);

  block_->heroExperience = 488250;  // enough for level 70
  EXPECT_TRUE(PLAYER_SetLevel(&heroObject, 45, true));
  EXPECT_FALSE(PLAYER_CanLevelUp(&heroObject)) << "45 is the last usable level";
  EXPECT_FALSE(PLAYER_SetLevel(&heroObject, 46, false));
  // Challenge mode lifts the last usable level from 45 to 70. The same experience then allows
  // another level, and even a forced 71 is refused.
  block_->challengeMode = 1;
  EXPECT_TRUE(PLAYER_CanLevelUp(&heroObject));
  EXPECT_TRUE(PLAYER_SetLevel(&heroObject, 70, false));
  EXPECT_FALSE(PLAYER_CanLevelUp(&heroObject));
  EXPECT_FALSE(PLAYER_SetLevel(&heroObject, 71, true));
  EXPECT_EQ(heroObject.heroLevel, 70);
}

TEST_F(HeroRecord, ForcedLevelRaisesTheExperienceToItsThresholdOnly) {
  PLAYER_Init(&heroObject);
  block_->heroExperience = 100;
  EXPECT_TRUE(PLAYER_SetLevel(&heroObject, 3, true));
  EXPECT_EQ(block_->heroExperience, 5850);
  // 9000 lies above the 5850 of level 3, so the forced call must leave it alone: forcing only
  // raises experience. It still refills the health, while the refused call before it changes
  // nothing.
  block_->heroExperience = 9000;
  heroObject.health = 1.0f;
  EXPECT_FALSE(PLAYER_SetLevel(&heroObject, 3, false)) << "the current level, not forced";
  EXPECT_EQ(heroObject.health, 1.0f);
  EXPECT_TRUE(PLAYER_SetLevel(&heroObject, 3, true));
  EXPECT_EQ(block_->heroExperience, 9000);
  EXPECT_EQ(heroObject.health, 8.0f);
}

TEST_F(HeroRecord, HealthPowerupAndBolts) {
  PLAYER_Init(&heroObject);
  PLAYER_SetLevel(&heroObject, 1, true);
  heroObject.health = 5.0f;
  heroObject.hazardMeter = 30.0f;
  PLAYER_AddHealthPowerup(&heroObject);
  EXPECT_EQ(heroObject.health, 6.0f);
  EXPECT_EQ(heroObject.hazardMeter, 0.0f);
  EXPECT_FALSE(PLAYER_GiveBolts(10));
  EXPECT_EQ(block_->bolts, 10);
  // With toggle bit 6 set the gift is doubled and the call returns true: 10 + 2 * 10 = 30.
  block_->toggles |= 1u << 6;
  EXPECT_TRUE(PLAYER_GiveBolts(10));
  EXPECT_EQ(block_->bolts, 30);
}

TEST(HeroStick, AxisHasADeadZoneAndSquaredResponse) {
  EXPECT_EQ(CONTROLLER_StickToAxis(0), 1.0f);
  EXPECT_EQ(CONTROLLER_StickToAxis(255), -1.0f);
  // The dead zone covers bytes 109 to 146 inclusive, and the checks after the loop pin both edges.
  // The axis runs backwards: byte 0 gives +1 and byte 255 gives -1.
  for (int b = 109; b <= 146; ++b) EXPECT_EQ(CONTROLLER_StickToAxis(uint8_t(b)), 0.0f) << b;
  EXPECT_GT(CONTROLLER_StickToAxis(108), 0.0f);
  EXPECT_LT(CONTROLLER_StickToAxis(147), 0.0f);
}

TEST_F(HeroRecord, TimersCountIdleAndActiveTime) {
  PLAYER_Init(&heroObject);
  // State 36 counts as idle and state 2 as active. A step of 1/30 second gives a frame scale of 1.
  heroObject.state = 36;
  PLAYER_UpdateTimers(&heroObject, 1.0f / 30.0f);
  EXPECT_FLOAT_EQ(heroObject.idleTime, 1.0f / 30.0f);
  EXPECT_EQ(heroObject.activeTime, 0.0f);
  EXPECT_FLOAT_EQ(heroObject.frameScale, 1.0f);
  heroObject.state = 2;
  PLAYER_UpdateTimers(&heroObject, 1.0f / 30.0f);
  EXPECT_FLOAT_EQ(heroObject.activeTime, 1.0f / 30.0f);
}

}  // namespace
