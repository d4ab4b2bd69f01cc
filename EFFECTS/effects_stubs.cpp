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
