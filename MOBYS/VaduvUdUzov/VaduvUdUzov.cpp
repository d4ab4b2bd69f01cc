// The walking drone: spawn and placement, the state machine it runs on foot (idle, wander, hop,
// land, follow, chase and the attacks of its level), riding moving platforms, its grid entry and
// the post-pose callback where it fires, bursts and carries its halo.
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/weaponfx_types.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/sprites.h"
#include "EFFECTS/streaks.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/motion.h"
#include "ENGINE/shrapnel.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/trigger.h"
#include "MOBYS/AgentsGrenade/AgentsGrenade.h"
#include "MOBYS/AgentsLaser/AgentsLaser.h"
#include "MOBYS/AgentsRocket/AgentsRocket.h"
#include "MOBYS/TriggerCollection/TriggerCollection.h"
#include "MOBYS/enemy_grid.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/matrix.h"

namespace {

// A squared length: 2^-22 stands for a distance of 2^-11, about 0.0005. Below it a direction is
// not divided by its length, so two points that coincide never lead to a division by zero.
constexpr float kZeroSq = 0x1p-22f;
constexpr float kBlend = 0.15f;
// Two limits, so that a drone near the edge does not flicker between idle and follow:
// VaduvUdUzov_ChooseIdleOrFollow tests a follower against 5 and a drone in any other state against
// 6.
constexpr float kFollowStart = 6.0f, kFollowStop = 5.0f;
constexpr float kWanderRadius = 5.0f;
// The height after t updates is 0.1247219 t - 0.0055556 t^2. It peaks at about 0.7 near t = 11, is
// still 0.055 at t = 22 and turns negative at t = 23, the update in which the drone lands.
constexpr float kHopRise = 0.1247219f, kHopGravity = 0.01111111f, kHopTakeOff = 0.3333333f;
constexpr float kSwingTime = 0.5f, kMeleeReach = 2.0f, kMeleeCosine = 0.7f;
constexpr float kMeleeTurn[3] = {0.2f, 0.2f, 1000.0f};
constexpr float kChaseFull = 4.0f;
constexpr float kFallLimit = 10.0f;
constexpr int32_t kAttackReload = 60;
constexpr uint8_t kRocketDelay = 60;
constexpr uint32_t kTargetGone = MOBY_FLAG_DYING | 0x8 | 0x400;
constexpr uint32_t kDroneFlags = 0x400 | 0x1000 | 0x4000;
// Bit 0x8 is the one VaduvUdUzov_PostPose tests to burst and destroy the drone.
constexpr uint32_t kEndFlags = 0x8 | MOBY_FLAG_KEEP_PROCESSING;
constexpr uint32_t kEscortOwnerFlag = 0x1000000;
constexpr uint32_t kGridSelf = 0x8;
constexpr Signature kRideRestTypes[2] = {0x7B5C3A21, 0x6C498048};
constexpr Signature kSounds[4] = {0x3798381E, 0x5467E05A, 0xC1BDD6B2, 0x9517D793};
constexpr int32_t kMeleeEntry = 21, kMeleeEntryHigh = 22;
constexpr int32_t kBlastEntries[8] = {36, 36, 36, 36, 37, 38, 39, 40};
constexpr int32_t kLaserJoints[2] = {7, 8};
constexpr int32_t kLaunchJoint = 3;

// Range, facing cosine and state, indexed by the weapon level capped at 2. A cosine of 0.7 lets
// the drone strike within about 45 degrees of its forward row, 0.95 within about 18.
const AgentAttack kAttacks[3] = {{1.5f, 0.7f, VADUV_MELEE}, {4.0f, 0.95f, VADUV_GRENADE}, {8.0f, 0.95f, VADUV_LASER}};
const AgentAttack kRocketAttack = {4.0f, 0.95f, VADUV_MELEE};
const AgentAttack kOvertimeAttack = {1.0f, 0.1f, VADUV_SELF_DESTRUCT};

MobyType* s_ZoneType = nullptr;
int32_t s_StripClass = -1;

VEC3 Pos(const Moby* m) { return V3(m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]); }
void SetPos(Moby* m, const VEC3& p) {
  m->matrix.m[12] = p.x;
  m->matrix.m[13] = p.y;
  m->matrix.m[14] = p.z;
}
VEC3 Row(const Moby* m, int r) { return WEAPON_Row(m->matrix, r); }
VEC3 HeroPos() { return V3(heroObject.matrix.m[12], heroObject.matrix.m[13], heroObject.matrix.m[14]); }

// The 3-by-4 form has no fourth column, so it is put back as 0, 0, 0, 1. Without the 1 in the last
// row the products below would lose their translation.
MATRIX4 To4(const MATRIX34& a) {
  MATRIX4 m{};
  for (int r = 0; r < 4; ++r) m.row[r] = VEC4{a.row[r].x, a.row[r].y, a.row[r].z, r == 3 ? 1.0f : 0.0f};
  return m;
}
MATRIX34 To34(const MATRIX4& a) {
  MATRIX34 m{};
  for (int r = 0; r < 4; ++r) m.row[r] = WEAPON_Row(a, r);
  return m;
}

// A stored target is a bare pointer, so its flags are read again before use: one that is inactive
// or has any of the kTargetGone bits counts as lost, the same as null.
bool TargetGone(const Moby* t) { return !t || !(t->flags & MOBY_FLAG_ACTIVE) || (t->flags & kTargetGone); }

// Animation changes only for an animation the form has, so that a model without them stays quiet.
bool HasAnim(const Moby* d, int32_t id) { return d->mixer && id < int32_t(MOBY_GetAnimCount(d)); }
int32_t CurrentAnim(const Moby* d) { return d->mixer ? MOBY_GetCurrentAnimId(d) : -1; }
void Blend(Moby* d, int32_t id, float start = 0.0f) {
  if (HasAnim(d, id)) MOBY_BlendMobyAnim(d, uint32_t(id), 0, 1, kBlend, start);
}
// Leaves a running animation alone, so that calling this every update does not restart it from its
// first frame.
void BlendIfNew(Moby* d, int32_t id) {
  if (CurrentAnim(d) != id) Blend(d, id);
}
void SnapRandom(Moby* d, int32_t id) {
  if (HasAnim(d, id)) MOBY_SnapMobyAnimRandStart(d, uint32_t(id));
}
bool AnimDone(Moby* d) { return MOBY_IsAnimDone(d, 1) != 0; }
// Without a mixer the time reads as very large, so a wait for an animation to reach some time ends
// at once instead of holding the drone for good.
float AnimTime(const Moby* d) { return d->mixer ? MOBY_GetAnimTime(d) : 1.0e9f; }

// Direction and distance from the drone to its target (the drone's forward row when they meet).
void ToTarget(Moby* d, const Moby* t, VEC3* dir, float* dist) {
  *dir = V3Sub(Pos(t), Pos(d));
  const float sq = V3LenSq(*dir);
  if (sq < kZeroSq) {
    *dir = Row(d, 2);
    *dist = 0.0f;
  } else {
    *dist = std::sqrt(sq);
    *dir = V3Scale(*dir, 1.0f / *dist);
  }
}

void ZeroSprings(AgentState* s) {
  s->move.headingVelocityX = s->move.headingVelocityZ = 0.0f;
  s->move.speed = s->move.speedVelocity = 0.0f;
}

// Marks the drone's own grid entry around its own collision queries. The queries below set the bit
// just before the call and clear it just after, so keep the pairs together when adding a return
// between them.
void FlagSelf(AgentState* s, bool on) {
  if (on) s->gridLink.handle.index = uint16_t(s->gridLink.handle.index | kGridSelf);
  else s->gridLink.handle.index = uint16_t(s->gridLink.handle.index & ~kGridSelf);
}

}  // namespace

GDE_Sound* VaduvUdUzov_Sounds[4] = {};

#define AGENT_RECORD(turnK, turnD, speed, a, b, c, anim) \
  {{{0.02f, 0.2f, 1000.0f}, {turnK, turnD, 1000.0f}, speed, {0.0f, 0.32f, 0.0f}, 0.25f, a, b, c, VADUV_SIG}, anim}
