// Small functions through which the game reads and changes the persistent game state.
// All of them expect the block to be attached (GS_Attach), except GS_GetLanguage.
// Numbers that come from the block itself or from level data (levels, flag numbers, bolt ids) are
// checked, and an out-of-range number gives the neutral answer (0, -1 or null) and changes nothing.
#pragma once
#include <cstdint>

#include "CORE/gamestate_block.h"

// Flag numbers with a meaning of their own.
constexpr uint32_t GS_FLAG_MISSION_COUNTER = 27;
constexpr uint32_t GS_FLAG_TITANIUM_BITS = 132;     // 132 to 136, a nibble per level
constexpr uint32_t GS_FLAG_TITANIUM_BALANCE = 137;
constexpr uint32_t GS_FLAG_PARKED_LEVEL_UP = 144;
constexpr uint32_t GS_FLAG_SAVE_DISABLED = 146;
constexpr uint32_t GS_FLAG_CHALLENGE_STAGE = 158;
constexpr uint32_t GS_FLAG_CHALLENGE_KILLS = 159;

// Game flags: byte n of the flag area; a 16-bit flag n is the halfword at byte n.
uint8_t GS_GetFlag(uint32_t n, uint8_t mask);
void GS_SetFlag(uint32_t n, uint8_t value, uint8_t mask);  // byte = value | (byte & ~mask)
uint8_t GS_GetFlagBit(uint32_t n, uint32_t bit);            // byte & (1 << bit)
void GS_SetFlagBit(uint32_t n, uint32_t value, uint32_t bit);
uint16_t GS_GetFlagBit16(uint32_t n, uint32_t bit);
void GS_SetFlagBit16(uint32_t n, uint32_t value, uint32_t bit);

// Levels 0 to 99: visited and done bits, and the order of first visits.
int GS_AddLevelToOrder(uint32_t level);
int GS_MarkLevelVisited(uint32_t level);
int GS_IsLevelVisited(uint32_t level);
int GS_SetLevelDone(uint32_t level, int on);
int GS_IsLevelDone(uint32_t level);
int GS_GetHighestDoneLevel();

// The vendor's weapon list and the quick-select slots.
int GS_AddVendorWeapon(int32_t id);
int GS_RemoveVendorWeapon(int32_t id);
int GS_AddQuickSelect(int32_t id);
int32_t* GS_GetQuickSelect();
int GS_RemoveQuickSelect(int32_t id);

// Volumes (option words 6 and 7, 0 to 255).
void GS_ApplyVolumes();
void GS_RefreshVolumes();
void GS_ApplyVolumesScaled(float factor);  // also arms the 5-frame restore countdown
void GS_ApplyEffectsVolumeScaled(float factor);
void GS_VolumeRestoreTick();               // once per frame
void GS_ClampVolumes();
void GS_ClampVolumesAfterEdit();
void GS_ClampVolumesOnReset();

int GS_MissionCounterDone();

void GS_SetDestinationLevel(int32_t level);
int32_t GS_GetDestinationLevel();

// Level switches: four (key, value) records per level 0 to 99.
int GS_SetLevelSwitch(uint32_t level, uint32_t key, uint8_t value);
int32_t GS_GetLevelSwitch(uint32_t level, uint32_t key);  // -1 when absent

// Hero experience and levels.
struct GS_HeroLevel {
  int32_t level;
  int32_t experience;  // needed: 75 n^2 + 1725 n
  int32_t health;      // n + 5
};
static_assert(sizeof(GS_HeroLevel) == 12);
int GS_AddExperience(int32_t amount);
const GS_HeroLevel* GS_FindHeroLevelByExp(int32_t experience);
const GS_HeroLevel* GS_GetHeroLevelRecord(uint32_t n);

// Weapon states: copies between the weapon records and the block.
void GS_StoreWeaponState();
void GS_LoadWeaponState();
GS_WeaponState* GS_GetWeaponState(uint32_t id);  // null past weapon 24
// The weapon whose level-up the last level exit parked in flag 144; 0 when none or not a weapon id.
uint32_t GS_GetParkedLevelUpWeapon();

// The hero's death counter.
void GS_CountHeroDeath();
void GS_DecayDeathCount();

// Challenge mode and its stages.
int GS_IsSaveDisabled();
int GS_IsChallengeMode();
uint32_t GS_GetChallengeLevel();  // 0 to 3
void GS_ResetChallengeStage();
void GS_CountChallengeKill();
uint32_t GS_GetChallengeStage();

// Titanium bolts of levels 1 to 10 (bolts 1 to 4) and their balance.
uint32_t GS_GetTitaniumBoltTotal(uint32_t level);
uint32_t GS_CountTitaniumBoltsFound(uint32_t level);
void GS_CollectTitaniumBolt(uint32_t level, uint32_t bolt);
int GS_IsTitaniumBoltFound(uint32_t level, uint32_t bolt);
uint32_t GS_GetTitaniumBolts();
int GS_SpendTitaniumBolts(uint32_t price);

// The level's working copy of its 13-word level record (levels 0 to 24).
void GS_LoadLevelRecord(uint32_t level);
void GS_StoreLevelRecord(uint32_t level);
uint32_t* GS_GetLevelRecordCopy();

// The level picked on the planet screen (-1 until one is picked).
void GS_SetTravelLevel(int32_t level);
int32_t GS_GetTravelLevel();

uint32_t GS_GetLanguage();  // 0 without a block
// How many times the game was completed (word 537; 0 in a new game and without a block).
uint32_t GS_GetPlaythroughs();
// The armor-hide byte; false without a block.
bool GS_IsArmorHidden();

// Words of the block that the level flow reads and writes.
int32_t GS_GetCurrentLevel();
void GS_SetLevelLeft(int32_t level);
void GS_ClearContinuePoint();  // the continue point's valid byte
void GS_CountPlayFrame();      // frames played + 1, once per frame of play

// The reset-game toggle: a new game that keeps the options and cannot be saved.
void GS_ResetInPlay();
// Set by GS_ResetInPlay; the weapons' new-game set-up takes it to reload the cleared records.
int GS_IsResetInPlayPending();
void GS_ClearResetInPlayPending();

int GS_StoreSlotSummary(uint32_t slot, const GameStateBlock* block);

// Scales of enemy shot speeds and waiting times by the assist level.
float GS_AssistSpeedScale();
float GS_AssistDelayScale();

// Block operations on n 16-byte blocks (16-byte aligned); a count of 0 does nothing.
void GS_ZeroVec4(void* dst, uint32_t n);
void GS_CopyVec4(void* dst, const void* src, uint32_t n);
void GS_FillVec4(void* dst, const void* value, uint32_t n);

// Level entry and exit animation requests; no animation object is ever registered, so both
// report and return 0.
int StartLevelEntryAnimation();
int StartLevelExitAnimation();
