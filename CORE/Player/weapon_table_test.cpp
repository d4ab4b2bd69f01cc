// test-labels: weapons
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/Player/weapon_test_fixture.h"
#include "tests/call_recorder.h"
#include "SHARED/error_capture.h"
#include "SHARED/signature.h"

namespace {
using namespace weapontest;

// Checks the weapon records, the mod records and the WEAPON_ calls over them against literal
// values. Two tests walk tables of expected values, deriving the level-dependent ones from a base;
// the rest drive lookups, ownership and acquisition, and read the results back from the records,
// quick select and the game state block. The tests share one global record table, which the
// Weapons fixture restores before each test, so a test may leave levels, ownership or intro levels
// changed. The fixture also sets the current level to 6, which the intro level test relies on.
Signature S(const char* name) { return SIG_CalcCaseInsensitiveSignature(name); }

// Every record against the weapon tables: kind, levels, clearances, type and form, hold, prices,
// experience, ammunition, text ids and mods.
TEST_F(Weapons, TableRecords) {
  // One weapon's expected values. Those that follow a fixed pattern over the levels are held as a
  // base or as two values and worked out in the loop below, so only exp and maxAmmo need an
  // element per level.
  struct Row {
    uint32_t id;
    const char* name;
    // levels counts the records a weapon has, from level 0 up; the entries of its levels array
    // past that count must be null.
    int32_t kind, levels;
    float clearance, upgraded;
    Signature cls, form;
    int32_t holdKind;
    float scale;
    uint32_t scaleOn;
    // Only levels 0 and 3 carry a price; the loop expects 0 at the others.
    int32_t price0, price3;
    // Indexed by level, like maxAmmo, so it needs at least as many elements as levels; a weapon
    // with a single record needs just one.
    std::vector<uint32_t> exp;
    std::vector<int32_t> maxAmmo;
    int32_t perPickup0, ammoPrice0, ammoPrice4;
    Signature pickup, alt, preview0;
    // First text ids of each run, with 0 for a weapon without that text. Up to level 3, n and t go
    // up by one a level and a by two, while d goes up by one in total.
    int32_t n, d, icon, a, t;
    std::vector<int32_t> mods;
  };
  const Row rows[] = {
      {0, nullptr, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, {0}, {0}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}},
      {1, nullptr, 2, 1, 0, 0, S("Wrench"), S("WrenchDefault"), 1, 1, 0, 0, 0, {0}, {0}, 0, 0, 0, 0, 0, 0, 92, 0, 0, 0, 0, {0, 0, 0}},
      {2, "blaster", 2, 8, 0.7f, 0.7f, S("Blaster"), S("Blaster"), 2, 0.9f, 1, 0, 250000,
       {3000, 9000, 15000, 0, 27000, 55000, 205000, 0}, {60, 70, 80, 120, 120, 120, 120, 120}, 10, 2, 15, 0x41E793DF,
       0x580418C2, 0, 32, 550, 94, 704, 810, {1, 2, 0}},
      {3, "scattergun", 2, 8, 1.3f, 1.4f, S("ScatterGun"), 0x1FF18D44, 3, 1, 0, 10000, 250000,
       {6000, 9000, 12000, 0, 50000, 78000, 158000, 0}, {25, 25, 30, 30, 25, 25, 25, 25}, 5, 8, 85, 0x305ACF2F,
       0x2E65951D, 0, 44, 556, 95, 728, 822, {4, 5, 6}},
      {4, "acidglove", 2, 8, 0.5f, 0.5f, S("Acidglove"), 0x6CA211F1, 4, 0.9f, 1, 0, 250000,
       {3000, 6000, 9000, 0, 27000, 55000, 55000, 0}, {5, 7, 9, 10, 8, 8, 8, 8}, 1, 35, 275, 0xCE38A266, 0x3CDD82D6,
       S("AcidGloveHUD"), 36, 552, 91, 712, 814, {7, 8, 0}},
      {5, "agentsglove", 2, 8, 0.5f, 0.5f, S("AgentsGlove"), 0x6CA211F1, 4, 0.9f, 1, 25000, 250000,
       {6000, 9000, 12000, 0, 27000, 100000, 250000, 0}, {6, 8, 10, 10, 10, 10, 10, 10}, 1, 100, 500, 0x1A99016C,
       0xCE003BCA, S("VaduvUdUzov"), 40, 554, 92, 720, 818, {10, 11, 0}},
      {6, "hivemineglove", 2, 8, 0.5f, 0.5f, S("HiveMineGlove"), S("HiveMineGlove"), 4, 1, 0, 50000, 250000,
       {6000, 7500, 9000, 0, 50000, 142000, 225000, 0}, {8, 8, 8, 8, 8, 8, 10, 12}, 2, 50, 300, 0x37218C5F, 0x25FDFC3C,
       S("HiveMineGloveHUD"), 52, 560, 93, 744, 830, {13, 14, 0}},
      {7, "shieldcaster", 2, 8, 0, 0, S("ShieldCaster"), 0xE1C88EE9, 2, 1, 0, 65000, 2500000,
       {15000, 18000, 21000, 0, 24000, 27000, 30000, 0}, {5, 5, 5, 5, 5, 5, 5, 5}, 0, 200, 5000, 0x9857B510, 0,
       S("StaticBarrierBelt"), 60, 564, 103, 752, 834, {16, 17, 0}},
      {8, "shockrocket", 2, 8, 1.4f, 1.4f, S("ShockRocket"), S("ShockRocket"), 3, 1, 0, 55000, 1250000,
       {15000, 19000, 42000, 0, 60000, 145000, 250000, 0}, {20, 20, 22, 22, 18, 20, 22, 24}, 4, 80, 1000, 0x25321B26,
       0x7E192DF1, 0, 64, 566, 104, 760, 838, {19, 20, 21}},
      {9, "crossbowgun", 2, 8, 1.3f, 1.3f, S("CrossbowGun"), S("CrossbowGun"), 3, 1.15f, 1, 50000, 500000,
       {4000, 5500, 7000, 0, 50000, 142000, 225000, 0}, {8, 8, 10, 10, 8, 8, 8, 8}, 2, 75, 500, 0x02EDE8FA, 0x8816B434,
       0, 56, 562, 96, 792, 854, {22, 23, 0}},
      {10, "flamethrower", 2, 8, 1.45f, 1.5f, S("Flamethrower"), 0x848209C9, 3, 1, 0, 20000, 250000,
       {7000, 8500, 10000, 0, 27000, 55000, 205000, 0}, {60, 90, 90, 90, 90, 90, 90, 90}, 12, 2, 15, 0x7AF4EDEC,
       0x1BD21ADA, 0, 48, 558, 107, 736, 826, {25, 26, 0}},
      {11, "veruvevizez", 2, 8, 1.4f, 1.4f, S("VeruvEvizez"), S("VeruvEvizez"), 6, 1, 0, 85000, 3000000,
       {15000, 27000, 45000, 0, 65000, 225000, 350000, 0}, {200, 200, 300, 300, 300, 300, 300, 300}, 25, 10, 75,
       0x21AE91E0, 0, 0, 72, 570, 97, 768, 842, {28, 29, 0}},
      {12, "vacuumcannon", 2, 8, 1.1f, 1.2f, S("VacuumCannon"), S("VacuumCannon"), 3, 1, 0, 30000, 300000,
       {3500, 5000, 7000, 0, 12500, 43000, 67500, 0}, {8, 10, 12, 16, 10, 12, 14, 16}, 0, 0, 0, 0, 0, 0, 68, 568, 106,
       0, 0, {31, 0, 0}},
      {13, "bovinator", 2, 8, 1.2f, 1.3f, S("Bovinator"), S("Bovinator"), 2, 1, 0, 0, 1500000,
       {12000, 14000, 16000, 0, 50000, 142000, 225000, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0x2D003737, 0, 76,
       572, 99, 0, 0, {0, 0, 0}},
      {14, "miniturretglove", 2, 1, 0, 0, S("miniturretglove"), S("miniturretglove"), 4, 1, 0, 0, 0, {0}, {30}, 0, 0, 0,
       0, 0, 0, 80, 574, 71, 776, 846, {0, 0, 0}},
      {15, "barrage", 2, 4, 1.2f, 1.2f, S("Barrage"), S("Barrage"), 3, 1, 0, 9999000, 0, {85000, 350000, 999000, 0},
       {30, 30, 40, 50}, 5, 5000, 5000, 0xD3C36FB0, 0, 0, 88, 578, 102, 800, 858, {0, 0, 0}},
      {16, "tethershot", 1, 1, 0, 0, S("Tethershot"), S("Tethershot"), 7, 1, 1, 5000, 0, {0}, {0}, 0, 0, 0, 0, 0, 0, 95,
       580, 24, 0, 0, {0, 0, 0}},
      {17, "vozudirozizu", 1, 1, 0, 0, S("Vozudirozizu"), 0xDC1BFEC5, 2, 1, 1, 0, 0, {0}, {0}, 0, 0, 0, 0, 0, 0, 96, 581,
       28, 0, 0, {0, 0, 0}},
      {18, "polarizer", 1, 1, 0, 0, S("Polarizer"), S("Polarizer"), 8, 1, 0, 0, 0, {0}, {0}, 0, 0, 0, 0, 0, 0, 97, 582,
       101, 0, 0, {0, 0, 0}},
      {19, "pda", 1, 1, 0, 0, 0x06330CA5, 0x06330CA5, 8, 1, 0, 50000, 0, {0}, {0}, 0, 0, 0, 0, 0, 0, 98, 583, 26, 0, 0,
       {0, 0, 0}},
      {20, "shrinkray", 3, 1, 0, 0, S("ShrinkRayGadwick"), S("ShrinkRayGadwick"), 8, 1, 0, 0, 0, {0}, {0}, 0, 0, 0, 0,
       0, 0, 104, 589, 27, 0, 0, {0, 0, 0}},
      {21, "boltgrabber", 3, 1, 0, 0, S("BoltGrabber"), S("BoltGrabber"), 0, 1, 0, 5000, 0, {0}, {0}, 0, 0, 0, 0, 0, 0,
       106, 590, 22, 0, 20000, {0, 0, 0}},
      {22, "railboots", 3, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, {0}, {0}, 0, 0, 0, 0, 0, 0, 102, 588, 0, 0, 0, {0, 0, 0}},
      {23, "mapscanner", 3, 1, 0, 0, S("MapScannerGadget"), S("MapScannerGadget"), 0, 1, 0, 50000, 0, {0}, {0}, 0, 0,
       0, 0, 0, 0, 105, 591, 25, 0, 0, {0, 0, 0}},
      {24, "cratecrusher", 3, 1, 0, 0, S("CrateCrusher"), S("CrateCrusher"), 0, 1, 0, 20000, 0, {0}, {0}, 0, 0, 0, 0, 0,
       0, 107, 592, 23, 0, 0, {0, 0, 0}},
  };
  // Indexed by weapon id. Sixteen values are given, so the ids from 16 up are zero-initialised,
  // which is the intro level expected of them.
  const int32_t intro[WEAPON_COUNT] = {0, 0, 1, 2, 1, 3, 6, 20, 8, 7, 3, 10, 5, 8, 0, 20};
  for (const Row& r : rows) {
    SCOPED_TRACE("weapon " + std::to_string(r.id));
    const WeaponInfo& w = W(r.id);
    if (r.name) EXPECT_STREQ(w.name, r.name); else EXPECT_EQ(w.name, nullptr);
    EXPECT_EQ(w.kind, r.kind);
    EXPECT_EQ(w.clearance, r.clearance);
    EXPECT_EQ(w.upgradedClearance, r.upgraded);
    EXPECT_EQ(w.introLevel, intro[r.id]);
    // The bitwise or is zero only when all four are zero, so one check covers level, ammunition,
    // experience and ownership.
    EXPECT_EQ(w.level | w.ammo | int32_t(w.experience) | w.owned, 0);
    // Mods are compared by address: the record must point at the very object WEAPON_GetMod finds
    // for the index, and 0 in the row means an empty slot.
    for (int s = 0; s < 3; ++s) EXPECT_EQ(w.mods[s], r.mods[size_t(s)] ? WEAPON_GetMod(uint32_t(r.mods[size_t(s)])) : nullptr);
    for (int32_t l = 0; l < 8; ++l) {
      SCOPED_TRACE("level " + std::to_string(l));
      const WeaponLevel* lv = w.levels[l];
      // Works both ways: a record must exist below the weapon's level count and must not exist
      // from there up. It has to be an ASSERT, since a failure then leaves the test before exp and
      // maxAmmo are indexed past their end.
      ASSERT_EQ(lv != nullptr, l < r.levels);
      if (!lv) continue;
      // Texts stop changing at level 3: with a name base of 32, levels 0 to 3 use 32, 33, 34 and
      // 35, and levels 4 to 7 stay at 35.
      const int32_t l3 = l < 3 ? l : 3;
      EXPECT_EQ(lv->mobyClass, r.cls);
      EXPECT_EQ(lv->mobyForm, r.form);
      EXPECT_EQ(lv->holdKind, r.holdKind);
      // Weapon 9 is the exception: its scale of 1.15 and its flag hold at level 0 only, and the
      // later levels are back to 1 and 0.
      EXPECT_EQ(lv->holdScale, r.id == 9 && l > 0 ? 1.0f : r.scale);
      EXPECT_EQ(lv->holdScaleOn, r.id == 9 && l > 0 ? 0u : r.scaleOn);
      EXPECT_EQ(lv->price, l == 0 ? r.price0 : l == 3 ? r.price3 : 0);
      EXPECT_EQ(lv->experienceToNext, r.exp[size_t(l)]);
      EXPECT_EQ(lv->maxAmmo, r.maxAmmo[size_t(l)]);
      // The second ammunition price starts at level 4, but at level 3 for weapon 7, whose price
      // goes from 200 at level 2 to 5000 at level 3.
      const bool high = r.id == 7 ? l >= 3 : l >= 4;
      EXPECT_EQ(lv->ammoPrice, high ? r.ammoPrice4 : r.ammoPrice0);
      EXPECT_EQ(lv->ammoPickupForm, r.id == 7 && l > 0 ? 0u : r.pickup);
      EXPECT_EQ(lv->ammoPickupAltForm, r.alt);
      // Weapon 2 alone changes its preview, from level 3 up. Class and form are expected to hold
      // the same signature.
      const Signature preview = r.id == 2 && l >= 3 ? S("DualBlasterHUD") : r.preview0;
      EXPECT_EQ(lv->previewClass, preview);
      EXPECT_EQ(lv->previewForm, preview);
      EXPECT_EQ(lv->nameText, r.n ? r.n + l3 : 0);
      // The comparison adds 0 or 1: with a base of 550, levels 0 to 2 use 550 and levels 3 to 7
      // use 551.
      EXPECT_EQ(lv->descriptionText, r.d ? r.d + (l >= 3) : 0);
      EXPECT_EQ(lv->icon, r.icon);
      // The two names are neighbouring ids, so each level takes two: from a base of 704, level 0
      // has 704 and 705, and level 3 has 710 and 711.
      EXPECT_EQ(lv->ammoNameOne, r.a ? r.a + 2 * l3 : 0);
      EXPECT_EQ(lv->ammoNameMany, r.a ? r.a + 2 * l3 + 1 : 0);
      EXPECT_EQ(lv->levelText, r.t ? r.t + l3 : 0);
    }
  }
  // Per-pickup amounts that change with the level.
  EXPECT_EQ(W(2).levels[3]->ammoPerPickup, 20);
  EXPECT_EQ(W(5).levels[3]->ammoPerPickup, 2);
  EXPECT_EQ(W(5).levels[0]->ammoPerPickup, 1);
  // Pointers are compared, so two separate records with equal contents would fail.
  EXPECT_EQ(W(4).levels[5], W(4).levels[6]) << "the acid glove's levels 5 and 6 are one record";
}

TEST_F(Weapons, ModTable) {
  // a and b are the expected modNumber and upgradedModNumber. They are often equal but need not
  // be: index 4 has 3 and 5.
  struct Row { uint32_t index; int32_t a, b, name, desc, icon; uint32_t colour; int32_t price; };
  const Row rows[] = {
      {1, 1, 1, 108, 593, 59, 0xFF00D8FF, 30000},       {2, 25, 25, 138, 623, 60, 0xFF00D8FF, 5000},
      {4, 3, 5, 114, 599, 59, 0xFFFFAA78, 15000},       {5, 4, 6, 115, 600, 60, 0xFFFFAA78, 50000},
      {6, 26, 38, 139, 623, 61, 0xFFFFAA78, 5000},      {7, 7, 7, 110, 595, 59, 0xFF03F1A2, 30000},
      {8, 8, 8, 111, 596, 60, 0xFF03F1A2, 50000},       {10, 21, 21, 112, 597, 59, 0xFFAFB2B6, 450000},
      {11, 22, 22, 113, 598, 60, 0xFFAFB2B6, 20000},    {13, 23, 23, 118, 603, 59, 0xFF30BFE3, 5000},
      {14, 24, 24, 119, 604, 60, 0xFF30BFE3, 300000},   {16, 13, 15, 122, 607, 59, 0xFFF6D2A2, 250000},
      {17, 14, 16, 123, 608, 60, 0xFFF6D2A2, 1250000},  {19, 9, 11, 124, 609, 59, 0xFF6281EC, 25000},
      {20, 10, 12, 125, 610, 60, 0xFF6281EC, 2000000},  {21, 31, 39, 140, 623, 61, 0xFF6281EC, 5000},
      {22, 32, 34, 120, 605, 59, 0xFFF9A1B6, 25000},    {23, 33, 35, 121, 606, 60, 0xFFF9A1B6, 750000},
      {25, 17, 19, 116, 601, 59, 0xFF5962DF, 200000},   {26, 18, 20, 117, 602, 60, 0xFF5962DF, 15000},
      {28, 27, 29, 128, 613, 59, 0xFF6363E8, 1250000},  {29, 28, 30, 129, 614, 60, 0xFF6363E8, 500000},
      {31, 36, 37, 126, 611, 59, 0xFFFCD9B8, 600000},
  };
  uint32_t used = 0;
  for (const Row& r : rows) {
    const WeaponMod* m = WEAPON_GetMod(r.index);
    ASSERT_NE(m, nullptr) << r.index;
    EXPECT_EQ(m->modNumber, r.a);
    EXPECT_EQ(m->upgradedModNumber, r.b);
    EXPECT_EQ(m->nameText, r.name);
    EXPECT_EQ(m->descriptionText, r.desc);
    EXPECT_EQ(m->icon, r.icon);
    EXPECT_EQ(m->colour, r.colour);
    EXPECT_EQ(m->price, r.price);
    ++used;
  }
  uint32_t present = 0;
  // Sweeps the indexes 0 to 49. Each row above has its own index below 50 and was found, so an
  // equal count means that no further index finds a mod.
  for (uint32_t i = 0; i < 50; ++i) present += WEAPON_GetMod(i) != nullptr;
  EXPECT_EQ(present, used) << "0, the empty indexes and 43 on find nothing";
  EXPECT_EQ(WEAPON_GetMod(0), nullptr);
  EXPECT_EQ(WEAPON_GetMod(3), nullptr);
  EXPECT_EQ(WEAPON_GetMod(43), nullptr);
  EXPECT_EQ(WEAPON_GetMod(31), W(12).mods[0]);
}

TEST_F(Weapons, LookupsRefuseBadIdsLevelsAndSlots) {
  // 25 is one past the last id in the record table. A refused level lookup gives -1, because 0 is
  // a real level.
  EXPECT_EQ(WEAPON_GetLevel(25, -1), -1);
  EXPECT_EQ(WEAPON_GetInfo(25, -1), nullptr);
  // Level 8 is one past the top level. The refused change must also leave the stored level alone,
  // which the next line reads back.
  EXPECT_EQ(WEAPON_SetLevel(2, 8, -1), 0);
  EXPECT_EQ(W(2).level, 0);
  // The other tests pass slot -1. Its neighbours 0 and -2, and also 1, are refused even with a
  // valid weapon id.
  for (int32_t slot : {0, 1, -2}) {
    EXPECT_EQ(WEAPON_GetInfo(2, slot), nullptr);
    EXPECT_EQ(WEAPON_GetLevel(2, slot), -1);
    EXPECT_EQ(WEAPON_SetLevel(2, 1, slot), 0);
    EXPECT_FALSE(WEAPON_IsOwned(2, slot));
  }
  EXPECT_EQ(WEAPON_GetLevelStats(2, 8, -1), nullptr);
  EXPECT_EQ(WEAPON_GetLevelStats(15, 4, -1), nullptr) << "past the barrage's last level";
  EXPECT_EQ(WEAPON_GetLevelledInfo(16, -1), nullptr);
  EXPECT_EQ(WEAPON_GetIfKind3(21, -1), &W(21));
  // An accepted change returns 1, and 4 is the lowest level that counts as above 3.
  EXPECT_EQ(WEAPON_SetLevel(2, 4, -1), 1);
  EXPECT_TRUE(WEAPON_IsLevelAbove3(2, -1));
  EXPECT_TRUE(WEAPON_IsUpgraded(2, -1));
}

// A saved level outside 0 to 7 finds no record and is reported once for the weapon.
TEST_F(Weapons, SavedLevelOutOfRangeFindsNoRecordReportedOnce) {
  ErrCapture capture;
  // Written straight into the record, because WEAPON_SetLevel refuses a level past the top one.
  W(3).level = 9;
  EXPECT_EQ(WEAPON_GetLevelInfo(3, -1), nullptr);
  // The second call must fail in the same way without a second report. The count is read only
  // after the other calls have met the bad level too.
  EXPECT_EQ(WEAPON_GetLevelInfo(3, -1), nullptr);
  EXPECT_FALSE(WEAPON_HasAmmoFlag(3, -1));
  EXPECT_FALSE(WEAPON_CanLevelUp(3, -1));
  EXPECT_EQ(WEAPON_AddExperience(3, 100, -1), 0);
  // Without a level record there is no maximum to fill up to, so the ammunition must stay at 0.
  WEAPON_FillAmmo(3, -1);
  EXPECT_EQ(W(3).ammo, 0);
  EXPECT_EQ(capture.size(), 1u);
  // Another bad value on the same weapon adds no report either, so the limit is one per weapon and
  // not one per value.
  W(3).level = -1;
  EXPECT_EQ(WEAPON_GetLevelInfo(3, -1), nullptr);
  EXPECT_EQ(capture.size(), 1u);
}

TEST_F(Weapons, OwnershipQuickSelectAndVendorList) {
  // State 1 puts the weapon into the first quick select place. State 2, set next, is the withheld
  // state and still counts as owned.
  WEAPON_SetOwned(5, 1, -1, 1);
  EXPECT_EQ(GS_GetQuickSelect()[0], 5);
  EXPECT_TRUE(WEAPON_SetOwned(5, 2, -1, 1));
  EXPECT_EQ(GS_GetQuickSelect()[0], 0) << "withheld leaves quick select";
  EXPECT_EQ(block->vendorCount, 1u) << "and keeps the vendor list";
  EXPECT_TRUE(WEAPON_IsOwned(5, -1));
  EXPECT_TRUE(WEAPON_IsWithheld(5, -1));
  EXPECT_TRUE(WEAPON_IsOwnedFull(5, -1));
  EXPECT_FALSE(WEAPON_SetOwned(25, 1, -1, 1));
  EXPECT_FALSE(WEAPON_IsInVendorList(5)) << "owned";
  // Weapon 8 is not owned, so marking it is enough to list it, and passing 0 takes it off again.
  WEAPON_MarkAcquired(8, 1);
  EXPECT_TRUE(WEAPON_IsInVendorList(8));
  WEAPON_MarkAcquired(8, 0);
  EXPECT_FALSE(WEAPON_IsInVendorList(8));
}

TEST_F(Weapons, MarkAcquiredSetsTheIntroLevelOnce) {
  // Weapon 2 starts with an intro level of 1, so marking it while the game is in level 6 must not
  // overwrite that.
  WEAPON_MarkAcquired(2, 1);
  EXPECT_EQ(W(2).introLevel, 1);
  // Weapon 16 starts at 0, which counts as unset, so it takes the current level, 6.
  WEAPON_MarkAcquired(16, 1);
  EXPECT_EQ(W(16).introLevel, 6);
  // Back to 0 so that the value can be set again. In challenge mode the same level 6 gives 16, ten
  // more.
  W(16).introLevel = 0;
  block->challengeMode = 1;
  WEAPON_MarkAcquired(16, 1);
  EXPECT_EQ(W(16).introLevel, 16);
  EXPECT_FALSE(WEAPON_MarkAcquired(25, 1));
}

}  // namespace
