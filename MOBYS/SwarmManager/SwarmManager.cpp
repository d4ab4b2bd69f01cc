// The swarm manager: its members and their targets, the count of live swarms per player slot,
// the enemy and pickup searches and the release of members one every 13 frames.
#include "MOBYS/SwarmManager/SwarmManager.h"

#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "ENGINE/coll_query.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "MOBYS/ExplosiveBee/ExplosiveBee.h"
#include "MOBYS/HiveMine/HiveMine.h"
#include "MOBYS/weapon_common.h"

namespace {

constexpr Signature kPowerupAmmo = 0x23823240, kPowerupHealth = 0x804865E2;
constexpr float kGoalLift = 1.0f, kMinGoalHeight = 1.1f;
// The first two are plain radii for the collision query; the pickup limit is 15 squared, because
// AddPickups compares squared distances.
constexpr float kWakeRadius = 6.0f, kEngageRadius = 15.0f, kPickupRadiusSq = 225.0f;
constexpr float kReleaseInterval = 12.0f;
constexpr int32_t kModFetch = 13;
constexpr int32_t kMaxFound = 32;
constexpr uint16_t kGridMask = 0x129, kGridValue = 0x101;
constexpr uint32_t kEnemyKinds = 0x2;
constexpr float kFloorReach = 1000.0f;

int32_t s_counts[4];

SwarmManagerPrivate* Priv(Moby* m) { return static_cast<SwarmManagerPrivate*>(m->privateData); }
const SwarmManagerPrivate* Priv(const Moby* m) { return static_cast<const SwarmManagerPrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return WEAPON_Position(m); }
// A null player and any slot outside 1 to 3 share counter 0, so slot 4 and slot 0 draw on the same
// allowance.
int32_t& CountOf(const Player* p) {
  const int32_t slot = p ? p->playerSlot : 0;
  return s_counts[slot < 1 || slot > 3 ? 0 : slot];
}
bool Dying(const Moby* m) { return (m->flags & MOBY_FLAG_DYING) != 0; }
bool IsType(const Moby* m, Signature sig) { return m->type && m->type->name == sig; }

// Whether a live slot keeps its target (else it needs one).
bool Keeps(const SwarmTarget& s) {
  // A bolt slot is held until something clears it; nothing here checks that the bolt still exists.
  if (s.kind == SWARM_TARGET_BOLT) return true;
  if (s.kind != SWARM_TARGET_MOBY || !s.moby) return false;
  const Moby* t = s.moby;
  if (Dying(t) || (t->flags & 0x8)) return false;
  if (IsType(t, kPowerupAmmo) && t->state > 2) return false;
  if (IsType(t, kPowerupHealth) && t->state != 3) return false;
  return true;
}

// Update gives targets just to bees that pass this test, so one already busy is not redirected. An
// empty entry counts as not idle.
bool Idle(const Moby* bee) { return bee && (bee->state == BEE_HOVER || bee->state == BEE_WANDER); }

int32_t Gather(Moby* manager, Moby** out, float radius) {
  const VEC3 at = Pos(manager);
  return COLL_GatherMobysTouchingSphere(out, kMaxFound, &at, kGridMask, kGridValue, kEnemyKinds, 1, radius);
}

// Lying pickups of a type within the search radius.
int32_t AddPickups(Moby* manager, Signature sig, SwarmTarget* found, int32_t n) {
  MobyType* type = WEAPON_FindLevelType(sig);
  if (!type) return n;
  const VEC3 at = Pos(manager);
  // Appends after the n entries already found and stops at 32, the size of the callers' arrays. A
  // pickup exactly 15 away is left out.
  for (uint32_t i = 0; i < type->instanceCount && n < kMaxFound; ++i) {
    Moby* m = &type->instances[i];
    if (!(m->flags & MOBY_FLAG_ACTIVE) || Dying(m) || (m->flags & (0x8 | 0x400)) || m->state >= 3) continue;
    if (V3LenSq(V3Sub(Pos(m), at)) >= kPickupRadiusSq) continue;
    found[n].kind = SWARM_TARGET_MOBY;
    found[n].moby = m;
    found[n].position = Pos(m);
    ++n;
  }
  return n;
}

// Identity is the moby pointer or the carrier id. The position is ignored, so a bolt that has
// moved still matches the slot that holds it.
bool SameTarget(const SwarmTarget& a, const SwarmTarget& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == SWARM_TARGET_MOBY) return a.moby == b.moby;
  if (a.kind == SWARM_TARGET_BOLT) return a.carrier == b.carrier;
  return true;
}

}  // namespace

