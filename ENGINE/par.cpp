// The particle system: classes, block memory, emitters and the per-layer passes.
#include "ENGINE/par.h"

#include <algorithm>
#include <cstring>

#include "SHARED/error.h"
#include "ENGINE/draw.h"
#include "SHARED/mempool.h"

// Keeps particles as packed records in fixed-size blocks owned by emitters. Spawning fills an
// emitter's newest block or takes a fresh one from shared memory, where whole blocks split into
// chunks and chunks into halves for smaller needs. Each class has an emitter of its own, and other
// emitters that hold blocks join its chain, where the update and draw passes find them and compact
// them after the callback. Memory has to be requested and then allocated before a spawn can
// succeed, and PAR_Shutdown drops the whole state.
void* PAR_CurrentParticle = nullptr;

namespace {

constexpr const char* kSource = "ENGINE/par";
// Looked up by DRAW_KeyKind when a description passes -1 for its vertex count, so kind 2 gives 6.
constexpr uint8_t kDefaultVerts[4] = {2, 4, 6, 1};

// The emitter itself is the sentinel of its block ring, so newest and oldest must lie where a
// PAR_Block has prev and next. Appending to an empty emitter then sets oldest through
// newest->next, with no special case.
PAR_Block* Head(PAR_Emitter* e) { return reinterpret_cast<PAR_Block*>(e); }

// A record that splits one node of the level above into N nodes of its own.
template <int N>
struct SplitRecord {
  PAR_Block* parent;
  PAR_Block nodes[N];
  SplitRecord* nextFree;
  // Nodes currently handed out. When it falls to 0 the parent returns to the level above.
  int32_t used;
};

template <int N>
struct SplitPool {
  SplitRecord<N>* records = nullptr;
  int32_t count = 0;
  SplitRecord<N>* freeRecords = nullptr;
  PAR_Block freeNodes{};  // sentinel of the circular free-node ring

