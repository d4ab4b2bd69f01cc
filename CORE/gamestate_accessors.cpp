/*
 * Reads and changes the persistent game state held in the block that GS_Attach installs. Nearly
 * every function reaches it through Block(), which dereferences the attached pointer unchecked, so
 * the block must be attached first. Flags sit at the bottom: mission counter, titanium bolts,
 * challenge stages and the save lock are all bytes of the same flag area, reached by fixed
 * numbers. A little state lives outside the block in s_gs, such as the volume countdown and the
 * working level record, and an ordinary attach neither clears nor fills it. Weapon states and
 * level records are copied in and out explicitly, so a change to a copy reaches the block only
 * through the matching store call.
 */
#include "CORE/gamestate_accessors.h"

#include <cstring>
#include <initializer_list>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/level_backup.h"
#include "ENGINE/sound/sound.h"
#include "HUD/helpbox.h"
#include "HUD/panels.h"
#include "SHARED/error.h"

namespace {

// Lives beside the block, so it is not part of the block's data and survives the clearing in
// GS_Attach.
struct AccessorState {
  int32_t volumeRestoreCountdown = 0;
  int32_t travelLevel = -1;
  int resetInPlayPending = 0;
  uint32_t levelRecordCopy[GS_LEVEL_RECORD_WORDS] = {};
  uint8_t* levelEntryExitRequest = nullptr;  // never registered by the game
};
AccessorState s_gs;

constexpr uint32_t kHeroLevelCount = 71;
// These are counts, not highest levels: 46 gives levels 0 to 45, and 71 gives 0 to 70.
constexpr uint32_t kUsableHeroLevels[2] = {46, 71};  // normal game, any challenge mode

// Level 2 needs 75 * 4 + 1725 * 2 = 3750 experience and gives 7 health.
constexpr GS_HeroLevel MakeHeroLevel(int32_t n) { return {n, 75 * n * n + 1725 * n, n + 5}; }

struct HeroLevelTable {
  GS_HeroLevel records[kHeroLevelCount];
  constexpr HeroLevelTable() : records() {
    for (uint32_t n = 0; n < kHeroLevelCount; ++n) records[n] = MakeHeroLevel(static_cast<int32_t>(n));
  }
};
constexpr HeroLevelTable kHeroLevels;

constexpr uint8_t kTitaniumBoltTotals[10] = {2, 2, 3, 1, 3, 1, 3, 2, 2, 1};  // levels 1 to 10
// Indexed by stage: the kills that end it. Entry 0 is 0, so a stage of 0 ends with the first kill.
constexpr uint8_t kChallengeStageTargets[12] = {0, 1, 1, 2, 3, 3, 5, 5, 6, 6, 8, 10};

constexpr uint8_t kLevelVisited = 0x1;
constexpr uint8_t kLevelDone = 0x2;

GameStateBlock& Block() { return *GS_GetBlock(); }

// Maps the stored 0 to 255 onto 0 to 1 before scaling. The stored volumes stay unchanged, which is
// what lets GS_ApplyVolumes restore them later.
void ApplyVolumesTimes(float factor) {
  const GameStateBlock& b = Block();
  SND_SetListenerParam(static_cast<float>(b.effectsVolume) / 255.0f * factor);
  SND_SetMusicVolume(static_cast<float>(b.musicVolume) / 255.0f * factor);
}

uint32_t UsableHeroLevels() {
  uint32_t challenge = GS_GetChallengeLevel();
  return kUsableHeroLevels[challenge < 1 ? challenge : 1];
}

// The flag byte that holds the titanium bolt bit of (level, bolt), or null when either number is
// out of range; *bit receives the bit number.
uint8_t* TitaniumBoltByte(uint32_t level, uint32_t bolt, uint32_t* bit) {
  // Rejecting bad numbers here keeps the byte index below within five bytes. *bit is left unset in
  // that case, so callers test the pointer first.
  if (level < 1 || level > 10 || bolt < 1 || bolt > 4) return nullptr;
  *bit = (level & 1) ? bolt - 1 : bolt + 3;
  // Two levels share a byte, the odd one in the low nibble. Level 7, bolt 2 is bit 1 of flag 132 +
  // 3 = 135; level 8, bolt 2 is bit 5 of the same byte.
  return &Block().flags[GS_FLAG_TITANIUM_BITS + (level - 1) / 2];
}

}  // namespace

// ---- Game flags

