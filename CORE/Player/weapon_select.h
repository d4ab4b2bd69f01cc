// Weapon selection and the held weapon (see weapon_select.cpp).
#pragma once
#include <cstdint>

struct Player;
struct WeaponInfo;
struct GDE_Sound;

void WEAPON_RestoreState(Player* p);
void WEAPON_RestoreFromGameState(Player* p);  // the same as WEAPON_RestoreState
void WEAPON_ResetState(Player* p);
bool WEAPON_StateAllowsSwitch(const Player* p);
void WEAPON_Update(Player* p, float step);
int WEAPON_RequestSwitch(Player* p, int32_t id);
void WEAPON_RequestTethershot(Player* p);
void WEAPON_RequestPrevious(Player* p);
void WEAPON_Switch(Player* p, int32_t id);
void WEAPON_Select(Player* p, bool on);
WeaponInfo* WEAPON_GetCurrentInfo(const Player* p);
int32_t WEAPON_GetHoldKindOf(const Player* p);  // the hold kind of the player's current weapon
uint8_t WEAPON_GetHeldMobyState(const Player* p);  // 254 with nothing held
uint8_t WEAPON_GetHeldMobyClass(const Player* p);  // the same as WEAPON_GetHeldMobyState
// Applies the part-mask rule of the weapon model (a set bit draws that part) to mask.
void WEAPON_SetPartFlags(uint16_t* mask, int32_t id, int32_t slot, int32_t levelOverride);
void WEAPON_RefreshHeldParts(Player* p, int32_t id);
GDE_Sound* WEAPON_GetSharedSound(int32_t index);
// Clears away what the hero's weapons left in the level: agents, swarms, the ride, shield casters.
void WEAPON_DestroyDeployed();
