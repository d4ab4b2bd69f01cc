/*
 * Holds the single record that describes the hero as a target, and the springs behind the hero's
 * lean. Setters copy the publisher's values into the static record; the trigger test reads its
 * position, and damage is passed to the hook of the moby it names. The lean functions do not touch
 * that record: they work on a state and matrix given by the caller, which must be initialised once
 * before the per-frame update.
 */
#include "CORE/hero_target.h"

#include <cmath>
#include <cstring>

#include "ENGINE/moby.h"
#include "ENGINE/trigger.h"
#include "SHARED/matrix.h"

namespace {

// Starts with an identity frame, a direction along z and no moby, so damage returns -1 until a
// moby is set.
HeroTarget s_Target = {{0, 0, 0, 0}, {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}}, {0, 0, 1, 0}, 0, 0, 0, nullptr};

// Lean tuning: per-frame limits of the measured movement and the spring rate per second.
constexpr float kMaxSpeed = 1.0f;      // units per frame
constexpr float kMaxTurn = 0.35f;      // radians per frame
constexpr float kLeanRate = 12.0f;     // per second
constexpr float kFrame = 1.0f / 30.0f;

float Clamp(float v, float limit) { return v > limit ? limit : v < -limit ? -limit : v; }

float WrapAngle(float a) {
  if (a > MATH_PI) a -= 2.0f * MATH_PI;
  if (a < -MATH_PI) a += 2.0f * MATH_PI;
  return a;
}

// One exact frame of a critically damped spring of value x and speed v toward target.
void SpringStep(float* x, float* v, float target) {
  // k is 12 / 30 = 0.4 and d is about 0.67; v is in units per frame. From rest at 0 toward 0.2,
  // one step gives x of about 0.012 and v of about 0.021.
  const float k = kLeanRate * kFrame;
  const float d = std::exp(-kLeanRate * kFrame);
  float offset = *x - target;
  float u = (*v + offset * k) * d;
  float next = u + offset * d;
  *v = u - next * k;
  *x = next + target;
}

}  // namespace

void HERO_SetPosition(const VEC4* position) { s_Target.position = *position; }
void HERO_SetFrame(const float* frame16) { std::memcpy(s_Target.frame.m, frame16, sizeof(s_Target.frame.m)); }
void HERO_SetVelocity(const VEC4* direction, float value) {
  s_Target.direction = *direction;
  s_Target.directionValue = value;
}
void HERO_SetTargetKind(int32_t kind) { s_Target.kind = kind; }
void HERO_SetTargetScale(float scale) { s_Target.scale = scale; }
void HERO_SetMoby(Moby* moby) { s_Target.moby = moby; }
void HERO_GetPosition(VEC4* out) { *out = s_Target.position; }
// Gives the live record, not a copy: later setter calls show through the pointer.
HeroTarget* HERO_GetPositionPtr() { return &s_Target; }

// Leaves scale and moby as they were, so damage still reaches the published moby after a reset.
void HERO_ResetTargetRecord() {
  s_Target.position = VEC4{0, 0, 0, 0};
  std::memset(&s_Target.frame, 0, sizeof(s_Target.frame));
  s_Target.frame.m[0] = s_Target.frame.m[5] = s_Target.frame.m[10] = s_Target.frame.m[15] = 1.0f;
  s_Target.direction = VEC4{0, 0, 1, 0};
  s_Target.directionValue = 0.0f;
  s_Target.kind = 0;
}

int32_t HERO_IsInsideTrigger(const TriggerVolume* volume) {
  VEC3 p{s_Target.position.x, s_Target.position.y, s_Target.position.z};
  return TRIGGER_IsPointInside(volume, &p) ? 1 : 0;
}

int32_t HERO_ApplyDamage(int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction, Moby* source,
                         float amount, float height) {
  Moby* target = s_Target.moby;
  if (!target || !target->type || !target->type->damage) return -1;
  // Raises a copy, so the caller's contact point stays unchanged.
  VEC4 raised = *point;
  raised.y += height;
  return target->type->damage(target, kind, weapon, &raised, direction, source, amount);
}

void HERO_InitLeanSprings(HeroLeanSprings* lean, const MATRIX4* hero) {
  lean->x = hero->m[12];
  lean->z = hero->m[14];
  lean->heading = MATH_Atan2(hero->m[10], hero->m[8]);
  for (float& f : lean->springs) f = 0.0f;
}

// springs: [0, 1] forward speed and its rate, [2, 3] side speed, [4, 5] turn rate, [6, 7] the
// lean into the turn (forward speed x turn rate).
void HERO_UpdateLeanSprings(HeroLeanSprings* lean, const MATRIX4* hero) {
  float dx = hero->m[12] - lean->x;
  float dz = hero->m[14] - lean->z;
  float heading = MATH_Atan2(hero->m[10], hero->m[8]);
  float turn = Clamp(WrapAngle(heading - lean->heading), kMaxTurn);
  // Splits the movement since the last call along the matrix's third row (forward) and first row
  // (side).
  float forward = Clamp(dx * hero->m[8] + dz * hero->m[10], kMaxSpeed);
  float side = Clamp(dx * hero->m[0] + dz * hero->m[2], kMaxSpeed);
  float* s = lean->springs;
  SpringStep(&s[0], &s[1], forward);
  SpringStep(&s[2], &s[3], side);
  SpringStep(&s[4], &s[5], turn);
  // Uses the forward speed and turn rate just stepped above, so this spring has to come last.
  SpringStep(&s[6], &s[7], s[0] * s[4]);
  // Stores the real position, not the clamped movement: a jump of 5 units counts as 1 in this
  // frame and is not made up later.
  lean->x = hero->m[12];
  lean->z = hero->m[14];
  lean->heading = heading;
}
