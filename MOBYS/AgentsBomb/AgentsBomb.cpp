/*
 * Carries a thrown bomb from its spawn through the strike to the moment its drones wake.
 * AgentsBomb_Spawn fills the matrix, velocity and spin, and AgentsBomb_Update then runs one phase
 * per call: Fly hands over to AgentsBomb_Release at the strike, Gather follows, and Spiral ends in
 * Finish. In the last two phases unk70 holds the remaining share, running from 1 to 0. When the
 * bomb rides a surface moby, the positions of bomb, drones and ribbons are in that moby's space
 * from the release until Finish. AgentsBomb_TypeLoad supplies the effect classes and the sound;
 * while those are unset, the ribbons, flash and sound are skipped.
 */
#include "MOBYS/AgentsBomb/AgentsBomb.h"

#include <cmath>
#include <cstdlib>

#include "CORE/DynaGrid.h"
#include "EFFECTS/beams.h"
#include "EFFECTS/fx_classes.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/particles.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/par.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/AgentController/AgentController.h"
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"
#include "SHARED/scalar.h"

namespace {

// Compared with squared lengths: 2^-22 means that vectors shorter than about 0.0005 count as
// having no direction.
constexpr float kZeroSq = 0x1p-22f;
constexpr float kGravity = 0.01111111f;
constexpr float kMinTumble = 0.1047198f, kMaxTumble = 0.2094395f;
constexpr float kContactRadius = 0.1f, kContactTolerance = 1e-5f;
constexpr float kRibbonStart = 0.5f;
constexpr float kGatherPhase = 0.3333333f;
constexpr int kSpiralSubSteps = 5;
constexpr float kSubStep = 0.2f;
constexpr float kSpiralPhase = 1.333333f, kSpiralTurn = 1.675516f;
// Seven float subtractions of 1/7 may leave a tiny remainder instead of 0; without this margin a
// phase could last one step too long.
constexpr float kProgressTolerance = 1e-6f;
constexpr float kPi = 3.1415927f;
constexpr int32_t kEndEffect = 2;
constexpr float kEndLift = 0.3f;
constexpr Signature kLandingSound = 0xFF650484;
constexpr uint32_t kSurfaceClassFlag = 0x8;

// The per-frame rates the static initialiser derives.
struct Rates {
  float gather, spiral;
};
const Rates kRates = {1.0f / 7.0f, 1.0f / 15.0f};

constexpr float kRibbonSpacing = 0.04f;
const RibbonParams kRibbon = {15.0f, 0.0f, 0.5f, 0x20FFFFFFu, 0u, 0.0f, 0.0f, 1.0f, 0.0f};

GDE_Sound* s_LandingSound = nullptr;
int32_t s_FlashClass = -1, s_RibbonClass = -1;
FX_FlashDesc s_Flash = {6.0f, 1.0f, 0.3f, 0xFFFFFFFFu, 0x00FFFFFFu};
// One emitter per possible drone, shared by every bomb: two bombs releasing together draw into
// the same four.
RibbonEmitter s_Ribbons[4];

// The index must be 0 to 3; callers get it from releasedCount, which relies on the controller
// releasing at most four drones a strike.
void AddRibbonPoint(int32_t i, const VEC3& at, const VEC3& side, float width, bool first) {
  if (s_RibbonClass == -1) return;
  const RibbonSource src{at, side, width, 0.0f};
  if (first) FX_RibbonAddPoint3(&s_Ribbons[i], &src, 1);
  else FX_RibbonAddPointNear3(&s_Ribbons[i], &src, 0, kRibbonSpacing);
}

AgentsBombPrivate* Priv(Moby* m) { return static_cast<AgentsBombPrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return V3(m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]); }
void SetPos(Moby* m, const VEC3& p) {
  m->matrix.m[12] = p.x;
  m->matrix.m[13] = p.y;
  m->matrix.m[14] = p.z;
}

// Compares squared row lengths with 1, so a scale of 2 gives 4 and fails.
bool Unscaled(const Moby* m) {
  for (int r = 0; r < 3; ++r)
    if (std::fabs(V3LenSq(WEAPON_Row(m->matrix, r)) - 1.0f) > 1e-5f) return false;
  return true;
}

// One step of each phasor by its own turn; gives the sum of the new z values.
float StepPhasors(float (*p)[4]) {
  float sum = 0.0f;
  for (int k = 0; k < 4; ++k) {
    // The pair (x, z) is turned by the angle whose cosine and sine are stored beside it, so no
    // trigonometry is needed per step: with c = 0 and s = 1, (1, 0) becomes (0, 1). The length
    // stays the same, which bounds the sum. Each call advances the phasors, so calling twice in a
    // step doubles their speed.
    const float x = p[k][0], z = p[k][1], c = p[k][2], s = p[k][3];
    p[k][0] = c * x - s * z;
    p[k][1] = c * z + s * x;
    sum += p[k][1];
  }
  return sum;
}

