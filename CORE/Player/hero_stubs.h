// Empty functions of the hero, for the calls the game shell makes before the hero is built.
// Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct GDE_Model;

// The one hero object, as far as the shell reads it: its world matrix comes first (row 3 is the
// hero's position), which the full record keeps.
struct Player {
  MATRIX4 matrix;
  // The saved hero placement and the alternate character's placement, each null or a matrix
  // (a continue point stores them).
  const MATRIX4* savedPlacement;
  const MATRIX4* altPlacement;
};
extern Player heroObject;

void PLAYER_FrameStart();
void PLAYER_FrameUpdate(float dt);
void PLAYER_DrawHeroScreenTint();

// The hero skin mesh the launcher keeps (a converted skinned GDE), or null when there is none.
GDE_Model* HEROSKIN_GetMesh();
// Weapon records and hero queries the game state reads.
struct WeaponLevel;
struct WeaponMod;
struct WeaponInfo {
  const char* name;
  int32_t kind;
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
  int32_t owned;            // +84
};
static_assert(sizeof(WeaponInfo) == 88);
WeaponInfo* WEAPON_GetInfo(uint32_t weapon, int32_t slot);
WeaponInfo* WEAPON_GetIfKind3(uint32_t weapon, int32_t slot);
void WEAPON_InitNewGame();
int WEAPON_IsOwned(uint32_t weapon, int32_t slot);
int ARMOR_IsPieceUnlocked(int32_t piece);
int32_t PLAYER_GetHeroLevel();
struct Player;
Player* PLAYER_GetHero();
int32_t PLAYER_GetWeaponId(const Player* hero);
int PLAYER_InAltCharacterState();
int32_t WEAPON_GetKind(int32_t weapon);
int32_t WEAPON_GetAmmo(int32_t weapon);
int WEAPON_IsOwnedByPlayer(const Player* hero, int32_t weapon);
int WEAPON_RequestSwitch(Player* hero, int32_t weapon);

void PLAYER_InitHero();

// The hero skin: its files start loading before the level archive, and the load is finished
// once sound is up.
void HEROSKIN_BeginLoadSinglePlayerSkin(int8_t skin, int32_t option);
void HEROSKIN_Finish();

// What the moby engine reads of the hero: the statistics record (u16 kill tally at byte 6), the
// robot-companion backpack moby it holds (null for none) and the alternate character's current
// animation event value.
struct Moby;
uint8_t* PLAYER_GetStatistics();
Moby* PLAYER_GetCogsyPack();
int8_t ALTCHAR_GetAnimEvent();

// What the motion helpers read of the hero and the weapons: whether the pointer is the one hero,
// whether the hero is in state 33 or 57, its stored ground value, and a weapon's experience,
// parts, HUD text and upgrade state.
int32_t PLAYER_IsPlayer(const Player* player);
int32_t PLAYER_InState33Or57(const Player* player);
float PLAYER_GetGroundValue(const Player* player);
int32_t PLAYER_GetSlot(const Player* player);
int32_t WEAPON_AddExperience(int32_t weapon, uint32_t amount, int32_t slot);
void WEAPON_RefreshHeldParts(Player* player, int32_t weapon);
void WEAPON_GetCurrentText(Player* player, char* out, int32_t weapon, int32_t size);
int32_t WEAPON_IsUpgraded(int32_t weapon, int32_t slot);

// Level load: weapons owned and on sale, mods offered, the hero's level resources.
bool WEAPON_SetOwned(uint32_t weapon, int32_t state, int32_t slot, uint8_t addToQuickSelect);
bool WEAPON_MarkAcquired(uint32_t weapon, uint8_t on);
bool WEAPON_SetModMark(int32_t weapon, int32_t mod, uint8_t value, int32_t slot);
void PLAYER_LoadLevelResources();

// The hero side's filter of area damage to the class MOTION_IsClass tests: gives 0 (skip).
int32_t PLAYER_ReturnZero(uint32_t privateWord, Moby* source);
