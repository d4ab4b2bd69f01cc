// test-labels: weapons streams
#include "MOBYS/Vozudirozizu/Vozudirozizu.h"

#include <gtest/gtest.h>

#include "EFFECTS/WaterStream.h"
#include "ENGINE/controller.h"
#include "MOBYS/weapon_test_rig.h"
#include "SHARED/error_capture.h"

namespace {

constexpr uint32_t kFire = 0x2000;

class VozudirozizuTest : public weaponrig::Rig {
 protected:
  Moby* Take() {
    type_ = AddWeaponType(Vozudirozizu_Class, 1, VOZUDIROZIZU_FORM);
    Build();
    Moby* m = Hold(VOZUDIROZIZU_WEAPON);
    EXPECT_NE(m, nullptr);
    return m;
  }
  static void Pad(uint32_t buttons) {
    PadState* pad = CONTROLLER_GetPad(2);
    ASSERT_NE(pad, nullptr);
    pad->buttons = buttons;
  }
  void Frames(Moby* m, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      Step(1);
      Vozudirozizu_PostPose(m);
    }
  }
  static VozudirozizuPrivate* P(Moby* m) { return static_cast<VozudirozizuPrivate*>(m->privateData); }
  MobyType* type_ = nullptr;
  ErrCapture reports_;  // no Splash type in the rig: the stream reports it
};

TEST_F(VozudirozizuTest, SprayingByTheButtonTakesNoAmmunition) {
  EXPECT_EQ(MOBY_FindClass(VOZUDIROZIZU_SIG), &Vozudirozizu_Class);
  EXPECT_EQ(VOZUDIROZIZU_SIG, SIG_CalcCaseInsensitiveSignature("Vozudirozizu"));
  Moby* m = Take();
  ASSERT_NE(m, nullptr);
  WeaponInfo* w = WEAPON_GetInfo(VOZUDIROZIZU_WEAPON, -1);
  const int32_t ammo = w->ammo;
  Pad(kFire);
  Frames(m, 1);
  EXPECT_EQ(m->unk46, 1);
  EXPECT_EQ(m->state, 4);
  Frames(m, 40);
  EXPECT_EQ(w->ammo, ammo);
  EXPECT_TRUE(Vozudirozizu_Stream()->firing);
  // Going on needs only the button; starting needs the fire ability too.
  hero().flags &= ~0x20u;
  Frames(m, 1);
  EXPECT_EQ(m->unk46, 1);
  Pad(0);
  Frames(m, 1);
  EXPECT_EQ(m->unk46, 0);
  EXPECT_EQ(m->state, 0);
  Pad(kFire);
  Frames(m, 1);
  EXPECT_EQ(m->unk46, 0);
  Pad(0);
}

// A phase of exactly 2048 stays; only a phase above it loses 2048.
TEST_F(VozudirozizuTest, ConePhaseOfExactly2048DoesNotWrap) {
  Moby* m = Take();
  ASSERT_NE(m, nullptr);
  Pad(kFire);
  Frames(m, 1);
  P(m)->conePhase[0] = 2048 - 200;
  P(m)->conePhase[3] = 2048 - 1536 + 1;
  Frames(m, 1);
  EXPECT_EQ(P(m)->conePhase[0], 2048);
  EXPECT_EQ(P(m)->conePhase[3], 1);
  Frames(m, 1);
  EXPECT_EQ(P(m)->conePhase[0], 200);
  Pad(0);
}

// Splashes with instances of the two watering types in the level: the hooks answer 0 and nothing
// is watered; without a loop sound nothing lingers.
TEST_F(VozudirozizuTest, WateringHooksDoNothing) {
  Moby* a = AddTarget({0, 0, 5});
  Moby* b = AddTarget({1, 0, 5});
  a->type->name = 0xCBD958AF;
  b->type->name = 0xB2C32519;
  Moby* m = Take();
  ASSERT_NE(m, nullptr);
  const uint32_t fa = a->flags, fb = b->flags;
  Vozudirozizu_Stream()->hit = 1;
  Vozudirozizu_Water(m);
  EXPECT_EQ(a->flags, fa);
  EXPECT_EQ(b->flags, fb);
  EXPECT_TRUE(hits_.empty());
  EXPECT_EQ(P(m)->loopSound, nullptr);
  Vozudirozizu_Stream()->hit = 0;
}

}  // namespace
