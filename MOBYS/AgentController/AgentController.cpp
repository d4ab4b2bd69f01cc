/*
 * Drones sit in one packed list on a controller moby, which the other entry points reach through
 * the cached s_Controller. Releasing and the room check first go through
 * AgentController_ValidPointer, which finds the controller again or starts it when needed.
 * Releasing appends drones to the list; the update removes dying ones, gathers candidates for the
 * rest, resolves shared targets and then runs each drone. Entries below count are the valid ones,
 * so code that changes the list has to keep it packed.
 */
#include "MOBYS/AgentController/AgentController.h"

#include <algorithm>
#include <cmath>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/collision_result.h"
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/error.h"
#include "SHARED/rotation.h"

namespace {

constexpr const char* kPath = "MOBYS/AgentController/AgentController";
constexpr float kZeroSq = 0x1p-22f;
constexpr uint16_t kWallPolyFlag = 0x4;

// The controller in use.
Moby* s_Controller = nullptr;

AgentControllerPrivate* Priv(Moby* m) { return static_cast<AgentControllerPrivate*>(m->privateData); }

// Callers return their own failure value afterwards and do not rely on the report stopping the
// program.
void Report(const char* function, int line, const char* text) {
  ERR_SetContext(ERR_FATAL, function, kPath, line, "");
  ERR_Report("%s", text);
}

// Whether the cached controller is still one of this level's mobys and of the controller's type
// (a new level brings new moby records).
bool StillOurs(const Moby* m) {
  const MobyLevel* level = MOBY_GetLevel();
  // The range test comes before any read through m, because a pointer kept from an earlier level
  // may no longer point at a moby.
  if (!m || !level || m < level->mobys || m >= level->mobys + level->mobyCount) return false;
  return m->type && m->type->name == AGENT_CONTROLLER_SIG;
}

}  // namespace

const MobyClass AgentController_Class = {
    "AgentController", AgentController_Init, AgentController_Destroy, AgentController_Update, nullptr, nullptr, 0,
    sizeof(AgentControllerPrivate)};

void AgentController_Reset() { s_Controller = nullptr; }

int32_t AgentController_Init(Moby* moby) {
  AgentControllerPrivate* c = Priv(moby);
  c->agentType = WEAPON_FindLevelType(VADUV_SIG);
  if (!c->agentType || c->agentType->instanceCount == 0) {
    Report("AgentController_Init", 123, "Some AgentDrones must be reserved");
    return MOBY_INIT_FAILED;
  }
  // The cap keeps count inside agents[]: 12 reserved drones give 8, 3 give 3.
  c->maxAgents = uint8_t(std::min<uint32_t>(c->agentType->instanceCount, AGENT_CONTROLLER_MAX));
  c->count = 0;
  c->escortCount = 0;
  s_Controller = moby;
  return MOBY_INIT_CREATED;
}

void AgentController_Destroy(Moby*) {}

int32_t AgentController_ValidPointer() {
  if (!StillOurs(s_Controller)) {
    s_Controller = nullptr;
    MobyType* type = WEAPON_FindLevelType(AGENT_CONTROLLER_SIG);
    if (!type || type->instanceCount == 0 || !type->instances) {
      Report("AgentController_ValidPointer", 374, "1 AgentController must be reserved per scene");
      return 0;
    }
    s_Controller = &type->instances[0];
  }
  // An inactive controller is started here on demand, which runs AgentController_Init and so
  // empties the list.
  if (s_Controller->flags & MOBY_FLAG_ACTIVE) return 1;
  if (MOBY_InitInstance(s_Controller, nullptr, 255)) return 1;
  s_Controller = nullptr;
  Report("AgentController_ValidPointer", 384, "AgentController initialization failed");
  return 0;
}

int32_t AgentController_HasRoom() {
  if (!AgentController_ValidPointer()) return 0;
  const AgentControllerPrivate* c = Priv(s_Controller);
  return c->count < c->maxAgents;
}

