// The Barrage's rocket: it homes on its target in yaw only (its pitch stays the launch pitch),
// drops a target that dies or falls more than 90 degrees off and then corkscrews, explodes on the
// first thing its step meets and expires harmlessly after 36 frames.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "EFFECTS/fx_classes.h"
#include "EFFECTS/particles.h"
#include "ENGINE/camera.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/damage.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sort.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/Barrage/Barrage.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

// An age limit in updates. The test is "greater than", so a rocket makes 36 moves and ends on its
// 37th update; at the launcher's 0.8 units per frame that is about 28.8 units of flight.
constexpr float kLife = 36.0f;
constexpr float kSplash = 1.0f;
// Radians per frame by level: about 21.7 degrees for levels 0 and 1, 36 degrees for 2 and 3.
constexpr float kTurn[4] = {0.3781547f, 0.3781547f, 0.6283185f, 0.6283185f};
// Multiplies the turn rate to give the pitch limit. At zero the clamp in Steer removes the whole
// pitch error, which is what keeps the launch pitch.
constexpr float kPitchTurn = 0.0f;
constexpr float kHalfPi = 1.570796f, kPi = 3.1415927f;
// This is 3.6, and ages are whole numbers, so a rocket without a target flies straight for three
// updates and starts to corkscrew on the fourth.
constexpr float kStraightFrames = 36.0f * 0.1f;
constexpr float kScale = 2.0f;
constexpr float kZeroSq = 2.3841858e-7f;
constexpr uint16_t kLineMask = 40;

GDE_Sound* s_flightSound;
GDE_Sound* s_explosionSound;
// An id of -1 means the smoke class is not registered; EmitTrail then draws the trail without
// smoke.
FX_ClassRef s_smoke = {uint32_t(-1), 0};
const FX_EmitDesc kSmoke = {{0xAA333333, 0xBB444444}, {0x00666666, 0x00888888}, 3, 6, 0.0166667f, 0.05f,
                            {0.02f, 0.08f}, {0.15f, 0.3f}, 0.0523599f, 0.10472f, {0.99f, 0.995f}};

BarrageRocketPrivate* Priv(Moby* m) { return static_cast<BarrageRocketPrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }

// Brings an angle back into -pi to pi by one turn at most, which is enough for the sum or
// difference of two angles already in that range. A bearing of -3.0 less a yaw of 3.0 is -6.0,
// which becomes about 0.28: the short way round.
float Wrap(float a) {
  if (a > kPi) return a - 2.0f * kPi;
  if (a < -kPi) return a + 2.0f * kPi;
  return a;
}
float Clamp(float v, float limit) { return v > limit ? limit : v < -limit ? -limit : v; }

// Clears the handle after stopping the sound, so that the second call, from Destroy after an
// explosion, does nothing.
void StopFlight(BarrageRocketPrivate* r) {
  if (r->flightSound) MOBY_StopSound(r->flightSound);
  r->flightSound = nullptr;
}
// Sound and effect only. Damage and removal are left to the caller, and this has to come before
// the removal because it reads the rocket's position.
void Explode(Moby* rocket, bool effect) {
  StopFlight(Priv(rocket));
  if (s_explosionSound)
    MOBY_PlaySound(rocket, s_explosionSound, nullptr, 0, 0, 0, 0, 1, s_explosionSound->volume,
                   s_explosionSound->nearDist, s_explosionSound->farDist, s_explosionSound->pitch);
  if (effect) {
    const VEC3 at = Pos(rocket);
    FX_SpawnEffect(32, &at);
  }
}

}  // namespace

float BarrageRocket_TurnRate(int32_t level) { return kTurn[level & 3]; }

