/*
 * Runs the hero's hookshot (state 37) and the launch (state 34), each as a small state machine
 * over the hero's subState. A throw starts in HOOKSHOT_Enter or, from another state, in
 * HOOKSHOT_StartRope; a pose hook on the held gadget then lengthens and draws the rope. The
 * throw's data sits in a block inside the Player, and its steps ask for a new phase through mode,
 * which HOOKSHOT_Update moves into subState at its end. The launch uses one static record and its
 * pending field the same way, and needs LAUNCH_PoseStep as well as LAUNCH_Update to get past its
 * first two phases.
 */
#include "CORE/Player/hookshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CORE/DynaGrid.h"
#include "CORE/Player/weapon.h"
#include "CORE/system_callbacks.h"
#include "EFFECTS/sprites.h"
#include "EFFECTS/streaks.h"
#include "ENGINE/camera.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "MOBYS/Gadwick.h"
#include "MOBYS/Tethershot/Tethershot.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/quat.h"

Signature HOOKSHOT_AnchorSignature = 0;
float (*HOOKSHOT_AnchorRange)(Moby* anchor) = NULLHOOK_HookshotAnchorRange;
void (*HOOKSHOT_AnchorUse)(Moby* anchor) = NULLHOOK_HookshotAnchorUse;

void HOOKSHOT_StaticInit() { HOOKSHOT_AnchorSignature = SIG_CalcCaseInsensitiveSignature("Hookshot"); }

namespace {

// Fills in the anchor signature during static initialization. Another source file's static
// initializer may run earlier and still read 0, so the signature should not be used before main.
struct Startup {
  Startup() { HOOKSHOT_StaticInit(); }
} s_startup;

// The search.
constexpr float kReach = 30.0f, kSideScale = 0.707106f, kUpScale = 0.7f;
constexpr float kCone = 0.707106f, kSteepness = 0.1f, kMinDistSq = 1e-4f;
constexpr int32_t kCandidates = 16;
constexpr uint16_t kSightMask = 0x868;
constexpr uint32_t kAnchorHidden = 0x400;
// The rope.
constexpr float kRopeFlight = 0.2f, kSegment = 0.4f, kPhaseStep = 0.3f, kToCamera = 0.3f;
constexpr int32_t kMaxSegments = 128;
constexpr uint32_t kGlowA = 0xFF30FFFFu, kGlowB = 0xFF00FF00u;
constexpr uint32_t kStreakA = 0x4000FF00u, kStreakFirst = 0x0000FF00u, kStreakB = 0xFF40FFFFu;
constexpr int32_t kSpriteTexture = 7, kStreakTexture = 52;
// The pull and the swing.
constexpr float kPullAnchorGap = 1.0f, kPullStop = 3.0f, kPullStep = 0.4f;
constexpr float kSwingPushScale = 0.1f, kFirstPush = 0.004f, kSwingGravity = 0.01f, kSwingDamping = 0.99f;
constexpr float kSteer = 0.006f, kPushBelow = 2.0f;
constexpr float kSwingLift = 0.1f, kSwingLiftMax = 0.2f, kSwingRunOut = 0.21f;
constexpr float kPullRunOut = 0.2f, kPullRunOutMax = 0.4f;
constexpr float kFloorClearance = 0.4f, kProbeLift = 0.75f;
constexpr float kGadgetAnimAt = 0.2f, kWindUpAt = 0.06666667f;
constexpr uint32_t kFire = 0x2000;
constexpr int32_t kTethershot = 16;
// Stands in subState while a rope thrown outside state 37 is still flying. It matches no case in
// HOOKSHOT_Update, so the first update after the catch only turns the hero and then takes over the
// mode that SetUpHang chose.
constexpr int16_t kInFlight = 999;
// The launch.
constexpr float kLaunchGravity = 0.006944445f, kBlend = 0.1f;
constexpr float kFallTarget = 0.04166667f, kFallK = 0.05f, kFallD = 0.2f, kFallMax = 1000.0f;
constexpr float kWallFacing = -0.866f, kSphereLift = 0.75f, kSphereRadius = 0.4f;
constexpr uint16_t kSweepMask = 104;
constexpr uint32_t kBlendStart = 40, kBlendFrames = 10;
constexpr Signature kSproutSig = 0xB90E7A60;

const VEC4 kWorldUp{0.0f, 1.0f, 0.0f, 0.0f};

VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }
VEC4 Xyzw(const VEC3& v, float w) { return VEC4{v.x, v.y, v.z, w}; }
VEC3 Pos(const Moby* m) { return Xyz(m->matrix.row[3]); }
VEC3 HeroPos(const Player* p) { return Xyz(p->matrix.row[3]); }
void SetHeroPos(Player* p, const VEC3& v) { p->matrix.row[3] = VEC4{v.x, v.y, v.z, 1.0f}; }

bool IsTethershot(const Moby* m) { return m && m->type && m->type->name == TETHERSHOT_SIG; }