const AgentMoveRecord VaduvUdUzov_Walk = AGENT_RECORD(0.05f, 0.1f, 0.05333334f, 0.0f, 0.0f, 0.0f, 1);
const AgentMoveRecord VaduvUdUzov_Follow = AGENT_RECORD(0.1f, 0.2f, 0.1666667f, 5.5f, 1.5f, 5.0f, 2);
const AgentMoveRecord VaduvUdUzov_ChaseRecord = AGENT_RECORD(0.2f, 0.2f, 0.2333333f, 5.5f, 1.5f, 6.25f, 3);
#undef AGENT_RECORD

const MobyClass VaduvUdUzov_Class = {.name = "VaduvUdUzov",
                                     .init = VaduvUdUzov_Init,
                                     .destroy = VaduvUdUzov_Destroy,
                                     .update = VaduvUdUzov_Update,
                                     .damage = VaduvUdUzov_Damage,
                                     .privateSize = sizeof(AgentState),
                                     .getGridBounds = nullptr,
                                     .typeLoad = VaduvUdUzov_TypeLoad};

// ---- Hooks ----------------------------------------------------------------------------------

int32_t VaduvUdUzov_Init(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  // The remaining life, in updates: VaduvUdUzov_Update takes 1 off each time. It can go below zero
  // when the overtime mod is held and there is a target, and that negative value is what selects
  // the overtime attack.
  d->unk70 = float(VADUV_LIFETIME);
  d->flags |= kDroneFlags;
  if (d->mixer) d->mixer->postPoseHook = VaduvUdUzov_PostPose;
  s->rideMoby = nullptr;
  ENEMYGRID_InitNode(&s->gridLink, d);
  s->target = nullptr;
  s->timer = 0;
  ZeroSprings(s);
  s->meleeHits = s->weaponLevel = s->overtimeMod = s->rocketMod = 0;
  s->expired = s->haloOn = 0;
  s->fireRequest = s->handToggle = 0;
  s->lineOfFire = VADUV_LOF_UNTESTED;
  s->escortRefire = 0;
  s->workPoint = V3(0, 0, 0);
  // Starts full, so the first rocket has to wait 60 updates after the spawn.
  s->rocketDelay = kRocketDelay;
  WEAPON_SetPartFlags(&d->groupMask, AGENTS_WEAPON, -1, -1);
  return MOBY_INIT_CREATED;
}

void VaduvUdUzov_Destroy(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  // Walkers skip this because VaduvUdUzov_Spawn clears the escort fields for escorts alone; a
  // walker's halo pointers were never set there.
  if (s->isEscort) VaduvUdUzov_FreeHalo(d);
  // The hook is cleared only while it is still this one, so a callback that something else put in
  // its place survives.
  if (d->mixer && d->mixer->postPoseHook == VaduvUdUzov_PostPose) d->mixer->postPoseHook = nullptr;
  ENEMYGRID_Unlink(&s->gridLink);
}

// Does nothing and reports 0 whatever the hit, so the drone's end comes from its lifetime, its
// hits, its blast or a fall rather than from damage handled here.
int32_t VaduvUdUzov_Damage(Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) { return 0; }

void VaduvUdUzov_TypeLoad(MobyType*) {
  // The texture goes into bits 16 to 26 of the strip's value and the mask keeps it from spilling
  // into its neighbours. A class of -1 makes Appear skip its ring.
  s_StripClass = FX_RegisterAgentStripClass(0xA00070D9u | ((FX_LevelTexture(36) << 16) & 0x07FF0000u));
  s_ZoneType = WEAPON_FindLevelType(VADUV_AGENT_ZONE_SIG);
  LOADER_SetUpSoundArray(VaduvUdUzov_Sounds, kSounds, 4);
  for (GDE_Sound* snd : VaduvUdUzov_Sounds)
    if (snd) snd->volume = 1.0f;
}

// ---- Spawn and activation -------------------------------------------------------------------

Moby* VaduvUdUzov_Spawn(const MATRIX4* frame, uint8_t onWall, uint8_t escort, int32_t index) {
  MobyType* type = WEAPON_FindLevelType(VADUV_SIG);
  if (!type) return nullptr;
  Moby* d = MOBY_SpawnMoby(type, VADUV_SIG, frame, 255);
  if (!d) return nullptr;
  AgentState* s = VaduvUdUzov_State(d);
  d->flags |= MOBY_FLAG_OWNER_UPDATES;
  JumpMove_Init(&s->move, &d->matrix, onWall);
  // Up to three tries to step away from the spawn point, each in a random direction and 1 to 1.5
  // units long, in the plane of the move frame. The loop ends early on a step that succeeds
  // without meeting an obstacle moby. When all three fail the drone is kept all the same, so
  // callers can't take a clear position for granted.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const float a = WEAPON_Rand01() * 6.2831855f;
    const float r = 1.0f + WEAPON_Rand01() * 0.5f;
    const VEC2 k{std::cos(a) * r, std::sin(a) * r};
    VEC3 offset;
    VEC_Combine2(&offset, &s->move.frame, &k);
    JumpMoveContact contact{};
    CollisionResult hit{};
    const int ok = JumpMove_Step(&s->move, d, &offset, &VaduvUdUzov_Walk.params, &contact, &hit);
    const Moby* met = hit.kind == OBJ_KIND_MOBY ? static_cast<const Moby*>(hit.object) : nullptr;
    if (ok && !(met && met->type && met->type->name == VADUV_OBSTACLE_SIG)) break;
  }
  s->isEscort = escort;
  // Level and mods are read once, so the choice of attack stays as it was at the spawn even if the
  // weapon changes later. Melee and blast damage read the current level when they strike.
  s->weaponLevel = uint8_t(WEAPON_GetLevel(AGENTS_WEAPON, -1));
  s->overtimeMod = WEAPON_HasMod(AGENTS_WEAPON, 10, -1);
  s->rocketMod = WEAPON_HasMod(AGENTS_WEAPON, 11, -1);
  s->gridFlags = 0x1010;
  if (escort) std::memset(&s->escort, 0, sizeof s->escort);
  // The escort's formation slot and halo frame come from this index, taken modulo 4: indices 1 and
  // 5 share slot 1.
  s->releaseIndex = uint8_t(index);
  s->gridFlags |= 0x40;
  VaduvUdUzov_SetState(d, VADUV_HIDDEN, 0);
  // Last, because the link passes on gridFlags, which must be complete by now: 0x1010 with 0x40
  // added is 0x1050.
  VaduvUdUzov_Relink(d);
  return d;
}

// Escorts go straight to their appearance and take no ride, whatever was passed in.
void VaduvUdUzov_Activate(Moby* d, Moby* rideMoby) {
  AgentState* s = VaduvUdUzov_State(d);
  d->flags &= ~uint32_t(MOBY_FLAG_HIDDEN);
  if (s->isEscort) {
    VaduvUdUzov_SetState(d, VADUV_APPEAR, 1);
    return;
  }
  s->rideMoby = rideMoby;
  // The ride's matrix is recorded before the state is chosen, so that the first FollowRide
  // measures the ride's motion from this moment and not from an old matrix.
  if (rideMoby) s->rideMatrix = To34(rideMoby->matrix);
  VaduvUdUzov_SetState(d, VaduvUdUzov_ChooseState(d), 1);
}

// Stores the pointer and leaves the state alone. The walking states notice it at their next
// VaduvUdUzov_ChooseState, which answers chase while a target is set.
void VaduvUdUzov_SetTarget(Moby* d, Moby* enemy) { VaduvUdUzov_State(d)->target = enemy; }
int32_t VaduvUdUzov_IsEscort(Moby* d) { return VaduvUdUzov_State(d)->isEscort != 0; }

// Ends the drone in two steps: the flag is set here, and the next post-pose callback makes the
// burst and destroys the moby. Code that runs after this in the same update can therefore still
// use the drone.
void VaduvUdUzov_Expire(Moby* d) {
  d->flags |= kEndFlags;
  VaduvUdUzov_State(d)->expired = 1;
}

