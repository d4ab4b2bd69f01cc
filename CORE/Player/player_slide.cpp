// Slide (state 26): down a slide controller's path at its speed with its own camera framing, then
// a run-out a few units on before standing again.
#include <algorithm>
#include <cmath>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/path_ride.h"
#include "CORE/Player/player_modes.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/collision_result.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/SlideController/SlideController.h"
#include "SHARED/BOG/bog.h"

namespace {

// Keeps the running slide in the single s_slide, which the functions here share.
// SLIDE_CheckStart() stores the controller that entering and updating then read, so it has to
// succeed first. In subState 1 each update advances a distance along the path, turns it into a
// point and lets springs pull position and heading after it; in subState 2 the springs aim at a
// fixed end point and the world is collided with. Spring velocities carry over between passes, and
// the finished matrix goes to the moby last.
constexpr float kRunOut = 6.0f, kSettled = 0.01f, kMinDirSq = 0x1p-22f;
// The run-out meets the world as the hero on foot does: his sphere, 0.75 above his feet.
constexpr float kBodyLift = 0.75f, kBodyRadius = 0.4f;
constexpr uint16_t kBodyMask = 104;

SlideState s_slide;

SlideControllerPvars* Pv(Moby* m) { return static_cast<SlideControllerPvars*>(m->pvars); }
const BogCurve* Path(Moby* m) { return static_cast<const BogCurve*>(Pv(m)->path); }
// Copies no points: the result refers to the curve's own points and lengths, so it is valid only
// as long as the curve. The cast needs both point types to have the same layout.
MotionCurve CurveOf(const BogCurve* c) {
  return MotionCurve{reinterpret_cast<MotionCurvePoint*>(c->points),
                     const_cast<float*>(BOG_CurveLengths(c)), BOG_CurveTotal(c), c->pointCount};
}
VEC3 PointOf(const BogCurve* c, int32_t i) { return VEC3{c->points[i].x, c->points[i].y, c->points[i].z}; }

// Hands over the address of s_slide.sound, so that StopSound() can later find what is playing.
void PlayKept(Player* p, GDE_Sound* s) {
  if (s && p->heroMoby)
    MOBY_PlaySound(p->heroMoby, s, &s_slide.sound, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
}

void StartSound(Player* p) {
  CollisionResult ground{};
  if (p->heroMoby && MOBY_GetGroundInfo(nullptr, nullptr, &ground, p->heroMoby))
    PlayKept(p, MOBY_SurfaceSound(ground.surfaceType));
  // A missing controller counts as kind 0, which adds no ride sound to that of the surface.
  const int kind = s_slide.controller ? s_slide.controller->unk46 : 0;
  GDE_Sound* s = SLIDE_RideSound;
  if (kind == 1 && s && p->heroMoby)
    MOBY_PlaySound(p->heroMoby, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
  else if (kind == 2)
    PlayKept(p, s);
}

void StopSound() {
  if (s_slide.sound) {
    MOBY_StopSound(s_slide.sound);
    // Clearing the pointer makes a second call harmless: the run-out stops the sound, and leaving
    // the state calls this again.
    s_slide.sound = nullptr;
  }
}

void UpdateCamera() {
  SlideControllerPvars* v = Pv(s_slide.controller);
  CAM_SetOverride(0.0f, 0.0f);
  CAM_SetFollowLookHeight(10, 2, v->camOfsY, 1.0f);
  // A controller distance below 1 is raised to 1.
  CAM_SetFollowDistance(10, 2, std::fmax(1.0f, v->camDist), 1.0f);
  // A point's first value, where set, is the camera height from that point on.
  const float* values = BOG_CurvePointValues(Path(s_slide.controller), uint32_t(s_slide.segment));
  // Zero means no change. With a controller height of 1.5, the point values 0, 2.5, 0 give 1.5,
  // 2.5, 2.5.
  if (values && values[0] != 0.0f) s_slide.camHeight = values[0];
  CAM_SetFollowHeight(10, 2, s_slide.camHeight, 1.0f);
}

// Both phases use the same posVel, so the run-out begins with the speed gained on the path; its
// smaller k only pulls more softly.
void SpringTo(Player* p, const VEC3& target, float k) {
  VEC4& at = p->matrix.row[3];
  MOTION_Spring(&at.x, &s_slide.posVel.x, target.x, k, 0.2f, 0.4f);
  MOTION_Spring(&at.y, &s_slide.posVel.y, target.y, k, 0.2f, 0.4f);
  MOTION_Spring(&at.z, &s_slide.posVel.z, target.z, k, 0.2f, 0.4f);
}

// The heading springs toward its target, and the matrix stands along it.
void Steer(Player* p) {
  VEC4& h = p->heading.value;
  const VEC4& t = p->heading.target;
  MOTION_SpringClamped(&h.x, &p->heading.velocity.x, t.x, 0.1f, 0.2f, 0.4f);
  MOTION_SpringClamped(&h.y, &p->heading.velocity.y, t.y, 0.1f, 0.2f, 0.4f);
  MOTION_SpringClamped(&h.z, &p->heading.velocity.z, t.z, 0.1f, 0.2f, 0.4f);
  // The axes are sprung separately, which does not keep the length at 1, and the matrix rows below
  // need a unit vector.
  VEC3 f = V3Normalized(VEC3{h.x, h.y, h.z});
  h = VEC4{f.x, f.y, f.z, 0.0f};
  // For f = +z this gives r0 = +x and then r1 = +y. r1 needs no normalizing, as f and r0 are
  // perpendicular unit vectors.
  VEC3 r0 = V3Normalized(V3Cross(VEC3{0.0f, 1.0f, 0.0f}, f));
  VEC3 r1 = V3Cross(f, r0);
  p->matrix.row[0] = VEC4{r0.x, r0.y, r0.z, 0.0f};
  p->matrix.row[1] = VEC4{r1.x, r1.y, r1.z, 0.0f};
  p->matrix.row[2] = VEC4{f.x, f.y, f.z, 0.0f};
}

void Sparks(const Player* p, const VEC3& motion) {
  if (SLIDE_RideParticleClass < 0) return;
  // Sparks fly against the motion. Below a length of 2^-11 (about 0.0005) the motion gives no
  // usable direction, and the hero's own back is used.
  VEC3 back = V3LenSq(motion) < kMinDirSq ? VEC3{-p->matrix.row[2].x, -p->matrix.row[2].y, -p->matrix.row[2].z}
                                          : V3Normalized(V3Scale(motion, -1.0f));
  VEC3 side = V3Cross(VEC3{0.0f, 1.0f, 0.0f}, back);
  // Vertical motion is parallel to the up axis and makes the cross product vanish, so world x
  // stands in.
  side = V3LenSq(side) < kMinDirSq ? VEC3{1.0f, 0.0f, 0.0f} : V3Normalized(side);
  VEC3 up = V3Cross(back, side);
  FX_SpinQuadDesc d{};
  d.centre = VEC3{p->matrix.row[3].x, p->matrix.row[3].y, p->matrix.row[3].z};
  d.minLife = 6.0f, d.maxLife = 12.0f;
  d.minSpeed = 0.05f, d.maxSpeed = 0.12f;
  d.startSize = 0.08f, d.endSize = 0.02f;
  d.gravity = -0.01f;
  d.colour[0] = 0xFF40C0FFu, d.colour[1] = 0xFF2080FFu;
  d.horizontalDamping = d.verticalDamping = 0.95f;
  d.axes.row[0] = side, d.axes.row[1] = up, d.axes.row[2] = back;
  // Up to 30 degrees off the line of motion, half of them rising.
  d.coneCos = 0.8660254f;
  FX_EmitF(SLIDE_RideParticleClass, &d, 5, 0.0f, 0.0f);
}

void CopyToMoby(Player* p) {
  if (p->heroMoby) p->heroMoby->matrix = p->matrix;
}

// Carries the hero from where he stood to where the spring put him in steps of half his radius,
// pushing his sphere out of the world at each, so no step passes through or ends in a wall. The
// spring goes on from the motion he really made: held against a wall, the run-out settles.
void RunOutCollide(Player* p, const VEC3& from) {
  VEC4& at = p->matrix.row[3];
  const VEC3 motion = V3Sub(VEC3{at.x, at.y, at.z}, from);
  // Half the radius is 0.2, so a motion of 0.5 takes 3 steps. At least one step runs, which keeps
  // the division below defined and resolves the sphere even without motion.
  const int32_t n = std::max(1, int32_t(std::ceil(std::sqrt(V3LenSq(motion)) / (kBodyRadius * 0.5f))));
  const VEC3 step = V3Scale(motion, 1.0f / float(n));
  VEC3 centre{from.x, from.y + kBodyLift, from.z};
  for (int32_t k = 0; k < n; ++k) {
    // Goes on from the pushed-out centre, so the corrections of earlier steps are kept.
    centre = V3Add(centre, step);
    COLL_ResolveSphere(&centre, kBodyMask, 0, kBodyRadius);
  }
  at.x = centre.x, at.y = centre.y - kBodyLift, at.z = centre.z;
  s_slide.posVel = V3Sub(VEC3{at.x, at.y, at.z}, from);
}

}  // namespace

const SlideState& SLIDE_GetState() { return s_slide; }

void SLIDE_Init(Player*) {}
void SLIDE_LevelStart() {}

Moby* SLIDE_CheckStart(Player* p) {
  if (!(p->flags & PF_SLIDE)) {
    // Dropping the moby here keeps an old one from starting a slide once the permission returns.
    p->slideMoby = nullptr;
    return nullptr;
  }
  if (!p->slideMoby) return nullptr;
  p->requestedState = 26;
  s_slide.controller = p->slideMoby;
  s_slide.sound = nullptr;
  return p->slideMoby;
}

void SLIDE_EnterState(Player* p) {
  p->subState = 1;
  PLAYER_PlayAnim(p, 34, 0, 1, 0.4f, 0.0f);
  s_slide.segment = 0;
  s_slide.segmentDist = s_slide.segmentStart = s_slide.dist = 0.0f;
  s_slide.posVel = VEC3{0.0f, 0.0f, 0.0f};
  s_slide.camHeight = Pv(s_slide.controller)->camHeight;
  // Keeps the turning speed of the previous state out of the heading spring.
  p->heading.velocity = VEC4{0.0f, 0.0f, 0.0f, 0.0f};
  WEAPON_RequestSwitch(p, 1);
  StartSound(p);
}

void SLIDE_UpdateState(Player* p) {
  VEC4& at = p->matrix.row[3];
  if (p->subState == 1) {
    UpdateCamera();
    const VEC3 before{at.x, at.y, at.z};
    SlideControllerPvars* v = Pv(s_slide.controller);
    const BogCurve* path = Path(s_slide.controller);
    const MotionCurve curve = CurveOf(path);
    // The speed is in units per pass, not per second: 0.2 covers 10 units in 50 passes.
    s_slide.dist += v->slideSp;
    VEC3 target;
    int32_t code = MOTION_CurveEval(&target, &curve, &s_slide.segmentStart, &s_slide.segment, &s_slide.segmentDist,
                                    0, s_slide.dist);
    // The rest is measured from the start of the current segment, not from the hero. On a 20 unit
    // path with 5 unit segments the run-out begins on reaching the one that starts at 15.
    if (code == CURVE_END || curve.total - s_slide.segmentStart < kRunOut) {
      p->subState = 2;
      p->heading.target.y = 0.0f;
      const VEC3 last = PointOf(path, int32_t(path->pointCount) - 1);
      // Starts from where the hero is, which trails the path point because of the spring, and
      // takes only the height from the path's end.
      s_slide.endTarget = VEC3{at.x + p->heading.value.x * kRunOut, last.y, at.z + p->heading.value.z * kRunOut};
      StopSound();
    } else {
      SpringTo(p, target, 0.1f);
      const int32_t i = s_slide.segment;
      // At the last point next equals i, so d is zero and the check below keeps the old heading
      // target.
      const int32_t next = i + 1 < int32_t(path->pointCount) ? i + 1 : i;
      VEC3 d = code == CURVE_MOVED_BACK ? V3Sub(PointOf(path, i), PointOf(path, next))
                                        : V3Sub(PointOf(path, next), PointOf(path, i));
      if (V3LenSq(d) >= kMinDirSq) {
        d = V3Normalized(d);
        p->heading.target = VEC4{d.x, d.y, d.z, p->heading.target.w};
      }
      Steer(p);
      if (s_slide.controller->unk46 == 1) Sparks(p, V3Sub(VEC3{at.x, at.y, at.z}, before));
    }
  } else {
    const VEC3 from{at.x, at.y, at.z};
    SpringTo(p, s_slide.endTarget, 0.05f);
    RunOutCollide(p, from);
    Steer(p);
    const VEC3& w = s_slide.posVel;
    if (std::fabs(w.x) < kSettled && std::fabs(w.y) < kSettled && std::fabs(w.z) < kSettled) {
      p->requestedState = 0;
      PLAYER_PlayAnim(p, 0, 0, 1, 0.4f, 0.0f);
      // Value and target both take his height, so the ground height spring starts at rest.
      p->groundHeight.value = p->groundHeight.target = at.y;
      p->groundHeight.velocity = 0.0f;
    }
  }
  CopyToMoby(p);
}

void SLIDE_ExitState(Player*) { StopSound(); }
