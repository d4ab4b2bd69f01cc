// test-labels: levelmedia
// The vendor's distances: near at exactly 8 units (the far idle is left only beyond), and the
// prompt from 2.5 units without opening anything until TRIANGLE.
#include "MOBYS/vendor/vendor.h"

#include <gtest/gtest.h>

#include "CORE/Player/player.h"
#include "CORE/gamestate_fixture.h"
#include "ENGINE/moby_test_world.h"
#include "HUD/screen.h"
#include "MOBYS/levelobject_test_world.h"

namespace {

// SetUp resets the game state and the screens first and installs the level before vendor_Init
// runs. TearDown destroys the vendor while that level is still set, then detaches the level.
class Vendor : public FreshGameState {
 protected:
  void SetUp() override {
    FreshGameState::SetUp();
    SCREEN_ResetAll();
    MobyType* type = world_.AddType(&vendor_Class, 1);
    vendor_ = &type->instances[0];
    MobyTestWorld::Place(vendor_, 0x55u);
    world_.Install();
    ASSERT_EQ(vendor_Init(vendor_), 1);
  }
  void TearDown() override {
    vendor_Destroy(vendor_);
    MOBY_SetLevel(nullptr);
  }
  vendorPvars* Pv() { return static_cast<vendorPvars*>(vendor_->pvars); }
  MobyTestWorld world_{1, 1, 32};
  Moby* vendor_ = nullptr;
  lotest::StubAnswers stubs_;
};

// The steps share one vendor and must stay in this order, because the animation expected after a
// move depends on where the hero stood before it. Squared, 8.0 gives 64, equal to VENDOR_NEAR_SQ,
// while 8.01 gives 64.1601 and is beyond it.
TEST_F(Vendor, NearAtExactlyEightUnitsFarBeyond) {
  EXPECT_EQ(Pv()->lastAnimPlayed, VENDOR_ANIM_GREET);
  EXPECT_EQ(vendor_->updateDistance, 16);
  lotest::PlaceHero(8.0f, 0, 0);
  vendor_Update(vendor_, 1.0f);
  EXPECT_EQ(Pv()->lastAnimPlayed, VENDOR_ANIM_NEAR) << "8 units is near: the greeting, then the near idle";
  lotest::PlaceHero(8.01f, 0, 0);
  vendor_Update(vendor_, 1.0f);
  EXPECT_EQ(Pv()->lastAnimPlayed, VENDOR_ANIM_FAR);
  // 2.5 squared is 6.25, exactly VENDOR_PROMPT_SQ, so this one move crosses both limits.
  lotest::PlaceHero(2.5f, 0, 0);
  vendor_Update(vendor_, 1.0f);
  EXPECT_EQ(Pv()->lastAnimPlayed, VENDOR_ANIM_GREET) << "back near: greeted again";
  EXPECT_EQ(stubs_.Calls("SCRNVENDOR_SetSellWeapons"), 0) << "the prompt alone opens nothing";
  EXPECT_EQ(SCREEN_Current(), 0);
}

}  // namespace
