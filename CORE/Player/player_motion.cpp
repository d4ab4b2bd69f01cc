// The hero's shared motion steps: stick to world direction, speed and heading springs, moving,
// gravity, keeping the hero moby upright, the sphere push-out, the safe placement, the camera
// feed and the hero globals, and the animation helpers.
#include <cmath>
#include <cstdlib>

#include "SHARED/maths.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/grind.h"
#include "CORE/Player/player.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/animation.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/rendereffect.h"
#include "ENGINE/follow_camera.h"
#include "EFFECTS/MobyGlow.h"
#include "SHARED/rotation.h"
#include "HUD/helpbox.h"
#include "MOBYS/Gadwick.h"

namespace {

// Supplies the steps that make up the hero's motion: stick input becomes a direction and an
// amount, springs ease speed and the up vector toward their targets, and the move is added to row
// 3 of the player matrix, then corrected by collision. The hero moby has its own matrix, rebuilt
// from that position, the sprung up vector and the moby's own forward. A change of state is only
// asked for, by writing requestedState. Gravity has to run before the move for its change to count
// in the same step.
constexpr float kMinLenSq = 0x1p-22f;
constexpr float kGravityFloor = -0.38f;
constexpr float kUpSpringLimit = 3.1241393f;

VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }
void SetXyz(VEC4* v, const VEC3& a) { v->x = a.x, v->y = a.y, v->z = a.z; }
float RandomBetween(float lo, float hi) { return lo + float(std::rand()) * 0x1p-31f * (hi - lo); }

// A vector shorter than about 0.0005 (2^-11) is left as it was and false comes back; callers that
// ignore the result go on with the raw vector.
bool Normalise(VEC3* v) {
  float l2 = V3LenSq(*v);
  if (l2 < kMinLenSq) return false;
  *v = V3Scale(*v, 1.0f / std::sqrt(l2));
  return true;
}

}  // namespace

// Measures from prevPosition, so it has to run before that is moved on to the new place. With a
// frameScale of 0 the old frameVelocity stays; a move of 0.1 at scale 0.5 gives 0.2.
void PLAYER_UpdateFrameMove(Player* p) {
  const VEC4& pos = p->matrix.row[3];
  p->frameMove = VEC4{pos.x - p->prevPosition.x, pos.y - p->prevPosition.y, pos.z - p->prevPosition.z, 0.0f};
  if (p->frameScale > 0.0f) p->frameVelocity = V3Scale(Xyz(p->frameMove), 1.0f / p->frameScale);
  p->frameGroundDist = std::sqrt(p->frameMove.x * p->frameMove.x + p->frameMove.z * p->frameMove.z);
}

void PLAYER_UpdateCountdowns(Player* p, float step) {
  p->cogsyIdleTimer = std::fmax(p->cogsyIdleTimer - step, 0.0f);
  p->waitTimer = std::fmax(p->waitTimer - step, 0.0f);
  p->countdownA = std::fmax(p->countdownA - step, 0.0f);
  p->countdownB = std::fmax(p->countdownB - step, 0.0f);
  p->slideCountdown = std::fmax(p->slideCountdown - step, 0.0f);
  p->cogsyRestTimer -= step;
  // This timer has no floor of its own and may run below zero while the hero is busy. It is set to
  // exactly 0 once the hero is in state 0 and the pack plays animation 0, and
  // PLAYER_UpdateCogsyIdle waits for that exact value.
  if (p->state == 0 && p->cogsyPack && MOBY_GetCurrentAnimId(p->cogsyPack) == 0 && p->cogsyRestTimer < 0.0f)
    p->cogsyRestTimer = 0.0f;
}

void PLAYER_UpdateCogsyIdle(Player* p) {
  Moby* pack = p->cogsyPack;
  if (!pack) return;
  int32_t a = MOBY_GetCurrentAnimId(pack);
  if (p->flags & PF_COMPANION_IDLE) {
    if (p->cogsyRestTimer == 0.0f && p->state == 0 && a == 0) {
      p->cogsyRestTimer = 24.0f;
      p->cogsyIdleTimer = RandomBetween(10.0f, 24.0f);
      MOBY_BlendMobyAnim(pack, 4, 0, 1, 0.2f, 0.0f);
      return;
    }
    if (p->cogsyIdleTimer == 0.0f && a == 0) {
      p->cogsyIdleAnim = p->cogsyIdleAnim == 2 ? 3 : 2;
      MOBY_BlendMobyAnim(pack, uint32_t(p->cogsyIdleAnim), 0, 1, 0.2f, 0.0f);
      p->cogsyIdleTimer = RandomBetween(10.0f, 24.0f);
      return;
    }
  }
  // Returns the pack to animation 0 once another one has finished; 0 and 1 are left alone, and
  // nothing changes while a secondary animation is present.
  if (a != 0 && a != 1 && !MOBY_HasSecondaryAnim(pack) && MOBY_IsAnimDone(pack, 0))
    MOBY_BlendMobyAnim(pack, 0, 0, 1, 0.2f, 0.0f);
}