Moby* SwarmManager_Spawn(Moby* mine, Player* owner) {
  int32_t& count = CountOf(owner);
  if (count >= 2) return nullptr;
  MobyType* type = WEAPON_FindLevelType(SWARM_MANAGER_SIG);
  if (!type) return nullptr;
  MATRIX4 unit{};
  unit.m[0] = unit.m[5] = unit.m[10] = unit.m[15] = 1.0f;
  Moby* m = MOBY_SpawnMoby(type, SWARM_MANAGER_SIG, &unit, 255);
  if (!m) return nullptr;
  // Counted after the spawn has succeeded, so a refused or failed one uses up no place.
  ++count;
  // The mine's private data must begin with its Player pointer, which wins over the argument.
  // Destroy lowers the count through this stored owner, so both must map to the same counter for
  // the counts to balance.
  Priv(m)->owner = mine && mine->privateData ? *static_cast<Player**>(mine->privateData) : owner;
  return SwarmManager_Release(mine, m);
}

// Also serves to hand a living manager to another mine. The old bees are dismissed first, while
// the bees array still names them, and the old mine is unlinked before it is told. On a fresh
// manager both steps find nothing to do.
Moby* SwarmManager_Release(Moby* mine, Moby* manager) {
  SwarmManagerPrivate* s = Priv(manager);
  SwarmManager_DismissBees(manager);
  if (Moby* old = s->mine) {
    s->mine = nullptr;
    HiveMine_CheckUpgrade(old);
  }
  manager->matrix.m[3] = manager->matrix.m[7] = manager->matrix.m[11] = 0.0f;
  manager->matrix.m[15] = 1.0f;
  manager->unk70 = 0.0f;
  // Update does nothing in this state, so the swarm stays dormant until Activate.
  manager->state = SWARM_SET_UP;
  s->released = 0;
  s->mine = mine;
  for (int32_t i = 0; i < SWARM_MEMBERS; ++i) {
    s->slots[i].kind = SWARM_TARGET_NONE;
    s->bees[i] = nullptr;
    s->dead[i] = 0;
  }
  return manager;
}

// Puts the manager 1 above the point, then raises it if the floor is less than 1.1 below. A point
// at height 2 on a floor at 2 gives 3, a drop of 1, and so a final height of 3.1. With no floor
// found, the height stays at 3.
void SwarmManager_SetGoal(Moby* manager, const VEC3* point) {
  VEC3 goal{point->x, point->y + kGoalLift, point->z};
  float drop = 0.0f;
  CollisionResult r{};
  if (COLL_FloorQuery(&drop, &r, &goal, 0x28, 0, kFloorReach) && drop < kMinGoalHeight)
    goal.y += kMinGoalHeight - drop;
  manager->matrix.m[12] = goal.x;
  manager->matrix.m[13] = goal.y;
  manager->matrix.m[14] = goal.z;
}

void SwarmManager_Activate(Moby* manager) {
  manager->unk70 = kReleaseInterval;
  manager->state = SWARM_SEARCHING;
}

void SwarmManager_SetSlot(Moby* manager, Moby* bee, int32_t index) {
  if (index >= 0 && index < SWARM_MEMBERS) Priv(manager)->bees[index] = bee;
}

void SwarmManager_KillMember(Moby* manager, int32_t index) {
  if (index < 0 || index >= SWARM_MEMBERS) return;
  SwarmManagerPrivate* s = Priv(manager);
  s->slots[index].kind = SWARM_TARGET_NONE;
  // The entry in bees keeps its pointer; this flag is what marks the member as spent for target
  // assignment and dismissal.
  s->dead[index] = 1;
  if (!SwarmManager_AllDead(manager)) return;
  // Destroy tells the mine.
  MOBY_DestroyMoby(manager, 1);
}

// Unlike KillMember, this leaves the member alive, so a later assignment can give it a new target.
void SwarmManager_ClearMember(Moby* manager, int32_t index) {
  if (index >= 0 && index < SWARM_MEMBERS) Priv(manager)->slots[index].kind = SWARM_TARGET_NONE;
}

void SwarmManager_ResetCount(Player* player) { CountOf(player) = 0; }

int32_t SwarmManager_GetCount(const Player* player) { return CountOf(player); }

// The manager may have ended or been handed to another mine since the caller stored it, hence the
// checks on activity, type and current mine.
void SwarmManager_ForgetMine(Moby* manager, const Moby* mine) {
  if (WEAPON_IsActiveOfType(manager, SWARM_MANAGER_SIG) && Priv(manager)->mine == mine) Priv(manager)->mine = nullptr;
}

