// Empty functions of the world (camera, moby passes, actors, breakables, animation frame, ties
// and shrubs), for the calls the game shell makes before the world is built. Each reports to the
// stub recorder (CORE/stub_recorder.h) and does nothing; CAM_GetViewCamera gives null, as the
// camera does before its first update.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

// Camera.
void CAM_BeginFrame();
void CAM_Update();
void CAM_ShakeUpdate();
void CAM_BuildView();
MATRIX4* CAM_GetViewCamera();

// Moby frame passes.
void MOBY_UpdateAll(float dt);
void MOBY_RunFrameCallbacks();
void MOBY_AnimateAll(float dt);
void MOBY_UpdateSoundPositions();
void MOBY_BuildDrawLists();
void MOBY_DrawOpaque();
void MOBY_DrawDeferred();
void MOBY_DrawTranslucent();
void MOBY_DrawShadows(const VEC3* centre, float radius);
void MOBY_RunDrawCallbacks(uint32_t phase);

// Breakables.
void BREAKABLE_UpdateSoundTimer();

// Actors.
void ACTOR_UpdateAll();
void ACTOR_LateUpdateAll();
void ACTOR_DrawAll();
void ACTOR_LateDrawAll();

// Ties and shrubs.
void TIE_DrawAll(const VEC3* reference, uint32_t groupMask);
void TIE_DrawDeferred();
void SHRUB_DrawAll(const VEC3* reference, uint32_t groupMask, const VEC4* receiverSphere, int32_t pass);
