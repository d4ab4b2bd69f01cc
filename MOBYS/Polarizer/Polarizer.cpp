// The Polarizer: the search of the registered types, the start and stop of the beam with their
// cooldown, the grab, the eased pull to the hold point and the hold, the strips, zaps and spin.
#include "MOBYS/Polarizer/Polarizer.h"

#include <cmath>
#include <cstring>

#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/aim.h"
#include "CORE/Player/player.h"
#include "CORE/game_main.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/sprites.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/fx_primitives.h"
#include "ENGINE/motion.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kFireAbility = 0x20;
// Two steps per update: a cooldown of 1 runs out in about 30 updates, while a hold time of 1 takes
// about 60.
constexpr float kTick = 0.03333334f;
constexpr float kHoldTick = 0.01666667f;
constexpr float kCooldown = 1.0f;
constexpr float kRangeSq = 20.0f * 20.0f;
// The cosine of about 22 degrees, the half angle of the search cone.
constexpr float kConeCos = 0.92718f;
constexpr float kSightRaise = 0.3f;
constexpr float kWeaponSpin = -1.0f;
constexpr float kStripSpin = 0.1f;
constexpr float kTargetSpin = 0.1f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kEyeRaise = 0.75f;
constexpr uint32_t kZapFrom = 0xAAFFC000, kZapTo = 0xAAFF00FF;
constexpr Signature kBeamSound = 0x75FE08F0;
// Bits 16 to 26 of a strip class key, where WithSlot puts the texture number.
constexpr uint32_t kTextureField = 0x07FF0000u;

const ReticleStyle kReticle = {0.02094395f, 0.0f, 0.35f, 0.35f, 0xFF00D1FF, 0xFF00D1FF, 0xFF00D1FF, 0xFF00D1FF};
const FX_PolarizerDesc kStripA = {0.03333334f, 0.1f, 1.5f, 0.2f, 0.3f, 0xFFFFFFFF};
const FX_PolarizerDesc kStripB = {0.03333334f, 0.1f, 1.5f, 0.3f, 0.3f, 0xFFFFFFFF};

PolarizerSlot s_registry[POLARIZER_SLOTS] = {};
GDE_Sound* s_beamSound = nullptr;
int32_t s_stripClass[2] = {-1, -1};
int32_t s_liveZaps = 0;

struct ZapFields {
  Moby* weapon;
  float age;
  int32_t side;
};
static_assert(sizeof(ZapFields) <= sizeof(FX_BeamPrimitive::user));

PolarizerPrivate* Priv(Moby* m) { return static_cast<PolarizerPrivate*>(m->privateData); }
VEC3 Row(const MATRIX4& m, int r) { return WEAPON_Row(m, r); }
VEC3 Pos(const Moby* m) { return Row(m->matrix, 3); }
// Clears the texture bits before setting them, and masks the number so that it can't spill into
// other bits. Texture 5 in key 0x800060C1 gives 0x800560C1.
uint32_t WithSlot(uint32_t key, int32_t slot) { return (key & ~kTextureField) | (FX_LevelTexture(slot) << 16 & kTextureField); }
VEC3 Unit(const VEC3& v) { return WEAPON_UnitOrSelf(v); }

const PolarizerSlot* SlotOf(const Moby* target) {
  if (!target) return nullptr;
  for (const PolarizerSlot& s : s_registry) {
    // Registration fills the slots from the front, so the first empty one ends the search.
    if (!s.type) break;
    if (s.type == target->type) return &s;
  }
  return nullptr;
}
int32_t Event(Moby* target, Moby* moby, int32_t code) {
  const PolarizerSlot* s = SlotOf(target);
  // A target without a slot or an event function answers 0, which in the held events means keep
  // holding.
  return s && s->event ? s->event(target, moby, code) : 0;
}
PolarizerHold* HoldOf(Moby* target) {
  const PolarizerSlot* s = SlotOf(target);
  return s && s->getHold ? s->getHold(target) : nullptr;
}
// The slot's grab point through the moby's matrix, or its position.
VEC3 AimPoint(const Moby* m, const PolarizerSlot& s) {
  if (!s.offset) return Pos(m);
  VEC3 out;
  MTX_TransformPoint(&out, &m->matrix, s.offset);
  return out;
}

