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
void LW_ModelCreate(float*, GDE_Model*, uint32_t) { STUB_Call("LW_ModelCreate"); }
void LW_BuildInstanceBlock(void*, const void*, const float*, const float*, uint32_t colour) {
  STUB_Call("LW_BuildInstanceBlock", int32_t(colour));
}
void LW_QueueModel(int32_t list, GDE_Model*, void*, int32_t count) { STUB_Call("LW_QueueModel", list, count); }