// The anchor's pvars: the rope length at byte 20, the swing toggle at byte 29.
float RopeLength(const Moby* anchor, float otherwise) {
  // Without pvars the caller's own value comes back. SwingStep passes the current length, so its
  // spring then has nothing to pull towards and the rope keeps its length.
  if (!anchor->pvars) return otherwise;
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(anchor->pvars) + 20, sizeof v);
  return v;
}
bool IsSwing(const Moby* anchor) { return anchor->pvars && static_cast<const uint8_t*>(anchor->pvars)[29] != 0; }

// The horizontal direction to the anchor (unchanged when the anchor is straight above).
VEC3 FlatToward(const Player* p, const Moby* anchor) {
  VEC3 d = V3Sub(Pos(anchor), HeroPos(p));
  d.y = 0.0f;
  return V3Normalized(d);
}
void HeadToward(Player* p, const Moby* anchor) {
  const VEC3 d = FlatToward(p, anchor);
  // With the anchor straight above or below there is no horizontal direction, so the old heading
  // target stays instead of becoming a zero vector.
  if (V3LenSq(d) > 0.0f) p->heading.target = Xyzw(d, p->heading.target.w);
}

// The share of the pull path covered in a step, chosen so that the hero moves 0.4 units each time.
// An anchor 14 away gives a length of 13 after the gap of 1, so 10 units are travelled at a rate
// of 0.04: 25 steps, ending 4 from the anchor. A length of 3 or less is covered in a single step,
// which also avoids dividing by zero.
float PullRate(float length) { return length > kPullStop ? kPullStep / (length - kPullStop) : 1.0f; }

void RemoveRopeCallback(Player* p) {
  Moby* g = p->heldWeapon;
  // The hook is cleared only if it is this system's own, so a hook that other code put on the
  // gadget's mixer survives.
  if (g && g->mixer && g->mixer->postPoseHook == HOOKSHOT_RopeCallback) g->mixer->postPoseHook = nullptr;
}
void InstallRopeCallback(Player* p) {
  Moby* g = p->heldWeapon;
  if (!g || !g->mixer) return;
  g->mixer->postPoseHook = HOOKSHOT_RopeCallback;
  g->mixer->hookData = p;
}
void StartGadgetAnim(Player* p, HookshotBlock& h) {
  // Several paths ask for this animation, so the flag lets it start once. HOOKSHOT_Enter clears
  // the flag, and so does each phase change in HOOKSHOT_Update.
  if (h.gadgetAnimStarted) return;
  if (p->heldWeapon) Tethershot_StartAnim(p->heldWeapon);
  h.gadgetAnimStarted = 1;
}

// The rope's end of a throw from the air, or of state 37's first sub-mode: the pull or swing set
// up from where the hero is. From the air the swing gets no first push and the pull no wind-up.
void SetUpHang(Player* p, HookshotBlock& h, bool fromAir) {
  Moby* a = h.target;
  h.length = std::sqrt(V3LenSq(V3Sub(Pos(a), HeroPos(p))));
  if (IsSwing(a)) {
    h.mode = 4;
    const VEC3 d = FlatToward(p, a);
    // The swing starts at 0.1 units a step towards the anchor, whatever speed the hero had before.
    // From the ground, the first push then adds 0.004 a step until SwingStep ends it.
    h.swingVelocity = V3Scale(d, kSwingPushScale);
    if (!fromAir) {
      h.pushActive = 1;
      h.swingPush = V3Scale(d, kFirstPush);
    }
  } else {
    h.mode = fromAir ? 3 : 2;
    h.pullStart = p->matrix.row[3];
    h.length -= kPullAnchorGap;
  }
  h.lengthSpeed = 0.0f;
  h.pullProgress = 0.0f;
  h.pullRate = PullRate(h.length);
}

// Switching to another weapon counts as letting go, even with the button still held.
bool FireLetGo(const Player* p) { return !(p->padHeld & kFire) || p->weapon.current != kTethershot; }

void CommonRelease(Player* p) {
  p->hoverDelay = 10;
  p->doubleJumpWindow = 0;
  p->jumpLift = 0.0f;
  p->upSpring.target = kWorldUp;
  RemoveRopeCallback(p);
  if (p->heldWeapon) Tethershot_StartTimer(p->heldWeapon);
}

void SetRunOut(Player* p, float speed) {
  p->speed.value = p->speed.target = speed;
}

void FlyingStep(Player* p, HookshotBlock& h) {
  if (!h.gadgetAnimStarted && p->heroMoby && MOBY_GetAnimTime(p->heroMoby) >= kGadgetAnimAt) {
    StartGadgetAnim(p, h);
    InstallRopeCallback(p);
  }
  HeadToward(p, h.target);
  // The release is only remembered here. The throw still runs until the hero's animation ends or
  // the rope is fully out, and then returns to state 0 instead of hanging, even if the button was
  // pressed again meanwhile.
  if (FireLetGo(p)) h.released = 1;
  if (!PLAYER_IsAnimDone(p, 0) && h.ropeOut < 1.0f) return;
  HOOKSHOT_AnchorUse(h.target);
  if (h.released) {
    p->requestedState = 0;
    p->airPhase = 0;
    p->upSpring.target = kWorldUp;
    RemoveRopeCallback(p);
    if (p->heldWeapon) Tethershot_StartTimer(p->heldWeapon);
    return;
  }
  SetUpHang(p, h, false);
}

