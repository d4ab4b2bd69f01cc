// The hive mine glove, the hive mine and its shrapnel. The glove aims with the throw solution and
// lets the mine go from its hand joint in the post-pose callback; the mine's states run from
// getting a swarm through the flight, the landing and the release of its bees to the armed hover
// and its end, burst or faded.
#include "MOBYS/HiveMine/HiveMine.h"

#include <cmath>
#include <cstring>

#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/aim.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/sprites.h"
#include "EFFECTS/streaks.h"
#include "EFFECTS/transient.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/damage.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/ExplosiveBee/ExplosiveBee.h"
#include "MOBYS/SwarmManager/SwarmManager.h"
#include "MOBYS/Wrench/Wrench.h"
#include "MOBYS/enemy_grid.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kFireAbility = 0x20;
constexpr int32_t kHandJoint = 4;
// The glove counts these down by dt. An early release is possible once the remaining delay is at
// most 0.7 - 0.6 = 0.1. The refire time must stay longer than the throw delay, because the aim is
// not solved again while it runs and the pending throw keeps its target.
constexpr float kRefire = 6.0000005f, kThrowDelay = 0.7000001f, kEarlyMargin = 0.6f;
constexpr float kLevelSpeed = 0.8f;
// Added to the velocity once per update, not scaled by dt. The glove's aim, the throw solution and
// the mine's flight all use this value, so the predicted arc and the flown one agree.
constexpr float kGravity = 0.01111111f;
constexpr float kFallFactor = 4.0f;
// A mine starts at a scale of 0.25 and so reaches full size in three flight steps.
constexpr float kScaleStep = 0.25f;
constexpr float kContactRadius = 0.4f;
constexpr uint32_t kMaxAirFrames = 30;
// These count mine updates, since HiveMine_Update ignores dt. Five bees need at least 5 x 8 = 40
// updates, and a fade from 255 takes 255 / 17 = 15.
constexpr float kBeeInterval = 8.0f, kArmedFrames = 1800.0f, kFadeStep = 17.0f;
constexpr float kHoverProbeLift = 0.25f, kHoverStep = 0.1f, kHoverTop = 0.7f;
constexpr float kKickSpeed = 1.0f;
constexpr float kFloorReach = 1000.0f;
// Set on the mine's own grid node around its collision queries, so that it does not find itself.
constexpr uint16_t kSelfSkip = 0x8;
constexpr uint16_t kGridBase = 0x10;
constexpr int32_t kModBurst = 14;
constexpr int32_t kBurstEntry = 157;
constexpr float kBurstRadius = 2.0f;
constexpr Signature kHumSound = 0x4172C8A9, kBurstSound = 0x58482E4E;
constexpr Signature kPieceForms[3] = {0x9ED718E5, 0x07DE495F, 0x70D979C9};
// Horizontal headings only. HiveMine_Burst normalises them and adds the upward angle.
constexpr VEC3 kPieceDirections[3] = {{0.0f, 0.0f, 1.0f}, {0.707f, 0.0f, -0.707f}, {-1.0f, 0.0f, 0.0f}};
constexpr ShrapnelParams kPieceStart = {0.2f, 0.2666667f, 0.6666667f, 1.0f, 3.0f, 4.0f};
constexpr ShrapnelPhysics kPiecePhysics = {0.25f, 0.25f, 0.01666667f, 0.5f, 0.95f, nullptr};
constexpr FX_HaloDesc kHalo = {0.3f, 0.36f, 0.2f, 0.3f, 0.1f, 0.2f, 15, 30, 3, 5, 0.1745329f, 8,
                               {0x00FFCCCC, 0x00FF0000}};

// Shared by all mines and filled in by HiveMine_TypeLoad. Both users test for null and then stay
// silent.
GDE_Sound* s_humSound = nullptr;
GDE_Sound* s_burstSound = nullptr;

HiveMineGlovePrivate* Glove(Moby* m) { return static_cast<HiveMineGlovePrivate*>(m->privateData); }
HiveMinePrivate* Mine(Moby* m) { return static_cast<HiveMinePrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return WEAPON_Position(m); }
void SetPos(Moby* m, const VEC3& p) { WEAPON_SetPosition(m, p); }
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }
float Rand01() { return WEAPON_Rand01(); }
// A vector shorter than about 0.0005 comes back unchanged, so a zero vector stays zero instead of
// becoming a division by zero.
VEC3 UnitOr(const VEC3& v) {
  const float l2 = V3LenSq(v);
  return l2 >= 0x1p-22f ? V3Scale(v, 1.0f / std::sqrt(l2)) : v;
}
// Normalises each row before applying the length, so repeated calls set the scale and do not
// multiply it up. The position row is left alone.
void ScaleRowsTo(Moby* m, float length) {
  for (int r = 0; r < 3; ++r) {
    const VEC3 row = UnitOr(WEAPON_Row(m->matrix, r));
    m->matrix.row[r] = VEC4{row.x * length, row.y * length, row.z * length, 0.0f};
  }
}

