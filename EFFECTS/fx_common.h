// Small pieces every spawner of one-off particles and effect-list sprites shares: the fixed frame
// step, random values from the runtime generator, rotation steps and level texture slots.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "ENGINE/camera.h"
#include "ENGINE/sort.h"
#include "SHARED/maths.h"

constexpr float FX_FRAME = 0.033333335f;
constexpr float FX_PI = 3.14159265f;
constexpr float FX_TWO_PI = 6.28318531f;

// rand() x 2^-31: [0, 1).
inline float FX_Rand01() { return float(std::rand()) * 4.6566129e-10f; }
inline float FX_RandIn(float lo, float hi) { return lo + FX_Rand01() * (hi - lo); }
// [-pi, pi).
inline float FX_RandAngle() { return FX_Rand01() * FX_TWO_PI - FX_PI; }
// A whole number in [lo, hi): lo when they are equal.
inline int32_t FX_RandWhole(int32_t lo, int32_t hi) { return int32_t(FX_RandIn(float(lo), float(hi))); }

// A rotation kept as (sine, cosine), turned by a step kept the same way.
inline void FX_Turn(float* sine, float* cosine, float stepSin, float stepCos) {
  const float s = *sine * stepCos + *cosine * stepSin;
  const float c = *cosine * stepCos - *sine * stepSin;
  *sine = s;
  *cosine = c;
}

// A unit vector with z uniform in [-1, 1) and a uniform angle around it.
inline VEC3 FX_RandomUnit() {
  const float z = FX_RandIn(-1.0f, 1.0f);
  const float a = FX_RandAngle();
  const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  return VEC3{std::cos(a) * r, std::sin(a) * r, z};
}

// The level texture index of a level texture slot (2044, no texture, until the level resolves it).
inline uint32_t FX_LevelTexture(int32_t slot) {
  return slot < 0 ? uint32_t(TEXSIG_NONE) : uint32_t(TEXSIG_Slot(uint32_t(slot))) & 0x7FFu;
}

// The active camera's position while the camera has run, else the origin.
inline VEC3 FX_CameraPosition() {
  const MATRIX4* cam = CAM_GetViewCamera();
  return cam ? VEC3{cam->m[12], cam->m[13], cam->m[14]} : VEC3{0.0f, 0.0f, 0.0f};
}

inline uint32_t FX_Alpha(uint32_t colour) { return colour >> 24; }
inline uint32_t FX_WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00FFFFFFu) | (alpha & 0xFFu) << 24; }

// A point given in a frame (rows 0 to 2 its axes, row 3 its origin), in world space.
inline VEC3 FX_InFrame(const MATRIX4& m, const VEC3& p) {
  return VEC3{m.m[12] + p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8],
              m.m[13] + p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9],
              m.m[14] + p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10]};
}