void PullStep(Player* p, HookshotBlock& h) {
  if (FireLetGo(p)) h.released = 1;
  Moby* a = h.target;
  HeadToward(p, a);
  const VEC3 toAnchor = V3Normalized(V3Sub(Pos(a), HeroPos(p)));
  if (V3LenSq(toAnchor) > 0.0f) p->upSpring.target = Xyzw(toAnchor, 0.0f);
  const VEC3 start = Xyz(h.pullStart);
  const float reach = h.length > kPullStop ? h.length - kPullStop : h.length;
  // The goal is worked out again from the anchor's present position in each step, while the start
  // stays fixed, so the path bends to follow a moving anchor.
  const VEC3 goal = V3MulAdd(start, V3Normalized(V3Sub(Pos(a), start)), reach);
  h.pullProgress = std::min(1.0f, h.pullProgress + h.pullRate);
  const VEC3 before = HeroPos(p);
  const VEC3 at = V3Add(start, V3Scale(V3Sub(goal, start), h.pullProgress));
  SetHeroPos(p, at);
  if (h.pullProgress < 1.0f && !h.released) return;
  const float scale = p->frameScale > 0.0f ? p->frameScale : 1.0f;
  const float moved = std::sqrt((at.x - before.x) * (at.x - before.x) + (at.z - before.z) * (at.z - before.z));
  p->airPhase = 1;
  p->velocity.y = at.y - before.y;
  // The hero keeps part of his last step's ground speed. A move of 0.3 at frame scale 1 gives 0.2
  // * 0.3 = 0.06, and the cap of 0.4 limits the result to 0.08. His vertical speed is simply the
  // height gained in that step.
  SetRunOut(p, kPullRunOut * std::min(moved / scale, kPullRunOutMax));
  p->requestedState = 64;
  CommonRelease(p);
}

// Onto the sphere of the rope's length round the anchor.
VEC3 OnRope(const VEC3& at, const VEC3& anchor, float length) {
  const VEC3 d = V3Sub(at, anchor);
  const float l2 = V3LenSq(d);
  // At the anchor itself there is no direction to scale, so the point is placed straight below at
  // the rope's length.
  if (l2 <= 0.0f) return V3Add(anchor, VEC3{0.0f, -length, 0.0f});
  return V3MulAdd(anchor, d, length / std::sqrt(l2));
}

void SwingStep(Player* p, HookshotBlock& h) {
  if (FireLetGo(p)) h.released = 1;
  if (h.released) {
    p->airPhase = 1;
    // Letting go adds a small hop, capped at 0.2: a rise of 0.05 becomes 0.15, and 0.18 becomes
    // 0.2. The ground speed is a fixed 0.21 however fast the swing was.
    p->velocity.y = std::min(h.swingVelocity.y + kSwingLift, kSwingLiftMax);
    SetRunOut(p, kSwingRunOut);
    p->requestedState = 64;
    CommonRelease(p);
    return;
  }
  Moby* a = h.target;
  const VEC3 anchor = Pos(a);
  const VEC3 toAnchor = V3Normalized(V3Sub(anchor, HeroPos(p)));
  if (V3LenSq(toAnchor) > 0.0f) p->upSpring.target = Xyzw(toAnchor, 0.0f);
  MOTION_Spring(&h.length, &h.lengthSpeed, RopeLength(a, h.length), 0.1f, 0.2f, 0.5f);
  // The position is put on the rope's sphere, moved by velocity and gravity, and put back on the
  // sphere. The new velocity is the difference between the two points on the sphere, so the part
  // of the motion that would stretch the rope drops out and gravity turns into swing. Moving by
  // the raw velocity alone would let speed build up along the rope.
  const VEC3 first = OnRope(HeroPos(p), anchor, h.length);
  VEC3 next = V3Add(first, h.swingVelocity);
  next.y -= kSwingGravity;
  next = OnRope(next, anchor, h.length);
  h.swingVelocity = V3Scale(V3Sub(next, first), kSwingDamping);
  // The first push ends once the swing turns back against it or the hero is less than 2 units
  // below the anchor. The stick steers only after that, since push and steering exclude each
  // other.
  if (h.pushActive && (V3Dot(h.swingPush, h.swingVelocity) < 0.0f || anchor.y - next.y < kPushBelow))
    h.pushActive = 0;
  h.swingVelocity = h.pushActive ? V3Add(h.swingVelocity, h.swingPush)
                                 : V3MulAdd(h.swingVelocity, Xyz(p->moveDir), kSteer);
  // The floor is looked for from above the higher of the two heights: the step may have taken the
  // feet below it. A floor less than the clearance below the feet lifts the hero.
  VEC3 probe{next.x, std::max(next.y, HeroPos(p).y), next.z};
  float drop = 0.0f;
  PLAYER_ProbeFloorAt(&drop, &probe, kProbeLift);
  const float floorY = probe.y - drop;
  // For a probe at height 5 and a drop of 4.8 the floor is at 0.2, so the feet are held at 0.6 or
  // higher. The lift comes after the velocity is computed, so it adds no upward speed of its own.
  // A drop of 1000 or more counts as no floor.
  if (drop < 1000.0f && next.y < floorY + kFloorClearance) next.y = floorY + kFloorClearance;
  SetHeroPos(p, next);
}