// Builds a frame with the flight direction as its forward row, expected at unit length, and level
// side and up rows from two cross products: a direction of (0, 0, 1) gives side (1, 0, 0) and up
// (0, 1, 0). Returns null when the type is not found or no moby can be made, so callers must
// check. The owner is left for the caller to set.
Moby* BarrageRocket_Spawn(const VEC3* position, const VEC3* direction, int32_t level, Moby* target, float speed) {
  const VEC3 d = *direction;
  VEC3 r0 = V3Cross(VEC3{0.0f, 1.0f, 0.0f}, d);
  if (V3LenSq(r0) >= kZeroSq) r0 = WEAPON_UnitOrSelf(r0);
  const VEC3 r1 = V3Cross(d, r0);
  MATRIX4 frame{};
  frame.row[0] = VEC4{r0.x, r0.y, r0.z, 0.0f};
  frame.row[1] = VEC4{r1.x, r1.y, r1.z, 0.0f};
  frame.row[2] = VEC4{d.x, d.y, d.z, 0.0f};
  frame.row[3] = VEC4{position->x, position->y, position->z, 1.0f};
  MobyType* type = WEAPON_FindLevelType(BARRAGE_ROCKET_SIG);
  if (!type) return nullptr;
  Moby* m = MOBY_SpawnMoby(type, BARRAGE_ROCKET_SIG, &frame, 255);
  if (!m || !m->privateData) return nullptr;
  // Init zeroes the whole private block, so these values can only be written once it has run.
  BarrageRocketPrivate* r = Priv(m);
  r->target = target;
  r->level = level & 3;
  r->speed = speed;
  // The random number rounds to 0 or 1, giving a spin of -1 or 1.
  r->spinSign = int8_t(2 * int32_t(std::lround(WEAPON_Rand01())) - 1);
  r->direction = d;
  r->flightSound = nullptr;
  if (s_flightSound)
    MOBY_PlaySound(m, s_flightSound, &r->flightSound, 1, 0, 0, 0, 1, s_flightSound->volume, s_flightSound->nearDist,
                   s_flightSound->farDist, s_flightSound->pitch);
  // Steer turns the rocket from these two angles, so they have to match the launch direction from
  // the start.
  VEC_ToYawPitch(&r->yaw, &r->pitch, &d);
  r->trail = nullptr;
  BarrageRocket_ApplyScale(m);
  return m;
}

int32_t BarrageRocket_Init(Moby* moby) {
  std::memset(moby->privateData, 0, sizeof(BarrageRocketPrivate));
  moby->unk70 = 0.0f;
  moby->state = 0;
  return MOBY_INIT_CREATED;
}

// Releases the looping parts a rocket may still hold, the flight sound and the trail, whichever
// way it ended. Both may be null.
void BarrageRocket_Destroy(Moby* moby) {
  BarrageRocketPrivate* r = Priv(moby);
  StopFlight(r);
  if (r->trail) FX_StopEffect(r->trail);
  r->trail = nullptr;
}

void BarrageRocket_TypeLoad(MobyType*) {
  FX_InitEffectType(32);
  s_flightSound = LOADER_FixupSound(BARRAGE_FLIGHT_SOUND);
  s_explosionSound = LOADER_FixupSound(BARRAGE_EXPLOSION_SOUND);
  FX_InitEffectType3(1);
  // Registered once and kept across later type loads. A failed registration leaves the id at -1,
  // so the next load tries again.
  if (s_smoke.id == uint32_t(-1)) {
    // Puts the texture slot into bits 16 to 26 of the key and keeps the rest: slot 5 gives
    // 0xA00570D9.
    const uint32_t key = (0xA00070D9u & ~0x07FF0000u) | ((uint32_t(TEXSIG_Slot(2)) << 16) & 0x07FF0000u);
    const int32_t id = FX_RegisterClassRec84(key);
    if (id >= 0) s_smoke = FX_ClassRef{uint32_t(id), 0};
  }
}

