// Breakable ties: tie types whose model carries debris pieces or a broken look become targets
// without moby records. Each instance gets a break record laid out like the head of a Moby
// (matrix, type, form), and its grid handle names that record as a moby, so shots and area damage
// meet it as a moby of a pseudo type whose one hook, the Damage hook, breaks it. A break plays a
// sound and dust, throws the debris pieces, shows the broken look (or hides the tie) and pays
// bolts out of a per-level budget shared by every breakable instance.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CORE/Lightweight/LW_Debris.h"
#include "ENGINE/moby.h"
#include "ENGINE/tie.h"
#include "SHARED/maths.h"

struct GDE_Sound;

struct BreakableTypeInfo {
  int32_t firstDesc;    // index of the type's first piece description
  int32_t pieceCount;
  int32_t brokenGroup;  // submesh group of the broken look, -1 none
  GDE_Sound* breakSound;
};
static_assert(sizeof(BreakableTypeInfo) == 16);

enum : uint8_t { BREAK_FLAG_BROKEN = 0x1 };

// Its first fields sit where a Moby keeps the same ones.
struct BreakRecord {
  MATRIX4 matrix;   // 0x00 the tie instance's matrix at level load
  MobyType* type;   // 0x40 the intact type, or the broken type after a break with a broken look
  uint8_t form;     // 0x44 index of the breakable type
  uint8_t flags;    // 0x45 BREAK_FLAG_*
  uint16_t place;   // 0x46 byte offset from the type's first instance / 4
};
static_assert(sizeof(BreakRecord) == 72);
static_assert(offsetof(BreakRecord, type) == offsetof(Moby, type) && offsetof(BreakRecord, form) == offsetof(Moby, form));
static_assert(offsetof(BreakRecord, place) == 0x46);

// The debris record the break sound and bounce callback share with the pieces' class.
struct BreakableDebris {
  LW_DebrisClass cls;
  LW_DebrisContact contact;
};

struct BreakableState {
  BreakableTypeInfo* infos;
  int32_t typeCount;
  uint8_t tieTypes[256];
  BreakRecord* records;
  int32_t recordCount;
  float boltsPerBreak;
  float boltRemainder;
  int32_t spriteClass;
  BreakableDebris debris;
  GDE_Sound* bounceSound;
  int32_t bounceCooldown;
  // Beside the fields above: the pieces made, the spheres and forms of the pseudo type.
  LW_DebrisDesc* descs;
  int32_t descCount;
};

extern BreakableState BREAKABLE_State;
// -1 = not set; the level load then takes the default table.
extern int32_t BREAKABLE_BoltTotal;

constexpr Signature BREAKABLE_BOUNCE_SOUND = 0x03EB6DAE;
constexpr float BREAKABLE_BOUNCE_SPEED = -0.13333334f;
constexpr uint16_t BREAKABLE_GRID_VISIBLE = 0x701, BREAKABLE_GRID_HIDDEN = 0x721;

void BREAKABLE_Init();
void BREAKABLE_Reset();
void BREAKABLE_UpdateSoundTimer();
int32_t BREAKABLE_Break(Moby* record, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                        Moby* source, float amount);
int32_t BREAKABLE_GetBrokenGroup(const TieType* type);
// True when a moby pointer names a break record: only its matrix, type and form are there, and
// none of a Moby's later fields.
bool BREAKABLE_IsRecord(const Moby* moby);
void BREAKABLE_DebrisBounceSound(LW_DebrisClass* cls, const VEC3* position, LWPHYS_Body* body);

struct BreakableSoundEntry {
  Signature model;
  Signature sound;
};
const BreakableSoundEntry* BREAKABLE_FindSoundEntry(Signature modelSignature);
// The default bolt total of a level number (clamped to 0..10), doubled in challenge mode.
int32_t BREAKABLE_DefaultBoltTotal(int32_t level, bool challenge);
void BREAKABLE_SpawnBreakFx(const VEC3* position, float size);
void BREAKABLE_SpawnPieceFx(const VEC3* position, float size);

// The pseudo type's class and the two types every break record points at.
extern const MobyClass BREAKABLE_Class;
MobyType* BREAKABLE_IntactType();
MobyType* BREAKABLE_BrokenType();
// The tie instance of a record (null for a record outside the level's list).
TieInstance* BREAKABLE_TieOf(const BreakRecord* record);
