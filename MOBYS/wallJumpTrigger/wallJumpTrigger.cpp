/*
 * Runs a two-state trigger that steers the follow camera. Init resolves the volume link and works
 * out the yaw; Update then tests the hero against that volume, keeps the exit timer and, while
 * active, sends its camera requests again on each call. State lives in the moby's state byte and
 * its pvars, so instances do not affect one another.
 */
#include "MOBYS/wallJumpTrigger/wallJumpTrigger.h"

#include <cmath>

#include "CORE/Player/player.h"
#include "CORE/hero_target.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/trigger.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;
// Half a frame, so one step of the timer already takes it below zero: 0.0167 - 0.0333 = -0.0167.
// With a full frame or more the camera would be held for further frames.
constexpr float kExitDelay = 0.5f * kFrame;
constexpr int32_t kOwner = 100;
// Easing rates per second; 0 snaps.
constexpr float kDistanceRate = 0.0f, kHeightRate = 0.0f, kLookRate = 0.0f, kYawRate = 1.5707964f;

wallJumpTriggerPvars* Pv(Moby* m) { return static_cast<wallJumpTriggerPvars*>(m->pvars); }
void Nothing(Moby*) {}
const float kNoShares[11] = {};

using Setter = void (*)(int32_t, int32_t, float, float);
// A linear request takes its step per frame, so the yaw rate becomes 1.5707964 / 30 = 0.0524.
void Ask(Setter set, float value, float rate) {
  if (rate == 0.0f)
    set(kOwner, CAM_SPRING_DEFAULT, value, 1.0f);
  else
    set(kOwner, CAM_SPRING_LINEAR, value, rate * kFrame);
}

}  // namespace

const MobyClass wallJumpTrigger_Class = {
    "wallJumpTrigger", wallJumpTrigger_Init, Nothing, wallJumpTrigger_Update, nullptr,
    "TriggerLink volume; f32 camDist; f32 camHeight; f32 camLookUp; f32 camAzimuth; f32 exitStateDelay; u32 pad[2];",
    sizeof(wallJumpTriggerPvars), 0, nullptr, nullptr, nullptr, nullptr, nullptr, kNoShares, kNoShares, 0, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int32_t wallJumpTrigger_Init(Moby* m) {
  wallJumpTriggerPvars* p = Pv(m);
  MOBY_FixTriggerLink(&p->volume);
  // Update hands the volume on without testing it, so an instance without one is turned down here.
  if (!p->volume) {
    ERR_SetContext(ERR_WARNING, "wallJumpTrigger_Init", "MOBYS/wallJumpTrigger/wallJumpTrigger", __LINE__, "");
    ERR_Report("*WARNING: wallJumpTrigger with no trigger link: %s.  deleting...", BOG_SignatureName(m->uid));
    return MOBY_INIT_FAILED;
  }
  // The yaw of the negated matrix row 2, replacing whatever the level data held. An unrotated
  // placement has m[8] = 0 and m[10] = 1, which gives about -1.5708.
  p->camAzimuth = std::atan2(-m->matrix.m[10], -m->matrix.m[8]);
  return MOBY_INIT_CREATED;
}

void wallJumpTrigger_Update(Moby* m, float) {
  wallJumpTriggerPvars* p = Pv(m);
  const VEC3 hero = HERO_GetPoint();
  const bool inside = TRIGGER_IsPointInside(p->volume, &hero) != 0;
  if (m->state == WALLJUMP_IDLE) {
    if (!inside) return;
    m->state = WALLJUMP_ACTIVE;
    p->exitStateDelay = kExitDelay;
  } else if (PLAYER_HeroInState58() || inside) {
    p->exitStateDelay = kExitDelay;
  } else {
    p->exitStateDelay -= kFrame;
    // Leaving returns before the requests below, so the frame that ends the trigger sends none.
    if (p->exitStateDelay < 0.0f) {
      m->state = WALLJUMP_IDLE;
      return;
    }
  }
  if (p->camDist > 0.0f) Ask(CAM_SetFollowDistance, p->camDist, kDistanceRate);
  if (p->camHeight > -10.0f) Ask(CAM_SetFollowHeight, p->camHeight, kHeightRate);
  if (p->camLookUp > -10.0f) Ask(CAM_SetFollowLookHeight, p->camLookUp, kLookRate);
  Ask(CAM_SetFollowYawAngle, p->camAzimuth, kYawRate);
  CAM_SetFollowOption4(0);
}
