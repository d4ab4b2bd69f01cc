// "PCOL" collision primitive files: the two primitive sets of a moby form, checked whole before
// the first conversion turns their offsets into addresses.
#include <cstdint>

#include "ENGINE/moby.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/WAD/loader_internal.h"
#include "SHARED/WAD/wad.h"

namespace {

using loader_internal::Addr;
using loader_internal::Word;

constexpr uint32_t kPcolTag = 0x4C4F4350;  // "PCOL"
constexpr uint32_t kPcolHeaderSize = 20, kPcolSetSize = 8, kPrimitiveSize = 40;

}  // namespace

// Returns 1 for a null asset? No: it returns 0 for that and for a bad file, and LoadForm then
// disables the form. A file without primitives returns 1 with both pointers null.
int LOADER_LoadPCOL(MobyForm* form, WadAsset* asset) {
  form->prims[0] = form->prims[1] = nullptr;
  if (!asset) return 0;
  uint8_t* data = WAD_AssetData(asset);
  const bool converted = asset->convState == WAD_CONV_DONE;
  if (!converted) {
    if (asset->dataSize < 4 || Word(data, 0) != kPcolTag) {
      LOADER_REPORT(ERR_WARNING, __func__, "PCOL file \"%s\" has incorrect tag.  The file is probably not a valid PCOL file.",
                    asset->name);
      return 0;
    }
    uint32_t version = asset->dataSize >= 8 ? Word(data, 4) : 0;
    if (version != LOADER_PCOL_VERSION) {
      LOADER_REPORT(ERR_WARNING, __func__, "Game expects PCOL file version %d, but PCOL file \"%s\" is actually version %d.",
                    int(LOADER_PCOL_VERSION), asset->name, int(version));
      return 0;
    }
    if (asset->dataSize < kPcolHeaderSize) {
      LOADER_REPORT(ERR_WARNING, __func__, "PCOL file \"%s\" is damaged: it is shorter than its header.", asset->name);
      return 0;
    }
  }
  // These header words stay file offsets even after conversion, because only the address word
  // inside each set is rewritten. A second form that shares the asset can therefore read them
  // again and skip the checks.
  const uint32_t size = Word(data, 8), off[2] = {Word(data, 12), Word(data, 16)};
  if (size <= kPcolHeaderSize || (!off[0] && !off[1])) return 1;
  if (!converted) {
    const char* fault = nullptr;
    if (size > asset->dataSize) fault = "its size word passes the end of the asset";
    for (int s = 0; s < 2 && !fault; s++) {
      if (off[s] && (off[s] % 4 || off[s] < kPcolHeaderSize || uint64_t(off[s]) + kPcolSetSize > size)) {
        fault = "a primitive set lies outside the file";
      }
    }
    // Equal offsets are allowed and mean that both entries share one set. Otherwise the 8-byte
    // sets must not touch: 20 and 24 overlap, 20 and 28 do not.
    if (!fault && off[0] && off[1] && off[0] != off[1] && off[0] < off[1] + kPcolSetSize && off[1] < off[0] + kPcolSetSize) {
      fault = "its two primitive sets overlap";
    }
    for (int s = 0; s < 2 && !fault; s++) {
      // The set's first byte is its primitive count and its second word their offset. Three
      // primitives at offset 28 need 28 + 3 * 40 = 148 bytes.
      if (off[s] && (uint64_t(Word(data, off[s] + 4)) + uint64_t(data[off[s]]) * kPrimitiveSize > size ||
                     Word(data, off[s] + 4) % 4)) {
        fault = "its primitives lie outside the file";
      } else if (off[s] && data[off[s]] && Word(data, off[s] + 4) < kPcolHeaderSize) {
        // The header is not primitives (and the set's own word is converted in place).
        fault = "its primitives start inside its header";
      }
    }
    if (fault) {
      LOADER_REPORT(ERR_WARNING, __func__, "PCOL file \"%s\" is damaged: %s.", asset->name, fault);
      return 0;
    }
  }
  for (int s = 0; s < 2; s++) {
    if (!off[s]) continue;
    form->prims[s] = reinterpret_cast<MobyPrimSet*>(data + off[s]);
    // A shared set is relocated once, since adding the base a second time would ruin the address.
    if (!converted && !(s == 1 && off[1] == off[0])) Word(data, off[s] + 4) += Addr(data);
  }
  asset->convState = WAD_CONV_DONE;
  return 1;
}
