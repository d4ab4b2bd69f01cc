// The particle system: classes keyed by a 32-bit drawing key, a fixed memory of 4096-byte blocks
// (used whole, as eight 512-byte chunks or as sixteen 256-byte halves), emitters that hold the
// particles of a class contiguously, and the per-layer update and draw passes.
#pragma once
#include <cstdint>

struct PAR_Block {
  PAR_Block* prev;  // links in the emitter's block ring (next alone in the free block list)
  PAR_Block* next;
  void* data;
  uint16_t first;  // the first live particle
  uint16_t count;  // live particles from there
};

// The first two words are the head of the block ring: newest is the head's prev, oldest its next.
struct PAR_Emitter {
  PAR_Block* newest;
  PAR_Block* oldest;
  PAR_Emitter* chainPrev;  // the ring of one class's emitters, headed by the class's own
  PAR_Emitter* chainNext;
  uint16_t classIndex;  // PAR_RELEASED once released
  uint8_t kind;         // PAR_KIND_*
  uint8_t capacityMinusOne;
};

enum {
  PAR_MAX_CLASSES = 256,
  PAR_BLOCK_BYTES = 4096,
  PAR_CHUNK_BYTES = 512,
  PAR_HALF_BYTES = 256,
  PAR_SINGLE_HEADER = 32,  // a single particle's private emitter before it in its half
  PAR_RELEASED = 256,
  PAR_KIND_BLOCK = 0,
  PAR_KIND_CHUNK = 1,
  PAR_KIND_HALF = 2,
  PAR_KIND_SINGLE = 0x82,
  PAR_REUSABLE = 1,
};

struct DRAW_View;
// What the draw pass hands every draw callback: the view of the class's layer and the size of the
// class's texture.
struct PAR_ClassInfo {
  DRAW_View* view;
  uint16_t textureWidth, textureHeight;
};
// Ages, moves, kills and projects the emitter's particles and writes at most capacity vertices;
// returns the vertices written.
typedef uint32_t (*PAR_DrawCallback)(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
typedef void (*PAR_UpdateCallback)(PAR_Emitter* emitter);

// The identity of a class: all four words compared.
struct ParticleClassDesc {
  uint32_t key;
  PAR_DrawCallback draw;
  uint16_t size;  // bytes of one particle
  uint8_t flags;  // PAR_REUSABLE
  uint8_t verticesPerPrimitive;
  PAR_UpdateCallback update;
};

struct ParticleClass {
  ParticleClassDesc desc;
  PAR_Emitter emitter;  // the class's own, head of its emitter chain
  int16_t textureWidth, textureHeight;
};

// The current-particle slot: a particle's own function clears it to remove its particle.
extern void* PAR_CurrentParticle;

// ---- Classes --------------------------------------------------------------------------------------
// verticesPerPrimitive -1: the default of the key's primitive kind (2, 4, 6, 1).
void PAR_InitClassDesc(ParticleClassDesc* desc, uint32_t key, PAR_DrawCallback draw, uint16_t size, uint8_t flags,
                       int32_t verticesPerPrimitive, PAR_UpdateCallback update);
// Persistent registration: an equal class, else a new one; -1 when the table is full.
int32_t PAR_FindOrCreateClass(const ParticleClassDesc* desc);
// Transient look-up from the cached index; may take over an empty reusable class when full.
int32_t PAR_FindClass(const ParticleClassDesc* desc);
int32_t PAR_LookupClass(const ParticleClassDesc* desc);
uint32_t PAR_GetClassKey(int32_t index);
void PAR_SortClasses();
int32_t PAR_ClassCount();
ParticleClass* PAR_GetClass(int32_t index);
const uint16_t* PAR_DrawOrder();

// ---- Memory and emitters --------------------------------------------------------------------------
void PAR_ClearMemoryRequest();
void PAR_RequestMemory(uint32_t bytes);
// Takes the requested blocks once. When the pool cannot give them it reports, gives back what it
// took and keeps no blocks: every spawn then fails.
void PAR_AllocateMemory();
void PAR_ResetAll();
int32_t PAR_BlockCount();
int32_t PAR_FreeBlockCount();
// Blocks split into chunks (and halves) now.
int32_t PAR_SplitBlockCount();
void PAR_InitEmitter(PAR_Emitter* emitter, int32_t classIndex, int32_t kind);
void* PAR_Spawn(int32_t* outCount, int32_t classIndex, int32_t n);
void* PAR_SpawnFromEmitter(int32_t* outCount, PAR_Emitter* emitter, int32_t n);
void* PAR_Peek(int32_t* outCount, int32_t classIndex);
void* PAR_SpawnSingle(int32_t classIndex);
void PAR_Free(void* particle);
void PAR_EmptyEmitter(PAR_Emitter* emitter);
void PAR_ReleaseEmitter(PAR_Emitter* emitter);
inline bool PAR_EmitterHoldsBlock(const PAR_Emitter* e) {
  return e->oldest != reinterpret_cast<const PAR_Block*>(e);
}
inline bool PAR_EmitterChained(const PAR_Emitter* e) { return e->chainNext != e; }

// ---- Passes ---------------------------------------------------------------------------------------
void PAR_UpdateLayers(int32_t first, int32_t last);
void PAR_DrawAll(int32_t first, int32_t last);
void PAR_CompactEmitter(ParticleClass* cls, PAR_Emitter* emitter);

// Forgets every class and the memory (tests, and a new module run).
void PAR_Shutdown();
// Counts the particle systems of the process: a new one starts at each PAR_Shutdown, so a cached
// class index is good only while the generation it was taken in is current. Never 0.
uint32_t PAR_Generation();