uint8_t GS_GetFlag(uint32_t n, uint8_t mask) {
  if (n >= GS_FLAG_COUNT) return 0;
  return Block().flags[n] & mask;
}

// Bits outside the mask keep their old state, provided value has none of them set, because value
// itself is not masked. With byte 0xF0, value 0x05 and mask 0x0F the result is 0xF5.
void GS_SetFlag(uint32_t n, uint8_t value, uint8_t mask) {
  if (n >= GS_FLAG_COUNT) return;
  uint8_t& byte = Block().flags[n];
  byte = static_cast<uint8_t>(value | (byte & ~mask));
}

// The answer is the bit in its place, not 0 or 1: bit 3 gives 8 when set. Test it against zero.
uint8_t GS_GetFlagBit(uint32_t n, uint32_t bit) {
  if (bit > 7) return 0;
  return GS_GetFlag(n, static_cast<uint8_t>(1u << bit));
}

void GS_SetFlagBit(uint32_t n, uint32_t value, uint32_t bit) {
  if (bit > 7) return;
  GS_SetFlag(n, static_cast<uint8_t>((value & 1u) << bit), static_cast<uint8_t>(1u << bit));
}

// The low byte comes first, matching GS_SetFlagBit16. The last flag number is refused because its
// second byte would lie past the area. Bit 9 gives 0x200 when set.
uint16_t GS_GetFlagBit16(uint32_t n, uint32_t bit) {
  if (bit > 15 || n >= GS_FLAG_COUNT - 1) return 0;
  const uint8_t* f = &Block().flags[n];
  uint16_t half = static_cast<uint16_t>(f[0] | (f[1] << 8));
  return static_cast<uint16_t>(half & (1u << bit));
}

void GS_SetFlagBit16(uint32_t n, uint32_t value, uint32_t bit) {
  if (bit > 15 || n >= GS_FLAG_COUNT - 1) return;
  // Bit 9 becomes bit 1 of byte n + 1.
  GS_SetFlagBit(n + bit / 8, value, bit % 8);
}

// ---- Levels

int GS_AddLevelToOrder(uint32_t level) {
  GameStateBlock& b = Block();
  // A full list and a level already listed both give 0. The level is stored as one byte and its
  // range is not checked here; GS_MarkLevelVisited does that before calling.
  if (b.levelOrderCount >= GS_LEVEL_COUNT) return 0;
  for (uint32_t i = 0; i < b.levelOrderCount; ++i)
    if (b.levelOrder[i] == static_cast<uint8_t>(level)) return 0;
  b.levelOrder[b.levelOrderCount++] = static_cast<uint8_t>(level);
  return 1;
}

// Returns 1 only on the first visit, since a level already in the order list ends the call early.
// The range test must come first, or a bad number would be appended to the list.
int GS_MarkLevelVisited(uint32_t level) {
  if (level >= GS_LEVEL_COUNT || !GS_AddLevelToOrder(level)) return 0;
  Block().levelBytes[level] |= kLevelVisited;
  return 1;
}

int GS_IsLevelVisited(uint32_t level) {
  if (level >= GS_LEVEL_COUNT) return 0;
  return Block().levelBytes[level] & kLevelVisited ? 1 : 0;
}

// Changes only the done bit, so the visited bit in the same byte survives. The result tells
// whether the level is in range, not whether the bit changed.
int GS_SetLevelDone(uint32_t level, int on) {
  if (level >= GS_LEVEL_COUNT) return 0;
  uint8_t& byte = Block().levelBytes[level];
  byte = on ? (byte | kLevelDone) : (byte & ~kLevelDone);
  return 1;
}

int GS_IsLevelDone(uint32_t level) {
  if (level >= GS_LEVEL_COUNT) return 0;
  return Block().levelBytes[level] & kLevelDone ? 1 : 0;
}

// Looks at levels 10 down to 1. The answer 1 means either that level 1 is the highest done or that
// none is.
int GS_GetHighestDoneLevel() {
  for (uint32_t level = 10; level >= 1; --level)
    if (GS_IsLevelDone(level)) return static_cast<int>(level);
  return 1;
}

// ---- Vendor list and quick select

int GS_AddVendorWeapon(int32_t id) {
  GameStateBlock& b = Block();
  if (b.vendorCount >= GS_VENDOR_MAX) return 0;
  // Searches the whole array, not just the first vendorCount entries, so a value left in an unused
  // slot counts as listed too.
  for (int32_t listed : b.vendorList)
    if (listed == id) return 0;
  b.vendorList[b.vendorCount++] = id;
  return 1;
}

