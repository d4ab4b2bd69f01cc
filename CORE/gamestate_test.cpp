// test-labels: gamestate
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/gamestate_fixture.h"

#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/Player/weapon.h"
#include "SHARED/error_capture.h"

namespace {

// Expands to three initialisers (name, offset, size), so a row of the table adds only the two
// wanted numbers.
#define FIELD(f) #f, offsetof(GameStateBlock, f), sizeof(GameStateBlock::f)

// The stored layout, field by field.
TEST(GameStateBlock, LayoutOffsetsAndWidths) {
  // The first three members come from FIELD, the last two are written by hand as the stored format
  // demands.
  struct Case { const char* name; size_t offset, size, wantOffset, wantSize; };
  // The wanted numbers chain together: levelRecords is 25 * 13 * 4 = 1300 bytes from 200, so
  // weaponStates starts at 1500, and its 25 * 24 = 600 bytes end at 2100, where wornArmor begins.
  const Case cases[] = {
      {FIELD(valid), 0, 1},              {FIELD(stateBits), 4, 4},          {FIELD(option2), 8, 4},
      {FIELD(option5), 20, 4},           {FIELD(musicVolume), 24, 4},       {FIELD(effectsVolume), 28, 4},
      {FIELD(cameraSwing), 32, 4},       {FIELD(cameraYawScale), 36, 4},    {FIELD(cameraPitchScale), 40, 4},
      {FIELD(option11), 44, 4},          {FIELD(option12), 48, 4},          {FIELD(option13), 52, 4},
      {FIELD(language), 56, 4},          {FIELD(option15), 60, 4},          {FIELD(keptText), 64, 32},
      {FIELD(vendorList), 96, 100},      {FIELD(vendorCount), 196, 4},      {FIELD(levelRecords), 200, 1300},
      {FIELD(weaponStates), 1500, 600},  {FIELD(wornArmor), 2100, 6},       {FIELD(armorUnlock), 2106, 7},
      {FIELD(quickSelect), 2116, 32},    {FIELD(flags), 2176, 1024},        {FIELD(levelSwitches), 3200, 3200},
      {FIELD(toggles), 6400, 4},         {FIELD(levelBytes), 6944, 100},    {FIELD(levelOrder), 7072, 100},
      {FIELD(levelOrderCount), 7200, 1}, {FIELD(levelLeft), 7204, 4},       {FIELD(bolts), 7208, 4},
      {FIELD(currentLevel), 7212, 4},    {FIELD(destinationLevel), 7216, 4}, {FIELD(heroExperience), 7220, 4},
      {FIELD(challengeMode), 7224, 4},   {FIELD(deathCount), 7229, 1},      {FIELD(heroSkin), 7230, 1},
      {FIELD(mapSlots), 7232, 14 * 0x4000}, {FIELD(mapBytes), 238656, 14},  {FIELD(continueMatrixA), 238672, 64},
      {FIELD(continueMatrixB), 238736, 64}, {FIELD(continueAltState), 238800, 2}, {FIELD(continueFlag), 238802, 1},
      {FIELD(continueValid), 238803, 1}, {FIELD(deathUids), 238816, 102400}, {FIELD(deathCounters), 341216, 12800},
      {FIELD(currentWeapon), 354016, 4}, {FIELD(previousWeapon), 354024, 4}, {FIELD(framesPlayed), 356096, 4},
  };
  // EXPECT does not stop the loop, so one widened field lists all the listed fields that moved
  // with it.
  for (const Case& c : cases) {
    EXPECT_EQ(c.offset, c.wantOffset) << c.name;
    EXPECT_EQ(c.size, c.wantSize) << c.name;
  }
  EXPECT_EQ(sizeof(GameStateBlock), 356128u);
  EXPECT_EQ(sizeof(GS_WeaponState), 24u);
  EXPECT_EQ(offsetof(GS_WeaponState, modMarks), 15u);
  EXPECT_EQ(offsetof(GS_WeaponState, owned), 20u);
  EXPECT_EQ(sizeof(GameStateAuxBlock), 8u * 1520u);
  EXPECT_EQ(offsetof(GS_SlotSummary, cameraYawScale), 44u);
  EXPECT_EQ(offsetof(GS_SlotSummary, effectsVolume), 76u);
}

// A freshly attached block (reset from zero) for each test.
class GameState : public FreshGameState {
 protected:
  // This is the same memory that GS_Attach received, so a test can set a field here and read it
  // through an accessor, or the reverse.
  GameStateBlock& b() { return *block; }
};

// What a reset writes: everything zero but these fields. The new game's weapons (all at level 0
// in this program) are stored with full ammunition, the vacuum cannon empty.
GameStateBlock& ExpectedReset(GameStateBlock& e, const std::string& keptText) {
  // Zeroing the whole record covers the padding as well, which matters because the tests compare
  // it byte by byte.
  std::memset(&e, 0, sizeof e);
  e.valid = 1;
  // Both bits are set: the reset itself runs the weapon set-up and the map reveal reset.
  e.stateBits = 0x3;
  // Ids without weapon info keep ammo 0. The full count comes from the weapon's level 0 stats, so
  // this expectation follows a change in those tables.
  for (uint32_t id = 0; id < GS_WEAPON_COUNT; ++id)
    if (WEAPON_GetLevelledInfo(id, -1) && id != 12) e.weaponStates[id].ammo = WEAPON_GetLevelStats(id, 0, -1)->maxAmmo;
  e.option4 = e.option5 = 1;
  e.musicVolume = e.effectsVolume = 255;
  e.cameraYawScale = 1.0f;
  e.cameraPitchScale = -1.0f;
  e.option11 = e.option12 = 1.0f;
  e.option13 = 1;
  e.option15 = 1;
  // At most 32 bytes are copied, without a terminator. A shorter text leaves zeros behind it:
  // "PLAYER-ONE" fills bytes 0 to 9, and bytes 10 to 31 must be 0 even if they held stale data.
  std::memcpy(e.keptText, keptText.data(), keptText.size() < 32 ? keptText.size() : 32);
  e.currentLevel = 1;
  e.destinationLevel = -1;
  e.flags[GS_FLAG_CHALLENGE_STAGE] = 1;
  // Every map slot holds the stream of an empty reveal mask: "RE00", 0x8000 bytes, stored size
  // 524, 256 runs of 128 zeros.
  for (auto& slot : e.mapSlots) {
    // Sizes are little-endian: 00 80 is 0x8000 and 0C 02 is 0x020C = 524, which counts this
    // 12-byte header plus 256 runs of 2 bytes. The runs give 256 * 128 = 0x8000 zeros.
    const uint8_t header[12] = {'R', 'E', '0', '0', 0x00, 0x80, 0, 0, 0x0C, 0x02, 0, 0};
    std::memcpy(slot, header, sizeof header);
    // Only the first byte of each pair is written; the second stays 0 from the memset, as does the
    // slot after byte 523.
    for (int r = 0; r < 256; ++r) slot[12 + 2 * r] = 0xFF;
  }
  return e;
}

// Returns the offset of the first differing byte, or size when the ranges are equal. Callers
// therefore expect the result to equal the size, and a failure prints an offset that can be looked
// up in the block's layout.
size_t FirstDifference(const void* a, const void* b, size_t size) {
  auto* x = static_cast<const uint8_t*>(a);
  auto* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < size; ++i)
    if (x[i] != y[i]) return i;
  return size;
}

