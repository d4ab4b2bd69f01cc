// The hero's weapons: one record per weapon id 0 to 24 (weapons, gadgets and items), their level
// and mod records, and the rules on ammunition, experience, mods and the weapon texts.
// Every lookup takes a player slot; only slot -1 (the one hero) has records.
#pragma once
#include <cstdint>

#include "SHARED/signature.h"

struct Player;

constexpr uint32_t WEAPON_COUNT = 25;
constexpr uint32_t WEAPON_MOD_COUNT = 43;
constexpr int32_t WEAPON_TEXT_SIZE = 256;  // a text buffer without a stated size: 255 and the terminator

// One weapon level, constant data.
struct WeaponLevel {
  Signature mobyClass;
  Signature mobyForm;
  float holdScale;
  uint32_t holdScaleOn;
  int32_t nameText;
  int32_t descriptionText;
  int32_t icon;
  int32_t price;
  uint32_t experienceToNext;
  int32_t holdKind;
  int32_t ammoNameOne;
  int32_t ammoNameMany;
  int32_t levelText;
  int32_t ammoPrice;
  int32_t maxAmmo;
  int32_t ammoPerPickup;
  Signature ammoPickupForm;
  Signature ammoPickupAltForm;
  Signature previewClass;
  Signature previewForm;
};
static_assert(sizeof(WeaponLevel) == 80);

// One weapon mod, constant data.
struct WeaponMod {
  int32_t modNumber;
  int32_t upgradedModNumber;
  int32_t nameText;
  int32_t descriptionText;
  int32_t icon;
  uint32_t colour;  // 0xAABBGGRR
  int32_t price;
};
static_assert(sizeof(WeaponMod) == 28);

// The record of one weapon id: constant description and live state.
struct WeaponInfo {
  const char* name;
  int32_t kind;  // 0 none, 1 gadget, 2 weapon with levels, 3 item
  float clearance;
  float upgradedClearance;
  const WeaponLevel* levels[8];
  const WeaponMod* mods[3];
  int32_t level;            // +60
  int32_t ammo;             // +64
  uint32_t experience;      // +68
  int32_t introLevel;
  uint8_t modInstalled[3];  // +76
  uint8_t modOffered[3];    // +79
  uint8_t pad[2];
  int32_t owned;            // +84: 0 not owned, 1 owned, 2 owned but withheld
};
static_assert(sizeof(WeaponInfo) == 88);

// ---- Records
WeaponInfo* WEAPON_GetInfo(uint32_t id, int32_t slot);
const WeaponLevel* WEAPON_GetLevelInfo(uint32_t id, int32_t slot);
const WeaponLevel* WEAPON_GetLevelStats(uint32_t id, int32_t level, int32_t slot);
int32_t WEAPON_GetLevel(uint32_t id, int32_t slot);
int WEAPON_SetLevel(uint32_t id, uint32_t level, int32_t slot);
WeaponInfo* WEAPON_GetLevelledInfo(uint32_t id, int32_t slot);
WeaponInfo* WEAPON_GetIfKind3(uint32_t id, int32_t slot);
bool WEAPON_IsLevelAbove3(uint32_t id, int32_t slot);
int32_t WEAPON_IsUpgraded(int32_t id, int32_t slot);
int WEAPON_IsOwned(uint32_t id, int32_t slot);
bool WEAPON_IsWithheld(int32_t id, int32_t slot);
bool WEAPON_IsOwnedFull(int32_t id, int32_t slot);  // the same as WEAPON_IsWithheld
int WEAPON_IsOwnedByPlayer(const Player* player, int32_t id);
bool WEAPON_SetOwned(uint32_t id, int32_t state, int32_t slot, uint8_t addToQuickSelect);
bool WEAPON_MarkAcquired(uint32_t id, uint8_t on);
void WEAPON_SetIntroLevel(int32_t id, int32_t levelNumber);
bool WEAPON_IsInVendorList(uint32_t id);
const WeaponMod* WEAPON_GetMod(uint32_t index);
int32_t WEAPON_GetKind(int32_t id);  // 0 for ids without a record
int32_t WEAPON_GetAmmo(int32_t id);  // 0 for ids without a record
int32_t WEAPON_GetHoldKind(int32_t id);  // holdKind of the current level; 0 for weapon 0 or no record

// ---- Ammunition
int32_t WEAPON_CheckAmmo(Player* player);
bool WEAPON_HasAmmoFlag(int32_t id, int32_t slot);
bool WEAPON_UsesAmmo(uint32_t id);
bool WEAPON_HasAmmoPrice(uint32_t id);
void WEAPON_FillAmmo(int32_t id, int32_t slot);
void WEAPON_RefillAmmo(bool emptyVacuumCannon, bool includeShieldCaster);
int WEAPON_SetLevelAndRefill(uint32_t id, uint32_t level, int32_t slot, bool refill);

// ---- Experience and levels
bool WEAPON_CanLevelUp(int32_t id, int32_t slot);
int32_t WEAPON_AddExperience(int32_t id, uint32_t amount, int32_t slot);
void WEAPON_LevelUp(int32_t id, int32_t slot);
float WEAPON_GetExperienceFraction(int32_t id, int32_t slot);
void WEAPON_ClearExperience();
void WEAPON_InitNewGame();

// ---- Mods
bool WEAPON_ModInSlot(int32_t id, int32_t modIndex, int32_t modSlot, int32_t slot);
bool WEAPON_OffersMod(int32_t id, int32_t modIndex, int32_t slot);
int32_t WEAPON_GetSlotModId(int32_t id, int32_t modSlot);
bool WEAPON_HasMod(int32_t id, int32_t modIndex, int32_t slot);
int WEAPON_InstallMod(int32_t id, int32_t modIndex, int32_t slot);
bool WEAPON_SetModMark(int32_t id, int32_t modIndex, uint8_t value, int32_t slot);
bool WEAPON_GetModMark(int32_t modIndex);

// ---- Texts. Each writes at most length characters and a terminator (size counts the terminator);
// a level with no text leaves the buffer untouched. Localised texts are formats whose %d and %s
// take the call's own values in order; any other % stays as it stands.
void WEAPON_GetText(Player* player, char* out, int32_t id, uint32_t level, int32_t length);
void WEAPON_GetCurrentText(Player* player, char* out, int32_t id, int32_t length);
void WEAPON_GetLevelText(Player* player, char* out, int32_t id, uint32_t level, int32_t size = WEAPON_TEXT_SIZE);
void WEAPON_GetCurrentLevelText(Player* player, char* out, int32_t id, int32_t size = WEAPON_TEXT_SIZE);
void WEAPON_FormatAmmoText(Player* player, char* out, int32_t id, uint32_t level, int32_t amount,
                           int32_t size = WEAPON_TEXT_SIZE);
