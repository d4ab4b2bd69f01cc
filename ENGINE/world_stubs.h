// Empty functions of the world (actors, breakables), for the calls the game shell makes before
// those are built. Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing. The
// moby passes, ties, shrubs and the camera (stacks, shake, follow camera) are built: their headers
// come along for the shell.
#pragma once
#include <cstdint>

#include "ENGINE/camera.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/tie.h"
#include "SHARED/maths.h"

// Breakables.
void BREAKABLE_UpdateSoundTimer();

// Actors.
void ACTOR_UpdateAll();
void ACTOR_LateUpdateAll();
void ACTOR_DrawAll();
void ACTOR_LateDrawAll();


// Level load and start: actor pools and breakables.
void ACTOR_Reset();
void ACTOR_Reserve(int32_t blocks, int32_t blockSize);
void ACTOR_InitPools();
void ACTOR_ResetPools();
void BREAKABLE_Init();
void BREAKABLE_Reset();