// Each axis springs on its own, so the vector's length drifts on the way and must be brought back
// to 1. If it passes through zero it is left as it is, because it then has no direction.
void SpringAxes(MotionVecSpring& s, float k, float d, float maxSpeed) {
  MOTION_Spring(&s.value.x, &s.velocity.x, s.target.x, k, d, maxSpeed);
  MOTION_Spring(&s.value.y, &s.velocity.y, s.target.y, k, d, maxSpeed);
  MOTION_Spring(&s.value.z, &s.velocity.z, s.target.z, k, d, maxSpeed);
  const VEC3 n = V3Normalized(Xyz(s.value));
  if (V3LenSq(n) > 0.0f) s.value = Xyzw(n, s.value.w);
}

void OrientStep(Player* p) {
  SpringAxes(p->heading, 0.02f, 0.2f, 10000.0f);
  SpringAxes(p->upSpring, 0.1f, 0.2f, 10000.0f);
  const VEC3 up = Xyz(p->upSpring.value), forward = Xyz(p->heading.value);
  VEC3 side = Xyz(p->matrix.row[0]);
  // Up and forward give a dependable side axis only while they are well apart. Near the parallel
  // case, as when hanging with the heading close to the rope's direction, the old side is kept and
  // moves 5% of the way towards the input frame in each step, which prevents a sudden spin.
  if (std::fabs(V3Dot(up, forward)) <= 0.8f) {
    side = V3Cross(up, forward);
  } else {
    side = V3Add(side, V3Scale(V3Sub(Xyz(p->inputFrame.row[0]), side), 0.05f));
  }
  side = V3Normalized(side);
  VEC3 f = V3Normalized(V3Cross(side, up));
  if (V3LenSq(f) <= 0.0f) return;  // side and up met: keep the last frame
  // Side is computed again from up and the corrected forward, so the three rows are perpendicular
  // and of unit length. Row 3, the position set by the pull or swing step, is not touched, and the
  // whole matrix then goes to the moby.
  side = V3Cross(up, f);
  p->matrix.row[0] = Xyzw(side, 0.0f);
  p->matrix.row[1] = Xyzw(up, 0.0f);
  p->matrix.row[2] = Xyzw(f, 0.0f);
  if (p->heroMoby) p->heroMoby->matrix = p->matrix;
}

void DrawRope(Player* p, HookshotBlock& h, Moby* gadget) {
  const VEC3 zero{0.0f, 0.0f, 0.0f};
  FX_SpawnCameraSprite(0, kGlowA, gadget, &zero, 0xFFFFFFFFu, kSpriteTexture, 1, 0, 0.35f, 0.0f, 1.0f);
  FX_SpawnCameraSprite(0, kGlowB, gadget, &zero, 0xFFFFFFFFu, kSpriteTexture, 1, 0, 0.2f, 0.0f, 1.0f);
  const float t = h.ropeOut;
  if (t <= 1e-4f) return;
  const VEC3 muzzle = Pos(gadget), anchor = Pos(h.target);
  // Eases the rope's end in and out: at t = 0.4 it has covered 0.48 - 0.128 = 0.352 of the way.
  // Close to 1 the anchor's exact position is used, so the tip sits on it.
  const float e = t >= 0.999f ? 1.0f : 3.0f * t * t - 2.0f * t * t * t;
  const VEC3 end = t >= 0.999f ? anchor : V3Add(muzzle, V3Scale(V3Sub(anchor, muzzle), e));
  if (V3LenSq(V3Sub(end, muzzle)) < 1e-8f) return;
  VEC3 points[2 * kMaxSegments];
  const int32_t n = HOOKSHOT_CutRope(points, kMaxSegments, muzzle, end, h.ropePhase);
  for (int32_t i = 0; i < n; ++i) {
    const VEC3& a = points[2 * i];
    const VEC3& b = points[2 * i + 1];
    const uint32_t c = i == 0 ? kStreakFirst : kStreakA;
    FX_SpawnStreak(0, &b, &a, nullptr, c, c, 0, 0, 0.12f, 1.0f, 1, kStreakTexture, 0, 0);
    FX_SpawnStreak(0, &b, &a, nullptr, kStreakB, kStreakB, 0, 0, 0.04f, 1.0f, 1, kStreakTexture, 0, 0);
  }
  VEC3 tip = n ? points[2 * n - 1] : muzzle;
  if (const MATRIX4* cam = CAM_GetViewCamera()) {
    const VEC3 toCam = V3Normalized(V3Sub(Xyz(cam->row[3]), tip));
    tip = V3MulAdd(tip, toCam, kToCamera);
  }
  FX_SpawnFadingSprite(0, &tip, &zero, kGlowA, kGlowA, nullptr, 1, kSpriteTexture, 0.0f, 0.3f, 0.1f, 0.0f, 0.0f);
  FX_SpawnFadingSprite(0, &tip, &zero, kGlowB, kGlowB, nullptr, 1, kSpriteTexture, 0.0f, 0.2f, 0.1f, 0.0f, 0.0f);
  // The joints move along the rope by 0.3 of a segment per drawing: 0.9 becomes 1.2 and wraps to
  // 0.2. One whole phase equals one segment, so the joints line up again across the wrap.
  h.ropePhase += kPhaseStep;
  if (h.ropePhase > 1.0f) h.ropePhase -= 1.0f;
}

