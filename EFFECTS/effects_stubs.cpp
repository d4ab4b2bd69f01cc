#include "EFFECTS/effects_stubs.h"

#include "CORE/stub_recorder.h"

void MOBY_FlashReset() { STUB_Call("MOBY_FlashReset"); }
void GLOW_Prune() { STUB_Call("GLOW_Prune"); }
void GLOW_Update() { STUB_Call("GLOW_Update"); }
void MobyFlame_Update() { STUB_Call("MobyFlame_Update"); }
void MobyPoison_Update() { STUB_Call("MobyPoison_Update"); }
void FX_Update() { STUB_Call("FX_Update"); }
void PAR_UpdateLayers(int32_t first, int32_t last) { STUB_Call("PAR_UpdateLayers", first, last); }
void PAR_DrawAll(int32_t first, int32_t last, int32_t) { STUB_Call("PAR_DrawAll", first, last); }

void MobyFlame_Stop(Moby*) { STUB_Call("MobyFlame_Stop"); }

void PAR_ClearMemoryRequest() { STUB_Call("PAR_ClearMemoryRequest"); }
void PAR_RequestMemory(uint32_t bytes) { STUB_Call("PAR_RequestMemory", int32_t(bytes)); }
void PAR_AllocateMemory() { STUB_Call("PAR_AllocateMemory"); }
void PAR_ResetAll() { STUB_Call("PAR_ResetAll"); }
void EFFECT_PoolReset() { STUB_Call("EFFECT_PoolReset"); }
void EFFECT_TableReset() { STUB_Call("EFFECT_TableReset"); }
void GLOW_SinCosTable() { STUB_Call("GLOW_SinCosTable"); }
void MobyFlame_InitSound() { STUB_Call("MobyFlame_InitSound"); }
void MobyFlame_Reset() { STUB_Call("MobyFlame_Reset"); }
void MobyPoison_Reset() { STUB_Call("MobyPoison_Reset"); }

void FX_InitEffectType(int32_t type) { STUB_Call("FX_InitEffectType", type); }
void FX_SpawnEffect(int32_t type, const VEC3*) { STUB_Call("FX_SpawnEffect", type); }