TEST_F(GameState, ResetOfABlockThatIsNotValidClearsAllButTheKeptText) {
  // Held on the heap, as the record takes 356,128 bytes.
  auto expected = std::make_unique<GameStateBlock>();
  // Zeroed, or full of stale data with the valid flag clear; the text is kept up to its end or
  // for all of its 32 characters.
  struct Case { uint8_t fill; const char* text; std::string kept; };
  // The third case has no terminator within the 32 bytes, so the reset must stop at the end of the
  // field and keep all of it.
  for (const Case& c : {Case{0x00, "PLAYER-ONE", "PLAYER-ONE"}, Case{0xA5, "PLAYER-ONE", "PLAYER-ONE"},
                        Case{0xA5, nullptr, std::string(32, char(0xA5))}}) {
    uint8_t fill = c.fill;
    std::memset(block.get(), fill, sizeof(GameStateBlock));
    // Has to follow the fill, which may have left 0xA5 in the valid byte.
    b().valid = 0;
    // The + 1 copies the terminator; without it the text would run on into the 0xA5 bytes and all
    // 32 would be kept.
    if (c.text) std::memcpy(b().keptText, c.text, std::strlen(c.text) + 1);
    GS_Attach(block.get(), 0);
    ExpectedReset(*expected, c.kept);
    EXPECT_EQ(FirstDifference(block.get(), expected.get(), sizeof(GameStateBlock)), sizeof(GameStateBlock))
        << "fill " << int(fill);
    EXPECT_TRUE(GS_IsValid());
  }
}