// ---- The launch's own record ----------------------------------------------------------------
struct LaunchState {
  QUAT from, to;
  VEC3 joint;  // where pose joint 1 was when the animation ended
  // A displacement per step, not per second. In the goal blend and in flight its y counts upwards,
  // but in the fall of phase 6 it counts downwards and is subtracted from the height.
  VEC3 velocity;
  float springVelocity;
  float horizontalSpeed, verticalSpeed;  // nothing in this system sets them
  int32_t pending;
  uint32_t frames;
  const MATRIX4* target;
};
// There is one record for the whole program, so only one launch can run at a time. LAUNCH_Enter
// resets just pending and frames. The target is kept as a pointer, not a copy, so its matrix must
// stay alive for as long as it is set.
LaunchState s_launch{};

}  // namespace

// Views raw bytes inside the Player as the block, so that storage must be large enough and
// suitably aligned whenever HookshotBlock grows.
HookshotBlock& HOOKSHOT_Block(Player* p) { return *reinterpret_cast<HookshotBlock*>(p->hookshotBlock); }

// Writes a start and an end point for each piece, so points needs room for twice the capacity. A
// rope of 2.1 at phase 0.5 gives 5 pieces, with joints at 0.6, 1.0, 1.4 and 1.8 and the last end
// at 2.1. The last piece always ends exactly at the target and takes up the remainder, including
// everything beyond the capacity. A rope shorter than one segment gives 0.
int32_t HOOKSHOT_CutRope(VEC3* points, int32_t capacity, const VEC3& from, const VEC3& to, float phase) {
  const VEC3 d = V3Sub(to, from);
  const float length = std::sqrt(V3LenSq(d));
  const int32_t count = std::min(int32_t(length / kSegment), capacity);
  if (count <= 0) return 0;
  const VEC3 dir = V3Scale(d, 1.0f / length);
  VEC3 start = from;
  for (int32_t i = 0; i < count; ++i) {
    const VEC3 end = i == count - 1 ? to : V3MulAdd(from, dir, (1.0f + phase + float(i)) * kSegment);
    points[2 * i] = start;
    points[2 * i + 1] = end;
    start = end;
  }
  return count;
}

// The box query over both grids is only a coarse filter, and at most 16 visible anchors go on to
// the exact tests. With pickNearest 0 the first anchor that passes is returned, in grid order and
// not by distance; otherwise the nearest one wins.
Moby* HOOKSHOT_FindTarget(Player* p, int32_t pickNearest) {
  if (!DynaGrid.built || !DynaGrid.candidates) return nullptr;
  const MATRIX4& look = p->lookMatrix;
  const VEC3 origin = Xyz(look.row[3]), f = Xyz(look.row[2]);
  const VEC3 axis0 = Xyz(look.row[0]), axis1 = Xyz(look.row[1]);
  const VEC3 size{kReach * kSideScale, kReach * kUpScale, kReach};
  VEC3 lo, hi;
  GEOM_ObbExtentOnAxes(&lo, &hi, &origin, &size, &axis0, &axis1, &f);
  Moby* list[kCandidates];
  int32_t n = 0;
  uint32_t found = 0;
  for (int g = 0; g < 2; ++g)
    found += GRID_QueryBox(DynaGrid.candidates + found, DynaGrid.candidateCapacity - found, &DynaGrid.grids[g], &lo,
                           &hi, 0, 0);
  for (uint32_t i = 0; i < found && n < kCandidates; ++i) {
    const GridHandle* e = DynaGrid.candidates[i];
    if (e->kind != OBJ_KIND_MOBY) continue;
    Moby* m = static_cast<Moby*>(e->owner);
    if (m && m->type && m->type->name == HOOKSHOT_AnchorSignature && !(m->flags & kAnchorHidden)) list[n++] = m;
  }
  const Moby* eye = p->heldWeapon ? p->heldWeapon : p->heroMoby;
  // Sight is tested from the held weapon, or from the hero if there is none, while range and cone
  // are measured from the look matrix. An anchor in view can therefore still fail because
  // something stands in front of the weapon.
  const VEC3 sight = eye ? Pos(eye) : HeroPos(p);
  const float fLenSq = V3LenSq(f);
  Moby* best = nullptr;
  float bestSq = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    Moby* m = list[i];
    const VEC3 d = V3Sub(Pos(m), origin);
    const float h = f.x * d.x + f.z * d.z;
    const float distSq = V3LenSq(d), flatSq = d.x * d.x + d.z * d.z;
    if (h < 0.0f || distSq < kMinDistSq || distSq > HOOKSHOT_AnchorRange(m)) continue;
    // Drops anchors that are almost straight above or below: one 10 units higher must be at least
    // 1 unit away on the ground. It also keeps a zero flat distance out of the division that
    // follows.
    if (flatSq < (kSteepness * d.y) * (kSteepness * d.y)) continue;
    // The cone is 45 degrees to either side on the ground plane for a level look. The full length
    // of the look direction is in the divisor, so tilting the view narrows it: at 30 degrees of
    // pitch about 35 degrees remain.
    if (fLenSq < kMinDistSq || h / (std::sqrt(flatSq) * std::sqrt(fLenSq)) < kCone) continue;
    const VEC3 ray = V3Sub(Pos(m), sight);
    const float length = std::sqrt(V3LenSq(ray));
    if (length > 0.0f) {
      const VEC3 dir = V3Scale(ray, 1.0f / length);
      float hitAt = 0.0f;
      CollisionResult r{};
      if (COLL_LosQuery(&hitAt, &r, &sight, &dir, kSightMask, 0, 0, length) && hitAt > 0.0f) continue;
    }
    if (!pickNearest) return m;
    if (!best || distSq < bestSq) {
      best = m;
      bestSq = distSq;
    }
  }
  return best;
}