// Ages the rocket, then steers, moves and draws it. Steering comes before the move so that the
// step follows this frame's direction; scale and trail come last because they work on the new
// place.
void BarrageRocket_Update(Moby* moby, float) {
  BarrageRocketPrivate* r = Priv(moby);
  moby->unk70 += 1.0f;
  if (moby->unk70 > kLife) {
    // Running out of life deals no damage; the explosion is only heard and, in state 0, seen.
    Explode(moby, moby->state == 0);
    MOBY_DestroyMoby(moby, 1);
    return;
  }
  if (moby->state == 0) {
    BarrageRocket_Steer(moby);
    CollisionResult hit{};
    VEC3 contact{};
    // The firing hero's moby is left out of the collision test, or a rocket could burst on him at
    // launch.
    const Moby* ignore = r->owner ? r->owner->heroMoby : nullptr;
    if (BarrageRocket_Move(moby, &hit, &contact, &r->direction, ignore, r->speed)) {
      // The hit object is a moby only for this kind. Any other contact leaves struck null and
      // still sets off the explosion and the splash.
      Moby* struck = hit.kind == OBJ_KIND_MOBY ? static_cast<Moby*>(hit.object) : nullptr;
      if (struck && struck->type && struck->type->damage) {
        const VEC4 point{contact.x, contact.y, contact.z, 1.0f};
        const VEC4 dir{r->direction.x, r->direction.y, r->direction.z, 0.0f};
        // Direct hits use damage entries 231 to 234 and the splash 235 to 238, by level: level 2
        // takes 233 and 237.
        WEAPON_DamageVictim(struck, 231 + r->level, &point, &dir, moby, r->owner, BARRAGE_WEAPON, nullptr);
      }
      Explode(moby, true);
      // Move leaves the rocket at the start of its step on a contact, so the splash is centred
      // there, up to one step short of the contact point.
      const VEC3 at = Pos(moby);
      DAMAGE_ApplyInSphere(&at, 235 + r->level, moby, r->owner, BARRAGE_WEAPON, 0x129, 0x101, 0x36, kSplash);
      MOBY_DestroyMoby(moby, 1);
      return;
    }
  }
  BarrageRocket_ApplyScale(moby);
  BarrageRocket_EmitTrail(moby);
}

// Tests the step as a line before taking it, so a fast rocket cannot skip over something thin. The
// direction must have unit length, because distance and step are measured along it.
int32_t BarrageRocket_Move(Moby* rocket, CollisionResult* result, VEC3* contact, const VEC3* direction,
                           const Moby* ignore, float step) {
  result->kind = 0;
  const VEC3 from = Pos(rocket);
  float distance = 0.0f;
  if (COLL_LineQueryEx(&distance, result, &from, direction, kLineMask, 0, ignore, step) &&
      !(result->kind == OBJ_KIND_MOBY && (result->object == rocket || result->object == ignore))) {
    *contact = V3MulAdd(from, *direction, distance);
    return 1;
  }
  // A hit on the rocket itself or on the ignored moby ends up here; clearing the kind keeps the
  // caller from taking it for a contact.
  result->kind = 0;
  const VEC3 to = V3MulAdd(from, *direction, step);
  rocket->matrix.m[12] = to.x;
  rocket->matrix.m[13] = to.y;
  rocket->matrix.m[14] = to.z;
  return 0;
}

// Chooses the direction for the next step: toward the target, in a corkscrew once there is none
// and the first frames are over, or straight on. A dropped target is not replaced, since only
// Spawn assigns one.
void BarrageRocket_Steer(Moby* rocket) {
  BarrageRocketPrivate* r = Priv(rocket);
  if (r->target && (r->target->flags & MOBY_FLAG_DYING)) r->target = nullptr;
  // The flight direction in the rocket's own axes, straight forward unless the corkscrew leans it.
  VEC3 local{0.0f, 0.0f, 1.0f};
  if (r->target) {
    VEC4 ap;
    MOBY_GetAimPoint(r->target, &ap, 0, 0);
    const VEC3 d = V3Sub(VEC3{ap.x, ap.y, ap.z}, Pos(rocket));
    const float yawError = Wrap(std::atan2(d.x, d.z) - r->yaw);
    // The rocket has passed its target. It flies straight for this frame; the corkscrew branch can
    // only be taken from the next update.
    if (yawError > kHalfPi || yawError < -kHalfPi) {
      r->target = nullptr;
    } else {
      const float rate = BarrageRocket_TurnRate(r->level);
      // Turns by no more than the level's rate. An error of 1.0 at level 0 is closed in steps of
      // about 0.378, 0.378 and 0.244 if the bearing holds.
      r->yaw = Wrap(r->yaw + Clamp(yawError, rate));
      const float pitchError = Wrap(std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)) - r->pitch);
      r->pitch = Wrap(r->pitch + Clamp(pitchError, kPitchTurn * rate));
      MTX_FromYawPitch(&rocket->matrix, r->yaw, r->pitch);
    }
  } else if (rocket->unk70 > kStraightFrames) {
    // The roll shrinks with age: at age 18 half the life is left, so it is at most 0.5 radians.
    // Its size is random each frame, its sense fixed at launch.
    const float roll = (kLife - rocket->unk70) / kLife * (0.0f + WEAPON_Rand01() * 1.0f) * float(r->spinSign);
    MATRIX4 turn{}, out{};
    MTX_RotationZ(&turn, roll);
    turn.row[3] = VEC4{0.0f, 0.0f, 0.0f, 1.0f};
    const VEC4 position = rocket->matrix.row[3];
    // Multiplied from the left, the turn is about the rocket's own forward axis, so the heading
    // stays and only side and up rotate.
    MTX_Mul(&out, &turn, &rocket->matrix);
    rocket->matrix = out;
    rocket->matrix.row[3] = position;
    // Leans the path about 6.3 degrees toward the up row. As the roll carries that row round, the
    // path winds about the unchanged heading.
    local = VEC3{0.0f, 0.1f, 0.9f};
  }
  const MATRIX4& m = rocket->matrix;
  VEC3 d = V3Add(V3Add(V3Scale(WEAPON_Row(m, 0), local.x), V3Scale(WEAPON_Row(m, 1), local.y)),
                 V3Scale(WEAPON_Row(m, 2), local.z));
  // The matrix rows carry the drawing scale, so without this the rocket would cover more than its
  // speed in a step.
  if (V3LenSq(d) >= kZeroSq) d = WEAPON_UnitOrSelf(d);
  r->direction = d;
}

