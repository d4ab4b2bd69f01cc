/*
 * Shares one pool of equal-sized blocks among classes of actors and runs their operations in
 * update and draw passes. Reservations are gathered first, ACTOR_InitPools then builds the pool
 * once, and ACTOR_Alloc moves blocks from the free list to a class as it needs them. A class joins
 * the circular active list on its first allocation and leaves it when an update pass finds it
 * empty or when it is cleared. Each class also keeps a circular list of its blocks that still have
 * room.
 */
#include "ENGINE/actor.h"

#include <cstddef>

#include "SHARED/mempool.h"

namespace {

struct ActorPool {
  uint8_t built;
  ActorBlock* freeBlocks;
  ActorBlock* blocks;
  int32_t maxBlocks;
  int32_t blockSize;
  uint8_t* data;
  int32_t dataSize;
  // Only the prev and next links of this head are used; it has no ops, so the passes stop when
  // they reach it.
  ActorClass active;  // head of the circular active list
};
ActorPool s_pool;

// Steps back from the embedded link to its block. The link must not be the list head, which sits
// in an ActorClass, so callers check RoomEmpty first.
ActorBlock* BlockOf(ActorRoomLinks* link) {
  return reinterpret_cast<ActorBlock*>(reinterpret_cast<uint8_t*>(link) - offsetof(ActorBlock, room));
}

// The list runs through the class itself, so an ActorClass must stay at its address once set up.
void RoomReset(ActorClass* cls) { cls->room.next = cls->room.prev = &cls->room; }
bool RoomEmpty(const ActorClass* cls) { return cls->room.next == &cls->room; }
void RoomAppend(ActorClass* cls, ActorBlock* block) {
  block->room.prev = cls->room.prev;
  block->room.next = &cls->room;
  cls->room.prev->next = &block->room;
  cls->room.prev = &block->room;
}
void RoomRemove(ActorBlock* block) {
  block->room.prev->next = block->room.next;
  block->room.next->prev = block->room.prev;
  block->room.next = block->room.prev = nullptr;
}

void ActiveReset() { s_pool.active.next = s_pool.active.prev = &s_pool.active; }
void ActiveAppend(ActorClass* cls) {
  cls->prev = s_pool.active.prev;
  cls->next = &s_pool.active;
  s_pool.active.prev->next = cls;
  s_pool.active.prev = cls;
}
void ActiveRemove(ActorClass* cls) {
  cls->prev->next = cls->next;
  cls->next->prev = cls->prev;
  // A null prev is the mark of an unlisted class, which ACTOR_Alloc, UpdatePass and
  // ACTOR_ClearClass test for.
  cls->prev = cls->next = nullptr;
}

// Blocks with no actors go back to the free list, blocks with room form the room list again,
// and the total is recounted.
void Tidy(ActorClass* cls) {
  RoomReset(cls);
  int32_t total = 0;
  // link points at the pointer that leads to the current block, so the first block and a later one
  // are unlinked the same way.
  ActorBlock** link = &cls->firstBlock;
  while (ActorBlock* b = *link) {
    if (b->used == 0) {
      *link = b->next;
      b->next = s_pool.freeBlocks;
      b->owner = nullptr;
      s_pool.freeBlocks = b;
      continue;
    }
    if (b->used < b->capacity) RoomAppend(cls, b);
    total += b->used;
    link = &b->next;
  }
  cls->total = total;
}

void UpdatePass(bool late) {
  if (s_pool.active.next == nullptr) return;  // never reset: no class was ever listed
  ActorClass* cls = s_pool.active.next;
  while (cls != &s_pool.active) {
    ActorClass* following = cls->next;
    void (*op)(ActorClass*) = late ? cls->ops->LateUpdate : cls->ops->Update;
    if (op) op(cls);
    if (cls->prev == nullptr) {  // the operation cleared its own class
      cls = following;
      continue;
    }
    // Read again after the operation, which may have changed the list, and before ActiveRemove
    // clears it.
    ActorClass* next = cls->next;
    Tidy(cls);
    if (cls->total == 0) ActiveRemove(cls);
    cls = next;
  }
}

void DrawPass(bool late) {
  if (s_pool.active.next == nullptr) return;
  for (ActorClass* cls = s_pool.active.next; cls != &s_pool.active;) {
    // Taken before the call, so a class that clears itself while drawing does not break the walk.
    // Draw passes do not tidy blocks.
    ActorClass* next = cls->next;
    void (*op)(ActorClass*) = late ? cls->ops->LateDraw : cls->ops->Draw;
    if (op) op(cls);
    cls = next;
  }
}

}  // namespace

void ACTOR_Reset() {
  s_pool = ActorPool{};
  ActiveReset();
}

void ACTOR_Reserve(int32_t blocks, int32_t blockSize) {
  if (s_pool.built) return;
  // Count and size each keep their largest request: 4 blocks of 1024 and 10 blocks of 256 give 10
  // blocks of 1024. Requests after the pool is built are ignored.
  if (blocks > s_pool.maxBlocks) s_pool.maxBlocks = blocks;
  if (blockSize > s_pool.blockSize) s_pool.blockSize = blockSize;
}