int32_t AgentController_ReleaseAgents(const VEC3* point, const CollisionResult* hit, Moby*** firstOut) {
  if (!AgentController_ValidPointer()) return 0;
  AgentControllerPrivate* c = Priv(s_Controller);
  const VEC3 hero = V3(heroObject.matrix.m[12], heroObject.matrix.m[13], heroObject.matrix.m[14]);
  VEC3 toHero = V3Sub(hero, *point);
  // Closer than about 0.0005 (the square root of 2^-22) the vector stays unnormalised, which
  // avoids dividing by zero when the point is at the hero.
  if (V3LenSq(toHero) >= kZeroSq) toHero = V3Scale(toHero, 1.0f / std::sqrt(V3LenSq(toHero)));
  const bool onWall = hit && (hit->polyFlags & kWallPolyFlag);
  const VEC3 up = onWall ? hit->normal : V3(0.0f, 1.0f, 0.0f);
  VEC3 row0, row2;
  VEC_MakeBasisFromUpLeft(&row0, &row2, &up, &toHero);
  MATRIX4 frame{};
  frame.row[0] = VEC4{row0.x, row0.y, row0.z, 0.0f};
  frame.row[1] = VEC4{up.x, up.y, up.z, 0.0f};
  frame.row[2] = VEC4{row2.x, row2.y, row2.z, 0.0f};
  frame.row[3] = VEC4{point->x, point->y, point->z, 1.0f};
  // A new escort group needs the previous one fully swept out, so upgraded releases in between
  // give ordinary drones.
  const uint8_t escort = WEAPON_IsUpgraded(AGENTS_WEAPON, -1) && c->escortCount == 0;
  const int32_t n = std::min<int32_t>(int32_t(c->maxAgents) - int32_t(c->count), AGENT_RELEASE_MAX);
  // Points into the live list, so the new drones are the returned number of entries from here.
  // With maxAgents 8 and count 6, n is 2 and this is &agents[6]. The next update may reorder them.
  if (firstOut) *firstOut = &c->agents[c->count];
  int32_t released = 0;
  for (int32_t i = 0; i < n; ++i) {
    Moby* drone = VaduvUdUzov_Spawn(&frame, onWall, escort, i);
    // A failed spawn leaves no gap in the list, though i still advances for the next drone.
    if (!drone) continue;
    c->agents[c->count++] = drone;
    ++released;
  }
  if (escort) c->escortCount = uint8_t(released);
  return released;
}

void AgentController_DestroyAllAgents() {
  MobyType* type = WEAPON_FindLevelType(VADUV_SIG);
  if (!type) return;
  // Walks the type's instances and leaves the list alone; the update drops entries once they carry
  // the dying flag.
  for (uint32_t i = 0; i < type->instanceCount; ++i)
    if (type->instances[i].flags & MOBY_FLAG_ACTIVE) MOBY_DestroyMoby(&type->instances[i], 1);
}

// Each pass makes at most one change, then the scan restarts. If drone 0 has enemy E at 4 and F at
// 9, and drone 1 has E at 1, drone 0 moves to F; a second pass finds no clash and 2 is returned.
int32_t AgentController_Spread(AgentCandidates* w, int32_t count) {
  int32_t passes = 0;
  while (passes < AGENT_SPREAD_PASSES) {
    ++passes;
    bool changed = false;
    for (int32_t i = 0; i < count && !changed; ++i) {
      for (int32_t j = i + 1; j < count && !changed; ++j) {
        AgentCandidates& a = w[i];
        AgentCandidates& b = w[j];
        if (!a.count || !b.count || a.settled || b.settled) continue;
        if (a.pairs[a.index].enemy != b.pairs[b.index].enemy) continue;
        if (a.index + 1 >= a.count && b.index + 1 >= b.count) continue;  // both at their last: they share
        // The farther one gives way; on equal distances the later one.
        AgentCandidates& mover = a.pairs[a.index].distanceSq > b.pairs[b.index].distanceSq ? a : b;
        // A drone that runs out of candidates returns to its nearest and is settled: later passes
        // skip it, so it may share that enemy.
        if (++mover.index >= mover.count) {
          mover.settled = 1;
          mover.index = 0;
        }
        changed = true;
      }
    }
    if (!changed) break;
  }
  return passes;
}

void AgentController_Update(Moby* moby, float step) {
  AgentControllerPrivate* c = Priv(moby);
  // Sweep out the dying; their instances are free again at once.
  for (uint32_t i = 0; i < c->count;) {
    Moby* d = c->agents[i];
    if (d->flags & MOBY_FLAG_DYING) {
      // The escort test reads the drone before its death state is cleared and the instance can be
      // reused.
      if (VaduvUdUzov_IsEscort(d) && c->escortCount) --c->escortCount;
      MOBY_ClearDeathState(d);
      // The last drone fills the hole, and i stays put so that it is checked too.
      c->agents[i] = c->agents[--c->count];
      c->agents[c->count] = nullptr;
    } else {
      ++i;
    }
  }
  AgentCandidates work[AGENT_CONTROLLER_MAX];
  for (uint32_t i = 0; i < c->count; ++i) {
    Moby* d = c->agents[i];
    VaduvUdUzov_UpdateSearchRadii(d);
    MobyDistance found[AGENT_CANDIDATES];
    const int32_t n = VaduvUdUzov_GatherEnemies(d, found, AGENT_CANDIDATES);
    work[i].count = uint32_t(std::max<int32_t>(n, 0));
    for (uint32_t k = 0; k < work[i].count; ++k) work[i].pairs[k] = {found[k].moby, found[k].distanceSq};
    work[i].index = 0;
    work[i].settled = 0;
  }
  // Needs every drone's candidates gathered first, and settles the indices before any drone moves.
  AgentController_Spread(work, c->count);
  MobyUpdateFn update = c->agentType ? c->agentType->update : nullptr;
  for (uint32_t i = 0; i < c->count; ++i) {
    Moby* d = c->agents[i];
    VaduvUdUzov_SetTarget(d, work[i].count ? work[i].pairs[work[i].index].enemy : nullptr);
    if (update) update(d, step);
  }
}
