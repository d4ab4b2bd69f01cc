// The first-person view: hero state 35 (and the sub-modes of other modes that open it). The
// camera shows the view matrix kept in the hero, the held weapon sits in front of the eye and is
// drawn over the world, a crosshair and a red damage tint go over the screen.
#pragma once
#include <cstdint>

#include "CORE/Player/player.h"

struct Moby;

void FIRSTPERSON_Init(Player* p);
void FIRSTPERSON_ResetFov(Player* p);
// The toggle button (bit 0x1 of the held word): true when the view is to be opened.
bool PLAYER_CheckFirstPersonButton(Player* p, uint32_t held);
// Opens the view on the given reference frame (rows side, up, forward); null is the identity frame
// (state 35's enter action).
void PLAYER_EnterFirstPerson(Player* p, const MATRIX3* basis = nullptr);
// One step of the view: eye, entering, blend, toggle, view and weapon.
void FIRSTPERSON_Update(Player* p, Moby* heldWeapon);
// 1 when the view is over (an exit pending is carried out).
int32_t FIRSTPERSON_CheckExit(Player* p);
void PLAYER_ExitFirstPerson(Player* p, int32_t instant);
// State 35's update.
void FIRSTPERSON_UpdateState(Player* p);
void FIRSTPERSON_SetHeroVisible(Player* p, bool show);
void FIRSTPERSON_DrawCrosshairSprite(Player* p);
void FIRSTPERSON_DrawTint(Player* p);
void FIRSTPERSON_DrawOverlay(int32_t layer, void* player);

// Queries and setters.
bool PLAYER_InFirstPersonView(const Player* p);
bool PLAYER_InFirstPerson(const Player* p);
MATRIX4* PLAYER_GetFirstPersonBlock(Player* p);
void PLAYER_GetFirstPersonSphere(const Player* p, float* height, float* radius);
// How much the hero's collision radius grew in the view (0.4 is the standing radius).
float PLAYER_FirstPersonRadiusGain(const Player* p);
// The enemy controller's name for the same gain.
float PLAYER_AimHeightAboveGround(const Player* p);
// What the enemy controller and the aiming call the free-control flag: 1 while the view is on.
int32_t PLAYER_IsFreeControl(const Player* p);
void PLAYER_SetWeaponHold(Player* p, const VEC3* holdBase, const VEC3* aimVector, uint8_t drawInOverlay,
                          float muzzleLength, float probeRadius, float convergence);
void PLAYER_SetAimFlag(Player* p, int32_t on);
void PLAYER_SetAimFloat(Player* p, float fov);
void PLAYER_SetFirstPersonParam(Player* p, PlayerLookRateFn lookRate);
float PLAYER_FrameTime();
void PLAYER_FlashCrosshair(Player* p);
void PLAYER_StartHitFlash(Player* p);
// Places a held moby in front of the eye (offset in its own frame) and pushes it back out of walls.
void FIRSTPERSON_PlaceHeld(Player* p, Moby* m, const VEC3* offset);
