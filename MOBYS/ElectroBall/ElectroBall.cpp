/*
 * Runs balls that draw electric arcs and strike nearby mobys, on top of one arc table shared by
 * all owners. A ball keeps two handles and reaches its arcs through ElectroBall_GetSlot, which
 * turns a stale handle into null. An update counts down the life, follows the carrier, strikes,
 * then refills and steps the arcs, so new arcs start at the current position. Strikes look through
 * the whole table for an arc on the victim, which limits hits across balls too. Destroying a ball
 * frees its arcs.
 */
#include "MOBYS/ElectroBall/ElectroBall.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ENGINE/coll_query.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sort.h"
#include "MOBYS/weapon_common.h"

namespace {

// Counted in updates, since ElectroBall_UpdateSlot takes 1 off per call.
constexpr float kRandomArcLife = 9.0f, kTargetArcLife = 15.0f;
constexpr float kArcGap = 7.0f;
// The order matters, not the sizes: free is below random, and random is below target.
constexpr float kRandomPriority = 0.0f, kTargetPriority = 1.0f, kFreePriority = -1.0f;
// Strike search: at most two enemies (kind 1) touching the strike sphere.
constexpr int32_t kStrikeMax = 2;
constexpr uint16_t kStrikeMask = 0x129, kStrikeValue = 0x101;
constexpr uint32_t kStrikeKinds = 0x2;
constexpr uint32_t kArcKey = 0x580064C1u, kTextureField = 0x07FF0000u;
const VEC3 kUp{0.0f, 1.0f, 0.0f};

// Not const: ElectroBall_TypeLoad fills in classId, which is -1 until then. Open arcs point at
// these two descriptions, so they must stay in place.
SpawnerDesc s_randomArc = {.itemCount = 9, .width = 0.1f, .arcHeight = 0.0f, .controlFraction = 0.9f,
                           .classId = uint32_t(-1), .hold = -1.0f, .grow = 0.2f, .shrink = 0.1f,
                           .appear = SPAWNER_FROM_START, .vanish = SPAWNER_ALL_FADING, .colour = 0x80FFC080u,
                           .sideJitter = 0.2f, .upJitter = 0.3f, .jitterHoldMin = 0.01f, .jitterHoldMax = 0.01f,
                           .jitterRateMin = 0.5f, .jitterRateMax = 0.75f};
SpawnerDesc s_targetArc = {.itemCount = 9, .width = 0.3f, .arcHeight = 0.0f, .controlFraction = 0.9f,
                           .classId = uint32_t(-1), .hold = -1.0f, .grow = 0.0f, .shrink = 0.1f,
                           .appear = SPAWNER_ALL_AT_ONCE, .vanish = SPAWNER_ALL_FADING, .colour = 0xFFFFFFFFu,
                           .sideJitter = 0.2f, .upJitter = 0.3f, .jitterHoldMin = 0.01f, .jitterHoldMax = 0.01f,
                           .jitterRateMin = 0.5f, .jitterRateMax = 0.75f};

ElectroBallSlot s_slots[ELECTRO_BALL_SLOTS];
bool s_initialised = false;
uint16_t s_counter = 0;

ElectroBallPrivate* Priv(Moby* m) { return static_cast<ElectroBallPrivate*>(m->privateData); }
const VEC3* PosPtr(const Moby* m) { return reinterpret_cast<const VEC3*>(&m->matrix.row[3]); }
bool Dying(const Moby* m) { return (m->flags & MOBY_FLAG_DYING) != 0; }
VEC3 AimPoint(const Moby* m) {
  VEC4 at;
  MOBY_GetAimPoint(m, &at, 0, 0);
  return VEC3{at.x, at.y, at.z};
}

// Renames the slot, which makes the previous owner's handle stale. With the counter at 2, slot 1
// becomes 0x201. The caller has already reset the slot or found it free.
void Take(int32_t index, float priority, int32_t* handle) {
  ElectroBallSlot& s = s_slots[index];
  s.mode = ELECTRO_SLOT_RESERVED;
  // The counter never gives 0 after it wraps: owners hold handle 0 to mean "no arc", and a slot 0
  // named 0 would let such an owner steer or free another owner's arc.
  if (++s_counter == 0) s_counter = 1;
  s.priority = priority;
  s.handle = int32_t(uint32_t(s_counter) << 8 | uint32_t(index));
  *handle = s.handle;
}

}  // namespace

