// Camera shake: one damped spring per axis pulls a position offset back to zero; impulses, kicks
// from a point (falling off with the camera's distance) and lasting shake sources add to its
// velocity. Each frame, after the camera modes have made the view camera, the spring is stepped
// and the offset added to the view camera's position, so no camera mode's own matrix is touched.
// Distances are compared squared: callers pass squared radii.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct ShakeSource {
  VEC3 centre;
  float innerSq;  // full strength within
  float outerSq;  // nothing at or beyond
  float minStrength;
  float maxStrength;
  float life;      // 1 when added, falls to 0
  float lifeStep;  // -(1/30) / duration
};
static_assert(sizeof(ShakeSource) == 36);

enum { CAM_SHAKE_SOURCES = 8 };

struct CameraShake {
  VEC3 offset;
  VEC3 velocity;
  float spring[4];  // (x, v) -> (m0 x + m1 v, m2 x + m3 v)
  ShakeSource sources[CAM_SHAKE_SOURCES];
  int32_t count;
};

void CAM_ShakeInit();
void CAM_ShakeBootReset();
void CAM_ShakeReset();
void CAM_ShakeSetSpring();
void CAM_ShakeUpdate();
void CAM_ShakeUpdateSources();
void CAM_ShakeAddImpulse(const VEC3* impulse);
void CAM_ShakeFromPoint(const VEC3* point, float innerSq, float outerSq, float push, float minStrength,
                        float maxStrength);
void CAM_ShakeAddSource(const VEC3* centre, float innerSq, float outerSq, float push, float minStrength,
                        float maxStrength, float duration);
void CAM_ShakeInitSource(ShakeSource* source, const VEC3* centre, float innerSq, float outerSq, float minStrength,
                         float maxStrength, float duration);
// The shake's state, for tests and the launcher's views of it.
const CameraShake* CAM_GetShake();
