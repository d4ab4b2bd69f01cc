#include "ENGINE/world_stubs.h"

#include "CORE/stub_recorder.h"

void CAM_BeginFrame() { STUB_Call("CAM_BeginFrame"); }
void CAM_Update() { STUB_Call("CAM_Update"); }
void CAM_ShakeUpdate() { STUB_Call("CAM_ShakeUpdate"); }
void CAM_BuildView() { STUB_Call("CAM_BuildView"); }
// A query, read several times a frame: not reported.
MATRIX4* CAM_GetViewCamera() { return nullptr; }

void MOBY_DrawShadows(const VEC3*, float radius) { STUB_Call("MOBY_DrawShadows", STUB_FloatBits(radius)); }

void BREAKABLE_UpdateSoundTimer() { STUB_Call("BREAKABLE_UpdateSoundTimer"); }

void ACTOR_UpdateAll() { STUB_Call("ACTOR_UpdateAll"); }
void ACTOR_LateUpdateAll() { STUB_Call("ACTOR_LateUpdateAll"); }
void ACTOR_DrawAll() { STUB_Call("ACTOR_DrawAll"); }
void ACTOR_LateDrawAll() { STUB_Call("ACTOR_LateDrawAll"); }

// A query, read by the grid set-up and the collision queries: not reported.
ColMesh* COL_GetWorldMesh() { return reinterpret_cast<ColMesh*>(intptr_t(STUB_Call("COL_GetWorldMesh"))); }