// Can be called repeatedly: the flag guards it, and empty slots are skipped because a halo may
// have been only partly spawned.
void FreeHalo(HiveMinePrivate* h) {
  if (!h->haloOn) return;
  for (Sprite*& s : h->halo) {
    if (s) FX_FreeSprite(s);
    s = nullptr;
  }
  h->haloOn = 0;
}

// Files the mine in the grid again after it has moved. A set prev marks a node that is linked, and
// it has to come out before it is linked again.
void Relink(Moby* mine) {
  HiveMinePrivate* h = Mine(mine);
  if (h->gridLink.prev) ENEMYGRID_Unlink(&h->gridLink);
  ENEMYGRID_Link(&h->gridLink, mine, kGridBase);
}

// Ends the mine's swarm (whose end ends the mine); false when the mine was ended with it.
void EndSwarm(Moby* mine) {
  HiveMinePrivate* h = Mine(mine);
  Moby* swarm = h->swarm;
  // The mine's field is cleared before the swarm is destroyed, so nothing that runs during the
  // destruction can reach the swarm through the mine. Without a live swarm the mine picks its own
  // ending state.
  h->swarm = nullptr;
  if (WEAPON_IsActiveOfType(swarm, SWARM_MANAGER_SIG)) MOBY_DestroyMoby(swarm, 1);
  else HiveMine_CheckUpgrade(mine);
}

// The mine ends: its swarm, if still its own, forgets it.
void LeaveSwarm(Moby* mine) {
  // Unlike EndSwarm this leaves the swarm alive and only cuts the two references.
  HiveMinePrivate* h = Mine(mine);
  if (h->swarm) SwarmManager_ForgetMine(h->swarm, mine);
  h->swarm = nullptr;
}

// Stands the mine upright, facing back along its flight. With a velocity of (0, -0.5, 1), forward
// is (0, 0, -1), side is (-1, 0, 0) and up is (0, 1, 0). Only the rotation rows are written; the
// position is kept.
void Land(Moby* mine) {
  HiveMinePrivate* h = Mine(mine);
  VEC3 forward = UnitOr(VEC3{-h->velocity.x, 0.0f, -h->velocity.z});
  const VEC3 side = UnitOr(V3Cross(VEC3{0.0f, 1.0f, 0.0f}, forward));
  const VEC3 up = V3Cross(forward, side);
  mine->matrix.row[0] = VEC4{side.x, side.y, side.z, 0.0f};
  mine->matrix.row[1] = VEC4{up.x, up.y, up.z, 0.0f};
  mine->matrix.row[2] = VEC4{forward.x, forward.y, forward.z, 0.0f};
  // The rows just written have unit length, so the stored scale must say so too, even when the
  // mine lands before it has finished growing.
  h->scale = 1.0f;
  const VEC3 at = Pos(mine), rise{0.0f, 0.06f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    const VEC3 p{at.x + WEAPON_Uniform(-0.2f, 0.2f), at.y + WEAPON_Uniform(-0.2f, 0.2f),
                 at.z + WEAPON_Uniform(-0.2f, 0.2f)};
    const float life = 25.0f + 10.0f * Rand01();
    FX_SpawnParticle(1, &p, &rise, 0x80808080, i < 2 ? 1 : 3, 11, 1, 0, 0, 0.75f + 0.25f * Rand01(), 0.0f, life,
                     life - 8.0f, 0.02f, 0.01f, 0.98f, 0.0f);
  }
  // Links without unlinking first. That holds because a flying mine is not in the grid:
  // HiveMine_Spawn only initialises the node, and a kick unlinks it.
  ENEMYGRID_Link(&h->gridLink, mine, kGridBase);
  // A mine kicked after releasing its bees goes straight back to ARMED, so it does not release a
  // second set.
  mine->state = h->beesOut ? HIVE_MINE_ARMED : HIVE_MINE_LANDED;
}

