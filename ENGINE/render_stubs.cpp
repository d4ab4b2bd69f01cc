#include "ENGINE/render_stubs.h"

#include "CORE/stub_recorder.h"
#include "SHARED/mempool.h"

uint8_t RENDEREFFECT_DistortionOn = 0;

void DRAW_BeginFrame() { STUB_Call("DRAW_BeginFrame"); }
void DRAW_SetCamera(const MATRIX4*, const MATRIX4*, const MATRIX4*) { STUB_Call("DRAW_SetCamera"); }
void DRAW_SortItems() { STUB_Call("DRAW_SortItems"); }
void DRAW_FlipVertexBuffers() { STUB_Call("DRAW_FlipVertexBuffers"); }
void DRAW_DrawLayers(int32_t first, int32_t last) { STUB_Call("DRAW_DrawLayers", first, last); }

void SORT_BeginFrame() { STUB_Call("SORT_BeginFrame"); }
void SORT_EndCallList() { STUB_Call("SORT_EndCallList"); }
void SORT_RunCallList() { STUB_Call("SORT_RunCallList"); }
void SORT_DrawBuckets(int32_t first, int32_t last) { STUB_Call("SORT_DrawBuckets", first, last); }
void SORT_ClearBuckets() { STUB_Call("SORT_ClearBuckets"); }
void SORT_DrawTranslucentQueue(const MATRIX4*) { STUB_Call("SORT_DrawTranslucentQueue"); }
void SORT_ResetBuckets() { STUB_Call("SORT_ResetBuckets"); }
void SORT_DiscardCallList() { STUB_Call("SORT_DiscardCallList"); }

void MATERIAL_InvalidateCache() { STUB_Call("MATERIAL_InvalidateCache"); }

void MOBY_DrawHeroShadow() { STUB_Call("MOBY_DrawHeroShadow"); }

void LW_ResetLight() { STUB_Call("LW_ResetLight"); }
void LW_ComputeQueryBudget() { STUB_Call("LW_ComputeQueryBudget"); }
void LW_ConsumeQueryBudget() { STUB_Call("LW_ConsumeQueryBudget"); }
void LW_BeginFrame() { STUB_Call("LW_BeginFrame"); }
void LW_DrawOpaque() { STUB_Call("LW_DrawOpaque"); }
void LW_DrawTranslucent() { STUB_Call("LW_DrawTranslucent"); }

void RENDEREFFECT_Update(float dt) { STUB_Call("RENDEREFFECT_Update", STUB_FloatBits(dt)); }


namespace {
inline int32_t Word(const void* p) { return int32_t(reinterpret_cast<intptr_t>(p)); }
}  // namespace

void* SORT_AllocFrustum() { return reinterpret_cast<void*>(intptr_t(STUB_Call("SORT_AllocFrustum"))); }
void MODEL_QueueRigid(const void*, GDE_Model*, uint32_t lod, uint32_t, uint32_t colour, uint32_t, uint8_t opaque,
                      uint8_t extra, void*, uint8_t, uint8_t, uint32_t, void*, uint8_t) {
  STUB_Call("MODEL_QueueRigid", int32_t(lod | uint32_t(opaque) << 8 | uint32_t(extra) << 9), int32_t(colour));
}
void MODEL_DrawRigid(const void* instance, GDE_Model*, uint32_t, uint16_t groupMask) {
  STUB_Call("MODEL_DrawRigid", Word(instance), groupMask);
}
void MODEL_DrawShadowReceiver(const void* instance, GDE_Model*, uint32_t groupMask) {
  STUB_Call("MODEL_DrawShadowReceiver", Word(instance), int32_t(groupMask));
}

void RENDEREFFECT_InitDistortion() { STUB_Call("RENDEREFFECT_InitDistortion"); }
void RENDEREFFECT_SelectForLevel() { STUB_Call("RENDEREFFECT_SelectForLevel"); }

void TEXSIG_ResolveAll() { STUB_Call("TEXSIG_ResolveAll"); }
void DRAW_ResetReservations() { STUB_Call("DRAW_ResetReservations"); }
void DRAW_Reserve(uint32_t drawItems, uint32_t bufferA, uint32_t) {
  STUB_Call("DRAW_Reserve", int32_t(drawItems), int32_t(bufferA));
}
void DRAW_AllocBuffers() { STUB_Call("DRAW_AllocBuffers"); }
void DRAW_PostInit() { STUB_Call("DRAW_PostInit"); }
void LW_LevelReset() { STUB_Call("LW_LevelReset"); }
void LW_ReserveInstances(uint32_t count) { STUB_Call("LW_ReserveInstances", int32_t(count)); }
void LW_AllocInstanceBlocks() { STUB_Call("LW_AllocInstanceBlocks"); }
void LW_InitQueryQueue() { STUB_Call("LW_InitQueryQueue"); }
void LW_ClearQueryQueue() { STUB_Call("LW_ClearQueryQueue"); }
void MODEL_DrawSky(const MATRIX4*, int32_t modelId, uint32_t) { STUB_Call("MODEL_DrawSky", modelId); }
void MODEL_DrawWorld(const MATRIX4*, int32_t modelId, uint32_t groupMask, uint8_t, uint8_t, uint8_t firstPass, int32_t) {
  STUB_Call("MODEL_DrawWorld", modelId, firstPass);
  (void)groupMask;
}