void PLAYER_PostMoveNoop(Player*) {}

void PLAYER_PublishHeroInfo(Player* p) {
  HERO_SetPosition(&p->matrix.row[3]);
  HERO_SetFrame(p->matrix.m);
  HERO_SetVelocity(&p->heading.value, p->speed.value);
  HERO_SetTargetKind(1);
  HERO_SetTargetScale(0.5f);
  HERO_SetMoby(p->heroMoby);
}

void PLAYER_FeedCamera(Player* p) {
  if (!p->heroMoby) return;
  if (p->flags & PF_HOLD_CAMERA) {
    if (p->flags & PF_FEED_TARGET) PLAYER_PublishHeroInfo(p);
    return;
  }
  if (p->state == 41) return;
  const VEC4& up = p->heroMoby->matrix.row[1];
  const VEC4& pos = p->matrix.row[3];
  VEC3 target{pos.x + p->cameraLift * up.x, pos.y + p->cameraLift * up.y, pos.z + p->cameraLift * up.z};
  VEC3 forward = Xyz(p->matrix.row[2]);
  CAM_SetTargetFacing(&forward);
  if (p->state == 27) {
    target.y = p->groundHeight.target + 0.1f;
    CAM_SetTarget(&target, 1, 0);
  } else if (p->state != 13 && p->state != 55) {
    CAM_SetTarget(&target, 1, 0);
  }
  if ((p->flags & PF_FREELOOK) && p->state != 26) {
    CAM_SetFollowFlags012(!(p->state == 55 && GRIND_CameraFrozen()), 1, 0);
    CAM_SetFollowFlag18(1);
  } else if (p->state == 2) {
    CAM_SetOverride(p->stickX, p->stickY);
  } else {
    CAM_SetOverride(0.0f, 0.0f);
  }
  CAM_AddTargetOffset(&p->cameraOffset);
  CAM_SetFollowFactor(1.0f - p->cameraBlend);
  if (p->flags & PF_FEED_TARGET) PLAYER_PublishHeroInfo(p);
  // The lift lasts for one feed: a different value has to be written again before each call. The
  // early returns above leave it in place until a feed runs through.
  p->cameraLift = 0.8f;
}

void PLAYER_ClearCameraHold(Player* p) { p->flags &= ~uint32_t(PF_HOLD_CAMERA); }

void PLAYER_BuildLookMatrix(Player* p) {
  if (PLAYER_InFirstPersonView(p)) {
    p->lookMatrix = p->firstPerson.weaponMatrix;
    return;
  }
  bool freeLook = (p->flags & PF_FREELOOK) != 0;
  // Within about 8 degrees of vertical the look direction nearly lines up with an upright hero's
  // up axis and gives no steady side vector, so a whole existing matrix is copied instead.
  if (freeLook && std::fabs(p->lookDir.y) < 0.99f) {
    VEC3 d = p->lookDir;
    Normalise(&d);
    p->lookDir = d;
    VEC3 up = Xyz(p->matrix.row[1]);
    VEC3 r0, r1;
    VEC_MakeBasis(&r0, &r1, &d, &up, &up);
    p->lookMatrix.row[0] = VEC4{r0.x, r0.y, r0.z, 0.0f};
    p->lookMatrix.row[1] = VEC4{r1.x, r1.y, r1.z, 0.0f};
    p->lookMatrix.row[2] = VEC4{d.x, d.y, d.z, 0.0f};
    p->lookMatrix.row[3] = p->matrix.row[3];
    p->lookMatrix.row[3].w = 1.0f;
    return;
  }
  if ((freeLook || p->state == 31) && p->heroMoby)
    p->lookMatrix = p->heroMoby->matrix;
  else
    p->lookMatrix = p->matrix;
}

