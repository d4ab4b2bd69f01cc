#include "ENGINE/render_stubs.h"

#include "CORE/stub_recorder.h"
#include "SHARED/mempool.h"












void MOBY_SetFirstMaterialFlag(Moby*, uint32_t) { STUB_Call("MOBY_SetFirstMaterialFlag"); }
void MATERIAL_SetHalfLight(uint32_t on) { STUB_Call("MATERIAL_SetHalfLight", int32_t(on)); }
