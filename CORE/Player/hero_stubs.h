// Empty functions of the hero, for the calls the game shell makes before the hero is built.
// Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing.
#pragma once
#include <cstdint>

#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct GDE_Model;



#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"

#include "CORE/Player/armor.h"
#include "CORE/Player/WrenchShared.h"



// What the moby engine reads of the hero: the statistics record (u16 kill tally at byte 6), the
// robot-companion backpack moby it holds (null for none) and the alternate character's current
// animation event value.
struct Moby;
int8_t ALTCHAR_GetAnimEvent();
// True while the hero's grind-rail camera is frozen: the map reveal then rests.
bool HUDMAP_IsSuspended();

// What the enemy controller reads of the hero: whether it is free to move (not entering or leaving
// the first-person view) and its first-person aim height less 0.4.
int32_t PLAYER_IsFreeControl(const Player* player);
float PLAYER_AimHeightAboveGround(const Player* player);
// The manned turret's camera asks the hero to take a pad bit into its own input.
void PLAYER_InjectPadBit(uint32_t bit);

// Movement modes, combat, hurt and the other hero code whose states have table rows but no
// behaviour yet: those states run only the default update meanwhile.
bool PLAYER_InFirstPersonView(const Player* p);
void PLAYER_EnterFirstPerson(Player* p);
void PLAYER_ExitFirstPerson(Player* p, int32_t how);
bool PLAYER_CheckFirstPersonButton(Player* p, uint32_t held);
void FIRSTPERSON_Init(Player* p);
void FIRSTPERSON_ResetFov(Player* p);
void FIRSTPERSON_UpdateState(Player* p);
void FIRSTPERSON_DrawCrosshairSprite(Player* p);
void FIRSTPERSON_DrawTint(Player* p);
// What the damage hands to the movement modes in which the hero was hit.
void PLAYER_StartHitFlash(Player* p);
void ALTCHAR_TakeDamage(Player* p);
void ALTCHAR_PlayDeathCry(Player* p);
void RIDE_Init(Player* p);
void RIDE_Enter(Player* p, int32_t how);
void RIDE_Update(Player* p);
void RIDE_CheckStart(Player* p);
void ALTCHAR_Init(Player* p);
void ALTCHAR_Enter(Player* p);
void ALTCHAR_Update(Player* p);
void ALTCHAR_CheckRequest(Player* p);
void ALTCHAR_Takeover(Player* p);
void ALTCHAR_Hide(Player* p);
void LAUNCH_PoseStep(Player* p);
void LAUNCH_Enter(Player* p);
void LAUNCH_Update(Player* p);
void HOOKSHOT_Enter(Player* p, Moby* anchor);
void HOOKSHOT_Update(Player* p);
void HOOKSHOT_Exit(Player* p);
// The best hookshot anchor in front of the hero, or null (the recorder's answer is the pointer).
Moby* HOOKSHOT_FindTarget(Player* p, int32_t mode);
bool HOOKSHOT_StartRope(Player* p, Moby* anchor);

#include "CORE/Player/aim.h"
// The held weapon's hold values and the crosshair flash.
void PLAYER_SetWeaponHold(Player* p, const VEC3* holdOffset, const VEC3* muzzle, uint8_t aim, float a, float b,
                          float c);
void PLAYER_FlashCrosshair(Player* p);
// Sets or clears the hero's aim-request bit.
void PLAYER_SetAimFlag(Player* p, int32_t on);
// The held weapon's first-person look-rate callback (null: none), asked by the first-person view
// for the turning rate, and the first-person field of view a zooming weapon asks for.
using PlayerLookRateFn = float (*)(Player* p);
void PLAYER_SetFirstPersonParam(Player* p, PlayerLookRateFn lookRate);
void PLAYER_SetAimFloat(Player* p, float fov);


// The hero on grind rails and in a grind-rail lock.
#include "CORE/Player/grind.h"
