/*
 * Hands out memory from fixed-size blocks by first fit. A block is tiled with runs, each headed by
 * a Chunk whose size leads to the next, so allocating, freeing and counting all walk the runs from
 * offset 0. Allocation splits a free run, and freeing joins neighbours again. One mutex guards the
 * table of 16 heaps and the headers inside their blocks; the free hook is called before it is
 * taken.
 */
#include "platform/heap/heap.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/kernel/kernel.h"
#include "platform/sysmem/sysmem.h"

namespace {

// Every run of the block starts with this header; runs tile the block from start to end.
struct Chunk {
  uint32_t size;  // bytes of the run, header included; a multiple of 16
  uint32_t used;  // 1 while handed out
  uint32_t magic;
  uint32_t pad;
};
static_assert(sizeof(Chunk) == 16);

constexpr uint32_t kMagic = 0x48656170u;
constexpr uint32_t kAlign = 16;
constexpr int kMaxHeaps = 16;

struct Heap {
  bool live;
  char name[32];
  int32_t pool;     // the fixed-size pool whose one block the heap lives in
  uint8_t* block;
  uint32_t size;
};

std::mutex g_lock;
Heap g_heaps[kMaxHeaps];
std::atomic<plat::HeapFreeHook> g_freeHook{nullptr};

Heap* Find(int id) {
  // Ids are slot + 1, so 0 never names a heap; the id of a deleted heap can come back with a later
  // create.
  if (id < 1 || id > kMaxHeaps || !g_heaps[id - 1].live) return nullptr;
  return &g_heaps[id - 1];
}

Chunk* At(Heap* h, uint32_t off) { return reinterpret_cast<Chunk*>(h->block + off); }

// Joins every free run with the free runs that follow it.
void Coalesce(Heap* h) {
  uint32_t off = 0;
  while (off < h->size) {
    Chunk* c = At(h, off);
    if (!c->used) {
      while (off + c->size < h->size && !At(h, off + c->size)->used) c->size += At(h, off + c->size)->size;
    }
    // After a join this lands on a used run or the end of the block, so one pass is enough.
    off += c->size;
  }
}

}  // namespace

extern "C" {

int sceHeapCreateHeap(const char* name, uint32_t size, int attr, void* option) {
  if (size < 2 * sizeof(Chunk) || size > 0x10000000u) return kSceHeapErrBadArgument;
  // 1000 becomes 1024. A multiple of 16 lets the runs end exactly at size, which is what stops
  // each walk.
  size = (size + 255u) & ~255u;
  std::lock_guard<std::mutex> guard(g_lock);
  for (int i = 0; i < kMaxHeaps; ++i) {
    Heap& h = g_heaps[i];
    if (h.live) continue;
    int32_t pool = sceKernelCreateFpl(name ? name : "heap", SYSMEM_PARTITION_USER, 0, size, 1, nullptr);
    if (pool < 0) return kSceHeapErrNoMemory;
    void* block = nullptr;
    if (sceKernelTryAllocateFpl(pool, &block) != 0) {
      sceKernelDeleteFpl(pool);
      return kSceHeapErrNoMemory;
    }
    h.pool = pool;
    h.block = static_cast<uint8_t*>(block);
    h.live = true;
    h.size = size;
    std::memset(h.name, 0, sizeof h.name);
    if (name) std::strncpy(h.name, name, sizeof h.name - 1);
    Chunk* c = At(&h, 0);
    *c = Chunk{size, 0, kMagic, 0};
    return i + 1;
  }
  return kSceHeapErrNoMemory;
}

int sceHeapDeleteHeap(int heap) {
  std::lock_guard<std::mutex> guard(g_lock);
  Heap* h = Find(heap);
  if (!h) return kSceHeapErrBadId;
  sceKernelFreeFpl(h->pool, h->block);
  sceKernelDeleteFpl(h->pool);
  *h = Heap{};
  return 0;
}

void* sceHeapAllocHeapMemory(int heap, uint32_t size) {
  if (size == 0 || size > 0x10000000u) return nullptr;
  // 100 bytes round up to 112, and with the header make 128. The size limit above keeps the sum
  // from overflowing.
  uint32_t need = sizeof(Chunk) + ((size + kAlign - 1) & ~(kAlign - 1));
  std::lock_guard<std::mutex> guard(g_lock);
  Heap* h = Find(heap);
  if (!h) return nullptr;
  for (uint32_t off = 0; off < h->size; off += At(h, off)->size) {
    Chunk* c = At(h, off);
    if (c->used || c->size < need) continue;
    // Splits only when the rest holds a header and at least 16 bytes. With need 128 a run of 144
    // is handed out whole, as 16 left over could hold no data.
    if (c->size - need >= 2 * sizeof(Chunk)) {
      *At(h, off + need) = Chunk{c->size - need, 0, kMagic, 0};
      c->size = need;
    }
    c->used = 1;
    return c + 1;
  }
  return nullptr;
}

int sceHeapFreeHeapMemory(int heap, void* p) {
  if (plat::HeapFreeHook hook = g_freeHook.load()) hook(heap, p);
  std::lock_guard<std::mutex> guard(g_lock);
  Heap* h = Find(heap);
  if (!h) return kSceHeapErrBadId;
  // Only the start of a live run is accepted: walk the runs rather than trust the header.
  for (uint32_t off = 0; off < h->size; off += At(h, off)->size) {
    Chunk* c = At(h, off);
    if (c + 1 != p) continue;
    // If p was freed before, it fails here while its run keeps its own header, or matches nothing
    // once an earlier free run has absorbed it.
    if (!c->used || c->magic != kMagic) return kSceHeapErrBadPointer;
    c->used = 0;
    Coalesce(h);
    return 0;
  }
  return kSceHeapErrBadPointer;
}

uint32_t sceHeapGetFreeSize(int heap) {
  std::lock_guard<std::mutex> guard(g_lock);
  Heap* h = Find(heap);
  if (!h) return 0;
  uint32_t free = 0;
  for (uint32_t off = 0; off < h->size; off += At(h, off)->size) {
    // Counts whole free runs, headers included, so an untouched 1024-byte heap reports 1024, more
    // than one allocation can get.
    if (!At(h, off)->used) free += At(h, off)->size;
  }
  return free;
}

}  // extern "C"

namespace plat {
void HeapSetFreeHook(HeapFreeHook hook) { g_freeHook.store(hook); }
}  // namespace plat
