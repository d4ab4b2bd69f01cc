// Empty functions of the world (camera, actors, breakables), for the calls the game shell makes
// before those are built. Each reports to the stub recorder (CORE/stub_recorder.h) and does
// nothing; CAM_GetViewCamera gives null, as the camera does before its first update. The moby
// passes, ties and shrubs are built: their headers come along for the shell.
#pragma once
#include <cstdint>

#include "ENGINE/moby_passes.h"
#include "ENGINE/tie.h"
#include "SHARED/maths.h"

// Camera.
void CAM_BeginFrame();
void CAM_Update();
void CAM_ShakeUpdate();
void CAM_BuildView();
MATRIX4* CAM_GetViewCamera();
// Level boot: the camera stacks, the follow camera and the camera shake.
void CAM_Init();
void CAM_InitFollow();
void CAM_ShakeInit();
void CAM_ShakeBootReset();

// Breakables.
void BREAKABLE_UpdateSoundTimer();

// Level load and start: actor pools, breakables and the camera's level hooks.
void BREAKABLE_Init();
void BREAKABLE_Reset();
void CAM_LevelLoaded();
void CAM_Reset();
void CAM_PushFollowMode();
void CAM_ShakeReset();
