// Actors: lightweight objects that are too many or too short-lived to be mobys (bolts, debris
// pieces, level effects). An actor class is a record owned by its user with a table of
// operations; its actors live in fixed-size blocks of one shared pool, sized once per level from
// the largest requirements announced while the level loads, so nothing is allocated during play.
// A class holds blocks only while it has actors; each frame every class with actors is updated
// and drawn, emptied blocks go back to the pool and emptied classes leave the active list.
#pragma once
#include <cstdint>

struct ActorClass;
struct ActorBlock;

// Links of a list of blocks with room: circular, the class's own links are its head (the list
// is empty when they point to themselves).
struct ActorRoomLinks {
  ActorRoomLinks* next;
  ActorRoomLinks* prev;
};

struct ActorClassOps {
  int32_t headerSize;   // bytes at the start of each block before its first actor
  int32_t elementSize;  // bytes of one actor
  void (*BlockInit)(ActorClass* cls, ActorBlock* block);
  // Optional custom allocation: must raise the block's used count itself.
  void* (*Allocate)(ActorClass* cls, ActorBlock* block, int32_t count);
  void (*Update)(ActorClass* cls);
  void (*LateUpdate)(ActorClass* cls);
  void (*Draw)(ActorClass* cls);
  void (*LateDraw)(ActorClass* cls);
  void (*Clear)(ActorClass* cls);
};

struct ActorBlock {
  ActorBlock* next;      // in its class's chain, or in the free list
  ActorRoomLinks room;   // in its class's list of blocks with room
  uint8_t* data;         // block size bytes of the data area, fixed when the pool is built
  int32_t used;
  int32_t capacity;
  ActorClass* owner;
};
static_assert(sizeof(ActorBlock) == 28);

// The head of a record owned by its user.
struct ActorClass {
  ActorClass* prev;  // in the active list (null while not listed)
  ActorClass* next;
  ActorBlock* firstBlock;
  ActorRoomLinks room;
  const ActorClassOps* ops;
  int32_t total;
};
static_assert(sizeof(ActorClass) == 28);

// Actor i of a block.
inline void* ACTOR_Element(const ActorClass* cls, const ActorBlock* block, int32_t i) {
  return block->data + cls->ops->headerSize + i * cls->ops->elementSize;
}

void ACTOR_Reset();
// Raises each requirement to at least the given value; ignored once the pools are built.
void ACTOR_Reserve(int32_t blocks, int32_t blockSize);
// Allocates the pools from the memory pool when both requirements are positive.
void ACTOR_InitPools();
// Clears every active class and frees every block; nothing when no pool was built.
void ACTOR_ResetPools();
void ACTOR_InitClass(ActorClass* cls, const ActorClassOps* ops);
// Room for up to `wanted` consecutive actors in one block; *got how many (0 and null when no
// block is free).
void* ACTOR_Alloc(int32_t* got, ActorClass* cls, int32_t wanted);
void ACTOR_UpdateAll();
void ACTOR_LateUpdateAll();
void ACTOR_DrawAll();
void ACTOR_LateDrawAll();
void ACTOR_ClearClass(ActorClass* cls);
void ACTOR_ClearAndResetClass(ActorClass* cls);

// The pool as built: blocks and bytes of each (both 0 while no pool is built).
void ACTOR_GetPoolSize(int32_t* blocks, int32_t* blockSize);
