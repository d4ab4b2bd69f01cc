// Binding the level's one hero moby to the hero record, and the joint callback that turns the
// head and upper body toward the aim.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "CORE/DynaGrid.h"
#include "SHARED/maths.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/player.h"
#include "CORE/level_backup.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/animation.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/camera.h"
#include "ENGINE/follow_camera.h"
#include "MOBYS/Gadwick.h"
#include "SHARED/error.h"
#include "SHARED/quat.h"
#include "SHARED/rotation.h"
#include "SHARED/signature.h"

namespace {

constexpr const char* kPath = "CORE/Player/player";
constexpr float kDeg = 0.017453292f;

VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }

// The caller passes its own line number, so each failed spawn is reported with a different one.
// The text goes through "%s", so a percent sign in it is not read as a format.
void Report(int line, const char* text) {
  ERR_SetContext(ERR_WARNING, "PLAYER_SetHeroMoby", kPath, line, "");
  ERR_Report("%s", text);
}

// Returns null both when the level has no such type and when the spawn itself gives nothing, so
// callers have to test the result. The moby starts at the identity matrix, at the world origin.
Moby* SpawnAttached(const char* type, const char* form, bool hidden) {
  MobyType* t = Gadwick_FindLevelType(SIG_CalcCaseInsensitiveSignature(type));
  if (!t) return nullptr;
  MATRIX4 id{};
  id.m[0] = id.m[5] = id.m[10] = id.m[15] = 1.0f;
  Moby* m = MOBY_SpawnMoby(t, SIG_CalcCaseInsensitiveSignature(form), &id, 255);
  if (m && hidden) m->flags |= MOBY_FLAG_HIDDEN;
  return m;
}

// Installed as the mixer's preManipulatorHook. The Player comes from mixer->hookData, which
// PLAYER_SetHeroMoby fills; with no mixer or no hookData the moby is left alone.
void JointCallback(Moby* moby) {
  ANIM_Mixer* mixer = moby->mixer;
  Player* p = mixer ? static_cast<Player*>(mixer->hookData) : nullptr;
  if (!p) return;
  PLAYER_AttachedAnimCallback(moby);
  PLAYER_BoneCallback(moby);
}

void AttachCallback(Moby* moby) { PLAYER_AttachHeldItems(moby); }

// Angle between two directions seen from above, 0 to pi and without a sign; callers multiply it by
// the result of side to get one. The clamp matters because rounding can give a dot product such as
// 1.0000001, for which acos returns NaN.
float FlatAngle(const VEC3& a, const VEC3& b) {
  VEC3 x = V3Normalized(VEC3{a.x, 0, a.z}), y = V3Normalized(VEC3{b.x, 0, b.z});
  float c = std::fmax(-1.0f, std::fmin(1.0f, V3Dot(x, y)));
  return std::acos(c);
}

}  // namespace