// ---- The grid entry and riding --------------------------------------------------------------

void VaduvUdUzov_Relink(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  ENEMYGRID_Link(&s->gridLink, d, uint16_t(s->gridFlags));
}

// Moves the drone by what the ride did since the last recorded matrix. With row vectors that is
// the drone times inverse(last) times now: a ride that slid 0.2 along x without turning carries
// the drone 0.2 along x.
void VaduvUdUzov_FollowRide(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  if (!s->rideMoby) return;
  MATRIX4 last = To4(s->rideMatrix), inverse, delta;
  MTX_Invert(&inverse, &last);
  // The change has to be worked out before rideMatrix is overwritten; the other way round it would
  // always be the identity and the drone would stay behind.
  MTX_MulAffine(&delta, &inverse, &s->rideMoby->matrix);
  s->rideMatrix = To34(s->rideMoby->matrix);
  MTX_MulAffine(&d->matrix, &d->matrix, &delta);
}

// The drone's matrix in the ride's space, drone times inverse(ride). It is taken on entry to a
// state that stands still, and HoldRideOffset multiplies it back by the ride's matrix on each
// update of that state.
void VaduvUdUzov_StoreRideOffset(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  if (!s->rideMoby) return;
  MATRIX4 inverse, offset;
  MTX_Invert(&inverse, &s->rideMoby->matrix);
  MTX_MulAffine(&offset, &d->matrix, &inverse);
  s->rideOffset = To34(offset);
}

namespace {
// Riding in idle, hop, melee and the ranged attacks: the drone's matrix is its offset in the ride's frame.
void HoldRideOffset(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  if (!s->rideMoby) return;
  const MATRIX4 offset = To4(s->rideOffset);
  MTX_MulAffine(&d->matrix, &offset, &s->rideMoby->matrix);
  // Kept current although the offset does not need it: LAND goes back to FollowRide, which would
  // otherwise apply all the motion since the last record in one jump.
  s->rideMatrix = To34(s->rideMoby->matrix);
  VaduvUdUzov_Relink(d);
}
}  // namespace

// ---- Choosing states ------------------------------------------------------------------------

int32_t VaduvUdUzov_ChooseIdleOrFollow(Moby* d) {
  const float limit = d->state == VADUV_FOLLOW ? kFollowStop : kFollowStart;
  return V3LenSq(V3Sub(HeroPos(), Pos(d))) <= limit * limit ? VADUV_IDLE : VADUV_FOLLOW;
}

// The order of the tests is the priority. On a ride of either listed type the drone rests even
// with a target, then a target means chase, and after that the distance to the hero decides.
int32_t VaduvUdUzov_ChooseState(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  if (s->rideMoby && s->rideMoby->type &&
      (s->rideMoby->type->name == kRideRestTypes[0] || s->rideMoby->type->name == kRideRestTypes[1]))
    return VADUV_IDLE;
  if (s->target) return VADUV_CHASE;
  return VaduvUdUzov_ChooseIdleOrFollow(d);
}

// The lifetime can be negative only while the overtime mod and a target keep the drone going, and
// that case comes before every level's own attack. Levels above 2 use the last row of the table,
// so level 5 attacks as level 2 does.
AgentAttack VaduvUdUzov_GetAttack(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  if (d->unk70 < 0.0f && s->overtimeMod) return kOvertimeAttack;
  const int32_t L = std::min<int32_t>(s->weaponLevel, 2);
  if (s->rocketMod && !s->isEscort && L == 0) return kRocketAttack;
  return kAttacks[L];
}

// Runs the entry work and then stores the state. Without force, asking for the present state does
// nothing, so timers and animations are not restarted by a repeated request. With force, idle,
// follow and chase snap to a random point of their animation instead of blending, which keeps
// drones released together out of step.
void VaduvUdUzov_SetState(Moby* d, int32_t state, int32_t force) {
  if (!force && d->state == state) return;
  AgentState* s = VaduvUdUzov_State(d);
  switch (state) {
    case VADUV_IDLE:
      if (force) SnapRandom(d, 0);
      else BlendIfNew(d, 0);
      // 30 to 59 updates of rest before the next hop or wander.
      s->timer = std::rand() % 30 + 30;
      ZeroSprings(s);
      VaduvUdUzov_StoreRideOffset(d);
      break;
    case VADUV_WANDER: {
      s->timer = std::rand() % 30 + 15;
      const float a = WEAPON_Rand01() * 6.2831855f;
      // A point 5 units away in the plane of the move frame's first and third rows, so the goal
      // lies along the surface the drone stands on, a tilted one included.
      s->workPoint = V3Add(Pos(d), V3Add(V3Scale(s->move.frame.row[0], kWanderRadius * std::cos(a)),
                                         V3Scale(s->move.frame.row[2], kWanderRadius * std::sin(a))));
      Blend(d, 1);
      break;
    }
    case VADUV_HOP:
      d->unk46 = 0;
      s->workPoint = s->rideMoby ? s->rideOffset.row[3] : Pos(d);
      s->timer = 0;
      Blend(d, 5);
      break;
    case VADUV_LAND:
      Blend(d, 7);
      break;
    case VADUV_FOLLOW:
    case VADUV_CHASE:
      if (force) SnapRandom(d, 2);
      else BlendIfNew(d, 2);
      break;
    case VADUV_MELEE:
      Blend(d, 4);
      d->unk46 = 0;
      s->move.speed = s->move.speedVelocity = 0.0f;
      VaduvUdUzov_StoreRideOffset(d);
      break;
    case VADUV_GRENADE:
    case VADUV_LASER:
      // The first shot comes after 1 to 59 updates, so drones that start an attack together do not
      // fire together. Later shots are a fixed 60 apart.
      s->timer = std::rand() % (kAttackReload - 1) + 1;
      Blend(d, 9);
      d->unk46 = 0;
      ZeroSprings(s);
      VaduvUdUzov_StoreRideOffset(d);
      break;
    case VADUV_HIDDEN:
      d->flags |= MOBY_FLAG_HIDDEN;
      break;
    case VADUV_APPEAR:
    case VADUV_ESCORT:
    case VADUV_ESCORT_SHOOT:
      VaduvUdUzov_EscortEnter(d, state);
      break;
    // States without entry work, such as the self-destruct and the dive, just have their number
    // stored.
    default:
      break;
  }
  d->state = uint8_t(state);
}

// ---- Walking --------------------------------------------------------------------------------

