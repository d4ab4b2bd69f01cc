// The ride mode (state 13). The board's speed, the hero's heading and height live in the hero's
// own springs; the ride record adds the angle springs of steering, pitch, lean and the tricks, the
// boost energy and the frame timers. Every count here is in ride steps (one per update pass).
#include "CORE/Player/ride.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/challenges.h"
#include "CORE/gamestate_block.h"
#include "CORE/system_callbacks.h"
#include "EFFECTS/particles.h"
#include "ENGINE/camera.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/controller.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "HUD/fade.h"
#include "HUD/widgets.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/matrix.h"
#include "SHARED/quat.h"
#include "SHARED/rotation.h"
#include "SHARED/scalar.h"

namespace {

// Runs the ride as a machine whose sub-mode lies in subState: ground, jumping, flying or thrown.
// RIDE_Init prepares the lasting record, RIDE_CheckStart requests the state, RIDE_Enter resets the
// springs and RIDE_Update runs one step. A step counts timers, turns input into heading and pitch,
// springs the speed, moves, tests for a crash, settles the floor and builds the orientation. A
// crash holds the hero until a fade, then enters the ride again on the course. RIDE_BoneCallback,
// called by the animation mixer, moves the boards with the hero and adds the body lean.
constexpr uint32_t kRidePad = 0x2000;
constexpr uint32_t kUp = 0x10, kDown = 0x40, kL = 0x100, kBoostButtons = 0xA000, kCross = 0x4000;
constexpr float kPi = 3.14159265f, kTwoPi = 6.2831853f;

// One parameter set of the ride: by sub-mode, and while a trick runs.
struct RideParams {
  // Angles are in radians. stiffness belongs to the speed spring, pitchK and pitchD to the pitch
  // spring; turnWith and turnAgainst are the bank targets at full turn input.
  float baseSpeed, stiffness, maxPitch, pitchK, pitchD, turnWith, turnAgainst;
};
// The pitch limits are 12 degrees on the ground, 45 in flight and 35 during a trick.
// RIDE_RadiusForSpeed and Orient also use the ground set as their reference, whatever set is
// active.
constexpr RideParams kGroundSet{0.3333333f, 0.02f, 0.2094395f, 0.15f, 0.1f, 0.04206244f, 0.03089233f};
constexpr RideParams kFlyingSet{0.3333333f, 0.03f, 0.7853982f, 0.15f, 0.1f, 0.04206244f, 0.03089233f};
constexpr RideParams kTrickSet{0.3f, 0.01f, 0.6108653f, 0.15f, 0.1f, 0.03228859f, 0.02530728f};

constexpr float kSpeedCap = 0.8000001f, kSlowGround = 0.14f, kBoostBonus = 0.1666667f, kSecondBoardBonus = 0.05f;
constexpr float kSpeedUpBonus = 0.2666667f, kSlowDownBonus = -0.2333333f, kSurfaceStiffness = 0.1f;
constexpr float kJumpSpeed = 0.15f, kGravity = 0.004f, kFallLimit = 0.3f, kForcedFall = -0.03f;
constexpr float kFloorProbe = 0.2f, kProbeLift = 0.75f, kSphereHeight = 0.75f;
// The crash angle is 30 degrees; the flip tolerance below is 20.
constexpr float kCrashPush = 0.03333334f, kCrashSpeed = 0.06666667f, kCrashAngle = 0.5235988f, kCrashRatio = 0.7f;
constexpr float kFlipTolerance = 0.3490659f;
// A held button starts a new pulse when 2 of the 15 steps remain, so every 13 steps. The starting
// energy of 150 pays for ten pulses, a full pool of 600 for forty.
constexpr float kBoostCost = 15.0f, kBoostPulse = 15.0f, kBoostRetrigger = 2.1f, kBoostMax = 600.0f;
constexpr float kBoostDefaultGain = 180.0f, kTrickGain = 0.0f, kBoostStart = 150.0f;
constexpr float kJumpBuffer = 9.0f, kJumpCooldown = 6.0f, kForcedTime = 40.0008f, kFov = 0.8028514f;
constexpr float kRadiusMin = 0.45f, kRadiusMax = 0.9f, kCrashTime = 80.0f;
constexpr uint16_t kSphereMask = 0x68, kProbeMask = 120;
constexpr uint16_t kPolySpeedUp = 0x1, kPolySlowDown = 0x4, kPolyScrape = 0x8;

RideState s_ride;

VEC3 Xyz(const VEC4& v) { return {v.x, v.y, v.z}; }
VEC4 Dir4(const VEC3& v) { return {v.x, v.y, v.z, 0.0f}; }
VEC3 Pos(const Player* p) { return Xyz(p->matrix.row[3]); }
void SetPos(Player* p, const VEC3& v) { p->matrix.row[3] = VEC4{v.x, v.y, v.z, 1.0f}; }
float Clamp(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }
// Brings an angle into the range from -pi to pi: 1.5 pi becomes -0.5 pi. fmod keeps the sign of
// its input, hence the correction for negative results.
float Wrap(float a) {
  a = std::fmod(a + kPi, kTwoPi);
  if (a < 0.0f) a += kTwoPi;
  return a - kPi;
}
float Horizontal(const VEC3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
// The unit direction on the ground plane. A vertical or zero vector gives +z, so callers can rely
// on length 1.
VEC3 Level(const VEC3& v) {
  const float l = Horizontal(v);
  return l > 1e-6f ? VEC3{v.x / l, 0.0f, v.z / l} : VEC3{0.0f, 0.0f, 1.0f};
}

void Step(MotionSpring* s) { MOTION_Spring(&s->value, &s->velocity, s->target, s->k, s->d, s->maxSpeed); }
// Also zeroes value, velocity and target, so any movement still in the spring is lost.
void SetSpring(MotionSpring* s, float k, float d, float maxSpeed = 100000.0f) {
  *s = MotionSpring{0.0f, 0.0f, 0.0f, k, d, maxSpeed};
}

uint32_t HookWord() {
  const Moby* c = s_ride.controller;
  return c && c->pvars ? static_cast<const RideControllerPvars*>(c->pvars)->hookWord : 0u;
}
// No hook means no: flight and upward pitch are then both barred.
bool Permits(float value) { return s_ride.hooks.permit && s_ride.hooks.permit(HookWord(), value) != 0; }

void PlayAt(Moby* at, GDE_Sound* s, SND_Positional** slot) {
  if (s && at) MOBY_PlaySound(at, s, slot, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
}
void Play(int32_t which) { PlayAt(s_ride.board, s_ride.sounds[which], nullptr); }

void SetEngineSound(GDE_Sound* s) {
  // Called every step, so an unchanged sound must return here or it would restart each time.
  if (s == s_ride.engineSound) return;
  if (s_ride.engine) MOBY_StopSound(s_ride.engine);
  s_ride.engine = nullptr;
  s_ride.engineSound = s;
  PlayAt(s_ride.board, s, &s_ride.engine);
}

// A running trick goes before the sub-mode, so its lower speed and pitch limit apply even in
// flight.
const RideParams& Params(const Player* p) {
  if (s_ride.trick != RIDE_TRICK_NONE) return kTrickSet;
  return p->subState == RIDE_FLYING ? kFlyingSet : kGroundSet;
}

// A strong slow-down, below 0.6, also selects the slow engine sound and stops the slide down
// slopes.
bool SpeedHeld() { return s_ride.speedModifierFrames > 0.0f && s_ride.speedModifier < 0.6f; }

// The board's floor: from 0.75 above the hero down to reach below its feet.
struct Floor {
  bool found = false;
  float y = 0.0f;
  VEC3 normal{0.0f, 1.0f, 0.0f};
  uint16_t flags = 0;
};
Floor FloorProbe(const Player* p, float reach) {
  Floor f;
  const VEC3 from = V3Add(Pos(p), VEC3{0.0f, kProbeLift, 0.0f});
  float drop = 0.0f;
  CollisionResult r{};
  // The ray starts 0.75 up, so a floor slightly above the feet is found too. With the hero at 10
  // and a reach of 0.2 it runs from 10.75 to 9.8; a drop of 0.85 means a floor at 9.9.
  if (!COLL_DownRayQuery(&drop, &r, &from, kProbeMask, 0, p->heroMoby, kProbeLift + reach)) return f;
  f.found = true;
  f.y = from.y - drop;
  f.normal = r.normal;
  f.flags = r.polyFlags;
  return f;
}

void TakeSurface(const Floor& f) {
  // Speed-up wins when a polygon has both flags. The choice holds through the air until the next
  // floor is taken.
  s_ride.surface = (f.flags & kPolySpeedUp) ? 1 : (f.flags & kPolySlowDown) ? 2 : 0;
}

// ---- Input ----

void Jump(Player* p) {
  RIDE_SetSubMode(p, p->subState, RIDE_JUMPING);
  // Clearing the buffer spends the remembered press, so one press gives one jump.
  s_ride.jumpBuffer = 0.0f;
}

// The button state goes from released to on or empty and returns only when the buttons are let go.
// Energy gained while an empty button is held therefore starts no pulse until the next press.
void Boost(uint32_t held) {
  RideState& r = s_ride;
  if (!(held & kBoostButtons)) {
    if (r.boostButton == RIDE_BOOST_EMPTY && r.hooks.signal) r.hooks.signal(HookWord());
    r.boostButton = RIDE_BOOST_RELEASED;
    return;
  }
  if (r.boostButton == RIDE_BOOST_RELEASED) r.boostButton = r.boost > 0.0f ? RIDE_BOOST_ON : RIDE_BOOST_EMPTY;
  if (r.boostButton != RIDE_BOOST_ON || r.boostTimer >= kBoostRetrigger) return;
  // A pulse is paid from what energy is left, down to nothing; an empty pool starts none.
  if (r.boost <= 0.0f) {
    r.boostButton = RIDE_BOOST_EMPTY;
    return;
  }
  if (r.hooks.start) r.hooks.start(HookWord());
  // The last pulse may cost less: with 10 left it takes 10 and still lasts the full 15 steps.
  r.boost = Clamp(r.boost - kBoostCost, 0.0f, kBoostMax);
  r.boostTimer = std::fmax(r.boostTimer, kBoostPulse);
}

// Drives a trick spring one step: true when it has reached its target.
bool TrickDone(MotionSpring* s) {
  Step(s);
  const float goal = s->target;
  // Done when within 0.001 of the target or past it; the sign of the target tells which side is
  // past.
  return std::fabs(goal - s->value) < 0.001f || (goal > 0.0f ? s->value > goal : s->value < goal);
}

void Tricks(Player* p, uint32_t held, float* a, float* g, bool* started) {
  RideState& r = s_ride;
  *started = false;
  if (r.trick == RIDE_TRICK_NONE) {
    // A trick starts only in flight with L held and the input at its full extent. Letting go of L
    // later does not end it.
    if (p->subState != RIDE_FLYING || !(held & kL)) return;
    // Spins are tested before the flip, so a full turn input wins over a full pitch input.
    if (*a >= 1.0f) r.trick = RIDE_TRICK_SPIN_RIGHT;
    else if (*a <= -1.0f) r.trick = RIDE_TRICK_SPIN_LEFT;
    else if (*g >= 1.0f) r.trick = RIDE_TRICK_FLIP;
    else return;
    r.spin.target = r.trick == RIDE_TRICK_SPIN_LEFT ? -kTwoPi : r.trick == RIDE_TRICK_SPIN_RIGHT ? kTwoPi : 0.0f;
    r.flip.target = r.trick == RIDE_TRICK_FLIP ? kTwoPi : 0.0f;
    *started = true;
    *a = 0.0f;
    *g = 0.0f;
    return;
  }
  const bool flip = r.trick == RIDE_TRICK_FLIP;
  MotionSpring* s = flip ? &r.flip : &r.spin;
  if (!TrickDone(s)) return;
  RIDE_AddBoost(kTrickGain);
  (flip ? r.flips : r.spins) += 1.0f;
  // A finished trick stands at a full turn, which looks the same as 0, so the reset to 0 causes no
  // visible jump.
  s->value = s->target = s->velocity = 0.0f;
  r.trick = RIDE_TRICK_NONE;
}

void Input(Player* p) {
  RideState& r = s_ride;
  const PadState* pad = CONTROLLER_GetPadState(kRidePad);
  const uint32_t held = pad ? pad->buttons : 0u;
  const uint32_t pressed = CONTROLLER_GetLatchEdges(kRidePad);
  if (r.forcedStart) {
    // The request is taken once and turned into a timer; during that time the pitch target is the
    // flight maximum.
    r.forcedStart = 0;
    r.forcedTimer = kForcedTime;
  }
  // The direction buttons go before the stick, and without a pad both inputs are 0.
  float a = CONTROLLER_IsLeft(held) ? -1.0f : CONTROLLER_IsRight(held) ? 1.0f : pad ? CONTROLLER_GetStickXSigned(pad) : 0.0f;
  float g = (held & kUp) ? -1.0f : (held & kDown) ? 1.0f : pad ? pad->axisY : 0.0f;
  const GameStateBlock* gs = GS_GetBlock();
  // With the option bit clear, flight negates the input: kUp then gives +1, which points the nose
  // up. Tricks see this value, so the same setting decides which way starts a flip.
  if (p->subState == RIDE_FLYING && !(gs && (gs->option2 & 0x1))) g = -g;
  Boost(held);
  bool started = false;
  Tricks(p, held, &a, &g, &started);
  // Jump: at once on the ground, else remembered for a few steps.
  if ((pressed & kCross) && r.jumpCooldown <= 0.0f) {
    if (p->subState == RIDE_GROUND) Jump(p);
    else r.jumpBuffer = kJumpBuffer;
  } else if (r.jumpBuffer > 0.0f && r.jumpCooldown <= 0.0f && p->subState == RIDE_GROUND) {
    Jump(p);
  }
  // Read after Tricks, so a trick that starts in this step already uses its own set.
  const RideParams& set = Params(p);
  VEC3 heading = Xyz(p->heading.value);
  const float speed = p->speed.value;
  // Drift: sideways against the camera's forward, by the turn input.
  if (const MATRIX4* cam = CAM_GetViewCamera()) {
    const VEC3 fwd = Xyz(cam->row[2]);
    const float l2 = V3LenSq(fwd);
    // Speed counts only up to 0.3333. With full input, a level camera and a heading straight along
    // its view, the target is at most 0.3333 * 0.35 = 0.1167 sideways.
    if (l2 > 1e-8f) r.driftSpring.target = -(a * V3Dot(fwd, heading) / l2 * std::fmin(speed, 0.3333333f) * 0.35f);
  }
  Step(&r.driftSpring);
  r.drift = V3Scale(Xyz(p->matrix.row[0]), r.driftSpring.value);
  // Turning.
  VEC3 camFwd{0.0f, 0.0f, 1.0f};
  if (const MATRIX4* cam = CAM_GetViewCamera()) camFwd = Level(Xyz(cam->row[2]));
  const float facing = V3Dot(Level(heading), camFwd);
  const bool with = (facing >= 0.0f && a > 0.0f) || (facing < 0.0f && a < 0.0f);
  r.bank.target = -a * (with ? set.turnWith : set.turnAgainst);
  MOTION_SpringAngle(&r.bank.value, &r.bank.velocity, r.bank.target, r.bank.k, r.bank.d, r.bank.maxSpeed);
  VEC3 turned;
  VEC_RotateY(&turned, &heading, r.bank.value);
  const float after = V3Dot(Level(turned), camFwd);
  // A turn is kept while the heading stays within about 78 degrees of the camera's view, or if it
  // brings the heading nearer to it. The board can thus not be steered round to face the camera.
  if (after > 0.2f || after >= facing) heading = turned;
  // Turning costs speed: a bank of 0.042 takes about 0.6% each step.
  p->speed.value *= 1.0f - 0.15f * std::fabs(r.bank.value);
  // Pitch.
  r.pitchInput += (g - r.pitchInput) * (0.08f + (0.03f - 0.08f) * std::fabs(g - r.pitchInput) * 0.5f);
  float target = started ? 0.0f : r.pitchInput * set.maxPitch;
  if (r.forcedTimer > 0.0f) target = kFlyingSet.maxPitch;
  // Tested after the forced pitch, so that one needs the hook's consent too. Level and downward
  // targets are always allowed.
  if (target > 0.0f && !Permits(target)) target = 0.0f;
  r.pitch.target = target;
  r.pitch.k = set.pitchK;
  r.pitch.d = set.pitchD;
  MOTION_SpringAngle(&r.pitch.value, &r.pitch.velocity, r.pitch.target, r.pitch.k, r.pitch.d, r.pitch.maxSpeed);
  const float flat = Horizontal(heading);
  // The height part is rebuilt from the pitch angle, so the slope of the incoming heading does not
  // add up from step to step.
  heading.y = flat * std::tan(r.pitch.value);
  heading = V3Normalized(heading);
  p->heading.value = Dir4(heading);
}

// ---- Animation ----

void Animate(Player* p) {
  RideState& r = s_ride;
  // Indexed by animOverride. Entry 0 is never read, since 0 means no override; 1 is the crash
  // throw and 5 the one that RIDE_ForceKind5 sets.
  static const int32_t kOverride[6] = {0, 50, 48, 61, 47, 5};
  int32_t want = r.animOverride <= 5 && r.animOverride ? kOverride[r.animOverride]
                 : r.boostButton == RIDE_BOOST_ON && r.boostTimer > 0.0f ? 44
                                                                          : 20;
  // The animation really playing is preferred; the stored one serves only when there is no moby.
  const int32_t cur = p->heroMoby ? MOBY_GetCurrentAnimId(p->heroMoby) : p->currentAnim;
  // A one-shot (the crash throw, the trick landing) runs to its end before another takes over.
  const bool oneShotPlaying = cur == 50 || cur == 61;
  if (cur != want && (!oneShotPlaying || PLAYER_IsAnimDone(p, 0)))
    PLAYER_PlayAnim(p, want, 0, 1, want == 5 ? 0.125f : 0.2f, 0.0f);
  const int32_t mode = p->subState == RIDE_FLYING ? 2 : r.boostTimer > 0.0f ? 1 : 0;
  if (r.hooks.boardAnim && r.board) r.hooks.boardAnim(r.board, mode);
}

// ---- Movement ----

void SlopeStep(Player* p) {
  RideState& r = s_ride;
  const VEC3 n = r.groundNormal;
  // On nearly level ground nothing pulls the board and the drift has full effect.
  if (std::fabs(n.x) <= 0.01f && std::fabs(n.y - 1.0f) <= 0.01f && std::fabs(n.z) <= 0.01f) {
    r.slopeFactor = 1.0f;
    return;
  }
  // Downhill on the ground plane.
  VEC3 d = V3Sub(VEC3{0.0f, -1.0f, 0.0f}, V3Scale(n, -n.y));
  d = V3Normalized(d);
  if (d.y > 0.0f) d.y = -d.y;
  const float k = std::fabs(d.y);
  // A slope of 30 degrees gives k = 0.5: push is 0.5, so the board slides 0.1 downhill, turn is 1
  // and the drift is off. Below k = 0.3, about 17 degrees, nothing changes; between 0.3 and 0.4
  // the drift fades out.
  const float push = Clamp((k - 0.45f) / 0.1f, 0.0f, 1.0f), turn = Clamp((k - 0.4f) / 0.1f, 0.0f, 1.0f);
  r.slopeFactor = Clamp((0.4f - k) / 0.1f, 0.0f, 1.0f);
  SetPos(p, V3MulAdd(Pos(p), d, 0.2f * push));
  // The heading is weighted by speed before the downhill part is added, so a slow board turns
  // downhill faster than a quick one.
  const VEC3 h = V3Normalized(V3MulAdd(V3Scale(Xyz(p->heading.value), p->speed.value), d, 0.02f * turn));
  const VEC3 t = V3Normalized(V3MulAdd(V3Scale(Xyz(p->heading.target), p->speed.value), d, 0.02f * turn));
  p->heading.value = Dir4(h);
  p->heading.target = Dir4(t);
}

void Move(Player* p) {
  RideState& r = s_ride;
  VEC3 h = Xyz(p->heading.value);
  if (p->subState == RIDE_GROUND || p->subState == RIDE_JUMPING) {
    // Kept level: the floor bends the ground heading again below.
    h = Level(h);
    p->heading.value = Dir4(h);
  }
  const VEC3 v = V3Scale(h, p->speed.value);
  // Drift and push stay out of velocity, so Collide judges a crash by the driven speed alone.
  p->velocity = VEC4{v.x, v.y, v.z, 0.0f};
  VEC3 pos = V3MulAdd(Pos(p), r.drift, r.slopeFactor);
  if (r.pushFrames > 0.0f) pos = V3Add(pos, r.push);
  pos = V3Add(pos, v);
  if (p->subState == RIDE_JUMPING) {
    // A jump from level ground without flight starts at 0.15, rises for 37 steps and climbs about
    // 2.74 before it falls.
    r.jumpSpeed = std::fmax(r.jumpSpeed - kGravity, -kFallLimit);
    pos.y += r.jumpSpeed;
  } else if (p->subState == RIDE_FLYING) {
    // noPermitFrames is 0 while flight is permitted, so there is no gravity then. After that the
    // sinking grows by 0.004 per step and stops growing at 0.3, after 75 steps.
    pos.y -= std::fmin(kGravity * r.noPermitFrames, kFallLimit);
  }
  SetPos(p, pos);
  if (p->subState == RIDE_GROUND) {
    if (SpeedHeld()) r.slopeFactor = 1.0f;
    else SlopeStep(p);
  }
}

// The sphere at last step's place, its correction carried to the new one: true on a crash.
bool Collide(Player* p, const VEC3& before) {
  RideState& r = s_ride;
  VEC3 c = V3Add(before, VEC3{0.0f, kSphereHeight, 0.0f});
  const VEC3 c0 = c;
  COLL_ResolveSphere(&c, kSphereMask, 0, r.radius);
  const VEC3 corr = V3Sub(c, c0);
  // Only the horizontal correction is used; height belongs to the floor handling and the ground
  // spring.
  SetPos(p, V3Add(Pos(p), VEC3{corr.x, 0.0f, corr.z}));
  const float push = Horizontal(corr);
  const VEC3 v = Xyz(p->velocity);
  const float speed = Horizontal(v);
  // Light touches and slow contacts just push the board aside.
  if (push < kCrashPush || speed < kCrashSpeed) return false;
  // The angle between the way the board goes and the way the wall pushes it back.
  const VEC3 back = V3Scale(Level(v), -1.0f), out = Level(corr);
  const float angle = std::acos(Clamp(V3Dot(back, out), -1.0f, 1.0f));
  // A crash needs a hit within 30 degrees of head-on or a push of more than 0.7 of the speed. At
  // speed 0.3, a push of 0.1 met at 60 degrees has a ratio of 0.33 and slides along.
  if (!(angle < kCrashAngle || push / speed > kCrashRatio)) return false;
  // A surface that lets the board scrape along it.
  VEC3 at{}, contact{}, pushed{}, toContact{};
  float distance = 0.0f;
  CollisionResult res{};
  // The correction is taken out again, because the sweep has to touch the wall at the place the
  // move led to.
  const VEC3 centre = V3Add(Pos(p), VEC3{-corr.x, kSphereHeight, -corr.z});
  if (COLL_SweepQuery(&at, &contact, &pushed, &toContact, &distance, &res, &centre, kSphereMask, 0, r.radius) &&
      (res.polyFlags & kPolyScrape))
    return false;
  return true;
}

void Land(Player* p, float floorY) {
  VEC3 pos = Pos(p);
  pos.y = floorY;
  SetPos(p, pos);
  // Value and target are set together and the velocity cleared, so the spring adds no bounce on
  // landing.
  p->groundHeight.value = p->groundHeight.target = floorY;
  p->groundHeight.velocity = 0.0f;
  // Callers must have stored groundNormal before this, because a remembered jump reads it at once.
  RIDE_SetSubMode(p, p->subState, RIDE_GROUND);
  // A jump pressed shortly before touching down is taken as the board lands.
  if (s_ride.jumpBuffer > 0.0f && s_ride.jumpCooldown <= 0.0f) Jump(p);
}

void Ground(Player* p, float lastY) {
  RideState& r = s_ride;
  const Floor f = FloorProbe(p, kFloorProbe);
  if (!f.found) {
    // The normal is set upright first so that RIDE_SetSubMode takes its level branch and leaves
    // the heading alone.
    r.groundNormal = VEC3{0.0f, 1.0f, 0.0f};
    RIDE_SetSubMode(p, RIDE_GROUND, RIDE_JUMPING);
    // Written after the sub-mode change, which sets a full jump speed. Riding off an edge keeps
    // only a quarter of this step's height change: a rise of 0.08 gives 0.02.
    r.jumpSpeed = (p->matrix.row[3].y - lastY) * 0.25f;
    return;
  }
  TakeSurface(f);
  r.groundNormal = f.normal;
  // Only the target moves here; RideStep lets the spring follow it, which evens out small steps in
  // the floor.
  p->groundHeight.target = f.y;
  VEC3 h = Xyz(p->heading.value);
  // Picks the height part that makes the heading lie in the floor plane: a normal of (0, 0.8, 0.6)
  // turns +z into a descent of 0.75 per unit.
  if (f.normal.y > 1e-3f) h.y = -(h.x * f.normal.x + h.z * f.normal.z) / f.normal.y;
  p->heading.value = Dir4(V3Normalized(h));
  VEC3 t = Level(Xyz(p->heading.target));
  if (f.normal.y > 1e-3f) t.y = -(t.x * f.normal.x + t.z * f.normal.z) / f.normal.y;
  p->heading.target = Dir4(V3Normalized(t));
}

void Jumping(Player* p) {
  RideState& r = s_ride;
  const Floor f = FloorProbe(p, kFloorProbe);
  if (f.found && f.y >= p->matrix.row[3].y) {
    p->groundHeight.target = f.y;
    // While still rising, a floor at the feet does not end the jump; without this test a jump up a
    // slope would land at once.
    if (r.jumpSpeed <= 0.0f) {
      TakeSurface(f);
      r.groundNormal = f.normal;
      Land(p, f.y);
    }
    return;
  }
  // Flight needs open air below, a running boost and the hook's consent.
  if (!f.found && r.boostTimer > 0.0f && Permits(0.0f)) RIDE_SetSubMode(p, RIDE_JUMPING, RIDE_FLYING);
}

void Flying(Player* p) {
  RideState& r = s_ride;
  // A climbing board does not look for a floor, so it can leave the ground without landing again
  // right away.
  if (p->heading.value.y <= 1e-5f || !Permits(0.0f)) {
    const Floor f = FloorProbe(p, kFloorProbe);
    if (f.found) {
      // A flip near its end counts as upright: 6.0 wraps to -0.28 and lands, while 4.0 wraps to
      // -2.28 and crashes.
      if (std::fabs(Wrap(r.flip.value)) <= kFlipTolerance) {
        r.groundNormal = f.normal;
        Land(p, f.y);
      } else {
        RIDE_Crash(p);
      }
      r.flips = r.spins = 0.0f;
      return;
    }
  }
  // Without boost, flight turns into a fall; RIDE_SetSubMode carries the vertical speed over.
  if (r.boostTimer <= 0.0f) RIDE_SetSubMode(p, RIDE_FLYING, RIDE_JUMPING);
}

void Orient(Player* p) {
  RideState& r = s_ride;
  VEC3 want = Xyz(p->heading.value);
  float rate = 0.3f;
  if (p->subState == RIDE_JUMPING) {
    rate = 0.2f;
    const VEC3 flat = Level(want);
    // In a jump the nose follows the vertical speed, up to 0.6 radians at 0.1333 or more either
    // way.
    const float tilt = 0.6f * Clamp(r.jumpSpeed / 0.1333333f, -1.0f, 1.0f);
    want = V3Normalized(VEC3{flat.x, std::tan(tilt), flat.z});
  }
  // The forward axis moves only part of the way each step, so the body turns smoothly behind the
  // heading.
  VEC3 fwd = V3Normalized(V3Add(Xyz(p->matrix.row[2]), V3Scale(V3Sub(want, Xyz(p->matrix.row[2])), rate)));
  if (V3LenSq(fwd) < 1e-8f) fwd = Level(want);
  VEC3 side = V3Cross(VEC3{0.0f, 1.0f, 0.0f}, fwd);
  // A vertical forward axis has no side of its own; the last one is kept so that the basis stays
  // valid.
  if (V3LenSq(side) < 1e-8f) side = Xyz(p->matrix.row[0]);
  side = V3Normalized(side);
  const VEC3 up = V3Cross(fwd, side);
  p->matrix.row[0] = Dir4(side);
  p->matrix.row[1] = Dir4(up);
  p->matrix.row[2] = Dir4(fwd);
  Moby* m = p->heroMoby;
  if (!m) return;
  // The tricks turn about a point 1 above the feet.
  r.lean.target = -(r.bank.value / kGroundSet.turnWith) *
                  (p->subState == RIDE_GROUND ? 0.6283185f : 1.186824f);
  // The lean reaches 36 degrees on the ground and 68 in the air at the full bank of a turn. It
  // affects only the moby; the hero's own matrix stays upright.
  Step(&r.lean);
  MATRIX4 turn, a, b;
  MTX_FromAxisAngleVec(&turn, &fwd, r.lean.value);
  MTX_FromAxisAngleVec(&a, &up, Wrap(r.spin.value));
  MTX_Mul(&b, &turn, &a);
  MTX_FromAxisAngleVec(&a, &side, Wrap(r.flip.value));
  MTX_Mul(&turn, &b, &a);
  MATRIX4 rot = p->matrix;
  // The position is cleared so that the product holds the rotation alone; the place is set
  // afterwards from the pivot.
  rot.row[3] = VEC4{0.0f, 0.0f, 0.0f, 1.0f};
  MTX_Mul(&m->matrix, &rot, &turn);
  const VEC3 pivot = V3Add(Pos(p), VEC3{0.0f, 1.0f + p->legAdaptLift, 0.0f});
  const VEC3 feet = V3MulAdd(pivot, Xyz(m->matrix.row[1]), -1.0f);
  m->matrix.row[3] = VEC4{feet.x, feet.y, feet.z, 1.0f};
}

// Thrown off: the body flies on from the crash while the hero stays put; then a fade and the
// set-back onto the nearest course point.
void Thrown(Player* p) {
  RideState& r = s_ride;
  // Only the crash throw moves the body. After RIDE_ForceKind5 the override is 5 and it stays
  // where it was.
  if (r.animOverride == 1) {
    r.thrownPos = V3Add(r.thrownPos, r.throwVel);
    r.jumpSpeed = std::fmax(r.jumpSpeed - kGravity, -kFallLimit);
    r.thrownPos.y += r.jumpSpeed;
    const VEC3 face = V3Scale(Level(r.throwVel), -1.0f);
    p->heading.value = p->heading.target = Dir4(face);
    r.bank.value = r.bank.velocity = 0.0f;
    if (p->heroMoby) {
      p->heroMoby->matrix = p->matrix;
      p->heroMoby->matrix.row[3] = VEC4{r.thrownPos.x, r.thrownPos.y, r.thrownPos.z, 1.0f};
    }
  }
  VEC3 c = V3Add(r.crashPos, VEC3{0.0f, kSphereHeight, 0.0f});
  // The largest radius is used, so the place stays clear of walls for whatever size the board has
  // later.
  COLL_ResolveSphere(&c, kSphereMask, 0, kRadiusMax);
  r.crashPos = V3Sub(c, VEC3{0.0f, kSphereHeight, 0.0f});
  SetPos(p, r.crashPos);
  if (r.crashTimer > 0.0f) return;
  // Held at black by starting it again each step, until the screen is black.
  FADE_Start(0xFF000000u, 32, 32, 3, 0);
  r.fading = 1;
  // The set-back waits under the black: until the fade is done, or its count has run out.
  r.fadeTimer = std::fmax(r.fadeTimer - 1.0f, 0.0f);
  if (r.fadeTimer > 0.0f && !FADE_IsDone()) return;
  // The nearest point of the courses of this challenge.
  VEC3 at = r.crashPos;
  MotionCurve* curve = nullptr;
  int32_t segment = 0;
  const RideControllerPvars* pv =
      r.controller && r.controller->pvars ? static_cast<const RideControllerPvars*>(r.controller->pvars) : nullptr;
  if (pv) {
    const int32_t selected = CHALLENGE_GetSelected();
    for (float limit : {250000.0f, 100000.0f}) {
      float best = limit;
      for (int i = 0; i < 8; ++i) {
        MotionCurve* c = pv->curves[i];
        // A course counts when its selection is the current challenge or 5, which fits every
        // challenge.
        if (!c || !c->points || c->count < 2 || (pv->selection[i] != selected && pv->selection[i] != 5)) continue;
        VEC3 q{};
        int32_t seg = 0;
        float u = 0.0f;
        if (MOTION_CurveNearestPointEx(&q, c, &r.crashPos, nullptr, &best, &seg, &u)) {
          curve = c;
          segment = seg;
        }
      }
      if (curve) break;
    }
    // With no nearest point found, the end of the first course serves as the place to go back to.
    if (!curve && pv->curves[0] && pv->curves[0]->points && pv->curves[0]->count > 0) {
      curve = pv->curves[0];
      segment = int32_t(curve->count) - 1;
    }
  }
  r.fading = 0;
  // Passing 0 keeps the boost energy and skips the course start. The call resets the springs, so
  // the new place has to be set after it.
  RIDE_Enter(p, 0);
  if (curve) {
    // One point back, facing the next.
    const int32_t i = segment > 0 ? segment - 1 : 0;
    const MotionCurvePoint& q = curve->points[i];
    const MotionCurvePoint& n = curve->points[i + 1 < curve->count ? i + 1 : i];
    at = VEC3{q.x, q.y + 1.0f, q.z};
    float drop = 0.0f;
    CollisionResult res{};
    // The ray starts 1 above the point; if no floor lies within 40 the hero stays at that height.
    if (COLL_DownRayQuery(&drop, &res, &at, kProbeMask, 0, p->heroMoby, 40.0f)) at.y -= drop;
    const VEC3 face = Level(V3Sub(VEC3{n.x, n.y, n.z}, VEC3{q.x, q.y, q.z}));
    p->heading.value = p->heading.target = Dir4(face);
  }
  SetPos(p, at);
  p->groundHeight.value = p->groundHeight.target = at.y;
  const VEC3 h = Xyz(p->heading.value);
  CAM_SetFollowYawToward(&h, 99, 3, 1.0f);
  CAM_SetFollowDistance(99, 3, 6.0f, 1.0f);
}

void RideStep(Player* p) {
  RideState& r = s_ride;
  // Each timer stops at 0, which the tests elsewhere take as expired. fadeTimer is missing on
  // purpose, since Thrown counts it.
  for (float* t : {&r.boostTimer, &r.forcedTimer, &r.jumpCooldown, &r.jumpBuffer, &r.crashTimer,
                   &r.speedModifierFrames, &r.pushFrames})
    *t = std::fmax(*t - 1.0f, 0.0f);
  if (p->subState == RIDE_FLYING) r.airTime += 1.0f;
  r.noPermitFrames = Permits(0.0f) ? 0.0f : r.noPermitFrames + 1.0f;
  SetEngineSound(SpeedHeld() ? r.sounds[RIDE_SOUND_SLOW]
                 : p->subState == RIDE_FLYING ? r.sounds[RIDE_SOUND_AIR]
                                              : r.sounds[RIDE_SOUND_GROUND]);
  CAM_SetFov(kFov);
  if (p->subState == RIDE_THROWN) {
    Thrown(p);
    return;
  }
  // Collide resolves the sphere from this place, and Ground measures the height change against it.
  const VEC3 before = Pos(p);
  Input(p);
  Animate(p);
  if (r.board && r.board->pvars) static_cast<uint8_t*>(r.board->pvars)[64] = 1;
  if (r.hooks.boardA && r.board) r.hooks.boardA(r.board);
  if (r.hooks.boardB && r.board && p->subState != RIDE_JUMPING) r.hooks.boardB(r.board);
  // Speed.
  const RideParams& set = Params(p);
  float target = set.baseSpeed;
  const bool boosting = r.boostTimer > 0.0f;
  if (p->subState == RIDE_GROUND) {
    // Pitching up brakes on the ground: from 0.3333 when level to 0.14 at full pitch, so 0.2367 at
    // half.
    target = set.baseSpeed + (kSlowGround - set.baseSpeed) * Clamp(r.pitch.value / set.maxPitch, 0.0f, 1.0f);
    if (boosting) target += kBoostBonus;
  } else if (p->subState == RIDE_FLYING) {
    const float k = r.pitch.value / set.maxPitch;
    // In flight level gives 0.45, full nose down 0.5667 and full nose up 0.085.
    target = k < 0.0f ? 0.45f + (0.5666667f - 0.45f) * std::fabs(k) : 0.45f + (0.085f - 0.45f) * k;
  } else {
    // The forced value is below zero, so the clamp further down turns it into a stop unless a
    // bonus lifts it.
    target = r.forcedTimer > 0.0f ? kForcedFall : set.baseSpeed;
    if (boosting) target += kBoostBonus;
  }
  float stiffness = set.stiffness;
  if (r.surface == 1) {
    target += kSpeedUpBonus;
    stiffness = kSurfaceStiffness;
  } else if (r.surface == 2) {
    // The brake grows above the base speed: at 0.5 it is 0.2333 * 1.5 = 0.35.
    target += kSlowDownBonus * (p->speed.value > set.baseSpeed ? p->speed.value / set.baseSpeed : 1.0f);
    stiffness = kSurfaceStiffness;
  }
  if (r.secondBoard) target += kSecondBoardBonus;
  // Applied after the bonuses, so it scales them as well.
  if (r.speedModifierFrames > 0.0f) target *= r.speedModifier;
  p->speed.target = Clamp(target, 0.0f, kSpeedCap);
  MOTION_Spring(&p->speed.value, &p->speed.velocity, p->speed.target, stiffness, p->speed.d, p->speed.maxSpeed);
  r.radius = RIDE_RadiusForSpeed(p->speed.value);
  Move(p);
  // The height spring takes over the moved height, so in Ground it starts from where the step
  // ended.
  p->groundHeight.value = p->matrix.row[3].y;
  if (Collide(p, before)) {
    // The sub-mode change in here stops the engine; the crash sound comes after it and the rest of
    // the step is left out.
    RIDE_Crash(p);
    Play(RIDE_SOUND_CRASH);
    return;
  }
  if (p->subState == RIDE_GROUND) Ground(p, before.y);
  else if (p->subState == RIDE_JUMPING) Jumping(p);
  else if (p->subState == RIDE_FLYING) Flying(p);
  // Flying can end in a crash, and a thrown body gets its matrix from Thrown instead.
  if (p->subState == RIDE_THROWN) return;
  // Asked again because the floor handling may have landed the board or taken it off the ground.
  if (p->subState == RIDE_GROUND) {
    MOTION_SpringClamped(&p->groundHeight.value, &p->groundHeight.velocity, p->groundHeight.target, 0.2f,
                         p->groundHeight.d, p->groundHeight.maxSpeed);
    p->matrix.row[3].y = p->groundHeight.value;
  }
  Orient(p);
}

}  // namespace

RideState& RIDE_State() { return s_ride; }

// Grows from 0.45 at the ground base speed to 0.9 at the cap, so 0.5667, halfway between, gives
// 0.675.
float RIDE_RadiusForSpeed(float speed) {
  return kRadiusMin + (kRadiusMax - kRadiusMin) *
                          Clamp((speed - kGroundSet.baseSpeed) / (kSpeedCap - kGroundSet.baseSpeed), 0.0f, 1.0f);
}

// Clears what outlives a single ride, such as the controller, boards, hooks and energy. The
// springs and timers are left to RIDE_Enter.
void RIDE_Init(Player*) {
  RideState& r = s_ride;
  r.controller = r.board = r.secondBoard = nullptr;
  r.startArmed = 0;
  r.startCountdown = 0.0f;
  r.boost = kBoostStart;
  r.engine = nullptr;
  r.engineSound = nullptr;
  r.savedBoneCallback = nullptr;
  r.savedBoneCallbackSet = 0;
  r.hooks = RideHooks{NULLHOOK_RideQuery, NULLHOOK_RideStart,   NULLHOOK_RideSignal, NULLHOOK_RideSubMode4,
                      NULLHOOK_RideUpdateA, NULLHOOK_RideUpdateB, NULLHOOK_RideUpdateC};
  static const uint32_t kSounds[RIDE_SOUND_COUNT] = {0x3F95B3F2u, 0x5ED91096u, 0xE8900CF2u, 0x8AB0DADEu,
                                                     0xF19932D9u, 0x327E39BBu, 0x2971520Fu};
  for (int i = 0; i < RIDE_SOUND_COUNT; ++i) r.sounds[i] = LOADER_FixupSound(Signature(kSounds[i]));
  for (int i : {RIDE_SOUND_TAKEOFF, RIDE_SOUND_LAND})
    if (GDE_Sound* s = r.sounds[i]) {
      // This writes into the loaded sound record itself, so it holds for every later use of that
      // record.
      s->volume = 0.7f;
      s->repeatInterval = 0.5f;
    }
  if (GDE_Sound* s = r.sounds[RIDE_SOUND_CRASH]) s->nearDist = s->farDist = 50.0f;
}

void RIDE_CheckStart(Player* p) {
  RideState& r = s_ride;
  if (!r.startArmed || !r.controller) return;
  // Counts one per call once armed: a countdown of 3 requests state 13 on the third call.
  // Disarming makes the request happen once.
  r.startCountdown -= 1.0f;
  if (r.startCountdown > 0.0f) return;
  r.startArmed = 0;
  p->requestedState = 13;
}

// Starts a ride or, with placeOnCourse 0, resumes it after a crash. Only a full start refills the
// energy and moves the hero to the first point of a fitting course.
void RIDE_Enter(Player* p, int32_t placeOnCourse) {
  RideState& r = s_ride;
  SetSpring(&r.bank, 0.15f, 0.15f);
  SetSpring(&r.pitch, kGroundSet.pitchK, kGroundSet.pitchD);
  for (MotionSpring* s : {&r.lean, &r.leanX, &r.leanY, &r.leanZ}) SetSpring(s, 0.1f, 0.2f);
  SetSpring(&r.spin, 0.3f, 0.2f, 0.2f);
  SetSpring(&r.flip, 0.3f, 0.2f, 0.15f);
  SetSpring(&r.driftSpring, 0.05f, 0.05f);
  r.radius = kRadiusMin;
  r.slopeFactor = 1.0f;
  r.groundNormal = VEC3{0.0f, 1.0f, 0.0f};
  r.drift = r.throwVel = VEC3{0.0f, 0.0f, 0.0f};
  r.jumpSpeed = r.flips = r.spins = r.pitchInput = 0.0f;
  r.surface = r.surfaceLatch = r.trick = 0;
  r.crashTimer = r.fadeTimer = 0.0f;
  r.boostTimer = r.airTime = r.forcedTimer = r.jumpCooldown = r.jumpBuffer = r.noPermitFrames = 0.0f;
  r.forcedStart = r.animOverride = r.boostButton = r.fading = 0;
  if (Moby* m = p->heroMoby; m && m->mixer) {
    // Saved only once. Entering again after a crash would otherwise store RIDE_BoneCallback as the
    // hero's own callback, and that one would be lost.
    if (!r.savedBoneCallbackSet) {
      r.savedBoneCallback = m->mixer->preManipulatorHook;
      r.savedBoneCallbackSet = 1;
    }
    m->mixer->preManipulatorHook = RIDE_BoneCallback;
  }
  MOTION_Init(&p->speed, p->speed.value, 0.1f, 0.2f, 10000.0f);
  MOTION_Init(&p->groundHeight, p->matrix.row[3].y, p->groundHeight.k, p->groundHeight.d, p->groundHeight.maxSpeed);
  p->speed.target = kGroundSet.baseSpeed;
  p->airPhase = 1;
  // Written directly, so none of the sounds or hooks of a sub-mode change run here.
  p->subState = RIDE_GROUND;
  p->prevSubState = RIDE_GROUND;
  Play(RIDE_SOUND_START);
  PLAYER_PlayAnim(p, 20, 0, 1, 0.2f, 0.0f);
  if (!placeOnCourse) return;
  r.boost = kBoostStart;
  const RideControllerPvars* pv =
      r.controller && r.controller->pvars ? static_cast<const RideControllerPvars*>(r.controller->pvars) : nullptr;
  if (!pv) return;
  const int32_t selected = CHALLENGE_GetSelected();
  for (int i = 0; i < 8; ++i) {
    const MotionCurve* c = pv->curves[i];
    if (!c || !c->points || c->count == 0 || (pv->selection[i] != selected && pv->selection[i] != 5)) continue;
    const MotionCurvePoint& q = c->points[0];
    SetPos(p, VEC3{q.x, q.y, q.z});
    if (c->count > 1) {
      const MotionCurvePoint& n = c->points[1];
      p->heading.value = p->heading.target = Dir4(Level(VEC3{n.x - q.x, n.y - q.y, n.z - q.z}));
    }
    p->groundHeight.value = p->groundHeight.target = q.y;
    break;
  }
}

void RIDE_Update(Player* p) {
  RideStep(p);
  // Set every step, so the ride's callback is back in place even if the mixer was set up anew.
  if (Moby* m = p->heroMoby; m && m->mixer) m->mixer->preManipulatorHook = RIDE_BoneCallback;
  const VEC3 at = Pos(p);
  HUD_SetRacePosition(&at);
  HUD_SetRaceProgress(kBoostMax, s_ride.boost);
  // The factor 30 turns movement per step into movement per second at 30 steps a second.
  HUD_SetRaceTime(Horizontal(Xyz(p->frameMove)) * 30.0f);
  HUD_SetRaceTrack(s_ride.boostTimer > 0.0f ? 1 : 0, 90);
}

// The one way to change sub-mode within a ride: it runs the leaving and entering effects before it
// stores the new value. Callers that need another jumpSpeed must set it after this call.
void RIDE_SetSubMode(Player* p, int32_t from, int32_t to) {
  RideState& r = s_ride;
  if (from == to) return;
  if (from == RIDE_FLYING && (to == RIDE_GROUND || to == RIDE_FLYING || to == RIDE_JUMPING)) Play(RIDE_SOUND_LAND);
  if (from == RIDE_THROWN && r.board) r.board->flags &= ~0x20u;
  const VEC3 h = Xyz(p->heading.value);
  switch (to) {
    case RIDE_GROUND: p->velocity.y = 0.0f; break;
    case RIDE_FLYING:
      Play(RIDE_SOUND_TAKEOFF);
      // Converts the present pitch to the flight scale so the nose does not jump: a ground pitch
      // of 0.2094 becomes an input of 0.267, which gives 0.2094 again at the flight limit.
      r.pitchInput = r.pitch.value / kFlyingSet.maxPitch;
      break;
    case RIDE_JUMPING: {
      if (r.hooks.subMode4) r.hooks.subMode4(HookWord());
      r.jumpCooldown = 0.0f;
      const VEC3 n = r.groundNormal;
      if (from == RIDE_FLYING) {
        // Falling out of flight keeps the vertical part of the motion: h.y of 0.5 at speed 0.45
        // gives 0.225.
        r.jumpSpeed = h.y * p->speed.value;
      } else if (std::fabs(n.y) < 0.99f) {
        // On ground steeper than about 8 degrees the climb is added to the jump: n.y 0.9, speed
        // 0.4 and h.y 0.3 give 0.135 + 0.12 = 0.255. The heading is also bent away from the slope.
        r.jumpSpeed = std::fabs(kJumpSpeed * n.y) + Clamp(p->speed.value * h.y, 0.0f, 10000.0f);
        p->heading.value = Dir4(V3Normalized(V3MulAdd(h, n, kJumpSpeed)));
        p->heading.target = Dir4(V3Normalized(V3MulAdd(Xyz(p->heading.target), n, kJumpSpeed)));
      } else {
        r.jumpSpeed = kJumpSpeed;
      }
      r.jumpCooldown = kJumpCooldown;
      break;
    }
    case RIDE_THROWN:
      if (r.board) r.board->flags |= 0x20u;
      if (r.engine) MOBY_StopSound(r.engine);
      r.engine = nullptr;
      // Forgetting the sound lets SetEngineSound start it again when the ride resumes.
      r.engineSound = nullptr;
      break;
    default: break;
  }
  p->subState = uint16_t(to);
  p->prevSubState = int16_t(from);
}

void RIDE_Crash(Player* p) {
  RideState& r = s_ride;
  RIDE_SetSubMode(p, p->subState, RIDE_THROWN);
  r.animOverride = 1;
  // Set after the sub-mode change; it is the first upward speed of the thrown body.
  r.jumpSpeed = 0.1f;
  VEC3 toCam{0.0f, 0.0f, -1.0f};
  // The body is thrown towards the camera, 5 to 15 degrees off to a random side. Without a camera
  // it goes along -z.
  if (const MATRIX4* cam = CAM_GetViewCamera()) toCam = Level(V3Sub(Xyz(cam->row[3]), Pos(p)));
  const float lo = 0.0872665f, hi = 0.2617994f;
  float angle = lo + (hi - lo) * float(std::rand()) * MATH_RAND_UNIT;
  if (std::rand() & 1) angle = -angle;
  VEC3 dir;
  VEC_RotateY(&dir, &toCam, angle);
  r.throwVel = V3Scale(Level(dir), 0.05f);
  SetSpring(&r.bank, 0.15f, 0.2f);
  SetSpring(&r.pitch, 0.15f, 0.2f);
  // Both start at 80 but run one after the other: first the throw, then the wait under the fade.
  r.crashTimer = r.fadeTimer = kCrashTime;
  r.crashPos = r.thrownPos = Pos(p);
  p->heading.value = p->heading.target = Dir4(Level(r.throwVel));
  PLAYER_PlayAnim(p, 50, 0, 1, 0.1f, 0.0f);
  PLAYER_SetAnimRate(p, 0.5f);
  const VEC3 at = Pos(p);
  FX_SpawnEffect(0, &at);
}

void RIDE_ForceKind5() {
  Player* p = &heroObject;
  RideState& r = s_ride;
  // A throw already running is left alone, so its timers and place are not started over.
  if (p->subState == RIDE_THROWN) return;
  RIDE_SetSubMode(p, p->subState, RIDE_THROWN);
  PLAYER_PlayAnim(p, 5, 0, 1, 0.125f, 0.0f);
  r.crashTimer = r.fadeTimer = kCrashTime;
  r.crashPos = r.thrownPos = Pos(p);
  r.animOverride = 5;
}

// A negative amount stands for the default gain of 180, while 0 adds nothing. The pool stops at
// 600, so 500 + 180 gives 600.
void RIDE_AddBoost(float amount) {
  s_ride.boost = Clamp(s_ride.boost + (amount < 0.0f ? kBoostDefaultGain : amount), 0.0f, kBoostMax);
}

void RIDE_BoneCallback(Moby* moby) {
  RideState& r = s_ride;
  ANIM_Mixer* mixer = moby ? moby->mixer : nullptr;
  Player* p = mixer ? static_cast<Player*>(mixer->hookData) : nullptr;
  if (!p) return;
  // Once the ride is over the hero's own callback takes the pose back.
  if (p->state != 13) {
    // Putting the saved callback back also clears the flag, so the next ride saves it afresh. It
    // is called at once, so this pose is not left without it.
    if (r.savedBoneCallbackSet) {
      mixer->preManipulatorHook = r.savedBoneCallback;
      r.savedBoneCallbackSet = 0;
      if (r.savedBoneCallback) r.savedBoneCallback(moby);
    }
    return;
  }
  // Runs before the boards copy the moby's matrix and before the joint is written below.
  PLAYER_AttachedAnimCallback(moby);
  if (r.board) r.board->matrix = moby->matrix;
  if (r.secondBoard) {
    r.secondBoard->matrix = moby->matrix;
    // The second board sits 0.1 lower along the body's own up axis, so it follows tilts and flips.
    const VEC3 down = V3MulAdd(Xyz(moby->matrix.row[3]), V3Normalized(Xyz(moby->matrix.row[1])), -0.1f);
    r.secondBoard->matrix.row[3] = VEC4{down.x, down.y, down.z, 1.0f};
  }
  const float bank = r.bank.value;
  const bool riding = p->currentAnim == 20;
  // Leans build up only in the riding animation; in others the targets are 0 and the springs ease
  // back. The values are in degrees, so a bank of 0.042 asks for about 1.9 here.
  r.leanX.target = riding ? bank * (bank > 0.0f ? 45.0f : 0.0f) : 0.0f;
  r.leanY.target = riding ? bank * (bank > 0.0f ? -50.0f : -30.0f) : 0.0f;
  float slope = 0.0f;
  if (p->subState == RIDE_FLYING) {
    slope = r.pitch.value;
  } else {
    const VEC3 t = Xyz(p->heading.target);
    slope = std::atan2(t.y, Horizontal(t));
    r.leanX.target *= 0.75f;
    r.leanY.target *= 0.75f;
  }
  r.leanZ.target = riding ? 1.5f * slope : 0.0f;
  for (MotionSpring* s : {&r.leanX, &r.leanY, &r.leanZ}) Step(s);
  // The body lean goes onto the first joint adjustment (joint 2).
  QUAT qz, qx, qy, t, q;
  const VEC3 ax{1.0f, 0.0f, 0.0f}, ay{0.0f, 1.0f, 0.0f}, az{0.0f, 0.0f, 1.0f};
  // The names do not match the axes: leanX turns about z and leanZ about x.
  QUAT_FromAxisAngle(&qz, &az, r.leanX.value * 0.017453292f);
  QUAT_FromAxisAngle(&qx, &ax, r.leanZ.value * 0.017453292f);
  QUAT_FromAxisAngle(&qy, &ay, r.leanY.value * 0.017453292f);
  QUAT_Mul(&t, &qz, &qx);
  QUAT_Mul(&q, &t, &qy);
  const float l2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  // A quaternion this close to zero has no usable direction; the joint keeps its last rotation.
  if (l2 <= 1e-4f) return;
  QUAT_Normalize(&q);
  // headTurn is written through the mixer's joint type, so the two layouts have to stay the same.
  auto* joint = reinterpret_cast<ANIM_Manipulator*>(&p->headTurn);
  joint->rotation[0] = q.x, joint->rotation[1] = q.y, joint->rotation[2] = q.z, joint->rotation[3] = q.w;
}
