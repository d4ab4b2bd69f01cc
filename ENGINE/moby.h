// The records of the moby engine: the instance record Moby, the per-level type record MobyType
// with its form records, the built-in type description MobyClass and the built-in registry of
// classes. Moby, MobyType and the forms are level data (they live in the loaded BOG data and are
// fixed up in place), so their layouts are fixed to the byte.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/collision_result.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct Moby;
struct MobyType;
struct MobyClass;
struct GDE_Model;
struct ColMesh;
struct ANIM_Mixer;
struct ANIM_Animation;
struct ANIM_Event;
struct ANIM_AnimationSet;

// Instance flags (Moby::flags) that the engine reads or writes; every other bit is the type's.
enum : uint32_t {
  MOBY_FLAG_ACTIVE = 0x1,
  MOBY_FLAG_DYING = 0x6,  // two-bit dying countdown 3, 2, 1, 0
  MOBY_FLAG_DYING_SHIFT = 1,
  MOBY_FLAG_OWNER_UPDATES = 0x10,
  MOBY_FLAG_HIDDEN = 0x20,
  MOBY_FLAG_FADE = 0x40,
  MOBY_FLAG_ADDITIVE = 0x80,
  MOBY_FLAG_TRACK_SLOT = 0x100,
  MOBY_FLAG_LISTED = 0x200,
  MOBY_FLAG_NO_ANIMATION = 0x800,
  MOBY_FLAG_EXISTS_SWITCH_OFF = 0x8000,
  MOBY_FLAG_EXISTS_SWITCH_ON = 0x10000,
  MOBY_FLAG_DEATH_CALLED = 0x20000,
  MOBY_FLAG_KEEP_PROCESSING = 0x40000,
  MOBY_FLAG_RETEST_VIEW = 0x80000,
  MOBY_FLAG_EVENT_LOOP_SOUND = 0x100000,
  MOBY_FLAG_POINT_LIGHTS = 0x400000,
  MOBY_FLAG_SCALED = 0x800000,
};

// Class flags (MobyClass::flags) that the engine reads.
enum : uint32_t {
  MOBY_CLASS_NO_UPDATE = 0x80,     // no update pass and no dying period
  MOBY_CLASS_NO_ANIMATE = 0x100,   // no animation pass
  MOBY_CLASS_NO_DRAW = 0x200,      // no visibility pass
};

// Shadow kinds (low 4 bits of Moby::shadow).
enum { MOBY_SHADOW_NONE = 0, MOBY_SHADOW_BLOB = 1, MOBY_SHADOW_PROJECTED = 2 };

// The instance record, one per placed object of the level's moby array.
struct Moby {
  MATRIX4 matrix;          // 0x00 world matrix; the axes' lengths are its scale, row 3 the position
  MobyType* type;          // 0x40 null for a record of no type (never created)
  uint8_t form;            // 0x44 current form of the type
  uint8_t state;           // 0x45 owned by the type's code; the spawn argument or the default
  uint8_t unk46;           // 0x46 cleared by the reset
  uint8_t material;        // 0x47 material argument of the model drawers
  ANIM_Mixer* mixer;       // 0x48 null for an unanimated instance
  Moby* drawNext;          // 0x4C link of this frame's draw list
  void* palette;           // 0x50 joint palette built this frame, null without a pose
  void* pvars;             // 0x54 property block or null
  void* privateData;       // 0x58 private block of the class's private size or null
  Signature uid;           // 0x5C signature of the placed object's name; 0 when spawned
  uint32_t switchKey;      // 0x60 level switch deciding existence at level start; 0 for none
  uint32_t flags;          // 0x64 MOBY_FLAG_*
  uint32_t colour;         // 0x68 RGBA, alpha in the top byte (with FADE or ADDITIVE)
  uint32_t drawWord;       // 0x6C passed to the model drawers
  float unk70;             // 0x70 cleared by the reset
  uint16_t groupMask;      // 0x74 a set bit hides that submesh group
  uint8_t updateDistance;  // 0x76 world units, 0 unlimited
  uint8_t drawDistance;    // 0x77 world units, 0 unlimited
  uint8_t texOffsetU;      // 0x78 value / 256
  uint8_t texOffsetV;      // 0x79 value / 256
  uint8_t shadow;          // 0x7A low 4 bits: MOBY_SHADOW_*
  uint8_t unk7B[5];        // 0x7B
};

