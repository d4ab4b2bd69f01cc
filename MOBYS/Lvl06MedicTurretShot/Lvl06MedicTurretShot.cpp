/*
 * Draws and times a short-lived beam built from three beam primitives and a flare quad.
 * Lvl06MedicTurretShot_Spawn looks the moby type up in the level, spawns it and then fills the
 * pvars with the distance and the origin pointer that Update reads. Init makes the four particles.
 * Two moby fields carry the timing: state picks the growing or the shrinking phase, and unk70
 * holds the fraction of the distance covered. Update ends the shot by destroying the moby, and
 * Destroy frees the particles.
 */
#include "MOBYS/Lvl06MedicTurretShot/Lvl06MedicTurretShot.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "ENGINE/par.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kPath = "MOBYS/Lvl06MedicTurretShot/Lvl06MedicTurretShot";
// Added to unk70 once per Update call whatever the time argument says, so the shot's life is
// counted in updates: steps of 0.3 pass 1 on the fourth call, steps of 0.15 on the seventh.
constexpr float kGrow = 0.3f, kShrink = 0.15f;

Lvl06MedicTurretShotPvars* Pv(Moby* m) { return static_cast<Lvl06MedicTurretShotPvars*>(m->pvars); }
Lvl06MedicTurretShotState* St(Moby* m) { return static_cast<Lvl06MedicTurretShotState*>(m->privateData); }
float RandomIn(float lo, float hi) { return lo + float(std::rand()) * 0x1p-31f * (hi - lo); }

// Skips null entries and clears the pointers afterwards, so it can run on the half-built set of a
// failed Init and again from Destroy without freeing a particle twice.
void FreeParticles(Moby* m) {
  Lvl06MedicTurretShotState* s = St(m);
  for (void* p : {static_cast<void*>(s->core), static_cast<void*>(s->colour), static_cast<void*>(s->flare),
                  static_cast<void*>(s->glow)})
    if (p) PAR_Free(p);
  s->core = s->colour = s->glow = nullptr;
  s->flare = nullptr;
}

}  // namespace