// The flight step of states 1 and 2; false when the frame's update ended.
bool Fly(Moby* mine) {
  HiveMinePrivate* h = Mine(mine);
  // The bit must be cleared on every way out, or the mine would stay invisible to other queries.
  // Both early returns before the common clearing below do it themselves.
  h->gridLink.handle.index |= kSelfSkip;
  const VEC3 old = Pos(mine), now = V3Add(old, h->velocity);
  // The test covers the whole step from the old position to the new one, so a fast mine cannot
  // pass through a thin wall between two updates.
  GeomSegment line{old, now, V3Sub(now, old)};
  float fraction = 0.0f;
  CollisionResult r{};
  VEC3 moved, contact;
  bool landed = false;
  if (COLL_LosBetween(&line, &fraction, &r)) {
    // The mine cannot land on polygons carrying this flag; touching one ends its swarm and with it
    // the flight.
    if (r.polyFlags & 0x8) {
      h->gridLink.handle.index &= ~kSelfSkip;
      EndSwarm(mine);
      return false;
    }
    // A landing skips the move to the new position, so the mine rests where it was before the
    // contact and not inside what it hit.
    Land(mine);
    landed = true;
  } else if (COLL_MobyQuery(&moved, &contact, &now, 0x28, 0, kContactRadius)) {
    Land(mine);
    landed = true;
  }
  if (!landed) {
    // The floor is probed below the old position, and only while FLYING. Once over a gap the mine
    // stays in that state until it lands or the counter runs out; the counter already advances in
    // the update that found the gap.
    if (mine->state == HIVE_MINE_FLYING) {
      float drop = 0.0f;
      CollisionResult f{};
      if (!COLL_FloorQuery(&drop, &f, &old, 0x28, 0, kFloorReach) || f.kind == OBJ_KIND_NONE)
        mine->state = HIVE_MINE_OVER_GAP;
    }
    if (mine->state == HIVE_MINE_OVER_GAP && ++h->airFrames >= kMaxAirFrames) {
      h->gridLink.handle.index &= ~kSelfSkip;
      EndSwarm(mine);
      return false;
    }
    MATRIX3 turn;
    MTX3_FromAxisAngleVec(&turn, &h->spinAxis, h->spinRate);
    // The scale is taken out before the spin and put back after it, so the rotation works on unit
    // rows and growth does not compound.
    ScaleRowsTo(mine, 1.0f);
    MATRIX4 turned;
    MTX_MulRotation(&turned, &mine->matrix, &turn);
    mine->matrix = turned;
    if (h->scale < 1.0f) h->scale = std::fmin(1.0f, h->scale + kScaleStep);
    ScaleRowsTo(mine, h->scale);
    // The velocity changes after this update's target was computed from it, so the first step uses
    // the launch velocity unchanged.
    h->velocity = V3Add(h->velocity, h->accel);
    SetPos(mine, now);
  }
  // Only a kicked mine flies with its bees already out; they are then led along after it.
  if (h->beesOut && h->swarm) {
    const VEC3 at = Pos(mine);
    SwarmManager_SetGoal(h->swarm, &at);
  }
  h->gridLink.handle.index &= ~kSelfSkip;
  float plane = 0.0f;
  if (LEVEL_IsBelowFloorPlane(&plane, mine->matrix.m[13])) {
    EndSwarm(mine);
    return false;
  }
  return true;
}

// Keeps the mine floating above the floor. T is how far it is above its wished height: with D =
// 1.0, a lift of 0.7 and no bob, T is 0.3 and the first step drops it by 0.0111. With D = 0.6, T
// is -0.1, which is smaller than any fall, so the mine rises by 0.1 at once.
void Hover(Moby* mine) {
  HiveMinePrivate* h = Mine(mine);
  // Probing from slightly above the mine still finds a floor level with it. The extra 0.25 is
  // taken off the distance below.
  const VEC3 probe = V3Add(Pos(mine), VEC3{0.0f, kHoverProbeLift, 0.0f});
  h->gridLink.handle.index |= kSelfSkip;
  float D = 0.0f;
  CollisionResult r{};
  const int32_t found = COLL_FloorQuery(&D, &r, &probe, 0x828, 0, kFloorReach);
  h->gridLink.handle.index &= ~kSelfSkip;
  // Without a floor below, the mine hangs where it is and its fall count does not advance.
  if (!found || r.kind == OBJ_KIND_NONE) return;
  D -= kHoverProbeLift;
  ++h->fallFrames;
  // From level 3 the bob is twice as fast and twice as high.
  const bool up = h->level >= 3;
  h->bobPhase += up ? WEAPON_Uniform(0.1f, 0.2f) : WEAPON_Uniform(0.05f, 0.1f);
  h->bobPhase = std::fmod(h->bobPhase, 6.2831855f);
  if (h->bobPhase < 0.0f) h->bobPhase += 6.2831855f;
  const float T = D - (h->hoverLift + (up ? 0.1f : 0.05f) * std::sin(h->bobPhase));
  // Raised after T was computed, so the gain shows in the next update. The lift climbs from 0 to
  // 0.7 in steps of 0.1, which makes the mine rise gently after landing.
  h->hoverLift = std::fmin(kHoverTop, h->hoverLift + kHoverStep);
  // The step grows with every falling update, which gives an accelerating fall without a stored
  // velocity.
  const float fall = kGravity * float(h->fallFrames);
  const float s = fall <= T ? fall : T;
  mine->matrix.m[13] -= s;
  if (h->swarm) {
    const VEC3 at = Pos(mine);
    SwarmManager_SetGoal(h->swarm, &at);
  }
  Relink(mine);
  // Reaching the wished height resets the fall, so a later drop starts slowly again.
  if (std::fabs(s - T) <= 1e-5f) h->fallFrames = 0;
}

}  // namespace

