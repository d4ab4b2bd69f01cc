/*
 * Keeps track of which armor pieces are unlocked and which set each of six body slots wears, both
 * held in the game state block. A piece number is decoded into a set and one or two slots;
 * unlocking sets bits for those slots, and equipping checks the bits, stores the set and has the
 * loadout applied again. Protection, names and completed combinations are worked out from the
 * constant tables here. Sounds are null until ARMOR_LoadSounds has run.
 */
#include "CORE/Player/armor.h"

#include <initializer_list>

#include "CORE/Player/player.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "HUD/helpbox.h"
#include "HUD/locdb.h"
#include "MOBYS/Gadwick.h"
#include "SHARED/WAD/loader.h"

namespace {

// The set counts from 1. A pairedSlot of 6 means the piece covers a single slot, so it must be
// compared with 6 before it is used as a slot.
struct Piece {
  Signature form;
  int32_t slot, pairedSlot, set, kindText;
};

// The position in this table is the piece number, from which set and slot are calculated.
// Reordering entries would change what an unlocked piece is.
constexpr Signature kPieceForms[ARMOR_PIECE_COUNT] = {
    0xFBE89F1A, 0x21A8F798, 0x414C51E0, 0x5BF60793, 0x535F7CC9, 0x3EDAC315, 0x5E3E656D, 0xF341E440,
    0x4F87D775, 0xFC11E419, 0x9CF54261, 0xEF994FFC, 0xB0BD6E00, 0xDC815B13, 0xBC65FD6B, 0x10A3F689,
    0xA2A2DA73, 0x159F6421, 0x757BC259, 0x02BC42FA, 0x039F3988, 0x3F517256, 0x5FB5D42E, 0xA381A101,
    0x0D875186, 0xD8E74739, 0xB803E141, 0xAD99C90F};

// Pieces run torso, helmet, gloves, boots within each set.
Piece PieceAt(int32_t n) {
  static constexpr int32_t kSlot[4] = {0, 1, 2, 4}, kPaired[4] = {6, 6, 3, 5}, kText[4] = {154, 155, 156, 157};
  // Piece 6, for example, has remainder 2 and quotient 1: slot 2 paired with slot 3, set 2, kind
  // text 156.
  return Piece{kPieceForms[n], kSlot[n % 4], kPaired[n % 4], n / 4 + 1, kText[n % 4]};
}
bool ValidPiece(int32_t piece) { return piece >= 0 && piece < ARMOR_PIECE_COUNT; }

// This table and the next three are indexed by set number, with entry 0 standing for no armor.
constexpr int32_t kSetName[8] = {0, 147, 150, 148, 149, 151, 152, 153};
constexpr Signature kWornForm[8] = {0, 0x71B41AE5, 0x9415D8E3, 0xB8CFE103, 0x6B6C4870, 0x21995219, 0x12086F8B, 0x7BD1D581};
constexpr float kProtection[8] = {0.0f, 0.05f, 0.09f, 0.12f, 0.16f, 0.21f, 0.23f, 0.24f};
constexpr uint32_t kColour[8] = {0xFFFFFFFFu, 0xFF536AE0, 0xFF558C70, 0xFFC47AAB,
                                 0xFFEEA56A, 0xFF91928B, 0xFFFFFF89, 0xFF5B2020};

// Records 1 to 7 are the full sets under their own set numbers, and records from 8 on are mixes.
// ARMOR_FindFullSet depends on this split.
constexpr ArmorSet kSets[ARMOR_SET_RECORDS] = {
    {0, 0, 0, 0, 0.0f},    {1, 1, 1, 1, 0.08f},  {2, 2, 2, 2, 0.06f},  {3, 3, 3, 3, 0.08f}, {4, 4, 4, 4, 0.10f},
    {5, 5, 5, 5, 0.0f},    {6, 6, 6, 6, 0.0f},   {7, 7, 7, 7, 0.0f},   {5, 5, 1, 5, 0.16f}, {4, 3, 3, 4, 0.08f},
    {2, 1, 1, 1, 0.12f},   {1, 4, 2, 4, 0.18f},  {3, 6, 6, 6, 0.11f},  {1, 7, 2, 7, 0.34f}};
constexpr ArmorSetInfo kInfo[ARMOR_SET_RECORDS] = {
    {0, 0, 0},         {158, 624, -122}, {161, 625, -123}, {159, 626, -124}, {160, 627, -125},
    {162, 628, -115},  {163, 629, -127}, {164, 630, -128}, {165, 631, 0},    {166, 632, 0},
    {168, 634, 0},     {167, 633, 0},    {170, 636, 0},    {171, 637, 0}};

constexpr Signature kSoundSigs[6] = {0x238758CF, 0xD087E5ED, 0xC1901DD3, 0x2AA7A6D0, 0xC565CDEE, 0x27B9D697};
GDE_Sound* s_sounds[6];

constexpr uint32_t kSetsCompletedFlag = 130;  // 16-bit: bit n-1 once record n was completed
constexpr uint32_t kLastAnnouncedFlag = 182;  // the last record announced for the first time
constexpr int32_t kHelpSetComplete = -159, kHelpChangeArmor = -56, kHelpFirstMix = -136, kHelpNextMix = -137;

bool OutsideAltStates() { return !PLAYER_InState33Or57(&heroObject); }

}  // namespace