int32_t VaduvUdUzov_WalkTo(Moby* d, const VEC3* goal, const AgentMoveRecord* record) {
  AgentState* s = VaduvUdUzov_State(d);
  // The landing animation plays out on the spot; until it is done the drone neither turns nor
  // steps.
  if (CurrentAnim(d) == 7) {
    if (!AnimDone(d)) return 0;
    Blend(d, record->walkAnim);
  }
  FlagSelf(s, true);
  // Turn toward the goal on the record's turn spring, then step.
  VEC2 wanted;
  const VEC3 from = Pos(d);
  JumpMove_FaceTarget(&s->move, &wanted, &from, goal);
  JumpMove_Steer(&s->move, d, &wanted, record->params.headingSpring);
  JumpMoveContact ground{};
  const int moved = JumpMove_Update(&s->move, d, goal, &record->params, &ground);
  int32_t r = moved == JUMPMOVE_MOVED ? 0 : 1;
  const VEC3 left = V3Sub(*goal, Pos(d));
  // Height is left out, so a goal straight above or below counts as reached. For the wander gait
  // the distance is 0.053.
  if (left.x * left.x + left.z * left.z <= record->params.speed * record->params.speed) r = 2;
  if (ground.kind == OBJ_KIND_MOBY) {
    Moby* m = static_cast<Moby*>(ground.object);
    // A moby under the feet becomes the ride only if its class has bit 0x8 and its three rows have
    // unit length, since the ride's matrix gets inverted and multiplied into the drone's. A scaled
    // platform would pass its scale on to the drone.
    bool unit = m && m->type && m->type->mobyClass && (m->type->mobyClass->flags & 0x8);
    for (int k = 0; unit && k < 3; ++k) unit = std::fabs(V3LenSq(Row(m, k)) - 1.0f) <= 1e-5f;
    if (unit) {
      s->rideMoby = m;
      s->rideMatrix = To34(m->matrix);
    } else {
      s->rideMoby = nullptr;
    }
  }
  VaduvUdUzov_Relink(d);
  // The animation is read once, before any blend below. Animation 5 is the take-off, 6 the flight
  // and 7 the landing: a jump starts 5 part of the way in, 5 gives way to 6 when done, and
  // touching down starts 7, which holds the next call at the top.
  const int32_t a = CurrentAnim(d), st = s->move.state;
  if (a != 5 && a != 6 && (st == JUMPMOVE_HOP || st == JUMPMOVE_LEAP)) {
    Blend(d, 5, 0.5333334f);
    return r;
  }
  if (st == JUMPMOVE_AIR || st == JUMPMOVE_LEAP) {
    if (a == 5) {
      if (AnimDone(d)) Blend(d, 6);
    } else if (a != 6) {
      Blend(d, 6);
    }
    // A drone that is in the air and 10 or more below the hero is taken as lost and removed
    // without a burst.
    if (d->matrix.m[13] <= heroObject.matrix.m[13] - kFallLimit) {
      MOBY_DestroyMoby(d, 1);
      return 2;
    }
  } else if (st == JUMPMOVE_LANDED_SLIDE || st == JUMPMOVE_LANDED) {
    Blend(d, 7);
  } else {
    BlendIfNew(d, record->walkAnim);
  }
  return r;
}

// ---- Attacks --------------------------------------------------------------------------------

uint32_t VaduvUdUzov_CheckLineOfFire(Moby* d, VEC3* dirOut, float* distOut) {
  AgentState* s = VaduvUdUzov_State(d);
  Moby* t = s->target;
  if (!t) {
    s->lineOfFire = VADUV_LOF_UNTESTED;
    return s->lineOfFire;
  }
  // From 0.2 above the drone's origin to the target's aim height, each measured along that moby's
  // own up row, so that the ray does not start or end at the feet.
  const VEC3 eye = V3Add(Pos(d), V3Scale(Row(d, 1), 0.2f));
  const MobyForm* form = MOBY_GetForm(t);
  const float h = form ? form->aimHeight : 0.0f;
  const VEC3 aim = V3Add(Pos(t), V3Scale(Row(t, 1), h));
  VEC3 dir = V3Sub(aim, eye);
  const float sq = V3LenSq(dir);
  const float dist = std::sqrt(sq);
  if (sq >= kZeroSq) dir = V3Scale(dir, 1.0f / dist);
  if (dirOut) *dirOut = dir;
  if (distOut) *distOut = dist;
  if (s->lineOfFire == VADUV_LOF_CLEAR || s->lineOfFire == VADUV_LOF_BLOCKED) return s->lineOfFire;
  FlagSelf(s, true);
  float at = 0.0f;
  CollisionResult r{};
  const int32_t hit = COLL_LosQuery(&at, &r, &eye, &dir, 0x69, 0, 9, dist);
  FlagSelf(s, false);
  // Hitting the target itself counts as clear; anything else met before it blocks.
  s->lineOfFire = !hit || (r.kind == OBJ_KIND_MOBY && r.object == t) ? VADUV_LOF_CLEAR : VADUV_LOF_BLOCKED;
  return s->lineOfFire;
}

// Damages up to ten mobys touching a sphere of radius 1 around the drone. The level is clamped to
// 0 to 7 to stay inside the table: levels 0 to 3 use entry 36, level 4 uses 37 and level 7 uses
// 40.
void VaduvUdUzov_Blast(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  Moby* found[10];
  const VEC3 at = Pos(d);
  FlagSelf(s, true);
  const int32_t n = COLL_GatherMobysTouchingSphere(found, 10, &at, 0x169, 0x101, 2, 1, 1.0f);
  FlagSelf(s, false);
  const int32_t level = std::clamp<int32_t>(WEAPON_GetLevel(AGENTS_WEAPON, -1), 0, 7);
  const VEC4 point{at.x, at.y, at.z, 1.0f};
  const VEC3 f = Row(d, 2);
  const VEC4 dir{f.x, f.y, f.z, 0.0f};
  for (int32_t i = 0; i < n; ++i)
    WEAPON_DamageVictim(found[i], kBlastEntries[level], &point, &dir, d, &heroObject, AGENTS_WEAPON, nullptr);
}

