// Calls of the game state into subsystems that are not built yet: empty functions, replaced by
// the subsystems' own files as they land. Temporary.
#pragma once
#include <cstdint>

// Hero and weapons.
struct WeaponLevel;
struct WeaponMod;
struct WeaponInfo {
  const char* name;
  int32_t kind;
  float clearance;
  float upgradedClearance;
  const WeaponLevel* levels[8];
  const WeaponMod* mods[3];
  int32_t level;          // +60
  int32_t ammo;           // +64
  uint32_t experience;    // +68
  int32_t introLevel;
  uint8_t modInstalled[3];  // +76
  uint8_t modOffered[3];    // +79
  uint8_t pad[2];
  int32_t owned;          // +84
};
static_assert(sizeof(WeaponInfo) == 88);
WeaponInfo* WEAPON_GetInfo(uint32_t weapon, int32_t slot);
void WEAPON_InitNewGame();
int WEAPON_IsOwned(uint32_t weapon, int32_t slot);
int ARMOR_IsPieceUnlocked(int32_t piece);
int32_t PLAYER_GetHeroLevel();

// HUD.
void HUDMAP_ResetAllMasks();
int HUD_ShowHelp(const char* speech, int32_t helpId, int32_t frames);
void HUD_ShowAmmoPanel(int32_t ticks);

// Audio.
void SND_SetListenerParam(float value);
void SND_SetMusicVolume(float value);

// Level flow.
int32_t GS_GetAssistLevel();
WeaponInfo* WEAPON_GetIfKind3(uint32_t weapon, int32_t slot);


// Feature toggles.
struct Player;
Player* PLAYER_GetHero();
int32_t PLAYER_GetWeaponId(const Player* hero);
int PLAYER_InAltCharacterState();
int32_t WEAPON_GetKind(int32_t weapon);
int32_t WEAPON_GetAmmo(int32_t weapon);
int WEAPON_IsOwnedByPlayer(const Player* hero, int32_t weapon);
int WEAPON_RequestSwitch(Player* hero, int32_t weapon);
void CowBell_ResetCount();
void SAVE_ClearFlag13();
void HUD_ShowDialog(int32_t kind, const char* text, const char* text2, const char* text3);
int32_t HUD_DialogResult();

// Rendering: the global view and projection matrices.
struct MATRIX4;
const MATRIX4* VIEW_GetViewMatrix();
const MATRIX4* VIEW_GetProjectionMatrix();
