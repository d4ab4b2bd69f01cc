// Ground movement: the stick and the buttons turned into a move direction and state requests,
// standing, turning, walking, running and strafing, the walk and run animations and their
// pacing, the common tail of the state updates; and the floor probe, water and landing.
#include <cmath>
#include <cstdlib>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player_modes.h"
#include "SHARED/maths.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/player.h"
#include "CORE/build_level.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/level.h"
#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/Gadwick.h"
#include "ENGINE/animation.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/controller.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/follow_camera.h"
#include "MOBYS/Splash/Splash.h"
#include "MOBYS/Wrench/Wrench.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"
#include "SHARED/signature.h"

// Stick and pad input becomes a world direction and an amount, and the state updates turn those
// into spring targets for speed, heading and ground height. A state change is mostly asked for by
// writing requestedState, so when several steps of one pass write it, the later write wins.
// Walking and strafing probe the floor first, then steer, check the buttons, move and pick an
// animation from the distance really covered. These tables serve both ends: they give the speed
// targets and pace the animations. The common tail then resolves collisions and rebuilds the
// matrix from the heading.
LocoRow PLAYER_RunTable[3] = {
    {0.0f, 0.0002f, 0, 0.0f, 0.0f, 0.0f, -1},
    {0.008333f, 0.012f, 2, 28.0f, 50.0f, 1.0f, 2},
    {0.08333f, 0.12f, 3, 12.0f, 23.0f, 1.0f, 1},
};
// Row 0 of each table is the zero baseline from which LocoRate interpolates, so real rows start at
// 1. Partner -1 means that no step phase is carried over from another row.
LocoRow PLAYER_WadeTable[2] = {
    {0.0f, 0.0002f, 0, 0.0f, 0.0f, 0.0f, -1},
    {0.045f, 0.066f, 35, 13.0f, 29.0f, 1.0f, -1},
};
// The strafe speed target is 0.04 * 2.75 = 0.11, above this row's top speed of 0.08.
// PLAYER_UpdateStrafe therefore caps the distance at 0.08, which holds the animation rate at 2.
LocoRow PLAYER_StrafeTable[2] = {
    {0.0f, 0.0002f, 0, 0.0f, 0.0f, 0.0f, -1},
    {0.04f, 0.08f, 64, 13.0f, 29.0f, 1.0f, -1},
};

namespace {

// A squared length: vectors shorter than about 0.0005 count as having no direction, which keeps
// the divisions by their length out of trouble.
constexpr float kMinLenSq = 0x1p-22f;
// Lifts the reference speeds to the speed targets: walking 0.01, running 0.1 and wading 0.054.
// Strafing uses its own factor.
constexpr float kSpeedFactor = 1.2f;
// kShoulders holds two bits. A plain mask test means either button, while a comparison with
// kShoulders means both together.
constexpr uint32_t kCross = 0x4000, kSquare = 0x8000, kCircle = 0x2000, kShoulders = 0x300;

VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }

// Drops y and normalizes the rest, so (3, 5, 4) gives (0.6, 0, 0.8). On false the output is left
// untouched, and callers rely on that to keep their old direction.
bool FlatUnit(VEC3* out, const VEC3& v) {
  VEC3 f{v.x, 0.0f, v.z};
  float l2 = V3LenSq(f);
  if (l2 < kMinLenSq) return false;
  *out = V3Scale(f, 1.0f / std::sqrt(l2));
  return true;
}

bool IsWrench(const Player* p) { return p->weapon.current == 1; }

// Without a game state block the option reads as 0, so callers take their option-off branches.
uint32_t Option15() {
  GameStateBlock* b = GS_GetBlock();
  return b ? b->option15 : 0;
}

void SetFreeLook(Player* p, bool on) {
  p->flags = on ? (p->flags | PF_FREELOOK) : (p->flags & ~uint32_t(PF_FREELOOK));
}

// The rate of the primary track for ground distance d on a row.
float LocoRate(const LocoRow* table, int32_t row, float d) {
  const LocoRow& r = table[row];
  // Above the reference speed this line works out to d / referenceSpeed: a walk at 0.012 plays at
  // 0.012 / 0.008333 = 1.44.
  if (d > r.referenceSpeed)
    return (r.topSpeed / r.referenceSpeed - 1.0f) * (d - r.referenceSpeed) / (r.topSpeed - r.referenceSpeed) + 1.0f;
  // Below it the rate climbs from 0 at the previous row's reference speed to 1 at this row's. A
  // run at 0.0458 is halfway between 0.008333 and 0.08333 and plays at 0.5. Row 0 must not get
  // here, since row - 1 would lie before the table.
  float r0 = table[row - 1].referenceSpeed;
  return (d - r0) / (r.referenceSpeed - r0);
}

Signature NoIkSignature() {
  // Hashed once, on the first call, and then kept for later probes.
  static const Signature s = SIG_CalcCaseInsensitiveSignature("NoIk");
  return s;
}

void EmitWadeSplash(Player* p, float surfaceY) {
  VEC3 at{p->matrix.row[3].x, surfaceY, p->matrix.row[3].z};
  VEC3 forward = Xyz(p->matrix.row[2]);
  FX_EmitAlongDirection(int32_t(PLAYER_RippleClass), &at, &forward, &PLAYER_RippleDesc);
  VEC3 up{0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    // With a RAND_MAX of 2^31 - 1 this scales the random number to the range 0 to 1.
    float u = float(std::rand()) * 0x1p-31f;
    Splash_Spawn(&at, &up, 0, 0.15f, 0.0667f + u * 0.0167f, 0.3490659f, 0.4363323f);
  }
}

// footY is stored because PLAYER_FootstepEvents places its effect at that height, which keeps it
// on the water surface and not at the feet. The splash is emitted only while PF2_WAS_WADING is
// clear, so that flag decides whether this counts as stepping in.
void Wade(Player* p, float surfaceY) {
  p->footY = surfaceY;
  p->flags |= PF_WADING;
  p->flags &= ~uint32_t(PF_FOOT_ADAPT);
  if (!(p->flags2 & PF2_WAS_WADING)) EmitWadeSplash(p, surfaceY);
}

float HazardDamage() { return PLAYER_HazardFloorDamage(GAME_LEVEL_NUMBER, GS_GetBlock() && GS_IsChallengeMode()); }

}  // namespace

