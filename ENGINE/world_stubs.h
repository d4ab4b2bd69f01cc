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

// Actors.
void ACTOR_UpdateAll();
void ACTOR_LateUpdateAll();
void ACTOR_DrawAll();
void ACTOR_LateDrawAll();


// Level load and start: actor pools, breakables and the camera's level hooks.
void ACTOR_Reset();
void ACTOR_Reserve(int32_t blocks, int32_t blockSize);
void ACTOR_InitPools();
void ACTOR_ResetPools();
void BREAKABLE_Init();
void BREAKABLE_Reset();
void CAM_LevelLoaded();
void CAM_Reset();
void CAM_PushFollowMode();
void CAM_ShakeReset();

// The hero's calls to the camera: target and facing, the follow camera's flags, yaw, distance,
// height, pitch and look height, the override, the push out of the camera's radius and the
// follow heading. Owners are camera owner ids, modes camera blend modes.
bool CAM_IsFollowModeCurrent();
void CAM_SetTarget(const VEC3* target, int32_t a, int32_t b);
void CAM_SetTargetFacing(const VEC3* forward);
void CAM_AddTargetOffset(const VEC3* offset);
void CAM_SetOverride(float x, float y);
void CAM_SetFollowFactor(float factor);
void CAM_SetFollowFlags012(int32_t f0, int32_t f1, int32_t f2);
void CAM_SetFollowFlag(int32_t flag, int32_t on);
void CAM_SetFollowFlag11(bool on);
void CAM_SetFollowFlag12();
bool CAM_FollowFlagSet(int32_t flag);
bool CAM_FollowFlagsClear();
void CAM_SetFollowOption8(int32_t on);
void CAM_SetFollowYawToward(int32_t owner, int32_t mode, float rate);
void CAM_SetFollowDistanceDefault(int32_t owner, int32_t mode, float rate);
void CAM_SetFollowHeightDefault(int32_t owner, int32_t mode, float rate);
void CAM_SetFollowPitchZero(int32_t owner, int32_t mode, float rate);
void CAM_SetFollowLookHeightZero(int32_t owner, int32_t mode, float rate);
bool CAM_PushOutOfRadius(VEC3* point, float radius);
void CAM_GetFollowHeading(VEC3* out);
