#include "MOBYS/throw_aim.h"

#include <cmath>

#include "CORE/Player/player.h"
#include "ENGINE/moby.h"
#include "SHARED/matrix.h"

ThrowAimParams THROWAIM_Make(float gravity, float speed, uint8_t acceptSteep, uint8_t acceptFlagged) {
  ThrowAimParams t{};
  t.muzzle = VEC3{0.0f, 0.5f, 0.0f};
  t.dropFactor = 1.25f;
  t.gravity = gravity;
  t.speed = speed;
  t.minNormalY = 0.7f;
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

VEC3 THROWAIM_Split(const VEC3* start, const VEC3* aim, const VEC3* up, float* height, float* run) {
  VEC3 d = V3Sub(*aim, *start);
  *height = V3Dot(d, *up);
  d = V3Sub(d, V3Scale(*up, *height));
  const float sq = V3LenSq(d);
  if (sq < 0x1p-22f) {
    *run = 0.0f;
    return d;
  }
  *run = std::sqrt(sq);
  return V3Scale(d, 1.0f / *run);
}
