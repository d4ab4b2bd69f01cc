// test-labels: armor
#include "CORE/Player/armor.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/moby_test_world.h"
#include "HUD/helpbox.h"
#include "MOBYS/Gadwick.h"

namespace {

using herotest::HeroWorld;

// A piece number is (set - 1) * 4 + kind, with kind 0 torso, 1 helmet, 2 gloves, 3 boots: the
// gloves of set 2 are 1 * 4 + 2 = 6, the boots of set 7 are 6 * 4 + 3 = 27.
enum { kSet1Torso = 0, kSet1Helmet = 1, kSet2Gloves = 6, kSet7Torso = 24, kSet7Boots = 27 };

class Armor : public HeroWorld {
 protected:
  void SetUp() override {
    HeroWorld::SetUp();
    PLAYER_Init(&heroObject);
    CALL_Recorder = Record;
    // The help box is real: its requests are recorded with the empty functions' calls.
    HUD_HelpObserver = [](const char* call, int32_t id) { herotest::Calls::Record(call, 1, id, 0); };
    HUD_HelpReset();
    Self() = this;
  }
  void TearDown() override {
    // The observer is a global pointer, so it is cleared before the base tears down; otherwise
    // later help requests would still go to the recorder.
    HUD_HelpObserver = nullptr;
    HeroWorld::TearDown();
  }
  static Armor*& Self() {
    static Armor* s = nullptr;
    return s;
  }
  static int32_t Record(const char* name, int32_t argc, int32_t a, int32_t b) {
    herotest::Calls::Record(name, argc, a, b);
    return 0;
  }
  GameStateBlock& B() { return *block_; }
  // Writes the worn bytes directly, past the unlock checks. The arguments run helmet, torso,
  // hands, feet, but the slots start with the torso: Wear(2, 1, 1, 1) stores 1, 2, 1, 1, 1, 1. The
  // hero's cached record has to be refreshed here, or it would still be that of the previous
  // outfit.
  void Wear(int helmet, int torso, int hands, int feet) {
    uint8_t* w = B().wornArmor;
    w[0] = uint8_t(torso), w[1] = uint8_t(helmet), w[2] = w[3] = uint8_t(hands), w[4] = w[5] = uint8_t(feet);
    heroObject.armorCombo = ARMOR_FindFullSet();
  }
  // The help ids shown, in order.
  std::vector<int32_t> Helps() const {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < calls_.names.size(); ++i)
      if (calls_.names[i] == "HUD_ShowHelp" || calls_.names[i] == "HUD_ShowHelpFormatted") ids.push_back(calls_.first[i]);
    return ids;
  }
};

// Set n uses unlock byte n - 1 and each slot is one bit: a pair of gloves fills slots 2 and 3, so
// 0x04 + 0x08 = 0x0C. They are worn at once because both slots are empty.
TEST_F(Armor, GlovesWithNothingWornUnlockBothHandsAndAreWorn) {
  EXPECT_TRUE(ARMOR_ChangeArmor(kSet2Gloves, false, false));
  EXPECT_EQ(B().armorUnlock[1], 0x0C) << "bits 2 and 3 of the set-2 byte";
  EXPECT_EQ(B().wornArmor[2], 2);
  EXPECT_EQ(B().wornArmor[3], 2);
  EXPECT_EQ(B().wornArmor[0], 0);
  EXPECT_TRUE(ARMOR_IsPieceUnlocked(kSet2Gloves));
  EXPECT_FALSE(ARMOR_IsPieceUnlocked(kSet2Gloves + 1));
}

TEST_F(Armor, APieceOverWornArmorOnlyUnlocksAndTheLastOneAnnouncesTheSet) {
  B().wornArmor[0] = B().wornArmor[1] = 3;
  B().wornArmor[2] = B().wornArmor[3] = B().wornArmor[4] = B().wornArmor[5] = 3;
  // Slots 2 to 5 make 0x3C; the torso adds bit 0 (0x3D) and the helmet bit 1 (0x3F), so only the
  // second call completes the set.
  B().armorUnlock[0] = 0x3C;  // set 1: all but torso and helmet
  EXPECT_FALSE(ARMOR_ChangeArmor(kSet1Torso, true, true));
  EXPECT_EQ(B().wornArmor[0], 3) << "only unlocked";
  EXPECT_EQ(Helps(), std::vector<int32_t>{-56});
  EXPECT_EQ(std::string(HUD_LastHelpSpeech), "hd41_change_armor");
  calls_.names.clear(), calls_.first.clear();
  EXPECT_FALSE(ARMOR_ChangeArmor(kSet1Helmet, true, true));
  EXPECT_TRUE(ARMOR_IsSetComplete(1));
  EXPECT_EQ(calls_.Count("HUD_ClearHelpShown"), 1);
  EXPECT_EQ(Helps(), std::vector<int32_t>{-159}) << "announced without hints: no help of the set itself";
  EXPECT_NE(GS_GetFlagBit16(130, 0), 0) << "set record 1 completed";
}

