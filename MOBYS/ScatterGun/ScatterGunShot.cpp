// The scatter gun's tracer: purely a sight. On its first update it finds where it ends (the reach,
// or short of a wall), draws its streaks and impact there, and, upgraded, a beam from the muzzle;
// it ends after 9 frames (14 upgraded).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "EFFECTS/streaks.h"
#include "EFFECTS/transient.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/sort.h"
#include "MOBYS/ScatterGun/ScatterGun.h"
#include "MOBYS/weapon_common.h"

namespace {

constexpr uint16_t kLineMask = 0x28;
// A fraction of the hit distance, not a fixed gap: a wall 6 units away ends the tracer at 5.4.
constexpr float kWallStop = 0.9f;
// Shared by all tracers; -1 means no beam class has been made, and upgraded tracers are then drawn
// without a beam.
int32_t s_beamClass = -1;

ScatterGunShotPrivate* Priv(Moby* m) { return static_cast<ScatterGunShotPrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }

// A moby of kind 1, 2 or 5 does not stop a tracer's end.
bool PassesThrough(const CollisionResult& r) {
  // Any hit that is not a moby, or that carries no object, stops the tracer; so does a moby
  // without a type, which counts as kind 0 below.
  if (r.kind != OBJ_KIND_MOBY || !r.object) return false;
  const Moby* m = static_cast<const Moby*>(r.object);
  const uint8_t k = m->type ? m->type->kind : 0;
  return k == 1 || k == 2 || k == 5;
}

const BeamDesc kBeam = {0.15f, 0.05f, 0xC0FF8080, 0x00FF8080, 0.5f, 0.25f};

}  // namespace

int32_t ScatterGunShot_Life(int32_t upgraded) { return upgraded ? 14 : 9; }

void ScatterGunShot_StreakJitter(FX_BeamPrimitive* streak, int16_t) {
  auto* f = FX_Fields<StreakFields>(streak);
  const uint32_t low = f->headRGB & 0xFFu;
  // Adding 255 first keeps the unsigned subtraction from wrapping below zero. A low byte of 5
  // lowered by 20 gives 240, and the result stays within 0 to 254.
  const uint32_t lowered = (low + 255u - (14u + uint32_t(std::rand() % 11))) % 255u;
  f->headRGB = (f->headRGB & 0xFFFFFF00u) | lowered;
  // Both colour fields get the same low byte while their upper three bytes stay as they were.
  streak->startColour = (streak->startColour & 0xFFFFFF00u) | lowered;
  FX_UpdateStreak(streak, nullptr);
}

Moby* ScatterGunShot_Spawn(float reach, Moby*, const VEC4* muzzle, const VEC3* direction, int32_t upgraded) {
  MobyType* type = WEAPON_FindLevelType(SCATTER_GUN_SHOT_SIG);
  if (!type) return nullptr;
  const MATRIX4 frame = WEAPON_SpawnMatrix(*direction, *muzzle);
  Moby* m = MOBY_SpawnMoby(type, SCATTER_GUN_SHOT_SIG, &frame, 255);
  if (!m || !m->privateData) return nullptr;
  ScatterGunShotPrivate* s = Priv(m);
  // Filled in after the spawn, because ScatterGunShot_Init zeroes the whole private block.
  s->direction = *direction;
  s->reach = reach;
  s->upgraded = upgraded ? 1 : 0;
  m->state = SCATTER_SHOT_NEW;
  m->unk70 = 0.0f;
  // The first update takes its start point from this row, and the beam is given its address as the
  // muzzle end.
  m->matrix.row[3] = *muzzle;
  return m;
}

int32_t ScatterGunShot_Init(Moby* moby) {
  std::memset(moby->privateData, 0, sizeof(ScatterGunShotPrivate));
  return MOBY_INIT_CREATED;
}

void ScatterGunShot_Destroy(Moby* moby) {
  ScatterGunShotPrivate* s = Priv(moby);
  // The beam node is set up only on the way into the beam state, so an upgraded tracer destroyed
  // before its first update, or drawn plain, leaves it alone.
  if (s->upgraded && moby->state == SCATTER_SHOT_BEAM) FX_EmitterNodeInit(&s->beam.emitter);
}