void ACTOR_InitPools() {
  if (s_pool.active.next == nullptr) ActiveReset();
  if (s_pool.maxBlocks > 0 && s_pool.blockSize > 0) {
    const int32_t dataSize = s_pool.maxBlocks * s_pool.blockSize;
    auto* records = static_cast<ActorBlock*>(
        MEM_AllocZeroed(uint32_t(s_pool.maxBlocks), sizeof(ActorBlock), 0, "ENGINE/actor", __LINE__));
    auto* data = static_cast<uint8_t*>(MEM_AllocAligned(16, uint32_t(dataSize), 0, "ENGINE/actor", __LINE__));
    if (records && data) {
      s_pool.blocks = records;
      s_pool.data = data;
      s_pool.dataSize = dataSize;
      for (int32_t i = 0; i < s_pool.maxBlocks; ++i) s_pool.blocks[i].data = data + i * s_pool.blockSize;
      s_pool.built = 1;
      ACTOR_ResetPools();
      return;
    }
    // No room in the pool: every allocation fails, as without reservations.
    s_pool.maxBlocks = 0;
  }
  // Set even without a pool, so that later reservations have no effect.
  s_pool.built = 1;
}

void ACTOR_ResetPools() {
  if (!s_pool.blocks) return;  // no pool was built: nothing to reset
  while (s_pool.active.next != &s_pool.active) ACTOR_ClearClass(s_pool.active.next);
  // The classes were cleared first, so none still points at a block. Going backwards puts block 0
  // at the head of the free list.
  s_pool.freeBlocks = nullptr;
  for (int32_t i = s_pool.maxBlocks - 1; i >= 0; --i) {
    ActorBlock* b = &s_pool.blocks[i];
    b->next = s_pool.freeBlocks;
    b->used = 0;
    b->owner = nullptr;
    s_pool.freeBlocks = b;
  }
}

// Drops the block list without giving anything back, so it is meant for a class that owns no
// blocks.
void ACTOR_InitClass(ActorClass* cls, const ActorClassOps* ops) {
  cls->prev = cls->next = nullptr;
  cls->firstBlock = nullptr;
  RoomReset(cls);
  cls->ops = ops;
  cls->total = 0;
}

void* ACTOR_Alloc(int32_t* got, ActorClass* cls, int32_t wanted) {
  if (s_pool.active.next == nullptr) ActiveReset();
  // The class is listed even if no block can be had; the next update pass takes it off again, as
  // its total is 0.
  if (cls->prev == nullptr) ActiveAppend(cls);
  ActorBlock* block;
  if (RoomEmpty(cls)) {
    block = s_pool.freeBlocks;
    if (!block) {
      *got = 0;
      return nullptr;
    }
    s_pool.freeBlocks = block->next;
    block->next = cls->firstBlock;
    cls->firstBlock = block;
    block->owner = cls;
    block->used = 0;
    // Whole elements after the header: a 1024-byte block with a 16-byte header and 100-byte
    // elements holds 10.
    block->capacity = (s_pool.blockSize - cls->ops->headerSize) / cls->ops->elementSize;
    if (cls->ops->BlockInit) cls->ops->BlockInit(cls, block);
    RoomAppend(cls, block);
  } else {
    block = BlockOf(cls->room.next);
  }
  // One call serves from one block only. With 7 of 10 used and 5 wanted, the caller gets 3 and has
  // to ask again for the rest.
  int32_t n = wanted < block->capacity - block->used ? wanted : block->capacity - block->used;
  void* result;
  if (cls->ops->Allocate) {
    const int32_t before = block->used;
    result = cls->ops->Allocate(cls, block, n);
    // The class's own allocator may take a different number than offered, so the count comes from
    // the change in used.
    n = block->used - before;
  } else {
    result = block->data + cls->ops->headerSize + block->used * cls->ops->elementSize;
    block->used += n;
  }
  // A full block must leave the room list, or the next call would pick it and hand out nothing.
  if (block->used >= block->capacity) RoomRemove(block);
  cls->total += n;
  *got = n;
  return result;
}

void ACTOR_UpdateAll() { UpdatePass(false); }
void ACTOR_LateUpdateAll() { UpdatePass(true); }
void ACTOR_DrawAll() { DrawPass(false); }
void ACTOR_LateDrawAll() { DrawPass(true); }

void ACTOR_ClearClass(ActorClass* cls) {
  // An unlisted class holds no actors, so its Clear operation is not called.
  if (cls->prev == nullptr) {
    RoomReset(cls);
    return;
  }
  // Runs while the blocks are still attached, so the operation can reach its actors.
  if (cls->ops->Clear) cls->ops->Clear(cls);
  while (ActorBlock* b = cls->firstBlock) {
    cls->firstBlock = b->next;
    b->next = s_pool.freeBlocks;
    b->used = 0;
    b->owner = nullptr;
    s_pool.freeBlocks = b;
  }
  cls->total = 0;
  RoomReset(cls);
  ActiveRemove(cls);
}

void ACTOR_ClearAndResetClass(ActorClass* cls) {
  ACTOR_ClearClass(cls);
  RoomReset(cls);
}

void ACTOR_GetPoolSize(int32_t* blocks, int32_t* blockSize) {
  const bool built = s_pool.blocks != nullptr;
  *blocks = built ? s_pool.maxBlocks : 0;
  *blockSize = built ? s_pool.blockSize : 0;
}
