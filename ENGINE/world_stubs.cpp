#include "ENGINE/world_stubs.h"

#include "CORE/stub_recorder.h"

void CAM_BeginFrame() { STUB_Call("CAM_BeginFrame"); }
void CAM_Update() { STUB_Call("CAM_Update"); }
void CAM_ShakeUpdate() { STUB_Call("CAM_ShakeUpdate"); }
void CAM_BuildView() { STUB_Call("CAM_BuildView"); }
// A query, read several times a frame: not reported.
MATRIX4* CAM_GetViewCamera() { return nullptr; }
void CAM_Init() { STUB_Call("CAM_Init"); }
void CAM_InitFollow() { STUB_Call("CAM_InitFollow"); }
void CAM_ShakeInit() { STUB_Call("CAM_ShakeInit"); }
void CAM_ShakeBootReset() { STUB_Call("CAM_ShakeBootReset"); }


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
void CAM_LevelLoaded() { STUB_Call("CAM_LevelLoaded"); }
void CAM_Reset() { STUB_Call("CAM_Reset"); }
void CAM_PushFollowMode() { STUB_Call("CAM_PushFollowMode"); }
void CAM_ShakeReset() { STUB_Call("CAM_ShakeReset"); }

bool CAM_IsFollowModeCurrent() { return STUB_Call("CAM_IsFollowModeCurrent") != 0; }
void CAM_SetTarget(const VEC3*, int32_t, int32_t) { STUB_Call("CAM_SetTarget"); }
void CAM_SetTargetFacing(const VEC3*) { STUB_Call("CAM_SetTargetFacing"); }
void CAM_AddTargetOffset(const VEC3*) { STUB_Call("CAM_AddTargetOffset"); }
void CAM_SetOverride(float, float) { STUB_Call("CAM_SetOverride"); }
void CAM_SetFollowFactor(float) { STUB_Call("CAM_SetFollowFactor"); }
void CAM_SetFollowFlags012(int32_t, int32_t, int32_t) { STUB_Call("CAM_SetFollowFlags012"); }
void CAM_SetFollowFlag(int32_t, int32_t) { STUB_Call("CAM_SetFollowFlag"); }
void CAM_SetFollowFlag11(bool) { STUB_Call("CAM_SetFollowFlag11"); }
void CAM_SetFollowFlag12() { STUB_Call("CAM_SetFollowFlag12"); }
bool CAM_FollowFlagSet(int32_t) { return STUB_Call("CAM_FollowFlagSet") != 0; }
bool CAM_FollowFlagsClear() { return STUB_Call("CAM_FollowFlagsClear") != 0; }
void CAM_SetFollowOption8(int32_t) { STUB_Call("CAM_SetFollowOption8"); }
void CAM_SetFollowYawToward(int32_t, int32_t, float) { STUB_Call("CAM_SetFollowYawToward"); }
void CAM_SetFollowDistanceDefault(int32_t, int32_t, float) { STUB_Call("CAM_SetFollowDistanceDefault"); }
void CAM_SetFollowHeightDefault(int32_t, int32_t, float) { STUB_Call("CAM_SetFollowHeightDefault"); }
void CAM_SetFollowPitchZero(int32_t, int32_t, float) { STUB_Call("CAM_SetFollowPitchZero"); }
void CAM_SetFollowLookHeightZero(int32_t, int32_t, float) { STUB_Call("CAM_SetFollowLookHeightZero"); }
bool CAM_PushOutOfRadius(VEC3*, float) { return STUB_Call("CAM_PushOutOfRadius") != 0; }
void CAM_GetFollowHeading(VEC3*) { STUB_Call("CAM_GetFollowHeading"); }
