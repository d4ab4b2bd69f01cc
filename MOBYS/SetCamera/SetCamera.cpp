/*
 * Runs a camera volume as a two-state machine polled once per update. Init resolves the area and
 * parent links and refuses a volume without an area. Update tests the hero's position against that
 * area, flips the state, and on later updates hands the switched-on parameters to the follow
 * camera through Apply. Volumes affect each other through the parent's enabled byte, cleared on
 * entry and set again on exit.
 */
#include "MOBYS/SetCamera/SetCamera.h"

#include "CORE/hero_target.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/trigger.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kPath = "MOBYS/SetCamera/SetCamera";

SetCameraPvars* Pv(Moby* m) { return static_cast<SetCameraPvars*>(m->pvars); }
void Nothing(Moby*) {}
const float kNoShares[11] = {};

void SetParentEnabled(SetCameraPvars* p, uint8_t on) {
  if (p->parent) Pv(p->parent)->enabled = on;
}

void Apply(SetCameraPvars* p) {
  const int32_t owner = int32_t(p->priority);
  // A rate of 0 or less cannot ease, so it snaps like lazy does: speed 2.5 with lazy off gives the
  // linear spring at 2.5, otherwise the default spring at 1.
  const bool snap = p->lazy || p->speed <= 0.0f;
  const int32_t mode = snap ? CAM_SPRING_DEFAULT : CAM_SPRING_LINEAR;
  const float rate = snap ? 1.0f : p->speed;
  if (p->useLookHeight) CAM_SetFollowLookHeight(owner, mode, p->lookHeight, rate);
  if (p->useCamDist) CAM_SetFollowDistance(owner, mode, p->camDist, rate);
  if (p->useHeight) CAM_SetFollowHeight(owner, mode, p->height, rate);
  if (p->useAzimuth) {
    CAM_SetFollowFlag12();
    // Yaw ignores snap and eases linearly at a quarter of the speed: 2.0 turns at 0.5.
    CAM_SetFollowYawAngle(owner, CAM_SPRING_LINEAR, p->azimuth, 0.25f * p->speed);
    CAM_SetFollowOption8(0);
  }
  if (p->useElevation) CAM_SetFollowPitch(owner, mode, p->elevation, rate);
}

}  // namespace

// The string spells out SetCameraPvars in order, so change both together.
const MobyClass SetCamera_Class = {
    "SetCamera", SetCamera_Init, Nothing, SetCamera_Update, nullptr,
    "TriggerLink area; Toggle lazy; u8 pad[3]; f32 lookHeight; f32 camDist; f32 height; f32 elevation; f32 azimuth; "
    "MobyLink parent; Toggle useAzimuth; Toggle useLookHeight; Toggle useCamDist; Toggle useHeight; Toggle "
    "useElevation; Toggle enabled; Toggle singleUse; Toggle entered; f32 speed; u32 priority; f32 restoreSpeed; u32 "
    "pad2[3];",
    sizeof(SetCameraPvars), 0, nullptr, nullptr, nullptr, nullptr, nullptr, kNoShares, kNoShares, 0, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int32_t SetCamera_Init(Moby* m) {
  SetCameraPvars* p = Pv(m);
  MOBY_FixTriggerLink(&p->area);
  if (!p->area) {
    ERR_SetContext(ERR_WARNING, "SetCamera_Init", kPath, __LINE__, "");
    ERR_Report("Failed to create \"%s\", Needs an area trigger", BOG_SignatureName(m->uid));
    return MOBY_INIT_FAILED;
  }
  // The parent's enabled byte is written through the link: only another camera volume is one.
  MOBY_FixMobyLink(&p->parent);
  p->parent = MOBY_LinkedAs(p->parent, &SetCamera_Class);
  if (m->state == SETCAMERA_ACTIVE) {
    ERR_SetContext(ERR_WARNING, "SetCamera_Init", kPath, __LINE__, "");
    ERR_Report("The initial state for SetCamera Moby \"%s\" is SETCAMERA_ACTIVE. This will probably give undesired results",
               BOG_SignatureName(m->uid));
  }
  return MOBY_INIT_CREATED;
}

void SetCamera_Update(Moby* m, float) {
  SetCameraPvars* p = Pv(m);
  // An active volume that is disabled keeps its state and resumes from it once enabled.
  if (!p->enabled) return;
  const VEC3 hero = HERO_GetPoint();
  if (m->state == SETCAMERA_INACTIVE) {
    // Nothing here clears entered, so one entry uses up a single-use volume.
    if (p->singleUse && p->entered) return;
    if (TRIGGER_IsPointInside(p->area, &hero)) {
      SetParentEnabled(p, 0);
      m->state = SETCAMERA_ACTIVE;
      p->entered = 1;
    }
    return;
  }
  if (m->state != SETCAMERA_ACTIVE) return;
  if (!TRIGGER_IsPointInside(p->area, &hero)) {
    m->state = SETCAMERA_INACTIVE;
    SetParentEnabled(p, 1);
  }
  // Entry returned earlier, so the first request comes one update later.
  Apply(p);
}
