// The console's memory map inside the 32-bit host process.
//
// The game writes graphics-engine addresses (28 bits) and uses the uncached alias of its memory
// (address | 0x40000000), so the host maps the console's memory at the console's own addresses:
//   0x04000000  VRAM, 2 MB, with its mirrors; uncached alias at 0x44000000
//   0x08000000  system memory, 8 MB (the launcher's allocations)
//   0x08800000  user memory, 24 MB (partitions for the game's pool)
//   0x48000000  uncached alias of 0x08000000 (the same pages, mapped twice from one memfd)
#pragma once
#include <cstdint>

namespace plat {

constexpr uint32_t kVramBase = 0x04000000u;
constexpr uint32_t kVramSize = 2u * 1024u * 1024u;
constexpr uint32_t kVramMirrors = 4;  // 0x04000000, 0x04200000, 0x04400000, 0x04600000
constexpr uint32_t kSysMemBase = 0x08000000u;
constexpr uint32_t kSysMemSize = 8u * 1024u * 1024u;
constexpr uint32_t kUserMemBase = 0x08800000u;
constexpr uint32_t kUserMemSize = 24u * 1024u * 1024u;
constexpr uint32_t kUncachedBit = 0x40000000u;
constexpr uint32_t kMemEnd = kUserMemBase + kUserMemSize;  // 0x0A000000

// Maps everything once; later calls do nothing. Exits with a message when a range is taken.
void MapConsoleMemory();
bool ConsoleMemoryMapped();

// Zeroes all console memory (tests that want a fresh machine).
void ClearConsoleMemory();

// True when [addr, addr+size) lies inside memory the console has (cached or uncached view).
bool IsConsoleMemory(uint32_t addr, uint32_t size);

inline void* Ptr(uint32_t addr) { return reinterpret_cast<void*>(static_cast<uintptr_t>(addr)); }
inline uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace plat
