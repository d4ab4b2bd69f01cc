/*
 * Drives a rocket in a straight line at a fixed distance per call and explodes it on contact or at
 * the end of its time. Launch spawns the moby, then adds the halo and owner to the private block
 * that Init has cleared. Update moves first, ages second and probes last, so contact is tested at
 * the new position. Explode makes the blast and destroys the moby, and Destroy gives the halo
 * sprites back.
 */
#include "MOBYS/AgentsRocket/AgentsRocket.h"

#include <algorithm>
#include <cmath>

#include "CORE/Player/weapon.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/sprites.h"
#include "EFFECTS/streaks.h"
#include "ENGINE/grid_handle.h"
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"
#include "MOBYS/VaduvUdUzov/agent_shots.h"
#include "MOBYS/weapon_common.h"

namespace {

constexpr float kScale = 0.5f;
// The forward row is 0.5 long after Init, so a call moves the rocket 0.5 * 0.6667, a third of a
// unit.
constexpr float kStep = 2.0f * 0.3333333f;  // along the half-length forward row
// A thirtieth of a second per call, whatever step is passed in: 10 seconds are about 300 calls, or
// 100 units.
constexpr float kAgeStep = 0.033333335f;
constexpr float kLifetime = 10.0f;
constexpr float kProbeRadius = 0.1f;
// Indexed by weapon level 0 to 7; levels 0 to 3 share the first entry, and level 7 uses 35.
constexpr int32_t kEntries[8] = {31, 31, 31, 31, 32, 33, 34, 35};
constexpr int32_t kLaunchSound = 3;
const FX_HaloDesc kHalo = {0.3f, 0.36f, 0.1f, 0.15f, 0.1f, 0.2f, 30, 60, 3, 5, 0.1745329f, 4,
                           {0x004090FFu, 0x00204080u}};

AgentsRocketPrivate* Priv(Moby* m) { return static_cast<AgentsRocketPrivate*>(m->privateData); }

void Smoke(Moby* m) {
  const VEC3 local{0.0f, 0.0f, -0.7f}, back{0.0f, 0.0f, -1.0f};
  FX_SpawnFadingSprite(3, &local, &back, 0x99FFFFFFu, 0x99FFFFFFu, &m->matrix, 1, 14, 0.1666667f, 0.15f, 0.4f, 0.001f,
                       WEAPON_Uniform(-3.1415927f, 3.1415927f));
}

}  // namespace

const MobyClass AgentsRocket_Class = {.name = "AgentsRocket",
                                      .init = AgentsRocket_Init,
                                      .destroy = AgentsRocket_Destroy,
                                      .update = AgentsRocket_Update,
                                      .privateSize = sizeof(AgentsRocketPrivate),
                                      .typeLoad = AgentsRocket_TypeLoad};

void AgentsRocket_TypeLoad(MobyType*) { FX_InitEffectType(1); }

int32_t AgentsRocket_Init(Moby* m) {
  for (int r = 0; r < 3; ++r) {
    m->matrix.row[r].x *= kScale;
    m->matrix.row[r].y *= kScale;
    m->matrix.row[r].z *= kScale;
  }
  *Priv(m) = AgentsRocketPrivate{};
  return MOBY_INIT_CREATED;
}

void AgentsRocket_Destroy(Moby* m) {
  // The pointers are null from Init until Launch adds the halo, and are cleared again once freed.
  for (Sprite*& g : Priv(m)->glows) {
    FX_FreeSprite(g);
    g = nullptr;
  }
}

Moby* AgentsRocket_Launch(const VEC3* direction, const VEC3* position, AgentState* owner) {
  Moby* m = AGENTSHOT_Spawn(AGENTS_ROCKET_SIG, AGENTS_ROCKET_SIG, direction, position, kLaunchSound);
  if (!m) {
    AGENTSHOT_Warn("AgentsRocket_Launch", "MOBYS/AgentsRocket/AgentsRocket", 246,
                   "Could not create AgentsRocket! Reserve more.");
    return nullptr;
  }
  AgentsRocketPrivate* p = Priv(m);
  FX_SpawnMobyHalo(p->glows, &kHalo, m, 1, 0, 0);
  p->owner = owner;
  m->unk70 = 0.0f;
  return m;
}

void AgentsRocket_Explode(Moby* m) {
  const int32_t level = std::clamp<int32_t>(WEAPON_GetInfo(AGENTS_WEAPON, -1)->level, 0, 7);
  // The blast comes before the destruction because it needs the rocket's position and its owner.
  AGENTSHOT_Blast(m, Priv(m)->owner, kEntries[level]);
  MOBY_DestroyMoby(m, 1);
}

void AgentsRocket_Update(Moby* m, float) {
  const VEC3 f = WEAPON_Row(m->matrix, 2);
  m->matrix.m[12] += f.x * kStep;
  m->matrix.m[13] += f.y * kStep;
  m->matrix.m[14] += f.z * kStep;
  m->unk70 += kAgeStep;
  if (m->unk70 >= kLifetime) return AgentsRocket_Explode(m);
  VEC3 contact;
  CollisionResult hit;
  if (!(AGENTSHOT_Probe(m, Priv(m)->owner, kProbeRadius, &contact, &hit) < kProbeRadius)) {
    // Smoke is left only on calls without contact, so the trail pauses while the rocket passes
    // through a drone or the hero.
    Smoke(m);
    return;
  }
  // Contact with the world leaves met null, which skips the pass-through test and explodes.
  const Moby* met = hit.kind == OBJ_KIND_MOBY ? static_cast<const Moby*>(hit.object) : nullptr;
  if (met && AGENTSHOT_PassesThrough(met, false)) return;
  AgentsRocket_Explode(m);
}
