/*
 * Checks a slide's level data once and derives its direction and camera azimuth, then watches for
 * the hero. Init refuses a slide that lacks a path, path distances or a detect area, so Update can
 * use the area without testing it. It also moves the slide's kind out of state, because Update
 * works only in state 0. The ride's sound and particle class are globals shared by the slides.
 */
#include "MOBYS/SlideController/SlideController.h"

#include <cmath>

#include "CORE/Player/path_ride.h"
#include "CORE/Player/player.h"
#include "CORE/hero_target.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/trigger.h"
#include "MOBYS/cut_view.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kPath = "MOBYS/SlideController/SlideController";
constexpr float kPi = 3.14159265f, kTwoPi = 6.28318531f;
constexpr int32_t kTrailTextureSlot = 46;
constexpr uint32_t kTrailKeyBits = 0xC00010C1u;
constexpr Signature kKind1Sound = 0x56A4062E, kKind2Sound = 0x27D0AB9E;

SlideControllerPvars* Pv(Moby* m) { return static_cast<SlideControllerPvars*>(m->pvars); }
void Nothing(Moby*) {}
const float kNoShares[11] = {};

int32_t Refuse(Moby* m, int line, const char* format) {
  ERR_SetContext(ERR_WARNING, "SlideController_Init", kPath, line, "");
  ERR_Report(format, BOG_SignatureName(m->uid));
  return MOBY_INIT_FAILED;
}

}  // namespace

const MobyClass SlideController_Class = {
    "SlideController", SlideController_Init, Nothing, SlideController_Update, nullptr,
    "VEC4 initDir; TriggerLink detectArea; CurveLink path; f32 azimuth; f32 camDist; f32 camHeight; f32 camOfsY; f32 "
    "slideSp;",
    sizeof(SlideControllerPvars), 0, nullptr, nullptr, nullptr, nullptr, nullptr, kNoShares, kNoShares, 0, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int32_t SlideController_Init(Moby* m) {
  SlideControllerPvars* p = Pv(m);
  // The links are fixed first, because the checks below read them as pointers.
  MOBY_FixCurveLink(&p->path);
  MOBY_FixTriggerLink(&p->detectArea);
  const BogCurve* path = static_cast<const BogCurve*>(p->path);
  if (!path) return Refuse(m, __LINE__, "*WARNING: Slide with no path: %s.  deleting...");
  if (!path->extra) return Refuse(m, __LINE__, "*WARNING: Slide path is not exporting distances: %s. deleting...");
  if (!p->detectArea) return Refuse(m, __LINE__, "*WARNING: Slide with no detect area: %s.  deleting...");

  // A path of one point has no first segment: its direction stays zero.
  VEC3 dir{0.0f, 0.0f, 0.0f};
  if (path->pointCount >= 2 && path->points)
    dir = VEC3{path->points[1].x - path->points[0].x, 0.0f, path->points[1].z - path->points[0].z};
  dir = CUT_NormaliseGuarded(dir);
  p->initDir = VEC4{dir.x, dir.y, dir.z, 0.0f};

  // The added pi turns the heading around, and the steps below bring it back into -pi to pi. A
  // heading of pi/2 becomes 3 pi/2, then -pi/2.
  float a = std::atan2(m->matrix.m[10], m->matrix.m[8]) + kPi;
  a = std::fmod(a, kTwoPi);
  if (a >= kPi)
    a -= kTwoPi;
  else if (a < -kPi)
    a += kTwoPi;
  p->azimuth = a;

  // The kind must be saved before state is cleared.
  m->unk46 = m->state;
  m->state = 0;
  if (m->unk46 == 1) {
    // Registered by the first slide of kind 1 and reused by later ones.
    if (SLIDE_RideParticleClass == -1)
      SLIDE_RideParticleClass = FX_RegisterClassRec76(FX_LevelTexture(kTrailTextureSlot) << 16 | kTrailKeyBits);
    SLIDE_RideSound = LOADER_FixupSound(kKind1Sound);
  } else if (m->unk46 == 2) {
    SLIDE_RideSound = LOADER_FixupSound(kKind2Sound);
  }
  return MOBY_INIT_CREATED;
}

void SlideController_Update(Moby* m, float) {
  if (m->state != 0) return;
  const VEC3 hero = HERO_GetPoint();
  // Set again on each update while the hero is inside; leaving the area clears nothing here.
  if (TRIGGER_IsPointInside(Pv(m)->detectArea, &hero)) heroObject.slideMoby = m;
}