TEST_F(GameState, AttachingAValidBlockChangesOnlyTheDestination) {
  // Neighbouring bytes differ in this pattern, so a stray write almost anywhere shows up. It also
  // fills fields with values out of their ranges, which an unforced attach must leave as they are.
  for (size_t i = 0; i < sizeof(GameStateBlock); ++i) reinterpret_cast<uint8_t*>(block.get())[i] = uint8_t(i * 7 + 3);
  b().valid = 1;
  // Taken after valid is set, so the destination level is the one field left to adjust.
  auto before = std::make_unique<GameStateBlock>(*block);
  GS_Attach(block.get(), 0);
  before->destinationLevel = -1;
  EXPECT_EQ(FirstDifference(block.get(), before.get(), sizeof(GameStateBlock)), sizeof(GameStateBlock));
}

TEST_F(GameState, ForcedAttachResetsAValidBlockButKeepsTheText) {
  std::strcpy(b().keptText, "kept");
  // These values all differ from what a reset writes, so a field that the forced reset skipped
  // would be found.
  b().deathCount = 9;
  b().framesPlayed = 108000;
  b().musicVolume = 12;
  b().bolts = 5000;
  GS_Attach(block.get(), 1);
  auto expected = std::make_unique<GameStateBlock>();
  ExpectedReset(*expected, "kept");
  EXPECT_EQ(FirstDifference(block.get(), expected.get(), sizeof(GameStateBlock)), sizeof(GameStateBlock));
}

TEST_F(GameState, AuxBlockValidFlag) {
  auto aux = std::make_unique<GameStateAuxBlock>();
  std::memset(aux.get(), 0, sizeof *aux);
  aux->slots[3].musicVolume = 77;
  // Byte 0 is 0 here, so the block counts as not valid and the flag is set even without force.
  GS_AttachAux(aux.get(), 0);
  EXPECT_TRUE(GS_IsAuxValid());
  EXPECT_EQ(aux->slots[3].musicVolume, 77);  // nothing else changes
  // Any value but 0 counts as valid: the unforced attach leaves the 5, and the forced one below
  // writes 1.
  aux->slots[0].owner0[0] = 5;
  GS_AttachAux(aux.get(), 0);
  EXPECT_EQ(aux->slots[0].owner0[0], 5);
  GS_AttachAux(aux.get(), 1);
  EXPECT_EQ(aux->slots[0].owner0[0], 1);

  b().cameraYawScale = 0.5f;
  b().cameraSwing = 1;
  b().option15 = 3;
  b().musicVolume = 100;
  b().effectsVolume = 200;
  // Slot 7 is the last. The fields sit at other offsets in the summary than in the block
  // (cameraYawScale at 44 instead of 36), so they have to be stored one by one.
  EXPECT_EQ(GS_StoreSlotSummary(7, block.get()), 1);
  const GS_SlotSummary& s = aux->slots[7];
  EXPECT_EQ(s.cameraYawScale, 0.5f);
  EXPECT_EQ(s.cameraSwing, 1u);
  EXPECT_EQ(s.option15, 3u);
  EXPECT_EQ(s.musicVolume, 100);
  EXPECT_EQ(s.effectsVolume, 200);
  // A slot past the eight, or a null block, is refused with 0.
  EXPECT_EQ(GS_StoreSlotSummary(8, block.get()), 0);
  EXPECT_EQ(GS_StoreSlotSummary(0, nullptr), 0);
}

