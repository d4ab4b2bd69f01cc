// Water surface (state 27, entered through the splash-down 28): bobbing on the surface, paddling
// with splashes, climbing out where the bottom comes near, jumping out with CROSS.
#include <cmath>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/player_modes.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/build_level.h"
#include "CORE/game_main.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/Gadwick.h"

namespace {

// Runs the hero's stay on a water surface as a small machine in subState: 0 floats, 1 paddles, 2
// plays the jump-out. WATER_EnterState sets up the height spring and the jump lock, then
// WATER_UpdateState steers, bobs, reads CROSS and asks for the next state through requestedState.
// The countdown countdownA is shared: it first delays the jump-out, and after it shields the hero
// from damage in WATER_OnDamage. The splash classes must be registered by WATER_CreateEmitters
// before any spray shows.
constexpr float kJumpOutTimerAfter = 2.00004f, kJumpOutLaunch = 0.17f, kJumpOutAnimTime = 0.2f;
constexpr float kPaddleSpeed = 0.04f, kHeightStiffness = 0.01f, kShallow = 0.5f;
constexpr uint32_t kCross = 0x4000;
constexpr uint32_t kClassKeyBits = 0xA00010C1u;
constexpr int32_t kTextureA = 27, kTextureB = 11;
constexpr float kAngleA0 = 0.5235988f, kAngleA1 = 1.0471976f, kAngleB1 = 1.4835298f;

// -1 means not registered; Emit skips such a class.
int32_t s_classA = -1, s_classB = -1;

// Droplets (the first class) thrown high and a few wide flat rings of spray (the second).
constexpr FX_RandomCountDesc Desc(uint32_t lo, uint32_t hi, float speed, float size, uint32_t colour) {
  // The lower speed is 60% of the upper and the lower size 70%, so kSplashA's 0.12 gives speeds
  // from 0.072 to 0.12.
  return FX_RandomCountDesc{lo, hi, speed * 0.6f, speed, size * 0.7f, size, -0.01f, 4.0f, 8.0f, 0.08f, -0.1f, 0.1f,
                            0.005f, 0.01f, {colour, 0xC0FFFFFFu}, 0.96f, 0, {0.0f, 0.0f}};
}
constexpr FX_RandomCountDesc kSplashA = Desc(15, 20, 0.12f, 0.12f, 0xC0FFE0C0u);
constexpr FX_RandomCountDesc kSplashB = Desc(3, 5, 0.06f, 0.3f, 0x80FFF0E0u);
constexpr FX_RandomCountDesc kPaddleA = Desc(1, 3, 0.05f, 0.08f, 0xC0FFE0C0u);
constexpr FX_RandomCountDesc kPaddleB = Desc(1, 1, 0.03f, 0.2f, 0x80FFF0E0u);

void Emit(const Player* p, const FX_RandomCountDesc& a, const FX_RandomCountDesc* b) {
  const VEC3 at{p->matrix.row[3].x, p->matrix.row[3].y, p->matrix.row[3].z};
  if (s_classA >= 0) FX_EmitRandomCount(s_classA, &at, &a, kAngleA0, kAngleA1);
  if (b && s_classB >= 0) FX_EmitRandomCount(s_classB, &at, b, kAngleA1, kAngleB1);
}

void Anim(Player* p, int32_t id, float blend) { PLAYER_PlayAnim(p, id, 0, 1, blend, 0.0f); }

// Without input only the target speed drops to 0. The heading target stays, so the hero glides on
// the way it was facing.
void Steer(Player* p) {
  if (p->moveAmount == 0.0f) {
    p->smWords[0] = 0.0f;
  } else {
    p->heading.target = p->moveDir;
    p->smWords[0] = 1.0f;
  }
  p->speed.target = kPaddleSpeed * p->smWords[0];
  PLAYER_SetHeadingSpring(p, 0.03f, 0.4f, 0.05f);
  PLAYER_StepSpeed(p);
}

void Paddle(Player* p) {
  PLAYER_MoveAlongHeading(p);
  // The second spray comes on even frames only, which halves its rate.
  Emit(p, kPaddleA, (GAME_FrameCounter & 1) == 0 ? &kPaddleB : nullptr);
  if (p->speed.target == 0.0f) {
    p->subState = 0;
    Anim(p, 36, 0.4f);
    return;
  }
  // The probe results start at values that cannot pass for a near surface should the probe find
  // nothing.
  float floorY = 0.0f, surfaceY = -1.0e30f;
  int32_t kind = FLOORKIND_PLAIN;
  VEC3 n;
  const int32_t r = PLAYER_ProbeFloor(p, &floorY, &surfaceY, &kind, &n, 1000.0f, 2.0f);
  if (kind == FLOORKIND_WATER) {
    p->groundHeight.target = surfaceY;
    // Water less than 0.5 deep above a floor ends the state: a depth of 0.4 climbs out, the 1.5 of
    // a deep pool does not.
    if (r == PROBE_FLOOR && surfaceY - floorY < kShallow) p->requestedState = 0;
  } else if (r == PROBE_FLOOR) {
    p->requestedState = 0;
  }
}

}  // namespace