// ---- The glove ---------------------------------------------------------------------------------

ThrowAimParams HiveMineGlove_AimParams = {{0.0f, 0.0f, 0.0f}, 1.25f, 0.0f, kLevelSpeed, 0.7f, 0.9921567f, -0.125f,
                                          1, 0, {0, 0}};

void HiveMineGlove_StaticInit() {
  HiveMineGlove_AimParams.muzzle = VEC3{0.0f, 0.5f, 0.0f};
  HiveMineGlove_AimParams.gravity = kGravity;
}

namespace {
// The constructor of this static object fills in the aim parameters at program start, before a
// glove can use them.
struct StaticInit {
  StaticInit() { HiveMineGlove_StaticInit(); }
} s_staticInit;
}  // namespace

int32_t HiveMineGlove_Init(Moby* moby) {
  // This has to come before the reticle is set up, since it wipes the whole block. It also clears
  // the owner, and HiveMineGlove_Update does nothing until one is set.
  std::memset(moby->privateData, 0, sizeof(HiveMineGlovePrivate));
  RETICLE_InitStyle(&Glove(moby)->reticle, 1, 0, 0, nullptr);
  moby->unk46 = 0;
  // The mine leaves the hand in this callback, so a glove without a mixer never gets to release
  // one.
  if (moby->mixer) moby->mixer->postPoseHook = HiveMineGlove_PostPose;
  const VEC3 hold{-0.7f, -0.25f, 1.2f}, muzzle{-0.2f, -0.3f, 0.0f};
  PLAYER_SetWeaponHold(&heroObject, &hold, &muzzle, 0, 1.2f, 0.3f, 10.0f);
  WEAPON_SetPartFlags(&moby->groupMask, HIVE_MINE_WEAPON, Slot(&heroObject), -1);
  moby->flags |= MOBY_FLAG_KEEP_PROCESSING;
  return MOBY_INIT_CREATED;
}

void HiveMineGlove_Destroy(Moby* moby) {
  // Removes the hook only if it is still the glove's own, so one installed by someone else
  // survives.
  if (moby->mixer && moby->mixer->postPoseHook == HiveMineGlove_PostPose) moby->mixer->postPoseHook = nullptr;
  if (Player* p = Glove(moby)->owner) PLAYER_SetSubMobyHidden(p, true);
}