// Throws the rope without leaving the current state, and refuses while another is in flight. The
// anchor must not be null, since HOOKSHOT_RopeCallback does nothing without a target and the
// flight would never end.
bool HOOKSHOT_StartRope(Player* p, Moby* anchor) {
  if (p->subState == uint16_t(kInFlight)) return false;
  HookshotBlock& h = HOOKSHOT_Block(p);
  p->subState = uint16_t(kInFlight);
  p->prevSubState = kInFlight;
  StartGadgetAnim(p, h);
  InstallRopeCallback(p);
  h.ropeOut = h.ropePhase = 0.0f;
  h.target = anchor;
  return true;
}

void HOOKSHOT_Enter(Player* p, Moby* anchor) {
  HookshotBlock& h = HOOKSHOT_Block(p);
  if (PLAYER_PlayAnim(p, 57, 0, 1, kBlend, 0.0f)) PLAYER_SetAnimRate(p, 2.0f);
  h.target = anchor;
  h.gadgetAnimStarted = h.released = 0;
  p->subState = 1;
  p->prevSubState = 1;
  h.mode = 0;
  // A hook left from an earlier throw is removed so that no rope shows yet. FlyingStep installs it
  // again when the hero's animation reaches 0.2.
  if (Moby* g = p->heldWeapon; g && g->mixer) {
    if (g->mixer->postPoseHook == HOOKSHOT_RopeCallback) g->mixer->postPoseHook = nullptr;
    g->mixer->hookData = p;
  }
  h.ropeOut = h.ropePhase = 0.0f;
}

void HOOKSHOT_Update(Player* p) {
  HookshotBlock& h = HOOKSHOT_Block(p);
  if (!h.target) {
    h.target = HOOKSHOT_FindTarget(p, 0);
    if (!h.target) return;
  }
  if (p->rotorpack) Rotorpack_Retract(p->rotorpack);
  // Allows one rope drawing per update in state 37, because HOOKSHOT_RopeCallback may run more
  // than once between updates.
  h.ropeDrawn = 0;
  p->weapon.requestFlags[0] = 1;  // no weapon switch is taken in this step
  p->cameraBlendRate = (1.0f / 30.0f) / 0.5f;
  switch (p->subState) {
    case 1:
      FlyingStep(p, h);
      break;
    case 2:
      HeadToward(p, h.target);
      // The wind-up becomes the plain pull when its animation ends, but the pull itself already
      // starts once the animation time reaches about 0.067.
      if (PLAYER_IsAnimDone(p, 0)) h.mode = 3;
      if (p->heroMoby && MOBY_GetAnimTime(p->heroMoby) >= kWindUpAt) PullStep(p, h);
      break;
    case 3:
      PullStep(p, h);
      break;
    case 4:
      SwingStep(p, h);
      break;
    default:
      break;
  }
  OrientStep(p);
  // Phase changes wait until the step and the turning are done, so a new phase first acts in the
  // next update. Clearing mode afterwards keeps the change from being applied twice.
  if (h.mode != 0) {
    if (h.mode >= 2 && h.mode <= 4) PLAYER_PlayAnim(p, 59, 0, 1, kBlend, 0.0f);
    p->subState = uint16_t(h.mode);
    p->prevSubState = int16_t(h.mode);
    h.mode = 0;
    h.gadgetAnimStarted = 0;
  }
}

void HOOKSHOT_Exit(Player* p) {
  p->upSpring.target = kWorldUp;
  if (IsTethershot(p->heldWeapon)) {
    Tethershot_StartTimer(p->heldWeapon);
    RemoveRopeCallback(p);
  }
}

