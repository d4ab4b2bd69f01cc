// Empty functions of the effects (particles, glow, moby flame and poison), for the calls the game
// shell makes before effects are built. Each reports to the stub recorder
// (CORE/stub_recorder.h) and does nothing.
#pragma once
#include <cstdint>

void MOBY_FlashReset();
void GLOW_Prune();
void GLOW_Update();
void MobyFlame_Update();
void MobyPoison_Update();
void FX_Update();
void PAR_UpdateLayers(int32_t first, int32_t last);
void PAR_DrawAll(int32_t first, int32_t last, int32_t view);

// Removes a moby's flame effect and gives it back its draw callback.
struct Moby;
void MobyFlame_Stop(Moby* moby);

// Level load and start: the particle memory request and pools, the effect pool and table, the
// glow tables, and the flame and poison pools.
void PAR_ClearMemoryRequest();
void PAR_RequestMemory(uint32_t bytes);
void PAR_AllocateMemory();
void PAR_ResetAll();
void EFFECT_PoolReset();
void EFFECT_TableReset();
void GLOW_SinCosTable();
void MobyFlame_InitSound();
void MobyFlame_Reset();
void MobyPoison_Reset();

// Level effect types of the first table: built once per module run, and one instance spawned at
// a position.
struct VEC3;
void FX_InitEffectType(int32_t type);
void FX_SpawnEffect(int32_t type, const VEC3* position);