static_assert(sizeof(Moby) == 128);
static_assert(offsetof(Moby, type) == 0x40 && offsetof(Moby, form) == 0x44);
static_assert(offsetof(Moby, state) == 0x45 && offsetof(Moby, unk46) == 0x46);
static_assert(offsetof(Moby, material) == 0x47 && offsetof(Moby, mixer) == 0x48);
static_assert(offsetof(Moby, drawNext) == 0x4C && offsetof(Moby, palette) == 0x50);
static_assert(offsetof(Moby, pvars) == 0x54 && offsetof(Moby, privateData) == 0x58);
static_assert(offsetof(Moby, uid) == 0x5C && offsetof(Moby, switchKey) == 0x60);
static_assert(offsetof(Moby, flags) == 0x64 && offsetof(Moby, colour) == 0x68);
static_assert(offsetof(Moby, drawWord) == 0x6C && offsetof(Moby, unk70) == 0x70);
static_assert(offsetof(Moby, groupMask) == 0x74 && offsetof(Moby, updateDistance) == 0x76);
static_assert(offsetof(Moby, drawDistance) == 0x77 && offsetof(Moby, texOffsetU) == 0x78);
static_assert(offsetof(Moby, texOffsetV) == 0x79 && offsetof(Moby, shadow) == 0x7A);

// One collision primitive of a form (40 bytes), placed by the moby's matrix.
enum { MOBY_PRIM_SPHERE = 0, MOBY_PRIM_CAPSULE = 4, MOBY_PRIM_BOX = 5 };
struct MobyCollPrim {
  int32_t kind;     // MOBY_PRIM_*; other kinds are ignored
  VEC3 position;    // sphere centre, capsule base point, box centre (form space)
  uint32_t w;       // not read
  VEC3 size;        // sphere radius | capsule radius, height | box half extents x, y, z
  uint32_t unk[2];  // not read
};
static_assert(sizeof(MobyCollPrim) == 40);
static_assert(offsetof(MobyCollPrim, position) == 4 && offsetof(MobyCollPrim, size) == 20);

// A set of primitives: count (read as an unsigned byte) and the array.
struct MobyPrimSet {
  uint8_t count;
  uint8_t pad[3];
  MobyCollPrim* prims;
};
static_assert(sizeof(MobyPrimSet) == 8 && offsetof(MobyPrimSet, prims) == 4);

// Form record, 52 bytes, one per form of a type, selected by Moby::form.
struct MobyForm {
  uint32_t unk00;          // 0x00
  GDE_Model* model;        // 0x04 null for a form without one (disabled)
  ANIM_AnimationSet* animSet;  // 0x08 null for a rigid form
  MobyPrimSet* prims[2];   // 0x0C, 0x10 the two collision primitive sets, null when none
  ColMesh* colMesh;        // 0x14 collision mesh or null
  void* meshGameData;      // 0x18
  Signature* soundList;    // 0x1C the form's sound signatures
  Signature name;          // 0x20
  uint32_t unk24;          // 0x24
  float aimHeight;         // 0x28
  float aimRadius;         // 0x2C
  uint8_t soundCount;      // 0x30
  uint8_t pad31[3];
};
static_assert(sizeof(MobyForm) == 52);
static_assert(offsetof(MobyForm, model) == 0x04 && offsetof(MobyForm, animSet) == 0x08);
static_assert(offsetof(MobyForm, prims) == 0x0C && offsetof(MobyForm, colMesh) == 0x14);
static_assert(offsetof(MobyForm, meshGameData) == 0x18 && offsetof(MobyForm, soundList) == 0x1C);
static_assert(offsetof(MobyForm, name) == 0x20 && offsetof(MobyForm, aimHeight) == 0x28);
static_assert(offsetof(MobyForm, aimRadius) == 0x2C && offsetof(MobyForm, soundCount) == 0x30);