void HOOKSHOT_RopeCallback(Moby* gadget) {
  if (!gadget || !gadget->mixer || !IsTethershot(gadget)) return;
  Player* p = static_cast<Player*>(gadget->mixer->hookData);
  if (!p) return;
  HookshotBlock& h = HOOKSHOT_Block(p);
  if (!h.target || PLAYER_IsDying(p)) return;
  // The rope needs about five calls to reach the anchor, at 0.2 each.
  h.ropeOut = std::min(1.0f, h.ropeOut + kRopeFlight);
  if (p->state != 37 && p->subState == uint16_t(kInFlight)) {
    if (h.ropeOut < 1.0f) {
      const bool holding = p->heldWeapon && (p->flags & PF_WEAPON_USE) && p->weapon.ready &&
                           p->weapon.current != 1 && WEAPON_GetHoldKind(p->weapon.current) == 7 &&
                           (p->padHeld & kFire);
      if (!holding) {
        RemoveRopeCallback(p);
        p->subState = 0;
        p->prevSubState = 0;
        return;
      }
    } else {
      // The state is set directly here. Going through HOOKSHOT_Enter would reset mode and ropeOut,
      // and so lose the finished throw and the hang that SetUpHang prepares.
      p->state = 37;
      h.released = 0;
      PLAYER_PlayAnim(p, 59, 0, 1, kBlend, 0.0f);
      HOOKSHOT_AnchorUse(h.target);
      SetUpHang(p, h, true);
    }
  }
  if (h.ropeDrawn && p->state == 37) return;
  h.ropeDrawn = 1;
  DrawRope(p, h, gadget);
}

// ---- The launch (state 34) ------------------------------------------------------------------

void LAUNCH_SetTarget(const MATRIX4* target) { s_launch.target = target; }

void LAUNCH_Enter(Player* p) {
  PLAYER_PlayAnim(p, 49, 0, 1, kBlend, 0.0f);
  p->subState = 1;
  s_launch.pending = 0;
  s_launch.frames = 0;
}

namespace {

// The hero's sphere pushed out of what it meets where this step moved it; a wall met head-on in
// flight turns the launch into its wall sequence.
void LaunchSweep(Player* p) {
  const VEC3 centre = V3Add(HeroPos(p), VEC3{0.0f, kSphereLift, 0.0f});
  VEC3 moved, contact, push, toContact;
  float distance = 0.0f;
  CollisionResult r{};
  if (!COLL_SweepQuery(&moved, &contact, &push, &toContact, &distance, &r, &centre, kSweepMask, 0, kSphereRadius))
    return;
  VEC3 at = HeroPos(p);
  at.x = moved.x;
  at.z = moved.z;
  // The sweep may raise the hero but never lowers him, so a push from above cannot press him below
  // the height he already has.
  at.y = std::max(at.y, moved.y - kSphereLift);
  SetHeroPos(p, at);
  // Only a wall met within about 30 degrees of head-on stops the flight. The hero is turned at
  // once to face away from it, without a spring, and stands upright.
  if (p->subState == 3 && V3Dot(r.normal, Xyz(p->matrix.row[2])) <= kWallFacing) {
    s_launch.pending = 5;
    const VEC3 away = V3Normalized(VEC3{r.normal.x, 0.0f, r.normal.z});
    if (V3LenSq(away) > 0.0f) {
      p->heading.value = p->heading.target = Xyzw(away, p->heading.value.w);
      p->matrix.row[0] = Xyzw(V3Cross(VEC3{0.0f, 1.0f, 0.0f}, away), 0.0f);
      p->matrix.row[1] = VEC4{0.0f, 1.0f, 0.0f, 0.0f};
      p->matrix.row[2] = Xyzw(away, 0.0f);
    }
  }
}

// The ground under the falling hero: true when he reached it (his height is then taken).
bool LaunchLanded(Player* p, bool* onSprout) {
  float floorY = 0.0f, surfaceY = -1.0e30f;
  int32_t kind = FLOORKIND_PLAIN;
  const int32_t r = PLAYER_ProbeFloor(p, &floorY, &surfaceY, &kind, nullptr, 0.0f, 0.75f);
  if (r == PROBE_NONE) return false;
  // The height and the ground spring's value and target are set together and its speed is cleared,
  // so the spring has no leftover difference to work off after the landing.
  p->matrix.row[3].y = p->groundHeight.value = p->groundHeight.target = floorY;
  p->groundHeight.velocity = 0.0f;
  const Moby* floor = p->floorObject;
  *onSprout = floor && floor->type && floor->type->name == kSproutSig;
  return true;
}

void LaunchTargetBlend(Player* p) {
  LaunchState& s = s_launch;
  if (!s.target) return;  // nothing sets a goal in this system: the launch stays put
  if (s.frames == kBlendStart) {
    VEC3 goal;
    const VEC3 local{0.0f, 0.0f, -2.0f};
    goal = V3Add(Xyz(s.target->row[3]), V3Add(V3Scale(Xyz(s.target->row[0]), local.x),
                                             V3Add(V3Scale(Xyz(s.target->row[1]), local.y),
                                                   V3Scale(Xyz(s.target->row[2]), local.z))));
    // A tenth of the distance to a point 2 units behind the target, applied in each of the ten
    // frames 40 to 49, so the hero arrives exactly. The turn uses the same frames: frame 40 gives
    // (40 - 39) / 10 = 0.1 and frame 49 gives 1.0.
    s.velocity = V3Scale(V3Sub(goal, HeroPos(p)), 0.1f);
    QUAT_MakeFromMtx(&s.from, &p->matrix);
    QUAT_MakeFromMtx(&s.to, s.target);
  }
  if (s.frames >= kBlendStart && s.frames < kBlendStart + kBlendFrames) {
    SetHeroPos(p, V3Add(HeroPos(p), s.velocity));
    QUAT q;
    QUAT_Slerp(&q, &s.from, &s.to, float(s.frames - (kBlendStart - 1)) / float(kBlendFrames));
    QUAT_Normalize(&q);
    const VEC4 at = p->matrix.row[3];
    // Building the matrix from the quaternion may overwrite its last row, so the position is saved
    // first and put back afterwards.
    MTX_MakeFromQuat(&p->matrix, &q);
    p->matrix.row[3] = at;
  }
}

void ApplyLaunchPending(Player* p) {
  LaunchState& s = s_launch;
  const int32_t next = s.pending;
  if (next == 0) return;
  s.pending = 0;
  switch (next) {
    case 2: {
      PLAYER_SnapAnim(p, 50, 0.0f);
      const VEC3 f = Xyz(p->matrix.row[2]);
      s.velocity = VEC3{s.horizontalSpeed * f.x, s.verticalSpeed, s.horizontalSpeed * f.z};
      break;
    }
    case 4: PLAYER_PlayAnim(p, 51, 0, 1, kBlend, 0.0f); break;
    case 5: PLAYER_PlayAnim(p, 52, 0, 1, kBlend, 0.0f); break;
    case 6:
      PLAYER_PlayAnim(p, 53, 0, 1, kBlend, 0.0f);
      s.velocity = VEC3{0.0f, 0.0f, 0.0f};
      s.springVelocity = 0.0f;
      break;
    case 7: PLAYER_PlayAnim(p, 54, 0, 1, kBlend, 0.0f); break;
    default: break;
  }
  p->subState = uint16_t(next);
  p->prevSubState = int16_t(next);
}

}  // namespace