int GS_RemoveVendorWeapon(int32_t id) {
  GameStateBlock& b = Block();
  // The count comes from the block, so it is capped to the array size before it bounds the loops.
  uint32_t count = b.vendorCount < GS_VENDOR_SLOTS ? b.vendorCount : GS_VENDOR_SLOTS;
  for (uint32_t i = 0; i < count; ++i) {
    if (b.vendorList[i] != id) continue;
    // Closes the gap so the order is kept and the used entries stay contiguous. Removing 8 from 5,
    // 8, 9 leaves 5, 9, -1 with a count of 2.
    for (uint32_t j = i; j + 1 < count; ++j) b.vendorList[j] = b.vendorList[j + 1];
    b.vendorCount = count - 1;
    b.vendorList[b.vendorCount] = -1;
    return 1;
  }
  return 0;
}

// A slot value of 0 means empty. The duplicate search runs over all slots before any is filled,
// because removal can leave holes in front of an entry. Only a lack of free slots shows the help
// text; the other refusals are silent.
int GS_AddQuickSelect(int32_t id) {
  if (WEAPON_GetIfKind3(static_cast<uint32_t>(id), -1)) return 0;
  int32_t* slots = Block().quickSelect;
  for (uint32_t i = 0; i < GS_QUICK_SELECT_SLOTS; ++i)
    if (slots[i] == id) return 0;
  for (uint32_t i = 0; i < GS_QUICK_SELECT_SLOTS; ++i) {
    if (slots[i] == 0) {
      slots[i] = id;
      return 1;
    }
  }
  HUD_ShowHelp("ht_quick_select_full", -52, -1);
  return 0;
}

// Gives the block's own array, so writes through the pointer change the game state directly.
int32_t* GS_GetQuickSelect() { return Block().quickSelect; }

int GS_RemoveQuickSelect(int32_t id) {
  int32_t* slots = Block().quickSelect;
  for (uint32_t i = 0; i < GS_QUICK_SELECT_SLOTS; ++i) {
    if (slots[i] == id) {
      // Empties the slot in place; unlike the vendor list, the other entries keep their positions.
      slots[i] = 0;
      return 1;
    }
  }
  return 0;
}

// ---- Volumes

void GS_ApplyVolumes() { ApplyVolumesTimes(1.0f); }

void GS_RefreshVolumes() { GS_ApplyVolumes(); }

// The scaled volume holds until the fifth GS_VolumeRestoreTick afterwards, which applies the
// stored volumes again. Another call before then starts the count anew.
void GS_ApplyVolumesScaled(float factor) {
  ApplyVolumesTimes(factor);
  s_gs.volumeRestoreCountdown = 5;
}

// Does not arm the countdown, so the scale stays until something else sets the effects volume.
void GS_ApplyEffectsVolumeScaled(float factor) {
  SND_SetListenerParam(static_cast<float>(Block().effectsVolume) / 255.0f * factor);
}

void GS_VolumeRestoreTick() {
  if (s_gs.volumeRestoreCountdown <= 0) return;
  // Acts only on the step from 1 to 0, so an idle countdown costs no sound calls.
  if (--s_gs.volumeRestoreCountdown == 0) GS_ApplyVolumes();
}

void GS_ClampVolumes() {
  GameStateBlock& b = Block();
  for (int32_t* v : {&b.musicVolume, &b.effectsVolume}) *v = *v < 0 ? 0 : (*v > 255 ? 255 : *v);
}

void GS_ClampVolumesAfterEdit() { GS_ClampVolumes(); }
void GS_ClampVolumesOnReset() { GS_ClampVolumes(); }

int GS_MissionCounterDone() { return GS_GetFlag(GS_FLAG_MISSION_COUNTER, 0xFF) >= 5 ? 1 : 0; }

// ---- Destination

void GS_SetDestinationLevel(int32_t level) { Block().destinationLevel = level > 0 ? level : -1; }

int32_t GS_GetDestinationLevel() {
  const GameStateBlock& b = Block();
  return b.destinationLevel > 0 ? b.destinationLevel : b.currentLevel;
}

// ---- Level switches

