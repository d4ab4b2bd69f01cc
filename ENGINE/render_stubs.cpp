#include "ENGINE/render_stubs.h"

#include "CORE/stub_recorder.h"
#include "SHARED/mempool.h"





void MOBY_DrawHeroShadow() { STUB_Call("MOBY_DrawHeroShadow"); }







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