void StopBeamSound(PolarizerPrivate* p) {
  if (p->beamSound) MOBY_StopSound(p->beamSound);
  // Clearing the handle lets the idle state call this on every update and stop the sound just
  // once.
  p->beamSound = nullptr;
}

// Lets the target go: the strips stop and the beam cools down.
void Release(Moby* moby, bool tell) {
  PolarizerPrivate* p = Priv(moby);
  // Sent while the target is still set, because the event function is looked up through the
  // target's type.
  if (tell && p->target) Event(p->target, moby, POLARIZER_RELEASED);
  p->stripsOn = 0;
  p->fireLatch = 1;
  p->grabbed = 0;
  p->target = nullptr;
  p->cooldown = kCooldown;
}

// The target's probe sphere pushed out of collision; gives the correction (zero when none).
VEC3 ResolveSphere(Moby* target, const PolarizerHold* hold) {
  VEC3 centre = Pos(target);
  centre.y += hold->probeRaise;
  VEC3 moved = centre, contact{};
  // Without a contact the target's matrix stays untouched and the correction is zero.
  if (!COLL_MobyQuery(&moved, &contact, &centre, 40, 0, hold->probeRadius)) return VEC3{};
  // The raise is taken off again, so the target moves by exactly the correction. With a raise of
  // 0.5 and the target at height 2, a centre pushed from 2.5 to 2.7 puts the target at 2.2.
  target->matrix.row[3] = VEC4{moved.x, moved.y - hold->probeRaise, moved.z, target->matrix.m[15]};
  return V3Sub(moved, centre);
}

void ZapUpdate(void* record, void*) {
  auto* s = static_cast<FX_BeamPrimitive*>(record);
  auto* z = FX_Fields<ZapFields>(s);
  z->age += kTick;
  const Moby* w = z->weapon;
  // A zap ends after about 30 updates, or at once when its weapon is gone or dying. The live count
  // drops together with the free, matching the increment in Polarizer_SpawnZap.
  if (z->age > 1.0f || !w || (w->flags & MOBY_FLAG_DYING)) {
    --s_liveZaps;
    PAR_Free(s);
    return;
  }
  // Smoothstep of the age, from 0 to 1 with a soft start and end.
  const float a = z->age, k = 3.0f * a * a - 2.0f * a * a * a;
  // Both sides begin as the same beam, from -0.25 to 0.25 along the weapon's forward axis, then
  // grow and slide apart. At k = 1, side 1 covers 0 to 0.75 and side 0 covers -0.75 to 0.
  const float h = 0.25f + 0.125f * k, size = 0.375f * k;
  const VEC3 fwd = Row(w->matrix, 2);
  const VEC3 base = V3Add(V3MulAdd(Pos(w), Row(w->matrix, 0), 0.3f), V3Scale(Row(w->matrix, 1), -0.175f));
  const VEC3 shift = V3Scale(fwd, z->side ? size : -size);
  s->start = V3Add(V3MulAdd(base, fwd, h), shift);
  s->end = V3Add(V3MulAdd(base, fwd, -h), shift);
  s->startColour = s->endColour = MATH_LerpColor(kZapFrom, kZapTo, a);
}

}  // namespace

PolarizerSlot* Polarizer_Registry() { return s_registry; }
int32_t Polarizer_LiveZaps() { return s_liveZaps; }

int32_t Polarizer_Register(MobyType* type, PolarizerEventFn event, PolarizerHoldFn getHold, const VEC3* offset) {
  for (uint32_t i = 0; i < POLARIZER_SLOTS; ++i) {
    if (s_registry[i].type) continue;
    s_registry[i] = PolarizerSlot{event, getHold, type, offset};
    return int32_t(i);
  }
  return -1;
}