uint32_t ARMOR_GetSetColour(int32_t set) { return set >= 1 && set <= 7 ? kColour[set] : 0xFFFFFFFFu; }

int32_t ARMOR_GetPieceIcon(int32_t set, int32_t kind) {
  static constexpr int32_t kIcons[4] = {4, 2, 3, 1};
  if (set < 0 || set > 7 || kind < 0 || kind > 3) return 0xFFFF;
  // An empty slot shows icon 5 whatever its kind.
  return set == 0 ? 5 : kIcons[kind];
}

int32_t ARMOR_GetSetNameId(int32_t set) { return kSetName[set]; }
int32_t ARMOR_GetPieceSetNameId(int32_t piece) { return ValidPiece(piece) ? kSetName[piece / 4 + 1] : 0; }
int32_t ARMOR_GetPieceKindNameId(int32_t piece) { return ValidPiece(piece) ? PieceAt(piece).kindText : 0; }

// Kinds here begin with the helmet, so kind 0 is slot 1 and kind 1 is slot 0; piece numbers begin
// with the torso instead.
int32_t ARMOR_MapSlot(int32_t kind) {
  static constexpr int32_t kSlots[4] = {1, 0, 2, 4};
  return kind >= 0 && kind <= 3 ? kSlots[kind] : 0xFFFF;
}

int32_t ARMOR_GetWornSet(int32_t slot) {
  if (slot < 0 || slot >= 6) return 0xFFFF;
  const uint8_t worn = GS_GetBlock()->wornArmor[slot];
  // A stored value above 7 names no set and reads as no armor.
  return worn <= 7 ? worn : 0;
}

void ARMOR_UnlockPiece(int32_t piece) {
  if (!ValidPiece(piece)) return;
  const Piece p = PieceAt(piece);
  // Sets are numbered from 1 but stored from 0. Piece 6 sets bits 2 and 3 of entry 1, adding 0x0C;
  // a torso or helmet sets one bit.
  uint8_t& bits = GS_GetBlock()->armorUnlock[p.set - 1];
  bits |= uint8_t(1u << p.slot);
  if (p.pairedSlot < 6) bits |= uint8_t(1u << p.pairedSlot);
}

int32_t ARMOR_GetPieceSet(int32_t piece) { return ValidPiece(piece) ? PieceAt(piece).set : 0; }

