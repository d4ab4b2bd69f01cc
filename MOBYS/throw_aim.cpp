/*
 * Computes where a throw starts, its direction and speed, and the thrown moby's matrix and tumble.
 * THROWAIM_Solve builds on THROWAIM_Split, and its direction has the form THROWAIM_Matrix takes
 * for row 2. Nothing is kept between calls except the std::rand sequence that the two tumble
 * functions draw from.
 */
#include "MOBYS/throw_aim.h"

#include <cmath>
#include <cstdlib>

#include "CORE/Player/player.h"
#include "ENGINE/moby.h"
#include "SHARED/matrix.h"

namespace {
constexpr float kTiny = 0x1p-22f;
constexpr float kWallBackOff = 0.02f;
constexpr float kPi = 3.14159265f;
float Rand01() { return float(std::rand() & 0x7FFFFFFF) * 0x1p-31f; }
}  // namespace

ThrowAimParams THROWAIM_Make(float gravity, float speed, uint8_t acceptSteep, uint8_t acceptFlagged) {
  ThrowAimParams t{};
  t.muzzle = VEC3{0.0f, 0.5f, 0.0f};
  t.dropFactor = 1.25f;
  t.gravity = gravity;
  t.speed = speed;
  t.minNormalY = 0.7f;
  // Cosine and sine of one angle, so the pair has unit length: 0.9921567^2 + 0.125^2 = 1.
  t.downCos = 0.9921567f;
  t.downSin = -0.125f;
  t.acceptPlain = acceptSteep;
  t.acceptFlagged = acceptFlagged;
  return t;
}

VEC3 THROWAIM_Start(const Moby* glove, const Player* hero, const VEC3* release, float backOff, float raise) {
  if (hero->weaponWallContact) return V3Add(hero->weaponWallPoint, V3Scale(hero->weaponWallNormal, backOff));
  VEC3 start;
  MTX_TransformPoint(&start, &glove->matrix, release);
  if (hero->state == 1) start.y += raise;
  return start;
}

VEC3 THROWAIM_Start(const Player* owner, const VEC3& releasePoint) {
  // A null owner is allowed here and gives the release point; the glove overload needs a hero.
  if (owner && owner->weaponWallContact)
    return V3Add(owner->weaponWallPoint, V3Scale(owner->weaponWallNormal, kWallBackOff));
  return releasePoint;
}

VEC3 THROWAIM_Split(const VEC3* start, const VEC3* aim, const VEC3* up, float* height, float* run) {
  VEC3 d = V3Sub(*aim, *start);
  *height = V3Dot(d, *up);
  // Taking the up part out leaves the horizontal rest, which holds only for a unit up. With up (0,
  // 1, 0) and d (3, -2, 4) the height is -2, the run 5 and the direction (0.6, 0, 0.8).
  d = V3Sub(d, V3Scale(*up, *height));
  const float sq = V3LenSq(d);
  if (sq < kTiny) {
    *run = 0.0f;
    return d;
  }
  *run = std::sqrt(sq);
  return V3Scale(d, 1.0f / *run);
}

void THROWAIM_Solve(const VEC3& start, const VEC3& aim, const VEC3& up, float fallFactor, float gravity,
                    float levelSpeed, VEC3* direction, float* speed) {
  float h = 0.0f, run = 0.0f;
  *direction = THROWAIM_Split(&start, &aim, &up, &h, &run);
  *speed = h < 0.0f ? run / std::sqrt(-fallFactor * h / gravity) : levelSpeed;
}

VEC3 THROWAIM_RandomAxis() {
  const float z = float(std::rand() & 0x7FFFFFFF) * 0x1p-30f - 1.0f;
  const float a = Rand01() * 2.0f * kPi - kPi;
  // Radius of the unit sphere's circle at height z: z = 0.6 gives r = 0.8.
  const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  return VEC3{std::cos(a) * r, std::sin(a) * r, z};
}

float THROWAIM_RandomSpin() { return 0.1047198f + Rand01() * (0.2094395f - 0.1047198f); }

MATRIX4 THROWAIM_Matrix(const VEC3& direction, const VEC3& up, const VEC3& start) {
  MATRIX4 m{};
  // The order of both cross products fixes the handedness: up (0, 1, 0) and direction (0, 0, 1)
  // give side (1, 0, 0) and r1 (0, 1, 0).
  VEC3 side = V3Cross(up, direction);
  if (V3LenSq(side) >= kTiny) side = V3Scale(side, 1.0f / std::sqrt(V3LenSq(side)));
  const VEC3 r1 = V3Cross(direction, side);
  m.row[0] = VEC4{side.x, side.y, side.z, 0.0f};
  m.row[1] = VEC4{r1.x, r1.y, r1.z, 0.0f};
  m.row[2] = VEC4{direction.x, direction.y, direction.z, 0.0f};
  m.row[3] = VEC4{start.x, start.y, start.z, 1.0f};
  return m;
}