// Runs the pending throw and the refire time, then aims. Releasing the mine is left to
// HiveMineGlove_PostPose, signalled through unk46, because the hand joint's place is needed for
// it.
void HiveMineGlove_Update(Moby* moby, float dt) {
  HiveMineGlovePrivate* g = Glove(moby);
  Player* p = g->owner;
  if (!p) return;
  PLAYER_SetSubMobyHidden(p, false);
  // Exactly 0 means that no throw is pending, which is why the delay is set to 0 below instead of
  // being left negative.
  if (g->throwDelay != 0.0f) {
    g->throwDelay -= dt;
    const int32_t state = PLAYER_GetState(p);
    // With the fire ability, and outside states 30 and 1, the mine may leave up to 0.1 before the
    // delay ends.
    const bool early = (p->flags & kFireAbility) && state != 30 && state != 1 && g->throwDelay <= kThrowDelay - kEarlyMargin;
    if (g->throwDelay <= 0.0f || early) {
      g->throwDelay = 0.0f;
      moby->unk46 = HIVE_GLOVE_SIGNAL_THROW;
    }
  }
  // Clamping to exactly 0 is what makes the comparison on the next line valid.
  g->refireDelay = std::fmax(0.0f, g->refireDelay - dt);
  if (!PLAYER_IsPlayer(p) || g->refireDelay != 0.0f || !WEAPON_CheckAmmo(p) || !(p->flags & kFireAbility)) return;
  // The aim is solved whenever the glove could fire, not just when the button is held, so the
  // reticle keeps following.
  g->aimValid = AIM_SolveTrajectory(moby, PLAYER_GetLookMatrix(p), uint8_t(PLAYER_IsFreeControl(p)), &g->aimPoint,
                                    &g->reticle, &HiveMineGlove_AimParams, 0);
  if (g->aimValid && (moby->state == 0 || moby->state == HIVE_GLOVE_THROWING) && (p->padHeld & kFireButton))
    HiveMineGlove_Fire(moby, &g->aimPoint);
}

// Starts a throw. Ammo is spent here, before the mine exists, and the aim point is kept for the
// release. The type check is needed because the glove's private data is about to be written.
void HiveMineGlove_Fire(Moby* moby, const VEC3* aimPoint) {
  if (!moby || !moby->type || moby->type->name != HIVE_MINE_GLOVE_SIG) return;
  HiveMineGlovePrivate* g = Glove(moby);
  g->aimPoint = *aimPoint;
  WEAPON_GetInfo(HIVE_MINE_WEAPON, Slot(g->owner))->ammo -= 1;
  g->refireDelay = kRefire;
  g->throwDelay = kThrowDelay;
  moby->state = HIVE_GLOVE_THROWING;
  WEAPON_MarkWeaponUse(false);
}

void HiveMineGlove_PostPose(Moby* moby) {
  if (moby->unk46 != HIVE_GLOVE_SIGNAL_THROW) return;
  HiveMineGlovePrivate* g = Glove(moby);
  Player* p = g->owner;
  // Cleared before anything else can return, so one signal yields at most one mine.
  moby->unk46 = 0;
  if (!p) return;
  Moby* heroMoby = p->heroMoby;
  MATRIX4 J;
  MOBY_GetJointWorldMatrix(moby, &J, kHandJoint);
  // The release point is 0.4 along the joint's first axis and 0.1 back along its third.
  VEC3 release = V3Sub(V3Add(WEAPON_Row(J, 3), V3Scale(WEAPON_Row(J, 0), 0.4f)), V3Scale(WEAPON_Row(J, 2), 0.1f));
  if (PLAYER_GetState(p) == 1) release.y += 0.1f;
  const VEC3 start = THROWAIM_Start(p, release);
  const VEC3 up = heroMoby ? WEAPON_Row(heroMoby->matrix, 1) : VEC3{0.0f, 1.0f, 0.0f};
  VEC3 d;
  float speed;
  // Solved again from the real hand position towards the stored aim point, since the hand has
  // moved since the shot was aimed.
  THROWAIM_Solve(start, g->aimPoint, up, kFallFactor, HiveMineGlove_AimParams.gravity, kLevelSpeed, &d, &speed);
  HiveMine_Spawn(p, heroMoby, &start, &d, speed);
}

// ---- The mine ----------------------------------------------------------------------------------