// ---- The arc slots ----------------------------------------------------------------------------

ElectroBallSlot* ElectroBall_GetSlot(int32_t handle) {
  // The mask keeps the index inside the table before the range is checked, and relies on a power
  // of two size. Handle 0x108 looks at slot 0 but is refused because 8 is not below 8.
  ElectroBallSlot& s = s_slots[handle & 0xFF & (ELECTRO_BALL_SLOTS - 1)];
  return (handle & 0xFF) < ELECTRO_BALL_SLOTS && s.handle == handle && s.mode != ELECTRO_SLOT_FREE ? &s : nullptr;
}

// Clears the arc but leaves the slot reserved under the same handle, so the handle still resolves
// afterwards.
void ElectroBall_ResetSlot(int32_t handle) {
  ElectroBallSlot* s = ElectroBall_GetSlot(handle);
  if (!s) return;
  SPAWNER_Reset(&s->arc);
  s->description = nullptr;
  s->target = nullptr;
  s->priority = 0.0f;
  s->mode = ELECTRO_SLOT_RESERVED;
}

// The reset comes before the mode changes, because it finds the slot by handle and a free slot is
// not found. Handle 0 and stale handles do nothing.
void ElectroBall_FreeSlot(int32_t handle) {
  ElectroBallSlot* s = ElectroBall_GetSlot(handle);
  if (!s) return;
  ElectroBall_ResetSlot(handle);
  s->mode = ELECTRO_SLOT_FREE;
  s->priority = kFreePriority;
}

// Takes the first free slot, otherwise the one of lowest priority if that is strictly below the
// request. Returns 0 when nothing can be taken.
int32_t ElectroBall_AllocSlot(float priority) {
  if (!s_initialised) {
    for (ElectroBallSlot& s : s_slots) {
      ElectroBall_ResetSlot(s.handle);
      s.priority = kFreePriority;
      s.mode = ELECTRO_SLOT_FREE;
    }
    s_initialised = true;
  }
  int32_t lowest = 0;
  for (int32_t i = 0; i < ELECTRO_BALL_SLOTS; ++i) {
    if (s_slots[i].mode == ELECTRO_SLOT_FREE) {
      int32_t handle = 0;
      Take(i, priority, &handle);
      return handle;
    }
    // Strictly less, so among equal priorities the lowest index is kept.
    if (s_slots[i].priority < s_slots[lowest].priority) lowest = i;
  }
  // 0.0 gives way to 1.0, but equal priorities do not displace each other.
  if (!(s_slots[lowest].priority < priority)) return 0;
  // Must run while the old handle is still in the slot; after Take it would no longer resolve.
  ElectroBall_ResetSlot(s_slots[lowest].handle);
  int32_t handle = 0;
  Take(lowest, priority, &handle);
  return handle;
}

int32_t ElectroBall_AddRandomSlot(const VEC3* start, float radius) {
  const int32_t handle = ElectroBall_AllocSlot(kRandomPriority);
  ElectroBallSlot* s = ElectroBall_GetSlot(handle);
  if (!s) return handle;
  // Scales a 31 bit random number to -1..1: 0 gives -1 and 0x40000000 gives 0. An even spread in z
  // and in angle gives an even spread over the sphere.
  const float z = float(std::rand() & 0x7FFFFFFF) * 0x1p-30f - 1.0f;
  // The factor is 2 pi / 2^31, so the angle runs from -pi to pi.
  const float angle = float(std::rand() & 0x7FFFFFFF) * 2.925836e-09f - 3.1415927f;
  const float r = std::sqrt(std::fmax(1.0f - z * z, 0.0f));
  // Kept apart from the end point so that ElectroBall_UpdateSlot can move the arc along with its
  // start.
  s->offset = V3Scale(VEC3{std::cos(angle) * r, std::sin(angle) * r, z}, radius);
  s->endPoint = V3Add(*start, s->offset);
  s->description = &s_randomArc;
  SPAWNER_Init(&s->arc, &s_randomArc, start, &s->endPoint, &kUp);
  s->life = kRandomArcLife;
  s->mode = ELECTRO_SLOT_RANDOM;
  return handle;
}

