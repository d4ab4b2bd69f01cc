#include "ENGINE/render_stubs.h"

#include "CORE/stub_recorder.h"
#include "SHARED/mempool.h"












void MOBY_SetFirstMaterialFlag(Moby*, uint32_t) { STUB_Call("MOBY_SetFirstMaterialFlag"); }
void MATERIAL_SetHalfLight(uint32_t on) { STUB_Call("MATERIAL_SetHalfLight", int32_t(on)); }
void SORT_QueueTrailTriangles(const void*, uint32_t triangles, uint32_t material, uint32_t) {
  STUB_Call("SORT_QueueTrailTriangles", int32_t(triangles), int32_t(material));
}