void SwarmManager_PreInit(MobyType*) { std::memset(s_counts, 0, sizeof s_counts); }

int32_t SwarmManager_Init(Moby* moby) {
  SwarmManagerPrivate* s = Priv(moby);
  for (int32_t i = 0; i < SWARM_MEMBERS; ++i) {
    s->slots[i].kind = SWARM_TARGET_NONE;
    s->bees[i] = nullptr;
    s->dead[i] = 0;
  }
  s->released = 0;
  s->mine = nullptr;
  return MOBY_INIT_CREATED;
}

void SwarmManager_Destroy(Moby* moby) {
  SwarmManagerPrivate* s = Priv(moby);
  SwarmManager_DismissBees(moby);
  int32_t& count = CountOf(s->owner);
  // ResetCount can zero the counter while swarms still live; the test keeps their later ends from
  // taking it below zero.
  if (count > 0) --count;
  if (Moby* mine = s->mine) {
    // By now the count is already lowered and the link cut, so whatever the mine does in this call
    // sees the swarm as gone.
    s->mine = nullptr;
    HiveMine_CheckUpgrade(mine);
  }
}

void SwarmManager_DismissBees(Moby* manager) {
  SwarmManagerPrivate* s = Priv(manager);
  for (int32_t i = 0; i < SWARM_MEMBERS; ++i) {
    // Entries without a bee are not marked dead, so after this call AllDead can still be false.
    if (!s->bees[i] || s->dead[i]) continue;
    s->bees[i]->state = BEE_DISMISSED;
    s->slots[i].kind = SWARM_TARGET_NONE;
    s->dead[i] = 1;
  }
}

// Lets out one bee, in index order, once the counter passes 12. From 0 that takes 13 calls;
// Activate and the searching state preset it to 12, so the first bee goes on the first call. An
// empty entry holds back those after it, while the counter keeps rising.
void SwarmManager_ReleaseNext(Moby* manager) {
  SwarmManagerPrivate* s = Priv(manager);
  manager->unk70 += 1.0f;
  if (manager->unk70 > kReleaseInterval && s->released < SWARM_MEMBERS && s->bees[s->released]) {
    ++s->released;
    manager->unk70 = 0.0f;
  }
}

// Gives the raw count, before the filtering in AssignTargets. A swarm can therefore wake for a
// moby that is then rejected, and drop back to searching in the same update.
int32_t SwarmManager_AnyInSphere(Moby* manager, float radius) {
  Moby* found[kMaxFound];
  return Gather(manager, found, radius);
}

int32_t SwarmManager_AssignTargets(Moby* manager) {
  SwarmManagerPrivate* s = Priv(manager);
  Moby* c[kMaxFound];
  int32_t n = Gather(manager, c, kEngageRadius);
  const Moby* heroMoby = s->owner ? s->owner->heroMoby : nullptr;
  for (int32_t i = 0; i < n;) {
    const Moby* m = c[i];
    if (Dying(m) || (m->flags & (0x8 | 0x400)) || !(m->flags & MOBY_FLAG_ACTIVE) || m == heroMoby) {
      // The last candidate moves into this place, so i stays put for it to be tested too.
      c[i] = c[--n];
    } else {
      ++i;
    }
  }
  if (n == 0) return 0;
  int32_t j = 0;
  for (int32_t i = 0; i < SWARM_MEMBERS; ++i) {
    if (s->dead[i] || Keeps(s->slots[i])) continue;
    s->slots[i].kind = SWARM_TARGET_MOBY;
    s->slots[i].moby = c[j];
    // Wraps round, so enemies are shared: with 2 enemies and 5 members in need, the members get 0,
    // 1, 0, 1, 0. Members that keep a target do not advance j.
    j = (j + 1) % n;
  }
  return n;
}

