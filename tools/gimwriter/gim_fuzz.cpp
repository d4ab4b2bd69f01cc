// Fuzz target of the GIM picture reader: any bytes are loaded as a file of exactly their size, and
// every level and frame of a picture that loads is read through, so that a read outside the file
// shows.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ENGINE/UTIL/PSPGIM.h"
#include "SHARED/error.h"

namespace {

int Quiet(int, const char*) { return 0; }

uint32_t Touch(uint32_t address, uint64_t bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(uintptr_t(address));
  uint32_t sum = 0;
  for (uint64_t i = 0; i < bytes; ++i) sum += p[i];
  return sum;
}

void ReadThrough(const GIM_Picture& p) {
  volatile uint32_t sink = 0;
  if (const GIM_ImageHeader* h = p.image) {
    for (int32_t f = 0; f < h->frameCount; ++f)
      for (int32_t l = 0; l < h->levelCount; ++l) {
        uint64_t w = h->width >> l, ht = h->height >> l;
        w = w ? w : 1;
        ht = ht ? ht : 1;
        sink = sink + Touch(GIM_GetImageAddress(&p, l, f), (w * GIM_FormatBits(h->format) + 7) / 8 * ht);
      }
  }
  if (const GIM_ImageHeader* h = p.palette)
    sink = sink + Touch(GIM_GetPaletteAddress(&p, 0, 0), uint64_t(h->width) * (h->format == 3 ? 4 : 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ERR_SetReportSink(Quiet);
  if (size > 1 << 20) return 0;
  // Exactly the input's bytes, 16-aligned, so that the sanitizer sees any read past them.
  auto* file = static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) & ~size_t(15)));
  if (!file) return 0;
  std::memcpy(file, data, size);
  for (int32_t index = 0; index < 2; ++index) {
    GIM_Picture p{};
    if (sceGimPictureLoadFile(&p, file, int32_t(size), index)) ReadThrough(p);
    GIM_Picture again{};
    if (sceGimPictureLoadFile(&again, file, int32_t(size), index)) ReadThrough(again);  // the second load
  }
  std::free(file);
  return 0;
}
