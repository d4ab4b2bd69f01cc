// A poisoned moby takes damage every frame for a number of frames, flashes green and gives off
// rising bubbles from random joints. Up to 16 mobys are poisoned at once; a further dose on one
// of them lengthens its poison by a quarter of the dose, up to 60 s.
#pragma once
#include <cstdint>

#include "EFFECTS/fx_classes.h"
#include "ENGINE/anim_types.h"

struct Moby;
struct Player;

struct MobyPoisonEntry {
  Moby* moby;
  float framesLeft;
  float firstDose;
  ANIM_MobyHook savedHook;
  uint32_t experienceWeapon;
  Player* player;
  uint32_t damageIndex;
};
static_assert(sizeof(MobyPoisonEntry) == 28);

extern const FX_EmitDesc MobyPoison_BubbleDesc;

void MobyPoison_Start(Player* player, Moby* moby, uint32_t damageIndex, uint32_t experienceWeapon, float frames);
void MobyPoison_Update();
void MobyPoison_Reset();
// Registers the bubble class once (a no-op afterwards); the type-load hook of a poisoning
// projectile calls it.
void RETICLE_LoadTexture();
int32_t MobyPoison_ClassId();
bool MobyPoison_CanPoison(const Moby* moby);
MobyPoisonEntry* MobyPoison_Find(const Moby* moby);
ANIM_MobyHook MobyPoison_GetSavedHook(const Moby* moby);
void MobyPoison_SetSavedHook(Moby* moby, ANIM_MobyHook hook);
void MobyPoison_DrawHook(Moby* moby);
void MobyPoison_EmitBubbles(const MATRIX4* at, float n);
int32_t MobyPoison_Count();
// Forgets the bubble class (a new run of the module, and tests).
void MobyPoison_ModuleReset();