// Hook contract of a moby class (see MobyClass).
typedef int32_t (*MobyInitFn)(Moby* moby);
typedef void (*MobyDestroyFn)(Moby* moby);
typedef void (*MobyUpdateFn)(Moby* moby, float dt);
typedef int32_t (*MobyDamageFn)(Moby* moby, int32_t kind, int32_t weapon, const VEC4* point,
                                const VEC4* direction, Moby* source, float amount);
typedef int32_t (*MobyGridBoundsFn)(VEC3* min, VEC3* max, Moby* moby);
typedef void (*MobyFn)(Moby* moby);
typedef int32_t (*MobyGroundProbeFn)(int32_t zero, VEC3* point, CollisionResult* result, Moby* moby);
typedef void (*MobyTypeFn)(MobyType* type);
typedef int32_t (*MobyAnimEventFn)(Moby* moby, ANIM_Event* event);
typedef int32_t (*MobyExperienceFn)(Moby* moby);

// Results of the Init hook and of the Damage hook.
enum { MOBY_INIT_FAILED = 0, MOBY_INIT_CREATED = 1 };
enum { MOBY_DAMAGE_KILLED = 3 };

// The per-level type record, 80 bytes, in the level's type array.
struct MobyType {
  uint32_t unk00;               // 0x00
  MobyForm* forms;              // 0x04
  void* defaultPvars;           // 0x08 copied into an instance when it is created
  Moby* instances;              // 0x0C first record of the type's contiguous run
  const MobyClass* mobyClass;   // 0x10 found by name in the registry
  MobyInitFn init;              // 0x14 copies of the class's four main hooks
  MobyDestroyFn destroy;        // 0x18
  MobyUpdateFn update;          // 0x1C
  MobyDamageFn damage;          // 0x20
  uint32_t unk24[3];            // 0x24
  Signature name;               // 0x30
  Signature pvarsSignature;     // 0x34
  uint32_t pvarsSize;           // 0x38
  uint32_t instanceCount;       // 0x3C
  int32_t experienceA;          // 0x40
  int32_t experienceB;          // 0x44
  uint8_t formCount;            // 0x48
  uint8_t thirdTrack;           // 0x49 the type's mixers bind a third track slot
  uint8_t defaultState;         // 0x4A
  uint8_t kind;                 // 0x4B 0..31; kind 1 marks enemies
  uint16_t alive;               // 0x4C active instances
  uint16_t dying;               // 0x4E instances in their dying countdown
};
static_assert(sizeof(MobyType) == 80);
static_assert(offsetof(MobyType, forms) == 0x04 && offsetof(MobyType, defaultPvars) == 0x08);
static_assert(offsetof(MobyType, instances) == 0x0C && offsetof(MobyType, mobyClass) == 0x10);
static_assert(offsetof(MobyType, init) == 0x14 && offsetof(MobyType, destroy) == 0x18);
static_assert(offsetof(MobyType, update) == 0x1C && offsetof(MobyType, damage) == 0x20);
static_assert(offsetof(MobyType, name) == 0x30 && offsetof(MobyType, pvarsSignature) == 0x34);
static_assert(offsetof(MobyType, pvarsSize) == 0x38 && offsetof(MobyType, instanceCount) == 0x3C);
static_assert(offsetof(MobyType, experienceA) == 0x40 && offsetof(MobyType, experienceB) == 0x44);
static_assert(offsetof(MobyType, formCount) == 0x48 && offsetof(MobyType, thirdTrack) == 0x49);
static_assert(offsetof(MobyType, defaultState) == 0x4A && offsetof(MobyType, kind) == 0x4B);
static_assert(offsetof(MobyType, alive) == 0x4C && offsetof(MobyType, dying) == 0x4E);

// Moby kinds with a meaning to the engine.
enum { MOBY_KIND_ENEMY = 1 };