bool ARMOR_IsUnlocked(int32_t set, int32_t slot) {
  // Set 0 is no armor and needs no unlocking, which lets ARMOR_Equip clear a slot.
  if (set == 0) return true;
  if (set < 0 || set > 7 || slot < 0 || slot >= 6) return false;
  return (GS_GetBlock()->armorUnlock[set - 1] >> slot) & 1u;
}

bool ARMOR_IsPieceUnlocked(int32_t piece) {
  if (!ValidPiece(piece)) return false;
  const Piece p = PieceAt(piece);
  return ARMOR_IsUnlocked(p.set, p.slot);
}

bool ARMOR_Equip(int32_t set, int32_t slot, bool withSound, bool hint) {
  if (!ARMOR_IsUnlocked(set, slot)) return false;
  uint8_t* worn = GS_GetBlock()->wornArmor;
  // Hands are slots 2 and 3, feet 4 and 5. Either number writes both, so a pair always wears the
  // same set; the protection sum and the mix search rely on that.
  if (slot == 2 || slot == 3) {
    worn[2] = worn[3] = uint8_t(set);
  } else if (slot == 4 || slot == 5) {
    worn[4] = worn[5] = uint8_t(set);
  } else {
    worn[slot] = uint8_t(set);
  }
  Gadwick_ApplyLoadoutGlobal(withSound, hint);
  return true;
}

// Unlocks the piece, but puts it on only if its slot is bare, so armor the player has chosen is
// never replaced. Returns true only when the piece was equipped; otherwise it is unlocked and the
// player may be told about it.
bool ARMOR_ChangeArmor(int32_t piece, bool withSound, bool hint) {
  if (!ValidPiece(piece)) return false;
  ARMOR_UnlockPiece(piece);
  const Piece p = PieceAt(piece);
  if (ARMOR_GetWornSet(p.slot) == 0) {
    bool ok = ARMOR_Equip(p.set, p.slot, withSound, hint);
    // The call stands before the && so that the paired slot is tried even if the first one failed.
    if (p.pairedSlot < 6) ok = ARMOR_Equip(p.set, p.pairedSlot, withSound, hint) && ok;
    return ok;
  }
  if (ARMOR_IsSetComplete(p.set)) {
    if (hint && OutsideAltStates()) {
      // Clearing the shown mark lets this message appear again for each further set that is
      // completed.
      HUD_ClearHelpShown(kHelpSetComplete);
      HUD_ShowHelp(nullptr, kHelpSetComplete, -1);
    }
    // A hint of 0 records the set as completed without showing the set's own help on top of the
    // message above.
    ARMOR_AnnounceSet(p.set, 0);
  } else if (hint && OutsideAltStates()) {
    HUD_ShowHelp("hd41_change_armor", kHelpChangeArmor, -1);
  }
  return false;
}

bool ARMOR_IsSetComplete(int32_t set) {
  for (int32_t slot = 0; slot < 6; ++slot)
    if (!ARMOR_IsUnlocked(set, slot)) return false;
  return true;
}

// Returns 0 both for a mixture and for no armor at all, so 0 only means that no full set is worn.
int32_t ARMOR_GetUniformSet() {
  const int32_t first = ARMOR_GetWornSet(0);
  for (int32_t slot = 1; slot < 6; ++slot)
    if (ARMOR_GetWornSet(slot) != first) return 0;
  return first;
}

float ARMOR_GetSlotStat(int32_t set) { return set >= 0 && set < 8 ? kProtection[set] : 0.0f; }

float ARMOR_GetComboBonus() {
  const ArmorSet* s = ARMOR_GetSet(heroObject.armorCombo);
  return s ? s->bonus : 0.0f;
}

float ARMOR_GetTotalProtection() {
  float total = 0.0f;
  // Slots 3 and 5 repeat 2 and 4, so each pair counts once. Set 1 worn throughout, with combo
  // record 1, gives 4 x 0.05 + 0.08 = 0.28.
  for (int32_t slot : {0, 1, 2, 4}) total += ARMOR_GetSlotStat(ARMOR_GetWornSet(slot));
  return total + ARMOR_GetComboBonus();
}

