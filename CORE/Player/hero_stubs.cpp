#include "CORE/Player/hero_stubs.h"

#include "CORE/stub_recorder.h"

Player heroObject = {};

void PLAYER_FrameStart() { STUB_Call("PLAYER_FrameStart"); }
void PLAYER_FrameUpdate(float dt) { STUB_Call("PLAYER_FrameUpdate", STUB_FloatBits(dt)); }
void PLAYER_DrawHeroScreenTint() { STUB_Call("PLAYER_DrawHeroScreenTint"); }

GDE_Model* HEROSKIN_GetMesh() { return reinterpret_cast<GDE_Model*>(intptr_t(STUB_Call("HEROSKIN_GetMesh"))); }
WeaponInfo* WEAPON_GetInfo(uint32_t, int32_t) { return nullptr; }
WeaponInfo* WEAPON_GetIfKind3(uint32_t, int32_t) { return nullptr; }
void WEAPON_InitNewGame() {}
int WEAPON_IsOwned(uint32_t, int32_t) { return 0; }
int ARMOR_IsPieceUnlocked(int32_t) { return 0; }
int32_t PLAYER_GetHeroLevel() { return 0; }
Player* PLAYER_GetHero() { return nullptr; }
int32_t PLAYER_GetWeaponId(const Player*) { return 0; }
int PLAYER_InAltCharacterState() { return STUB_Call("PLAYER_InAltCharacterState"); }
int32_t WEAPON_GetKind(int32_t) { return 0; }
int32_t WEAPON_GetAmmo(int32_t) { return 0; }
int WEAPON_IsOwnedByPlayer(const Player*, int32_t) { return 0; }
int WEAPON_RequestSwitch(Player*, int32_t) { return 0; }

void PLAYER_InitHero() { STUB_Call("PLAYER_InitHero"); }
void HEROSKIN_BeginLoadSinglePlayerSkin(int8_t skin, int32_t option) {
  STUB_Call("HEROSKIN_BeginLoadSinglePlayerSkin", skin, option);
}
void HEROSKIN_Finish() { STUB_Call("HEROSKIN_Finish"); }

uint8_t* PLAYER_GetStatistics() {
  static uint8_t record[16];
  return record;
}
Moby* PLAYER_GetCogsyPack() { return reinterpret_cast<Moby*>(intptr_t(STUB_Call("PLAYER_GetCogsyPack"))); }
int8_t ALTCHAR_GetAnimEvent() { return int8_t(STUB_Call("ALTCHAR_GetAnimEvent")); }

int32_t PLAYER_IsPlayer(const Player* player) { return player == &heroObject; }
int32_t PLAYER_InState33Or57(const Player*) { return STUB_Call("PLAYER_InState33Or57"); }
float PLAYER_GetGroundValue(const Player*) { return 0.0f; }
int32_t PLAYER_GetSlot(const Player*) { return 0; }
int32_t WEAPON_AddExperience(int32_t weapon, uint32_t amount, int32_t) {
  return STUB_Call("WEAPON_AddExperience", weapon, int32_t(amount));
}
void WEAPON_RefreshHeldParts(Player*, int32_t weapon) { STUB_Call("WEAPON_RefreshHeldParts", weapon); }
void WEAPON_GetCurrentText(Player*, char* out, int32_t, int32_t size) {
  if (out && size > 0) out[0] = 0;
}
int32_t WEAPON_IsUpgraded(int32_t weapon, int32_t) { return STUB_Call("WEAPON_IsUpgraded", weapon); }

bool WEAPON_SetOwned(uint32_t weapon, int32_t state, int32_t, uint8_t addToQuickSelect) {
  STUB_Call("WEAPON_SetOwned", int32_t(weapon), addToQuickSelect);
  (void)state;
  return weapon <= 24;
}
bool WEAPON_MarkAcquired(uint32_t weapon, uint8_t on) { return STUB_Call("WEAPON_MarkAcquired", int32_t(weapon), on) != 0; }
bool WEAPON_SetModMark(int32_t weapon, int32_t mod, uint8_t, int32_t) {
  return STUB_Call("WEAPON_SetModMark", weapon, mod) != 0;
}
void PLAYER_LoadLevelResources() { STUB_Call("PLAYER_LoadLevelResources"); }
int32_t PLAYER_ReturnZero(uint32_t, Moby*) { return 0; }
