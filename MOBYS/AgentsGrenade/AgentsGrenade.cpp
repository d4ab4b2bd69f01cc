/*
 * Flies a thrown grenade one call at a time, bouncing it off the world until a moby in its way,
 * the last bounce or the end of its time sets off the blast. Launch spawns the moby, Init turns
 * its forward row into a velocity, and Update moves and tumbles it until Explode destroys it. The
 * countdown sits in the moby's unk70, everything else in the private block. Motion is counted per
 * call, since Update ignores its step argument.
 */
#include "MOBYS/AgentsGrenade/AgentsGrenade.h"

#include <cmath>

#include "CORE/Player/weapon.h"
#include "CORE/game_main.h"
#include "EFFECTS/particles.h"
#include "ENGINE/grid_handle.h"
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"
#include "MOBYS/VaduvUdUzov/agent_shots.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

constexpr float kLaunchSpeed = 0.1666667f;
constexpr float kGravity = 0.003333334f;
constexpr float kBounceKeep = 0.5f;
constexpr float kSpin = 0.3f;
constexpr float kScale = 0.5f;
// 0.5 * 0.15 = 0.075 units, so the probe shrinks with the model.
const float kProbeRadius = kScale * 0.15f;
constexpr float kPushOff = 0.01f;
constexpr float kLifetime = 300.0f;
constexpr int32_t kMaxBounces = 3;
constexpr int32_t kEntry = 23, kEntryHigh = 24;
constexpr int32_t kLaunchSound = 0;
constexpr int32_t kLaunchLine = 240;

AgentsGrenadePrivate* Priv(Moby* m) { return static_cast<AgentsGrenadePrivate*>(m->privateData); }

AgentState* OwnerState(Moby* owner) { return owner ? VaduvUdUzov_State(owner) : nullptr; }

void ScaleRows(Moby* m, float k) {
  for (int r = 0; r < 3; ++r) {
    m->matrix.row[r].x *= k;
    m->matrix.row[r].y *= k;
    m->matrix.row[r].z *= k;
  }
}

// The rotation rows made orthonormal again (forward kept, side and up rebuilt), scale re-applied.
void Reorthonormalise(Moby* m) {
  VEC3 f = WEAPON_Row(m->matrix, 2), u = WEAPON_Row(m->matrix, 1);
  f = V3Normalized(f);
  // Side is built from the already normalised forward. Up then needs no normalising, being the
  // cross product of two perpendicular unit vectors.
  VEC3 s = V3Normalized(V3Cross(u, f));
  u = V3Cross(f, s);
  const VEC3 rows[3] = {s, u, f};
  for (int r = 0; r < 3; ++r) m->matrix.row[r] = VEC4{rows[r].x * kScale, rows[r].y * kScale, rows[r].z * kScale, 0.0f};
}

}  // namespace

const MobyClass AgentsGrenade_Class = {.name = "AgentsGrenade",
                                       .init = AgentsGrenade_Init,
                                       .destroy = AgentsGrenade_Destroy,
                                       .update = AgentsGrenade_Update,
                                       .privateSize = sizeof(AgentsGrenadePrivate),
                                       .typeLoad = AgentsGrenade_TypeLoad};

int32_t AgentsGrenade_Init(Moby* g) {
  AgentsGrenadePrivate* p = Priv(g);
  // The velocity has to be read before ScaleRows halves the rows, or the launch would have half
  // its speed.
  p->velocity = V3Scale(WEAPON_Row(g->matrix, 2), kLaunchSpeed);
  p->owner = nullptr;
  p->spin = kSpin;
  p->bounces = 0;
  ScaleRows(g, kScale);
  g->unk70 = kLifetime;
  return MOBY_INIT_CREATED;
}

void AgentsGrenade_Destroy(Moby*) {}

void AgentsGrenade_TypeLoad(MobyType*) { FX_InitEffectType(1); }

