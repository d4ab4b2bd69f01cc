/*
 * Reads the two global archives from the disc folder and loads each into the launcher's block. A
 * file that cannot be read is skipped silently, while one that fails to load leaves its reason in
 * the caller's buffer; the two are independent.
 */
#include <cstdio>
#include <vector>

#include "platform/io/io.h"
#include "tools/wadhost/wadhost.h"

namespace {

// Reads a whole file of the disc folder; false when there is none.
bool ReadDiscFile(const char* name, std::vector<uint8_t>* out) {
  int fd = sceIoOpen(name, IO_O_RDONLY, 0);
  if (fd < 0) return false;
  int64_t size = sceIoLseek(fd, 0, IO_SEEK_END);
  // The size is bounded before the buffer is allocated, and seeking back is needed because the
  // size was found at the end.
  bool ok = size >= 0 && size <= WAD_MAX_IMAGE && sceIoLseek(fd, 0, IO_SEEK_SET) == 0;
  if (ok) {
    out->resize(size_t(size));
    ok = sceIoRead(fd, out->data(), uint32_t(size)) == int(size);
  }
  sceIoClose(fd);
  return ok;
}

}  // namespace

int WADHOST_LoadGlobalWads(LauncherBlock* block, const WadHostMemory& memory, char* why, uint32_t whySize) {
  block->globalWad = nullptr;
  block->secondGlobalWad = nullptr;
  block->secondGlobalWadPresent = 0;
  if (whySize) why[0] = 0;
  const char* names[2] = {WADHOST_GLOBAL_WAD, WADHOST_SECOND_GLOBAL_WAD};
  void* images[2] = {};
  int loaded = 0;
  for (int i = 0; i < 2; i++) {
    std::vector<uint8_t> file;
    if (!ReadDiscFile(names[i], &file)) continue;
    char reason[200];
    images[i] = WADHOST_LoadImage(file.data(), uint32_t(file.size()), memory, true, reason, sizeof reason);
    if (images[i]) {
      loaded++;
    } else {
      // If both archives are broken, the second reason replaces the first.
      std::snprintf(why, whySize, "%s: %s", names[i], reason);
    }
  }
  block->globalWad = images[0];
  block->secondGlobalWad = images[1];
  block->secondGlobalWadPresent = images[1] ? 1 : 0;
  return loaded;
}