TEST_F(GameState, FlagsAndMasks) {
  struct Case { uint8_t before, value, mask, after; };
  // The result is (before & ~mask) | value: the mask selects what is cleared, and the value is not
  // masked. In the second case 0x13 with mask 0x0F puts 0x13 in the flag, bit 4 included.
  for (Case c : {Case{0xF0, 0x13, 0x0F, 0xF3}, Case{0x00, 0x13, 0x0F, 0x13}, Case{0xFF, 0x00, 0x81, 0x7E},
                 Case{0x55, 0xAA, 0xFF, 0xAA}}) {
    b().flags[40] = c.before;
    GS_SetFlag(40, c.value, c.mask);
    // The casts make the bytes print as numbers instead of characters.
    EXPECT_EQ(b().flags[40], c.after) << int(c.before) << " " << int(c.value) << " " << int(c.mask);
  }
  b().flags[40] = 0xA4;
  EXPECT_EQ(GS_GetFlag(40, 0x0F), 0x04);
  // A set bit is only required to answer something other than 0, not exactly 1.
  EXPECT_NE(GS_GetFlagBit(40, 2), 0);
  EXPECT_EQ(GS_GetFlagBit(40, 0), 0);
  // The arguments are flag, value, bit. The value 3 has its low bit set, so 0xA4 becomes 0xA5;
  // clearing bit 7 then gives 0x25.
  GS_SetFlagBit(40, 3, 0);  // only the low bit of the value counts
  GS_SetFlagBit(40, 0, 7);
  EXPECT_EQ(b().flags[40], 0x25);

  // The 16 bits span two flag bytes, low byte first: bit 9 of flag 78 is bit 1 of flag 79.
  GS_SetFlagBit16(78, 1, 9);
  GS_SetFlagBit16(78, 1, 0);
  EXPECT_EQ(b().flags[78], 0x01);
  EXPECT_EQ(b().flags[79], 0x02);
  EXPECT_NE(GS_GetFlagBit16(78, 9), 0);
  GS_SetFlagBit16(78, 0, 9);
  EXPECT_EQ(GS_GetFlagBit16(78, 9), 0);

  // Numbers past the flag table or the bit range answer 0 and write nothing.
  auto before = std::make_unique<GameStateBlock>(*block);
  GS_SetFlag(1024, 0xFF, 0xFF);
  GS_SetFlag(0xFFFFFFFFu, 0xFF, 0xFF);
  GS_SetFlagBit(1500, 1, 0);
  GS_SetFlagBit(40, 1, 8);
  // Flag 1023 is in the table, but its upper byte would be number 1024, so the 16-bit calls refuse
  // it.
  GS_SetFlagBit16(1023, 1, 15);
  GS_SetFlagBit16(40, 1, 16);
  EXPECT_EQ(FirstDifference(block.get(), before.get(), sizeof(GameStateBlock)), sizeof(GameStateBlock));
  // The switches start right behind the flags, at 2176 + 1024 = 3200. With this key set to all
  // ones, a read past the table would not answer 0.
  b().levelSwitches[0][0].key = 0xFFFFFFFF;
  EXPECT_EQ(GS_GetFlag(1024, 0xFF), 0);
  EXPECT_EQ(GS_GetFlagBit(40, 200), 0);
  EXPECT_EQ(GS_GetFlagBit16(1023, 0), 0);
}

TEST_F(GameState, VendorList) {
  EXPECT_EQ(GS_AddVendorWeapon(0), 0);  // unused slots hold 0 after a reset
  for (int32_t id : {4, 7, 9}) EXPECT_EQ(GS_AddVendorWeapon(id), 1);
  EXPECT_EQ(GS_AddVendorWeapon(7), 0);

  struct Case { int32_t remove; int result; std::vector<int32_t> after; };
  // Removal closes the gap and keeps the order (4 out of 4, 7, 9 leaves 7, 9), and the slot that
  // falls free gets -1. An id that is not listed changes nothing.
  for (Case c : {Case{7, 1, {4, 9, -1}}, Case{9, 1, {4, 7, -1}}, Case{4, 1, {7, 9, -1}}, Case{5, 0, {4, 7, 9}}}) {
    // Removals leave -1 in freed slots, so each case starts from a cleared list.
    std::memset(b().vendorList, 0, sizeof b().vendorList);
    b().vendorCount = 0;
    for (int32_t id : {4, 7, 9}) GS_AddVendorWeapon(id);
    EXPECT_EQ(GS_RemoveVendorWeapon(c.remove), c.result) << c.remove;
    EXPECT_EQ(b().vendorCount, c.result ? 2u : 3u) << c.remove;
    EXPECT_EQ(std::vector<int32_t>(b().vendorList, b().vendorList + 3), c.after) << c.remove;
  }
  // The only entry is also the last listed one.
  b().vendorCount = 0;
  std::memset(b().vendorList, 0, sizeof b().vendorList);
  GS_AddVendorWeapon(12);
  EXPECT_EQ(GS_RemoveVendorWeapon(12), 1);
  EXPECT_EQ(b().vendorCount, 0u);
  EXPECT_EQ(b().vendorList[0], -1);

  // At most 24 entries; a count from the block past the slots is not trusted.
  for (int32_t id = 100; id < 124; ++id) EXPECT_EQ(GS_AddVendorWeapon(id), 1);
  // This would be the 25th entry. The ids from 100 up are accepted because the list does not check
  // them against the weapon ids.
  EXPECT_EQ(GS_AddVendorWeapon(200), 0);
  b().vendorCount = 1000;
  EXPECT_EQ(GS_RemoveVendorWeapon(200), 0);
  // The count of 1000 is taken as the 25 slots at most, and the removal makes it 24, although only
  // 23 ids remain.
  EXPECT_EQ(GS_RemoveVendorWeapon(123), 1);
  EXPECT_EQ(b().vendorCount, 24u);
}