// Stores a placement only while the hero stands still on the ground, isn't turning and isn't
// carried by a platform, so a restore starts from rest.
void PLAYER_SaveSafePlacement(Player* p) {
  if (p->state == 41 || p->frameGroundDist >= 0.01f || p->airPhase != 0 || p->speed.value >= 0.001f) return;
  if (std::fabs(p->heading.velocity.x) >= 0.001f || !(p->flags & PF_FOOT_ADAPT)) return;
  if (std::fabs(p->platformMove.x) >= 0.001f || std::fabs(p->platformMove.y) >= 0.001f ||
      std::fabs(p->platformMove.z) >= 0.001f)
    return;
  p->safeMatrix = p->matrix;
  PLAYER_SafeGroundObject = p->floorObject;
}

Moby* PLAYER_SafeGroundObject = nullptr;

void PLAYER_RestoreSafePlacement(Player* p) {
  p->platformLast = 0.0f;
  p->matrix = p->safeMatrix;
  // Value and target are set together here and for the height below, so the springs have no
  // distance left to cover and don't pull the hero back to the old heading or floor.
  p->heading.value = p->heading.target = p->matrix.row[2];
  p->speedScale.value = p->speedScale.target = p->speedScale.velocity = 0.0f;
  p->groundHeight.value = p->groundHeight.target = p->matrix.row[3].y;
  p->groundHeight.velocity = 0.0f;
  p->airPhase = 0;
  if (PLAYER_IsPlayer(p)) {
    const VEC3 forward = Xyz(p->matrix.row[2]);
    CAM_SetFollowYawToward(&forward, 100, 3, 1.0f);
    CAM_SetFollowDistanceDefault(100, 3, 1.0f);
  }
  p->velocity = VEC4{0, 0, 0, 0};
}

void PLAYER_TurnUpSpring(Player* p, float angle) {
  VEC3 v = Xyz(p->upSpring.value);
  VEC3 t = Xyz(p->upSpring.target);
  // The small offset matters when value and target are exactly opposite and their cross product is
  // zero. For (0,1,0) and (0,-1,0) it yields (0.001, 0, -0.001), long enough for Normalise to make
  // an axis of it.
  VEC3 axis = V3Cross(V3Add(v, VEC3{0.001f, 0.001f, 0.001f}), t);
  Normalise(&axis);
  float step = 0.0f;
  float velocity = p->upSpring.velocity.w;
  MOTION_SpringAngle(&step, &velocity, angle, p->upSpring.k, p->upSpring.d, p->upSpring.maxSpeed);
  p->upSpring.velocity.w = velocity;
  VEC3 out;
  VEC_RotateAxisAngle(&out, &v, &axis, step);
  Normalise(&out);
  SetXyz(&p->upSpring.value, out);
}

void PLAYER_OrientHeroMoby(Player* p) {
  VEC3 v = Xyz(p->upSpring.value);
  VEC3 t = Xyz(p->upSpring.target);
  float angle = VEC_AngleBetween(&v, &t, 0);
  // Easing each component works until the vectors are nearly opposite, here within one degree of a
  // half turn. The path would then pass close to zero length, where no direction is left to
  // normalise, so the up vector is rotated instead.
  if (angle < kUpSpringLimit) {
    MOTION_Spring(&p->upSpring.value.x, &p->upSpring.velocity.x, p->upSpring.target.x, p->upSpring.k,
                  p->upSpring.d, p->upSpring.maxSpeed);
    MOTION_Spring(&p->upSpring.value.y, &p->upSpring.velocity.y, p->upSpring.target.y, p->upSpring.k,
                  p->upSpring.d, p->upSpring.maxSpeed);
    MOTION_Spring(&p->upSpring.value.z, &p->upSpring.velocity.z, p->upSpring.target.z, p->upSpring.k,
                  p->upSpring.d, p->upSpring.maxSpeed);
  } else {
    PLAYER_TurnUpSpring(p, angle);
  }
  VEC3 up = Xyz(p->upSpring.value);
  Normalise(&up);
  p->upSpring.value = VEC4{up.x, up.y, up.z, 0.0f};
  Moby* m = p->heroMoby;
  if (!m) return;
  // Two cross products rebuild a square basis: up is kept exactly, and the moby's old forward is
  // flattened into the plane across it. The moby keeps its own facing, whatever the player matrix
  // holds.
  VEC3 side = V3Cross(up, Xyz(m->matrix.row[2]));
  Normalise(&side);
  VEC3 forward = V3Cross(side, up);
  m->matrix.row[0] = VEC4{side.x, side.y, side.z, 0.0f};
  m->matrix.row[1] = VEC4{up.x, up.y, up.z, 0.0f};
  m->matrix.row[2] = VEC4{forward.x, forward.y, forward.z, 0.0f};
  m->matrix.row[3] = p->matrix.row[3];
  m->matrix.row[3].w = 1.0f;
}