// A null moby gives an arc that ends where it starts, and its end is then left alone by the
// updates.
int32_t ElectroBall_AddSlot(const VEC3* start, Moby* moby) {
  const int32_t handle = ElectroBall_AllocSlot(kTargetPriority);
  ElectroBallSlot* s = ElectroBall_GetSlot(handle);
  if (!s) return handle;
  s->target = moby;
  s->endPoint = moby ? AimPoint(moby) : *start;
  s->description = &s_targetArc;
  SPAWNER_Init(&s->arc, &s_targetArc, start, &s->endPoint, &kUp);
  s->life = kTargetArcLife;
  s->mode = ELECTRO_SLOT_TARGET;
  return handle;
}

void ElectroBall_UpdateSlot(int32_t handle, const VEC3* start) {
  ElectroBallSlot* s = ElectroBall_GetSlot(handle);
  if (!s) return;
  // Life is charged first, so a target arc of 15 is freed by its fifteenth call and draws nothing
  // in it.
  s->life -= 1.0f;
  if (s->life <= 0.0f) {
    ElectroBall_FreeSlot(handle);
    return;
  }
  if (s->mode == ELECTRO_SLOT_RANDOM) {
    s->endPoint = V3Add(*start, s->offset);
  } else if (s->mode == ELECTRO_SLOT_TARGET && s->target) {
    // A dying target keeps its arc at the last aim point until the arc's life ends.
    if (Dying(s->target))
      s->target = nullptr;
    else
      s->endPoint = AimPoint(s->target);
  }
  SPAWNER_Update(&s->arc);
}

// Looks at arcs of all owners. Target is null in random arcs, so the argument must not be null;
// ElectroBall_Strike rules that out first.
bool ElectroBall_IsTargeted(const Moby* moby) {
  for (const ElectroBallSlot& s : s_slots)
    if (s.mode != ELECTRO_SLOT_FREE && s.target == moby) return true;
  return false;
}

void ElectroBall_ModuleReset() {
  // Drops the arcs without SPAWNER_Reset, so it is meant for when their particles no longer exist.
  std::memset(static_cast<void*>(s_slots), 0, sizeof s_slots);
  s_initialised = false;
  s_counter = 0;
}

void ElectroBall_LevelRestart() {
  const uint16_t counter = s_counter;
  ElectroBall_ModuleReset();
  s_counter = counter;
}

const SpawnerDesc* ElectroBall_RandomArcDesc() { return &s_randomArc; }
const SpawnerDesc* ElectroBall_TargetArcDesc() { return &s_targetArc; }

// ---- The ball ---------------------------------------------------------------------------------

Moby* ElectroBall_Spawn(const VEC3* position, int32_t damageEntry, Player* owner, float life, float arcRadius,
                        float strikeRadius) {
  MobyType* type = WEAPON_FindLevelType(ELECTRO_BALL_SIG);
  if (!type) return nullptr;
  Moby* m = MOBY_SpawnMoby(type, ELECTRO_BALL_SIG, nullptr, 255);
  if (!m || !m->privateData) return nullptr;
  m->matrix.row[3] = VEC4{position->x, position->y, position->z, 1.0f};
  // Init has already written its defaults during the spawn, so the caller's values go in
  // afterwards.
  ElectroBallPrivate* b = Priv(m);
  b->owner = owner;
  b->arcRadius = arcRadius;
  b->damageEntry = damageEntry;
  b->strikeRadius = strikeRadius;
  m->unk70 = life;
  return m;
}

Moby* ElectroBall_SpawnAtMoby(Moby* moby, int32_t damageEntry, Player* owner, float life, float arcRadius,
                              float strikeRadius) {
  if (!moby) return nullptr;
  const VEC3 at = AimPoint(moby);
  Moby* m = ElectroBall_Spawn(&at, damageEntry, owner, life, arcRadius, strikeRadius);
  if (m) Priv(m)->attached = moby;
  return m;
}

int32_t ElectroBall_Init(Moby* moby) {
  ElectroBallPrivate* b = Priv(moby);
  *b = ElectroBallPrivate{};
  b->arcTimers[0] = 0.0f;
  // The timers open the arcs at different times: 0 fires in the first update, 3.5 in the fourth
  // (2.5, 1.5, 0.5, -0.5).
  b->arcTimers[1] = 0.5f * kArcGap;
  b->arcRadius = 1.0f;
  b->damageEntry = -1;
  b->strikeRadius = 0.0f;
  return MOBY_INIT_CREATED;
}

