// Camera shake (see camera_shake.h).
#include "ENGINE/camera_shake.h"

#include <cstdlib>
#include <cstring>

#include "ENGINE/camera.h"
#include "SHARED/scalar.h"

namespace {

// Gathers every disturbance into the velocity held in g_shake, then turns that velocity into a
// camera offset once a frame. CAM_ShakeUpdate lets the live sources kick first, steps the spring
// next and moves the view camera last. It must follow CAM_Update, which copies the mode's camera
// afresh; otherwise the offsets would pile up in the position. The spring matrix has to be set, by
// CAM_ShakeReset or CAM_ShakeSetSpring, before the first step.
constexpr float kStep = 0.033333335f;
constexpr float kFrequency = 62.831852f;  // damped angular frequency: 10 oscillations a second
constexpr float kDamping = 20.0f;

CameraShake g_shake;

// Linear in the squared distance: with squared radii 4 and 36, q = 20 gives 0.5. Callers ask only
// between the radii, so the divisor is positive.
float Falloff(float q, float innerSq, float outerSq) { return 1.0f - (q - innerSq) / (outerSq - innerSq); }

// A random unit direction for one kick: one rand() and its minimal-standard successor.
VEC3 KickDirection() {
  float h = static_cast<float>(std::rand());
  VEC3 u;
  MATH_RandomUnitVector(&u, h, MATH_ParkMillerStep(h));
  return u;
}

VEC3 CameraPosition(const MATRIX4* camera) { return VEC3{camera->m[12], camera->m[13], camera->m[14]}; }

VEC3 PushVector(const VEC3& d, float q, float push) {
  // Too close to the source for a usable direction, so the push goes straight up.
  if (q < 1e-6f) return VEC3{0.0f, push, 0.0f};
  return V3Scale(d, push / std::sqrt(q));
}

}  // namespace

void CAM_ShakeInit() {}
void CAM_ShakeBootReset() { CAM_ShakeReset(); }

void CAM_ShakeReset() {
  g_shake.offset = VEC3{};
  g_shake.velocity = VEC3{};
  // A zero count is enough to retire the sources, since slots are overwritten when they are handed
  // out again.
  g_shake.count = 0;
  CAM_ShakeSetSpring();
}

// The matrix holds exactly one kStep, so CAM_ShakeUpdate advances the spring by a thirtieth of a
// second per call.
void CAM_ShakeSetSpring() { MATH_SpringMatrixUnderdamped(g_shake.spring, kFrequency, kDamping, kStep); }

const CameraShake* CAM_GetShake() { return &g_shake; }

void CAM_ShakeAddImpulse(const VEC3* impulse) { g_shake.velocity = V3Add(g_shake.velocity, *impulse); }

void CAM_ShakeFromPoint(const VEC3* point, float innerSq, float outerSq, float push, float minStrength,
                        float maxStrength) {
  const MATRIX4* camera = CAM_GetViewCamera();
  if (camera == nullptr) return;
  VEC3 d = V3Sub(CameraPosition(camera), *point);
  float q = V3LenSq(d);
  // Leaving here, before the first rand(), keeps an out-of-range kick from disturbing the random
  // sequence.
  if (!(q < outerSq)) return;
  float strength = minStrength + static_cast<float>(std::rand()) * MATH_RAND_UNIT * (maxStrength - minStrength);
  if (q > innerSq) {
    float f = Falloff(q, innerSq, outerSq);
    push *= f;
    strength *= f;
  }
  VEC3 p = PushVector(d, q, push);
  VEC3 u = KickDirection();
  g_shake.velocity = V3Add(g_shake.velocity, p);
  g_shake.velocity = V3MulAdd(g_shake.velocity, u, strength);
}

void CAM_ShakeAddSource(const VEC3* centre, float innerSq, float outerSq, float push, float minStrength,
                        float maxStrength, float duration) {
  const MATRIX4* camera = CAM_GetViewCamera();
  if (camera == nullptr) return;
  VEC3 d = V3Sub(CameraPosition(camera), *centre);
  float q = V3LenSq(d);
  // The push is given once, now; the source is registered below even when the camera is out of
  // range.
  if (q < outerSq) {
    if (q > innerSq) push *= Falloff(q, innerSq, outerSq);
    g_shake.velocity = V3Add(g_shake.velocity, PushVector(d, q, push));
  }
  int32_t slot;
  if (g_shake.count < CAM_SHAKE_SOURCES) {
    slot = g_shake.count++;
  } else {
    // With the table full, the source with the least life is replaced, the lowest slot winning a
    // tie.
    slot = 0;
    for (int32_t i = 1; i < CAM_SHAKE_SOURCES; ++i)
      if (g_shake.sources[i].life < g_shake.sources[slot].life) slot = i;
  }
  CAM_ShakeInitSource(&g_shake.sources[slot], centre, innerSq, outerSq, minStrength, maxStrength, duration);
}

void CAM_ShakeInitSource(ShakeSource* s, const VEC3* centre, float innerSq, float outerSq, float minStrength,
                         float maxStrength, float duration) {
  s->centre = *centre;
  s->innerSq = innerSq;
  s->outerSq = outerSq;
  s->minStrength = minStrength;
  s->maxStrength = maxStrength;
  s->life = 1.0f;
  // A duration of 2 gives a step of -1/60, so life lasts about 60 updates.
  s->lifeStep = -kStep / duration;
}

void CAM_ShakeUpdateSources() {
  const MATRIX4* camera = CAM_GetViewCamera();
  if (camera == nullptr) return;
  const VEC3 position = CameraPosition(camera);
  int32_t i = 0;
  while (i < g_shake.count) {
    ShakeSource& s = g_shake.sources[i];
    float w = s.life * s.life;
    VEC3 d = V3Sub(position, s.centre);
    float q = V3LenSq(d);
    if (q < s.outerSq) {
      float strength = w * s.minStrength +
                       static_cast<float>(std::rand()) * MATH_RAND_UNIT * w * (s.maxStrength - s.minStrength);
      if (q > s.innerSq) strength *= Falloff(q, s.innerSq, s.outerSq);
      VEC3 u = KickDirection();
      g_shake.velocity = V3MulAdd(g_shake.velocity, u, strength);
    }
    s.life = s.life + s.lifeStep;
    if (s.life <= 0.0f) {
      // The last source fills the gap and i stays put, so the moved source still gets its turn in
      // this pass.
      g_shake.sources[i] = g_shake.sources[g_shake.count - 1];
      g_shake.count -= 1;
    } else {
      ++i;
    }
  }
}

void CAM_ShakeUpdate() {
  CAM_ShakeUpdateSources();
  const float* m = g_shake.spring;
  for (int i = 0; i < 3; ++i) {
    float& x = (&g_shake.offset.x)[i];
    float& v = (&g_shake.velocity.x)[i];
    // Both results need the old x and v, so neither is stored until both are computed.
    float nx = m[0] * x + m[1] * v;
    float nv = m[2] * x + m[3] * v;
    x = nx;
    v = nv;
  }
  MATRIX4* camera = CAM_GetViewCamera();
  if (camera == nullptr) return;
  camera->m[12] += g_shake.offset.x;
  camera->m[13] += g_shake.offset.y;
  camera->m[14] += g_shake.offset.z;
}
