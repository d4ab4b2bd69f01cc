// test-labels: weapons
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_test_fixture.h"
#include "CORE/gamestate_accessors.h"
#include "HUD/helpbox.h"

namespace {
using namespace weapontest;

TEST_F(Weapons, ExperienceScaledCappedAndLevelUp) {
  // Blaster, level 0, T 3000, introLevel 1, level 6: m = 5, 1500 capped at 999 (unsigned).
  EXPECT_EQ(WEAPON_AddExperience(2, 300, -1), 0);
  EXPECT_EQ(W(2).experience, 999u);
  EXPECT_EQ(WEAPON_AddExperience(2, 300, -1), 0);
  EXPECT_EQ(WEAPON_AddExperience(2, 300, -1), 0);
  EXPECT_EQ(W(2).experience, 2997u) << "three capped gains stay short";
  EXPECT_EQ(WEAPON_AddExperience(2, 300, -1), 1);
  EXPECT_EQ(W(2).level, 1);
  EXPECT_EQ(W(2).experience, 996u);
  // Challenge mode: m 15, still capped.
  W(2).level = 0;
  W(2).experience = 0;
  block->challengeMode = 1;
  WEAPON_AddExperience(2, 300, -1);
  EXPECT_EQ(W(2).experience, 999u);
  block->challengeMode = 0;
  // A huge amount: the product wraps as an unsigned number and the cap still holds.
  W(2).experience = 0;
  WEAPON_AddExperience(2, 0xFFFFFFF0u, -1);
  EXPECT_LE(W(2).experience, 999u);
  // Without introLevel, m is 1; a weapon late in its life (m <= 1) likewise.
  W(16).introLevel = 0;
  W(3).introLevel = 0;
  WEAPON_AddExperience(3, 100, -1);
  EXPECT_EQ(W(3).experience, 100u);
  // Level 4 gains unscaled and uncapped.
  W(2).level = 4;
  W(2).experience = 0;
  EXPECT_EQ(WEAPON_AddExperience(2, 20000, -1), 0);
  EXPECT_EQ(W(2).experience, 20000u);
  // Exactly T stays, T + 1 rises.
  W(2).experience = 0;
  EXPECT_EQ(WEAPON_AddExperience(2, 27000, -1), 0);
  EXPECT_EQ(WEAPON_AddExperience(2, 1, -1), 1);
  EXPECT_EQ(W(2).level, 5);
  EXPECT_EQ(W(2).experience, 1u) << "the surplus carries over";
  // Level 3 (T 0) gains nothing; level 7 is the last.
  W(2).level = 3;
  W(2).experience = 5;
  EXPECT_EQ(WEAPON_AddExperience(2, 500, -1), 0);
  EXPECT_EQ(W(2).experience, 5u);
  EXPECT_EQ(WEAPON_GetExperienceFraction(2, -1), 0.0f);
  W(2).level = 7;
  EXPECT_FALSE(WEAPON_CanLevelUp(2, -1));
  // The fraction, at most 1.
  W(2).level = 1;
  W(2).experience = 4500;
  EXPECT_NEAR(WEAPON_GetExperienceFraction(2, -1), 0.5f, 1e-6f);
  W(2).experience = 20000;
  EXPECT_EQ(WEAPON_GetExperienceFraction(2, -1), 1.0f);
}

TEST_F(Weapons, InitNewGameRunningNewAndResetInPlay) {
  // A running game: the records take the saved fields.
  block->stateBits |= 1;
  block->weaponStates[3].level = 2;
  block->weaponStates[3].ammo = 7;
  block->weaponStates[3].owned = 1;
  WEAPON_InitNewGame();
  EXPECT_EQ(W(3).level, 2);
  EXPECT_EQ(W(3).ammo, 7);
  EXPECT_EQ(W(3).owned, 1);
  // A new game: refill (the vacuum cannon emptied, the shield caster filled), experience cleared,
  // the fields stored; the records keep their owned state.
  block->stateBits = 0;
  W(12).ammo = 5;
  W(3).experience = 40;
  WEAPON_InitNewGame();
  EXPECT_EQ(block->stateBits & 1, 1u);
  EXPECT_EQ(W(3).ammo, 30);
  EXPECT_EQ(W(12).ammo, 0);
  EXPECT_EQ(W(7).ammo, 5);
  EXPECT_EQ(W(3).experience, 0u);
  EXPECT_EQ(block->weaponStates[3].ammo, 30);
  EXPECT_EQ(W(3).owned, 1);
  // A reset in play loads the cleared fields first: nothing stays owned or levelled.
  GS_ResetInPlay();
  EXPECT_FALSE(GS_IsResetInPlayPending());
  EXPECT_EQ(W(3).owned, 0);
  EXPECT_EQ(W(3).level, 0);
  EXPECT_EQ(W(3).ammo, 25);
}

TEST_F(Weapons, Ammunition) {
  W(7).ammo = 1;
  W(12).ammo = 3;
  WEAPON_RefillAmmo(false, false);
  EXPECT_EQ(W(7).ammo, 1);
  EXPECT_EQ(W(12).ammo, 3);
  EXPECT_EQ(W(2).ammo, 60);
  EXPECT_EQ(W(15).ammo, 30);
  EXPECT_EQ(W(16).ammo, 0) << "gadgets hold none";
  EXPECT_FALSE(WEAPON_HasAmmoFlag(12, -1));
  EXPECT_TRUE(WEAPON_HasAmmoFlag(2, -1));
  EXPECT_FALSE(WEAPON_HasAmmoFlag(13, -1));
  EXPECT_TRUE(WEAPON_UsesAmmo(25));
  EXPECT_TRUE(WEAPON_UsesAmmo(2));
  EXPECT_FALSE(WEAPON_UsesAmmo(7)) << "no ammunition per pickup";
  EXPECT_FALSE(WEAPON_UsesAmmo(14));
  EXPECT_FALSE(WEAPON_HasAmmoPrice(25));
  EXPECT_TRUE(WEAPON_HasAmmoPrice(3));
  EXPECT_FALSE(WEAPON_HasAmmoPrice(12));
  EXPECT_EQ(WEAPON_SetLevelAndRefill(2, 8, -1, true), 0);
  EXPECT_EQ(WEAPON_SetLevelAndRefill(2, 3, -1, true), 1);
  EXPECT_EQ(W(2).ammo, 120);
  EXPECT_EQ(WEAPON_SetLevelAndRefill(3, 1, -1, false), 1);
  EXPECT_EQ(W(3).ammo, 25);
  // The empty weapon asks the hero to buy ammunition.
  Player p{};
  p.weapon.current = 4;
  W(4).ammo = 0;
  g_calls.clear();
  HUD_LastHelpSpeech = nullptr;
  EXPECT_EQ(WEAPON_CheckAmmo(&p), 0);
  EXPECT_STREQ(HUD_LastHelpSpeech, "hd46_buy_ammo");
  W(4).ammo = 2;
  g_calls.clear();
  EXPECT_EQ(WEAPON_CheckAmmo(&p), 2);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Weapons, Mods) {
  EXPECT_FALSE(WEAPON_HasMod(2, 1, -1));
  EXPECT_EQ(WEAPON_InstallMod(2, 1, -1), 1);
  EXPECT_TRUE(WEAPON_HasMod(2, 1, -1));
  EXPECT_EQ(WEAPON_SetModMark(2, 1, 1, -1), 0) << "an installed mod is not offered";
  EXPECT_EQ(W(2).modOffered[0], 0);
  EXPECT_EQ(WEAPON_InstallMod(2, 4, -1), 0) << "the scattergun's mod";
  EXPECT_FALSE(WEAPON_OffersMod(2, 0, -1)) << "index 0 is never handed out";
  EXPECT_FALSE(WEAPON_OffersMod(13, 0, -1));
  EXPECT_EQ(WEAPON_GetSlotModId(3, 2), 6);
  EXPECT_EQ(WEAPON_GetSlotModId(2, 2), 0);
  EXPECT_TRUE(WEAPON_ModInSlot(8, 21, 2, -1));
  EXPECT_FALSE(WEAPON_ModInSlot(8, 21, 1, -1));
  // The mark over owned weapons in id order.
  EXPECT_TRUE(WEAPON_SetModMark(3, 5, 1, -1));
  EXPECT_FALSE(WEAPON_GetModMark(5)) << "the scattergun is not owned";
  W(3).owned = 1;
  EXPECT_TRUE(WEAPON_GetModMark(5));
  W(3).modInstalled[1] = 1;
  EXPECT_FALSE(WEAPON_GetModMark(5));
}

// Texts come from the localisation database; the formats get only the call's own values, and no
// write goes past the bound.
TEST_F(Weapons, Texts) {
  g_texts = {{32, "Blaster"}, {35, "Dual Blaster"}, {143, "Lv4 %s"}, {145, "%s %d %s %x%%"}, {810, "Level one"},
             {701, "%s L5"}, {697, "%d shots of %s"}, {705, "%d bolt"}};
  UseTexts();
  char buf[64];
  std::memset(buf, 'X', sizeof buf);
  WEAPON_GetText(nullptr, buf, 2, 8, 60);
  EXPECT_EQ(buf[0], 'X') << "level 8 writes nothing";
  WEAPON_GetText(nullptr, buf, 2, 0, 60);
  EXPECT_STREQ(buf, "Blaster");
  WEAPON_GetText(nullptr, buf, 2, 0, 3);
  EXPECT_STREQ(buf, "Bla");
  WEAPON_GetText(nullptr, buf, 2, 4, 60);
  EXPECT_STREQ(buf, "Lv4 Dual Blaster") << "levels 4 to 7 use 143 to 146 with the level-3 name";
  WEAPON_GetText(nullptr, buf, 2, 6, 60);
  EXPECT_STREQ(buf, "Dual Blaster %d %s %x%%") << "only the conversions the call supplies are filled";
  std::memset(buf, 'X', sizeof buf);
  WEAPON_GetText(nullptr, buf, 2, 4, 5);
  EXPECT_STREQ(buf, "Lv4 D");
  EXPECT_EQ(buf[6], 'X');
  WEAPON_GetLevelText(nullptr, buf, 2, 0);
  EXPECT_STREQ(buf, "Level one");
  WEAPON_GetLevelText(nullptr, buf, 2, 5);
  EXPECT_STREQ(buf, "Dual Blaster L5");
  WEAPON_GetCurrentLevelText(nullptr, buf, 2, 6);
  EXPECT_STREQ(buf, "Level");
  // Ammunition: amount first, or the name first for languages 8 and 9.
  WEAPON_FormatAmmoText(nullptr, buf, 2, 5, 3);
  EXPECT_STREQ(buf, "3 shots of Dual Blaster");
  g_texts[6].second = "%s: %d";
  UseTexts();
  for (uint32_t language : {8u, 9u}) {
    block->language = language;
    WEAPON_FormatAmmoText(nullptr, buf, 2, 5, 3);
    EXPECT_STREQ(buf, "Dual Blaster: 3") << language;
  }
  WEAPON_FormatAmmoText(nullptr, buf, 2, 0, 2);
  EXPECT_STREQ(buf, "2 bolt");
  // A text longer than the default bound is cut at 255 characters.
  std::string longText(400, 'a');
  g_texts.push_back({811, longText});
  UseTexts();
  W(2).level = 1;
  char big[300];
  std::memset(big, 'X', sizeof big);
  WEAPON_GetLevelText(nullptr, big, 2, 1);
  EXPECT_EQ(std::strlen(big), 255u);
  EXPECT_EQ(big[256], 'X');
}

}  // namespace