int GS_SetLevelSwitch(uint32_t level, uint32_t key, uint8_t value) {
  if (level >= GS_LEVEL_COUNT) return 0;
  GS_LevelSwitch* free = nullptr;
  // A key of 0 marks a free record. The loop must see all four records before using a free one,
  // since the key may sit behind a hole. With keys 7, 0, 0, 3, a new key 9 takes the third record,
  // the last free one.
  for (GS_LevelSwitch& rec : Block().levelSwitches[level]) {
    if (rec.key == key) {
      rec.value = value;
      return 1;
    }
    if (rec.key == 0) free = &rec;
  }
  if (!free) return 0;
  free->key = key;
  free->value = value;
  return 1;
}

int32_t GS_GetLevelSwitch(uint32_t level, uint32_t key) {
  if (level >= GS_LEVEL_COUNT) return -1;
  for (const GS_LevelSwitch& rec : Block().levelSwitches[level])
    if (rec.key == key) return rec.value;
  return -1;
}

// ---- Experience and hero levels

int GS_AddExperience(int32_t amount) {
  // Experience stops at the end of the usable levels. The unsigned comparison also refuses a
  // negative hero level.
  if (static_cast<uint32_t>(PLAYER_GetHeroLevel()) >= UsableHeroLevels()) return 0;
  Block().heroExperience += amount;
  HUD_ShowWeaponPanel(90);
  return 1;
}

// Finds the last usable record whose requirement is met. Levels 1 and 2 need 1800 and 3750, so
// 2000 gives level 1. Experience beyond the table gives the last usable record, and anything below
// 1800 gives record 0.
const GS_HeroLevel* GS_FindHeroLevelByExp(int32_t experience) {
  uint32_t n = UsableHeroLevels();
  for (uint32_t i = 0; i + 1 < n; ++i)
    if (kHeroLevels.records[i + 1].experience > experience) return &kHeroLevels.records[i];
  return &kHeroLevels.records[n - 1];
}

const GS_HeroLevel* GS_GetHeroLevelRecord(uint32_t n) {
  return n < UsableHeroLevels() ? &kHeroLevels.records[n] : nullptr;
}

// ---- Weapon states

void GS_StoreWeaponState() {
  for (uint32_t id = 0; id < GS_WEAPON_COUNT; ++id) {
    const WeaponInfo* w = WEAPON_GetInfo(id, -1);
    if (!w) continue;
    GS_WeaponState& s = Block().weaponStates[id];
    s.level = w->level;
    s.ammo = w->ammo;
    s.experience = w->experience;
    memcpy(s.modInstalled, w->modInstalled, sizeof s.modInstalled);
    memcpy(s.modMarks, w->modOffered, sizeof s.modMarks);
    s.owned = w->owned;
  }
}

void GS_LoadWeaponState() {
  for (uint32_t id = 0; id < GS_WEAPON_COUNT; ++id) {
    WeaponInfo* w = WEAPON_GetInfo(id, -1);
    if (!w) continue;
    const GS_WeaponState& s = Block().weaponStates[id];
    w->level = s.level;
    w->ammo = s.ammo;
    w->experience = s.experience;
    memcpy(w->modInstalled, s.modInstalled, sizeof s.modInstalled);
    memcpy(w->modOffered, s.modMarks, sizeof s.modMarks);
    w->owned = s.owned;
  }
}

GS_WeaponState* GS_GetWeaponState(uint32_t id) {
  return id < GS_WEAPON_COUNT ? &Block().weaponStates[id] : nullptr;
}

uint32_t GS_GetParkedLevelUpWeapon() {
  uint32_t id = GS_GetFlag(GS_FLAG_PARKED_LEVEL_UP, 0xFF);
  return id < GS_WEAPON_COUNT ? id : 0;
}

// ---- Death counter

void GS_CountHeroDeath() {
  uint8_t& count = Block().deathCount;
  // Stops at 12, which bounds how far GS_DecayDeathCount has to bring it down.
  if (count < 12) ++count;
}

void GS_DecayDeathCount() {
  uint8_t& count = Block().deathCount;
  // Takes off 4 and rounds down to a multiple of 4: 12 becomes 8, 11 becomes 4, and anything below
  // 8 becomes 0.
  count = count < 8 ? 0 : static_cast<uint8_t>((count - 4) & ~3u);
}

// ---- Challenge mode

int GS_IsSaveDisabled() { return GS_GetFlag(GS_FLAG_SAVE_DISABLED, 0xFF) != 0 ? 1 : 0; }

// The save lock hides challenge mode here, but not in GS_GetChallengeLevel, which reads the stored
// mode alone. The usable hero levels follow the latter.
int GS_IsChallengeMode() { return !GS_IsSaveDisabled() && Block().challengeMode != 0 ? 1 : 0; }

