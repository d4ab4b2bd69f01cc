#include "ENGINE/render_stubs.h"

#include "CORE/stub_recorder.h"
#include "SHARED/mempool.h"





void MOBY_DrawHeroShadow() { STUB_Call("MOBY_DrawHeroShadow"); }

void LW_ResetLight() { STUB_Call("LW_ResetLight"); }
void LW_ComputeQueryBudget() { STUB_Call("LW_ComputeQueryBudget"); }
void LW_ConsumeQueryBudget() { STUB_Call("LW_ConsumeQueryBudget"); }
void LW_BeginFrame() { STUB_Call("LW_BeginFrame"); }
void LW_DrawOpaque() { STUB_Call("LW_DrawOpaque"); }
void LW_DrawTranslucent() { STUB_Call("LW_DrawTranslucent"); }






void LW_LevelReset() { STUB_Call("LW_LevelReset"); }
void LW_ReserveInstances(uint32_t count) { STUB_Call("LW_ReserveInstances", int32_t(count)); }
void LW_AllocInstanceBlocks() { STUB_Call("LW_AllocInstanceBlocks"); }
void LW_InitQueryQueue() { STUB_Call("LW_InitQueryQueue"); }
void LW_ClearQueryQueue() { STUB_Call("LW_ClearQueryQueue"); }
void LW_SetLight(const VEC3*, int32_t) { STUB_Call("LW_SetLight"); }
void MOBY_SetFirstMaterialFlag(Moby*, uint32_t) { STUB_Call("MOBY_SetFirstMaterialFlag"); }
uint32_t DRAW_VertexBytesFree() { return uint32_t(STUB_Call("DRAW_VertexBytesFree")); }
void* DRAW_AllocVertices(uint32_t bytes) {
  STUB_Call("DRAW_AllocVertices", int32_t(bytes));
  return nullptr;
}
void DRAW_PushItem(uint32_t key, const void*, int32_t vertexCount) { STUB_Call("DRAW_PushItem", int32_t(key), vertexCount); }
uint32_t TEX_LevelTextureIndex(int32_t slot) { return uint32_t(STUB_Call("TEX_LevelTextureIndex", slot)); }
void DRAW_AddLayerCallback(DrawLayerCallback, void*, uint32_t key) { STUB_Call("DRAW_AddLayerCallback", int32_t(key)); }
void DRAW_ProjectedQuadEx(const ViewRecord*, const VEC3*, uint32_t key, uint32_t, float, float, float, float, float,
                          float, float, float, float) {
  STUB_Call("DRAW_ProjectedQuadEx", int32_t(key));
}
uint32_t TEXSIG_LevelTexture(uint32_t slot) { return uint32_t(STUB_Call("TEXSIG_LevelTexture", int32_t(slot))); }
