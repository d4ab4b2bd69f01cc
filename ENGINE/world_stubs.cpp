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

void BREAKABLE_Init() { STUB_Call("BREAKABLE_Init"); }
void BREAKABLE_Reset() { STUB_Call("BREAKABLE_Reset"); }
void CAM_LevelLoaded() { STUB_Call("CAM_LevelLoaded"); }
void CAM_Reset() { STUB_Call("CAM_Reset"); }
void CAM_PushFollowMode() { STUB_Call("CAM_PushFollowMode"); }
void CAM_ShakeReset() { STUB_Call("CAM_ShakeReset"); }