Moby* HiveMine_Spawn(Player* owner, Moby* thrower, const VEC3* start, const VEC3* direction, float speed) {
  // Levels below 3 use the ordinary form, 3 and above the upgraded one. The moby is spawned on a
  // unit matrix and gets its real one straight after. Returns null if the type is not in the level
  // or no moby could be spawned.
  const int32_t level = WEAPON_GetLevel(HIVE_MINE_WEAPON, Slot(owner));
  MobyType* type = WEAPON_FindLevelType(HIVE_MINE_SIG);
  if (!type) return nullptr;
  MATRIX4 unit{};
  unit.m[0] = unit.m[5] = unit.m[10] = unit.m[15] = 1.0f;
  Moby* mine = MOBY_SpawnMoby(type, level < 3 ? HIVE_MINE_SIG : HIVE_MINE_UPGRADED_FORM, &unit, 255);
  if (!mine) return nullptr;
  const VEC3 up = thrower ? WEAPON_Row(thrower->matrix, 1) : VEC3{0.0f, 1.0f, 0.0f};
  mine->matrix = THROWAIM_Matrix(*direction, up, *start);
  HiveMinePrivate* h = Mine(mine);
  h->owner = owner;
  h->velocity = V3Scale(*direction, speed);
  // Gravity pulls along the thrower's own down direction, so the arc matches the solution found
  // with the same up vector.
  h->accel = V3Scale(up, -kGravity);
  h->spinAxis = THROWAIM_RandomAxis();
  h->spinRate = THROWAIM_RandomSpin();
  h->swarm = nullptr;
  h->humSound = nullptr;
  h->beeCount = h->fallFrames = h->airFrames = 0;
  h->hoverLift = h->bobPhase = 0.0f;
  h->beesOut = h->haloOn = 0;
  h->alpha = 255.0f;
  h->scale = 0.25f;
  h->level = level;
  for (Sprite*& s : h->halo) s = nullptr;
  ScaleRowsTo(mine, h->scale);
  // The mine stays hidden until it has a swarm; HIVE_MINE_GET_SWARM takes the flag off again.
  mine->flags |= MOBY_FLAG_HIDDEN | 0x4000 | 0x400 | 0x1000;
  ENEMYGRID_InitNode(&h->gridLink, mine);
  return mine;
}

// Clears the fields that HiveMine_Destroy tests, so a mine can be destroyed before HiveMine_Spawn
// has filled in the rest.
int32_t HiveMine_Init(Moby* moby) {
  Mine(moby)->humSound = nullptr;
  Mine(moby)->swarm = nullptr;
  Mine(moby)->haloOn = 0;
  ENEMYGRID_InitNode(&Mine(moby)->gridLink, moby);
  return MOBY_INIT_CREATED;
}

void HiveMine_Destroy(Moby* moby) {
  HiveMinePrivate* h = Mine(moby);
  HiveMine_StopHum(moby);
  if (h->gridLink.prev) ENEMYGRID_Unlink(&h->gridLink);
  FreeHalo(h);
  LeaveSwarm(moby);
}

// Chooses the ending only by setting the state; the burst or fade happens in the mine's next
// update. The check lets it be called for a mine that has already gone.
void HiveMine_CheckUpgrade(Moby* mine) {
  if (!WEAPON_IsActiveOfType(mine, HIVE_MINE_SIG)) return;
  mine->state = WEAPON_HasMod(HIVE_MINE_WEAPON, kModBurst, Slot(Mine(mine)->owner)) ? HIVE_MINE_END_BURST
                                                                                       : HIVE_MINE_END;
}

void HiveMine_StartHum(Moby* mine) {
  if (!s_humSound) return;
  MOBY_PlaySound(mine, s_humSound, &Mine(mine)->humSound, 0, 0, 0, 0, 1, s_humSound->volume, s_humSound->nearDist,
                 s_humSound->farDist, s_humSound->pitch);
}

void HiveMine_StopHum(Moby* mine) {
  HiveMinePrivate* h = Mine(mine);
  if (h->humSound) MOBY_StopSound(h->humSound);
  h->humSound = nullptr;
}

// Spawns the halo on the first call and tries again on later calls if nothing could be spawned.
// The rays hold the address of the mine's matrix, so they must be freed before the mine goes, as
// HiveMine_Destroy does.
void HiveMine_UpdateHalo(Moby* mine) {
  HiveMinePrivate* h = Mine(mine);
  if (!h->haloOn) {
    if (FX_SpawnMobyHalo(h->halo, &kHalo, mine, 1, 1, 1) > 0) h->haloOn = 1;
    return;
  }
  for (Sprite* s : h->halo) {
    if (!s) continue;
    auto* ray = reinterpret_cast<FX_BeamPrimitive*>(s);
    auto* f = FX_Fields<RayFields>(ray);
    f->anchor = &mine->matrix;
    f->offset = V3Scale(WEAPON_Row(mine->matrix, 1), -0.6f);
    FX_UpdateMobyHalo(ray, nullptr);
  }
}

// The mine has no health and always returns 0. The one hit that matters is its owner's wrench
// while it is armed, which kicks it back into flight where the owner is looking.
int32_t HiveMine_Damage(Moby* mine, int32_t, int32_t, const VEC4*, const VEC4*, Moby* source, float) {
  if (!source || !source->type || source->type->name != WRENCH_SIG || mine->state != HIVE_MINE_ARMED) return 0;
  const Player* kicker = source->privateData ? static_cast<WrenchPrivate*>(source->privateData)->owner : nullptr;
  HiveMinePrivate* h = Mine(mine);
  if (!kicker || kicker != h->owner) return 0;
  // Land links the node again, so it must not stay linked during the flight.
  if (h->gridLink.prev) ENEMYGRID_Unlink(&h->gridLink);
  h->velocity = V3Scale(WEAPON_Row(*PLAYER_GetLookMatrix(const_cast<Player*>(kicker)), 2), kKickSpeed);
  mine->state = HIVE_MINE_FLYING;
  h->hoverLift = 0.0f;
  // Flight does not update the halo. It is spawned afresh once the mine is armed again.
  FreeHalo(h);
  return 0;
}