uint32_t GS_GetChallengeLevel() {
  uint32_t mode = Block().challengeMode;
  return mode < 3 ? mode : 3;
}

void GS_ResetChallengeStage() {
  GS_SetFlag(GS_FLAG_CHALLENGE_STAGE, 1, 0xFF);
  GS_SetFlag(GS_FLAG_CHALLENGE_KILLS, 0, 0xFF);
}

void GS_CountChallengeKill() {
  if (!GS_IsChallengeMode()) return;
  uint32_t stage = GS_GetFlag(GS_FLAG_CHALLENGE_STAGE, 0xFF);
  uint32_t kills = GS_GetFlag(GS_FLAG_CHALLENGE_KILLS, 0xFF);
  // The kill that reaches the target is not stored; it moves the stage on and zeroes the count.
  // Stage 4 has a target of 3, so two kills are counted and the third starts stage 5. Past stage
  // 11 there is no target, and testing that first keeps the table index in range.
  if (stage > 11 || kills + 1 < kChallengeStageTargets[stage]) {
    GS_SetFlag(GS_FLAG_CHALLENGE_KILLS, static_cast<uint8_t>(kills + 1), 0xFF);
  } else {
    GS_SetFlag(GS_FLAG_CHALLENGE_STAGE, static_cast<uint8_t>(stage + 1), 0xFF);
    GS_SetFlag(GS_FLAG_CHALLENGE_KILLS, 0, 0xFF);
  }
}

// Outside challenge mode the answer is 1, whatever stage is stored.
uint32_t GS_GetChallengeStage() {
  return GS_IsChallengeMode() ? GS_GetFlag(GS_FLAG_CHALLENGE_STAGE, 0xFF) : 1;
}

// ---- Titanium bolts

uint32_t GS_GetTitaniumBoltTotal(uint32_t level) {
  return level >= 1 && level <= 10 ? kTitaniumBoltTotals[level - 1] : 0;
}

uint32_t GS_CountTitaniumBoltsFound(uint32_t level) {
  uint32_t found = 0;
  // Only bolts up to the level's total are counted; a level outside 1 to 10 has a total of 0 and
  // the loop never runs.
  for (uint32_t bolt = 1; bolt <= GS_GetTitaniumBoltTotal(level); ++bolt) found += GS_IsTitaniumBoltFound(level, bolt);
  return found;
}

// Sets the found bit and raises the balance. Call it once per bolt, as the balance goes up even
// when the bit is already set.
void GS_CollectTitaniumBolt(uint32_t level, uint32_t bolt) {
  uint32_t bit;
  uint8_t* byte = TitaniumBoltByte(level, bolt, &bit);
  if (!byte) return;
  *byte |= static_cast<uint8_t>(1u << bit);
  ++Block().flags[GS_FLAG_TITANIUM_BALANCE];
}

int GS_IsTitaniumBoltFound(uint32_t level, uint32_t bolt) {
  uint32_t bit;
  const uint8_t* byte = TitaniumBoltByte(level, bolt, &bit);
  // The null test comes first because bit has no value when the numbers were out of range.
  return byte && (*byte >> bit) & 1u ? 1 : 0;
}

uint32_t GS_GetTitaniumBolts() { return GS_GetFlag(GS_FLAG_TITANIUM_BALANCE, 0xFF); }

// Spending lowers only the balance; the found bits stay, so a bought item does not make bolts
// collectable again. The comparison comes before the subtraction, which would otherwise wrap below
// zero.
int GS_SpendTitaniumBolts(uint32_t price) {
  uint32_t balance = GS_GetTitaniumBolts();
  if (balance < price) return 0;
  GS_SetFlag(GS_FLAG_TITANIUM_BALANCE, static_cast<uint8_t>(balance - price), 0xFF);
  return 1;
}

// ---- Level records

void GS_LoadLevelRecord(uint32_t level) {
  if (level >= GS_LEVEL_RECORD_COUNT) return;
  memcpy(s_gs.levelRecordCopy, Block().levelRecords[level], sizeof s_gs.levelRecordCopy);
}

void GS_StoreLevelRecord(uint32_t level) {
  if (level >= GS_LEVEL_RECORD_COUNT) return;
  memcpy(Block().levelRecords[level], s_gs.levelRecordCopy, sizeof s_gs.levelRecordCopy);
}

uint32_t* GS_GetLevelRecordCopy() { return s_gs.levelRecordCopy; }

