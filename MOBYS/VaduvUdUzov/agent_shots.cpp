/*
 * Gives the drones' shots their common steps: building a spawn frame, testing for surfaces and
 * dealing blast damage. The spawn frame puts the direction in row 2 and the position in row 3; the
 * probe later reads the shot's position from its matrix, and the blast reads both. Probe and blast
 * each flag the owner's grid entry just before their query and clear it straight after.
 */
#include "MOBYS/VaduvUdUzov/agent_shots.h"

#include <cmath>

#include "CORE/Player/player.h"
#include "EFFECTS/particles.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/error.h"

namespace {
constexpr float kZeroSq = 0x1p-22f;
constexpr uint16_t kProbeMask = 0x68;
constexpr uint16_t kSelf = 0x8;
constexpr float kBlastRadius = 1.0f;
constexpr int32_t kBlastEffect = 1;
constexpr int32_t kExplosionSound = 2;
}  // namespace

MATRIX4 AGENTSHOT_Frame(const VEC3* d, const VEC3* p) {
  const VEC3 up{0.0f, 1.0f, 0.0f};
  VEC3 r0 = V3Cross(up, *d);
  // A nearly vertical direction makes this cross product almost zero, so it stays unscaled rather
  // than being divided by a length near 0. Direction (0,0,1) gives row 0 (1,0,0) and row 1
  // (0,1,0).
  if (V3LenSq(r0) >= kZeroSq) r0 = V3Scale(r0, 1.0f / std::sqrt(V3LenSq(r0)));
  const VEC3 r1 = V3Cross(*d, r0);
  MATRIX4 m{};
  m.row[0] = VEC4{r0.x, r0.y, r0.z, 0.0f};
  m.row[1] = VEC4{r1.x, r1.y, r1.z, 0.0f};
  m.row[2] = VEC4{d->x, d->y, d->z, 0.0f};
  m.row[3] = VEC4{p->x, p->y, p->z, 1.0f};
  return m;
}

void AGENTSHOT_PlaySound(Moby* at, int32_t sound) {
  GDE_Sound* s = VaduvUdUzov_Sounds[sound];
  if (s) MOBY_PlaySound(at, s, nullptr, 0, 0, 0, 0, 1, s->volume, s->nearDist, s->farDist, s->pitch);
}

Moby* AGENTSHOT_Spawn(Signature type, Signature form, const VEC3* direction, const VEC3* position, int32_t sound) {
  MobyType* t = WEAPON_FindLevelType(type);
  if (!t) return nullptr;
  const MATRIX4 frame = AGENTSHOT_Frame(direction, position);
  Moby* m = MOBY_SpawnMoby(t, form, &frame, 255);
  if (m) AGENTSHOT_PlaySound(m, sound);
  return m;
}

void AGENTSHOT_FlagOwner(AgentState* owner, bool on) {
  if (!owner) return;
  uint16_t& flags = owner->gridLink.handle.index;
  // Clearing drops the bit whatever it was before, so 0x1230 becomes 0x1238 and then 0x1230 again;
  // nested use would end the exclusion early.
  flags = on ? uint16_t(flags | kSelf) : uint16_t(flags & ~kSelf);
}

float AGENTSHOT_Probe(const Moby* shot, AgentState* owner, float radius, VEC3* contact, CollisionResult* result) {
  const VEC3 at{shot->matrix.m[12], shot->matrix.m[13], shot->matrix.m[14]};
  *contact = at;
  *result = CollisionResult{};
  AGENTSHOT_FlagOwner(owner, true);
  const float d = COLL_RayQuery(contact, result, &at, kProbeMask, 0, 0, radius);
  AGENTSHOT_FlagOwner(owner, false);
  return d;
}

bool AGENTSHOT_PassesThrough(const Moby* met, bool grenadesToo) {
  // A null moby or one without a type is not passed, so the shot treats it as an obstacle.
  if (!met || !met->type) return false;
  const Signature s = met->type->name;
  return s == VADUV_SIG || s == AGENT_HERO_SIG || (grenadesToo && s == 0x3026F4E7u);
}

void AGENTSHOT_Blast(Moby* shot, AgentState* owner, int32_t entry) {
  AGENTSHOT_PlaySound(shot, kExplosionSound);
  const VEC3 at{shot->matrix.m[12], shot->matrix.m[13], shot->matrix.m[14]};
  FX_SpawnEffect(kBlastEffect, &at);
  Moby* found[10];
  AGENTSHOT_FlagOwner(owner, true);
  const int32_t n = COLL_GatherMobysTouchingSphere(found, 10, &at, 0x169, 0x101, 2, 1, kBlastRadius);
  AGENTSHOT_FlagOwner(owner, false);
  const VEC4 point{at.x, at.y, at.z, 1.0f};
  const VEC4 dir = shot->matrix.row[2];
  // Every victim gets the shot's own row 2 as direction, not one pointing outward from the centre.
  for (int32_t i = 0; i < n; ++i)
    WEAPON_DamageVictim(found[i], entry, &point, &dir, shot, &heroObject, AGENTS_WEAPON, nullptr);
}

void AGENTSHOT_Warn(const char* function, const char* path, int line, const char* text) {
  ERR_SetContext(ERR_WARNING, function, path, line, "");
  // Passed as an argument, so a percent sign in the text prints literally.
  ERR_Report("%s", text);
}
