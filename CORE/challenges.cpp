/*
 * Looks up challenge data by index and level, from constant tables for prizes and texts and from
 * game flag bytes for progress. Each such lookup first passes its own copies of the arguments
 * through CHALLENGE_Resolve, which fills in the selected challenge and this build's level or
 * refuses them. The level pair then picks the table or flag byte. Selection and challenge mark
 * share one byte, so their setters write through masks that keep each other's bits.
 */
#include "CORE/challenges.h"

#include <cstring>

#include "CORE/build_level.h"
#include "CORE/gamestate_accessors.h"
#include "SHARED/error.h"

namespace {

constexpr uint32_t kFlagWins3 = 71;   // 2 bits per challenge of levels 3/22
constexpr uint32_t kFlagWins6 = 73;   // the same for levels 6/23
constexpr uint32_t kFlagSelect = 75;  // bits 0-3 the selection, bit 7 the challenge mark
// Four records of four bytes fill flags 80 to 95, so the second run starts right behind them at
// 96.
constexpr uint32_t kFlagRecords3 = 80;
constexpr uint32_t kFlagRecords6 = 96;

constexpr uint32_t kBasePrize3[4] = {1500, 2500, 3500, 5000};
constexpr uint32_t kBasePrize6[4] = {4000, 5500, 7000, 8500};
// Indexed by the wins so far: each win halves the next prize.
constexpr float kPrizeFactor[4] = {1.0f, 0.5f, 0.25f, 0.125f};
constexpr int32_t kNameText3[4] = {432, 433, 434, 435};
constexpr int32_t kNameText6[4] = {440, 442, 444, 446};
constexpr int32_t kInfoText3[4] = {436, 437, 438, 439};
constexpr int32_t kInfoText6[4] = {441, 443, 445, 447};

bool IsPair3(uint32_t level) { return level == 3 || level == 22; }
bool IsPair6(uint32_t level) { return level == 6 || level == 23; }
bool InTable(int32_t index) { return index >= 0 && index <= 3; }

int32_t PairText(int32_t index, uint32_t level, const int32_t (&pair3)[4], const int32_t (&pair6)[4]) {
  if (!CHALLENGE_Resolve(&index, &level) || !InTable(index)) return 0;
  if (IsPair3(level)) return pair3[index];
  if (IsPair6(level)) return pair6[index];
  return 0;
}

}  // namespace

// Either pointer may be null to skip its part. The level may already be rewritten when the result
// is false. An index of 6 or more passes, so code that indexes a table must still check InTable.
bool CHALLENGE_Resolve(int32_t* index, uint32_t* level) {
  if (level) {
    // Must precede the range check, which would refuse 255.
    if (*level == CHALLENGE_THIS_LEVEL) *level = static_cast<uint32_t>(GAME_LEVEL_NUMBER);
    if (*level > 24) return false;
  }
  if (!index) return true;
  if (*index < 0) *index = CHALLENGE_GetSelected();
  return *index != 4 && *index != 5;
}

int32_t CHALLENGE_GetSelected() { return static_cast<int32_t>((GS_GetFlag(kFlagSelect, 0xFF) & 0x0Fu) % 6u); }

void CHALLENGE_Select(int32_t value) {
  // A negative value's remainder is negative too: as a byte it would set the challenge mark and
  // the bits beside it.
  if (value < 0) {
    ERR_SetContext(ERR_WARNING, "CHALLENGE_Select", "CORE/challenges", __LINE__, "");
    ERR_Report("Invalid challenge %d selected.  Keeping challenge %d.", value, CHALLENGE_GetSelected());
    return;
  }
  GS_SetFlag(kFlagSelect, static_cast<uint8_t>(value % 6), 0x0F);
}

// Only the lowest bit of value survives the cast: 3 << 7 is 0x180, stored as 0x80, while 2 would
// clear the mark.
void CHALLENGE_SetFlag(uint8_t value) { GS_SetFlag(kFlagSelect, static_cast<uint8_t>(value << 7), 0x80); }

int32_t CHALLENGE_GetWinCount(int32_t index, uint32_t level) {
  if (!CHALLENGE_Resolve(&index, &level)) return 0;
  uint32_t flag = IsPair6(level) ? kFlagWins6 : kFlagWins3;
  // Challenge 2 sits in bits 4 and 5. Masking the index keeps the shift within the byte, so index
  // 6 reads the count of challenge 2.
  uint32_t shift = 2u * (static_cast<uint32_t>(index) & 3u);
  return GS_GetFlag(flag, static_cast<uint8_t>(3u << shift)) >> shift;
}

uint32_t CHALLENGE_GetPrize(int32_t index, uint32_t level, int32_t wins) {
  if (!CHALLENGE_Resolve(&index, &level)) return 0;
  if (wins < 0) wins = CHALLENGE_GetWinCount(index, level);
  // Indexes and win counts past the four-entry tables pay nothing.
  if (!InTable(index) || wins > 3) return 0;
  uint32_t base = IsPair6(level) ? kBasePrize6[index] : kBasePrize3[index];
  // The cast drops fractions: 2500 after three wins is 312.5 and pays 312.
  return static_cast<uint32_t>(kPrizeFactor[wins] * static_cast<float>(base));
}

int32_t CHALLENGE_GetNameTextId(int32_t index, uint32_t level) { return PairText(index, level, kNameText3, kNameText6); }

int32_t CHALLENGE_GetInfoTextId(int32_t index, uint32_t level) { return PairText(index, level, kInfoText3, kInfoText6); }

uint32_t CHALLENGE_GetRecord(int32_t index, uint32_t level) {
  if (!CHALLENGE_Resolve(&index, &level)) return 0;
  // Other levels and indexes past 3 read the first record of levels 3/22.
  uint32_t flag = kFlagRecords3;
  if (InTable(index) && IsPair3(level)) flag = kFlagRecords3 + 4u * static_cast<uint32_t>(index);
  if (InTable(index) && IsPair6(level)) flag = kFlagRecords6 + 4u * static_cast<uint32_t>(index);
  uint32_t record;
  // Copied bytewise because the flags are a byte array with no promised word alignment.
  memcpy(&record, &GS_GetBlock()->flags[flag], sizeof record);
  return record;
}