int32_t Polarizer_Init(Moby* moby) {
  PolarizerPrivate* p = Priv(moby);
  // The wipe includes the owner, and Polarizer_Update returns early for as long as that is null.
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  p->fireLatch = 1;
  p->stiffness = 0.2f;
  p->damping = 0.2f;
  p->limit = 1000.0f;
  RETICLE_InitStyle(&p->reticle, 4, 66, 67, &kReticle);
  const VEC3 hold{-0.5f, -0.5f, 1.5f}, aim{0.0f, 0.0f, 0.0f};
  PLAYER_SetWeaponHold(&heroObject, &hold, &aim, 1, 0.5f, 0.4f, 10.0f);
  const uint32_t hero = uint32_t(reinterpret_cast<uintptr_t>(heroObject.heroMoby));
  for (int i = 0; i < 4; ++i) {
    // Strips 0 and 1 share one style and 2 and 3 the other; within each pair the two take opposite
    // sides. The emitters receive the addresses of these private fields, not their values, so the
    // block must stay in place while they live.
    const VEC3* side = (i % 2 == 0) ? &p->stripSide : &p->stripSideNeg;
    FX_InitEmitterDesc(&p->strips[i], i < 2 ? &kStripA : &kStripB, s_stripClass[i < 2 ? 0 : 1], &p->stripOrigin,
                       uint32_t(reinterpret_cast<uintptr_t>(&p->grabPoint)), uint32_t(reinterpret_cast<uintptr_t>(side)),
                       uint32_t(reinterpret_cast<uintptr_t>(&p->stripsOn)), hero);
  }
  p->stripsOn = 1;
  return MOBY_INIT_CREATED;
}

void Polarizer_TypeLoad(MobyType*) {
  s_beamSound = LOADER_FixupSound(kBeamSound);
  // Drops all earlier registrations, so a type has to register after this hook has run.
  for (PolarizerSlot& s : s_registry) s = PolarizerSlot{};
  s_stripClass[0] = FX_RegisterPolarizerStripClass(WithSlot(0x800060C1u, 59));
  s_stripClass[1] = FX_RegisterPolarizerStripClass(WithSlot(0x800060C1u, 7));
  s_liveZaps = 0;
}

void Polarizer_Destroy(Moby* moby) {
  PolarizerPrivate* p = Priv(moby);
  StopBeamSound(p);
  // The target hears of the release even when the weapon is destroyed in the middle of a hold.
  if (p->target) Event(p->target, moby, POLARIZER_RELEASED);
  p->target = nullptr;
  for (PolarizerEmitter& e : p->strips)
    if (e.emitter.classIndex != PAR_RELEASED && s_stripClass[0] >= 0) PAR_ReleaseEmitter(&e.emitter);
  p->stripsOn = 0;
}

// Picks the nearest registered moby that passes the range, cone and sight tests, stores it as the
// target and draws the reticle on it. The cheap tests come first and the world ray last.
void Polarizer_FindTarget(Moby* moby, const MATRIX4* look) {
  PolarizerPrivate* p = Priv(moby);
  Moby* best = nullptr;
  const PolarizerSlot* bestSlot = nullptr;
  float bestSq = 0.0f;
  const VEC3 eye = Row(*look, 3), f = Row(*look, 2);
  for (const PolarizerSlot& s : s_registry) {
    if (!s.type) break;
    for (uint32_t i = 0; i < s.type->instanceCount; ++i) {
      Moby* m = &s.type->instances[i];
      if (!(m->flags & MOBY_FLAG_ACTIVE) || (m->flags & (0x400 | MOBY_FLAG_DYING))) continue;
      const VEC3 aim = AimPoint(m, s);
      const VEC3 at = Pos(m);
      // Distance and angle are measured on the ground plane, so height doesn't count: a moby 3
      // ahead and 10 above is at distance 3.
      const float dx = at.x - eye.x, dz = at.z - eye.z;
      const float dot = f.x * dx + f.z * dz;
      if (dot < 0.0f) continue;
      const float dSq = dx * dx + dz * dz, fSq = f.x * f.x + f.z * f.z;
      // The lower bounds keep the division below away from zero, for a moby straight above or
      // below the eye and for a vertical look direction.
      if (dSq < 1e-4f || dSq > kRangeSq || fSq < 1e-4f) continue;
      // A moby 10 ahead and 4 aside gives about 0.928 and passes; at 5 aside it gives about 0.894
      // and fails.
      if (dot / (std::sqrt(dSq) * std::sqrt(fSq)) < kConeCos) continue;
      // On equal distances the first one found stays, and a farther candidate never costs a ray.
      if (best && bestSq <= dSq) continue;
      // The sight line starts at the weapon, although range and angle are taken from the look
      // matrix.
      const VEC3 from = Pos(moby);
      const VEC3 to = V3MulAdd(aim, Row(m->matrix, 1), kSightRaise);
      GeomSegment seg;
      GEOM_MakeSegment(&from, &to, &seg);
      float t = 0.0f;
      if (COL_SegmentVsWorld(&seg, &t) >= 0) continue;  // the triangle met, or -1
      best = m;
      bestSlot = &s;
      bestSq = dSq;
    }
  }
  // Also stores null, so a target that leaves the cone or goes out of sight is dropped on the next
  // search.
  p->target = best;
  if (!best) return;
  VEC3 at;
  if (bestSlot->offset) {
    at = AimPoint(best, *bestSlot);
  } else {
    const MobyForm* form = MOBY_GetForm(best);
    at = V3MulAdd(Pos(best), Row(best->matrix, 1), form ? form->aimHeight : 0.0f);
  }
  RETICLE_Draw(&p->reticle, &at, 1000);
}