void Finish(Moby* bomb) {
  AgentsBombPrivate* b = Priv(bomb);
  // The bomb's private data is still read after this call, for the drones and the surface moby.
  MOBY_DestroyMoby(bomb, 1);
  const VEC3 camera = WEAPON_Row(WEAPON_CameraMatrix(), 3);
  for (uint32_t i = 0; i < b->releasedCount; ++i) {
    Moby* d = b->ribbons[i].drone;
    if (!d) continue;
    // Brings the drone back to world space with the surface's present matrix, so it has moved
    // along with the platform since the strike. This must come before its position is read and
    // before it is activated.
    if (b->surfaceMoby) MTX_MulAffine(&d->matrix, &d->matrix, &b->surfaceMoby->matrix);
    const VEC3 at = Pos(d);
    VEC3 toward = WEAPON_UnitOrSelf(V3Sub(camera, at));
    VEC3 fx = V3Add(at, V3Scale(toward, kEndLift));
    fx.y += kEndLift;
    FX_SpawnEffect(kEndEffect, &fx);
    VaduvUdUzov_Activate(d, b->surfaceMoby);
  }
}

// Two tests cover different bombs: the segment catches a fast one that would pass through a wall
// within one frame, the radius query a slow one close to a surface. Both return before SetPos, so
// a striking bomb stays at its old position.
void Fly(Moby* bomb) {
  AgentsBombPrivate* b = Priv(bomb);
  const VEC3 old = Pos(bomb), next = V3Add(old, b->velocity);
  GeomSegment seg{old, next, V3Sub(next, old)};
  float t = 0.0f;
  CollisionResult hit{};
  if (COLL_LosBetween(&seg, &t, &hit)) {
    // t is the fraction of the step travelled: with a step of 2 and t = 0.25 the strike lies 0.5
    // ahead.
    const VEC3 strike = V3Add(old, V3Scale(V3Sub(next, old), t));
    return AgentsBomb_Release(bomb, &strike, &hit);
  }
  VEC3 contact = old;
  CollisionResult near{};
  const float d = COLL_RayQuery(&contact, &near, &old, 0x68, 0, 0, kContactRadius);
  // A distance equal to the radius is taken as nothing found; any other value is a contact.
  if (std::fabs(d - kContactRadius) > kContactTolerance) return AgentsBomb_Release(bomb, &contact, &near);
  MATRIX3 turn;
  MTX3_FromAxisAngleVec(&turn, &b->spinAxis, b->spinRate);
  MTX_MulRotation(&bomb->matrix, &bomb->matrix, &turn);
  // The step above used the velocity from before this addition, so after n frames the bomb has
  // fallen gravity * n * (n - 1) / 2, for example 0.033 after three.
  b->velocity = V3Add(b->velocity, b->accel);
  SetPos(bomb, next);
  // Fallen out of the level: nothing below is left to strike.
  if (DYNAGRID_IsActive() && next.y < DynaGrid.grids[0].min.y) MOBY_DestroyMoby(bomb, 1);
}

void Gather(Moby* bomb) {
  AgentsBombPrivate* b = Priv(bomb);
  bomb->unk70 -= kRates.gather;
  b->wobblePhase += kGatherPhase;
  const bool last = bomb->unk70 <= kProgressTolerance;
  // An exact 0 puts the last head at r.start plus the sideways wobble, the point from which the
  // angle and radius below are derived.
  if (last) bomb->unk70 = 0.0f;
  const VEC3 at = Pos(bomb);
  for (uint32_t i = 0; i < b->releasedCount; ++i) {
    AgentsBombRibbon& r = b->ribbons[i];
    const float w = StepPhasors(r.phasors[0]);
    r.width = 1.0f + StepPhasors(r.phasors[1]);
    const VEC3 head = V3Add(V3Add(r.start, V3Scale(V3Sub(at, r.start), bomb->unk70)), V3Scale(r.side, w));
    AddRibbonPoint(int32_t(i), head, r.side, r.width, false);
    if (last) {
      // Converts that last head to polar form around the drone, 0.5 along the axis and w along the
      // side, so the spiral continues without a jump. For w = 0.5 the angle is a quarter of pi and
      // the radius 0.707.
      r.angle = std::atan2(w, kRibbonStart);
      r.radius = std::sqrt(kRibbonStart * kRibbonStart + w * w);
    }
  }
  if (last) {
    bomb->unk70 = 1.0f;
    bomb->state = AGENTS_BOMB_SPIRAL;
  }
}