float WATER_JumpOutTime(int32_t level) { return level == 16 ? 10.0f : 0.50001f; }

void WATER_CreateEmitters() {
  s_classA = FX_RegisterClassRec80(FX_LevelTexture(kTextureA) << 16 | kClassKeyBits);
  s_classB = FX_RegisterClassRec80(FX_LevelTexture(kTextureB) << 16 | kClassKeyBits);
}

void WATER_EnterState(Player* p, float sink) {
  GDE_Sound* s = heroSounds[5];
  if (s && p->heroMoby)
    MOBY_PlaySound(p->heroMoby, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
  p->subState = 0;
  p->prevSubState = 0;
  Anim(p, 36, 0.3f);
  if (p->rotorpack) Rotorpack_Retract(p->rotorpack);
  // The spring starts at rest at the entry height; the sink speed given to it below pushes the
  // hero under, and the spring brings it back to this height.
  p->groundHeight.value = p->groundHeight.target = p->matrix.row[3].y;
  Emit(p, kSplashA, &kSplashB);
  p->groundHeight.velocity = sink;
  // CROSS stays locked until this has run down, so a press made while splashing in does not throw
  // the hero straight out.
  p->countdownA = WATER_JumpOutTime(GAME_LEVEL_NUMBER);
  p->velocity.y = 0.0f;
  WEAPON_RequestSwitch(p, 1);
}

void WATER_UpdateState(Player* p) {
  p->flags |= PF_WADING;
  if (p == &heroObject) {
    CAM_SetFollowDistance(10, 2, 6.0f, 1.0f);
    CAM_SetFollowHeight(10, 2, 3.0f, 1.0f);
    CAM_SetFollowLookHeight(10, 2, -0.3f, 1.0f);
  }
  Steer(p);
  MotionSpring& h = p->groundHeight;
  MOTION_SpringClamped(&h.value, &h.velocity, h.target, kHeightStiffness, h.d, h.maxSpeed);
  p->matrix.row[3].y = h.value;
  // Tested before paddling starts, so CROSS wins when both come in one step. Sub-state 2 cannot be
  // entered twice.
  if ((p->padPressed & kCross) && p->countdownA == 0.0f && p->subState <= 1) {
    p->subState = 2;
    Anim(p, 37, 0.2f);
  }
  // The change falls through to the test below, so the first paddling step runs in the same pass.
  if (p->subState == 0 && p->speed.target != 0.0f) {
    p->subState = 1;
    Anim(p, 38, 0.3f);
  }
  if (p->subState == 1) {
    Paddle(p);
  } else if (p->subState == 2 && p->heroMoby && !MOBY_HasSecondaryAnim(p->heroMoby) &&
             MOBY_GetAnimTime(p->heroMoby) > kJumpOutAnimTime) {
    // Set again for the time after the jump: while it runs, WATER_OnDamage ignores a hit in state
    // 4.
    p->countdownA = kJumpOutTimerAfter;
    p->requestedState = 29;
    p->jumpLift = 0.0f;
    p->coyoteFrames = 0;
    p->airPhase = 1;
    p->jumpHoldDelay = 1000;
    p->velocity.y = kJumpOutLaunch;
  }
}

// A hit is dropped during sub-states 2 and 3, and in state 4 while countdownA still runs.
// Otherwise it requests state 20.
void WATER_OnDamage(Player* p) {
  if (p->subState == 2 || p->subState == 3) return;
  if (p->state == 4 && p->countdownA != 0.0f) return;
  p->requestedState = 20;
}