void PLAYER_RunWeaponCallbacks(Player* p, float step) {
  PlayerWeaponBlock& w = p->weapon;
  if (!p->heldWeapon || !w.fireState || !w.pose || !(p->flags & PF_WEAPON_USE) || !w.visible || w.current == 1)
    return;
  int32_t outState = 0;
  int32_t r = w.fireState(p, p->heldWeapon, &outState, step);
  if (r == 2 && p->state == 62) p->requestedState = 0;
  // Results 1 and 3 go on to the pose, and 3 also requests the state the callback wrote. With 1, a
  // weapon of hold kind 3 on a nearly still hero requests 62 for pose 2 and 56 otherwise.
  if (r != 1 && r != 3) return;
  int32_t pose = w.pose(p, p->heldWeapon);
  if (pose != 0 && pose != w.poseId) {
    w.prevPoseId = w.poseId;
    w.poseId = pose;
  }
  if (r == 3) {
    p->requestedState = int16_t(outState);
  } else if (WEAPON_GetHoldKind(w.current) == 3 && p->frameGroundDist < 0.01f) {
    p->requestedState = pose == 2 ? 62 : 56;
  }
}

// Inside the dead zone this returns 0 and leaves out unwritten, so callers must check the amount
// before using the direction.
float PLAYER_StickToWorld(Player* p, VEC3* out, float x, float y) {
  if (x == 0.0f && y == 0.0f) return 0.0f;
  float amount = std::fmin(std::sqrt(x * x + y * y), 1.0f);
  // Starting takes a firmer push than carrying on: 0.15 is ignored in state 0, but accepted in
  // other states during animation 1 or 2.
  float deadZone = p->state == 0 ? 0.2f : (p->currentAnim == 1 || p->currentAnim == 2) ? 0.1f : 0.15f;
  if (amount < deadZone) return 0.0f;
  if (p->currentAnim == 3 && amount > PLAYER_RunTable[1].threshold - 0.5f) amount = 1.0f;
  VEC3 r0 = Xyz(p->inputFrame.row[0]), r1 = Xyz(p->inputFrame.row[1]), r2 = Xyz(p->inputFrame.row[2]);
  VEC3 d = V3Add(V3Scale(r0, x), V3Scale(r2, y));
  float l1 = V3LenSq(r1);
  // Takes out the part along the frame's row 1, so a tilted frame still gives a direction within
  // its own plane. Dividing by l1 lets that row have any length.
  if (l1 > 0.0f) d = V3MulAdd(d, r1, -V3Dot(d, r1) / l1);
  Normalise(&d);
  *out = d;
  return amount;
}

void PLAYER_StepSpeed(Player* p) {
  float k = p->speed.k;
  // On slopes above 20 degrees speed responds slowly, with k at 0.02, while a move is asked for.
  // Otherwise a stop doubles k (0.2 becomes 0.4) and slowing to a lower speed takes 1.5 times
  // (0.3). The change stays in the local k.
  if (PLAYER_GroundSlope(p) > 0.3490659f && p->speed.target > 0.003f)
    k = 0.02f;
  else if (p->speed.target == 0.0f)
    k *= 2.0f;
  else if (p->speed.target < p->speed.value)
    k *= 1.5f;
  PLAYER_TurnHeading(p);
  MOTION_Spring(&p->speed.value, &p->speed.velocity, p->speed.target, k, p->speed.d, p->speed.maxSpeed);
}

// The slope of the floor last probed, in radians from level.
float PLAYER_GroundSlope(Player* p) {
  if (!p->onFloor) return 0.0f;
  // Rounding can leave a unit normal slightly above 1, for which acos gives NaN.
  float ny = std::fmax(-1.0f, std::fmin(1.0f, p->floorContact.normal.y));
  return std::acos(ny);
}