namespace {

void Chase(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  if (TargetGone(s->target)) {
    s->target = nullptr;
    VaduvUdUzov_SetState(d, VaduvUdUzov_ChooseIdleOrFollow(d), 0);
    return;
  }
  VEC3 dir;
  float dist;
  ToTarget(d, s->target, &dir, &dist);
  const AgentAttack option = VaduvUdUzov_GetAttack(d);
  const int32_t st = s->move.state;
  // An attack starts from the ground only, because the attack states no longer advance the jump
  // and a drone caught in mid-air would hang there.
  const bool grounded = st == JUMPMOVE_GROUND || st == JUMPMOVE_SLIDE || st == JUMPMOVE_LANDED_SLIDE ||
                        st == JUMPMOVE_LANDED;
  if (grounded && dist <= option.range && V3Dot(dir, Row(d, 2)) >= option.cosine) {
    VaduvUdUzov_SetState(d, option.state, 0);
    return;
  }
  const VEC3 goal = Pos(s->target);
  if (dist >= kChaseFull) {
    VaduvUdUzov_WalkTo(d, &goal, &VaduvUdUzov_ChaseRecord);
  } else {
    AgentMoveRecord slow = VaduvUdUzov_Follow;
    // Inside 4 units the speed falls with the distance, so the drone does not overrun its target:
    // at 2 units it is 0.083, half of the follow speed. The record is copied since the shared one
    // is constant.
    slow.params.speed = 0.1666667f * dist / kChaseFull;
    VaduvUdUzov_WalkTo(d, &goal, &slow);
  }
}

void Melee(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  if (s->target && TargetGone(s->target)) s->target = nullptr;
  VEC3 dir = Row(d, 2);
  float dist = 0.0f;
  if (s->target) ToTarget(d, s->target, &dir, &dist);
  // unk46 marks that this swing has been judged. It is set whether or not the blow lands, so a
  // swing hurts the target at most once, and the drone stops turning for the rest of it.
  if (s->target && d->unk46 == 0) {
    VEC2 wanted;
    const VEC3 from = Pos(d), to = Pos(s->target);
    JumpMove_FaceTarget(&s->move, &wanted, &from, &to);
    JumpMove_Steer(&s->move, d, &wanted, kMeleeTurn);
    if (AnimTime(d) < kSwingTime || !d->mixer) {
      d->unk46 = 1;
      // Measured again at the moment of the blow; the facing test on the next line uses the
      // forward row as it is after the turn.
      ToTarget(d, s->target, &dir, &dist);
      if (dist <= kMeleeReach && V3Dot(dir, Row(d, 2)) >= kMeleeCosine) {
        ++s->meleeHits;
        const int32_t entry = WEAPON_IsLevelAbove3(AGENTS_WEAPON, -1) ? kMeleeEntryHigh : kMeleeEntry;
        const VEC3 p = Pos(d);
        const VEC4 point{p.x, p.y, p.z, 1.0f}, direction{dir.x, dir.y, dir.z, 0.0f};
        WEAPON_DamageVictim(s->target, entry, &point, &direction, d, &heroObject, AGENTS_WEAPON, nullptr);
      }
    }
  }
  if (MOBY_IsAnimDone(d, 1)) {
    const AgentAttack option = VaduvUdUzov_GetAttack(d);
    // Only blows that landed are counted. The third one uses the drone up, but it ends when the
    // swing's animation is done, not at the hit.
    if (s->meleeHits >= 3) VaduvUdUzov_Expire(d);
    else if (!s->target) VaduvUdUzov_SetState(d, VaduvUdUzov_ChooseState(d), 0);
    else if (dist <= option.range && V3Dot(dir, Row(d, 2)) > option.cosine) {
      // The next swing is started by hand, since VaduvUdUzov_SetState without force ignores a
      // change from melee to melee.
      d->unk46 = 0;
      Blend(d, 4);
    } else {
      VaduvUdUzov_SetState(d, VaduvUdUzov_ChooseState(d), 0);
    }
  }
  HoldRideOffset(d);
}

void RangedAttack(Moby* d, bool laser) {
  AgentState* s = VaduvUdUzov_State(d);
  if (s->target && TargetGone(s->target)) s->target = nullptr;
  if (!s->target) {
    VaduvUdUzov_SetState(d, VaduvUdUzov_ChooseState(d), 0);
    return;
  }
  VEC3 dir;
  float dist;
  VaduvUdUzov_CheckLineOfFire(d, &dir, &dist);
  // Both tests come true on the update that takes the timer from 1 to 0. A timer of 1 on entry
  // therefore fires on the first update.
  const int32_t before = s->timer--;
  const bool due = laser ? before == 1 : s->timer <= 0;
  if (due) {
    if (s->lineOfFire == VADUV_LOF_BLOCKED) {
      VaduvUdUzov_SetState(d, VADUV_CHASE, 0);
    } else if (s->lineOfFire == VADUV_LOF_CLEAR) {
      // Only a request: the shot leaves in the post-pose callback, where the joints have their
      // places for this frame. It is set before the range test, so a drone that now changes state
      // still gets its shot off.
      s->fireRequest = 1;
      const AgentAttack option = VaduvUdUzov_GetAttack(d);
      if (dist > option.range || option.cosine >= V3Dot(dir, Row(d, 2)))
        VaduvUdUzov_SetState(d, VaduvUdUzov_ChooseState(d), 0);
      else
        s->timer = kAttackReload;
    }
  }
  HoldRideOffset(d);
}

void Walking(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  switch (d->state) {
    case VADUV_IDLE: {
      const int32_t next = VaduvUdUzov_ChooseState(d);
      if (next != VADUV_IDLE) {
        VaduvUdUzov_SetState(d, next, 0);
        return;
      }
      // The timer is tested for zero before it is lowered, so a timer already at 0 stays there
      // instead of running negative.
      if (s->timer != 0 && --s->timer == 0) {
        if (s->rideMoby) VaduvUdUzov_SetState(d, VADUV_HOP, 0);
        else VaduvUdUzov_SetState(d, (std::rand() >> 30) & 1 ? VADUV_HOP : VADUV_WANDER, 0);
        return;
      }
      HoldRideOffset(d);
      return;
    }
    case VADUV_WANDER: {
      const int32_t next = VaduvUdUzov_ChooseState(d);
      if (next == VADUV_IDLE && s->timer > 0) {
        --s->timer;
        const VEC3 goal = s->workPoint;
        // WalkTo may have destroyed the drone in a fall, hence the flag tests before its state is
        // changed.
        if (VaduvUdUzov_WalkTo(d, &goal, &VaduvUdUzov_Walk) && (d->flags & MOBY_FLAG_ACTIVE) &&
            !(d->flags & MOBY_FLAG_DYING))
          VaduvUdUzov_SetState(d, VADUV_IDLE, 0);
      } else {
        VaduvUdUzov_SetState(d, next, 0);
      }
      return;
    }
    case VADUV_HOP: {
      // The drone stays down for the first third of the take-off animation and then begins to
      // rise. A model without that animation rises at once.
      if (CurrentAnim(d) == 5 && AnimTime(d) < kHopTakeOff) {
        HoldRideOffset(d);
        return;
      }
      const float t = float(++s->timer);
      const float h = kHopRise * t - 0.5f * kHopGravity * t * t;
      if (h <= 0.0f) {
        // The last height is at or below zero, so the drone is put back exactly on its starting
        // point and repeated hops do not sink it.
        SetPos(d, s->workPoint);
        VaduvUdUzov_SetState(d, VADUV_LAND, 0);
      } else {
        SetPos(d, V3Add(s->workPoint, V3Scale(s->move.frame.row[1], h)));
        if (d->unk46 == 0 && AnimDone(d)) Blend(d, 6);
      }
      if (s->rideMoby) HoldRideOffset(d);
      else VaduvUdUzov_Relink(d);
      return;
    }
    case VADUV_LAND:
      VaduvUdUzov_FollowRide(d);
      if (AnimDone(d)) VaduvUdUzov_SetState(d, VaduvUdUzov_ChooseState(d), 0);
      return;
    case VADUV_FOLLOW: {
      const int32_t next = VaduvUdUzov_ChooseState(d);
      const int32_t st = s->move.state;
      // In the air the drone keeps walking whatever state is wanted next, because WalkTo is what
      // advances the jump. Going idle here would leave it hanging above the ground.
      if (next == VADUV_FOLLOW || st == JUMPMOVE_AIR || st == JUMPMOVE_HOP || st == JUMPMOVE_LEAP) {
        const VEC3 goal = HeroPos();
        VaduvUdUzov_WalkTo(d, &goal, &VaduvUdUzov_Follow);
      } else {
        VaduvUdUzov_SetState(d, next, 0);
      }
      return;
    }
    case VADUV_CHASE:
      Chase(d);
      return;
    case VADUV_MELEE:
      Melee(d);
      return;
    case VADUV_GRENADE:
      RangedAttack(d, false);
      return;
    case VADUV_LASER:
      RangedAttack(d, true);
      return;
    case VADUV_SELF_DESTRUCT:
      VaduvUdUzov_Blast(d);
      VaduvUdUzov_Expire(d);
      return;
    default:
      return;
  }
}

}  // namespace

void VaduvUdUzov_Update(Moby* d, float) {
  AgentState* s = VaduvUdUzov_State(d);
  // Forgets last update's ray before anything can read it, so each update makes its decisions on a
  // fresh test.
  s->lineOfFire = VADUV_LOF_UNTESTED;
  // With the overtime mod and a target the count runs on below zero. When the target is lost in
  // that time, the next update ends the drone.
  if (d->unk70 > 0.0f || (s->overtimeMod && s->target)) {
    d->unk70 -= 1.0f;
  } else {
    VaduvUdUzov_Expire(d);
    return;
  }
  if (s->rocketDelay) --s->rocketDelay;
  if (s->isEscort) VaduvUdUzov_UpdateEscort(d);
  else Walking(d);
}

// ---- The post-pose callback: firing, the end, the halo ---------------------------------------

namespace {

// The launching hand: joint 3 moved 0.1 along its first row and 0.15 along its second, to the
// side of handToggle; *jointY (optional) the joint's own height.
VEC3 LaunchMuzzle(Moby* d, float* jointY = nullptr) {
  AgentState* s = VaduvUdUzov_State(d);
  MATRIX4 j;
  MOBY_GetJointWorldMatrix(d, &j, kLaunchJoint);
  if (jointY) *jointY = j.m[13];
  const VEC3 side = s->handToggle ? V3Scale(WEAPON_Row(j, 1), 0.15f) : V3Scale(WEAPON_Row(j, 1), -0.15f);
  return V3Add(V3Add(WEAPON_Row(j, 3), V3Scale(WEAPON_Row(j, 0), 0.1f)), side);
}

void FireRocket(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  // The range test relies on the order of the state values. The mod, the state, a line of fire
  // found clear this update and a target are all needed. On a refusal rocketDelay stays 0, so the
  // launch is tried again on every frame until it succeeds.
  if (!s->rocketMod || d->state < VADUV_GRENADE || d->state > VADUV_ESCORT_SHOOT) return;
  if (s->lineOfFire != VADUV_LOF_CLEAR || !s->target) return;
  VEC4 aim;
  MOBY_GetAimPoint(s->target, &aim, 0, 0);
  const VEC3 dir = WEAPON_UnitOrSelf(V3Sub(V3(aim.x, aim.y, aim.z), Pos(d)));
  const VEC3 muzzle = LaunchMuzzle(d);
  AgentsRocket_Launch(&dir, &muzzle, s);
  s->handToggle ^= 1;
  s->rocketDelay = kRocketDelay;
}

}  // namespace

