// Zip line (state 25): the hero hooks onto a zip-line controller's cable, slides along it with
// rising speed and lets go near its end, falling on with the speed it had.
#include <cmath>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/player_modes.h"
#include "CORE/Player/weapon_select.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/signature.h"

namespace {

// Carries the hero along a cable in steps: ease to the hang point, slide while the grab animation
// ends, then slide on until the release. ZIPLINE_FindController or ZIPLINE_Take must first store
// the controller in s_zip, which the other functions share. ZIPLINE_EnterState then records the
// start pose, and ZIPLINE_UpdateState advances the ride and mirrors its state into subState. The
// release only requests state 4; ZIPLINE_ExitState ends the sound and resets the ride.
constexpr float kAttachSteps = 15.0f, kHangBelow = 1.5f, kSnapTime = 0.46666667f;
constexpr float kAccel = 0.004f, kTopSpeed = 0.3f, kReleaseBeforeEnd = 2.0f, kCamRate = 0.15f;

ZipState s_zip;

ZipLinePvars* Pv(Moby* m) { return static_cast<ZipLinePvars*>(m->pvars); }
VEC3 Xyz(const VEC4& v) { return {v.x, v.y, v.z}; }

// The cable's start, less the hang below it.
VEC3 HangPoint(const ZipLinePvars* v) {
  const BogCurve* c = static_cast<const BogCurve*>(v->path);
  VEC3 p{0.0f, 0.0f, 0.0f};
  // Without a usable curve the origin is taken, still lowered by the hang of 1.5.
  if (c && c->points && c->pointCount) p = Xyz(c->points[0]);
  p.y -= kHangBelow;
  return p;
}

void UpdateCamera() {
  const ZipLinePvars* v = Pv(s_zip.controller);
  CAM_SetOverride(0.0f, 0.0f);
  CAM_SetFollowDistance(10, 0, v->camDistance, kCamRate);
  CAM_SetFollowHeight(10, 0, v->camHeight, kCamRate);
  CAM_SetFollowYawAngle(10, 0, v->camYaw, kCamRate);
  CAM_SetFollowLookHeight(10, 0, v->camLookHeight, kCamRate);
  CAM_SetFollowFactor(0.0f);
  CAM_SetFollowOption4(0);
  CAM_SetFollowOption8(0);
  CAM_SetFollowFlags012(0, 1, 1);
}

// Clearing the handle makes a second call harmless, as both the release and the exit action call
// this.
void StopSound() {
  if (s_zip.sound) {
    MOBY_StopSound(s_zip.sound);
    s_zip.sound = nullptr;
  }
}

void SlideStep(Player* p) {
  const ZipLinePvars* v = Pv(s_zip.controller);
  UpdateCamera();
  s_zip.speed = std::fmin(kTopSpeed, s_zip.speed + kAccel);
  VEC4& at = p->matrix.row[3];
  at.x += v->direction.x * s_zip.speed, at.y += v->direction.y * s_zip.speed, at.z += v->direction.z * s_zip.speed;
  // Distance is the sum of the speeds, which equals the way covered only when direction has length
  // 1.
  s_zip.travelled += s_zip.speed;
  // With a length of 10 the release comes once 8 is covered: at 0.004 more per step that is step
  // 63, at 8.064 covered and a speed of 0.252.
  if (s_zip.travelled >= v->length - kReleaseBeforeEnd) {
    StopSound();
    p->requestedState = 4;
    // The vertical part is dropped, so the fall starts level whatever the slope of the cable.
    p->velocity = VEC4{v->direction.x * s_zip.speed, 0.0f, v->direction.z * s_zip.speed, 0.0f};
    p->airPhase = 2;
    p->coyoteFrames = 0;
    p->speed.value = p->speed.target = s_zip.speed;
    p->speed.velocity = 0.0f;
  }
}

void Update(Player* p) {
  const ZipLinePvars* v = Pv(s_zip.controller);
  switch (s_zip.state) {
    case 1: {
      s_zip.attachSteps += 1.0f;
      // Progress runs over 15 steps and is smoothed by 3g^2 - 2g^3: after 3 steps g is 0.2 and e
      // is 0.104. Heading and position are blended from the stored start, not from the last step,
      // so no error builds up.
      const float g = std::fmin(1.0f, s_zip.attachSteps / kAttachSteps);
      const float e = g <= 0.0001f ? 0.0f : g >= 0.999f ? 1.0f : 3.0f * g * g - 2.0f * g * g * g;
      const VEC3 hang = HangPoint(v);
      VEC4& h = p->heading.value;
      const VEC4& h0 = s_zip.startHeading;
      h.x = h0.x + (v->facing.x - h0.x) * e, h.y = h0.y + (v->facing.y - h0.y) * e;
      h.z = h0.z + (v->facing.z - h0.z) * e;
      VEC4& at = p->matrix.row[3];
      const VEC4& a0 = s_zip.startPos;
      at.x = a0.x + (hang.x - a0.x) * e, at.y = a0.y + (hang.y - a0.y) * e, at.z = a0.z + (hang.z - a0.z) * e;
      UpdateCamera();
      // The animation time, not the 15 steps, ends the approach. The exact hang point and facing
      // are then set, and sliding begins with the next update.
      if (p->heroMoby && MOBY_GetAnimTime(p->heroMoby) > kSnapTime) {
        at = VEC4{hang.x, hang.y, hang.z, at.w};
        p->heading.value = v->facing;
        s_zip.state = 2;
        s_zip.speed = 0.0f;
      }
      return;
    }
    case 2:
      // Sliding already runs in state 2; state 3 differs only in the animation and sound that
      // ZIPLINE_UpdateState starts on the change.
      if (p->heroMoby && MOBY_IsAnimDone(p->heroMoby, 0)) s_zip.state = 3;
      SlideStep(p);
      return;
    case 3: SlideStep(p); return;
    default: return;
  }
}

}  // namespace