int32_t SwarmManager_FindPickups(Moby* manager) {
  SwarmManagerPrivate* s = Priv(manager);
  if (s->released == 0) return 0;
  SwarmTarget found[kMaxFound];
  // Health goes in first, then ammunition, then bolts; if the earlier kinds fill all 32 places,
  // the later ones get none.
  int32_t n = AddPickups(manager, kPowerupHealth, found, 0);
  n = AddPickups(manager, kPowerupAmmo, found, n);
  if (n < kMaxFound) {
    uint32_t ids[kMaxFound];
    VEC3 at[kMaxFound];
    const VEC3 centre = Pos(manager);
    const int32_t bolts = BoltActor_FindInRadius(ids, at, kMaxFound - n, &centre, kPickupRadiusSq);
    for (int32_t i = 0; i < bolts; ++i, ++n) {
      found[n].kind = SWARM_TARGET_BOLT;
      found[n].carrier = ids[i];
      found[n].position = at[i];
    }
  }
  for (int32_t f = 0; f < n;) {
    bool held = false;
    // Drops what a slot already holds, so that a second bee is not sent after the same pickup.
    for (const SwarmTarget& slot : s->slots) held |= SameTarget(slot, found[f]);
    if (held) found[f] = found[--n];
    else ++f;
  }
  int32_t j = 0;
  // No wrapping here: each pickup goes to one member, so 2 pickups fill at most 2 slots and the
  // others stay as they are.
  for (int32_t i = 0; i < SWARM_MEMBERS && j < n; ++i) {
    if (s->dead[i] || Keeps(s->slots[i])) continue;
    s->slots[i] = found[j++];
  }
  return n;
}

void SwarmManager_ClearTargets(Moby* manager) {
  // Clears the slots alone; bees already sent out are not told.
  for (SwarmTarget& slot : Priv(manager)->slots) slot.kind = SWARM_TARGET_NONE;
}

bool SwarmManager_AllDead(const Moby* manager) {
  const SwarmManagerPrivate* s = Priv(manager);
  for (uint8_t d : s->dead)
    if (!d) return false;
  return true;
}

// Waking takes an enemy within 6, but a collecting swarm breaks off for one within 15, and an
// engaged swarm carries on while AssignTargets finds any within 15. An enemy at 10 thus leaves a
// searching swarm asleep but interrupts a collecting one.
void SwarmManager_Update(Moby* moby, float) {
  SwarmManagerPrivate* s = Priv(moby);
  bool engage = false;
  switch (moby->state) {
    case SWARM_SEARCHING:
      moby->unk70 = kReleaseInterval;
      // Searching starts the release over, so after each lull the bees are let out one by one
      // again.
      s->released = 0;
      engage = SwarmManager_AnyInSphere(moby, kWakeRadius) > 0;
      break;
    case SWARM_COLLECTING:
      engage = SwarmManager_AnyInSphere(moby, kEngageRadius) > 0;
      // Slots still hold pickups at this point. Keeps would hold on to the bolts, and pickup mobys
      // would be passed to bees in attack mode, so they go before enemies are assigned.
      if (engage) SwarmManager_ClearTargets(moby);
      break;
    case SWARM_ENGAGED:
      engage = true;
      break;
    default:
      return;
  }
  if (engage) {
    moby->state = SWARM_ENGAGED;
    SwarmManager_ReleaseNext(moby);
    if (SwarmManager_AssignTargets(moby) == 0) {
      moby->state = SWARM_SEARCHING;
      SwarmManager_ClearTargets(moby);
      return;
    }
    // AssignTargets also fills the slots of members not yet released; this bound holds them back
    // until their turn.
    for (uint32_t i = 0; i < s->released && i < SWARM_MEMBERS; ++i)
      if (Idle(s->bees[i]) && s->slots[i].kind == SWARM_TARGET_MOBY)
        ExplosiveBee_SetTargetMoby(s->bees[i], s->slots[i].moby, SWARM_MODE_ATTACK);
    return;
  }
  if (!WEAPON_HasMod(HIVE_MINE_WEAPON, kModFetch, s->owner ? s->owner->playerSlot : -1)) return;
  moby->state = SWARM_COLLECTING;
  SwarmManager_ReleaseNext(moby);
  if (SwarmManager_FindPickups(moby) == 0) {
    moby->state = SWARM_SEARCHING;
    SwarmManager_ClearTargets(moby);
    return;
  }
  // Covers all members, not just the released ones. Dead members have an empty slot and so match
  // neither kind.
  for (int32_t i = 0; i < SWARM_MEMBERS; ++i) {
    if (!Idle(s->bees[i])) continue;
    if (s->slots[i].kind == SWARM_TARGET_MOBY) ExplosiveBee_SetTargetMoby(s->bees[i], s->slots[i].moby, SWARM_MODE_FETCH);
    else if (s->slots[i].kind == SWARM_TARGET_BOLT) ExplosiveBee_SetTargetPos(s->bees[i], &s->slots[i], SWARM_MODE_FETCH);
  }
}

const MobyClass SwarmManager_Class = {.name = "SwarmManager",
                                      .init = SwarmManager_Init,
                                      .destroy = SwarmManager_Destroy,
                                      .update = SwarmManager_Update,
                                      .privateSize = sizeof(SwarmManagerPrivate),
                                      .preInit = SwarmManager_PreInit};