void VaduvUdUzov_PostPose(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  // Comes before any shot, so a drone marked to end does not fire in its last frame, and nothing
  // below touches it once it is destroyed.
  if (d->flags & 0x8) {
    VaduvUdUzov_Burst(d, s->expired);
    MOBY_DestroyMoby(d, 1);
    return;
  }
  if (s->fireRequest) {
    VEC3 dir{};
    float dist = 0.0f;
    // The outputs are zeroed first because without a target the check leaves them unset. A request
    // whose line is not clear stays pending for a later frame.
    if (VaduvUdUzov_CheckLineOfFire(d, &dir, &dist) == VADUV_LOF_CLEAR) {
      if (s->weaponLevel >= 2 && s->target) {
        for (int32_t joint : kLaserJoints) {
          VEC3 at;
          MOBY_GetJointWorldPos(d, &at, joint);
          AgentsLaser_Spawn(&dir, &at, s);
        }
        s->fireRequest = 0;
      } else if (s->weaponLevel == 1) {
        float jointY = 0.0f;
        const VEC3 muzzle = LaunchMuzzle(d, &jointY);
        const MobyForm* form = s->target ? MOBY_GetForm(s->target) : nullptr;
        const float targetY = s->target ? s->target->matrix.m[13] + (form ? form->aimHeight : 0.0f) : jointY;
        // Half of the height difference becomes the vertical part of the throw. With the hand at 1
        // and the aim point at 2 it is 0.5, and against a horizontal part of length 1 that rises
        // about 27 degrees. Without a target the height used is the hand's own, which makes the
        // throw level.
        const VEC3 throwDir = WEAPON_UnitOrSelf(V3(dir.x, 0.5f * (targetY - jointY), dir.z));
        AgentsGrenade_Launch(&throwDir, &muzzle, d);
        s->fireRequest = 0;
        s->handToggle ^= 1;
      }
    }
  }
  if (s->rocketDelay == 0) FireRocket(d);
  if (s->haloOn) VaduvUdUzov_EscortHalo(d);
}

// ---- Enemies and search radii ---------------------------------------------------------------

int32_t VaduvUdUzov_UpdateSearchRadii(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  s->searchRadius = s->isEscort ? 25.0f : 15.0f;
  s->keepRadius = s->isEscort ? 30.0f : 20.0f;
  if (!s_ZoneType) return 0;
  // Laid directly over the zone moby's own data, so its fields must keep the order and sizes of
  // that data.
  struct ZonePvars {
    float searchRadius, keepRadius;
    TriggerVolume* volume;
    Moby* collection;
  };
  const VEC3 at = Pos(d);
  for (uint32_t i = 0; i < s_ZoneType->instanceCount; ++i) {
    Moby* z = &s_ZoneType->instances[i];
    if (!(z->flags & MOBY_FLAG_ACTIVE) || !z->pvars) continue;
    const auto* pv = static_cast<const ZonePvars*>(z->pvars);
    const bool inside = (pv->volume && TRIGGER_IsPointInside(pv->volume, &at)) ||
                        (pv->collection && TriggerCollection_FindContaining(pv->collection, &at));
    if (!inside) continue;
    s->searchRadius = pv->searchRadius;
    s->keepRadius = pv->keepRadius;
    return 1;
  }
  return 0;
}

int32_t VaduvUdUzov_GatherEnemies(Moby* d, MobyDistance* out, int32_t max) {
  AgentState* s = VaduvUdUzov_State(d);
  const VEC3 at = Pos(d);
  // A drone with a target searches the wider keep radius, so by default a walker notices an enemy
  // within 15 but does not drop it until it is beyond 20.
  return COLL_GatherMobysInSphere(out, max, &at, 0x529, 0x101, 2, s->target ? s->keepRadius : s->searchRadius);
}

// ---- Escorts --------------------------------------------------------------------------------

namespace {

constexpr VEC3 kFormation[4] = {
    {0.66715f, 1.05944f, -0.39422f}, {-0.7107f, 1.05944f, -0.53f}, {-0.6679f, 0.4296f, -0.42076f},
    {0.71629f, 0.36912f, -0.32097f}};
constexpr VEC3 kFallback{0.0f, 0.67593f, -0.75f};
constexpr float kJitter = 0.3f;
constexpr float kEscortSpeed = 0.7666667f, kNearSpeedShare = 0.15f;
constexpr float kSpeedSpring[3] = {0.02f, 0.2f, 1000.0f};
constexpr float kTurnSpring[3] = {0.2f, 0.2f, 1000.0f};
constexpr MotionSpringParams kLeanSpring = {0.1f, 0.2f, 1000.0f};
// The halo hangs 0.2 below and behind joint 1 moved back along the forward row.
constexpr float kHaloJointBack = -0.12063f;
constexpr VEC3 kHaloOffset{0.0f, -0.2f * 0.9578263f, -0.2f * 0.2873479f};
// One halo frame per formation slot: only one group of escorts flies at a time.
MATRIX4 s_HaloFrame[4] = {};
constexpr float kBodyLift = 0.21457f, kBodyRadius = 0.5f;
constexpr float kEscortRange = 15.0f, kEscortCosine = 0.1f;
constexpr int32_t kEscortRefire = 60;
constexpr float kAppearTime = 0.8666667f;
const FX_HaloDesc kEscortHalo = {0.3f, 0.36f, 0.1f, 0.15f, 0.1f, 0.2f, 15, 30, 3, 5, 0.1745329f, 8,
                                 {0x00FF0099u, 0x00FF0000u}};
const FX_RingDesc kAppearRing = {0.5f, 0.95f, 0.95f, 0.001111111f, 0.002222223f, 0.1f, 0.25f, 0.005f, 0.01f, 0.95f,
                                 0xFF555555u};

int32_t JitterTime() { return std::rand() % 89 + 1; }

// Springs the forward row's x and z toward (x, z) and rebuilds the frame upright.
void TurnToward(Moby* d, float x, float z) {
  EscortFields& e = VaduvUdUzov_State(d)->escort;
  VEC3 f = Row(d, 2);
  // The rates live in the escort fields so that the spring carries on from update to update. Both
  // parts are sprung separately, then the row is brought back to unit length.
  MOTION_Spring2(&f.x, &e.turnRateX, x, kTurnSpring[0], kTurnSpring[1], kTurnSpring[2]);
  MOTION_Spring2(&f.z, &e.turnRateZ, z, kTurnSpring[0], kTurnSpring[1], kTurnSpring[2]);
  f.y = 0.0f;
  const float sq = f.x * f.x + f.z * f.z;
  if (sq >= kZeroSq) f = V3Scale(f, 1.0f / std::sqrt(sq));
  // The world's up crossed with forward gives the side row: forward (0, 0, 1) gives side (1, 0, 0)
  // and up (0, 1, 0). Any lean the matrix had is lost here, which is why Escort turns before it
  // moves.
  const VEC3 r0 = V3Cross(V3(0, 1, 0), f), r1 = V3Cross(f, r0);
  d->matrix.row[0] = VEC4{r0.x, r0.y, r0.z, 0.0f};
  d->matrix.row[1] = VEC4{r1.x, r1.y, r1.z, 0.0f};
  d->matrix.row[2] = VEC4{f.x, f.y, f.z, 0.0f};
}

bool Overtime(Moby* d) { return d->unk70 < 0.0f && VaduvUdUzov_State(d)->overtimeMod; }

void Appear(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  if (d->unk46 == 0) {
    const VEC3 at = Pos(d);
    if (s_StripClass != -1) FX_EmitRing(s_StripClass, 10, &kAppearRing, &at, 0.0f);
    d->unk46 = 1;
  }
  if (AnimTime(d) >= kAppearTime) {
    // Set together with the spawn of the rays, since the post-pose callback updates the halo
    // whenever this is on. The frame is filled on the same update, so the rays have an anchor from
    // their first moment.
    s->haloOn = 1;
    // The rays are advanced by the post-pose callback, in the frame at the drone's joint 1.
    FX_SpawnMobyHalo(s->escort.halo, &kEscortHalo, d, 1, 1, 0);
    VaduvUdUzov_EscortHalo(d);
    VaduvUdUzov_SetState(d, VADUV_ESCORT, 0);
  }
}

void Escort(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  if (Overtime(d)) return VaduvUdUzov_SetState(d, VADUV_DIVE, 0);
  TurnToward(d, heroObject.matrix.m[8], heroObject.matrix.m[10]);
  VaduvUdUzov_EscortMove(d);
  float dist = 0.0f;
  const VEC3 at = Pos(d);
  s->target = VaduvUdUzov_FindNearestEnemy(&at, &dist, s->keepRadius);
  // The target is tested first, because the distance is 0 when no enemy was found.
  if (s->target && dist < kEscortRange) VaduvUdUzov_SetState(d, VADUV_ESCORT_SHOOT, 0);
}

void EscortShoot(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  VaduvUdUzov_EscortMove(d);
  if (Overtime(d)) return VaduvUdUzov_SetState(d, VADUV_DIVE, 0);
  if (s->escortRefire > 0) --s->escortRefire;
  if (!s->target) return VaduvUdUzov_SetState(d, VADUV_ESCORT, 0);
  VEC3 dir;
  float dist;
  VaduvUdUzov_CheckLineOfFire(d, &dir, &dist);
  TurnToward(d, dir.x, dir.z);
  // A target that has just gone is dropped after the aiming. A request made this update then waits
  // in the post-pose callback until there is a new target, as no line of fire is clear without
  // one.
  if (TargetGone(s->target)) s->target = nullptr;
  const VEC3 f = Row(d, 2);
  // The direction has unit length in all three axes but only x and z are compared, so a steep
  // target lowers the result. One 1 ahead and 12 above gives 0.083, under the 0.1 needed, and the
  // escort holds its fire.
  if (f.x * dir.x + f.z * dir.z >= kEscortCosine && dist <= kEscortRange && s->escortRefire == 0) {
    s->fireRequest = 1;
    s->escortRefire = kEscortRefire;
  }
}

void Dive(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  // Nothing to dive at: the charge is spent where the escort is.
  if (!s->target || TargetGone(s->target)) return VaduvUdUzov_Expire(d);
  VEC3 dir;
  float dist;
  VaduvUdUzov_CheckLineOfFire(d, &dir, &dist);
  EscortFields& e = s->escort;
  // The speed is not reset on entry, so the dive picks up from the speed the escort was flying at.
  MOTION_Spring2(&e.speed, &e.speedRate, kEscortSpeed, kSpeedSpring[0], kSpeedSpring[1], kSpeedSpring[2]);
  // Never further than the remaining distance, so a fast dive stops at the aim point instead of
  // passing it.
  SetPos(d, V3Add(Pos(d), V3Scale(dir, std::min(e.speed, dist))));
  TurnToward(d, dir.x, dir.z);
  const VEC3 up = Row(d, 1);
  const VEC3 centre = V3Add(Pos(d), V3Scale(up, kBodyLift));
  VEC3 moved = centre, contact;
  FlagSelf(s, true);
  const int32_t touched = COLL_MobyQuery(&moved, &contact, &centre, 0x68, 0, kBodyRadius);
  FlagSelf(s, false);
  if (touched) {
    // The query works on the body's centre, 0.215 above the origin along the up row, so the lift
    // is taken off again before the position is stored. The blast itself follows on the next
    // update, in VaduvUdUzov_UpdateEscort.
    SetPos(d, V3Sub(moved, V3Scale(up, kBodyLift)));
    VaduvUdUzov_SetState(d, VADUV_SELF_DESTRUCT, 0);
  }
  VaduvUdUzov_Relink(d);
}

}  // namespace