void ScatterGunShot_Update(Moby* moby, float) {
  ScatterGunShotPrivate* s = Priv(moby);
  // The age counts updates and ignores the time step. It is raised before the test, so a plain
  // tracer is destroyed on its ninth update.
  moby->unk70 += 1.0f;
  const float life = float(ScatterGunShot_Life(s->upgraded));
  if (moby->unk70 >= life) {
    MOBY_DestroyMoby(moby, 1);
    return;
  }
  // Everything below this block runs once, since the first update ends by leaving the new state.
  if (moby->state != SCATTER_SHOT_NEW) {
    // Upgraded: a spark at the end on odd ages through the first three quarters of its life.
    if (moby->state == SCATTER_SHOT_BEAM && (int32_t(moby->unk70) & 1) && moby->unk70 < 0.75f * life) {
      // With a life of 14 the limit is 10.5, and age 1 goes to the setup below, so sparks appear
      // at ages 3, 5, 7 and 9.
      const VEC3 end{s->end.x, s->end.y, s->end.z};
      FX_SpawnParticle(0, &end, nullptr, 0xCCFF8080, 1, 52, 1, 0, 0, 0.8f, 0.0f, 3.0f, 2.0f, 0.3f, 0.0f, 1.0f, 0.0f);
    }
    return;
  }
  const VEC3 start = Pos(moby);
  float distance = 0.0f;
  CollisionResult hit{};
  float reach = s->reach;
  if (COLL_LosQuery(&distance, &hit, &start, &s->direction, kLineMask, 0, 0, s->reach) && !PassesThrough(hit))
    reach = kWallStop * distance;
  const VEC3 end = V3MulAdd(start, s->direction, reach);
  // Kept in the private data because the later sparks and the beam need the end after this update.
  s->end = VEC4{end.x, end.y, end.z, 1.0f};
  const uint32_t head = s->upgraded ? 0xFFFF8080 : 0xFF4080FF, tail = s->upgraded ? 0x00FF8080 : 0x004080FF;
  const float lifeFrames = life;
  // The line is cut into five equal streaks laid end to end: a reach of 12 gives pieces of 2.4,
  // the first from 0 to 2.4. Even and odd pieces alternate between 0.8 and 0.3.
  for (int i = 0; i < 5; ++i) {
    const VEC3 a = V3MulAdd(start, s->direction, reach * float(i) / 5.0f);
    const VEC3 b = V3MulAdd(start, s->direction, reach * float(i + 1) / 5.0f);
    // Each streak flickers from a random shade of its colour.
    const uint32_t shade = (head & 0xFFFFFF00u) | uint32_t(std::rand() & 0xFF);
    FX_BeamPrimitive* streak =
        FX_SpawnStreak(0, &b, &a, nullptr, shade, tail, 1, 1, i & 1 ? 0.3f : 0.8f, lifeFrames, 1, 52, 0, 0);
    FX_SetStreakFade(streak, ScatterGunShot_StreakJitter, 0.0f, 0);
  }
  // Three particles of different size overlap at the end point and are given three frames more
  // than the tracer's life, 12 or 17.
  const float sizes[3] = {1.3f, 0.5f, 0.8f};
  for (float size : sizes)
    FX_SpawnParticle(0, &end, nullptr, head, 1, 52, 1, 0, 0, size, 0.0f, lifeFrames + 3.0f, 3.0f, 0.2f, 0.0f, 1.0f,
                     0.0f);
  if (s->upgraded && s_beamClass != -1) {
    // From the muzzle (the tracer never moves) to the end.
    BEAM_Init(&s->beam, s_beamClass, reinterpret_cast<const VEC3*>(&moby->matrix.row[3]),
              reinterpret_cast<const VEC3*>(&s->end), uint32_t(lifeFrames), &kBeam, 0.0f);
    moby->state = SCATTER_SHOT_BEAM;
  } else {
    // An upgraded tracer without a beam class also lands here, which keeps it from making sparks
    // and from touching its beam node when destroyed.
    moby->state = SCATTER_SHOT_PLAIN;
  }
}

void ScatterGunShot_TypeLoad(MobyType*) {
  // Made on the first type load and reused by later ones; the guard keeps a repeated load from
  // starting a second class.
  if (s_beamClass == -1) s_beamClass = BEAM_Start(19, uint32_t(TEXSIG_Slot(120)), 0, 0, 1, 1);
}

const MobyClass ScatterGunShot_Class = {.name = "ScatterGunShot",
                                        .init = ScatterGunShot_Init,
                                        .destroy = ScatterGunShot_Destroy,
                                        .update = ScatterGunShot_Update,
                                        .privateSize = sizeof(ScatterGunShotPrivate),
                                        .typeLoad = ScatterGunShot_TypeLoad};
