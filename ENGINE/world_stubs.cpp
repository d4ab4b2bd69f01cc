#include "ENGINE/world_stubs.h"

#include "CORE/stub_recorder.h"

void CAM_BeginFrame() { STUB_Call("CAM_BeginFrame"); }
void CAM_Update() { STUB_Call("CAM_Update"); }
void CAM_ShakeUpdate() { STUB_Call("CAM_ShakeUpdate"); }
void CAM_BuildView() { STUB_Call("CAM_BuildView"); }
// A query, read several times a frame: not reported.
MATRIX4* CAM_GetViewCamera() { return nullptr; }

void MOBY_UpdateAll(float dt) { STUB_Call("MOBY_UpdateAll", STUB_FloatBits(dt)); }
void MOBY_RunFrameCallbacks() { STUB_Call("MOBY_RunFrameCallbacks"); }
void MOBY_AnimateAll(float dt) { STUB_Call("MOBY_AnimateAll", STUB_FloatBits(dt)); }
void MOBY_UpdateSoundPositions() { STUB_Call("MOBY_UpdateSoundPositions"); }
void MOBY_BuildDrawLists() { STUB_Call("MOBY_BuildDrawLists"); }
void MOBY_DrawOpaque() { STUB_Call("MOBY_DrawOpaque"); }
void MOBY_DrawDeferred() { STUB_Call("MOBY_DrawDeferred"); }
void MOBY_DrawTranslucent() { STUB_Call("MOBY_DrawTranslucent"); }
void MOBY_DrawShadows(const VEC3*, float radius) { STUB_Call("MOBY_DrawShadows", STUB_FloatBits(radius)); }
void MOBY_RunDrawCallbacks(uint32_t phase) { STUB_Call("MOBY_RunDrawCallbacks", int32_t(phase)); }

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
