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
int PLAYER_InAltCharacterState() { return 0; }
int32_t WEAPON_GetKind(int32_t) { return 0; }
int32_t WEAPON_GetAmmo(int32_t) { return 0; }
int WEAPON_IsOwnedByPlayer(const Player*, int32_t) { return 0; }
int WEAPON_RequestSwitch(Player*, int32_t) { return 0; }