// Gloves and boots count once a pair, not once a hand or foot. Helmet 5, torso 5, hands 1, feet 5
// is record 8: 3 * 0.21 + 0.05 for the pieces and 0.16 bonus, 0.84 in all. Record 0 means no
// matching set, so 2, 1, 1, 3 gives just the sum of its pieces, 0.31.
TEST_F(Armor, ProtectionOfWhatIsWorn) {
  struct Case {
    int helmet, torso, hands, feet;
    int record;
    float total;
  } cases[] = {
      {1, 7, 2, 7, 13, 0.96f},
      {5, 5, 5, 5, 5, 4 * 0.21f},
      {0, 0, 0, 0, 0, 0.0f},
      {7, 7, 7, 7, 7, 0.96f},
      {5, 5, 1, 5, 8, 0.21f * 3 + 0.05f + 0.16f},
      {2, 1, 1, 3, 0, 0.09f + 0.05f + 0.05f + 0.12f},
  };
  for (const Case& c : cases) {
    Wear(c.helmet, c.torso, c.hands, c.feet);
    EXPECT_EQ(heroObject.armorCombo, c.record) << c.helmet << c.torso << c.hands << c.feet;
    EXPECT_NEAR(ARMOR_GetTotalProtection(), c.total, 1e-6f) << c.record;
  }
  // The last case left record 0 worn, so 0.96 can only come from the record passed in.
  EXPECT_NEAR(ARMOR_GetComboProtection(13), 0.96f, 1e-6f);
}

TEST_F(Armor, AMixtureIsAnnouncedOnceFirstWithItsNameThenAsTheNext) {
  Wear(2, 1, 1, 1);
  ASSERT_EQ(heroObject.armorCombo, 10);
  ARMOR_AnnounceSet(10, 1);
  EXPECT_EQ(Helps(), std::vector<int32_t>{-136});
  EXPECT_EQ(GS_GetFlag(182, 0xFF), 10);
  ARMOR_AnnounceSet(10, 1);
  EXPECT_EQ(Helps(), std::vector<int32_t>{-136}) << "only the first completion";
  calls_.names.clear(), calls_.first.clear();
  HUD_MarkHelpShown(-136);  // the mixture's help was seen
  ARMOR_AnnounceSet(11, 1);
  EXPECT_EQ(Helps(), std::vector<int32_t>{-137});
  EXPECT_EQ(calls_.Count("HUD_ClearHelpShown"), 1);
  EXPECT_EQ(GS_GetFlag(182, 0xFF), 10) << "flag 182 keeps the first";
  // A full set shows its own help every time.
  calls_.names.clear(), calls_.first.clear();
  ARMOR_AnnounceSet(5, 1);
  ARMOR_AnnounceSet(5, 1);
  EXPECT_EQ(Helps(), (std::vector<int32_t>{-115, -115}));
}

// Forms of unknown pickups answer 28, and every function taking a piece refuses it; worn bytes of
// a damaged save above 7 read as nothing worn.
TEST_F(Armor, UnknownPiecesAndDamagedWornBytesAreRefused) {
  EXPECT_EQ(ARMOR_FindPiece(0x12345678u), 28);
  EXPECT_EQ(ARMOR_FindPiece(0xAD99C90Fu), kSet7Boots);
  // 28 is one past the last piece, and -1 shows that the refusal also holds below the range, which
  // a check of the upper bound alone on a signed number would miss.
  for (int32_t piece : {28, 200, -1}) {
    EXPECT_FALSE(ARMOR_IsPieceUnlocked(piece));
    EXPECT_EQ(ARMOR_GetPieceSet(piece), 0);
    EXPECT_EQ(ARMOR_GetPieceSetNameId(piece), 0);
    EXPECT_EQ(ARMOR_GetPieceKindNameId(piece), 0);
    ARMOR_UnlockPiece(piece);
    EXPECT_FALSE(ARMOR_ChangeArmor(piece, true, true));
  }
  for (uint8_t bits : B().armorUnlock) EXPECT_EQ(bits, 0);
  EXPECT_EQ(ARMOR_GetPieceKindNameId(kSet7Boots), 157);
  EXPECT_EQ(ARMOR_GetPieceSetNameId(kSet7Torso), 153);
  for (uint8_t& w : B().wornArmor) w = 200;
  EXPECT_EQ(ARMOR_GetWornSet(0), 0);
  // A slot out of range gives 0xFFFF, so a caller can tell it from an empty slot, which gives 0.
  EXPECT_EQ(ARMOR_GetWornSet(6), 0xFFFF);
  EXPECT_EQ(ARMOR_FindFullSet(), 0);
  EXPECT_EQ(ARMOR_GetTotalProtection(), 0.0f);
  EXPECT_EQ(ARMOR_GetWornForm(200, 0), 0u);
}