// Damage and effect come first, so a level without the shrapnel type loses only the pieces.
void HiveMine_Burst(Player* owner, Moby* mine) {
  const VEC3 at = Pos(mine);
  FX_SpawnEffect(7, &at);
  DAMAGE_ApplyInSphere(&at, kBurstEntry, mine, owner, HIVE_MINE_WEAPON, 0x129, 0x101, 0x36, kBurstRadius);
  MobyType* type = WEAPON_FindLevelType(HIVE_MINE_SHRAPNEL_SIG);
  if (!type) return;
  for (int i = 0; i < 3; ++i) {
    Moby* piece = MOBY_SpawnMoby(type, kPieceForms[i], &mine->matrix, 255);
    if (!piece) continue;
    // Between 45 and 60 degrees upwards. At 45 degrees the first heading, (0, 0, 1), becomes (0,
    // 0.707, 0.707).
    const float e = WEAPON_Uniform(0.7853982f, 1.047198f);
    VEC3 flat = UnitOr(kPieceDirections[i]);
    VEC3 d{flat.x * std::cos(e), std::sin(e), flat.z * std::cos(e)};
    d = UnitOr(d);
    Shrapnel_Init(piece, static_cast<ShrapnelPiece*>(piece->privateData), &kPieceStart, &d, -1);
  }
}

void HiveMine_Update(Moby* moby, float) {
  HiveMinePrivate* h = Mine(moby);
  switch (moby->state) {
    case HIVE_MINE_GET_SWARM: {
      Moby* swarm = SwarmManager_Spawn(moby, h->owner);
      if (!swarm) {
        // The owner already has two: take over the farther.
        MobyType* type = WEAPON_FindLevelType(SWARM_MANAGER_SIG);
        Moby* best = nullptr;
        // Starts below any squared distance, so even a swarm at the mine's own position can be
        // chosen.
        float bestSq = -1.0f;
        for (uint32_t i = 0; type && i < type->instanceCount; ++i) {
          Moby* s = &type->instances[i];
          if (!(s->flags & MOBY_FLAG_ACTIVE) || static_cast<SwarmManagerPrivate*>(s->privateData)->owner != h->owner)
            continue;
          const float d = V3LenSq(V3Sub(Pos(s), Pos(moby)));
          if (d > bestSq) {
            bestSq = d;
            best = s;
          }
        }
        if (best) swarm = SwarmManager_Release(moby, best);
      }
      h->swarm = swarm;
      // Without a swarm the mine fades out while still hidden and is never seen.
      if (!swarm) {
        moby->state = HIVE_MINE_FADING;
        break;
      }
      moby->flags &= ~MOBY_FLAG_HIDDEN;
      moby->state = HIVE_MINE_FLYING;
      break;
    }
    case HIVE_MINE_FLYING:
    case HIVE_MINE_OVER_GAP:
      // Returning here also skips the hover step, since the mine may have been ended along with
      // its swarm.
      if (!Fly(moby)) return;
      break;
    case HIVE_MINE_LANDED: {
      if (h->swarm) {
        const VEC3 at = Pos(moby);
        // The goal is set before the swarm is activated, so it has a target from the start.
        SwarmManager_SetGoal(h->swarm, &at);
        SwarmManager_Activate(h->swarm);
      }
      HiveMine_StartHum(moby);
      moby->state = HIVE_MINE_RELEASING;
      break;
    }
    case HIVE_MINE_RELEASING:
      HiveMine_UpdateHalo(moby);
      moby->unk70 += 1.0f;
      // The counter is reset only when a bee was really spawned, so a failed spawn is tried again
      // in the next update.
      if (moby->unk70 >= kBeeInterval && h->swarm) {
        const VEC3 at = Pos(moby), dir = UnitOr(h->velocity);
        if (Moby* bee = ExplosiveBee_Spawn(moby, h->swarm, &at, &dir, int32_t(h->beeCount), h->level)) {
          static_cast<ExplosiveBeePrivate*>(bee->privateData)->owner = h->owner;
          SwarmManager_SetSlot(h->swarm, bee, int32_t(h->beeCount));
          ++h->beeCount;
          moby->unk70 = 0.0f;
        }
      }
      // The last bee also reset the counter, so the armed time starts from 0. In flight the
      // counter stands still, so a kick does not use up armed time.
      if (h->beeCount == 5) {
        h->beesOut = 1;
        moby->state = HIVE_MINE_ARMED;
      }
      break;
    case HIVE_MINE_ARMED:
      HiveMine_UpdateHalo(moby);
      moby->unk70 += 1.0f;
      if (moby->unk70 > kArmedFrames) HiveMine_CheckUpgrade(moby);
      break;
    case HIVE_MINE_END:
      // Full white is set first because fading replaces only the top byte of the colour.
      moby->flags |= MOBY_FLAG_FADE;
      moby->colour = 0xFFFFFFFF;
      LeaveSwarm(moby);
      moby->state = HIVE_MINE_FADING;
      break;
    case HIVE_MINE_END_BURST:
      HiveMine_Burst(h->owner, moby);
      LeaveSwarm(moby);
      // The burst mine is hidden at once but still passes through the fade, where every ending
      // mine is destroyed.
      moby->state = HIVE_MINE_FADING;
      moby->flags |= MOBY_FLAG_HIDDEN;
      if (s_burstSound)
        MOBY_PlaySound(moby, s_burstSound, nullptr, 0, 0, 0, 0, 1, s_burstSound->volume, s_burstSound->nearDist,
                       s_burstSound->farDist, s_burstSound->pitch);
      break;
    case HIVE_MINE_FADING:
      // Alpha goes down in whole steps of 17 and lands on exactly 0 after 15 updates; the next one
      // destroys the mine and returns, so Hover never touches a destroyed moby.
      if (h->alpha == 0.0f) {
        MOBY_DestroyMoby(moby, 1);
        return;
      }
      HiveMine_UpdateHalo(moby);
      h->alpha = std::fmax(0.0f, h->alpha - kFadeStep);
      moby->colour = (moby->colour & 0x00FFFFFFu) | (uint32_t(h->alpha) << 24);
      break;
    default:
      break;
  }
  // Depends on the order of the state values: RELEASING and everything after it hovers. The state
  // is read after the switch, so a mine that has just left LANDED hovers in the same update.
  if (moby->state >= HIVE_MINE_RELEASING) Hover(moby);
}