// The built-in description of one moby type, 96 bytes of static data. Init and Destroy are
// always present; Update may be null only with MOBY_CLASS_NO_UPDATE; other hooks may be null.
struct MobyClass {
  const char* name;                 // 0x00
  MobyInitFn init;                  // 0x04 1 created, 0 failed, other: silently not created
  MobyDestroyFn destroy;            // 0x08
  MobyUpdateFn update;              // 0x0C
  MobyDamageFn damage;              // 0x10 1, 2 or 3; 3 = killed
  const char* pvarsText;            // 0x14 declaration text, null without pvars
  uint32_t pvarsSize;               // 0x18
  uint32_t privateSize;             // 0x1C
  MobyGridBoundsFn getGridBounds;   // 0x20 world box for the grid; gives its slot count, 0 none
  MobyFn fixLinks;                  // 0x24
  MobyFn moved;                     // 0x28
  MobyGroundProbeFn groundProbe;    // 0x2C
  MobyTypeFn typeLoad;              // 0x30
  const float* boltShares;          // 0x34 11 f32 by level number
  const float* experienceShares;    // 0x38 11 f32 by level number
  uint32_t flags;                   // 0x3C MOBY_CLASS_*
  void* reserved;                   // 0x40 null
  MobyAnimEventFn animEvent;        // 0x44
  MobyTypeFn typeFrame;             // 0x48
  MobyTypeFn typeAnimate;           // 0x4C
  MobyTypeFn typeDraw;              // 0x50
  MobyExperienceFn experience;      // 0x54
  MobyTypeFn preInit;               // 0x58
  MobyTypeFn postInit;              // 0x5C
};
static_assert(sizeof(MobyClass) == 96);
static_assert(offsetof(MobyClass, init) == 0x04 && offsetof(MobyClass, destroy) == 0x08);
static_assert(offsetof(MobyClass, update) == 0x0C && offsetof(MobyClass, damage) == 0x10);
static_assert(offsetof(MobyClass, pvarsText) == 0x14 && offsetof(MobyClass, pvarsSize) == 0x18);
static_assert(offsetof(MobyClass, privateSize) == 0x1C && offsetof(MobyClass, getGridBounds) == 0x20);
static_assert(offsetof(MobyClass, fixLinks) == 0x24 && offsetof(MobyClass, moved) == 0x28);
static_assert(offsetof(MobyClass, groundProbe) == 0x2C && offsetof(MobyClass, typeLoad) == 0x30);
static_assert(offsetof(MobyClass, boltShares) == 0x34 && offsetof(MobyClass, experienceShares) == 0x38);
static_assert(offsetof(MobyClass, flags) == 0x3C && offsetof(MobyClass, reserved) == 0x40);
static_assert(offsetof(MobyClass, animEvent) == 0x44 && offsetof(MobyClass, typeFrame) == 0x48);
static_assert(offsetof(MobyClass, typeAnimate) == 0x4C && offsetof(MobyClass, typeDraw) == 0x50);
static_assert(offsetof(MobyClass, experience) == 0x54 && offsetof(MobyClass, preInit) == 0x58);
static_assert(offsetof(MobyClass, postInit) == 0x5C);

// One entry of the built-in registry: the class's name signature (CRC-32 of the upper-cased
// name, '/' taken as '\') and the class. Entries are in ascending order of upper-cased name.
struct MobyTableEntry {
  Signature name;
  const MobyClass* mobyClass;
};
static_assert(sizeof(MobyTableEntry) == 8);

// The registry as the asset loader searches it: the entries and their count.
struct MobyTableView {
  const MobyTableEntry* entries;
  uint32_t count;
};

// Link fields of a pvars block: stored as a byte offset from the start of the level's BOG data
// (0 for none) and turned into a pointer in place by the class's FixLinks hook.
typedef Moby* MobyLink;
struct TriggerVolume;
typedef TriggerVolume* TriggerLink;
typedef void* CurveLink;
struct TieInstance;
struct ShrubInstance;
typedef TieInstance* TieLink;
typedef ShrubInstance* ShrubLink;
typedef uint8_t Toggle;
static_assert(sizeof(MobyLink) == 4 && sizeof(TriggerLink) == 4 && sizeof(CurveLink) == 4);