// Both refusals come before the first write to p, so a false return leaves the hero record as it
// was. After that the order is placement, mixer hooks, attached items, overlay, manipulators and
// springs.
bool PLAYER_SetHeroMoby(Player* p, Moby* moby, bool force) {
  if (p->levelHeroMoby) {
    ERR_SetContext(ERR_WARNING, "PLAYER_SetHeroMoby", kPath, 2317, "");
    ERR_Report("Too many hero mobys in the level.  There should be only one.  Discarding moby \"%s\".",
               BOG_SignatureName(moby->type ? moby->type->name : 0));
    return false;
  }
  // Without an animation mixer nothing of the hero's animation could run: such a moby is
  // refused as a second one is.
  if (!moby->mixer) {
    ERR_SetContext(ERR_WARNING, "PLAYER_SetHeroMoby", kPath, __LINE__, "");
    ERR_Report("Hero moby \"%s\" has no animation mixer.  Discarding it.",
               BOG_SignatureName(moby->type ? moby->type->name : 0));
    return false;
  }
  p->levelHeroMoby = moby;
  activePlayer = p;
  MATRIX4 a{}, b{};
  uint16_t altState = 0;
  bool place = true, alt = false;
  if (LEVEL_GetSavedContinue(&a, &b, &altState, nullptr)) {
    // The alternate-character start has its own word in the continue point; the flag byte is
    // the continue point moby's index, which says nothing about the character.
    if (altState & 0x1) {
      alt = true;
      place = false;
      // The state is written directly and the pending request cleared to -1, so this start does
      // not go through a state request.
      p->requestedState = -1;
      p->state = 33;
      p->subState = 0;
      p->prevSubState = 0;
      moby->flags |= MOBY_FLAG_HIDDEN;
    } else {
      CAM_SetFollowDistanceDefault(0, 3, 1.0f);
      CAM_SetFollowHeightDefault(0, 3, 1.0f);
      CAM_SetFollowPitchZero(0, 3, 1.0f);
      CAM_SetFollowLookHeightZero(0, 3, 1.0f);
      VEC3 pos = Xyz(moby->matrix.row[3]), fwd = Xyz(moby->matrix.row[2]);
      CAM_SetTarget(&pos, 1, 0);
      CAM_SetTargetFacing(&fwd);
      CAM_SetFollowYawToward(&fwd, 0, 3, 1.0f);
    }
  }
  // Only this block sets p->heroMoby and copies the moby's matrix into the record. An
  // alternate-character start skips it unless force is given, so the record then keeps its earlier
  // placement.
  if (force || place) {
    p->matrix.row[3] = moby->matrix.row[3];
    HERO_InitLeanSprings(&p->lean, &p->matrix);
    float y = p->matrix.row[3].y;
    PLAYER_ProbeFloor(p, &y, nullptr, nullptr, nullptr, 10.0f, 0.2f);
    p->matrix.row[3].y = y;
    moby->matrix.row[3].y = y;
    // Value and target both take the probed height, so the ground spring starts with nothing to
    // close instead of sliding the hero up or down to the floor.
    p->groundHeight.value = p->groundHeight.target = y;
    // Rebuilds the three axes as perpendicular unit vectors around the forward row. With forward
    // (0,0,1) and up (0,1,0), side becomes (1,0,0) and up comes out as (0,1,0) again. The last
    // cross product needs no normalizing because its inputs are already perpendicular units. Row
    // 3, the position, is left alone.
    VEC3 f = V3Normalized(Xyz(moby->matrix.row[2]));
    VEC3 side = V3Normalized(V3Cross(Xyz(moby->matrix.row[1]), f));
    VEC3 up = V3Cross(f, side);
    moby->matrix.row[0] = VEC4{side.x, side.y, side.z, 0.0f};
    moby->matrix.row[1] = VEC4{up.x, up.y, up.z, 0.0f};
    moby->matrix.row[2] = VEC4{f.x, f.y, f.z, 0.0f};
    p->heroMoby = moby;
    p->matrix = moby->matrix;
    p->gridEntry.handle.kind = 2;
    p->gridEntry.handle.owner = moby;
    p->heading.value = p->heading.target = moby->matrix.row[2];
    // A level restart binds the hero moby again: the run's record carries on through it.
    if (PLAYER_IsPlayer(p) && !PLAYER_RunRecord.bound) {
      PLAYER_RunRecord = HeroRunRecord{};
      PLAYER_RunRecord.start = PLAYER_RunRecord.end = Xyz(p->matrix.row[3]);
      PLAYER_RunRecord.highestY = p->matrix.row[3].y;
      PLAYER_RunRecord.bound = 1;
    }
  }
  ANIM_Mixer* mixer = moby->mixer;
  mixer->postPoseHook = AttachCallback;
  mixer->preManipulatorHook = JointCallback;
  mixer->hookData = p;
  // The alternate character gets none of these items. The null test on each pointer keeps a second
  // bind from spawning an item the record already holds.
  if (!alt) {
    if (!p->heldWeapon) {
      p->heldWeapon = SpawnAttached("Wrench", "WrenchDefault", !place);
      if (p->heldWeapon) {
        if (p->heldWeapon->mixer) p->heldWeapon->mixer->rate = 0.0f;
        p->heldWeapon->flags |= MOBY_FLAG_OWNER_UPDATES;
        // The wrench's private data begins with a pointer to the Player that holds it.
        if (p->heldWeapon->privateData) *static_cast<Player**>(p->heldWeapon->privateData) = p;
      } else {
        Report(2405, "Unable to create wrench moby.  Make sure a wrench moby is reserved in the config file for the "
                     "level.");
      }
    }
    if (!p->cogsyPack) {
      p->cogsyPack = SpawnAttached("CogsyPack", "CogsyPack", !place);
      if (p->cogsyPack) {
        if (p->cogsyPack->mixer) p->cogsyPack->mixer->rate = 1.0f;
      } else {
        Report(2425, "Unable to create CogsyPack moby.  Make sure a CogsyPack moby is reserved in the config file "
                     "for the level.");
      }
    }
    if (!p->rotorpack) {
      p->rotorpack = SpawnAttached("Rotorpack", "Rotorpack", !place);
      if (!p->rotorpack)
        Report(2434, "Unable to create Rotorpack moby.  Make sure a Rotorpack moby is reserved in the config file "
                     "for the level.");
    }
  }
  PLAYER_RegisterLegs(p);
  PLAYER_AttachOverlayAnim(p, 52);
  PLAYER_SetOverlayAnim(p, 0, PLAYER_OVERLAY_NONE, 52);
  // These fields of Player serve as manipulators in place. PLAYER_BoneCallback later writes its
  // rotations into headTurn and torsoJoint through the same cast, so they must be set up before
  // the hook first runs.
  auto* head = reinterpret_cast<ANIM_Manipulator*>(&p->headTurn);
  auto* torso = reinterpret_cast<ANIM_Manipulator*>(&p->torsoJoint);
  auto* arm = reinterpret_cast<ANIM_Manipulator*>(&p->armJoint);
  ANIM_InitManipulator(head, 2, 1);
  ANIM_InitManipulator(torso, 54, 1);
  ANIM_InitManipulator(arm, 74, 1);
  ANIM_AddManipulator(mixer, head);
  ANIM_AddManipulator(mixer, torso);
  ANIM_AddManipulator(mixer, arm);
  p->boneSetupDone = 1;
  // Identity for both current and target, with zero speed, so the head starts straight and at
  // rest.
  p->headRotation = p->headRotationTarget = QUAT{0, 0, 0, 1};
  p->headRotationSpeed = 0.0f;
  p->boneCallbackRan = 0;
  MOTION_Init(&p->torsoRecoil, 0.0f, 0.15f, 0.2f, 100000.0f);
  MOTION_Init(&p->torsoTurn, 0.0f, 0.5f, 0.2f, 100000.0f);
  MOTION_Init(&p->hipTilt, 0.0f, 0.3f, 0.2f, 100000.0f);
  for (Moby* m : {moby, p->heldWeapon, p->heldExtra, p->cogsyPack, p->rotorpack}) PLAYER_SetOwner(m, p);
  return true;
}

