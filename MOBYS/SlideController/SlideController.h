// Hands the hero a slide path: while the hero stands in its detect area it becomes the hero's
// path-ride moby, whose path, camera values and speed the hero's path-ride mode then reads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"
#include "SHARED/maths.h"

// Level data: "VEC4 initDir; TriggerLink detectArea; CurveLink path; ... f32 slideSp;" (44 bytes).
struct SlideControllerPvars {
  VEC4 initDir;  // written at Init: the xz direction of the path's first segment
  TriggerLink detectArea;
  CurveLink path;
  float azimuth;  // written at Init
  float camDist;
  float camHeight;
  float camOfsY;
  float slideSp;
};
static_assert(sizeof(SlideControllerPvars) == 44 && offsetof(SlideControllerPvars, azimuth) == 24);

extern const MobyClass SlideController_Class;

int32_t SlideController_Init(Moby* slide);
void SlideController_Update(Moby* slide, float dt);
