// Fuzz target of the archive code: any bytes as an archive file must give a verified image or a
// clean refusal, never a read or write outside the file or the image. The CRC is not checked, so
// that mutated archives reach the decoder's and the fix-up's checks behind it.
#include <cstdint>
#include <cstdlib>

#include "tools/wadhost/wadhost.h"

namespace {

void* Alloc(uint32_t size, uint32_t alignment, void*) {
  if (size > 64u << 20) return nullptr;
  return std::aligned_alloc(alignment, (size + alignment - 1) & ~(alignment - 1));
}
void Release(void* block, void*) { std::free(block); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  WadHostMemory memory = {Alloc, Release, nullptr};
  char why[200];
  WadImage* image = WADHOST_LoadImage(data, uint32_t(size), memory, false, why, sizeof why);
  if (!image) return 0;
  // Walk everything a game would reach.
  volatile uint32_t sink = 0;
  for (int32_t type = 0; type < WAD_TYPE_LISTS; type++) {
    // Whatever the file held there, no record starts out converted.
    for (WadAsset* a = image->header.typeHeads[type]; a; a = a->typeNext) {
      if (a->convState != WAD_CONV_NONE || a->convResult || a->runWord) std::abort();
    }
    for (WadAsset* a = WAD_FindByIndex(type, image); a; a = WAD_NextOfType(a)) {
      WadAsset* found = WAD_FindAsset(a->signature, a->type, image);
      if (found && found->dataSize) sink = sink + WAD_AssetData(found)[found->dataSize - 1];
    }
    for (WadAsset* a = image->header.typeHeads[type]; a; a = a->typeNext) {
      if (a->type != WAD_TYPE_REFERENCE) continue;
      if (WadAsset* t = WAD_FindAsset(a->signature, a->refTarget->type, image)) sink = sink + t->dataSize;
    }
  }
  WAD_ResetRunState(image);
  Release(image, nullptr);
  return 0;
}
