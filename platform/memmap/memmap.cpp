/*
 * Backs the console's video memory and main memory with one memfd each and maps each at several
 * fixed host addresses, so a write through one view shows in the others. Mapping runs once and
 * ends the process on failure; clearing needs it done first, while the range check is plain
 * arithmetic.
 */
#include "platform/memmap/memmap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plat {
namespace {

bool g_mapped = false;

int MakeMemfd(const char* name, uint32_t size) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) {
    std::fprintf(stderr, "memmap: cannot create %s (%s)\n", name, std::strerror(errno));
    std::exit(70);
  }
  return fd;
}

void MapAt(int fd, uint32_t offset, uint32_t addr, uint32_t size) {
  void* want = Ptr(addr);
  // MAP_FIXED_NOREPLACE refuses a taken range instead of replacing what is there. Kernels that
  // don't know the flag treat the address as a hint and may map elsewhere, so the result is
  // compared with the wanted address.
  void* got = mmap(want, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, offset);
  if (got != want) {
    std::fprintf(stderr, "memmap: cannot map 0x%08x..0x%08x (%s)\n", addr, addr + size,
                 got == MAP_FAILED ? std::strerror(errno) : "address taken");
    std::exit(70);
  }
}

}  // namespace

void MapConsoleMemory() {
  static std::once_flag once;
  std::call_once(once, [] {
    int vram = MakeMemfd("console-vram", kVramSize);
    for (uint32_t m = 0; m < kVramMirrors; ++m) {
      MapAt(vram, 0, kVramBase + m * kVramSize, kVramSize);
      MapAt(vram, 0, (kVramBase | kUncachedBit) + m * kVramSize, kVramSize);
    }
    // The mappings keep the pages alive after the descriptor is closed.
    close(vram);
    const uint32_t ramSize = kSysMemSize + kUserMemSize;
    int ram = MakeMemfd("console-ram", ramSize);
    MapAt(ram, 0, kSysMemBase, ramSize);
    MapAt(ram, 0, kSysMemBase | kUncachedBit, ramSize);
    close(ram);
    g_mapped = true;
  });
}

bool ConsoleMemoryMapped() { return g_mapped; }

void ClearConsoleMemory() {
  std::memset(Ptr(kVramBase), 0, kVramSize);
  std::memset(Ptr(kSysMemBase), 0, kSysMemSize + kUserMemSize);
}

bool IsConsoleMemory(uint32_t addr, uint32_t size) {
  uint32_t a = addr & ~kUncachedBit;
  // The sum is 64-bit, so a large size cannot wrap round to a small end.
  uint64_t end = uint64_t(a) + size;
  if (a >= kVramBase && end <= uint64_t(kVramBase) + kVramMirrors * kVramSize) return true;
  if (a >= kSysMemBase && end <= kMemEnd) return true;
  return false;
}

}  // namespace plat