TEST_F(GameState, QuickSelect) {
  for (int32_t id = 2; id < 10; ++id) EXPECT_EQ(GS_AddQuickSelect(id), 1);
  EXPECT_EQ(GS_AddQuickSelect(10), 0);  // full
  EXPECT_EQ(GS_AddQuickSelect(5), 0);   // listed
  // Unlike the vendor list, removal leaves a 0 in place and moves nothing, so the other weapons
  // keep their slots. Id 5 was in slot 3, and id 11 then fills that one empty slot.
  EXPECT_EQ(GS_RemoveQuickSelect(5), 1);
  EXPECT_EQ(GS_GetQuickSelect()[3], 0);
  EXPECT_EQ(GS_RemoveQuickSelect(5), 0);
  EXPECT_EQ(GS_AddQuickSelect(11), 1);
  EXPECT_EQ(GS_GetQuickSelect()[3], 11);
}

TEST_F(GameState, LevelBitsAndOrder) {
  EXPECT_EQ(GS_MarkLevelVisited(6), 1);
  // Only the first visit answers 1 and adds the level to the order.
  EXPECT_EQ(GS_MarkLevelVisited(6), 0);
  EXPECT_EQ(GS_MarkLevelVisited(100), 0);
  EXPECT_EQ(GS_IsLevelVisited(6), 1);
  EXPECT_EQ(GS_IsLevelVisited(255), 0);
  EXPECT_EQ(b().levelOrderCount, 1);
  EXPECT_EQ(b().levelOrder[0], 6);

  // With no level done the answer is 1, not 0.
  EXPECT_EQ(GS_GetHighestDoneLevel(), 1);
  EXPECT_EQ(GS_SetLevelDone(23, 1), 1);
  EXPECT_EQ(GS_GetHighestDoneLevel(), 1);  // only levels 1 to 10 count
  GS_SetLevelDone(4, 1);
  GS_SetLevelDone(9, 1);
  EXPECT_EQ(GS_GetHighestDoneLevel(), 9);
  GS_SetLevelDone(9, 0);
  EXPECT_EQ(GS_GetHighestDoneLevel(), 4);
  EXPECT_EQ(GS_SetLevelDone(100, 1), 0);
  EXPECT_EQ(GS_IsLevelDone(100), 0);
  // The done and visited bits are independent: level 4 was never marked visited, level 6 never
  // done.
  EXPECT_EQ(b().levelBytes[4], 0x2);
  EXPECT_EQ(b().levelBytes[6], 0x1);

  // Level 6 is already listed and is not added twice, so the other 99 levels bring the count to
  // exactly 100.
  for (uint32_t level = 0; level < 100; ++level) GS_AddLevelToOrder(level);
  EXPECT_EQ(b().levelOrderCount, 100);
  EXPECT_EQ(GS_AddLevelToOrder(200), 0);
  b().levelOrderCount = 250;  // a damaged count is taken as full
  EXPECT_EQ(GS_AddLevelToOrder(201), 0);
}

TEST_F(GameState, LevelSwitches) {
  for (uint32_t key : {11u, 22u, 33u, 44u}) EXPECT_EQ(GS_SetLevelSwitch(6, key, uint8_t(key)), 1);
  EXPECT_EQ(GS_SetLevelSwitch(6, 55, 1), 0);  // a fifth key
  // The level's four records are full, but a key that is already there can still be updated.
  EXPECT_EQ(GS_SetLevelSwitch(6, 33, 200), 1);
  EXPECT_EQ(GS_GetLevelSwitch(6, 33), 200);
  // Values are bytes from 0 to 255, so -1 cannot be mistaken for a stored value.
  EXPECT_EQ(GS_GetLevelSwitch(6, 55), -1);
  EXPECT_EQ(GS_GetLevelSwitch(7, 11), -1);

  // The last free record seen takes a new key.
  b().levelSwitches[8][1].key = 5;
  // Record 1 is taken, which leaves 0, 2 and 3 free. The new key goes into 3.
  EXPECT_EQ(GS_SetLevelSwitch(8, 0x6950A9FB, 1), 1);
  EXPECT_EQ(b().levelSwitches[8][3].key, 0x6950A9FBu);

  // Levels past the table are neutral.
  EXPECT_EQ(GS_SetLevelSwitch(100, 1, 1), 0);
  // Key 0 marks free records, yet a level past the table must still answer -1.
  EXPECT_EQ(GS_GetLevelSwitch(100, 0), -1);
  EXPECT_EQ(GS_GetLevelSwitch(0xFFFFFFFFu, 0), -1);
}

