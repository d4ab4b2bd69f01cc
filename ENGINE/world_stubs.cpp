#include "ENGINE/world_stubs.h"

#include "CORE/stub_recorder.h"



void BREAKABLE_UpdateSoundTimer() { STUB_Call("BREAKABLE_UpdateSoundTimer"); }

void ACTOR_UpdateAll() { STUB_Call("ACTOR_UpdateAll"); }
void ACTOR_LateUpdateAll() { STUB_Call("ACTOR_LateUpdateAll"); }
void ACTOR_DrawAll() { STUB_Call("ACTOR_DrawAll"); }
void ACTOR_LateDrawAll() { STUB_Call("ACTOR_LateDrawAll"); }


void ACTOR_Reset() { STUB_Call("ACTOR_Reset"); }
void ACTOR_Reserve(int32_t blocks, int32_t blockSize) { STUB_Call("ACTOR_Reserve", blocks, blockSize); }
void ACTOR_InitPools() { STUB_Call("ACTOR_InitPools"); }
void ACTOR_ResetPools() { STUB_Call("ACTOR_ResetPools"); }
void BREAKABLE_Init() { STUB_Call("BREAKABLE_Init"); }
void BREAKABLE_Reset() { STUB_Call("BREAKABLE_Reset"); }
