#include "ENGINE/UTIL/texture_pending.h"

#include "CORE/stub_recorder.h"

void TEX_Reset(void) {}
void TEX_ResetBinding(void) {}
int32_t TEX_RegisterAsset(void* asset) {
  return STUB_Call("TEX_RegisterAsset", int32_t(reinterpret_cast<uintptr_t>(asset)));
}