TEST_F(GameState, HeroLevelsByExperience) {
  struct Case { uint32_t challenge; int32_t experience; int32_t level; };
  // Level n starts at 75 * n * n + 1725 * n experience: 1800 for level 1, 3750 for level 2. Levels
  // end at 45 in a normal game and at 70 in challenge mode, and negative experience gives level 0.
  for (Case c : {Case{0, 0, 0}, Case{0, -5, 0}, Case{0, 1799, 0}, Case{0, 1800, 1}, Case{0, 3749, 1},
                 Case{0, 3750, 2}, Case{0, 75 * 45 * 45 + 1725 * 45, 45}, Case{0, 2000000000, 45},
                 Case{1, 2000000000, 70}, Case{3, 75 * 46 * 46 + 1725 * 46, 46}}) {
    b().challengeMode = c.challenge;
    EXPECT_EQ(GS_FindHeroLevelByExp(c.experience)->level, c.level) << c.challenge << " " << c.experience;
  }
  b().challengeMode = 0;
  ASSERT_NE(GS_GetHeroLevelRecord(45), nullptr);
  EXPECT_EQ(GS_GetHeroLevelRecord(45)->experience, 75 * 45 * 45 + 1725 * 45);
  EXPECT_EQ(GS_GetHeroLevelRecord(45)->health, 50);
  // Record 46 is refused here only because this is a normal game; any challenge mode opens the
  // records up to 70.
  EXPECT_EQ(GS_GetHeroLevelRecord(46), nullptr);
  EXPECT_EQ(GS_GetHeroLevelRecord(0xFFFFFFFFu), nullptr);
  b().challengeMode = 2;
  ASSERT_NE(GS_GetHeroLevelRecord(70), nullptr);
  EXPECT_EQ(GS_GetHeroLevelRecord(70)->experience, 488250);
  EXPECT_EQ(GS_GetHeroLevelRecord(71), nullptr);
}

TEST_F(GameState, DeathCounter) {
  for (int i = 0; i < 20; ++i) GS_CountHeroDeath();
  EXPECT_EQ(b().deathCount, 12);
  struct Case { uint8_t before, after; };
  // The count is rounded down to a multiple of 4, then lowered by 4, but not below 0: 11 becomes
  // 8, then 4, while 12 becomes 8.
  for (Case c : {Case{12, 8}, Case{11, 4}, Case{9, 4}, Case{8, 4}, Case{7, 0}, Case{0, 0}}) {
    b().deathCount = c.before;
    GS_DecayDeathCount();
    EXPECT_EQ(b().deathCount, c.after) << int(c.before);
  }
}

TEST_F(GameState, TitaniumBolts) {
  // Two levels share a flag byte, four bits each: byte 132 + (level - 1) / 2, with odd levels in
  // the low half. Level 3, bolt 2 is bit 1 of flag 133; level 4, bolt 2 is bit 5 of the same byte.
  GS_CollectTitaniumBolt(3, 2);
  EXPECT_EQ(b().flags[133], 0x02);
  GS_CollectTitaniumBolt(4, 2);
  EXPECT_EQ(b().flags[133], 0x22);
  GS_CollectTitaniumBolt(1, 1);
  GS_CollectTitaniumBolt(10, 1);
  EXPECT_EQ(b().flags[132], 0x01);
  EXPECT_EQ(b().flags[136], 0x10);
  EXPECT_EQ(GS_GetTitaniumBolts(), 4u);
  EXPECT_EQ(GS_IsTitaniumBoltFound(4, 2), 1);
  EXPECT_EQ(GS_IsTitaniumBoltFound(4, 1), 0);

  // Found bits beyond a level's total do not count.
  GS_CollectTitaniumBolt(4, 3);  // level 4 has one bolt
  struct Case { uint32_t level, total, found; };
  for (Case c : {Case{1, 2, 1}, Case{3, 3, 1}, Case{4, 1, 0}, Case{10, 1, 1}, Case{0, 0, 0}, Case{11, 0, 0},
                 Case{200, 0, 0}}) {
    EXPECT_EQ(GS_GetTitaniumBoltTotal(c.level), c.total) << c.level;
    EXPECT_EQ(GS_CountTitaniumBoltsFound(c.level), c.found) << c.level;
  }

  // Bolt ids and levels from level data outside their ranges change nothing.
  auto before = std::make_unique<GameStateBlock>(*block);
  for (uint32_t level : {0u, 11u, 255u}) GS_CollectTitaniumBolt(level, 1);
  // Bolts run from 1 to 4. Bolt 5 of level 2 would be bit 8, outside its flag byte.
  for (uint32_t bolt : {0u, 5u, 40u}) GS_CollectTitaniumBolt(2, bolt);
  EXPECT_EQ(FirstDifference(block.get(), before.get(), sizeof(GameStateBlock)), sizeof(GameStateBlock));
  EXPECT_EQ(GS_IsTitaniumBoltFound(2, 0), 0);

  // Five were collected, the extra one on level 4 included, as the spendable count does not look
  // at a level's total. Asking for more than that spends nothing.
  EXPECT_EQ(GS_SpendTitaniumBolts(6), 0);
  EXPECT_EQ(GS_SpendTitaniumBolts(5), 1);
  EXPECT_EQ(GS_GetTitaniumBolts(), 0u);
}

