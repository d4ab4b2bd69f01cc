// Links of the placed mobys' pvars into the level file (MOBY_Fix*Link): a stored byte offset from
// the file's start resolves only to a whole record inside the file, and a moby or curve link only
// to a record of the moby array or of the curve table. The curve table is handed over by the level
// load after MOBY_SetLevel, which forgets it; a level built in memory (tests) that hands out curves
// anywhere in its block sets none, and its curve links are taken as they stand.
#pragma once
#include <cstdint>

void MOBY_BoundCurveLinks(const void* curves, uint32_t count);

// The record at `offset` of a file of `size` bytes, or null for none (0) or one that does not fit.
inline void* MOBY_LinkTarget(uint8_t* base, uint32_t size, uintptr_t offset, uint32_t minSize) {
  if (offset == 0 || !base || offset > size || size - offset < minSize) return nullptr;
  return base + offset;
}
// Whether `p` is the start of one of the `count` records of `size` bytes at `table`.
inline bool MOBY_IsRecordOf(const void* p, const void* table, uint32_t count, uint32_t size) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p), first = reinterpret_cast<uintptr_t>(table);
  return table && at >= first && at - first < uintptr_t(count) * size && (at - first) % size == 0;
}
