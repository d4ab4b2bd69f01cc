/*
 * Lets the game state link and run before its neighbouring subsystems exist. Actions do nothing
 * and queries answer 0 or null, so a caller sees no hero, no weapon info, nothing owned and no
 * dialog result. The two matrix getters differ: they return a real matrix.
 */
#include "CORE/gamestate_deps_pending.h"

#include "SHARED/maths.h"

void WEAPON_InitNewGame() {}
int WEAPON_IsOwned(uint32_t, int32_t) { return 0; }
int ARMOR_IsPieceUnlocked(int32_t) { return 0; }
int32_t PLAYER_GetHeroLevel() { return 0; }
WeaponInfo* WEAPON_GetIfKind3(uint32_t, int32_t) { return nullptr; }
WeaponInfo* WEAPON_GetInfo(uint32_t, int32_t) { return nullptr; }
void HUDMAP_ResetAllMasks() {}
int HUD_ShowHelp(const char*, int32_t, int32_t) { return 0; }
void HUD_ShowAmmoPanel(int32_t) {}
void SND_SetListenerParam(float) {}
void SND_SetMusicVolume(float) {}
int32_t GS_GetAssistLevel() { return 0; }
Player* PLAYER_GetHero() { return nullptr; }
int32_t PLAYER_GetWeaponId(const Player*) { return 0; }
int PLAYER_InAltCharacterState() { return 0; }
int32_t WEAPON_GetKind(int32_t) { return 0; }
int32_t WEAPON_GetAmmo(int32_t) { return 0; }
int WEAPON_IsOwnedByPlayer(const Player*, int32_t) { return 0; }
int WEAPON_RequestSwitch(Player*, int32_t) { return 0; }
void CowBell_ResetCount() {}
void SAVE_ClearFlag13() {}
void HUD_ShowDialog(int32_t, const char*, const char*, const char*) {}
int32_t HUD_DialogResult() { return 0; }
const MATRIX4* VIEW_GetViewMatrix() {
  // A static local keeps the returned address valid after the call. Both getters hand out this one
  // object, so view times projection is the identity too.
  static const MATRIX4 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  return &identity;
}
const MATRIX4* VIEW_GetProjectionMatrix() { return VIEW_GetViewMatrix(); }