TEST_F(GameState, ChallengeModeAndStages) {
  EXPECT_EQ(GS_IsChallengeMode(), 0);
  EXPECT_EQ(GS_GetChallengeStage(), 1u);
  b().challengeMode = 7;
  EXPECT_EQ(GS_IsChallengeMode(), 1);
  // The challenge level stops at 3, also for the largest unsigned word.
  EXPECT_EQ(GS_GetChallengeLevel(), 3u);
  b().challengeMode = 0xFFFFFFFFu;
  EXPECT_EQ(GS_GetChallengeLevel(), 3u);
  b().challengeMode = 1;

  struct Case { uint8_t stage, kills, stageAfter, killsAfter; };
  // Flag 158 is the stage and 159 the kills within it. Stage 3 needs 2 kills and stage 11 needs
  // 10; moving up sets the kills back to 0. At stage 200 the kill byte wraps from 255 to 0 and the
  // stage stays.
  for (Case c : {Case{1, 0, 2, 0}, Case{0, 0, 1, 0}, Case{3, 0, 3, 1}, Case{3, 1, 4, 0}, Case{11, 8, 11, 9},
                 Case{11, 9, 12, 0}, Case{12, 0, 12, 1}, Case{200, 255, 200, 0}}) {
    b().flags[158] = c.stage;
    b().flags[159] = c.kills;
    GS_CountChallengeKill();
    EXPECT_EQ(b().flags[158], c.stageAfter) << int(c.stage) << "/" << int(c.kills);
    EXPECT_EQ(b().flags[159], c.killsAfter) << int(c.stage) << "/" << int(c.kills);
  }
  b().flags[158] = 4;
  EXPECT_EQ(GS_GetChallengeStage(), 4u);
  GS_ResetChallengeStage();
  EXPECT_EQ(b().flags[158], 1);
  EXPECT_EQ(b().flags[159], 0);

  // Saving disabled turns challenge mode off: kills are no longer counted.
  b().flags[146] = 255;
  EXPECT_EQ(GS_IsSaveDisabled(), 1);
  // The challenge word is still 1, so flag 146 alone turns the mode off.
  EXPECT_EQ(GS_IsChallengeMode(), 0);
  GS_CountChallengeKill();
  // One counted kill would have raised stage 1 to 2.
  EXPECT_EQ(b().flags[158], 1);
  EXPECT_EQ(GS_GetChallengeStage(), 1u);
}

TEST_F(GameState, ResetInPlayKeepsTheOptionsAndDisablesSaving) {
  b().musicVolume = 40;
  b().language = 3;
  b().cameraPitchScale = 1.0f;
  b().bolts = 900;
  b().challengeMode = 2;
  // Clears the flag first because the last check below depends on it.
  GS_ClearResetInPlayPending();
  GS_ResetInPlay();
  // The options were set to values a reset does not write (it gives volume 255, language 0, pitch
  // -1), so finding them here shows that they were carried across.
  EXPECT_EQ(b().musicVolume, 40);
  EXPECT_EQ(b().language, 3u);
  EXPECT_EQ(b().cameraPitchScale, 1.0f);
  EXPECT_EQ(b().bolts, 0);
  EXPECT_EQ(b().challengeMode, 0u);
  EXPECT_EQ(b().flags[146], 255);
  EXPECT_EQ(GS_IsResetInPlayPending(), 0) << "the weapons' new-game set-up inside the reset takes the flag";
}