// Works out one yaw angle h, toward the camera while aiming, toward lookDir under PF_LOOK_AT and 0
// otherwise. The head follows h with damping, the torso gets the sum of its two springs, and
// lookDir is rebuilt at the end for later passes.
void PLAYER_BoneCallback(Moby* heroMoby) {
  Player* p = heroMoby->mixer ? static_cast<Player*>(heroMoby->mixer->hookData) : nullptr;
  if (!p) return;
  VEC3 v{0, 0, 1};
  // The camera's forward is flattened to the ground plane. Without a camera, or when it looks
  // almost straight up or down (flat length under about 0.0005), v stays +Z, because normalizing
  // so short a vector would give no usable direction.
  if (const MATRIX4* cam = CAM_GetViewCamera()) {
    VEC3 f{cam->row[2].x, 0.0f, cam->row[2].z};
    if (V3LenSq(f) >= 0x1p-22f) v = V3Normalized(f);
  }
  VEC3 mobyForward = Xyz(heroMoby->matrix.row[2]);
  float h = 0.0f;
  bool aiming = (p->flags & PF_FREELOOK) && (p->flags & PF_AIM_FREELOOK) && !(p->flags & PF_NO_ROTOR_JUMP) &&
                p->weapon.current != 1;
  // Gives FlatAngle its sign from the Y part of the cross product. From (0,0,1) to (1,0,0) the
  // value is 1, so the sign is -1. A value of exactly 0, as for opposite directions, counts as +1.
  auto side = [](const VEC3& from, const VEC3& to) { return from.z * to.x - from.x * to.z > 0.0f ? -1.0f : 1.0f; };
  if (aiming) {
    VEC3 hv = V3Normalized(Xyz(p->heading.value));
    p->heading.value.x = hv.x, p->heading.value.y = hv.y, p->heading.value.z = hv.z;
    if (p->state == 52) {
      // Leaving state 52 takes less than 110 degrees between the camera and headingBackup.target,
      // while entering it below takes more than 120 degrees.
      if (FlatAngle(v, Xyz(p->headingBackup.target)) < 1.9198622f) p->requestedState = 2;
      VEC3 facing = (p->flags & PF_LOOK_AT) ? hv : mobyForward;
      h = FlatAngle(v, facing) * side(facing, v);
    } else {
      float a = FlatAngle(v, mobyForward);
      h = a * side(mobyForward, v);
      // Both bits must be held. The aiming test was made earlier, so this pass still finishes as
      // an aiming one, though the hip tilt test further down already sees the cleared flag.
      if ((p->padHeld & 0x300) == 0x300) p->flags &= ~uint32_t(PF_FREELOOK);
      int32_t s = p->state;
      bool stanceState = s == 0 || s == 2 || s == 23 || s == 30 || s == 56 || s == 62 || s == 72;
      if (stanceState && PLAYER_PullBack(p)) {
        bool turnBack = a > 2.0943952f;
        // Second way into the turn: once headingSnapCount reaches 30, it is enough that the
        // heading's target is over 120 degrees from the camera and the heading still has more than
        // 90 degrees to go to reach it.
        if (!turnBack && p->headingSnapCount >= 30.0f) {
          VEC3 t = V3Normalized(Xyz(p->heading.target));
          turnBack = FlatAngle(v, t) > 2.0943952f && FlatAngle(hv, t) > 1.5707964f;
        }
        if (turnBack) {
          p->requestedState = 52;
          p->headingSnapCount = 0.0f;
        }
      }
    }
    p->boneCallbackRan = 1;
    p->lastMobyForwardX = mobyForward.x;
    p->lastMobyForwardZ = mobyForward.z;
  } else if (p->flags & PF_LOOK_AT) {
    // Reads the lookDir left by an earlier pass, so this has to run before lookDir is overwritten
    // at the end.
    h = FlatAngle(p->lookDir, Xyz(p->matrix.row[2])) * side(Xyz(p->matrix.row[2]), p->lookDir);
  }
  // Half-angle form of a turn about Y: h of pi/2 gives (0, 0.707, 0, 0.707). When h falls to 0 the
  // target is identity and the head eases back.
  p->headRotationTarget = QUAT{0.0f, std::sin(h * 0.5f), 0.0f, std::cos(h * 0.5f)};
  QUAT_TurnTowardDamped(&p->headRotation, &p->headRotationSpeed, &p->headRotationTarget, 0.3333333f, 0.6065307f);
  MOTION_SpringAngle(&p->torsoTurn.value, &p->torsoTurn.velocity, p->torsoTurn.target, p->torsoTurn.k,
                     p->torsoTurn.d, p->torsoTurn.maxSpeed);
  MOTION_SpringAngle(&p->torsoRecoil.value, &p->torsoRecoil.velocity, p->torsoRecoil.target, p->torsoRecoil.k,
                     p->torsoRecoil.d, p->torsoRecoil.maxSpeed);
  // Wraps the sum into -pi to pi, so 3.0 + 0.5 becomes about -2.78.
  float t = std::remainder(p->torsoRecoil.value + p->torsoTurn.value, 6.2831855f);
  auto* torso = reinterpret_cast<ANIM_Manipulator*>(&p->torsoJoint);
  QUAT q{0.0f, std::sin(t * 0.5f), 0.0f, std::cos(t * 0.5f)};
  std::memcpy(torso->rotation, &q, sizeof torso->rotation);
  // The hip tilt of the two-handed weapons, applied on top of the head turn.
  float tilt = 0.0f;
  if (WEAPON_GetHoldKind(p->weapon.current) == 3) {
    // Weapon 10 is kept out of the first case only; it can still get a tilt from the two cases
    // after it.
    bool flamethrower = p->weapon.current == 10;
    if ((p->state == 0 || p->state == 56) && !flamethrower)
      tilt = 15.0f * kDeg;
    else if (MOBY_GetCurrentAnimId(heroMoby) == 64)
      tilt = 30.0f * kDeg;
    else if ((p->flags & PF_FREELOOK) && PLAYER_PullBack(p))
      tilt = 15.0f * kDeg;
  }
  p->hipTilt.target = tilt;
  MOTION_SpringAngle(&p->hipTilt.value, &p->hipTilt.velocity, p->hipTilt.target, p->hipTilt.k, p->hipTilt.d,
                     p->hipTilt.maxSpeed);
  QUAT hip{0.0f, std::sin(p->hipTilt.value * 0.5f), 0.0f, std::cos(p->hipTilt.value * 0.5f)}, turned;
  // The product goes into a separate quaternion and headRotation keeps the plain head turn, so the
  // tilt does not build up from pass to pass.
  QUAT_Mul(&turned, &p->headRotation, &hip);
  auto* head = reinterpret_cast<ANIM_Manipulator*>(&p->headTurn);
  std::memcpy(head->rotation, &turned, sizeof head->rotation);
  if (aiming) {
    VEC3 up = Xyz(p->matrix.row[1]);
    // Removes the part of v along the hero's up axis, leaving a direction in the hero's own ground
    // plane. It is not normalized again, so on a tilted hero it can be shorter than 1.
    p->lookDir = V3MulAdd(v, up, -V3Dot(v, up));
  } else {
    VEC3 hv = Xyz(p->heading.value), out;
    VEC3 up{0, 1, 0};
    VEC_RotateAxisAngle(&out, &hv, &up, h);
    p->lookDir = out;
  }
}
