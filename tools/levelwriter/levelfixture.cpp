/*
 * Builds an archive from the given assets and lays it out in one pool block, header first and
 * asset data directly behind it, then fixes that block up in place. The returned image is the
 * block itself, not a copy.
 */
#include "tools/levelwriter/levelfixture.h"

#include <cstring>

#include "SHARED/WAD/wad.h"
#include "SHARED/mempool.h"

namespace lvlw {

WadImage* MakePoolImage(const std::vector<wadw::Asset>& assets, std::string* error) {
  wadw::Image image;
  if (!wadw::BuildImage(assets, &image, error)) return nullptr;
  uint32_t size = WAD_HEADER_SIZE + uint32_t(image.data.size());
  uint8_t* block = static_cast<uint8_t*>(MEM_AllocAligned(64, size, 16, "tools/levelwriter/levelfixture", __LINE__));
  if (!block) {
    *error = "the pool has no room for the archive";
    return nullptr;
  }
  // Only the header is cleared, because the copy of the data fills all the rest; header fields not
  // set here reach WAD_FixupImage as zero.
  std::memset(block, 0, WAD_HEADER_SIZE);
  WadHeader* h = reinterpret_cast<WadHeader*>(block);
  h->magic = WAD_MAGIC;
  h->version = WAD_VERSION;
  h->decompressedSize = uint32_t(image.data.size());
  std::memcpy(h->typeHeads, image.typeHeads, sizeof image.typeHeads);
  std::memcpy(block + WAD_HEADER_SIZE, image.data.data(), image.data.size());
  char why[200];
  WadImage* w = reinterpret_cast<WadImage*>(block);
  if (!WAD_FixupImage(w, why, sizeof why)) {
    *error = why;
    return nullptr;
  }
  return w;
}

wadw::Asset MakeAsset(const std::string& name, uint32_t type, std::vector<uint8_t> data, uint32_t signature) {
  wadw::Asset a;
  a.name = name;
  a.type = type;
  a.data = std::move(data);
  a.signature = signature;
  return a;
}

}  // namespace lvlw