TEST_F(Armor, TableLookups) {
  EXPECT_EQ(ARMOR_GetSetColour(0), 0xFFFFFFFFu);
  EXPECT_EQ(ARMOR_GetSetColour(7), 0xFF5B2020u);
  EXPECT_EQ(ARMOR_GetSetColour(8), 0xFFFFFFFFu);
  EXPECT_EQ(ARMOR_GetPieceIcon(0, 2), 5);
  EXPECT_EQ(ARMOR_GetPieceIcon(3, 0), 4);
  EXPECT_EQ(ARMOR_GetPieceIcon(8, 0), 0xFFFF);
  EXPECT_EQ(ARMOR_GetPieceIcon(1, 4), 0xFFFF);
  // Kind counts the helmet first here, unlike the piece numbers: kind 0 maps to slot 1, and kind 3
  // to slot 4, the first foot.
  EXPECT_EQ(ARMOR_MapSlot(0), 1);
  EXPECT_EQ(ARMOR_MapSlot(3), 4);
  EXPECT_EQ(ARMOR_MapSlot(4), 0xFFFF);
  EXPECT_EQ(ARMOR_GetSet(14), nullptr);
  EXPECT_EQ(ARMOR_GetSetInfo(14), nullptr);
  EXPECT_EQ(ARMOR_GetSlotStat(8), 0.0f);
  EXPECT_FALSE(ARMOR_Equip(4, 0, false, false)) << "not unlocked";
  EXPECT_TRUE(ARMOR_Equip(0, 0, false, false)) << "nothing is always unlocked";
}

int32_t PlainInit(Moby*) { return 1; }
void PlainDestroy(Moby*) {}
void PlainUpdate(Moby*, float) {}
const MobyClass kArmorClass = {"ArmorPiece", PlainInit, PlainDestroy, PlainUpdate};

// The loadout attaches the worn mesh of each worn slot and detaches the others.
TEST_F(Armor, LoadoutAttachesTheWornMeshesAndDetachesTheRest) {
  MobyTestWorld world{8, 24, 512};
  const char* classes[6] = {"ArmorTorso", "ArmorHelmet", "ArmorLeftHand", "ArmorRightHand", "ArmorLeftFoot", "ArmorRightFoot"};
  for (const char* name : classes) {
    MobyType* t = world.AddType(&kArmorClass, 2, 0, 2);
    t->name = SIG_CalcCaseInsensitiveSignature(name);
    // The forms of all six classes are named from slot 0, and so are the expected names below: the
    // test relies on a set's form having the same name in each slot.
    t->forms[0].name = ARMOR_GetWornForm(3, 0);
    t->forms[1].name = ARMOR_GetWornForm(6, 0);
  }
  world.Install();
  Wear(3, 6, 0, 3);
  Gadwick_ApplyLoadout(&heroObject, 0, 0);
  const Signature want[6] = {ARMOR_GetWornForm(6, 0), ARMOR_GetWornForm(3, 0), 0, 0, ARMOR_GetWornForm(3, 0),
                             ARMOR_GetWornForm(3, 0)};
  for (int slot = 0; slot < 6; ++slot) {
    if (!want[slot]) {
      EXPECT_EQ(heroObject.armor[slot], nullptr) << slot;
      continue;
    }
    // Stops the test on a missing piece, since the next line reads through the pointer.
    ASSERT_NE(heroObject.armor[slot], nullptr) << slot;
    EXPECT_EQ(MOBY_GetForm(heroObject.armor[slot])->name, want[slot]) << slot;
  }
  // The helmet and both feet are still attached from the first call, so null afterwards proves a
  // detach and not merely a slot that was never filled.
  Wear(0, 6, 0, 0);
  Gadwick_ApplyLoadout(&heroObject, 0, 0);
  EXPECT_NE(heroObject.armor[0], nullptr);
  for (int slot = 1; slot < 6; ++slot) EXPECT_EQ(heroObject.armor[slot], nullptr) << slot;
}

}  // namespace