void HiveMine_TypeLoad(MobyType*) {
  s_humSound = LOADER_FixupSound(kHumSound);
  s_burstSound = LOADER_FixupSound(kBurstSound);
}

// ---- Shrapnel ----------------------------------------------------------------------------------

int32_t HiveMineShrapnel_Init(Moby*) { return MOBY_INIT_CREATED; }
void HiveMineShrapnel_Destroy(Moby*) {}
void HiveMineShrapnel_Update(Moby* moby, float) {
  Shrapnel_Update(moby, static_cast<ShrapnelPiece*>(moby->privateData), &kPiecePhysics, 1.0f);
}
// Effect type 7 is the one HiveMine_Burst spawns, so it is prepared along with the shrapnel.
void HiveMineShrapnel_TypeLoad(MobyType*) { FX_InitEffectType(7); }

const MobyClass HiveMineGlove_Class = {.name = "HiveMineGlove",
                                       .init = HiveMineGlove_Init,
                                       .destroy = HiveMineGlove_Destroy,
                                       .update = HiveMineGlove_Update,
                                       .privateSize = sizeof(HiveMineGlovePrivate)};
const MobyClass HiveMine_Class = {.name = "HiveMine",
                                  .init = HiveMine_Init,
                                  .destroy = HiveMine_Destroy,
                                  .update = HiveMine_Update,
                                  .damage = HiveMine_Damage,
                                  .privateSize = sizeof(HiveMinePrivate),
                                  .typeLoad = HiveMine_TypeLoad};
// The private data is a plain ShrapnelPiece, because HiveMine_Burst and the update both pass it on
// as one.
const MobyClass HiveMineShrapnel_Class = {.name = "HiveMineShrapnel",
                                          .init = HiveMineShrapnel_Init,
                                          .destroy = HiveMineShrapnel_Destroy,
                                          .update = HiveMineShrapnel_Update,
                                          .privateSize = sizeof(ShrapnelPiece),
                                          .typeLoad = HiveMineShrapnel_TypeLoad};