const MobyClass Lvl06MedicTurretShot_Class = {
    "Lvl06MedicTurretShot", Lvl06MedicTurretShot_Init, Lvl06MedicTurretShot_Destroy, Lvl06MedicTurretShot_Update,
    nullptr, "Moby *pTarget; f32 distToTarget; VEC3 *pStartPos; u32 pad;", sizeof(Lvl06MedicTurretShotPvars),
    sizeof(Lvl06MedicTurretShotState), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

Moby* Lvl06MedicTurretShot_Spawn(const MATRIX4* matrix, Moby* target, VEC3* start, const VEC3* aim) {
  Moby* shot = nullptr;
  const MobyLevel* level = MOBY_GetLevel();
  // Takes the first type with this name that has a form, since forms[0] is read. A null result
  // from the spawn lets the search go on.
  for (uint32_t i = 0; level && i < level->typeCount && !shot; ++i)
    if (level->types[i].name == LVL06_TURRET_SHOT_TYPE && level->types[i].formCount)
      shot = MOBY_SpawnMoby(&level->types[i], level->types[i].forms[0].name, matrix, 255);
  if (!shot) {
    ERR_SetContext(ERR_WARNING, "Lvl06MedicTurretShot_Spawn", kPath, __LINE__, "");
    ERR_Report("Failed to create a Lvl06MedicTurretShot!");
    return nullptr;
  }
  Lvl06MedicTurretShotPvars* p = Pv(shot);
  p->pTarget = target;
  const float dx = aim->x - shot->matrix.m[12], dy = aim->y - shot->matrix.m[13], dz = aim->z - shot->matrix.m[14];
  p->distToTarget = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The pointer is kept, not a copy of the vector: Update reads through it each time, so the
  // caller's VEC3 must outlive the shot. Null leaves the shot where it was spawned.
  p->pStartPos = start;
  return shot;
}

int32_t Lvl06MedicTurretShot_Init(Moby* m) {
  Lvl06MedicTurretShotState* s = St(m);
  s->core = s->colour = s->glow = nullptr;
  s->flare = nullptr;
  auto fail = [&](int line) {
    ERR_SetContext(ERR_WARNING, "Lvl06MedicTurretShot_Init", kPath, line, "");
    ERR_Report("Failed to create one of the attack particles for medic bot \"%s\". Destroying moby.",
               BOG_SignatureName(m->uid));
    // A refused instance is only deactivated, never destroyed: what was made is freed here.
    FreeParticles(m);
    return MOBY_INIT_FAILED;
  };
  if (!(s->core = FX_SpawnPrimitive3(0, 1, 13, 1, 1))) return fail(__LINE__);
  s->core->startColour = s->core->endColour = 0xFFFFFFFFu;
  s->core->startWidth = 0.05f, s->core->endWidth = 0.025f;
  if (!(s->colour = FX_SpawnPrimitive3(0, 1, 13, 1, 1))) return fail(__LINE__);
  s->colour->startColour = s->colour->endColour = 0xFFFFFF00u;
  s->colour->startWidth = 0.1f, s->colour->endWidth = 0.05f;
  if (!(s->flare = FX_SpawnPrimitive1(0, 1, 37, 1, 0))) return fail(__LINE__);
  s->flare->colour = 0xFFFFFF00u;
  s->flare->halfSize = 0.0f;
  if (!(s->glow = FX_SpawnPrimitive3(0, 1, 7, 1, 0))) return fail(__LINE__);
  s->glow->startColour = s->glow->endColour = 0x55FFFFFFu;
  s->core->function = s->colour->function = s->glow->function = nullptr;
  s->flare->function = nullptr;
  m->unk70 = 0.0f;
  return MOBY_INIT_CREATED;
}

void Lvl06MedicTurretShot_Destroy(Moby* m) { FreeParticles(m); }

void Lvl06MedicTurretShot_Update(Moby* m, float) {
  Lvl06MedicTurretShotPvars* p = Pv(m);
  Lvl06MedicTurretShotState* s = St(m);
  if (p->pStartPos) m->matrix.m[12] = p->pStartPos->x, m->matrix.m[13] = p->pStartPos->y, m->matrix.m[14] = p->pStartPos->z;
  const VEC3 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]};
  const VEC3 f{m->matrix.m[8], m->matrix.m[9], m->matrix.m[10]};
  VEC3 from = at, to = at;
  if (m->state == 0) {
    m->unk70 += kGrow;
    // The second phase counts up from 0 in the same field, so the fraction is reset with the
    // switch.
    if (m->unk70 > 1.0f) {
      m->unk70 = 0.0f;
      m->state = 1;
    }
    const float l = p->distToTarget * m->unk70;
    to = {at.x + f.x * l, at.y + f.y * l, at.z + f.z * l};
  } else {
    m->unk70 += kShrink;
    if (m->unk70 > 1.0f) {
      MOBY_DestroyMoby(m, 1);
      return;
    }
    // The start now sits at the far end and the end point travels out to meet it. With a distance
    // of 10 and unk70 at 0.6, the beam spans 6 to 10 units along f.
    const float l = p->distToTarget, t = p->distToTarget * m->unk70;
    from = {at.x + f.x * l, at.y + f.y * l, at.z + f.z * l};
    to = {at.x + f.x * t, at.y + f.y * t, at.z + f.z * t};
  }
  for (FX_BeamPrimitive* b : {s->core, s->colour, s->glow}) {
    if (!b) continue;
    b->start = from;
    b->end = to;
  }
  if (s->glow) s->glow->startWidth = s->glow->endWidth = RandomIn(0.1f, 0.3f);
  if (s->flare) {
    const float a = RandomIn(-3.14159265f, 3.14159265f);
    s->flare->centre = at;
    s->flare->cosine = std::cos(a), s->flare->sine = std::sin(a);
    s->flare->halfSize = RandomIn(0.1f, 0.5f);
  }
}