void VaduvUdUzov_EscortEnter(Moby* d, int32_t state) {
  AgentState* s = VaduvUdUzov_State(d);
  switch (state) {
    case VADUV_APPEAR:
      d->unk46 = 0;
      d->flags |= kEscortOwnerFlag;
      Blend(d, 5);
      break;
    case VADUV_ESCORT: {
      const float z = WEAPON_Uniform(-1.0f, 1.0f), a = WEAPON_Uniform(-3.1415927f, 3.1415927f);
      const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
      // A random point on a sphere of radius 0.3. VaduvUdUzov_GetEscortPoint uses its x and z to
      // shift the place in the formation.
      s->workPoint = V3(std::cos(a) * r * kJitter, std::sin(a) * r * kJitter, z * kJitter);
      s->timer = JitterTime();
      s->escort.turnRateX = s->escort.turnRateZ = s->escort.speed = s->escort.speedRate = 0.0f;
      s->escort.upRate = V3(0, 0, 0);
      // A random start keeps several escorts from moving in unison. The animation is checked first
      // because its duration is asked for.
      if (HasAnim(d, 8)) Blend(d, 8, WEAPON_Rand01() * MOBY_GetMobyAnimDuration(d, 8));
      break;
    }
    case VADUV_ESCORT_SHOOT:
      // A full wait on each entry: the first shot is possible on the 60th update of this state,
      // and leaving and coming back starts the wait again.
      s->escortRefire = kEscortRefire;
      break;
    default:
      break;
  }
}

void VaduvUdUzov_UpdateEscort(Moby* d) {
  switch (d->state) {
    case VADUV_SELF_DESTRUCT:
      VaduvUdUzov_Blast(d);
      VaduvUdUzov_Expire(d);
      return;
    case VADUV_DIVE:
      return Dive(d);
    case VADUV_ESCORT_SHOOT:
      return EscortShoot(d);
    case VADUV_APPEAR:
      return Appear(d);
    case VADUV_ESCORT:
      return Escort(d);
    default:
      return;
  }
}

Moby* VaduvUdUzov_FindNearestEnemy(const VEC3* point, float* distance, float radius) {
  Moby* m = COLL_FindNearestMobyInSphere(point, 0x529, 0x101, 2, radius);
  if (distance) *distance = m ? std::sqrt(V3LenSq(V3Sub(Pos(m), *point))) : 0.0f;
  return m;
}

// The slot's offset is laid out along the hero's own rows, so the formation turns and tilts with
// him, while the jitter is added along the world's x and z.
void VaduvUdUzov_GetEscortPoint(Moby* d, VEC3* point, float* distance) {
  AgentState* s = VaduvUdUzov_State(d);
  const VEC3 hero = HeroPos();
  const VEC3 side = WEAPON_Row(heroObject.matrix, 0), up = WEAPON_Row(heroObject.matrix, 1),
             forward = WEAPON_Row(heroObject.matrix, 2);
  auto inHeroFrame = [&](const VEC3& o) {
    return V3Add(hero, V3Add(V3Add(V3Scale(side, o.x), V3Scale(up, o.y)), V3Scale(forward, o.z)));
  };
  const VEC3& o = kFormation[s->releaseIndex & 3];
  *point = V3Add(inHeroFrame(o), V3(s->workPoint.x, 0.0f, s->workPoint.z));
  *distance = std::sqrt(V3LenSq(V3Sub(*point, Pos(d))));
  float at = 0.0f;
  CollisionResult r{};
  FlagSelf(s, true);
  const int32_t blocked = COLL_LosQuery(&at, &r, point, &forward, 0x68, 0, 0, *distance);
  FlagSelf(s, false);
  if (blocked && at < *distance) {
    *point = inHeroFrame(kFallback);
    *distance = std::sqrt(V3LenSq(V3Sub(*point, Pos(d))));
  }
}