// Sets each row to length 2 whatever it was, so calling it every frame does not compound: a row of
// length 1 is doubled, one of length 2 is kept. Steer may rebuild the matrix, which is why Update
// repeats it. Near-zero rows are skipped to avoid dividing by zero.
void BarrageRocket_ApplyScale(Moby* rocket) {
  for (int row : {2, 0, 1}) {
    VEC4& v = rocket->matrix.row[row];
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (l2 < kZeroSq) continue;
    const float f = kScale / std::sqrt(l2);
    v.x *= f;
    v.y *= f;
    v.z *= f;
  }
}

// Extends the trail ribbon and puffs smoke behind the rocket. It relies on ApplyScale having run:
// the forward row is then 2 long, so the offsets of 0.6 below are 1.2 units.
void BarrageRocket_EmitTrail(Moby* rocket) {
  BarrageRocketPrivate* r = Priv(rocket);
  const MATRIX4& m = rocket->matrix;
  const VEC3 forward = WEAPON_UnitOrSelf(WEAPON_Row(m, 2));
  const MATRIX4 cam = WEAPON_CameraMatrix();
  const VEC3 hint = WEAPON_Row(cam, 2), fallback = WEAPON_Row(cam, 1);
  VEC3 o0, o1;
  VEC_MakeBasis(&o0, &o1, &forward, &hint, &fallback);
  const MATRIX3 basis = {{o0.x, o0.y, o0.z, o1.x, o1.y, o1.z, forward.x, forward.y, forward.z}};
  const VEC3 at = Pos(rocket);
  // The first segment has no earlier point and starts and ends at the rocket; later ones start
  // from the point kept by the last call.
  const VEC3 start = r->trail ? r->trailPoint : at;
  // The current handle goes in and the returned one replaces it; Destroy stops the effect through
  // it.
  r->trail = FX_SpawnEffectType3(1, &start, &at, &basis, r->trail);
  r->trailPoint = V3MulAdd(at, WEAPON_Row(m, 2), 0.6f);
  if (s_smoke.id == uint32_t(-1)) return;
  MATRIX4 frame{};
  frame.row[0] = m.row[0];
  // The smoke frame's second axis points backward along the flight and its third is the rocket's
  // up, with the origin behind the tail.
  frame.row[1] = VEC4{-m.row[2].x, -m.row[2].y, -m.row[2].z, 0.0f};
  frame.row[2] = m.row[1];
  const VEC3 exhaust = V3MulAdd(at, WEAPON_Row(m, 2), -0.6f);
  frame.row[3] = VEC4{exhaust.x, exhaust.y, exhaust.z, 1.0f};
  const FX_EmitSource source = {&frame, 0.3926991f, &kSmoke};
  FX_EmitFromDesc(&s_smoke, &source, 6, -0.6f, 0.3f);
}

const MobyClass BarrageRocket_Class = {.name = "BarrageRocket",
                                       .init = BarrageRocket_Init,
                                       .destroy = BarrageRocket_Destroy,
                                       .update = BarrageRocket_Update,
                                       .privateSize = sizeof(BarrageRocketPrivate),
                                       .typeLoad = BarrageRocket_TypeLoad};
