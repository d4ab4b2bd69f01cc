/*
 * Keeps a table of model pointers addressed by slot and copies model data into video memory at
 * load time. MODEL_NextSlot hands out a slot, which MODEL_SetSlot then fills; both rely on s_used,
 * the number of slots handed out. The copy helpers work on raw records whose fields sit at fixed
 * byte offsets and hold 32-bit addresses. Each pairs a main-memory block with an "in use" word,
 * which ends up at the copy or, when video memory is full, at the original.
 */
#include "ENGINE/model.h"

#include <cstring>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "platform/dcache/dcache.h"

namespace {

constexpr int32_t kVramModelTexture = VRAM_KIND_MODEL_TEXTURE, kVramTieMesh = VRAM_KIND_TIE_MESH, kVramShrub = VRAM_KIND_SHRUB;

GDE_Model* s_models[MODEL_SLOTS];
uint32_t s_used = 0;

inline uint32_t& Word(void* record, uint32_t offset) {
  return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(record) + offset);
}
inline uint16_t Half(void* record, uint32_t offset) {
  return *reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(record) + offset);
}
// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
inline uint32_t Round4(uint32_t n) { return (n + 3u) & ~3u; }
inline void* Ptr(uint32_t word) { return reinterpret_cast<void*>(uintptr_t(word)); }
inline uint32_t Addr(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// Copies a data block, and behind it (4-byte aligned) a command block, into one block of video
// memory and points the two "in use" words at the copies; without video memory they point at the
// main-memory blocks. 1 when copied.
int32_t CopyDataAndCommands(uint32_t& dataInUse, uint32_t data, uint32_t dataSize, uint32_t& commandsInUse,
                            uint32_t commands, uint32_t commandSize, int32_t kind) {
  // Set before the allocation, so that the early return leaves the record usable.
  dataInUse = data;
  commandsInUse = commands;
  uint8_t* vram = static_cast<uint8_t*>(VRAM_Alloc(Round4(dataSize) + commandSize, kind));
  if (!vram) return 0;
  std::memcpy(vram, Ptr(data), dataSize);
  std::memcpy(vram + Round4(dataSize), Ptr(commands), commandSize);
  dataInUse = Addr(vram);
  commandsInUse = Addr(vram + Round4(dataSize));
  // The graphics hardware reads memory without going through the CPU's data cache, so the copies
  // have to be written back before they are drawn from.
  sceKernelDcacheWritebackAll();
  return 1;
}

}  // namespace

void MODEL_Reset(void) {
  std::memset(s_models, 0, sizeof s_models);
  s_used = 0;
}

int32_t MODEL_NextSlot(void) { return s_used < MODEL_SLOTS ? int32_t(s_used++) : -1; }

void MODEL_ReleaseSlot(int32_t slot) {
  // Only the newest slot can go back: with three handed out, only slot 2 is accepted.
  if (slot >= 0 && uint32_t(slot) + 1 == s_used) {
    s_models[slot] = nullptr;
    s_used--;
  }
}

void MODEL_SetSlot(int32_t slot, GDE_Model* model) {
  if (slot >= 0 && uint32_t(slot) < s_used) s_models[slot] = model;
}

GDE_Model* MODEL_GetById(uint32_t id) { return id < MODEL_SLOTS ? s_models[id] : nullptr; }

int32_t MODEL_FindSlot(const GDE_Model* model) {
  // A null model ends the loop at once; otherwise it would match a slot that is not filled yet.
  for (uint32_t i = 0; model && i < s_used; i++) {
    if (s_models[i] == model) return int32_t(i);
  }
  return -1;
}

uint32_t MODEL_UsedSlots(void) { return s_used; }

int32_t MODEL_CopyTextureToVram(void* item) {
  // A record lacking either block is left untouched.
  if (!Word(item, 8) || !Word(item, 16)) return 1;
  CopyDataAndCommands(Word(item, 20), Word(item, 16), Half(item, 6), Word(item, 12), Word(item, 8), Half(item, 4),
                      kVramModelTexture);
  return 1;
}

int32_t MODEL_CopyMeshDataToVram(void* row) {
  uint32_t count = Word(row, 24);
  uint8_t* subs = static_cast<uint8_t*>(Ptr(Word(row, 28)));
  // Each part is rounded up separately: 10 bytes of vertices with submeshes of 6 and 8 need 12 + 8
  // + 8 = 28. The copy loop below must advance by the same rounded sizes.
  uint32_t total = Round4(Word(row, 12));
  for (uint32_t i = 0; i < count; i++) total += Round4(Word(subs + 16 * i, 4));
  uint8_t* vram = static_cast<uint8_t*>(VRAM_Alloc(total, kVramTieMesh));
  if (!vram) {
    Word(row, 20) = Word(row, 16);
    for (uint32_t i = 0; i < count; i++) Word(subs + 16 * i, 12) = Word(subs + 16 * i, 8);
    return 0;
  }
  std::memcpy(vram, Ptr(Word(row, 16)), Word(row, 12));
  Word(row, 20) = Addr(vram);
  uint8_t* at = vram + Round4(Word(row, 12));
  for (uint32_t i = 0; i < count; i++) {
    uint8_t* sub = subs + 16 * i;
    std::memcpy(at, Ptr(Word(sub, 8)), Word(sub, 4));
    Word(sub, 12) = Addr(at);
    at += Round4(Word(sub, 4));
  }
  sceKernelDcacheWritebackAll();
  return 1;
}

int32_t MODEL_CopyShrubToVram(void* td) {
  return CopyDataAndCommands(Word(td, 56), Word(td, 52), Word(td, 48), Word(td, 44), Word(td, 40), Word(td, 36), kVramShrub);
}