// The level's moby data as the BOG loader leaves it: the BOG base (links are offsets from it),
// the type array, the moby array and the level's ambient colour (the BOG information's colour).
struct MobyLevel {
  uint8_t* bogBase;
  uint32_t bogSize;  // bytes of the BOG data: links beyond it are refused
  MobyType* types;
  uint32_t typeCount;
  Moby* mobys;
  uint32_t mobyCount;
  uint32_t ambient;
};

// Hands the engine the loaded level (null: no level data; the frame passes do nothing). The
// record is copied.
void MOBY_SetLevel(const MobyLevel* level);
// The level's data, null while none is loaded.
const MobyLevel* MOBY_GetLevel();

// The built-in registry of classes.
MobyTableView MOBY_GetTable();
// First class of the registry with that name signature, or null.
const MobyClass* MOBY_FindClass(Signature name);
// Test programs point the registry at a table of their own classes (null: the built-in one).
void MOBY_UseTable(const MobyTableEntry* entries, uint32_t count);

// ---- Instances and their life cycle ----------------------------------------------------------

// Takes the first free instance of the type able to take the form named by the signature and
// creates it (state 255: the type's default state). Null when the type lacks the form, no
// instance is free, or its Init hook refuses.
Moby* MOBY_SpawnMoby(MobyType* type, Signature form, const MATRIX4* matrix, uint8_t state);
// Creates one instance in place: 1 created, 0 refused by its Init hook.
int32_t MOBY_InitInstance(Moby* moby, const MATRIX4* matrix, uint8_t state);
// Destroys an active instance (nothing for an inactive one).
void MOBY_DestroyMoby(Moby* moby, uint8_t giveExperience);
void MOBY_ClearDeathState(Moby* moby);
void MOBY_ResetInstance(Moby* moby);
void MOBY_RecountType(MobyType* type);

typedef void (*MobyExperienceCallback)(int32_t experience);
typedef void (*MobyDeathCallback)(Moby* moby);
void MOBY_SetAddExperienceCallback(MobyExperienceCallback callback);
void MOBY_SetDeathCallback(MobyDeathCallback callback);
void MOBY_CallDeathCallback(Moby* moby);

// Death counts of placed enemies in the game state (0 to 15); slot out: the table slot, left
// unchanged when the uid was only entered.
int32_t MOBY_GetDeathCount(Moby* moby, uint32_t* slot);
void MOBY_SetDeathCount(uint32_t slot, int32_t count);
// The same count without entering an unknown uid (0 for it).
int32_t MOBY_PeekDeathCount(const Moby* moby);
int32_t MOBY_GetExperience(Moby* moby);
float MOBY_GetKillExperience(Moby* moby, int32_t damageResult);

void MOBY_FixAllLinks();
void MOBY_InitMobys();
// True while MOBY_InitMobys runs a placed moby's Init (the level load), false for spawns.
bool MOBY_IsLevelInit();
int32_t MOBY_ExistsBySwitch(const Moby* moby);
void MOBY_SetEnemyUpdate(float on);
int32_t MOBY_IsEnemyUpdateOn();
Moby* MOBY_FindByUid(Signature uid);
int32_t MOBY_FindFormBySignature(const Moby* moby, Signature form);

// ---- Links of pvars blocks -------------------------------------------------------------------

// Each turns a stored link (a byte offset into the BOG data, 0 for none) into a pointer in
// place. A link beyond the BOG data becomes null; a moby link must name a record of the moby
// array that has a type, else it becomes null.
void MOBY_FixMobyLink(MobyLink* link);
void MOBY_FixTriggerLink(TriggerLink* link);
void MOBY_FixCurveLink(CurveLink* link);
void MOBY_FixTieLink(TieLink* link);
void MOBY_FixShrubLink(ShrubLink* link);

// The linked moby when it is an instance of the class, else null: a class that reads a link as
// a particular type (a controller, a door) goes through this before writing through it.
Moby* MOBY_LinkedAs(Moby* link, const MobyClass* mobyClass);

// The form an instance is on: null for a type without forms, or a form byte beyond them.
inline MobyForm* MOBY_GetForm(const Moby* moby) {
  const MobyType* type = moby->type;
  return type && type->forms && moby->form < type->formCount ? &type->forms[moby->form] : nullptr;
}
