// Empty functions of the hero, for the calls the game shell makes before the hero is built.
// Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing.
#pragma once
#include <cstdint>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct GDE_Model;



#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"

// Hero queries the game state reads.
int ARMOR_IsPieceUnlocked(int32_t piece);



// What the moby engine reads of the hero: the statistics record (u16 kill tally at byte 6), the
// robot-companion backpack moby it holds (null for none) and the alternate character's current
// animation event value.
struct Moby;
int8_t ALTCHAR_GetAnimEvent();

// What the enemy controller reads of the hero: whether it is free to move (not entering or leaving
// the first-person view) and its first-person aim height less 0.4.
int32_t PLAYER_IsFreeControl(const Player* player);
float PLAYER_AimHeightAboveGround(const Player* player);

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
void WRENCH_PlaySwingSound(Moby* wrench);
void PLAYER_ShowWeapon(Player* p, bool show);
void PLAYER_WeaponActionHandshake(Player* p);
void PLAYER_UpdateWeaponStance(Player* p);
void PLAYER_StanceStep(Player* p, int32_t mode);
void PLAYER_UpdateOtherState(Player* p, int32_t state);
void PLAYER_UpdateHazardMeter(Player* p);
int32_t PLAYER_TakeDamage(Player* p, int32_t kind, int32_t amountKind, const VEC4* contact, Moby* source, float amount);
void DEATH_EnterVanish(Player* p);
void DEATH_Enter(Player* p, int32_t state);
void DEATH_Update(Player* p);
void CRANK_Init(Player* p);
bool CRANK_FindTarget(Player* p);
void CRANK_EnterState(Player* p);
void CRANK_UpdateState(Player* p);
void CRANK_ExitState(Player* p);
void ZIPLINE_Init(Player* p);
bool ZIPLINE_FindController(Player* p);
void ZIPLINE_EnterState(Player* p);
void ZIPLINE_UpdateState(Player* p);
void RIDE_Init(Player* p);
void RIDE_Enter(Player* p, int32_t how);
void RIDE_Update(Player* p);
void RIDE_CheckStart(Player* p);
void LEDGE_Init(Player* p);
void LEDGE_TryGrab(Player* p);
void LEDGE_EnterState(Player* p);
void LEDGE_UpdateState(Player* p);
void SLIDE_Init(Player* p);
void SLIDE_LevelStart();
void SLIDE_CheckStart(Player* p);
void SLIDE_EnterState(Player* p);
void SLIDE_UpdateState(Player* p);
void WATER_CreateEmitters();
void WATER_EnterState(Player* p, float sink);
void WATER_UpdateState(Player* p);
void MAGNA_EnterState(Player* p);
void MAGNA_UpdateState(Player* p);
void MAGNA_ExitState(Player* p);
void GRIND_Init(Player* p);
void GRIND_Reset(Player* p);
void GRIND_FindRailToGrab(Player* p);
void GRIND_EnterState(Player* p);
void GRIND_UpdateState(Player* p);
void GRIND_ExitState(Player* p);
bool GRIND_CameraFrozen();
void GRINDLOCK_Enter(Player* p, int32_t state);
void GRINDLOCK_Update(Player* p, int32_t state);
void GRINDLOCK_Exit(Player* p, int32_t state);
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
// Armor.
int32_t ARMOR_FindFullSet();
void ARMOR_AnnounceSet(int32_t set, uint8_t hint);
void ARMOR_LoadSounds();
Signature ARMOR_GetWornForm(uint8_t set, int32_t slot);

// Lock-on reticles of the aiming weapons (owned by the weapon, drawn by the hero's reticle code).
struct ReticleStyle;
struct Reticle {
  const ReticleStyle* style;
  float angle1, angle2;
  int32_t pulseState;
  float pulseTime;
  Moby* target;
  int32_t targetKind;
  uint32_t key1, key2;
  uint8_t locked;
  uint8_t pad[3];
};
static_assert(sizeof(Reticle) == 40);
void RETICLE_InitStyle(Reticle* reticle, int32_t style, int32_t texture, const void* description);
void RETICLE_SetTarget(Reticle* reticle, int32_t kind, Moby* target, int32_t locked);
void RETICLE_Draw(Reticle* reticle, const VEC4* at);
// The held weapon's hold values and the crosshair flash.
void PLAYER_SetWeaponHold(Player* p, const VEC3* holdOffset, const VEC3* muzzle, uint8_t aim, float a, float b,
                          float c);
void PLAYER_FlashCrosshair(Player* p);
// Sets or clears the hero's aim-request bit.
void PLAYER_SetAimFlag(Player* p, int32_t on);

// ---- Stand-ins for the wrench's shared routines (record, sounds, strikes, throw flight, trail),
// which the hero's combat code brings: the merge with it drops this whole block. ----
struct SND_Positional;
// The state of one wrench, kept in the wrench moby's private block.
struct WrenchShared {
  Moby* hitList[16];       // mobys already struck by this swing or throw leg
  MATRIX4 throwFrame;
  float throwProgress;     // 0 thrown, 0.5 far point, 1 back in the hand
  float throwSpin;
  VEC4 throwDir;           // w spare
  VEC4 throwTarget;        // w spare
  VEC3 trailPrevInner, trailPrevOuter;
  SND_Positional* throwSound;
  int16_t trailHold;       // -1 not yet chosen
  uint8_t hitCount, swingStep, returning, impactShown;
};
static_assert(sizeof(WrenchShared) == 204);
// What a strike pass and the throw flight are given: the steps per call, the damage callback and
// the type kinds that can be struck.
typedef int32_t (*WrenchStrikeFn)(Moby* wrench, Moby* victim, const VEC3* point);
struct WrenchStrikeParams {
  float progressStep;
  float spinStep;
  WrenchStrikeFn strike;
  int32_t kindMask;
};
void WrenchShared_Init(WrenchShared* w);
void WrenchShared_PlayImpactSound(Moby* moby);
int32_t WrenchShared_SwingStrikes(WrenchShared* w, Moby* wrench, Moby* excluded, const VEC3* points, uint32_t count,
                                  const WrenchStrikeParams* params, float radius);
int32_t WrenchShared_StartThrow(WrenchShared* w, Moby* wrench, const MATRIX4* thrower, const VEC3* direction);
bool WrenchShared_UpdateThrow(WrenchShared* w, Moby* wrench, const MATRIX4* hand, const WrenchStrikeParams* params);
void WrenchShared_StopThrowSound(WrenchShared* w);
float WrenchShared_BuildSwingSegment(WrenchShared* w, VEC3* out, Moby* wrench);
void WrenchShared_DrawSwingTrail(int16_t* hold, Moby* wrench, int32_t trail, int32_t style);
// ---- End of the wrench stand-ins. ----
