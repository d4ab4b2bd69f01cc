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
