// A camera volume: while the hero stands in its area it asks the follow camera for the look
// height, distance, height, yaw and pitch it has switched on, at its own owner priority, and it
// switches another volume (its parent) off for that time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"

// Level data: "TriggerLink area; Toggle lazy; u8 pad[3]; f32 lookHeight; ... u32 pad2[3];" (64 bytes).
struct SetCameraPvars {
  TriggerLink area;
  Toggle lazy;  // snap the parameters instead of easing them
  uint8_t pad[3];
  float lookHeight;
  float camDist;
  float height;
  float elevation;
  float azimuth;
  MobyLink parent;  // another SetCamera, switched off while this one is active; null otherwise
  Toggle useAzimuth;
  Toggle useLookHeight;
  Toggle useCamDist;
  Toggle useHeight;
  Toggle useElevation;
  Toggle enabled;
  Toggle singleUse;
  Toggle entered;
  float speed;  // easing rate; 0 or less snaps
  uint32_t priority;
  float restoreSpeed;
  uint32_t pad2[3];
};
static_assert(sizeof(SetCameraPvars) == 64);
static_assert(offsetof(SetCameraPvars, parent) == 28 && offsetof(SetCameraPvars, useAzimuth) == 32);
static_assert(offsetof(SetCameraPvars, enabled) == 37 && offsetof(SetCameraPvars, speed) == 40);
static_assert(offsetof(SetCameraPvars, priority) == 44);

enum : uint8_t { SETCAMERA_INACTIVE = 0, SETCAMERA_ACTIVE = 1 };

extern const MobyClass SetCamera_Class;

int32_t SetCamera_Init(Moby* volume);
void SetCamera_Update(Moby* volume, float dt);