// Phase 1 is the take-off and 2 waits for the pose correction; 3 is the flight, which leads to
// landing 4 or to wall hit 5, fall 6 and landing 7. Both landings return to state 0 when their
// animation ends, while a landing on the sprout asks for state 70.
void LAUNCH_Update(Player* p) {
  LaunchState& s = s_launch;
  bool sprout = false;
  switch (p->subState) {
    case 1:
      ++s.frames;
      LaunchTargetBlend(p);
      break;
    case 2:
      SetHeroPos(p, V3Add(HeroPos(p), s.velocity));
      break;
    case 3:
      SetHeroPos(p, V3Add(HeroPos(p), s.velocity));
      s.velocity.y -= kLaunchGravity;
      if (LaunchLanded(p, &sprout)) {
        if (sprout) p->requestedState = 70;
        else s.pending = 4;
      }
      break;
    case 4:
    case 7:
      // The landing's recovery over: back to standing.
      if (PLAYER_IsAnimDone(p, 0)) {
        p->requestedState = 0;
        PLAYER_PlayAnim(p, 0, 0, 1, kBlend, 0.0f);
      }
      break;
    case 5:
      if (PLAYER_IsAnimDone(p, 0)) s.pending = 6;
      break;
    case 6:
      MOTION_Spring(&s.velocity.y, &s.springVelocity, kFallTarget, kFallK, kFallD, kFallMax);
      p->matrix.row[3].y -= s.velocity.y;
      if (LaunchLanded(p, &sprout)) s.pending = 7;
      break;
    default:
      break;
  }
  if (p->subState != 1) LaunchSweep(p);
  // Comes after the sweep, so if the hero lands and hits a wall head-on in the same step, the
  // wall's 5 replaces the landing's 4.
  ApplyLaunchPending(p);
  if (p->heroMoby) p->heroMoby->matrix = p->matrix;
}

void LAUNCH_PoseStep(Player* p) {
  LaunchState& s = s_launch;
  Moby* m = p->heroMoby;
  if (!m) return;
  if (p->subState == 1) {
    if (p->currentAnim == 49 && PLAYER_IsAnimDone(p, 0)) {
      s.joint = Pos(m);  // kept when the model has no such joint
      MOBY_GetJointWorldPos(m, &s.joint, 1);
      s.pending = 2;
    }
  } else if (p->subState == 2) {
    // The next animation may hold joint 1 at another place relative to the hero, so he is moved by
    // the difference to keep the joint where it was. A joint last seen at height 3.0 and now at
    // 1.2 raises him by 1.8. The moby gets the position at once, or it would keep the old one
    // until the next update. Flight then begins with phase 3.
    VEC3 now = Pos(m);
    MOBY_GetJointWorldPos(m, &now, 1);
    SetHeroPos(p, V3Add(HeroPos(p), V3Sub(s.joint, now)));
    m->matrix.row[3] = p->matrix.row[3];
    p->subState = 3;
    p->prevSubState = 3;
  }
}
