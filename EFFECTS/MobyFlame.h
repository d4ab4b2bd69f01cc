// A burning moby: flame and smoke particles rise from random points of its skeleton, a looping
// flame sound plays at it and it takes damage every frame, the kill experience going to the
// weapon that lit it. Up to 16 mobys burn at once.
//
// The flame, the poison and the glow each chain their own post-pose callback into the moby's
// mixer word: an effect saves the callback it displaced and calls it first, and removal unlinks
// it wherever it sits in the chain. The chain operations below are shared by the three.
#pragma once
#include <cstdint>

#include "ENGINE/anim_types.h"

struct Moby;
struct Player;
struct SND_Positional;

struct MobyFlameEntry {
  Moby* moby;
  ANIM_MobyHook savedHook;
  uint32_t framesLeft;
  float accumulator;
  float damagePerFrame;
  uint32_t damageWeapon;
  uint32_t experienceWeapon;
  Player* player;
  SND_Positional* sound;  // the sound system clears it when the sound ends
};
static_assert(sizeof(MobyFlameEntry) == 36);

// The flame sound's signature; a level without it burns silently.
constexpr uint32_t MOBYFLAME_SOUND = 0x22493429u;

void MobyFlame_InitSound();
void MobyFlame_Reset();
bool MobyFlame_CanIgnite(const Moby* moby);
// Attaches a flame; frames 0 means 45 (1.5 s). Callers ask MobyFlame_CanIgnite first; a moby
// already burning burns again from the start with the new values.
void MobyFlame_Start(Moby* moby, uint32_t experienceWeapon, Player* player, uint32_t damageWeapon,
                     float damagePerFrame, float frames);
void MobyFlame_StartPreset(Moby* moby, uint32_t damageIndex, uint32_t experienceWeapon, Player* player, float frames);
void MobyFlame_Stop(Moby* moby);
// Once a play frame: flames of mobys that are hidden, dying or inactive go out.
void MobyFlame_Update();
void MobyFlame_DrawHook(Moby* moby);
void MobyFlame_EmitParticles(Moby* moby, float* accumulator);
ANIM_MobyHook MobyFlame_GetSavedHook(const Moby* moby);
void MobyFlame_SetSavedHook(Moby* moby, ANIM_MobyHook hook);
int32_t MobyFlame_Count();
const MobyFlameEntry* MobyFlame_Find(const Moby* moby);

// The callback saved behind `hook` in the moby's chain (null for another owner's callback).
ANIM_MobyHook MOBYFX_GetSavedHook(const Moby* moby, ANIM_MobyHook hook);
void MOBYFX_SetSavedHook(Moby* moby, ANIM_MobyHook hook, ANIM_MobyHook value);
// Unlinks `hook` when it is not the chain's head; the caller restores a head itself.
void MOBYFX_RemoveHook(Moby* moby, ANIM_MobyHook hook);

// A random joint's point for the moby effects: between the joint and its parent at a random
// fraction, scaled by the form's mesh scale and placed by the moby's matrix. Valid in a post-pose
// callback. Gives the joint used (0 without joints).
uint32_t MOBYFX_RandomBonePoint(const Moby* moby, uint32_t joint, VEC3* out);
