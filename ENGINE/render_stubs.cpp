#include "ENGINE/render_stubs.h"

#include "CORE/stub_recorder.h"
#include "SHARED/mempool.h"

uint8_t RENDEREFFECT_DistortionOn = 0;

void DRAW_BeginFrame() { STUB_Call("DRAW_BeginFrame"); }
void DRAW_SetCamera(const MATRIX4*, const MATRIX4*, const MATRIX4*) { STUB_Call("DRAW_SetCamera"); }
void DRAW_SortItems() { STUB_Call("DRAW_SortItems"); }
void DRAW_FlipVertexBuffers() { STUB_Call("DRAW_FlipVertexBuffers"); }
void DRAW_DrawLayers(int32_t first, int32_t last) { STUB_Call("DRAW_DrawLayers", first, last); }


void MATERIAL_InvalidateCache() { STUB_Call("MATERIAL_InvalidateCache"); }

void MOBY_DrawHeroShadow() { STUB_Call("MOBY_DrawHeroShadow"); }

void LW_ResetLight() { STUB_Call("LW_ResetLight"); }
void LW_ComputeQueryBudget() { STUB_Call("LW_ComputeQueryBudget"); }
void LW_ConsumeQueryBudget() { STUB_Call("LW_ConsumeQueryBudget"); }
void LW_BeginFrame() { STUB_Call("LW_BeginFrame"); }
void LW_DrawOpaque() { STUB_Call("LW_DrawOpaque"); }
void LW_DrawTranslucent() { STUB_Call("LW_DrawTranslucent"); }

void RENDEREFFECT_Update(float dt) { STUB_Call("RENDEREFFECT_Update", STUB_FloatBits(dt)); }




void RENDEREFFECT_InitDistortion() { STUB_Call("RENDEREFFECT_InitDistortion"); }
void RENDEREFFECT_SelectForLevel() { STUB_Call("RENDEREFFECT_SelectForLevel"); }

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
void RENDEREFFECT_HeroShadowOn(int32_t) { STUB_Call("RENDEREFFECT_HeroShadowOn"); }
void LW_SetLight(const VEC3*, int32_t) { STUB_Call("LW_SetLight"); }
void MOBY_SetFirstMaterialFlag(Moby*, uint32_t) { STUB_Call("MOBY_SetFirstMaterialFlag"); }
int32_t DRAW_PushItem(const void*, int32_t count, uint32_t, int32_t, int32_t, const void*) {
  STUB_Call("DRAW_PushItem", count);
  return 1;
}
void LW_ModelCreate(float*, GDE_Model*, uint32_t) { STUB_Call("LW_ModelCreate"); }
void LW_BuildInstanceBlock(void*, const void*, const float*, const float*, uint32_t colour) {
  STUB_Call("LW_BuildInstanceBlock", int32_t(colour));
}
void LW_QueueModel(int32_t list, GDE_Model*, void*, int32_t count) { STUB_Call("LW_QueueModel", list, count); }
void DRAW_AllocQuadEx(const VEC3*, uint32_t key, uint32_t, float, float, float, float, float) {
  STUB_Call("DRAW_AllocQuadEx", int32_t(key));
}