// Draws five points a frame because the ribbon turns 96 degrees in that time, too coarse for a
// single point. Over 15 frames it makes almost four turns while the radius shrinks toward the
// drone.
void Spiral(Moby* bomb) {
  AgentsBombPrivate* b = Priv(bomb);
  for (int k = 0; k < kSpiralSubSteps; ++k) {
    bomb->unk70 -= kRates.spiral * kSubStep;
    if (bomb->unk70 <= kProgressTolerance) return Finish(bomb);
    b->wobblePhase += kSpiralPhase * kSubStep;
    for (uint32_t i = 0; i < b->releasedCount; ++i) {
      AgentsBombRibbon& r = b->ribbons[i];
      r.angle += kSpiralTurn * kSubStep;
      if (r.angle > kPi) r.angle -= 2.0f * kPi;
      else if (r.angle < -kPi) r.angle += 2.0f * kPi;
      const float left = 1.0f - bomb->unk70;
      // The base width grows from 1 to 3 with the square of the elapsed share: halfway through it
      // is 1.5, before the wobble is added.
      r.width = left * left * 2.0f + 1.0f + StepPhasors(r.phasors[1]);
      const VEC3 centre = Pos(r.drone);
      // r.start lies exactly kRibbonStart from the drone, so this division gives a unit vector;
      // changing one distance without the other would distort the spiral.
      const VEC3 axis = V3Scale(V3Sub(r.start, centre), 1.0f / kRibbonStart);
      const float radius = r.radius * bomb->unk70;
      const VEC3 point = V3Add(centre, V3Add(V3Scale(axis, radius * std::cos(r.angle)),
                                             V3Scale(r.side, radius * std::sin(r.angle))));
      AddRibbonPoint(int32_t(i), point, r.side, r.width, false);
    }
  }
}

}  // namespace

const MobyClass AgentsBomb_Class = {.name = "AgentsBomb",
                                    .init = AgentsBomb_Init,
                                    .destroy = AgentsBomb_Destroy,
                                    .update = AgentsBomb_Update,
                                    .privateSize = sizeof(AgentsBombPrivate),
                                    .typeLoad = AgentsBomb_TypeLoad};

RibbonEmitter* AgentsBomb_Ribbon(int32_t index) { return index >= 0 && index < 4 ? &s_Ribbons[index] : nullptr; }

// Nothing is set here, since AgentsBomb_Spawn fills the fields once it has the instance.
int32_t AgentsBomb_Init(Moby*) { return MOBY_INIT_CREATED; }
void AgentsBomb_Destroy(Moby*) {}

void AgentsBomb_TypeLoad(MobyType*) {
  s_FlashClass = FX_RegisterClassRec20(0xC0001044u | ((FX_LevelTexture(60) << 16) & 0x07FF0000u));
  FX_ColourSetup(&s_Flash);
  s_RibbonClass = FX_RegisterRibbonClass2(16, FX_LevelTexture(58), 0, 0, 0, 0, 4);
  // The emitters take the class registered just above, so the registration has to come first.
  for (RibbonEmitter& r : s_Ribbons) FX_InitRibbon3(&r, s_RibbonClass, &kRibbon);
  FX_InitEffectType(kEndEffect);
  s_LandingSound = LOADER_FixupSound(kLandingSound);
}

Moby* AgentsBomb_Spawn(Moby* thrower, const VEC3* start, const VEC3* direction, float speed) {
  MobyType* type = WEAPON_FindLevelType(AGENTS_BOMB_SIG);
  if (!type) return nullptr;
  Moby* bomb = MOBY_SpawnMoby(type, AGENTS_BOMB_SIG, nullptr, 255);
  if (!bomb) return nullptr;
  AgentsBombPrivate* b = Priv(bomb);
  // Gravity later pulls against the thrower's own up, which need not be world up. The direction
  // must have unit length, as it becomes a matrix row and is multiplied by the speed.
  const VEC3 up = thrower ? WEAPON_Row(thrower->matrix, 1) : V3(0, 1, 0);
  VEC3 r0 = V3Cross(up, *direction);
  if (V3LenSq(r0) >= kZeroSq) r0 = V3Scale(r0, 1.0f / std::sqrt(V3LenSq(r0)));
  const VEC3 r1 = V3Cross(*direction, r0);
  bomb->matrix.row[0] = VEC4{r0.x, r0.y, r0.z, 0.0f};
  bomb->matrix.row[1] = VEC4{r1.x, r1.y, r1.z, 0.0f};
  bomb->matrix.row[2] = VEC4{direction->x, direction->y, direction->z, 0.0f};
  bomb->matrix.row[3] = VEC4{start->x, start->y, start->z, 1.0f};
  b->velocity = V3Scale(*direction, speed);
  b->accel = V3Scale(up, -kGravity);
  // A uniform height z and a uniform angle a give an axis spread evenly over the sphere. The
  // factors fit a 31-bit rand: a value of 2^30 gives z = 0.
  const float z = float(std::rand()) * 0x1p-30f - 1.0f;
  const float a = float(std::rand()) * (2.0f * kPi / 2147483648.0f) - kPi;
  const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  b->spinAxis = V3(std::cos(a) * r, std::sin(a) * r, z);
  b->spinRate = kMinTumble + WEAPON_Rand01() * (kMaxTumble - kMinTumble);
  b->releasedCount = 0;
  b->surfaceMoby = nullptr;
  bomb->state = AGENTS_BOMB_FLY;
  return bomb;
}

