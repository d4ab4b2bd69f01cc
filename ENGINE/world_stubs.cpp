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


void TIE_DrawAll(const VEC3*, uint32_t groupMask) { STUB_Call("TIE_DrawAll", int32_t(groupMask)); }
void TIE_DrawDeferred() { STUB_Call("TIE_DrawDeferred"); }
void SHRUB_DrawAll(const VEC3*, uint32_t groupMask, const VEC4*, int32_t pass) {
  STUB_Call("SHRUB_DrawAll", int32_t(groupMask), pass);
}
