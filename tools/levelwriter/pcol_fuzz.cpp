// Fuzz target of the "PCOL" collision primitive loader: any bytes as a PCOL asset must be taken or
// refused before anything in them changes; a file that is taken must give primitive sets whose
// primitives lie in the file, clear of its header, which the walk below reads. Each file is taken
// once more as converted, which must give the same sets.
#include <cstdint>
#include <cstring>

#include "ENGINE/moby.h"
#include "SHARED/WAD/loader.h"
#include "tools/levelwriter/fuzz_support.h"

namespace {

constexpr uint32_t kHeaderSize = 20;

void Walk(const MobyForm& form, const uint8_t* file, size_t size) {
  for (const MobyPrimSet* set : form.prims) {
    if (!set) continue;
    const uint8_t* set8 = reinterpret_cast<const uint8_t*>(set);
    if (set8 < file + kHeaderSize || set8 + sizeof *set > file + size) __builtin_trap();
    if (!set->count) continue;
    const uint8_t* first = reinterpret_cast<const uint8_t*>(set->prims);
    if (first < file + kHeaderSize || first + sizeof(MobyCollPrim) * set->count > file + size) __builtin_trap();
    lvlfuzz::Touch(&set->prims[set->count - 1]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x100000) return 0;
  lvlfuzz::ResetPool();
  uint8_t* block = lvlfuzz::Copy(data, size, WAD_RECORD_SIZE);
  WadAsset* asset = reinterpret_cast<WadAsset*>(block);
  std::strcpy(asset->name, "fuzz.pcol");
  asset->dataSize = uint32_t(size);
  MobyForm form{};
  if (LOADER_LoadPCOL(&form, asset)) {
    Walk(form, WAD_AssetData(asset), size);
    MobyForm again{};
    if (!LOADER_LoadPCOL(&again, asset) || again.prims[0] != form.prims[0] || again.prims[1] != form.prims[1])
      __builtin_trap();
  } else if (size && std::memcmp(WAD_AssetData(asset), data, size) != 0) {
    __builtin_trap();  // a refused file was changed
  }
  lvlfuzz::Release(block);
  return 0;
}