void AgentsBomb_Release(Moby* bomb, const VEC3* point, const CollisionResult* hit) {
  AgentsBombPrivate* b = Priv(bomb);
  Moby** first = nullptr;
  const int32_t n = AgentController_ReleaseAgents(point, hit, &first);
  // With no drone released the bomb still runs through both phases, but draws no ribbons.
  b->releasedCount = uint32_t(n > 0 ? n : 0);
  if (GDE_Sound* s = s_LandingSound)
    MOBY_PlaySound(bomb, s, nullptr, 0, 0, 0, 0, 1, s->volume, s->nearDist, s->farDist, s->pitch);
  bomb->flags |= MOBY_FLAG_HIDDEN;
  // The flash needs the world position, so it is spawned before the bomb is moved into the
  // surface's space.
  int32_t got = 0;
  if (s_FlashClass != -1)
    if (auto* f = static_cast<FX_FlashParticle*>(PAR_Spawn(&got, s_FlashClass, 1))) *f = {1.0f, Pos(bomb), &s_Flash};
  bomb->state = AGENTS_BOMB_GATHER;
  bomb->unk70 = 1.0f;
  Moby* surface = hit && hit->kind == OBJ_KIND_MOBY ? static_cast<Moby*>(hit->object) : nullptr;
  // A scaled surface is refused because its local units differ from world units, and fixed
  // distances such as kRibbonStart would no longer hold there.
  const bool ride = surface && surface->type && surface->type->mobyClass &&
                    (surface->type->mobyClass->flags & kSurfaceClassFlag) && Unscaled(surface);
  b->surfaceMoby = ride ? surface : nullptr;
  // On a moving platform the effect travels with it: the bomb and the drones in its frame.
  if (ride) {
    MATRIX4 inverse;
    MTX_Invert(&inverse, &surface->matrix);
    VEC3 local;
    const VEC3 at = Pos(bomb);
    MTX_TransformPoint(&local, &inverse, &at);
    SetPos(bomb, local);
    for (uint32_t i = 0; i < b->releasedCount; ++i) MTX_MulAffine(&first[i]->matrix, &first[i]->matrix, &inverse);
  }
  b->wobblePhase = 0.0f;
  const VEC3 at = Pos(bomb);
  for (uint32_t i = 0; i < b->releasedCount; ++i) {
    AgentsBombRibbon& r = b->ribbons[i];
    Moby* d = first[i];
    r.drone = d;
    const VEC3 dpos = Pos(d), up = WEAPON_Row(d->matrix, 1);
    VEC3 dir = V3Sub(at, dpos), other;
    // A bomb almost on top of the drone gives no direction, so one is derived from the drone's up
    // vector.
    if (V3LenSq(dir) < kZeroSq) VEC_MakeBasisFromDirLeft(&dir, &other, &up);
    dir = WEAPON_UnitOrSelf(dir);
    r.side = WEAPON_UnitOrSelf(V3Cross(dir, up));
    r.start = V3Add(dpos, V3Scale(dir, kRibbonStart));
    MATH_RandomRingPointsAndAngles(reinterpret_cast<RingRecord*>(r.phasors[0]), 4, 0.2094395f, 0.8377581f, 0.05f,
                                   0.15f);
    MATH_RandomRingPointsAndAngles(reinterpret_cast<RingRecord*>(r.phasors[1]), 4, 0.8377581f, 1.675516f, 0.1f, 0.2f);
    r.angle = r.radius = 0.0f;
    r.width = 1.0f;
    // Null is written too, because the emitter is shared and may still hold the surface matrix of
    // an earlier bomb.
    if (i < 4) s_Ribbons[i].matrix = ride ? &surface->matrix : nullptr;
    AddRibbonPoint(int32_t(i), at, r.side, r.width, true);
  }
}

// The step is ignored: all rates are per call, so this has to run once a frame.
void AgentsBomb_Update(Moby* bomb, float) {
  switch (bomb->state) {
    case AGENTS_BOMB_FLY:
      return Fly(bomb);
    case AGENTS_BOMB_GATHER:
      return Gather(bomb);
    case AGENTS_BOMB_SPIRAL:
      return Spiral(bomb);
    default:
      return;
  }
}