void GS_SetTravelLevel(int32_t level) { s_gs.travelLevel = level; }
int32_t GS_GetTravelLevel() { return s_gs.travelLevel; }

uint32_t GS_GetLanguage() { return GS_GetBlock() ? GS_GetBlock()->language : 0; }
uint32_t GS_GetPlaythroughs() { return GS_GetBlock() ? GS_GetBlock()->playthroughs : 0; }
bool GS_IsArmorHidden() { return GS_GetBlock() && GS_GetBlock()->armorHidden != 0; }

int32_t GS_GetCurrentLevel() { return Block().currentLevel; }
void GS_SetLevelLeft(int32_t level) { Block().levelLeft = level; }
// Only the valid byte is cleared; the stored matrices remain.
void GS_ClearContinuePoint() { Block().continueValid = 0; }
void GS_CountPlayFrame() { ++Block().framesPlayed; }

// ---- Reset in play

void GS_ResetInPlay() {
  GameStateBlock& b = Block();
  // Set before GS_Attach, because the weapon set-up that takes this mark runs inside that call.
  s_gs.resetInPlayPending = 1;
  // The span from option2 up to keptText is 56 bytes and includes the volumes and the language.
  // The forced attach overwrites it with defaults, so it is saved before and put back after.
  uint8_t options[offsetof(GameStateBlock, keptText) - offsetof(GameStateBlock, option2)];
  memcpy(options, &b.option2, sizeof options);
  GS_Attach(&b, 1);
  memcpy(&b.option2, options, sizeof options);
  // Must follow GS_Attach, whose clearing would wipe the flag.
  GS_SetFlag(GS_FLAG_SAVE_DISABLED, 255, 0xFF);
}

int GS_IsResetInPlayPending() { return s_gs.resetInPlayPending; }
void GS_ClearResetInPlayPending() { s_gs.resetInPlayPending = 0; }

int GS_StoreSlotSummary(uint32_t slot, const GameStateBlock* block) {
  GameStateAuxBlock* aux = GS_GetAuxBlock();
  // All three conditions are tested before anything is written, so a failed call leaves the
  // summaries as they were.
  if (slot >= GS_SLOT_SUMMARY_COUNT || !block || !aux) return 0;
  GS_SlotSummary& s = aux->slots[slot];
  s.cameraYawScale = block->cameraYawScale;
  s.cameraSwing = block->cameraSwing;
  s.option15 = block->option15;
  s.musicVolume = block->musicVolume;
  s.effectsVolume = block->effectsVolume;
  return 1;
}

// ---- Assist scales

float GS_AssistSpeedScale() {
  switch (GS_GetAssistLevel()) {
    case 1: return 0.9f;
    case 2: return 0.8f;
    case 3: return 0.7f;
    default: return 1.0f;
  }
}

float GS_AssistDelayScale() {
  switch (GS_GetAssistLevel()) {
    case 1: return 1.1f;
    case 2: return 1.2f;
    case 3: return 1.3f;
    default: return 1.0f;
  }
}

// ---- 16-byte block operations

void GS_ZeroVec4(void* dst, uint32_t n) { memset(dst, 0, n * 16u); }

// Uses memmove, so the two ranges may overlap.
void GS_CopyVec4(void* dst, const void* src, uint32_t n) { memmove(dst, src, n * 16u); }

// Repeats the 16 bytes at value n times. The value must lie outside the filled range, since memcpy
// does not allow overlap.
void GS_FillVec4(void* dst, const void* value, uint32_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  for (uint32_t i = 0; i < n; ++i) memcpy(out + i * 16u, value, 16);
}

// ---- Level entry and exit animations

static int StartLevelEntryExitAnimation(uint8_t request, const char* function, int line) {
  // A registered request byte would receive 1 for entry or 2 for exit. With none, the call warns
  // and returns 0, naming the wrapper and its line.
  if (s_gs.levelEntryExitRequest) {
    *s_gs.levelEntryExitRequest = request;
    return 1;
  }
  ERR_SetContext(ERR_WARNING, function, "CORE/gamestate", line, "");
  ERR_Report("WARNING! g_levelEntryExitAnimation not set during call to %s", function);
  return 0;
}

int StartLevelEntryAnimation() { return StartLevelEntryExitAnimation(1, "StartLevelEntryAnimation", __LINE__); }
int StartLevelExitAnimation() { return StartLevelEntryExitAnimation(2, "StartLevelExitAnimation", __LINE__); }