TEST_F(GameState, SmallWordsAndRecords) {
  struct Dest { int32_t set, get; };
  // Levels of 0 or below are no destination: the getter answers 1 for them, and after the -3 the
  // block holds -1.
  for (Dest c : {Dest{24, 24}, Dest{0, 1}, Dest{-3, 1}}) {
    GS_SetDestinationLevel(c.set);
    EXPECT_EQ(GS_GetDestinationLevel(), c.get) << c.set;
  }
  EXPECT_EQ(b().destinationLevel, -1);

  struct Clamp { int32_t in, out; };
  for (Clamp c : {Clamp{-5, 0}, Clamp{0, 0}, Clamp{128, 128}, Clamp{260, 255}}) {
    b().musicVolume = c.in;
    b().effectsVolume = c.in;
    GS_ClampVolumes();
    EXPECT_EQ(b().musicVolume, c.out);
    EXPECT_EQ(b().effectsVolume, c.out);
  }

  b().flags[27] = 4;
  // The mission counter is done at 5.
  EXPECT_EQ(GS_MissionCounterDone(), 0);
  b().flags[27] = 5;
  EXPECT_EQ(GS_MissionCounterDone(), 1);

  b().language = 7;
  EXPECT_EQ(GS_GetLanguage(), 7u);

  // The parked level-up weapon must be a weapon id.
  struct Parked { uint8_t flag; uint32_t weapon; };
  // Weapon 24 is the highest id; a larger byte answers 0.
  for (Parked c : {Parked{7, 7}, Parked{24, 24}, Parked{25, 0}, Parked{255, 0}}) {
    b().flags[144] = c.flag;
    EXPECT_EQ(GS_GetParkedLevelUpWeapon(), c.weapon) << int(c.flag);
  }
  // The pointer leads into the attached block, so writes through it change the stored state.
  EXPECT_EQ(GS_GetWeaponState(24), &b().weaponStates[24]);
  EXPECT_EQ(GS_GetWeaponState(25), nullptr);

  // Level records: level 0 to 24 only.
  for (uint32_t w = 0; w < 13; ++w) b().levelRecords[6][w] = 100 + w;
  GS_LoadLevelRecord(6);
  // The last of the 13 words: 100 + 12 = 112.
  EXPECT_EQ(GS_GetLevelRecordCopy()[12], 112u);
  // Load and store go through one working copy, so this edit reaches the block only with the
  // store, here under level 9.
  GS_GetLevelRecordCopy()[0] = 7;
  GS_StoreLevelRecord(9);
  EXPECT_EQ(b().levelRecords[9][0], 7u);
  // A level out of range leaves the working copy as it was, hence the 7 below.
  GS_LoadLevelRecord(25);
  GS_StoreLevelRecord(1000);
  EXPECT_EQ(GS_GetLevelRecordCopy()[0], 7u);

  GS_SetTravelLevel(8);
  EXPECT_EQ(GS_GetTravelLevel(), 8);
}

TEST(GameStateHelpers, SixteenByteBlocks) {
  alignas(16) uint32_t a[12], c[12];
  alignas(16) const uint32_t v[4] = {1, 2, 3, 4};
  std::memset(a, 0xEE, sizeof a);
  // Counts are in blocks of four words: two blocks fill words 0 to 7, and the 0xEE in word 8 shows
  // that the write stopped there.
  GS_FillVec4(a, v, 2);
  EXPECT_EQ(a[7], 4u);
  EXPECT_EQ(a[8], 0xEEEEEEEEu);
  GS_CopyVec4(c, a, 3);
  EXPECT_EQ(std::memcmp(a, c, sizeof a), 0);
  GS_ZeroVec4(a, 1);
  EXPECT_EQ(a[3], 0u);
  EXPECT_EQ(a[4], 1u);
  // A count of 0 must write nothing.
  GS_ZeroVec4(a, 0);
  GS_FillVec4(a, v, 0);
  EXPECT_EQ(a[4], 1u);
}

TEST(GameStateHelpers, LevelEntryAndExitAnimationsReport) {
  // Has to exist before the calls, so that it collects their warnings.
  ErrCapture reports;
  EXPECT_EQ(StartLevelEntryAnimation(), 0);
  EXPECT_EQ(StartLevelExitAnimation(), 0);
  // ASSERT ends the test on a wrong count, since the lines below index both reports.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports.Severity(0), ERR_WARNING);
  EXPECT_EQ(reports.Text(0), "WARNING! g_levelEntryExitAnimation not set during call to StartLevelEntryAnimation");
  EXPECT_EQ(reports.Text(1), "WARNING! g_levelEntryExitAnimation not set during call to StartLevelExitAnimation");
}

}  // namespace