ZipState& ZIPLINE_State() { return s_zip; }

void ZIPLINE_Init(Player*) { s_zip.state = 0; }

// Looks in both grids for a mobile object of the controller type within a box of 2 to each side.
// The search stops at the first match, and a match that ZIPLINE_Take turns down gives false.
bool ZIPLINE_FindController(Player* p) {
  static const Signature kType = SIG_CalcCaseInsensitiveSignature("ZipLineController");
  if (!DynaGrid.built || !DynaGrid.candidates) return false;
  const VEC3 at = Xyz(p->matrix.row[3]);
  const VEC3 lo{at.x - 2.0f, at.y - 2.0f, at.z - 2.0f}, hi{at.x + 2.0f, at.y + 2.0f, at.z + 2.0f};
  Moby* found = nullptr;
  for (int g = 0; g < 2 && !found; ++g) {
    const uint32_t n =
        GRID_QueryBox(DynaGrid.candidates, DynaGrid.candidateCapacity, &DynaGrid.grids[g], &lo, &hi, 8191, 5168);
    for (uint32_t i = 0; i < n && !found; ++i) {
      const GridHandle* h = DynaGrid.candidates[i];
      // The kind is checked before the cast, since owner is a Moby only for that kind.
      Moby* m = h->kind == OBJ_KIND_MOBY ? static_cast<Moby*>(h->owner) : nullptr;
      if (m && m->type && m->type->name == kType && m->pvars) found = m;
    }
  }
  return found && ZIPLINE_Take(p, found);
}

// Only a controller facing the same way as the hero is taken; at a right angle the product is 0
// and it is refused. The pvars must not be null.
bool ZIPLINE_Take(Player* p, Moby* controller) {
  if (V3Dot(Xyz(Pv(controller)->facing), Xyz(p->matrix.row[2])) <= 0.0f) return false;
  s_zip.controller = controller;
  return true;
}

void ZIPLINE_EnterState(Player* p) {
  // Both states start at 1, so the first update sees no change and plays nothing extra.
  p->subState = 1;
  s_zip.state = 1;
  if (p->heroMoby) MOBY_BlendMobyAnim(p->heroMoby, 32, 0, 1, 0.2f, 0.0f);
  p->currentAnim = 32;
  GDE_Sound* s = heroSounds[1];
  if (s && p->heroMoby)
    MOBY_PlaySound(p->heroMoby, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
  s_zip.attachSteps = s_zip.travelled = s_zip.speed = 0.0f;
  s_zip.startHeading = p->heading.value;
  s_zip.startPos = p->matrix.row[3];
  s_zip.sound = nullptr;
  WEAPON_RequestSwitch(p, 1);
}

void ZIPLINE_UpdateState(Player* p) {
  if (!s_zip.controller) return;
  Update(p);
  if (s_zip.state != int32_t(p->subState)) {
    if (s_zip.state == 3) {
      if (p->heroMoby) MOBY_BlendMobyAnim(p->heroMoby, 33, 0, 1, 0.3f, 0.0f);
      p->currentAnim = 33;
      GDE_Sound* s = heroSounds[4];
      if (s && p->heroMoby)
        MOBY_PlaySound(p->heroMoby, s, &s_zip.sound, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
    }
    // Copying the state here makes the actions above run once per change.
    p->subState = uint16_t(s_zip.state);
  }
}

void ZIPLINE_ExitState(Player*) {
  StopSound();
  s_zip.state = 0;
}