// Gives the point in front of the hero where the target should be, shortened to the first obstacle
// on the line from the hero's eye height.
VEC3 Polarizer_HoldPoint(Moby* moby, const PolarizerHold* hold) {
  PolarizerPrivate* p = Priv(moby);
  const Player* hero = p->owner;
  const VEC3 heroPos = Row(hero->matrix, 3);
  VEC3 goal = V3MulAdd(heroPos, Row(hero->matrix, 2), hold->holdDistance);
  goal.y += hold->holdHeight;
  // The two events bracket the ray, so the target's type can act just before and just after the
  // query.
  Event(p->target, moby, POLARIZER_BEFORE_MOVE);
  const VEC3 eye{heroPos.x, heroPos.y + kEyeRaise, heroPos.z};
  float length = 0.0f;
  const VEC3 dir = WEAPON_UnitOrSelf(V3Sub(goal, eye), &length);
  float hit = 0.0f;
  CollisionResult r{};
  // A goal 3 units from the eye with a hit at 2 becomes the point 2 units along the same line. A
  // zero length has no direction, so no ray is cast.
  if (length > 0.0f && COLL_LosQuery(&hit, &r, &eye, &dir, 104, 0, 0, length)) goal = V3MulAdd(eye, dir, hit);
  Event(p->target, moby, POLARIZER_AFTER_MOVE);
  return goal;
}

// Phase 1 pulls the target toward the hold point with an eased step; phase 2 places it there on
// every update. In both, the position is written first and then corrected for collision.
void Polarizer_MoveTarget(Moby* moby, const PolarizerHold* hold) {
  PolarizerPrivate* p = Priv(moby);
  Moby* t = p->target;
  if (!t || !hold) return;
  const VEC3 goal = Polarizer_HoldPoint(moby, hold);
  if (p->movePhase == 1) {
    // The spring brings the step length up to the hold record's pull speed gradually instead of at
    // once.
    MOTION_Spring2(&p->pull, &p->pullVelocity, p->pullTarget, p->stiffness, p->damping, p->limit);
    const VEC3 to = V3Sub(goal, Pos(t));
    const float d = std::sqrt(V3LenSq(to));
    if (d > p->pull) {
      // Moves by the step length: at distance 4 with a pull of 0.5, the target covers an eighth of
      // the way.
      const VEC3 at = V3MulAdd(Pos(t), to, p->pull / d);
      t->matrix.row[3] = VEC4{at.x, at.y, at.z, t->matrix.m[15]};
      Event(t, moby, POLARIZER_BEFORE_MOVE);
      ResolveSphere(t, hold);
      Event(t, moby, POLARIZER_AFTER_MOVE);
    } else {
      // Within one step of the goal only the phase changes; the next update puts the target on the
      // hold point.
      p->movePhase = 2;
    }
    return;
  }
  // Turns the y and z rows about the x row by 0.1 radians an update, a full turn in about 63. Each
  // row's fourth element is written as 0.
  if (hold->spin) {
    VEC3 x;
    const VEC3 axis = Unit(Row(t->matrix, 0));
    VEC3 r1 = Row(t->matrix, 1), r2 = Row(t->matrix, 2);
    VEC_RotateAxisAngle(&x, &r1, &axis, kTargetSpin);
    t->matrix.row[1] = VEC4{x.x, x.y, x.z, 0.0f};
    VEC_RotateAxisAngle(&x, &r2, &axis, kTargetSpin);
    t->matrix.row[2] = VEC4{x.x, x.y, x.z, 0.0f};
    t->matrix.row[0] = VEC4{axis.x, axis.y, axis.z, 0.0f};
  }
  t->matrix.row[3] = VEC4{goal.x, goal.y, goal.z, t->matrix.m[15]};
  Event(t, moby, POLARIZER_BEFORE_MOVE);
  const VEC3 push = ResolveSphere(t, hold);
  if (hold->pushHero && V3LenSq(push) > 0.0f) {
    const VEC3 up = Unit(Row(t->matrix, 1));
    // Removes the part of the push along the target's up axis, so with up at (0, 1, 0) a push of
    // (0.2, 0.5, 0) adds (0.2, 0, 0). It is added to the hero's push, keeping what is already
    // there.
    p->owner->pushMove = V3Add(p->owner->pushMove, V3Sub(push, V3Scale(up, V3Dot(push, up))));
  }
  Event(t, moby, POLARIZER_AFTER_MOVE);
}

