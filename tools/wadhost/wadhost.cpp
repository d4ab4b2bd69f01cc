/*
 * Turns an archive file in memory into a fixed-up image in a block from the caller's allocator.
 * The header is checked before its sizes are used, then the body is decompressed behind a copy of
 * it, and the length, the CRC and the fix-up have to pass in that order.
 */
#include "tools/wadhost/wadhost.h"

#include <cstdio>
#include <cstring>

WadImage* WADHOST_LoadImage(const uint8_t* file, uint32_t size, const WadHostMemory& memory, bool checkCrc, char* why,
                            uint32_t whySize) {
  // Indexed by the value of WadHeaderFault, so the order has to follow that enum.
  static const char* const kHeaderFaults[] = {"", "not a WAD (wrong magic)", "wrong version",
                                              "truncated: the compressed size runs past the end of the file",
                                              "its sizes cannot describe an archive"};
  WadHeader header;
  if (size < sizeof header) {
    std::snprintf(why, whySize, "shorter than a header (%u bytes)", size);
    return nullptr;
  }
  // Copied out because the file bytes need not be aligned for a WadHeader.
  std::memcpy(&header, file, sizeof header);
  if (WadHeaderFault f = WAD_CheckHeader(&header, size)) {
    std::snprintf(why, whySize, "%s", kHeaderFaults[f]);
    return nullptr;
  }
  uint8_t* image = static_cast<uint8_t*>(memory.alloc(WAD_HEADER_SIZE + header.decompressedSize, 64, memory.user));
  if (!image) {
    std::snprintf(why, whySize, "no memory for %u bytes", WAD_HEADER_SIZE + header.decompressedSize);
    return nullptr;
  }
  std::memcpy(image, &header, sizeof header);
  uint32_t crc = 0;
  uint32_t n = WAD_Decompress(file + WAD_HEADER_SIZE, image + WAD_HEADER_SIZE, header.compressedSize,
                              header.decompressedSize, &crc, nullptr, nullptr);
  WadImage* img = reinterpret_cast<WadImage*>(image);
  if (n != header.decompressedSize) {
    std::snprintf(why, whySize, "decompressed length error (fault %d)", int(WAD_GetDecompressFault()));
  } else if (checkCrc && crc != header.crc) {
    std::snprintf(why, whySize, "signature failure: CRC 0x%08X, header says 0x%08X", crc, header.crc);
  } else if (WAD_FixupImage(img, why, whySize)) {
    return img;
  }
  // Every failure after the allocation ends here, so the caller never owns a broken image.
  memory.release(image, memory.user);
  return nullptr;
}
