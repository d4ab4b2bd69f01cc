// test-labels: weapons blaster
#include "MOBYS/WeaponModels/WeaponModels.h"

#include <gtest/gtest.h>

#include <string>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/cheat.h"
#include "CORE/gamestate_block.h"
#include "CORE/game_state.h"
#include "ENGINE/controller.h"
#include "platform/ctrl/ctrl.h"

namespace {

uint32_t g_buttons;
int g_screens, g_lastScreen;

// Stands in for the pad: each sample reads the buttons from g_buttons, so a test sets that before
// it samples. Both stick axes rest at 128, so only the buttons change between samples.
bool Source(uint32_t* buttons, uint8_t* lx, uint8_t* ly) {
  *buttons = g_buttons;
  *lx = *ly = 128;
  return true;
}

TEST(WeaponModels, SignaturesSizesAndHooks) {
  struct Row {
    const MobyClass* cls;
    Signature sig;
    uint32_t privateSize;
  };
  const Row rows[] = {
      {&DualBlasterHUD_Class, DUAL_BLASTER_HUD_SIG, 0},
      {&AcidGloveHUD_Class, ACID_GLOVE_HUD_SIG, 0},
      {&HiveMineGloveHUD_Class, HIVE_MINE_GLOVE_HUD_SIG, 0},
      {&StaticBarrierBelt_Class, STATIC_BARRIER_BELT_SIG, 0},
      {&PDA_Class, PDA_SIG, 4},
      {&ShrinkRayGadwick_Class, SIG_CalcCaseInsensitiveSignature("SHRINKRAYGADWICK"), 4},
      // A held gadget: the owner that the weapon selection writes has a place.
      {&MapScannerGadget_Class, MAP_SCANNER_GADGET_SIG, 4},
  };
  static_assert(sizeof(GadgetPrivate) == 4);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cls->name);
    EXPECT_EQ(SIG_CalcCaseInsensitiveSignature(r.cls->name), r.sig);
    EXPECT_EQ(MOBY_FindClass(r.sig), r.cls) << "in the moby table";
    EXPECT_EQ(r.cls->privateSize, r.privateSize);
    EXPECT_EQ(r.cls->damage, nullptr);
    EXPECT_EQ(r.cls->typeLoad, nullptr);
    EXPECT_EQ(r.cls->flags, 0u);
    // The moby is a bare value outside any level, with no private block behind it. Init, destroy
    // and update therefore have to cope without one, even for the classes whose privateSize is 4.
    Moby m{};
    EXPECT_EQ(r.cls->init(&m), MOBY_INIT_CREATED);
    r.cls->destroy(&m);
    if (r.cls != &PDA_Class) {
      // Clears requests left by earlier code, so a pending state after the update can only come
      // from this class. The PDA is left out because opening a screen is its job.
      GAME_StateModuleReset();
      r.cls->update(&m, 1.0f / 30.0f);
      EXPECT_FALSE(GAME_HasPendingState()) << "no screen opened";
    }
  }
}

TEST(WeaponModels, BarrierBeltShowsTheCrossbowsParts) {
  GameStateBlock block{};
  GS_Attach(&block, 0);
  Moby m{};
  m.groupMask = 0xFFFF;
  uint16_t expected = 0xFFFF;
  // The expected mask comes from the same part-flag call for weapon 9, run on a separate copy that
  // starts at 0xFFFF like the moby's mask. The test thus follows the weapon data instead of fixing
  // a mask value.
  WEAPON_SetPartFlags(&expected, 9, heroObject.playerSlot, -1);
  EXPECT_EQ(StaticBarrierBelt_Init(&m), MOBY_INIT_CREATED);
  EXPECT_EQ(m.groupMask, expected);
}

TEST(WeaponModels, PdaOpensTheVendorOncePerPress) {
  GameStateBlock block{};
  GS_Attach(&block, 0);
  plat::CtrlReset();
  plat::CtrlSetLiveSource(Source);
  CHEAT_Disable(4);
  CHEAT_Disable(6);
  ASSERT_EQ(CONTROLLER_Init(), 1);
  CONTROLLER_SetEnabledMask(2);
  g_screens = 0;
  Moby pda{};
  // Button 0x2000 goes down at the second sample, is held for three, is released, then goes down
  // once more. That makes two presses over five held samples, so g_screens must end at 2; opening
  // on every held sample would give 5.
  const uint32_t pad[] = {0, 0x2000, 0x2000, 0x2000, 0, 0x2000, 0};
  GAME_StateModuleReset();
  for (uint32_t b : pad) {
    g_buttons = b;
    plat::CtrlSample();
    CONTROLLER_Update();
    PDA_Update(&pda, 1.0f / 30.0f);
    // Each accepted open asks for the menu state with its screen; the request is then dropped.
    GameStateMachine m;
    GAME_GetStateRecord(&m);
    if (m.requested == GAME_STATE_MENU) {
      ++g_screens;
      g_lastScreen = m.argument;
      // Without this reset the accepted request would still stand at the next sample and be
      // counted again.
      GAME_StateModuleReset();
      CONTROLLER_SetEnabledMask(2);  // the open handed the pad to the menu
    }
  }
  plat::CtrlSetLiveSource(nullptr);
  EXPECT_EQ(g_screens, 2);
  EXPECT_EQ(g_lastScreen, 18);
}

}  // namespace

#include "MOBYS/weapon_test_rig.h"

namespace {

// The held gadgets are taken out like any held weapon, and each keeps the owner the weapon
// selection writes into its private block.
class HeldGadgets : public weaponrig::Rig {};

TEST_F(HeldGadgets, TakeTheirOwner) {
  struct Row {
    int32_t weapon;
    const MobyClass* cls;
  };
  for (const Row& r : {Row{23, &MapScannerGadget_Class}, Row{20, &ShrinkRayGadwick_Class}}) {
    SCOPED_TRACE(r.cls->name);
    // The fixture has already been set up when the body starts, so each row first takes that rig
    // down and builds a new one. The second gadget then meets no types or mobys of the first.
    TearDown();
    SetUp();
    const WeaponLevel* l = WEAPON_GetLevelInfo(uint32_t(r.weapon), -1);
    ASSERT_NE(l, nullptr);
    // The weapon's level data must name the class under test, since that class is registered next
    // with the form from the same record.
    ASSERT_EQ(l->mobyClass, SIG_CalcCaseInsensitiveSignature(r.cls->name));
    AddWeaponType(*r.cls, 1, l->mobyForm);
    Build();
    Moby* m = Hold(r.weapon);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->privateData, nullptr);
    EXPECT_EQ(static_cast<GadgetPrivate*>(m->privateData)->owner, &hero());
  }
}

}  // namespace