void Polarizer_SpawnZap(Moby* moby, int32_t side) {
  FX_BeamPrimitive* s = FX_SpawnPrimitive3(3, 1, int32_t(FX_LevelTexture(47)), 1, 0);
  // Without a primitive the zap is skipped and the live count stays as it was.
  if (!s) return;
  auto* z = FX_Fields<ZapFields>(s);
  z->weapon = moby;
  z->age = 0.0f;
  z->side = side;
  // The beam has no length until its first ZapUpdate sets both ends.
  s->start = s->end = Pos(moby);
  s->startColour = s->endColour = kZapFrom;
  s->function = ZapUpdate;
  ++s_liveZaps;
}

void Polarizer_Update(Moby* moby, float) {
  PolarizerPrivate* p = Priv(moby);
  Player* owner = p->owner;
  if (!owner) return;
  // Runs down in every state by a fixed step, not by the frame time passed in, and may go below
  // zero.
  p->cooldown -= kTick;
  const bool freeControl = PLAYER_IsFreeControl(owner) != 0;
  if (freeControl) {
    MATRIX3 turn;
    const VEC3 axis = Unit(Row(moby->matrix, 2));
    MTX3_FromAxisAngleVec(&turn, &axis, kWeaponSpin);
    MATRIX4 turned;
    MTX_MulRotation(&turned, &moby->matrix, &turn);
    moby->matrix = turned;
  }
  if (const Moby* hero = owner->heroMoby) {
    const VEC3 x = Row(hero->matrix, 0), fwd = Unit(Row(hero->matrix, 2));
    // The side vector circles the hero's forward axis as spinAngle grows, and the strips' opposite
    // sides follow from it.
    VEC_RotateAxisAngle(&p->stripSide, &x, &fwd, p->spinAngle);
  } else {
    p->stripSide = Row(moby->matrix, 0);
  }
  p->stripSideNeg = V3Scale(p->stripSide, -1.0f);
  p->stripOrigin = V3MulAdd(Pos(moby), Row(moby->matrix, 0), 0.5f);
  const bool held = (owner->padHeld & kFireButton) != 0;

  if (moby->state == 0) {
    // The ways out of firing below only set the state to 0, so the looping sound ends here on the
    // next update.
    StopBeamSound(p);
    if (p->grabbed) Release(moby, true);
    // The search also runs while idle, which keeps the reticle on a possible target before the
    // beam starts.
    Polarizer_FindTarget(moby, PLAYER_GetLookMatrix(owner));
    if ((owner->flags & kFireAbility) && held && p->cooldown <= 0.0f) {
      moby->unk46 = 0;
      moby->unk70 = 0.0f;
      p->holdTime = 0.0f;
      p->cooldown = kCooldown;
      p->stripsOn = 1;
      // The update returns after this, so the first grab is tried one update later.
      moby->state = POLARIZER_FIRING;
      if (s_beamSound)
        MOBY_PlaySound(moby, s_beamSound, &p->beamSound, 0, 0, 0, 0, 0, s_beamSound->volume, s_beamSound->nearDist,
                       s_beamSound->farDist, s_beamSound->pitch);
    }
    return;
  }
  if (moby->state != POLARIZER_FIRING) return;
  // The grab sub-state is the byte after the state byte: 0 try to grab, 1 grab tried.
  if (!p->grabbed) {
    Polarizer_FindTarget(moby, PLAYER_GetLookMatrix(owner));
    // With nothing grabbed, each target found reopens the grab attempt, so a target that gives no
    // hold record now is asked again.
    if (p->target) moby->unk46 = 0;
  }
  if (moby->unk46 == 0) {
    if (p->target) {
      if (PolarizerHold* hold = HoldOf(p->target)) {
        p->grabbed = 1;
        p->movePhase = 1;
        // Keeps the press that started the beam from counting as the second one. Fire must first
        // be seen released, which clears the latch, and then pressed again to let go.
        p->fireLatch = 1;
        p->pullTarget = hold->pullSpeed;
      }
    }
    moby->unk46 = 1;
  }
  if (p->grabbed) {
    if (p->fireLatch && !held) p->fireLatch = 0;
    // The record is asked for anew on each update, so a target can end its hold by returning null.
    PolarizerHold* hold = p->target ? HoldOf(p->target) : nullptr;
    // A second press lets go; so does a target that can no longer give its hold record.
    if ((!p->fireLatch && held) || !hold) {
      Release(moby, true);
      moby->state = 0;
      return;
    }
    Polarizer_MoveTarget(moby, hold);
  } else if (p->fireLatch && !held) {
    // With nothing grabbed, releasing the button ends the beam and starts the cooldown.
    p->stripsOn = 0;
    moby->state = 0;
    p->target = nullptr;
    p->cooldown = kCooldown;
    return;
  }
  // The event code changes once the hold time reaches 1, and a nonzero answer to either code ends
  // the beam.
  if (p->target && Event(p->target, moby, p->holdTime >= 1.0f ? POLARIZER_HELD : POLARIZER_HELD_FIRST_SECOND)) {
    p->stripsOn = 0;
    p->grabbed = 0;
    moby->state = 0;
  }
  // One zap for each side on every fourth frame, and none under free control.
  if (GAME_FrameCounter % 4 == 0 && !freeControl) {
    Polarizer_SpawnZap(moby, 1);
    Polarizer_SpawnZap(moby, 0);
  }
  if (p->target) {
    // Counts while there is a target, grabbed or not, and returns to 0 as soon as there is none.
    p->holdTime += kHoldTick;
    const PolarizerSlot* s = SlotOf(p->target);
    p->grabPoint = Pos(p->target);
    if (s && s->offset)
      for (int r = 0; r < 3; ++r)
        p->grabPoint = V3MulAdd(p->grabPoint, Row(moby->matrix, r), (&s->offset->x)[r]);
    const uint32_t colour = MATH_LerpColor(kZapFrom, kZapTo, WEAPON_Rand01());
    if (s_stripClass[0] >= 0)
      for (PolarizerEmitter& e : p->strips) FX_EmitRandomDirection(&e, float(colour));
    if (p->holdTime >= 1.0f) {
      p->spinAngle += kStripSpin;
      // Keeps the angle below a full turn: 6.25 + 0.1 wraps to about 0.067.
      if (p->spinAngle >= kTwoPi) p->spinAngle -= kTwoPi;
    }
  } else {
    p->holdTime = 0.0f;
  }
}

const MobyClass Polarizer_Class = {.name = "Polarizer",
                                   .init = Polarizer_Init,
                                   .destroy = Polarizer_Destroy,
                                   .update = Polarizer_Update,
                                   .privateSize = sizeof(PolarizerPrivate),
                                   .typeLoad = Polarizer_TypeLoad};