// Makes the same sum for any record, whether or not it is worn.
float ARMOR_GetComboProtection(int32_t record) {
  const ArmorSet* s = ARMOR_GetSet(record);
  if (!s) return 0.0f;
  return ARMOR_GetSlotStat(s->helmet) + ARMOR_GetSlotStat(s->torso) + ARMOR_GetSlotStat(s->hands) +
         ARMOR_GetSlotStat(s->feet) + s->bonus;
}

int32_t ARMOR_FindPiece(Signature form) {
  for (int32_t n = 0; n < ARMOR_PIECE_COUNT; ++n)
    if (kPieceForms[n] == form) return n;
  return ARMOR_NO_PIECE;
}

const ArmorSet* ARMOR_GetSet(int32_t n) { return n >= 0 && n < ARMOR_SET_RECORDS ? &kSets[n] : nullptr; }
const ArmorSetInfo* ARMOR_GetSetInfo(int32_t n) { return n >= 0 && n < ARMOR_SET_RECORDS ? &kInfo[n] : nullptr; }

void ARMOR_AnnounceSet(int32_t n, uint8_t hint) {
  const ArmorSetInfo* info = ARMOR_GetSetInfo(n);
  if (!info || n == 0) return;
  // Record n uses bit n - 1, so record 9 is bit 8, and record 0 is turned away above because it
  // has no bit. The bit is set even when no hint is wanted, so a later call no longer counts as
  // the first.
  const bool first = GS_GetFlagBit16(kSetsCompletedFlag, uint32_t(n - 1)) == 0;
  if (first) GS_SetFlagBit16(kSetsCompletedFlag, 1, uint32_t(n - 1));
  if (!hint) return;
  // A record with its own help asks for it on every call with a hint; the others are announced by
  // name, and only the first time.
  if (info->helpId != 0) {
    HUD_ShowHelp(nullptr, info->helpId, -1);
    return;
  }
  if (!first) return;
  const char* name = LOCDBAS_GetString(info->nameText);
  if (HUD_HelpWasShown(kHelpFirstMix)) {
    // This one message serves every mix after the first, so its shown mark has to be cleared
    // before it is used with a new name.
    HUD_ClearHelpShown(kHelpNextMix);
    HUD_ShowHelpFormatted(kHelpNextMix, name, -1);
  } else {
    HUD_ShowHelpFormatted(kHelpFirstMix, name, -1);
    GS_SetFlag(kLastAnnouncedFlag, uint8_t(n), 0xFF);
  }
}

void ARMOR_LoadSounds() {
  for (int32_t i = 0; i < 6; ++i) s_sounds[i] = LOADER_FixupSound(kSoundSigs[i]);
}

GDE_Sound* ARMOR_GetSound(int32_t slot) { return slot >= 0 && slot < 6 ? s_sounds[slot] : nullptr; }

int32_t ARMOR_FindFullSet() {
  // A full set's number is also its record number, so it can be returned directly.
  if (const int32_t uniform = ARMOR_GetUniformSet()) return uniform;
  // Slots 3 and 5 stand for their pairs here, which hold the same values as slots 2 and 4.
  const int32_t helmet = ARMOR_GetWornSet(1), torso = ARMOR_GetWornSet(0), hands = ARMOR_GetWornSet(3),
                feet = ARMOR_GetWornSet(5);
  // All four parts have to match a mix record; anything else gives 0, the record without a bonus.
  for (int32_t n = 8; n < ARMOR_SET_RECORDS; ++n) {
    const ArmorSet& s = kSets[n];
    if (s.helmet == helmet && s.torso == torso && s.hands == hands && s.feet == feet) return n;
  }
  return 0;
}

// The second argument is ignored: the form depends on the set alone.
Signature ARMOR_GetWornForm(uint8_t set, int32_t) { return set <= 7 ? kWornForm[set] : 0; }