// ---- Stick and buttons -----------------------------------------------------------------------

bool PLAYER_PullBack(const Player* p) {
  // Pulling back is read from the pad's down button when option15 is set and from the stick
  // otherwise, so the other input does not count.
  return Option15() ? (p->padHeld & PAD_DOWN) != 0 : p->stickY < 0.0f;
}

// Returns the move amount and writes the world direction to out. As a side effect it settles the
// free look flag, which the action requests and the strafe state read later.
float PLAYER_ReadStick(Player* p, VEC3* out, uint8_t xb, uint8_t yb, uint32_t held, uint32_t pressed) {
  float x = CONTROLLER_StickToAxis(xb), y = CONTROLLER_StickToAxis(yb);
  uint32_t option15 = Option15();
  if (PLAYER_GetControlOption() == 0) {
    // In state 72 the direction buttons neither replace the stick axes nor change free look.
    if (p->state != 72) {
      if (CONTROLLER_IsLeft(held))
        x = 1.0f;
      else if (CONTROLLER_IsRight(held))
        x = -1.0f;
      if (held & PAD_UP)
        y = 1.0f;
      else if (held & PAD_DOWN)
        y = -1.0f;
      // With option15 at 0 the direction buttons end free look and the stick starts it; with 1 it
      // is the other way round. When neither is in use the flag keeps its value.
      if (held & 0xF0)
        SetFreeLook(p, option15 & 1);
      else if (std::fabs(x) > 0.01f || std::fabs(y) > 0.01f)
        SetFreeLook(p, option15 == 0);
    }
  } else {
    if ((option15 != 0 && (pressed & PAD_LEFT)) || (option15 == 0 && y < 0.0f))
      SetFreeLook(p, !(p->flags & PF_FREELOOK));
    CAM_SetFollowFlag11(true);
  }
  // Comes after both branches so that it has the last word: free look cannot stay on without an
  // active follow camera or in state 1.
  if (!PLAYER_IsFollowCamActive(p) || p->state == 1) SetFreeLook(p, false);
  return PLAYER_StickToWorld(p, out, x, y);
}