void ElectroBall_Destroy(Moby* moby) {
  ElectroBallPrivate* b = Priv(moby);
  for (int32_t& h : b->arcs) {
    ElectroBall_FreeSlot(h);
    h = 0;
  }
}

// An arc already on the moby, from this ball or another, blocks the hit. That makes it one hit per
// arc.
void ElectroBall_Strike(Moby* ball, Moby* moby) {
  if (!moby || !moby->type || !moby->type->damage || ElectroBall_IsTargeted(moby)) return;
  ElectroBallPrivate* b = Priv(ball);
  int32_t i = -1;
  for (int32_t k = 0; k < 2 && i < 0; ++k)
    if (!ElectroBall_GetSlot(b->arcs[k])) i = k;
  if (i < 0) {
    // Both handles are live here, so the lookups cannot be null. A random arc gives up its place;
    // with two target arcs the moby is not struck at all.
    for (int32_t k = 0; k < 2; ++k)
      if (ElectroBall_GetSlot(b->arcs[k])->mode == ELECTRO_SLOT_RANDOM) i = k;
    if (i < 0) return;
    ElectroBall_FreeSlot(b->arcs[i]);
  }
  // Stored as it comes: with the table full of target arcs the moby is struck without an arc.
  b->arcs[i] = ElectroBall_AddSlot(PosPtr(ball), moby);
  WEAPON_DamageVictim(moby, b->damageEntry, &ball->matrix.row[3], &ball->matrix.row[2], ball, b->owner,
                      SHOCK_ROCKET_WEAPON, nullptr);
}

void ElectroBall_Update(Moby* moby, float) {
  ElectroBallPrivate* b = Priv(moby);
  if (moby->unk70 > 0.0f) {
    // A life of 5 ends the ball in its fifth update. A life that starts at 0 or below skips the
    // countdown.
    moby->unk70 -= 1.0f;
    if (moby->unk70 <= 0.0f) {
      MOBY_DestroyMoby(moby, 1);
      return;
    }
  }
  if (Moby* a = b->attached) {
    if (Dying(a)) {
      MOBY_DestroyMoby(moby, 1);
      return;
    }
    const VEC3 at = AimPoint(a);
    // Moved before strikes and arcs, which both read the position from this row.
    moby->matrix.row[3] = VEC4{at.x, at.y, at.z, 1.0f};
  }
  if (b->strikeRadius != 0.0f) {
    Moby* found[kStrikeMax];
    const int32_t n = COLL_GatherMobysTouchingSphere(found, kStrikeMax, PosPtr(moby), kStrikeMask, kStrikeValue,
                                                     kStrikeKinds, 1, b->strikeRadius);
    for (int32_t k = 0; k < n; ++k) {
      Moby* m = found[k];
      if (m->type && m->type->damage && m->type->name != ELECTRO_BALL_UNTOUCHABLE_SIG) ElectroBall_Strike(moby, m);
    }
  }
  for (int32_t i = 0; i < 2; ++i) {
    if (!ElectroBall_GetSlot(b->arcs[i])) {
      // The timer runs only while the arc is gone, giving a random pause of up to 7 frames.
      b->arcTimers[i] -= 1.0f;
      if (b->arcTimers[i] <= 0.0f) {
        b->arcs[i] = ElectroBall_AddRandomSlot(PosPtr(moby), b->arcRadius);
        b->arcTimers[i] = WEAPON_Rand01() * kArcGap;
      }
    }
    // Also steps an arc opened in this same update, so a random arc's first life drops from 9 to 8
    // at once.
    ElectroBall_UpdateSlot(b->arcs[i], PosPtr(moby));
  }
}

void ElectroBall_TypeLoad(MobyType*) {
  // Replaces the 11 texture bits (16 to 26) of the key and keeps the rest. The mask stops a large
  // slot number from spilling into other bits.
  const uint32_t key = (kArcKey & ~kTextureField) | ((uint32_t(TEXSIG_Slot(12)) << 16) & kTextureField);
  s_targetArc.classId = uint32_t(SPAWNER_Begin(key));
  s_randomArc.classId = uint32_t(SPAWNER_Begin(key));
}

const MobyClass ElectroBall_Class = {.name = "ElectroBall",
                                     .init = ElectroBall_Init,
                                     .destroy = ElectroBall_Destroy,
                                     .update = ElectroBall_Update,
                                     .privateSize = sizeof(ElectroBallPrivate),
                                     .typeLoad = ElectroBall_TypeLoad};