void PLAYER_MoveAlong(Player* p, const VEC3* direction, float amount) {
  p->velocity.x = direction->x * amount;
  p->velocity.z = direction->z * amount;
  VEC4& pos = p->matrix.row[3];
  pos.x += direction->x * amount;
  pos.z += direction->z * amount;
  pos.y += p->velocity.y;
  pos.w = 1.0f;
}

void PLAYER_MoveAlongHeading(Player* p) {
  VEC3 d = Xyz(p->heading.value);
  PLAYER_MoveAlong(p, &d, p->speed.value);
}

// The floor caps the falling speed: -0.37 with a g of -0.02 ends at -0.38, not -0.39.
void PLAYER_ApplyGravity(Player* p, float g) { p->velocity.y = std::fmax(p->velocity.y + g, kGravityFloor); }

void PLAYER_CheckApex(Player* p) {
  if (p->airPhase == 1 && p->velocity.y < 0.0f) p->airPhase = 2;
}

// Pushes a sphere, set lift above the hero's position, out of the geometry, then splits the result
// into a part across the up vector and a height along it. The sideways part is always taken; the
// height depends on the state. The split holds only for an up vector of unit length.
void PLAYER_MoveCollide(Player* p, uint16_t mask, Moby* ignore, float lift, float radius, float airRadius) {
  (void)ignore;
  VEC3 u = Xyz(p->upSpring.value);
  VEC3 old = Xyz(p->matrix.row[3]);
  VEC3 centre = V3MulAdd(old, u, lift);
  float r = radius;
  if (p->airPhase != 0 && p->state != 33 && p->state != 57) r += airRadius;
  COLL_ResolveSphere(&centre, mask, 0, r);
  float w = V3Dot(old, u);
  float v = V3Dot(centre, u);
  VEC3 flat = V3MulAdd(centre, u, -v);
  VEC3 pos;
  if (p->state == 27) {
    pos = V3MulAdd(flat, u, w);
  } else {
    float v2 = v - lift;
    if (p->airPhase != 0) {
      pos = V3MulAdd(flat, u, v2);
    } else if (w < v2) {
      // On the ground the push may only raise the hero: from height 5, a result of 5.1 is taken
      // and one of 4.9 is dropped. The height spring is moved along so that it doesn't draw the
      // hero down again.
      pos = V3MulAdd(flat, u, v2);
      p->groundHeight.value = p->groundHeight.target = pos.y;
      p->groundHeight.velocity = 0.0f;
    } else {
      pos = V3MulAdd(flat, u, w);
    }
  }
  p->matrix.row[3] = VEC4{pos.x, pos.y, pos.z, 1.0f};
}

void PLAYER_SetMoveSprings(Player* p) {
  bool fast = (PLAYER_IsPlayer(p) && !(CAM_GetFollowState()->flags & (CAM_FOLLOW_RECENTRE | CAM_FOLLOW_AUTO_BEHIND))) || (p->flags & PF_FREELOOK);
  PLAYER_SetHeadingSpring(p, fast ? 0.15f : 0.04f, 0.2f, 10000.0f);
  p->speed.k = 0.2f, p->speed.d = 0.2f, p->speed.maxSpeed = 10000.0f;
  p->groundHeight.k = 0.2f, p->groundHeight.d = 0.2f, p->groundHeight.maxSpeed = 10000.0f;
  p->speedScale.k = 0.2f, p->speedScale.d = 0.2f, p->speedScale.maxSpeed = 10000.0f;
}

void PLAYER_SetHeadingSpring(Player* p, float k, float d, float maxSpeed) {
  p->heading.k = k, p->heading.d = d, p->heading.maxSpeed = maxSpeed;
}

void PLAYER_RequestGlide(Player* p) {
  p->requestedState = 28;
  p->flags |= PF_WADING;
  RENDEREFFECT_HeroShadowOn(0);
}

void PLAYER_RequestRestart(Player* p) {
  GS_ResetChallengeStage();
  if (PLAYER_LevelHasGadwick) Gadwick_DestroyAttachments(p);
  HUD_HelpClearCurrent();
  GAME_RequestRestart();
}

int32_t PLAYER_PlayAnim(Player* p, int32_t id, uint8_t a, uint8_t b, float blend, float start) {
  p->currentAnim = id;
  if (p->heroMoby) MOBY_BlendMobyAnim(p->heroMoby, uint32_t(id), a, b, blend, start);
  return 1;
}