void VaduvUdUzov_EscortMove(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  EscortFields& e = s->escort;
  VEC3 point;
  float dist;
  VaduvUdUzov_GetEscortPoint(d, &point, &dist);
  // Close enough to rest. This also keeps a distance of zero away from the division below.
  if (dist <= 0.1f) {
    e.speed = e.speedRate = 0.0f;
  } else {
    const VEC3 dir = V3Scale(V3Sub(point, Pos(d)), 1.0f / dist);
    // Within 3 units the wanted speed drops to 15 percent, 0.115, so the escort drifts into place.
    // The spring spreads the change over several updates.
    const float aim = dist <= 3.0f ? kEscortSpeed * kNearSpeedShare : kEscortSpeed;
    MOTION_Spring2(&e.speed, &e.speedRate, aim, kSpeedSpring[0], kSpeedSpring[1], kSpeedSpring[2]);
    SetPos(d, V3Add(Pos(d), V3Scale(dir, std::min(e.speed, dist))));
    // The up row leans into the move.
    MOTION_SpringFrame(d->matrix.row, &dir, &e.upRate, &kLeanSpring);
  }
  // A new jitter point after 1 to 89 updates, now on a circle of radius 0.3, so the escort seems
  // to hover rather than hold still.
  if (s->timer-- == 1) {
    const float a = WEAPON_Rand01() * 6.2831855f;
    s->workPoint.x = std::cos(a) * kJitter;
    s->workPoint.z = std::sin(a) * kJitter;
    s->timer = JitterTime();
  }
  // Read after the lean, because the body's centre lies along the up row as it is now. The same
  // row must take the lift off at the end, or the drone would shift a little on every update.
  const VEC3 up = Row(d, 1);
  VEC3 centre = V3Add(Pos(d), V3Scale(up, kBodyLift)), moved = centre, contact;
  FlagSelf(s, true);
  if (COLL_MobyQuery(&moved, &contact, &centre, 0x28, 0, kBodyRadius)) centre = moved;
  FlagSelf(s, false);
  // The hero's own shape is handled apart from the query: the sphere is pushed out of the first
  // primitive set of his form, if it has one.
  if (Moby* hm = heroObject.heroMoby) {
    const MobyForm* form = MOBY_GetForm(hm);
    if (form && form->prims[0]) COLL_PushOutOfMobyPrims(&centre, form->prims[0]->prims, form->prims[0]->count, hm, kBodyRadius);
  }
  SetPos(d, V3Sub(centre, V3Scale(up, kBodyLift)));
  VaduvUdUzov_Relink(d);
}

const MATRIX4* VaduvUdUzov_HaloFrame(Moby* d) { return &s_HaloFrame[VaduvUdUzov_State(d)->releaseIndex & 3]; }

void VaduvUdUzov_EscortHalo(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  MATRIX4& f = s_HaloFrame[s->releaseIndex & 3];
  VEC3 joint = Pos(d);  // a drone without a posed joint 1 hangs its halo from its origin
  MOBY_GetJointWorldPos(d, &joint, 1);
  const VEC3 side = Row(d, 0), up = Row(d, 1), forward = Row(d, 2);
  VEC3 hub = V3Add(joint, V3Scale(forward, kHaloJointBack));
  hub = V3Add(hub, V3Add(V3Add(V3Scale(side, kHaloOffset.x), V3Scale(up, kHaloOffset.y)),
                         V3Scale(forward, kHaloOffset.z)));
  f.row[0] = VEC4{side.x, side.y, side.z, 0.0f};
  f.row[1] = VEC4{up.x, up.y, up.z, 0.0f};
  f.row[2] = VEC4{forward.x, forward.y, forward.z, 0.0f};
  f.row[3] = VEC4{hub.x, hub.y, hub.z, 1.0f};
  for (Sprite* h : s->escort.halo) {
    if (!h) continue;
    auto* ray = reinterpret_cast<FX_BeamPrimitive*>(h);
    // Each ray keeps a pointer to the frame rather than a copy, which works because the frames are
    // static and outlive the drone. Escorts whose release indices are 4 apart would write to the
    // same one.
    FX_Fields<RayFields>(ray)->anchor = &f;
    FX_UpdateMobyHalo(ray, nullptr);
  }
}

void VaduvUdUzov_FreeHalo(Moby* d) {
  AgentState* s = VaduvUdUzov_State(d);
  for (Sprite*& h : s->escort.halo) {
    FX_FreeSprite(h);
    // Nulled so that VaduvUdUzov_EscortHalo skips the entry; clearing haloOn afterwards stops the
    // callback from updating a halo that is gone.
    h = nullptr;
  }
  s->haloOn = 0;
}

// ---- The end: effect and debris ---------------------------------------------------------------

namespace {
const ShrapnelParams kPieceStart = {0.1f, 0.1333333f, 0.3333333f, 0.5f, 1.0f, 2.0f};
const ShrapnelPhysics kPiecePhysics = {0.25f, 0.25f, 0.01666667f, 0.5f, 0.95f, nullptr};
constexpr Signature kPieceForms[3] = {0xAC82B193, 0x358BE029, 0x428CD0BF};
constexpr int32_t kPieceJoints[3] = {5, 9, 3};

// Nothing to set up here: VaduvUdUzov_Burst calls Shrapnel_Init on each piece straight after
// spawning it, because the throw direction is known only there.
int32_t Shrapnel_InitHook(Moby*) { return MOBY_INIT_CREATED; }
void Shrapnel_DestroyHook(Moby*) {}
void Shrapnel_UpdateHook(Moby* m, float) {
  Shrapnel_Update(m, static_cast<ShrapnelPiece*>(m->privateData), &kPiecePhysics, 1.0f);
}
void Shrapnel_TypeLoadHook(MobyType*) {
  FX_InitEffectType(1);
  FX_InitEffectType(0);
}
}  // namespace

const MobyClass VaduvUdUzovShrapnel_Class = {.name = "VaduvUdUzovShrapnel",
                                             .init = Shrapnel_InitHook,
                                             .destroy = Shrapnel_DestroyHook,
                                             .update = Shrapnel_UpdateHook,
                                             .privateSize = 36,
                                             .typeLoad = Shrapnel_TypeLoadHook};
// The piece's state is laid over the moby's private block, so it must not outgrow the 36 bytes the
// class asks for.
static_assert(sizeof(ShrapnelPiece) <= 36);

// Plays the effect and sound, then throws three pieces from the drone's joints. It reads the
// drone's matrix and joints, so it has to run before the drone is destroyed. A level without the
// shrapnel type still gets the effect and the sound.
void VaduvUdUzov_Burst(Moby* d, uint8_t expired) {
  VEC3 point;
  const VEC3 local{0.0f, 0.1f, 0.0f};
  MTX_TransformPoint(&point, &d->matrix, &local);
  FX_SpawnEffect(expired ? 1 : 0, &point);
  if (GDE_Sound* snd = WEAPON_GetSharedSound(3))
    MOBY_PlaySound(d, snd, nullptr, 0, 0, 0, 0, 1, snd->volume, snd->nearDist, snd->farDist, snd->pitch);
  MobyType* type = WEAPON_FindLevelType(VADUV_SHRAPNEL_SIG);
  if (!type) return;
  for (int i = 0; i < 3; ++i) {
    MATRIX4 joint, frame;
    MOBY_GetJointMatrix(d, &joint, kPieceJoints[i]);
    // The joint's matrix is relative to the drone; multiplying by the drone's matrix places the
    // piece where that joint is in the world.
    MTX_Mul(&frame, &joint, &d->matrix);
    Moby* piece = MOBY_SpawnMoby(type, kPieceForms[i], &frame, 255);
    if (!piece) continue;
    VEC3 out = V3Sub(WEAPON_Row(frame, 3), point);
    // Flattened, so the piece flies outward from the burst point and its climb comes from the
    // angle alone. That angle lies between 45 and 60 degrees: outward (1, 0, 0) at 45 degrees
    // gives (0.707, 0.707, 0).
    out.y = 0.0f;
    out = WEAPON_UnitOrSelf(out);
    const float e = WEAPON_Uniform(0.7853982f, 1.0471976f);
    const VEC3 dir{out.x * std::cos(e), std::sin(e), out.z * std::cos(e)};
    Shrapnel_Init(piece, static_cast<ShrapnelPiece*>(piece->privateData), &kPieceStart, &dir, -1);
  }
}