namespace {
void EmptyWeaponClick(Player* p) {
  // The click needs the sound, a held weapon, a fresh press of circle and a weapon that uses ammo
  // but has none left.
  if (heroSounds[6] && p->heldWeapon && (p->padPressed & kCircle) && WEAPON_HasAmmoFlag(p->weapon.current, -1) &&
      WEAPON_CheckAmmo(p) == 0) {
    GDE_Sound* s = heroSounds[6];
    MOBY_PlaySound(p->heldWeapon, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
  }
}
bool WeaponActionReady(const Player* p) { return p->heldWeapon && p->weapon.ready && !IsWrench(p); }
}  // namespace

// The order of the checks is the priority. The first-person request is written first and can be
// replaced by cross or square, while the shoulder check gives way to a request already made. Cross
// always returns, so square pressed in the same pass is not looked at.
void PLAYER_ActionRequests(Player* p, bool allowWeaponActions, bool allowGadgetStance) {
  uint32_t held = p->padHeld;
  if (PLAYER_CheckFirstPersonButton(p, held)) p->requestedState = 35;
  if (p->padPressed & kCross) {
    // A zipline in range takes the press before the two kinds of jump are considered.
    if (ZIPLINE_FindController(p)) {
      p->requestedState = 25;
    } else if ((p->flags & PF_FREELOOK) && PLAYER_PullBack(p) && !(p->flags & PF_NO_ROTOR_JUMP) && !IsWrench(p)) {
      p->requestedState = 53;
      p->headingSnapCount = 0.0f;
    } else {
      p->requestedState = 3;
    }
    // The press is used up, both in the player and in the controller's own copy, so that a later
    // reader does not act on it a second time.
    p->padPressed &= ~kCross;
    CONTROLLER_SetPressed(2, p->padPressed);
    return;
  }
  if ((p->padPressed & kSquare) && !(p->flags & (0x800u | 0x10000000u))) {
    if (CRANK_FindTarget(p)) {
      p->requestedState = 22;
      return;
    }
    // If this flag blocks the switch to the wrench, control goes on to the shoulder and weapon
    // checks instead of returning.
    if (!(p->flags & 0x2000000u)) {
      WEAPON_RequestSwitch(p, 1);
      p->requestedState = 9;
      return;
    }
  }
  // Needs both shoulder buttons and no request so far, so a first-person press in the same pass
  // keeps its state 35.
  if (p->requestedState == -1 && (held & kShoulders) == kShoulders && !(p->flags & 0x1000000u)) {
    p->requestedState = 1;
    return;
  }
  EmptyWeaponClick(p);
  if (allowWeaponActions && WeaponActionReady(p)) PLAYER_WeaponActionHandshake(p);
  // Walking and strafing pass only allowGadgetStance. They can enter state 72 this way but skip
  // the weapon handshake above.
  if ((allowWeaponActions || allowGadgetStance) && WeaponActionReady(p) &&
      WEAPON_GetHoldKind(p->weapon.current) == 6 && p->heldWeapon->state == 11)
    p->requestedState = 72;
}

void PLAYER_TurnStateActions(Player* p) {
  if (p->padPressed & kCross) {
    if (p->rotorpack) {
      // State 73 needs a hero who is practically still with no forward input; otherwise the
      // rotorpack jump is state 14.
      p->requestedState = (p->speed.value <= 0.001f && !(p->padHeld & PAD_UP) && p->stickY <= 0.0f) ? 73 : 14;
    } else {
      p->requestedState = 3;
      p->padPressed &= ~kCross;
    }
  } else {
    EmptyWeaponClick(p);
  }
  // Runs even after a cross press and overwrites its request. With the wrench in hand the throw
  // must be possible right now; with another weapon the switch to the wrench is requested along
  // with state 36.
  if (p->padPressed & kSquare) {
    bool ok = IsWrench(p) ? (p->heldWeapon && Wrench_CanThrow(p->heldWeapon)) : true;
    if (ok) {
      if (!IsWrench(p)) WEAPON_RequestSwitch(p, 1);
      p->requestedState = 36;
      return;
    }
  }
  if (WeaponActionReady(p) && WEAPON_GetHoldKind(p->weapon.current) == 6 && p->heldWeapon->state == 11)
    p->requestedState = 72;
}

void PLAYER_SteerAndSpeed(Player* p) {
  // Without input the old heading target stays, so the hero slows down facing the way he was
  // going.
  if (p->moveAmount != 0.0f) {
    VEC3 d;
    if (FlatUnit(&d, Xyz(p->moveDir))) p->heading.target = VEC4{d.x, 0.0f, d.z, p->heading.target.w};
  }
  p->turnAmount = p->moveAmount;
  float target;
  // The order matters: state 15 keeps its 0.03 even with the stick at rest, and wading is tested
  // before strafing, so water slows a strafe from 0.11 to 0.054.
  if (p->state == 15)
    target = 0.03f;
  else if (p->moveAmount == 0.0f)
    target = 0.0f;
  else if (p->flags & PF_WADING)
    target = PLAYER_WadeTable[1].referenceSpeed * kSpeedFactor;
  else if (p->state == 52)
    target = PLAYER_StrafeTable[1].referenceSpeed * 2.75f;
  else if (p->state == 73)
    target = 0.06f;
  else if (p->moveAmount < PLAYER_RunTable[1].threshold)
    target = PLAYER_RunTable[1].referenceSpeed * kSpeedFactor;
  else
    target = PLAYER_RunTable[2].referenceSpeed * kSpeedFactor;
  p->speed.target = target;
  PLAYER_StepSpeed(p);
}

// The angle is applied as given, with no check against the angle between the vectors, so the
// caller has to limit it. Parallel or opposite vectors give no usable cross product, and world up
// serves as the axis.
float PLAYER_RotateToward(VEC3* out, const VEC3* from, const VEC3* to, float angle) {
  VEC3 axis = V3Cross(*from, *to);
  float l2 = V3LenSq(axis);
  if (l2 < kMinLenSq) axis = VEC3{0, 1, 0};
  else axis = V3Scale(axis, 1.0f / std::sqrt(l2));
  VEC_RotateAxisAngle(out, from, &axis, angle);
  return angle;
}

// Turns heading.value one step toward heading.target about a spring-driven angle. turnAmount must
// be set beforehand: at zero the hero does not turn, however far off the target is.
float PLAYER_TurnHeading(Player* p) {
  VEC3 v = Xyz(p->heading.value), t = Xyz(p->heading.target);
  v = V3Normalized(v);
  t = V3Normalized(t);
  // Signed about world up: positive turns toward the target anticlockwise seen from above.
  float cross = v.z * t.x - v.x * t.z;
  float a = VEC_AngleBetween(&v, &t, 1);
  if (cross > 0.0f) a = -a;
  float size = std::fabs(a);
  // Within about one degree, or without turning input, the turn stops. Both velocities are cleared
  // so that the next turn starts from rest.
  if (size < 0.017f || p->turnAmount <= 0.0001f) {
    p->speedScale.velocity = 0.0f;
    p->heading.velocity = VEC4{0, 0, 0, 0};
    return a;
  }
  // Within a degree of a half turn the cross product almost vanishes. The nudge gives it a size:
  // facing +z with the target at -z, its squared length becomes 0.000002, above kMinLenSq.
  VEC3 from = size > 3.1241393f ? V3Add(v, VEC3{0.001f, 0.001f, 0.001f}) : v;
  // Kept for PLAYER_UpdateTurn, which picks the left or right turning animation by its sign. A
  // pass that returned above leaves the old value.
  p->turnSign = cross;
  // With the stick partly pushed the factor is 0.1, or 0.3 beyond 90 degrees; fully pushed it is
  // 1, or 2 beyond 20 degrees. A spring eases speedScale toward it, and that value then stiffens
  // the heading spring.
  float k = p->turnAmount < 1.0f ? (size <= 1.5707964f ? 0.1f : 0.3f) : (size <= 0.34906587f ? 1.0f : 2.0f);
  MOTION_Spring(&p->speedScale.value, &p->speedScale.velocity, k, p->speedScale.k, p->speedScale.d,
                p->speedScale.maxSpeed);
  float s = 0.0f;
  // The spring runs from 0 toward the whole angle, and where it gets to is this pass's step.
  // heading.velocity.x holds the angular velocity between passes; it is not an x component here.
  MOTION_SpringAngle(&s, &p->heading.velocity.x, size, p->speedScale.value * p->heading.k, p->heading.d,
                     p->heading.maxSpeed);
  VEC3 out;
  PLAYER_RotateToward(&out, &from, &t, s);
  // Removes the tilt that the nudge above can bring in, so the heading stays level and of unit
  // length.
  out.y = 0.0f;
  out = V3Normalized(out);
  p->heading.value.x = out.x, p->heading.value.y = out.y, p->heading.value.z = out.z;
  return size - std::fabs(s);
}

// ---- Animation of the ground states -------------------------------------------------------------

float PLAYER_LocoBlendTime(int32_t cur, int32_t next, int32_t row, int32_t partner, const Moby* moby,
                           const LocoRow* table) {
  // Returns the time at which the next animation should start so that the feet stay in step.
  // Unrelated animations, or a row without a partner, start at 0.
  if (row < 0 || partner < 0) return 0.0f;
  const LocoRow *oldRow, *newRow;
  if (cur == table[row].anim && next == table[partner].anim)
    oldRow = &table[row], newRow = &table[partner];
  else if (cur == table[partner].anim && next == table[row].anim)
    oldRow = &table[partner], newRow = &table[row];
  else
    return 0.0f;
  float t = moby ? MOBY_GetAnimTime(moby) : 0.0f;
  float s1 = oldRow->footstep1 / 30.0f, s2 = oldRow->footstep2 / 30.0f;
  float f1 = newRow->footstep1 / 30.0f, f2 = newRow->footstep2 / 30.0f;
  // Maps the time before the first footstep onto the same stretch of the new animation. Walk to
  // run at 0.5 s: 0.4 * 0.5 / 0.9333 = 0.214 s.
  if (t < s1) return f1 * t / s1;
  // Past the first footstep the time between the two steps is mapped: at 1.2 s the run starts at
  // 0.4 + 0.3636 * 0.3667 = 0.533 s.
  return f1 + (t - s1) / (s2 - s1) * (f2 - f1);
}

// A row of 0 or more forces that row; -1 chooses by speed. False means the hero hardly moved, and
// the callers then play animation 0.
bool PLAYER_SelectLocoAnim(Player* p, const LocoRow* table, int32_t row, float top, float minimum) {
  if (p->state == 66) return true;
  float d = p->frameGroundDist;
  if (d < minimum) return false;
  // The cap guarantees that the search below finds a row, provided that top is no more than the
  // last row's top speed.
  d = std::fmin(d, top);
  Moby* m = p->heroMoby;
  bool secondary = m && m->mixer && ANIM_HasSecondary(m->mixer);
  if (row >= 0) {
    if (p->currentAnim != table[row].anim) {
      PLAYER_PlayAnim(p, table[row].anim, 0, 1, 0.1f, 0.0f);
      return true;
    }
    // While a second track is present the rate is left alone, until a later pass finds a single
    // track.
    if (secondary) return true;
    PLAYER_SetAnimRate(p, LocoRate(table, row, d));
    return true;
  }
  // Reads rows 1 and 2, so only the three-row run table may be passed with row -1. A distance up
  // to 0.012 walks and anything above it, up to 0.12, runs.
  for (int32_t r = 1; r <= 2; ++r) {
    if (table[r].topSpeed < d) continue;
    if (table[r].anim != p->currentAnim) {
      // The row whose animation plays now, so that the step phase carries over.
      int32_t playing = table[r].partner;
      float start = PLAYER_LocoBlendTime(p->currentAnim, table[r].anim, playing, r, m, table);
      PLAYER_PlayAnim(p, table[r].anim, 0, 1, 0.1f, start);
    } else if (!secondary) {
      PLAYER_SetAnimRate(p, LocoRate(table, r, d));
    }
    return true;
  }
  return false;
}

// With a null row only the effect at footY is emitted and the footstep flags keep their values.
// The callers use this while wading, when footY is the water surface.
void PLAYER_FootstepEvents(Player* p, const LocoRow* row) {
  if (row && p->heroMoby && p->heroMoby->mixer) {
    float t = MOBY_GetAnimTime(p->heroMoby);
    float t2 = t + p->heroMoby->mixer->rate / 30.0f;
    float s1 = row->footstep1 / 30.0f, s2 = row->footstep2 / 30.0f;
    // A footstep counts when it falls between the current time and the next one. The start is
    // included and the end is not, so a step on the border is reported once.
    p->footstepLeft = t <= s1 && s1 < t2;
    p->footstepRight = t <= s2 && s2 < t2;
  }
  VEC3 at{p->matrix.row[3].x, p->footY, p->matrix.row[3].z};
  FX_EmitRandomCount(int32_t(PLAYER_DustClass), &at, &PLAYER_DustDesc, 1.047198f, 1.48353f);
}

// ---- The common tail ----------------------------------------------------------------------------

void PLAYER_DefaultHookNoop(float, float, float) {}

void PLAYER_CameraPushOut(Player* p, float, float radius) {
  if (!(p->flags & PF_STARTED) || !CAM_FollowFlagsClear()) return;
  VEC3 pos = Xyz(p->matrix.row[3]);
  VEC3 pushed = pos;
  if (!CAM_PushOutOfRadius(&pushed, &pos, radius)) return;
  VEC3 push = V3Sub(pushed, pos);
  // The distance covered since prevPosition both reduces the push and limits it.
  VEC3 move = V3Sub(pos, Xyz(p->prevPosition));
  float pl2 = V3LenSq(push);
  if (pl2 < kMinLenSq) return;
  VEC3 n = V3Scale(push, 1.0f / std::sqrt(pl2));
  float along = V3Dot(move, n);
  // Movement already going the same way is taken off: a push of 0.3 with 0.1 along it leaves 0.2.
  if (along > 0.0f) push = V3MulAdd(push, n, -along);
  // The push never exceeds the hero's own movement, nor 0.2. A hero who stands still is therefore
  // not shoved by the camera.
  float limit = std::fmin(std::sqrt(V3LenSq(move)), 0.2f);
  float len = std::sqrt(V3LenSq(push));
  if (len > limit && len > 0.0f) push = V3Scale(push, limit / len);
  p->matrix.row[3].x += push.x, p->matrix.row[3].y += push.y, p->matrix.row[3].z += push.z;
}

void PLAYER_WeaponWallCheck(Player* p, float height) {
  WeaponInfo* info = WEAPON_GetInfo(uint32_t(p->weapon.current), p->playerSlot);
  if (!info) return;
  float reach = WEAPON_IsUpgraded(p->weapon.current, p->playerSlot) ? info->upgradedClearance : info->clearance;
  if (reach == 0.0f) return;
  VEC3 forward = Xyz(p->matrix.row[2]);
  VEC3 start = Xyz(p->matrix.row[3]);
  start.y += height;
  float t = 0.0f;
  CollisionResult r{};
  if (!COLL_LosQuery(&t, &r, &start, &forward, 104, 0, 0, reach) || t <= 0.0f) return;
  // Only world geometry and objects of kind 5 count as walls, and surfaces within 45 degrees of
  // level are ignored as floors or ceilings.
  bool counts = r.kind == OBJ_KIND_WORLD ||
                (r.kind == OBJ_KIND_MOBY && r.object && static_cast<Moby*>(r.object)->type &&
                 static_cast<Moby*>(r.object)->type->kind == 5);
  if (!counts || std::fabs(r.normal.y) >= 0.7071f) return;
  if ((p->flags2 & PF2_WALL_PUSH) && !(r.polyFlags & POLY_MAGNETIC)) {
    VEC3 n;
    if (FlatUnit(&n, r.normal)) {
      // Backs off by how far the weapon reaches into the wall, less at a slant and at most 0.1.
      // Head-on with a reach of 1 and a hit at 0.94, that is 0.06.
      float d = std::fmin(std::fabs(V3Dot(r.normal, forward)) * (reach - t), 0.1f);
      p->matrix.row[3].x += n.x * d, p->matrix.row[3].z += n.z * d;
    }
  }
  p->weaponWallPoint = V3MulAdd(start, forward, t);
  p->weaponWallNormal = r.normal;
  p->weaponWallContact = 1;
}

void PLAYER_RebuildMatrix(Player* p) {
  VEC3 forward;
  // If the heading has no level part, the old forward row is used in its place.
  if (!FlatUnit(&forward, Xyz(p->heading.value))) forward = Xyz(p->matrix.row[2]);
  VEC3 side = V3Normalized(V3Cross(VEC3{0, 1, 0}, forward));
  VEC3 up = V3Cross(forward, side);
  p->matrix.row[0] = VEC4{side.x, side.y, side.z, 0.0f};
  p->matrix.row[1] = VEC4{up.x, up.y, up.z, 0.0f};
  p->matrix.row[2] = VEC4{forward.x, forward.y, forward.z, 0.0f};
  // The hero's object gets its rotation and position here, so this has to follow the last change
  // of position.
  if (Moby* m = p->heroMoby) {
    for (int i = 0; i < 3; ++i) m->matrix.row[i] = p->matrix.row[i];
    m->matrix.row[3] = p->matrix.row[3];
  }
}

// The camera push comes before the collision step so that a push into a wall is still resolved.
// The weapon check then works from the resolved position.
void PLAYER_DefaultStateUpdate(Player* p) {
  if (p->state != 1) PLAYER_CameraPushOut(p, 0.75f, 0.9f);
  PLAYER_DefaultHookNoop(0.0f, 0.0f, 0.0f);
  PLAYER_MoveCollide(p, 104, nullptr, 0.75f, 0.4f, 0.2f);
  PLAYER_WeaponWallCheck(p, 0.75f);
  PLAYER_RebuildMatrix(p);
}

// ---- The ground states ------------------------------------------------------------------------

void PLAYER_UpdateStand(Player* p) {
  if (p->padHeld & kShoulders) SetFreeLook(p, false);
  PLAYER_ActionRequests(p, true, false);
  // Carries the hero with a moving floor: if the object rose 0.1 since the last look, the target
  // height rises by 0.1 too. The stored height must be refreshed, or the same rise would be added
  // again.
  if (Moby* floor = p->floorObject) {
    p->groundHeight.target += floor->matrix.row[3].y - p->floorObjectY;
    p->floorObjectY = floor->matrix.row[3].y;
  }
  MOTION_Spring(&p->groundHeight.value, &p->groundHeight.velocity, p->groundHeight.target, p->groundHeight.k,
                p->groundHeight.d, p->groundHeight.maxSpeed);
  p->matrix.row[3].y = p->groundHeight.value;
  if (p->moveAmount > 0.0f) {
    if (PLAYER_PullBack(p) && !IsWrench(p)) {
      p->requestedState = 52;
      p->headingSnapCount = 0.0f;
    } else {
      p->requestedState = 2;
    }
  }
  // The next wait is drawn between 10 and 24, and the two idle animations 74 and 75 take turns.
  // Each plays to its end before the hero returns to animation 0.
  if (p->waitTimer <= 0.0f) {
    p->waitTimer = 10.0f + 14.0f * (float(std::rand()) * 0x1p-31f);
    p->currentAnim = p->idleFidgetAnim;
    p->idleFidgetAnim = p->idleFidgetAnim == 74 ? 75 : 74;
    PLAYER_PlayAnim(p, p->currentAnim, 0, 1, 0.2f, 0.0f);
  } else if (p->currentAnim == 74 || p->currentAnim == 75) {
    if (PLAYER_IsAnimDone(p, 0)) PLAYER_PlayAnim(p, 0, 0, 1, 0.5f, 0.0f);
  } else if (p->currentAnim != 0) {
    PLAYER_PlayAnim(p, 0, 0, 1, 0.125f, 0.0f);
  }
  if (p->flags & PF_FREELOOK) {
    VEC3 f;
    if (FlatUnit(&f, Xyz(p->inputFrame.row[2]))) p->heading.target = VEC4{f.x, 0.0f, f.z, p->heading.target.w};
    // A standing hero has no stick amount, and with turnAmount at zero PLAYER_TurnHeading would do
    // nothing, so full input is set by hand.
    p->turnAmount = 1.0f;
    PLAYER_TurnHeading(p);
  }
  PLAYER_GroundProbe(p, false);
}

void PLAYER_UpdateTurn(Player* p) {
  PLAYER_SetHeadingSpring(p, 0.3f, 0.2f, 0.05f);
  if ((p->currentAnim == 16 || p->currentAnim == 17) && p->heroMoby) {
    float t = MOBY_GetAnimTime(p->heroMoby);
    // The turning animations rotate the hero only between 1/6 s and 0.3 s. Outside that window the
    // spring has no stiffness; the call at the top restores it every pass.
    if (t < 1.0f / 6.0f || t > 0.3f) p->heading.k = 0.0f;
  }
  // Turning needs a clear sideways push: more than half the stick's range, or one of the two
  // direction buttons in the mask.
  if (p->moveAmount == 0.0f || (std::fabs(p->stickX) <= 0.5f && !(p->padHeld & 0xA0))) {
    p->turnAmount = 0.0f;
  } else {
    p->heading.target = p->moveDir;
    p->turnAmount = 1.0f;
  }
  p->speed.target = 0.0f;
  PLAYER_StepSpeed(p);
  PLAYER_TurnStateActions(p);
  PLAYER_MoveAlongHeading(p);
  if ((p->padHeld & kShoulders) != kShoulders) p->requestedState = 0;
  PLAYER_GroundProbe(p, false);
  int32_t anim = p->turnSign > 0.0f ? 17 : p->turnSign < 0.0f ? 16 : 15;
  if (p->currentAnim != anim) PLAYER_PlayAnim(p, anim, 0, 1, 0.125f, 0.0f);
}

namespace {
// Moves along the heading and puts the hero back when the new place has no floor to walk on.
void MoveWithEdgeCheck(Player* p) {
  VEC4 keep = p->matrix.row[3];
  PLAYER_MoveAlongHeading(p);
  float drop;
  VEC3 at = Xyz(p->matrix.row[3]);
  // Any floor that is not a slide will do, however far down it is; the drop is not looked at. A
  // missing floor or a slide blocks the step.
  if (PLAYER_ProbeFloorAt(&drop, &at, 0.7f) != 0) {
    p->matrix.row[3] = keep;
    // Keeps the legs moving at a blocked edge: 0.005 is above the 0.0002 minimum and gives the
    // walk a rate of 0.6.
    p->frameGroundDist = std::fmax(p->frameGroundDist, 0.005f);
  }
}
bool StandIfStopped(Player* p) {
  // Tests the target and not the current speed, so it must follow PLAYER_SteerAndSpeed and reacts
  // as soon as the stick is let go.
  if (p->speed.target != 0.0f) return false;
  p->requestedState = 0;
  PLAYER_PlayAnim(p, 0, 0, 1, 0.125f, 0.0f);
  return true;
}
}  // namespace

void PLAYER_UpdateWalk(Player* p) {
  // The probe goes first because it can raise PF_WADING, which the speed target and the choice of
  // table below depend on.
  PLAYER_GroundProbe(p, true);
  PLAYER_SteerAndSpeed(p);
  PLAYER_ActionRequests(p, false, true);
  MoveWithEdgeCheck(p);
  if (StandIfStopped(p)) return;
  bool moved;
  if (p->flags & PF_WADING) {
    moved = PLAYER_SelectLocoAnim(p, PLAYER_WadeTable, 1, 0.066f, 0.0002f);
    if (moved) PLAYER_FootstepEvents(p, &PLAYER_WadeTable[1]);
  } else {
    moved = PLAYER_SelectLocoAnim(p, PLAYER_RunTable, -1, 0.12f, 0.0002f);
  }
  if (!moved && PLAYER_PlayAnim(p, 0, 0, 1, 0.2f, 0.0f)) PLAYER_SetAnimRate(p, 1.0f);
  if (p->currentAnim != 3) p->flags |= PF_FOOT_ADAPT;
}

void PLAYER_UpdateStrafe(Player* p) {
  PLAYER_GroundProbe(p, true);
  // Strafing needs two headings. The travel direction lives in headingBackup and is swapped in for
  // steering and moving, then stored again, while the facing is put back afterwards. Leaving out
  // either swap would mix the two up.
  MotionVecSpring facing = p->heading;
  p->heading = p->headingBackup;
  PLAYER_SteerAndSpeed(p);
  PLAYER_ActionRequests(p, false, true);
  MoveWithEdgeCheck(p);
  p->headingBackup = p->heading;
  p->heading = facing;
  if (StandIfStopped(p)) return;
  if (!(p->flags & PF_FREELOOK)) p->requestedState = 2;
  bool moved = PLAYER_SelectLocoAnim(p, PLAYER_StrafeTable, 1, 0.08f, 0.0002f);
  if ((p->flags & PF_WADING) && moved) PLAYER_FootstepEvents(p, &PLAYER_StrafeTable[1]);
  if (!moved && PLAYER_PlayAnim(p, 0, 0, 1, 0.2f, 0.0f)) PLAYER_SetAnimRate(p, 1.0f);
  VEC3 f;
  // The body turns toward the input frame's forward direction, whichever way the hero travels.
  if (FlatUnit(&f, Xyz(p->inputFrame.row[2]))) p->heading.target = VEC4{f.x, 0.0f, f.z, p->heading.target.w};
  p->turnAmount = 1.0f;
  PLAYER_TurnHeading(p);
}

// ---- Floor probe, water and landing ------------------------------------------------------------

int32_t PLAYER_FloorDropCheck(Player* p, float* floorY, float* surfaceY, uint16_t polyFlags, int32_t) {
  float plane = 0.0f;
  // A floor below the level's plane is treated as water whose surface is that plane. The bed is
  // set 1000 lower, so it always counts as deep.
  if (LEVEL_IsBelowFloorPlane(&plane, *floorY)) {
    if (surfaceY) *surfaceY = plane;
    *floorY = plane - 1000.0f;
    if (p->heroMoby) MOTION_StopMobyFlame(p->heroMoby);
    return FLOORKIND_WATER;
  }
  if ((polyFlags & POLY_WATER) && surfaceY) {
    *surfaceY = *floorY;
    // The first hit was the water surface itself. The second query starts just beneath it to find
    // the bed: water at 0 over a floor at -0.5 gives a depth of 0.5.
    VEC3 from{p->matrix.row[3].x, *floorY - 0.00001f, p->matrix.row[3].z};
    float drop = 0.0f;
    CollisionResult r{};
    if (COLL_FloorQuery(&drop, &r, &from, 0x68, 0, from.y - DynaGrid.grids[0].min.y + 1.0f))
      *floorY = from.y - drop;
    else
      *floorY = *surfaceY - 1000.0f;
    if (p->heroMoby) MOTION_StopMobyFlame(p->heroMoby);
    return FLOORKIND_WATER;
  }
  return FLOORKIND_NOT_WATER;
}

// Fills its outputs and the contact fields of the player even when it returns PROBE_NONE. A floor
// out of reach still sets onFloor to 1, so the result, not that flag, tells whether the hero can
// stand.
int32_t PLAYER_ProbeFloor(Player* p, float* floorY, float* surfaceY, int32_t* kind, VEC3* normal, float reach,
                          float stepFactor) {
  // The probe starts above the feet so that it also finds a floor slightly higher than they are.
  float h = std::fmax(stepFactor * p->upSpring.value.y, 0.05f);
  if (p->floorObject) p->floorObjectPrev = p->floorObject;
  p->floorObject = nullptr;
  if (kind) *kind = FLOORKIND_PLAIN;
  const VEC4& pos = p->matrix.row[3];
  VEC3 from{pos.x, pos.y + h, pos.z};
  float d = 0.0f;
  float depth = from.y - DynaGrid.grids[0].min.y + 1.0f;
  if (depth < 1.0f) depth = 1.0f;
  if (!COLL_FloorQuery(&d, &p->floorContact, &from, 0x78, 0, depth)) {
    p->onFloor = 0;
    *floorY = pos.y;
    if (kind) {
      *kind = PLAYER_FloorDropCheck(p, floorY, surfaceY, 0, 0);
      if (*kind != FLOORKIND_WATER) *floorY = pos.y - 100.0f;
    }
    return PROBE_NONE;
  }
  p->onFloor = 1;
  // Positive when the floor is below the feet. With h at 0.75 and a hit at 0.95, the feet are 0.2
  // above it.
  p->floorHeight = d - h;
  p->floorPoint = VEC3{pos.x, pos.y - (d - h), pos.z};
  *floorY = pos.y + h - d;
  if (normal) *normal = p->floorContact.normal;
  if (LEVEL_SurfaceTypeSignature(p->floorContact.surfaceType) == NoIkSignature())
    p->flags &= ~uint32_t(PF_FOOT_ADAPT);
  uint16_t poly = p->floorContact.polyFlags;
  if (poly & POLY_SLIDE) {
    if (d - h <= reach) return PROBE_SLIDE;
    return PROBE_NONE;
  }
  // Returned at any distance, without the reach test, so callers have to compare heights
  // themselves. Slides and hazards leave before the kind is worked out, which stays
  // FLOORKIND_PLAIN.
  if (poly & POLY_HAZARD) return PROBE_HAZARD;
  if (kind) *kind = (poly & POLY_MAGNETIC) ? FLOORKIND_GRIPBOOTS : PLAYER_FloorDropCheck(p, floorY, surfaceY, poly, 0);
  if (p->floorContact.kind == OBJ_KIND_MOBY && p->floorContact.object) {
    // Remembers the object and its height so that PLAYER_UpdateStand can follow its movement.
    p->floorObject = static_cast<Moby*>(p->floorContact.object);
    p->floorObjectY = p->floorObject->matrix.row[3].y;
  }
  if (d - h <= reach || (p->flags & PF_ANY_DROP)) return PROBE_FLOOR;
  return PROBE_NONE;
}

// Changes nothing in the player, so it can test any point. It returns 0 for a walkable floor, 1
// for none and 5 for a slide; the drop is positive when the floor lies below the point.
int32_t PLAYER_ProbeFloorAt(float* drop, const VEC3* point, float height) {
  VEC3 from{point->x, point->y + height, point->z};
  float d = 0.0f;
  CollisionResult r{};
  float depth = std::fmax(from.y - DynaGrid.grids[0].min.y + 1.0f, 1.0f);
  if (!COLL_FloorQuery(&d, &r, &from, 0x78, 0, depth)) {
    *drop = 1000.0f;
    return 1;
  }
  *drop = d - height;
  return (r.polyFlags & POLY_SLIDE) ? 5 : 0;
}

// Keeps a grounded hero on the floor or requests the state that suits what was found. The floor
// normal is written to slideDir, ready for a slide.
void PLAYER_GroundProbe(Player* p, bool footEffects) {
  float floorY = 0.0f, surfaceY = -1.0e30f;
  int32_t kind = FLOORKIND_PLAIN;
  int32_t r = PLAYER_ProbeFloor(p, &floorY, &surfaceY, &kind, &p->slideDir, 0.5f, 0.75f);
  VEC4& pos = p->matrix.row[3];
  if (r == PROBE_NONE) {
    // With no floor in reach, water above the feet leads to the glide request, while water further
    // down is first fallen toward.
    if (kind == FLOORKIND_WATER && surfaceY > pos.y) {
      PLAYER_RequestGlide(p);
    } else {
      p->requestedState = 4;
      p->airPhase = 1;
      p->coyoteFrames = 8;
    }
    return;
  }
  if (r == PROBE_SLIDE) {
    pos.y = floorY;
    p->requestedState = 54;
    p->velocity.y = 0.0f;
    p->slideSpeed = 0.08f;
    // Phase 2 lets PLAYER_JumpFallCheckLanding work from the first sliding pass; in other phases
    // it returns at once.
    p->airPhase = 2;
    p->coyoteFrames = 8;
    p->slideCountdown = 1.0f;
    return;
  }
  if (r == PROBE_HAZARD) {
    // Hurts only a hero who has settled on his ground height and is not in state 66 or about to
    // enter it.
    if (std::fabs(pos.y - p->groundHeight.target) <= 0.00001f && p->state != 66 && p->requestedState != 66) {
      int32_t result = PLAYER_DamageHero(3, true, nullptr, nullptr, nullptr, HazardDamage());
      if (result != 3) {
        p->groundHeight.target = floorY;
        MOTION_Spring(&p->groundHeight.value, &p->groundHeight.velocity, p->groundHeight.target,
                      p->groundHeight.k, p->groundHeight.d, p->groundHeight.maxSpeed);
        pos.y = p->groundHeight.value;
      }
    }
    return;
  }
  p->groundHeight.target = floorY;
  if (kind == FLOORKIND_GRIPBOOTS) {
    p->requestedState = 31;
  } else if (kind == FLOORKIND_WATER) {
    // A depth of exactly 0.5 is still waded; 0.51 leads to the glide request with the surface as
    // the target height.
    if (surfaceY - floorY > 0.5f) {
      p->groundHeight.target = surfaceY;
      PLAYER_RequestGlide(p);
    } else if (floorY < surfaceY) {
      Wade(p, surfaceY);
      if (footEffects) PLAYER_FootstepEvents(p, nullptr);
    }
  }
  // The height follows through a spring, so small steps in the floor are smoothed out.
  MOTION_Spring(&p->groundHeight.value, &p->groundHeight.velocity, p->groundHeight.target, p->groundHeight.k,
                p->groundHeight.d, p->groundHeight.maxSpeed);
  pos.y = p->groundHeight.value;
}

bool PLAYER_PredictLanding(Player* p) {
  VEC3 from = Xyz(p->matrix.row[3]);
  from.y += 0.75f;
  float d = 0.0f;
  CollisionResult r{};
  float depth = std::fmax(from.y - DynaGrid.grids[0].min.y + 1.0f, 1.0f);
  float floor = COLL_FloorQuery(&d, &r, &from, 0x78, 0, depth) ? from.y - d : from.y - 100.0f;
  float y = p->matrix.row[3].y, vy = p->velocity.y;
  for (int i = 0; i < 12; ++i) {
    vy = std::fmax(vy + p->gravity, -0.38f);
    y += vy;
  }
  return floor >= y;
}

// True means that the fall is over, by landing or by entering deep water. The reach of 0 accepts
// only a floor at or above the feet.
bool PLAYER_JumpFallCheckLanding(Player* p) {
  if (p->airPhase != 2) return false;
  float floorY = 0.0f, surfaceY = -1.0e30f;
  int32_t kind = FLOORKIND_PLAIN;
  int32_t r = PLAYER_ProbeFloor(p, &floorY, &surfaceY, &kind, &p->slideDir, 0.0f, 0.75f);
  VEC4& pos = p->matrix.row[3];
  bool shallow = false;
  auto flatSlideDir = [p] {
    VEC3 d;
    if (FlatUnit(&d, p->slideDir)) p->slideDir = d;
  };
  if (kind == FLOORKIND_WATER && pos.y < surfaceY) {
    if (surfaceY - floorY <= 0.5f) {
      shallow = true;
    } else {
      // Value and target are set together, otherwise the spring would pull the hero back toward
      // the old ground height.
      pos.y = p->groundHeight.target = p->groundHeight.value = surfaceY;
      p->groundHeight.velocity = 0.0f;
      p->velocity.y = 0.0f;
      PLAYER_RequestGlide(p);
      return true;
    }
  }
  // A slide in progress holds the hero on the surface and goes on while the floor is a slide or he
  // is above it. Only other ground lets control reach the landing below.
  if (p->slideCountdown != 0.0f) {
    if (floorY >= pos.y) pos.y = floorY;
    p->slideSpeed = 0.08f;
    flatSlideDir();
    if (r == PROBE_SLIDE || pos.y > floorY) return false;
  }
  if (r == PROBE_SLIDE) {
    pos.y = floorY;
    int32_t s = p->state;
    if (s == 4 || s == 15 || s == 17 || s == 18) {
      if (s != 4) {
        // A fast fall is slowed to 0.285 as it turns into a slide.
        p->velocity.y = std::fmax(p->velocity.y, -0.285f);
        PLAYER_PlayAnim(p, 5, 0, 1, 0.2f, 0.0f);
        if (p->rotorpack) Rotorpack_Retract(p->rotorpack);
      }
      // Set directly and not as a request, so the new state holds at once.
      p->state = 54;
      p->slideSpeed = 0.08f;
    }
    flatSlideDir();
    return false;
  }
  if (r == PROBE_HAZARD && pos.y <= floorY && p->state != 66 && p->requestedState != 66) {
    // The landing takes the ordinary amount of the table, without level 3's special case.
    PLAYER_DamageHero(3, true, nullptr, nullptr, nullptr, PLAYER_HazardFloorDamage(0, GS_GetBlock() && GS_IsChallengeMode()));
  } else if (r != PROBE_FLOOR) {
    return false;
  }
  // Landing.
  pos.y = p->groundHeight.target = p->groundHeight.value = floorY;
  p->groundHeight.velocity = 0.0f;
  PLAYER_ShowWeapon(p, true);
  if (p->weapon.forcedSwitch && p->weapon.current == 16) WEAPON_RequestSwitch(p, p->weapon.forcedSwitch);
  Moby* floor = p->floorObject;
  static const Signature kSprout = 0xB90E7A60;
  if (floor && floor->type && floor->type->name == kSprout) {
    // Bounces add up only on the same object; another one starts the count again, as does an
    // ordinary landing.
    if (floor != p->lastSprout) {
      p->lastSprout = floor;
      p->bounceCount = 0;
    }
    p->requestedState = 70;
  } else {
    p->bounceCount = 0;
    p->requestedState = 5;
    if (shallow) {
      if (surfaceY - floorY > 0.5f)
        PLAYER_RequestGlide(p);
      else if (floorY < surfaceY)
        Wade(p, surfaceY);
    }
  }
  // Read before it is cleared, because the fall speed sets the lock: at -0.2 it is 0.1 s, three
  // passes at 1/30 s, and from -0.38 on it is seven.
  float vy = p->velocity.y;
  p->landingLockTime = vy <= -0.38f ? 0.23333335f : vy <= -0.156f ? 0.1f : 0.0f;
  p->velocity.y = 0.0f;
  return true;
}

namespace {
// Until the lock has run out, the stick and the buttons have no effect and the hero only brakes,
// with a spring one and a half times as stiff.
void Landing(Player* p, bool move, bool slam) {
  p->speed.target = 0.0f;
  MOTION_Spring(&p->speed.value, &p->speed.velocity, p->speed.target, p->speed.k * 1.5f, p->speed.d,
                p->speed.maxSpeed);
  if (move) PLAYER_MoveAlongHeading(p);
  p->landingLockTime -= 1.0f / 30.0f;
  if (p->landingLockTime <= 0.0f) {
    if (slam) p->flags |= PF_SLIDE;
    PLAYER_SteerAndSpeed(p);
    PLAYER_ActionRequests(p, true, false);
    // The walk target is 0.0099996, just under this limit, so a half-pushed stick lets the landing
    // play on, while running or wading breaks it off.
    if (p->speed.target > 0.01f) p->requestedState = 2;
  }
  if (PLAYER_IsAnimDone(p, 0)) p->requestedState = 0;
  PLAYER_GroundProbe(p, true);
}
}  // namespace

void PLAYER_UpdateLanding(Player* p) { Landing(p, true, false); }
// A slam stays on the spot and raises PF_SLIDE once the lock is over.
void PLAYER_UpdateSlamLanding(Player* p) { Landing(p, false, true); }

void PLAYER_UpdateSliding(Player* p) {
  PLAYER_ApplyGravity(p, p->gravity);
  PLAYER_CheckApex(p);
  PLAYER_TryAirHookshot(p);
  VEC3 d = V3Normalized(p->slideDir);
  p->heading.target = VEC4{d.x, d.y, d.z, p->heading.target.w};
  p->speed.target = p->slideSpeed;
  MOTION_Spring(&p->speed.value, &p->speed.velocity, p->speed.target, p->speed.k, p->speed.d, p->speed.maxSpeed);
  VEC3 t = Xyz(p->heading.target);
  // Moves along the slide direction itself and not the heading, which only catches up gradually
  // below.
  PLAYER_MoveAlong(p, &t, p->speed.value);
  // Also refreshes slideDir from the floor under the new position, which is what the next pass
  // steers by.
  PLAYER_JumpFallCheckLanding(p);
  p->turnAmount = 1.0f;
  PLAYER_TurnHeading(p);
  // Ends a slide that goes on too long. Coming last, it overrides a request made earlier in the
  // pass.
  if (p->stateTime > 240.0f) p->requestedState = 45;
}