int32_t PLAYER_SnapAnim(Player* p, int32_t id, float time) {
  p->currentAnim = id;
  if (p->heroMoby) MOBY_SnapMobyAnim(p->heroMoby, uint32_t(id), time);
  return 1;
}

bool PLAYER_IsAnimDone(Player* p, uint8_t flag) {
  Moby* m = p->heroMoby;
  if (!m || !m->mixer) return false;
  if (flag) return MOBY_IsAnimDone(m, flag) != 0;
  if (ANIM_HasSecondary(m->mixer)) return false;
  if (!m->mixer->primary) return false;
  return ANIM_TrackTakeDone(m->mixer->primary) != 0;
}

int32_t PLAYER_GetOverlayAnim(const Player* p) {
  const Moby* m = p->heroMoby;
  const MobyForm* form = m && m->mixer ? MOBY_GetForm(m) : nullptr;
  const ANIM_AnimationSet* set = form ? form->animSet : nullptr;
  if (!set) return -1;
  const ANIM_Track& slot = m->mixer->trackSlots[(m->flags & MOBY_FLAG_TRACK_SLOT) ? 1 : 0];
  // The id is the animation's index in the form's set, taken as a pointer difference. An empty
  // slot, or an index outside the set, comes back as -1.
  const ptrdiff_t id = slot.animation ? slot.animation - set->animations : -1;
  return id >= 0 && id < set->count ? int32_t(id) : -1;
}

void PLAYER_SetAnimRate(Player* p, float rate) {
  if (p->heroMoby && p->heroMoby->mixer) p->heroMoby->mixer->rate = rate;
}

void AIM_InsertCandidate(Moby* item, uint8_t tag, int32_t position, Moby** items, int32_t count, float key,
                         float* keys, uint8_t* tags) {
  // Shifts from the end so that no entry is overwritten before it is copied: with count 3 and
  // position 1, 2 goes to 3, then 1 to 2. All three arrays need room for count + 1 entries, and
  // the caller has to raise its own count.
  for (int32_t i = count - 1; i >= position; --i) {
    items[i + 1] = items[i];
    keys[i + 1] = keys[i];
    tags[i + 1] = tags[i];
  }
  items[position] = item;
  keys[position] = key;
  tags[position] = tag;
}

void PLAYER_OverlayIfNotWrench(Player* p) {
  if (p->weapon.current != 1) PLAYER_UpdateOverlayAnim(p, false);
}

int32_t PLAYER_EndLockBeam(Player* p) {
  int32_t r = p->heroMoby ? MobyGlow_Stop(p->heroMoby) : 0;
  if (Moby* beam = p->grindLock.lockBeam) {
    MOBY_DestroyMoby(beam, 1);
    p->grindLock.lockBeam = nullptr;
    return 1;
  }
  return r;
}

void PLAYER_RestoreLockWeapon(Player* p) {
  p->requestedState = 0;
  int32_t saved = p->grindLock.lockSavedWeapon;
  WEAPON_Switch(p, saved != 0 ? saved : p->weapon.last);
}

// The three-part special animation: 82 turns the hero to the saved direction and stops it, 83
// holds for 60 passes, 84 plays out and the hero stands again.
void PLAYER_UpdateSpecialAnim(Player* p) {
  PLAYER_StanceStep(p, 1);
  if (p->currentAnim == 82) {
    p->heading.target = VEC4{p->savedDir.x, p->savedDir.y, p->savedDir.z, p->heading.target.w};
    p->smFloats[0] = 1.0f;
    p->speed.target = 0.0f;
    PLAYER_GroundSlope(p);
    if (PLAYER_IsAnimDone(p, 0)) {
      p->specialAnimCount = 60;
      PLAYER_PlayAnim(p, 83, 0, 1, 0.15f, 0.0f);
    }
  } else if (p->currentAnim == 83) {
    // Lowered before the test: from 60, the first pass leaves 59 and the sixtieth reaches 0 and
    // starts 84.
    if (--p->specialAnimCount <= 0) PLAYER_PlayAnim(p, 84, 0, 1, 0.15f, 0.0f);
  } else if (PLAYER_IsAnimDone(p, 0)) {
    // Reached by 84 and by whatever other animation is current, so an unexpected one also leads to
    // state 0 once it is done.
    p->requestedState = 0;
  }
}
