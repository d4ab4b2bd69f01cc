// Mobys: the game objects of a level. The records here are level data (read in place from the BOG
// file, docs/formats/bog.md) or built-in type descriptions: `Moby` (one placed or spawnable
// instance), `MobyType` (one type of the level), the 52-byte form record of a type, and
// `MobyClass` (the built-in description of a type with its hooks), found by name signature in the
// built-in `MobyTable`.
#pragma once
#include <cstddef>
#include <cstdint>

#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct Moby;
struct MobyType;
struct GDE_Model;
struct ANIM_AnimationSet;
struct ANIM_Mixer;
struct ANIM_Event;
struct ColMesh;
struct CollisionResult;
struct PCOL_Set;

// Instance flags (Moby word 0x64) the engine reads or writes.
enum : uint32_t {
  MOBY_FLAG_ACTIVE = 0x1,
  MOBY_FLAG_DYING = 0x6,
  MOBY_FLAG_HIDDEN = 0x20,
};

struct Moby {
  MATRIX4 matrix;          // 0x00
  MobyType* type;          // 0x40: null for a record of no type (file: offset, 0 = none)
  uint8_t form;            // 0x44
  uint8_t state;           // 0x45
  uint8_t substate;        // 0x46
  uint8_t materialByte;    // 0x47
  ANIM_Mixer* mixer;       // 0x48
  Moby* drawNext;          // 0x4C
  void* palette;           // 0x50
  uint8_t* pvars;          // 0x54 (file: offset, 0 = none)
  uint8_t* privateBlock;   // 0x58
  Signature uid;           // 0x5C
  uint32_t switchKey;      // 0x60
  uint32_t flags;          // 0x64
  uint32_t colour;         // 0x68
  uint32_t drawWord;       // 0x6C
  float timer;             // 0x70
  uint16_t groupMask;      // 0x74
  uint8_t updateDistance;  // 0x76
  uint8_t drawDistance;    // 0x77
  uint8_t texU, texV;      // 0x78, 0x79
  uint8_t shadow;          // 0x7A
  uint8_t unused7B[5];
};
static_assert(sizeof(Moby) == 128);
static_assert(offsetof(Moby, type) == 0x40);
static_assert(offsetof(Moby, mixer) == 0x48);
static_assert(offsetof(Moby, pvars) == 0x54);
static_assert(offsetof(Moby, flags) == 0x64);
static_assert(offsetof(Moby, groupMask) == 0x74);
static_assert(offsetof(Moby, shadow) == 0x7A);

// One form of a type. In the file the object fields hold the signatures of their assets; the
// asset loader replaces them by the loaded objects (0 when missing or failed).
struct MobyForm {
  uint32_t unused00;
  union { Signature modelSignature; GDE_Model* model; };                    // 0x04
  union { Signature animSignature; ANIM_AnimationSet* animSet; };           // 0x08
  union { Signature pcolSignature; PCOL_Set* primSet0; };                   // 0x0C
  PCOL_Set* primSet1;                                                       // 0x10
  union { Signature collisionSignature; ColMesh* collisionMesh; };          // 0x14
  union { Signature meshGameDataSignature; void* meshGameData; };           // 0x18
  Signature* sounds;                                                        // 0x1C
  Signature name;                                                           // 0x20
  uint32_t unused24;
  float aimHeight;                                                          // 0x28
  float aimRadius;                                                          // 0x2C
  uint8_t soundCount;                                                       // 0x30
  uint8_t unused31[3];
};
static_assert(sizeof(MobyForm) == 52);
static_assert(offsetof(MobyForm, sounds) == 0x1C);
static_assert(offsetof(MobyForm, soundCount) == 0x30);

typedef int32_t (*MobyInitFn)(Moby*);
typedef void (*MobyFn)(Moby*);
typedef void (*MobyUpdateFn)(Moby*, float dt);
typedef int32_t (*MobyDamageFn)(Moby*, int32_t kind, int32_t weapon, const VEC3* contact, const VEC3* direction,
                                Moby* source, float amount);
typedef int32_t (*MobyGridBoundsFn)(VEC3* min, VEC3* max, Moby*);
typedef int32_t (*MobyGroundProbeFn)(int32_t, VEC3* point, CollisionResult* result, Moby*);
typedef void (*MobyTypeFn)(MobyType*);
typedef int32_t (*MobyAnimEventFn)(Moby*, ANIM_Event*);
typedef int32_t (*MobyExperienceFn)(Moby*);

struct MobyClass {
  const char* name;                 // 0x00
  MobyInitFn init;                  // 0x04
  MobyFn destroy;                   // 0x08
  MobyUpdateFn update;              // 0x0C
  MobyDamageFn damage;              // 0x10
  const char* pvarsText;            // 0x14: the pvars declaration text, null without pvars
  uint32_t pvarsSize;               // 0x18
  uint32_t privateSize;             // 0x1C
  MobyGridBoundsFn getGridBounds;   // 0x20
  MobyFn fixLinks;                  // 0x24
  MobyFn moved;                     // 0x28
  MobyGroundProbeFn groundProbe;    // 0x2C
  MobyTypeFn typeLoad;              // 0x30
  const float* boltShares;          // 0x34: 11 entries by level number
  const float* experienceShares;    // 0x38
  uint32_t flags;                   // 0x3C
  void* reserved40;
  MobyAnimEventFn animEvent;        // 0x44
  MobyTypeFn typeFrame;             // 0x48
  MobyTypeFn typeAnimate;           // 0x4C
  MobyTypeFn typeDraw;              // 0x50
  MobyExperienceFn experience;      // 0x54
  MobyTypeFn preInit;               // 0x58
  MobyTypeFn postInit;              // 0x5C
};
static_assert(sizeof(MobyClass) == 96);
static_assert(offsetof(MobyClass, typeLoad) == 0x30);
static_assert(offsetof(MobyClass, postInit) == 0x5C);

struct MobyType {
  uint32_t unused00;
  MobyForm* forms;                 // 0x04 (file: offset, 0 = none)
  uint8_t* defaultPvars;           // 0x08 (file: offset, 0 = none)
  Moby* instances;                 // 0x0C: first of the type's run (file: offset, 0 = none)
  const MobyClass* mobyClass;      // 0x10
  MobyInitFn init;                 // 0x14
  MobyFn destroy;                  // 0x18
  MobyUpdateFn update;             // 0x1C
  MobyDamageFn damage;             // 0x20
  uint32_t unused24[3];
  Signature name;                  // 0x30
  Signature pvarsSignature;        // 0x34
  uint32_t pvarsSize;              // 0x38
  uint32_t instanceCount;          // 0x3C
  int32_t experienceA;             // 0x40
  int32_t experienceB;             // 0x44
  uint8_t formCount;               // 0x48
  uint8_t thirdTrack;              // 0x49: the type's mixers have a third track slot
  uint8_t defaultState;            // 0x4A
  uint8_t kind;                    // 0x4B
  uint16_t alive;                  // 0x4C
  uint16_t dying;                  // 0x4E
};
static_assert(sizeof(MobyType) == 80);
static_assert(offsetof(MobyType, mobyClass) == 0x10);
static_assert(offsetof(MobyType, name) == 0x30);
static_assert(offsetof(MobyType, formCount) == 0x48);

struct MobyTableEntry {
  Signature name;  // case-insensitive signature of the type name
  const MobyClass* mobyClass;
};

// The built-in registry of moby types, searched from the first entry to the last.
extern const MobyTableEntry MobyTable[];
extern const uint32_t MobyTableCount;