  // Runs downwards so that records[0] is handed out first. Parents are not given back here, so the
  // level above must be rebuilt as well, as PAR_ResetAll does.
  void Reset() {
    freeNodes.prev = freeNodes.next = &freeNodes;
    freeRecords = nullptr;
    for (int32_t i = count - 1; i >= 0; --i) {
      records[i].nextFree = freeRecords;
      records[i].used = 0;
      freeRecords = &records[i];
    }
  }
  // A pool never reset (no particle memory this level) has no ring yet and no node.
  bool HasFreeNode() const { return freeNodes.next && freeNodes.next != &freeNodes; }
  // Finds the owner from the node's address: the division drops the offset inside the record and
  // leaves its index. The node must therefore belong to this pool's own array.
  SplitRecord<N>* RecordOf(PAR_Block* node) const {
    const auto offset = reinterpret_cast<uint8_t*>(node) - reinterpret_cast<uint8_t*>(records);
    return &records[offset / int32_t(sizeof(SplitRecord<N>))];
  }
  void PushFront(PAR_Block* node) {
    node->prev = &freeNodes;
    node->next = freeNodes.next;
    freeNodes.next->prev = node;
    freeNodes.next = node;
  }
  static void Unlink(PAR_Block* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
  }
  // The caller has made sure that a node or a parent is available.
  template <class TakeParent>
  PAR_Block* Alloc(TakeParent takeParent, uint32_t nodeBytes) {
    // Nodes of parents already split are used up first, so a new parent is split only when none is
    // left.
    if (HasFreeNode()) {
      PAR_Block* node = freeNodes.next;
      Unlink(node);
      ++RecordOf(node)->used;
      return node;
    }
    // A record is there whenever a parent is: the pools hold one per possible parent, n for the
    // blocks and 8 * n for the chunks.
    SplitRecord<N>* r = freeRecords;
    freeRecords = r->nextFree;
    r->parent = takeParent();
    // Data pointers are set only at the split. A node taken from the ring keeps the pointer it
    // came back with, so whoever moves it must restore it first.
    for (int i = 0; i < N; ++i) r->nodes[i].data = static_cast<uint8_t*>(r->parent->data) + nodeBytes * i;
    r->used = 1;
    for (int i = N - 1; i >= 1; --i) PushFront(&r->nodes[i]);
    return &r->nodes[0];
  }
  template <class GiveParent>
  void Free(PAR_Block* node, GiveParent giveParent) {
    // The node joins the ring before the count is tested, so when the last one comes back all N
    // nodes are in the ring and the loop below can unlink them alike. With N = 8, seven free nodes
    // plus this one leave together with their parent.
    PushFront(node);
    SplitRecord<N>* r = RecordOf(node);
    if (--r->used > 0) return;
    for (int i = 0; i < N; ++i) Unlink(&r->nodes[i]);
    giveParent(r->parent);
    r->nextFree = freeRecords;
    freeRecords = r;
  }
};

struct ParticleSystem {
  ParticleClass classes[PAR_MAX_CLASSES];
  int32_t classCount;
  uint16_t drawOrder[PAR_MAX_CLASSES];
  uint16_t updateList[PAR_MAX_CLASSES];
  int32_t updateCount;
  bool sortDirty;
  // Index of the class PAR_FindClass returned last; its next search starts there.
  int32_t cachedClass;
  // Memory.
  PAR_Block* freeBlocks;
  PAR_Block* blocks;
  // The largest single request, in blocks; requests are not added up.
  int32_t requestedBlocks;
  int32_t blockCount;
  SplitPool<8> chunks;
  SplitPool<2> halves;
  uint8_t* memory;
  uint32_t memoryBytes;
  // Set by the first PAR_AllocateMemory even if it gets nothing, and cleared by PAR_Shutdown.
  // Until then further requests are ignored.
  bool allocated;
};
ParticleSystem g_par{};

PAR_Block* TakeBlock() {
  PAR_Block* b = g_par.freeBlocks;
  g_par.freeBlocks = b->next;
  return b;
}
void GiveBlock(PAR_Block* b) {
  b->next = g_par.freeBlocks;
  g_par.freeBlocks = b;
}
PAR_Block* TakeChunk() { return g_par.chunks.Alloc(TakeBlock, PAR_CHUNK_BYTES); }
void GiveChunk(PAR_Block* node) { g_par.chunks.Free(node, GiveBlock); }
PAR_Block* TakeHalf() { return g_par.halves.Alloc(TakeChunk, PAR_HALF_BYTES); }
void GiveHalf(PAR_Block* node) { g_par.halves.Free(node, GiveChunk); }

// Must be asked before Take, which follows the free lists without testing them. A smaller piece
// can come from its own pool or from splitting a larger one, so a half is available as long as one
// whole block is free.
bool Available(uint8_t kind) {
  switch (kind) {
    case PAR_KIND_BLOCK: return g_par.freeBlocks != nullptr;
    case PAR_KIND_CHUNK: return g_par.chunks.HasFreeNode() || g_par.freeBlocks;
    case PAR_KIND_HALF: return g_par.halves.HasFreeNode() || g_par.chunks.HasFreeNode() || g_par.freeBlocks;
    default: return false;
  }
}
PAR_Block* Take(uint8_t kind) {
  return kind == PAR_KIND_BLOCK ? TakeBlock() : kind == PAR_KIND_CHUNK ? TakeChunk() : TakeHalf();
}
void GiveBack(uint8_t kind, PAR_Block* b) {
  if (kind == PAR_KIND_BLOCK) GiveBlock(b);
  else if (kind == PAR_KIND_CHUNK) GiveChunk(b);
  else GiveHalf(b);
}
uint32_t KindBytes(uint8_t kind) {
  return kind == PAR_KIND_BLOCK ? PAR_BLOCK_BYTES : kind == PAR_KIND_CHUNK ? PAR_CHUNK_BYTES : PAR_HALF_BYTES;
}

void MakeEmpty(PAR_Emitter* e) { e->newest = e->oldest = Head(e); }
// Pointing the emitter at itself marks it as not chained and makes a second call change nothing.
void Unchain(PAR_Emitter* e) {
  e->chainPrev->chainNext = e->chainNext;
  e->chainNext->chainPrev = e->chainPrev;
  e->chainPrev = e->chainNext = e;
}
// Inserts just before the class's own emitter, which anchors the ring, so passes visit emitters in
// the order they were chained.
void ChainLast(ParticleClass& c, PAR_Emitter* e) {
  PAR_Emitter* own = &c.emitter;
  e->chainPrev = own->chainPrev;
  e->chainNext = own;
  own->chainPrev->chainNext = e;
  own->chainPrev = e;
}
void UnlinkBlock(PAR_Block* b) {
  b->prev->next = b->next;
  b->next->prev = b->prev;
}
void AppendBlock(PAR_Emitter* e, PAR_Block* b) {
  b->prev = e->newest;
  b->next = Head(e);
  e->newest->next = b;
  e->newest = b;
}
// Busy also covers a class whose own emitter is empty while other emitters of the class hold
// blocks.
bool ClassBusy(ParticleClass& c) { return PAR_EmitterHoldsBlock(&c.emitter) || PAR_EmitterChained(&c.emitter); }
bool LayerIn(uint32_t key, int32_t first, int32_t last) {
  const int32_t layer = int32_t(DRAW_KeyLayer(key));
  return layer >= first && layer <= last;
}
// Compares the whole description, callbacks included, so classes that share a key but differ in
// record size or flags stay apart.
bool Equal(const ParticleClassDesc& a, const ParticleClassDesc& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool ValidClass(int32_t index) { return index >= 0 && index < g_par.classCount; }

int32_t CreateClass(const ParticleClassDesc* desc, bool allowReuse) {
  int32_t index = -1;
  if (g_par.classCount < PAR_MAX_CLASSES) {
    index = g_par.classCount++;
  } else {
    if (!allowReuse) return -1;
    // With the table full, only a reusable class without particles may be replaced, because its
    // emitter and chain are set up anew below. The search runs from the top and never takes class
    // 0.
    for (int32_t i = PAR_MAX_CLASSES - 1; i >= 1; --i) {
      ParticleClass& c = g_par.classes[i];
      if ((c.desc.flags & PAR_REUSABLE) && !ClassBusy(c)) {
        index = i;
        break;
      }
    }
    if (index < 0) return -1;
  }
  ParticleClass& c = g_par.classes[index];
  int32_t w = 1, h = 1;
  DRAW_GetTargetSize(&w, &h, int32_t(DRAW_KeyTexture(desc->key)));
  c.desc = *desc;
  c.textureWidth = int16_t(w);
  c.textureHeight = int16_t(h);
  MakeEmpty(&c.emitter);
  c.emitter.chainPrev = c.emitter.chainNext = &c.emitter;
  c.emitter.classIndex = uint16_t(index);
  c.emitter.kind = PAR_KIND_BLOCK;
  c.emitter.capacityMinusOne = uint8_t(PAR_BLOCK_BYTES / std::max<uint16_t>(desc->size, 1) - 1);
  g_par.sortDirty = true;
  // A reused class carries no update callback, so the list never holds an index twice.
  if (desc->update && g_par.updateCount < PAR_MAX_CLASSES) g_par.updateList[g_par.updateCount++] = uint16_t(index);
  return index;
}

// Gives at most what one block can hold, so the result may be shorter than asked: with a capacity
// of 10 and 8 used, a request for 5 yields 2, and the next call opens a new block. The records
// count as alive at once, so the caller has to fill them before the next pass.
void* AllocInEmitter(int32_t* outCount, PAR_Emitter* e, const ParticleClass& c, int32_t n) {
  const int32_t capacity = e->capacityMinusOne + 1;
  int32_t room = 0;
  PAR_Block* newest = e->newest;
  // Room is measured behind the last record; slots freed in front of first are not used again
  // here.
  if (newest != Head(e) && newest->first + newest->count < capacity) {
    room = capacity - (newest->first + newest->count);
  } else {
    if (n <= 0 || !Available(e->kind)) {
      *outCount = 0;
      return nullptr;
    }
    newest = Take(e->kind);
    newest->first = newest->count = 0;
    AppendBlock(e, newest);
    room = capacity;
  }
  const int32_t k = std::max(0, std::min(n, room));
  void* p = static_cast<uint8_t*>(newest->data) + size_t(newest->first + newest->count) * c.desc.size;
  newest->count = uint16_t(newest->count + k);
  *outCount = k;
  return k ? p : nullptr;
}

}  // namespace

// ---- Classes --------------------------------------------------------------------------------------

void PAR_InitClassDesc(ParticleClassDesc* desc, uint32_t key, PAR_DrawCallback draw, uint16_t size, uint8_t flags,
                       int32_t verticesPerPrimitive, PAR_UpdateCallback update) {
  desc->key = key;
  desc->draw = draw;
  desc->size = size;
  desc->flags = flags;
  desc->verticesPerPrimitive =
      verticesPerPrimitive == -1 ? kDefaultVerts[DRAW_KeyKind(key)] : uint8_t(verticesPerPrimitive);
  desc->update = update;
}

int32_t PAR_LookupClass(const ParticleClassDesc* desc) {
  for (int32_t i = 0; i < g_par.classCount; ++i)
    if (Equal(g_par.classes[i].desc, *desc)) return i;
  return -1;
}

// Never replaces an existing class: with a full table it returns -1, where PAR_FindClass may reuse
// one.
int32_t PAR_FindOrCreateClass(const ParticleClassDesc* desc) {
  const int32_t found = PAR_LookupClass(desc);
  return found >= 0 ? found : CreateClass(desc, false);
}

// Searches upwards from the last hit, then downwards from just below it. With 5 classes and a last
// hit of 2 the order is 2, 3, 4, 1, 0, which is short when calls repeat a class.
int32_t PAR_FindClass(const ParticleClassDesc* desc) {
  int32_t result = -1;
  const int32_t start = std::min(g_par.cachedClass, g_par.classCount);
  for (int32_t i = start; i < g_par.classCount && result < 0; ++i)
    if (Equal(g_par.classes[i].desc, *desc)) result = i;
  for (int32_t i = start - 1; i >= 0 && result < 0; --i)
    if (Equal(g_par.classes[i].desc, *desc)) result = i;
  if (result < 0) result = CreateClass(desc, true);
  if (result >= 0) g_par.cachedClass = result;
  return result;
}

uint32_t PAR_GetClassKey(int32_t index) { return ValidClass(index) ? g_par.classes[index].desc.key : 0; }
int32_t PAR_ClassCount() { return g_par.classCount; }
ParticleClass* PAR_GetClass(int32_t index) { return ValidClass(index) ? &g_par.classes[index] : nullptr; }
const uint16_t* PAR_DrawOrder() { return g_par.drawOrder; }

// Equal keys fall back to the index, because std::sort alone does not keep the order of equal
// elements and it could change between sorts.
void PAR_SortClasses() {
  for (int32_t i = 0; i < g_par.classCount; ++i) g_par.drawOrder[i] = uint16_t(i);
  std::sort(g_par.drawOrder, g_par.drawOrder + g_par.classCount, [](uint16_t a, uint16_t b) {
    const uint32_t ka = g_par.classes[a].desc.key, kb = g_par.classes[b].desc.key;
    return ka != kb ? ka < kb : a < b;
  });
  g_par.sortDirty = false;
}

// ---- Memory ---------------------------------------------------------------------------------------

void PAR_ClearMemoryRequest() { g_par.requestedBlocks = 0; }

void PAR_RequestMemory(uint32_t bytes) {
  if (g_par.allocated) return;
  // Rounds up, so one byte more than a block asks for two. The sum is done in 64 bits because it
  // could overflow 32.
  const int32_t blocks = int32_t((uint64_t(bytes) + PAR_BLOCK_BYTES - 1) / PAR_BLOCK_BYTES);
  g_par.requestedBlocks = std::max(g_par.requestedBlocks, blocks);
}

void PAR_AllocateMemory() {
  // Sorts before the early return, so a repeated call still refreshes the draw order.
  PAR_SortClasses();
  if (g_par.allocated) return;
  g_par.allocated = true;
  const int32_t n = g_par.requestedBlocks;
  if (n <= 0) return;
  const MemMark mark = MEM_GetMark();
  auto* blocks = static_cast<PAR_Block*>(MEM_Alloc(uint32_t(n * sizeof(PAR_Block)), 0, kSource, __LINE__));
  auto* pages = static_cast<SplitRecord<8>*>(MEM_Alloc(uint32_t(n * sizeof(SplitRecord<8>)), 0, kSource, __LINE__));
  auto* pairs =
      static_cast<SplitRecord<2>*>(MEM_Alloc(uint32_t(8 * n * sizeof(SplitRecord<2>)), 0, kSource, __LINE__));
  auto* memory = static_cast<uint8_t*>(MEM_AllocAligned(16, uint32_t(n) * PAR_BLOCK_BYTES, 0, kSource, __LINE__));
  // All four arrays are needed together. On failure blockCount stays 0 and the free lists stay
  // empty, so spawns return null and callers need no separate check.
  if (!blocks || !pages || !pairs || !memory) {
    MEM_RollBack(mark);
    ERR_SetContext(1, "PAR_AllocateMemory", kSource, __LINE__, "particles");
    ERR_Report("particles: the pool cannot give %d blocks of %d bytes; no particles this level", int(n),
               int(PAR_BLOCK_BYTES));
    return;
  }
  g_par.blocks = blocks;
  g_par.blockCount = n;
  g_par.chunks.records = pages;
  g_par.chunks.count = n;
  g_par.halves.records = pairs;
  g_par.halves.count = 8 * n;
  g_par.memory = memory;
  g_par.memoryBytes = uint32_t(n) * PAR_BLOCK_BYTES;
  for (int32_t i = 0; i < n; ++i) blocks[i].data = memory + size_t(i) * PAR_BLOCK_BYTES;
  PAR_ResetAll();
}

// Empties the emitters before rebuilding the free lists, so no emitter in a chain keeps a pointer
// to a block that is about to be handed out again. Classes themselves stay registered.
void PAR_ResetAll() {
  for (int32_t i = 0; i < g_par.classCount; ++i) {
    PAR_Emitter* own = &g_par.classes[i].emitter;
    for (PAR_Emitter* e = own->chainNext; e != own;) {
      // Read first, because the lines below make the emitter point at itself.
      PAR_Emitter* next = e->chainNext;
      MakeEmpty(e);
      e->chainPrev = e->chainNext = e;
      e = next;
    }
    MakeEmpty(own);
    own->chainPrev = own->chainNext = own;
  }
  g_par.freeBlocks = nullptr;
  for (int32_t i = g_par.blockCount - 1; i >= 0; --i) GiveBlock(&g_par.blocks[i]);
  g_par.chunks.Reset();
  g_par.halves.Reset();
}

int32_t PAR_BlockCount() { return g_par.blockCount; }

int32_t PAR_FreeBlockCount() {
  int32_t n = 0;
  for (PAR_Block* b = g_par.freeBlocks; b; b = b->next) ++n;
  return n;
}

// A chunk record off the free list stands for one block that is split now, so the count is all
// records minus the free ones.
int32_t PAR_SplitBlockCount() {
  int32_t n = g_par.chunks.count;
  for (SplitRecord<8>* r = g_par.chunks.freeRecords; r; r = r->nextFree) --n;
  return n;
}

namespace {
uint32_t s_generation = 1;
}  // namespace

void PAR_Shutdown() {
  g_par = ParticleSystem{};
  // Skips 0 on wrap-around, so PAR_Generation never returns 0. A stored generation that differs
  // shows that a shutdown has happened since.
  if (++s_generation == 0) s_generation = 1;
}

uint32_t PAR_Generation() { return s_generation; }

// ---- Emitters -------------------------------------------------------------------------------------

void PAR_InitEmitter(PAR_Emitter* emitter, int32_t classIndex, int32_t kind) {
  MakeEmpty(emitter);
  emitter->chainPrev = emitter->chainNext = emitter;
  emitter->classIndex = uint16_t(classIndex);
  emitter->kind = uint8_t(kind);
  const uint32_t size = ValidClass(classIndex) ? std::max<uint16_t>(g_par.classes[classIndex].desc.size, 1) : 1;
  // The field stores the capacity minus one in a byte, so 256 is the largest it can express; 300
  // small records per piece would be cut to 256 and stored as 255.
  const uint32_t perBlock = std::min<uint32_t>(KindBytes(uint8_t(kind)) / size, 256);
  emitter->capacityMinusOne = uint8_t(perBlock ? perBlock - 1 : 0);
}

void* PAR_Spawn(int32_t* outCount, int32_t classIndex, int32_t n) {
  if (!ValidClass(classIndex)) {
    *outCount = 0;
    return nullptr;
  }
  ParticleClass& c = g_par.classes[classIndex];
  return AllocInEmitter(outCount, &c.emitter, c, n);
}

void* PAR_SpawnFromEmitter(int32_t* outCount, PAR_Emitter* emitter, int32_t n) {
  if (!ValidClass(emitter->classIndex)) {
    *outCount = 0;
    return nullptr;
  }
  ParticleClass& c = g_par.classes[emitter->classIndex];
  void* p = AllocInEmitter(outCount, emitter, c, n);
  // An emitter joins its class's chain once it holds a block, since the passes reach it only that
  // way. The class's own emitter is the anchor and is never chained to itself.
  if (PAR_EmitterHoldsBlock(emitter) && !PAR_EmitterChained(emitter) && emitter != &c.emitter) ChainLast(c, emitter);
  return p;
}

// Shows where the next PAR_Spawn would write and how many records fit, without claiming any. The
// answer holds only until something else takes memory or changes this emitter.
void* PAR_Peek(int32_t* outCount, int32_t classIndex) {
  *outCount = 0;
  if (!ValidClass(classIndex)) return nullptr;
  ParticleClass& c = g_par.classes[classIndex];
  PAR_Emitter* e = &c.emitter;
  const int32_t capacity = e->capacityMinusOne + 1;
  PAR_Block* newest = e->newest;
  if (newest != Head(e) && newest->first + newest->count < capacity) {
    *outCount = capacity - (newest->first + newest->count);
    return static_cast<uint8_t*>(newest->data) + size_t(newest->first + newest->count) * c.desc.size;
  }
  // TakeBlock hands out the head of this list, so a spawn that needs a new block starts at this
  // same address.
  if (!g_par.freeBlocks) return nullptr;
  *outCount = capacity;
  return g_par.freeBlocks->data;
}

// Builds a small emitter inside the half that also holds its one particle, so the caller gets a
// stable pointer and needs no emitter of its own. PAR_Free finds the emitter again by stepping
// back over the header.
void* PAR_SpawnSingle(int32_t classIndex) {
  if (!ValidClass(classIndex) || !Available(PAR_KIND_HALF)) return nullptr;
  PAR_Block* node = TakeHalf();
  auto* start = static_cast<uint8_t*>(node->data);
  auto* e = reinterpret_cast<PAR_Emitter*>(start);
  e->chainPrev = e->chainNext = e;
  e->classIndex = uint16_t(classIndex);
  e->kind = PAR_KIND_SINGLE;
  e->capacityMinusOne = 0;
  // The passes must see the particle and not the header, so data moves past it; PAR_Free moves it
  // back.
  node->data = start + PAR_SINGLE_HEADER;
  node->first = 0;
  node->count = 1;
  MakeEmpty(e);
  AppendBlock(e, node);
  ChainLast(g_par.classes[classIndex], e);
  return start + PAR_SINGLE_HEADER;
}

void PAR_Free(void* particle) {
  if (!particle) return;
  // The record a draw callback is running now is removed by the pass, which still reads it.
  if (particle == PAR_CurrentParticle) {
    PAR_CurrentParticle = nullptr;
    return;
  }
  auto* e = reinterpret_cast<PAR_Emitter*>(static_cast<uint8_t*>(particle) - PAR_SINGLE_HEADER);
  PAR_Block* node = e->oldest;
  // Undoes the shift made by PAR_SpawnSingle. The pool hands nodes out again with the data pointer
  // they carry, so without this the next owner would start past the beginning of its half.
  node->data = e;
  Unchain(e);
  UnlinkBlock(node);
  MakeEmpty(e);
  GiveHalf(node);
}

void PAR_EmptyEmitter(PAR_Emitter* emitter) {
  if (!PAR_EmitterHoldsBlock(emitter)) return;
  Unchain(emitter);
  for (PAR_Block* b = emitter->oldest; b != Head(emitter);) {
    // Giving the block back overwrites its links, so the next one is read first. Single blocks
    // need no unlinking, as the whole ring is reset after the loop.
    PAR_Block* next = b->next;
    GiveBack(emitter->kind, b);
    b = next;
  }
  MakeEmpty(emitter);
}

// Leaves null chain links and the released mark, so PAR_InitEmitter has to run before the emitter
// is used again.
void PAR_ReleaseEmitter(PAR_Emitter* emitter) {
  PAR_EmptyEmitter(emitter);
  emitter->chainPrev = emitter->chainNext = nullptr;
  emitter->classIndex = PAR_RELEASED;
}

// ---- Passes ---------------------------------------------------------------------------------------

void PAR_CompactEmitter(ParticleClass* cls, PAR_Emitter* e) {
  // An emitter with this bit lives in the memory it would free, so it must not be touched after
  // PAR_Free.
  if (e->kind & 0x80) {
    if (PAR_EmitterHoldsBlock(e) && e->oldest->count == 0) PAR_Free(reinterpret_cast<uint8_t*>(e) + PAR_SINGLE_HEADER);
    return;
  }
  const uint32_t size = cls->desc.size;
  PAR_Block* kept = nullptr;
  // Below any byte count, so the first block with records becomes the kept one and kept is set
  // before anything is copied into it.
  int32_t keptRoom = -1;
  for (PAR_Block* b = e->oldest; b != Head(e);) {
    PAR_Block* next = b->next;
    const int32_t bytes = int32_t(b->count * size);
    if (b->count == 0) {
      UnlinkBlock(b);
      GiveBack(e->kind, b);
    } else if (bytes > keptRoom) {
      kept = b;
      keptRoom = int32_t(KindBytes(e->kind)) - int32_t((b->first + b->count) * size);
    } else {
      // Moves a later block's records behind those of the kept one. With room for 10 and counts 4,
      // 3 and 5, the 3 join the 4 and leave room for 3; the 5 do not fit and become the new kept
      // block. Pointers to moved records are no longer valid afterwards.
      std::memcpy(static_cast<uint8_t*>(kept->data) + size_t(kept->first + kept->count) * size,
                  static_cast<uint8_t*>(b->data) + size_t(b->first) * size, size_t(bytes));
      kept->count = uint16_t(kept->count + b->count);
      keptRoom -= bytes;
      UnlinkBlock(b);
      GiveBack(e->kind, b);
    }
    b = next;
  }
  // An emitter that ran empty leaves the chain and rejoins on its next spawn. The class's own
  // emitter stays, because the pass loops end on it.
  if (!PAR_EmitterHoldsBlock(e) && e != &cls->emitter && PAR_EmitterChained(e)) Unchain(e);
}

void PAR_UpdateLayers(int32_t first, int32_t last) {
  for (int32_t u = 0; u < g_par.updateCount; ++u) {
    ParticleClass& c = g_par.classes[g_par.updateList[u]];
    if (!ClassBusy(c) || !LayerIn(c.desc.key, first, last) || !c.desc.update) continue;
    PAR_Emitter* e = &c.emitter;
    do {
      // Taken before the callback, because compaction can unchain this emitter or free the memory
      // it lies in.
      PAR_Emitter* next = e->chainNext;
      if (PAR_EmitterHoldsBlock(e)) {
        c.desc.update(e);
        PAR_CompactEmitter(&c, e);
      }
      e = next;
    } while (e != &c.emitter);
  }
}

void PAR_DrawAll(int32_t first, int32_t last) {
  if (g_par.sortDirty) PAR_SortClasses();
  PAR_ClassInfo contexts[2] = {{DRAW_GetView(0), 0, 0}, {DRAW_GetView(1), 0, 0}};
  for (int32_t o = 0; o < g_par.classCount; ++o) {
    ParticleClass& c = g_par.classes[g_par.drawOrder[o]];
    const uint32_t key = c.desc.key;
    if (!ClassBusy(c) || !LayerIn(key, first, last)) continue;
    const uint32_t layer = DRAW_KeyLayer(key);
    // Layers 20 to 23 draw with view 1 and the others with view 0. Both contexts are shared by the
    // classes, so the texture size is rewritten each time.
    PAR_ClassInfo& info = contexts[layer >= 20 && layer <= 23 ? 1 : 0];
    info.textureWidth = uint16_t(c.textureWidth);
    info.textureHeight = uint16_t(c.textureHeight);
    const uint32_t format = DRAW_KeyFormat(key);
    if (format >= DRAW_FORMATS) continue;
    const uint32_t vertexSize = DRAW_Formats[format].size;
    uint32_t bytesLeft = 0;
    auto* out = static_cast<uint8_t*>(DRAW_PeekVertices(format, &bytesLeft));
    // Without vertex space the total is 0 and the draw callbacks still run, so they must respect
    // the room they are given.
    const uint32_t total = out ? bytesLeft / vertexSize : 0;
    uint32_t pending = 0;
    PAR_Emitter* e = &c.emitter;
    do {
      PAR_Emitter* next = e->chainNext;
      if (PAR_EmitterHoldsBlock(e)) {
        // Emitters of a class write one behind the other into a single batch. With space for 100
        // and 40 written by the first, the second starts at vertex 40 with room for 60; the min
        // keeps a larger return value from pushing pending past the total.
        const uint32_t n = std::min(c.desc.draw(out + size_t(pending) * vertexSize, total - pending, e, &info),
                                    total - pending);
        PAR_CompactEmitter(&c, e);
        pending += n;
      }
      e = next;
    } while (e != &c.emitter);
    // A full item array abandons the vertices; the particles stay alive.
    if (pending > 0) DRAW_AppendBatch(pending, key, 0, c.desc.verticesPerPrimitive);
  }
}