Moby* AgentsGrenade_Launch(const VEC3* direction, const VEC3* position, Moby* owner) {
  Moby* g = AGENTSHOT_Spawn(AGENTS_GRENADE_SIG, AGENTS_GRENADE_SIG, direction, position, kLaunchSound);
  if (!g) {
    AGENTSHOT_Warn("AgentsGrenade_Launch", "MOBYS/AgentsGrenade/AgentsGrenade", kLaunchLine,
                   "Could not create AgentsGrenade! Reserve more.");
    return nullptr;
  }
  // Init sets the owner to null, so it is filled in only after the spawn has returned.
  Priv(g)->owner = owner;
  return g;
}

void AgentsGrenade_Explode(Moby* g) {
  AgentsGrenadePrivate* p = Priv(g);
  const int32_t entry = WEAPON_IsLevelAbove3(AGENTS_WEAPON, -1) ? kEntryHigh : kEntry;
  AGENTSHOT_Blast(g, OwnerState(p->owner), entry);
  MOBY_DestroyMoby(g, 1);
}

void AgentsGrenade_Update(Moby* g, float) {
  AgentsGrenadePrivate* p = Priv(g);
  g->unk70 -= 1.0f;
  // unk70 starts at 300 and loses 1 a call, so the 300th call explodes. Explode destroys the moby,
  // hence the return at once.
  if (g->unk70 <= 0.0f) return AgentsGrenade_Explode(g);
  // A dying drone's grid entry is no longer its own: forget the owner, and flag nothing after.
  if (p->owner && (!(p->owner->flags & MOBY_FLAG_ACTIVE) || (p->owner->flags & MOBY_FLAG_DYING))) p->owner = nullptr;
  float speed = 0.0f;
  const VEC3 dir = WEAPON_UnitOrSelf(p->velocity, &speed);
  VEC3 contact;
  CollisionResult hit;
  const float d = AGENTSHOT_Probe(g, OwnerState(p->owner), kProbeRadius, &contact, &hit);
  const bool near = d < kProbeRadius;
  const Moby* met = near && hit.kind == OBJ_KIND_MOBY ? static_cast<const Moby*>(hit.object) : nullptr;
  // Touching something passable counts as free flight, with gravity and movement as usual. At
  // 1/300 a frame, gravity builds up the launch speed of 1/6 in 50 frames.
  if (!near || (met && AGENTSHOT_PassesThrough(met, true))) {
    p->velocity.y -= kGravity;
    g->matrix.m[12] += p->velocity.x;
    g->matrix.m[13] += p->velocity.y;
    g->matrix.m[14] += p->velocity.z;
  } else if (met) {
    return AgentsGrenade_Explode(g);
  } else {
    // The centre goes 0.085 out from the contact, beyond the 0.075 probe radius, so the same
    // surface is not met again at once.
    const VEC3 at = V3Add(contact, V3Scale(hit.normal, kProbeRadius + kPushOff));
    g->matrix.m[12] = at.x;
    g->matrix.m[13] = at.y;
    g->matrix.m[14] = at.z;
    VEC3 reflected;
    VEC_Reflect(&reflected, &dir, &hit.normal);
    // A speed of 0.16 comes back as 0.08. No gravity is added on the frame of a bounce.
    p->velocity = V3Scale(reflected, kBounceKeep * speed);
    p->spin *= 0.5f;
    ++p->bounces;
  }
  if (p->bounces >= kMaxBounces) return AgentsGrenade_Explode(g);
  // Row 0 carries the 0.5 scale and must be made unit length to serve as a rotation axis.
  const VEC3 side = V3Normalized(WEAPON_Row(g->matrix, 0));
  MATRIX3 turn;
  MTX3_FromAxisAngleVec(&turn, &side, p->spin);
  MTX_MulRotation(&g->matrix, &g->matrix, &turn);
  const uint32_t count = g->type ? g->type->instanceCount : 1;
  const uint32_t index = g->type ? uint32_t(g - g->type->instances) : 0;
  // Repeated turns let rounding errors build up in the rows. The repair is spread over the
  // instances: with 4 of them, number 2 is repaired on frames 2, 6, 10 and so on.
  if (count && GAME_FrameCounter % count == index) Reorthonormalise(g);
}
