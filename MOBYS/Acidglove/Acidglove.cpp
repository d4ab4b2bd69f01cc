// The acid glove, its Zevidazi bombs and the ZevidaziEpoxy glue. The glove aims like the other
// throwing weapons (auto-aim target or a probed point), starts a throw on the fire button and lets
// the bomb go from its hand joint when its animation signals it. A bomb flies a short arc, lands
// (on the world, on a moby below it, or where its fuse runs out) with a splash that hurts once,
// then stays as a hidden pool that hurts every frame once a droplet of its splash has landed.
#include "MOBYS/Acidglove/Acidglove.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "CORE/Player/autoaim.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/aim.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/game_main.h"
#include "EFFECTS/BovinatorFx.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/ramp_particles.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/streaks.h"
#include "EFFECTS/transient.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/damage.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

// Acidglove_Update wants both before a throw: the button bit in the pad's held buttons and the
// ability bit in the player's flags.
constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kFireAbility = 0x20;
constexpr int32_t kModFlame = 7, kModEpoxy = 8;
constexpr int32_t kHandJoint = 4;
// Both delays start together in Acidglove_StartThrow and count down by dt, so the bomb is
// signalled at 0.5 and 2.5 of the refire delay are still left.
constexpr float kRefire = 3.0f, kThrowDelay = 0.5f;
constexpr float kAimRange = 11.5f;
constexpr float kBaseSpeed = 0.4f, kLift = 0.09f;
// The fuse counts in dt, but gravity is taken off the velocity once per update whatever dt is.
// Changing the update rate therefore changes the arc but not the fuse.
constexpr float kBombScale = 0.75f, kGravity = 0.002f, kFuse = 1.0001f;
constexpr float kProbeDown = 10.0f, kDeepest = 5.0f;
constexpr float kSplashRadius = 2.0f;
constexpr float kPoolTime = 4.66676f;
constexpr float kTrailStart = 0.083335f, kTrailFlight = 0.050001f;
constexpr uint16_t kLineMask = 0x28;
constexpr uint16_t kVictimMask = 0x129, kVictimValue = 0x101;
// Size of the array that Zevidazi_Damage gathers into; mobys beyond 32 are not hurt by that call.
constexpr int32_t kMaxVictims = 32;
// The first two are bases to which the bomb's level index is added: index 3 uses entry 4 for the
// splash and 12 for the pool. The hold and release entries are used as they are.
constexpr int32_t kSplashEntry = 1, kPoolEntry = 9, kHoldEntry = 19, kReleaseEntry = 20;
constexpr uint32_t kFlameEntry = 17, kFlamePreset = 4;
constexpr float kFlameFrames = 90.0f;
constexpr Signature kSplashSound = 0x94C7661D, kSizzleSound = 0xC12FD5FE, kEpoxySound = 0x8B090B9B;
constexpr Signature kEpoxyRefused[5] = {0x6DE6BC38, 0xB132D54A, 0x131380AC, 0xB9CDB17C, 0xEB86864B};
constexpr float kEpoxyFloorStep = 0.2f;
constexpr float kDropletLife = 80.0016f, kRestLife = 30.0006f, kRestFade = 15.0003f;

// Acid colours by upgrade state (below level index 3, and from it): splash and droplets, pool
// bubbles and the epoxy.
struct AcidColours {
  uint32_t splash, droplet, bubble, epoxy;
};
constexpr AcidColours kColours[2] = {{0xC040FF80, 0xFF30E060, 0xFF40FF80, 0xC020C040},
                                     {0xC0FF40C0, 0xFFE030C0, 0xFFFF60D0, 0xC0C020A0}};

const AutoAimParams kAimRecord = {0.241921f, 0.970295f, 0.1045285f, 0.9945219f, 3.0f, {4.5f, 5.0f}, 0, 1, 0, 1, 0};

// Draw keys, their texture set at type load. The burst's registration sets its own primitive and
// vertex format; the splats are strips of world vertices (format 6) on layer 10, blend 3, with
// texture clamping (draw flag 12) and colour test (14).
constexpr uint32_t kBurstKey = 0xE8005041u;
// Bits 16 to 26 are left at zero here for the texture that WithSlot puts in.
constexpr uint32_t kAcidKey = (10u << 27) | (1u << 14) | (1u << 12) | (3u << 6) | (6u << 2) | 1u;

// Both ids stay at -1 until Zevidazi_TypeLoad registers the effects, and the code that spawns them
// tests for >= 0 first.
int32_t s_burstClass = -1;
int32_t s_acidClass = -1;
// Filled by Zevidazi_TypeLoad, the epoxy sound included. Each is tested for null before it is
// played, so a sound that was not found just stays silent.
GDE_Sound* s_splashSound = nullptr;
GDE_Sound* s_sizzleSound = nullptr;
GDE_Sound* s_epoxySound = nullptr;

AcidglovePrivate* Glove(Moby* m) { return static_cast<AcidglovePrivate*>(m->privateData); }
ZevidaziPrivate* Bomb(Moby* m) { return static_cast<ZevidaziPrivate*>(m->privateData); }
ZevidaziEpoxyPrivate* Epoxy(Moby* m) { return static_cast<ZevidaziEpoxyPrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return WEAPON_Position(m); }
void SetPos(Moby* m, const VEC3& p) { WEAPON_SetPosition(m, p); }
// Without a player the slot is -1, and that value goes on to the weapon lookups for upgrade state,
// level and mods.
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }
const AcidColours& ColoursOf(const Player* p) {
  return kColours[WEAPON_IsUpgraded(ACIDGLOVE_WEAPON, Slot(p)) ? 1 : 0];
}
// Clears the 11-bit texture field before filling it, leaving the layer above and the draw flags
// below alone. The texture number has to stay below 0x800, or it would run into the layer bits at
// 27.
uint32_t WithSlot(uint32_t key, int32_t slot) { return (key & ~(0x7FFu << 16)) | (FX_LevelTexture(slot) << 16); }
// Dying, flagged 8 or no longer active: not to be held or glued to.
bool Gone(const Moby* m) { return !m || !(m->flags & MOBY_FLAG_ACTIVE) || (m->flags & (MOBY_FLAG_DYING | 0x8)); }

// The pool's radius: wider at level index 3 exactly.
float PoolRadius(int32_t level) { return level == 3 ? 4.5f : 3.0f; }

// A droplet carries its bomb's pointer in the first follow offset.
float BombBits(const Moby* bomb) {
  // The pointer travels through a float parameter bit for bit, which needs 32-bit pointers; a
  // 64-bit build stops here. The float is a container and must not be used in arithmetic.
  static_assert(sizeof(Moby*) == sizeof(float));
  return std::bit_cast<float>(bomb);
}
Moby* BombOfBits(float bits) { return std::bit_cast<Moby*>(bits); }

void FollowDroplet(FX_QuadPrimitive* s, float x, float z) { Zevidazi_DropletUpdate(s, x, z); }

// One acid droplet from the splash; carrying ones find their bomb again when they land.
void SpawnDroplet(Moby* bomb, const VEC3& at, const VEC3& velocity, float size, bool carries) {
  const ZevidaziPrivate* z = Bomb(bomb);
  FX_QuadPrimitive* s = FX_SpawnBallisticSprite(1, &at, &velocity, ColoursOf(z->owner).droplet, 1, 20, 0, 0, size,
                                                0.008f, kDropletLife, 10.0f, 0.1f, 0.0f, 0.98f, 0, 0);
  // Carriers get the update that tests for a landing. The bomb's spawn frame goes with the pointer
  // so that a landing droplet can tell its own bomb from a later one in the same record.
  if (s && carries) FX_SetUpdate(s, FollowDroplet, BombBits(bomb), z->spawnFrame);
}

}  // namespace

// ---- Acidglove ----------------------------------------------------------------------------------

int32_t Acidglove_Init(Moby* moby) {
  // This clears the owner too, so the owner has to be set after Init. Until then Acidglove_Update
  // returns at once, and the part flags below are read from heroObject.
  std::memset(moby->privateData, 0, sizeof(AcidglovePrivate));
  AcidglovePrivate* g = Glove(moby);
  RETICLE_InitStyle(&g->reticle, 1, 0, 0, nullptr);
  WEAPON_SetPartFlags(&moby->groupMask, ACIDGLOVE_WEAPON, Slot(&heroObject), -1);
  const VEC3 hold{-0.7f, -0.25f, 1.2f}, muzzle{0.0f, 0.0f, -0.5f};
  PLAYER_SetWeaponHold(&heroObject, &hold, &muzzle, 0, 1.2f, 0.3f, 10.0f);
  moby->flags |= MOBY_FLAG_KEEP_PROCESSING;
  return MOBY_INIT_CREATED;
}

void Acidglove_Destroy(Moby* moby) {
  // Undoes what Acidglove_Update does on each run with an owner, which is to keep the player's
  // sub-moby shown.
  if (Player* p = Glove(moby)->owner) PLAYER_SetSubMobyHidden(p, true);
}

// Runs the two delays, then aims and draws the reticle while the glove is ready, and last checks
// whether a throw may start. The bomb itself comes later: this method raises a signal in unk46 and
// Acidglove_AnimEvent answers it.
void Acidglove_Update(Moby* moby, float dt) {
  AcidglovePrivate* g = Glove(moby);
  Player* p = g->owner;
  if (!p) return;
  PLAYER_SetSubMobyHidden(p, false);
  const bool isHero = PLAYER_IsPlayer(p) != 0;
  const bool freeAim = isHero && PLAYER_IsFreeControl(p);
  // Zero means that no throw is waiting. Setting the delay to exactly 0 when it runs out makes the
  // signal go up once per throw.
  if (g->throwDelay != 0.0f) {
    g->throwDelay -= dt;
    if (g->throwDelay <= 0.0f) {
      g->throwDelay = 0.0f;
      moby->unk46 = ACIDGLOVE_SIGNAL_THROW;
    }
  }
  // Stops at exactly 0, because the tests below compare the delay with 0.0f for equality.
  g->refireDelay = std::fmax(0.0f, g->refireDelay - dt);

  const MATRIX4* look = PLAYER_GetLookMatrix(p);
  VEC4 forward = look->row[2];
  const VEC4 origin{p->matrix.m[12], p->matrix.m[13] + 1.0f, p->matrix.m[14], 1.0f};
  const VEC3 origin3{origin.x, origin.y, origin.z};
  Moby* target = nullptr;
  bool searched = false;
  if (g->refireDelay == 0.0f && isHero) {
    searched = true;
    target = PLAYER_FindAutoAimTarget(p, &forward, look, &origin, freeAim, &kAimRecord, kAimRange);
    if (!target) {
      RETICLE_SetTarget(&g->reticle, 0, nullptr, 1);
      // With no target the aim runs 11.5 forward and 2 up: a level forward of (0, 0, 1) gives (0,
      // 2, 11.5). If nothing is in the way, a second probe goes 10 straight down from that end to
      // find a floor.
      const VEC3 along{forward.x * kAimRange, forward.y * kAimRange + 2.0f, forward.z * kAimRange};
      VEC3 at, normal;
      if (AIM_ProbeLine(&at, &normal, &origin3, &along)) {
        RETICLE_DrawAlong(&g->reticle, &at, &normal, 0.05f);
      } else {
        const VEC3 end = V3Add(origin3, along), down{0.0f, -kProbeDown, 0.0f};
        if (AIM_ProbeLine(&at, &normal, &end, &down)) RETICLE_DrawAlong(&g->reticle, &at, &normal, 0.05f);
      }
    } else {
      // The ray starts above the target's position, by its matrix's up row, and the reticle is
      // laid on the surface below. If the ray finds nothing, or a hit without a normal, the
      // reticle stays at the raised point and faces up.
      VEC3 at = V3Add(Pos(target), WEAPON_Row(target->matrix, 1));
      VEC3 normal{0.0f, 1.0f, 0.0f};
      float drop = 0.0f;
      CollisionResult r{};
      if (COLL_DownRayQuery(&drop, &r, &at, 8, 0, nullptr, kProbeDown) && V3LenSq(r.normal) > 0.0f) {
        at.y -= drop;
        normal = r.normal;
      }
      RETICLE_SetTarget(&g->reticle, 1, target, 1);
      RETICLE_DrawAlong(&g->reticle, &at, &normal, 0.05f);
    }
  }

  if (!isHero || g->refireDelay != 0.0f || !WEAPON_CheckAmmo(p) || !(p->flags & kFireAbility)) return;
  // Acidglove_StartThrow leaves the state at ACIDGLOVE_THROWING, so the next throw has to be
  // accepted from there as well. The refire delay is what keeps throws apart.
  if (moby->state != 0 && moby->state != ACIDGLOVE_THROWING) return;
  if (!(p->padHeld & kFireButton)) return;
  if (!searched) target = PLAYER_FindAutoAimTarget(p, &forward, look, &origin, freeAim, &kAimRecord, kAimRange);
  Acidglove_StartThrow(moby, target);
}

void Acidglove_StartThrow(Moby* moby, Moby* target) {
  // The private data is about to be read as the glove's, so a moby of another type is turned away
  // first.
  if (!moby || !moby->type || moby->type->name != ACIDGLOVE_SIG) return;
  AcidglovePrivate* g = Glove(moby);
  Player* p = g->owner;
  g->refireDelay = kRefire;
  g->throwDelay = kThrowDelay;
  moby->state = ACIDGLOVE_THROWING;
  if (target) {
    // The direction is fixed now and used when the bomb leaves the hand, so a target that moves
    // during the throw delay is not followed.
    g->throwDirection = WEAPON_UnitOrSelf(V3Sub(Pos(target), Pos(moby)));
    if (p) {
      VEC3 facing = V3Sub(Pos(target), VEC3{p->matrix.m[12], p->matrix.m[13], p->matrix.m[14]});
      // Dropping the height keeps the player upright while turning to a target above or below.
      facing.y = 0.0f;
      p->flags |= PF_LOOK_AT;
      p->lookDir = WEAPON_UnitOrSelf(facing);
    }
  } else if (p) {
    const bool freeAim = PLAYER_IsPlayer(p) && PLAYER_IsFreeControl(p);
    // Without a target the throw follows the look direction, except in player state 31 without
    // free aim, where it follows the way the hero's moby faces.
    g->throwDirection = (!freeAim && p->state == 31 && p->heroMoby) ? WEAPON_Row(p->heroMoby->matrix, 2)
                                                                     : WEAPON_Row(*PLAYER_GetLookMatrix(p), 2);
  }
  WEAPON_MarkWeaponUse(true);
}

int32_t Acidglove_AnimEvent(Moby* moby, ANIM_Event*) {
  // Events also arrive when no throw is due. Moving the signal on to THROWN before anything else
  // makes sure that later events of the same throw release no second bomb.
  if (moby->unk46 != ACIDGLOVE_SIGNAL_THROW) return 1;
  AcidglovePrivate* g = Glove(moby);
  Player* p = g->owner;
  moby->unk46 = ACIDGLOVE_SIGNAL_THROWN;
  if (!p) return 1;
  MATRIX4 joint;
  MOBY_GetJointWorldMatrix(moby, &joint, kHandJoint);
  VEC3 hand = V3Add(WEAPON_Row(joint, 3), V3Scale(WEAPON_Row(joint, 2), 0.4f));
  if (p->state == 1) hand.y += 0.1f;
  WEAPON_WallMuzzle(p, &hand);
  // The player's horizontal speed is added so that a running player does not catch up with the
  // bomb: a velocity of 0.3 and 0.4 gives 0.5, and the bomb gets 0.9. Vertical speed is left out.
  const float speed = kBaseSpeed + std::sqrt(p->velocity.x * p->velocity.x + p->velocity.z * p->velocity.z);
  const VEC3 up = p->heroMoby ? WEAPON_Row(p->heroMoby->matrix, 1) : VEC3{0.0f, 1.0f, 0.0f};
  // Zevidazi_Spawn multiplies this vector by speed, so the division makes the lift the same for
  // every throw: at a speed of 0.9 it is 0.1 here and 0.09 in the velocity.
  const VEC3 d = V3Add(g->throwDirection, V3Scale(up, kLift / speed));
  const VEC4 hand4{hand.x, hand.y, hand.z, 1.0f}, dir4{d.x, d.y, d.z, 0.0f};
  if (Moby* bomb = Zevidazi_Spawn(p, moby, &hand4, &dir4, speed)) {
    Bomb(bomb)->owner = p;
    // Ammo is spent after the spawn has succeeded; a throw that gets no bomb costs nothing.
    WEAPON_GetInfo(ACIDGLOVE_WEAPON, Slot(p))->ammo -= 1;
  }
  return 1;
}

// ---- Zevidazi -----------------------------------------------------------------------------------

float Zevidazi_GetSpawnFrame(const Moby* bomb) { return static_cast<const ZevidaziPrivate*>(bomb->privateData)->spawnFrame; }

Moby* Zevidazi_Spawn(Player* owner, Moby*, const VEC4* hand, const VEC4* direction, float speed) {
  const int32_t level = WEAPON_GetLevel(ACIDGLOVE_WEAPON, Slot(owner));
  MobyType* type = WEAPON_FindLevelType(ZEVIDAZI_SIG);
  if (!type) return nullptr;
  const VEC3 dir{direction->x, direction->y, direction->z};
  // The unit vector is for the bomb's orientation. The velocity further down uses dir at its own
  // length, since normalising it would change the lift worked out by the caller.
  const VEC3 unit = WEAPON_UnitOrSelf(dir);
  const VEC3 up = owner && owner->heroMoby ? WEAPON_Row(owner->heroMoby->matrix, 1) : VEC3{0.0f, 1.0f, 0.0f};
  // Builds three axes at right angles with the third along the flight, each scaled to 0.75 in the
  // matrix rows below.
  VEC3 side = WEAPON_UnitOrSelf(V3Cross(up, unit));
  const VEC3 r1 = V3Cross(unit, side);
  MATRIX4 m{};
  m.row[0] = VEC4{side.x * kBombScale, side.y * kBombScale, side.z * kBombScale, 0.0f};
  m.row[1] = VEC4{r1.x * kBombScale, r1.y * kBombScale, r1.z * kBombScale, 0.0f};
  m.row[2] = VEC4{unit.x * kBombScale, unit.y * kBombScale, unit.z * kBombScale, 0.0f};
  m.row[3] = VEC4{hand->x, hand->y, hand->z, 1.0f};
  Moby* bomb = MOBY_SpawnMoby(type, level < 3 ? ZEVIDAZI_SIG : ZEVIDAZI_UPGRADED_FORM, &m, 255);
  if (!bomb) return nullptr;
  ZevidaziPrivate* z = Bomb(bomb);
  z->owner = owner;
  z->spinSpeed = 0.5f + WEAPON_Rand01() * 0.1f;
  z->gravity = kGravity;
  z->timer = kFuse;
  z->velocity = V3Scale(dir, speed);
  z->spare = direction->w;
  const VEC3 axis{WEAPON_Uniform(0.01f, 1.0f), WEAPON_Uniform(0.01f, 1.0f), WEAPON_Uniform(0.01f, 1.0f)};
  z->spinAxis = WEAPON_UnitOrSelf(axis);
  z->speed = speed;
  z->trailTimer = kTrailStart;
  z->level = level;
  // Marks this bomb among those that use the same record over time. It is a float because droplets
  // carry it in a float parameter, and they compare it for equality.
  z->spawnFrame = float(GAME_FrameCounter);
  z->acidLanded = 0;
  z->sizzle = nullptr;
  bomb->state = ZEVIDAZI_FLYING;
  bomb->matrix.m[3] = bomb->matrix.m[7] = bomb->matrix.m[11] = 0.0f;
  bomb->matrix.m[15] = 1.0f;
  return bomb;
}

int32_t Zevidazi_Init(Moby* moby) {
  // Zevidazi_Destroy stops whatever handle it finds here, so the field must not keep a leftover
  // value.
  Bomb(moby)->sizzle = nullptr;
  return MOBY_INIT_CREATED;
}

void Zevidazi_Destroy(Moby* moby) {
  ZevidaziPrivate* z = Bomb(moby);
  if (z->sizzle) SND_Stop(z->sizzle, 1);
  z->sizzle = nullptr;
}

// A bomb has two states. In flight it moves, then tests its fuse, the mobys below it and the path
// just travelled, in that order, and the first that applies ends the flight. As a pool it stays
// put and hurts until its timer runs out. The one timer serves both states.
void Zevidazi_Update(Moby* moby, float dt) {
  ZevidaziPrivate* z = Bomb(moby);
  z->trailTimer -= dt;
  z->timer = std::fmax(0.0f, z->timer - dt);
  if (moby->state == ZEVIDAZI_POOL) {
    // The pool is harmless until a droplet sets this flag in Zevidazi_DropletUpdate. If none lands
    // in time, the pool ends without having hurt anything.
    if (z->acidLanded == 1) {
      // The handle doubles as the mark that the sound is running, so it is started once and not
      // again on each update.
      if (s_sizzleSound && !z->sizzle) {
        const VEC3 at = Pos(moby);
        SND_PlayAt(s_sizzleSound, &at, &z->sizzle, 0.0f);
      }
      // At level index 3 this means a radius of 4.5 and damage entry 12.
      Zevidazi_Damage(PoolRadius(z->level), moby, kPoolEntry + z->level);
    }
    if (z->timer == 0.0f) {
      if (z->sizzle) SND_Stop(z->sizzle, 1);
      z->sizzle = nullptr;
      MOBY_DestroyMoby(moby, 1);
    }
    return;
  }
  if (moby->state != ZEVIDAZI_FLYING) return;
  const VEC3 old = Pos(moby);
  const VEC3 now = V3Add(old, z->velocity);
  // The bomb moves before gravity is applied, so the first update uses the launch velocity
  // unchanged. On a level throw the lift of 0.09 is used up after 45 updates at 0.002 each.
  SetPos(moby, now);
  z->velocity.y -= z->gravity;
  const VEC3 move = V3Sub(now, old);
  const Moby* heroMoby = z->owner ? z->owner->heroMoby : nullptr;

  if (z->timer == 0.0f) {
    float drop = 0.0f;
    if (COL_GetGroundHeight(&now, &drop) < 0) {
      // Outside the collision grid: nothing to lie on.
      Zevidazi_Splash(moby);
      Zevidazi_Damage(kSplashRadius, moby, kSplashEntry + z->level);
      MOBY_DestroyMoby(moby, 1);
    } else {
      // A fuse that ends in mid-air still makes a pool: the splash is in the air and the pool on
      // the ground below.
      Zevidazi_Land(moby, now.y - drop, kSplashRadius);
    }
    return;
  }

  const VEC3 down{0.0f, -1.0f, 0.0f};
  float depth = kProbeDown;
  CollisionResult r{};
  if (COLL_LosQuery(&depth, &r, &now, &down, kLineMask, 0, 0, kProbeDown)) {
    // The search goes down to the surface but no deeper than 5, and one unit back against the
    // movement. Ground 8 below is probed at 5, ground 3 below at 3. With no surface within 10 this
    // test is skipped.
    const float d = std::fmin(depth, kDeepest);
    VEC3 probe = V3Sub(VEC3{now.x, now.y - d, now.z}, WEAPON_UnitOrSelf(move));
    Moby* under = COLL_FindMobyTouchingSphere(&probe, kVictimMask, kVictimValue, 0xFFFFFFFFu, 1, 1.0f);
    if (under && under != heroMoby) {
      // The pool takes the height of the moby's own position, not that of the point where the
      // sphere touched it.
      Zevidazi_Land(moby, under->matrix.m[13], kSplashRadius);
      return;
    }
  }
  float length = 0.0f;
  const VEC3 unit = WEAPON_UnitOrSelf(move, &length);
  float hitAt = length;
  CollisionResult hit{};
  // Tests the whole step from the old to the new position, so a fast bomb cannot pass through a
  // thin wall between two updates.
  const bool blocked = length > 0.0f && COLL_LosQuery(&hitAt, &hit, &old, &unit, kLineMask, 0, 0, length);
  // The thrower's own moby does not stop the bomb, which starts right beside it.
  if (!blocked || (hit.kind == OBJ_KIND_MOBY && hit.object == heroMoby)) {
    const VEC3 low = V3Sub(now, VEC3{0.0f, 5.0f, 0.0f});
    FX_SpawnStreak(1, &now, &low, nullptr, ColoursOf(z->owner).droplet, 0, 0, 1, 0.1f, 2.0f, 1, 20, 0, 0);
    FX_SpawnStreak(1, &now, &low, nullptr, ColoursOf(z->owner).splash, 0, 0, 1, 0.05f, 2.0f, 1, 20, 0, 0);
    z->trailTimer = kTrailFlight;
    MATRIX3 turn;
    // The spin angle is added once per update and is not scaled by dt.
    MTX3_FromAxisAngleVec(&turn, &z->spinAxis, z->spinSpeed);
    MATRIX4 turned;
    MTX_MulRotation(&turned, &moby->matrix, &turn);
    moby->matrix = turned;
    moby->matrix.m[3] = moby->matrix.m[7] = moby->matrix.m[11] = 0.0f;
    return;
  }
  // Stops 0.1 short of the surface so that the pool does not start inside it: a hit at 0.5 leaves
  // the bomb at 0.4. For hits nearer than 0.11 it goes back to where the step began.
  if (hitAt > 0.11f) SetPos(moby, V3MulAdd(old, unit, hitAt - 0.1f));
  else SetPos(moby, old);
  Zevidazi_Land(moby, moby->matrix.m[13], kSplashRadius);
}

void Zevidazi_Land(Moby* bomb, float height, float splashRadius) {
  ZevidaziPrivate* z = Bomb(bomb);
  // Splash and damage come before the changes below. Zevidazi_Damage reads the bomb's state, and
  // while that is still flying it makes no bubbles and spawns no epoxy. Both also use the point of
  // impact, not the pool's height.
  Zevidazi_Splash(bomb);
  Zevidazi_Damage(splashRadius, bomb, kSplashEntry + z->level);
  bomb->matrix.m[13] = height;
  z->trailTimer = kTrailStart;
  bomb->flags |= MOBY_FLAG_HIDDEN;
  // Replaces what is left of the fuse, so a pool lasts equally long after an early or a late
  // landing.
  z->timer = kPoolTime;
  bomb->state = ZEVIDAZI_POOL;
}

// Serves both the single splash and the pool's repeated hits. The bomb's state tells them apart,
// and the caller picks the radius and the damage entry.
void Zevidazi_Damage(float radius, Moby* bomb, int32_t entry) {
  ZevidaziPrivate* z = Bomb(bomb);
  const bool pool = bomb->state == ZEVIDAZI_POOL;
  const VEC3 at = Pos(bomb);
  Moby* found[kMaxVictims];
  const int32_t n =
      COLL_GatherMobysTouchingSphere(found, kMaxVictims, &at, kVictimMask, kVictimValue, 0xFFFFFFFFu, 1, radius);
  const Moby* heroMoby = z->owner ? z->owner->heroMoby : nullptr;
  const AcidColours& colours = ColoursOf(z->owner);
  const int32_t slot = Slot(z->owner);
  for (int32_t i = 0; i < n; ++i) {
    Moby* victim = found[i];
    // The thrower is spared, and so is anything without a damage handler.
    if (victim == heroMoby || !victim->type || !victim->type->damage) continue;
    const VEC3 vp = Pos(victim);
    if (pool && s_burstClass >= 0) {
      const MobyForm* form = MOBY_GetForm(victim);
      // Bubbles rise between half and the full aim radius around the victim: a radius of 2 gives 1
      // to 2. Small or missing forms count as 0.5, so the ring does not shrink to a point.
      const float r = std::fmax(form ? form->aimRadius : 0.0f, 0.5f);
      const float a = FX_RandAngle(), dist = WEAPON_Uniform(0.5f * r, r);
      const VEC3 p{vp.x + std::cos(a) * dist, vp.y + 0.2f, vp.z + std::sin(a) * dist};
      const VEC3 rise{0.0f, 0.02f, 0.0f};
      BovinatorFx_SpawnBurst(s_burstClass, &p, &rise, colours.bubble, 1.0f, 0.1f, 0.2f, 10.0f, 10.0f, 0.0f);
    }
    const VEC4 point{at.x, at.y, at.z, 1.0f};
    const VEC4 toVictim{vp.x - at.x, vp.y - at.y, vp.z - at.z, 0.0f};
    const int32_t result = WEAPON_DamageVictim(victim, entry, &point, &toVictim, bomb, z->owner, ACIDGLOVE_WEAPON, nullptr);
    // Fire needs a hit with any result but 0. The epoxy below needs result 2 from a pool.
    if (WEAPON_HasMod(ACIDGLOVE_WEAPON, kModFlame, slot) && result != 0 && MobyFlame_CanIgnite(victim))
      MobyFlame_StartPreset(victim, kFlameEntry, kFlamePreset, z->owner, kFlameFrames);
    if (pool && result == 2 && WEAPON_HasMod(ACIDGLOVE_WEAPON, kModEpoxy, slot) &&
        ZevidaziEpoxy_Spawn(victim, bomb, colours.epoxy) && s_epoxySound)
      SND_PlayAt(s_epoxySound, &at, nullptr, 0.0f);
  }
}

void Zevidazi_Splash(Moby* bomb) {
  const ZevidaziPrivate* z = Bomb(bomb);
  const AcidColours& colours = ColoursOf(z->owner);
  const VEC3 at = Pos(bomb);
  if (s_splashSound) SND_PlayAt(s_splashSound, &at, nullptr, 0.0f);
  const VEC3 toCamera = V3Sub(FX_CameraPosition(), at);
  // A quarter of the way to the camera, so that the flash stands in front of what is at the impact
  // point.
  const VEC3 flash = V3MulAdd(at, toCamera, 0.25f);
  FX_SpawnParticle(1, &flash, nullptr, colours.splash, 1, 15, 0, 0, 0, 1.2f, 0.0f, 20.0004f, 10.0f, 0.0f, 0.02f,
                   1.0f, 0.0f);
  // The ring: sprites spread evenly round the camera direction.
  const VEC3 axis = WEAPON_UnitOrSelf(toCamera);
  VEC3 side = WEAPON_UnitOrSelf(V3Cross(axis, VEC3{0.0f, 1.0f, 0.0f}));
  // With the camera straight above or below, the cross product is about zero and gives no
  // direction, so a fixed axis takes its place.
  if (V3LenSq(side) < 0.5f) side = VEC3{1.0f, 0.0f, 0.0f};
  const VEC3 upAxis = V3Cross(side, axis);
  for (int32_t i = 0; i < 15; ++i) {
    // 15 sprites stand 24 degrees apart, all leaving at 0.06.
    const float a = float(i) * (6.2831855f / 15.0f);
    const VEC3 v = V3Add(V3Scale(side, std::cos(a) * 0.06f), V3Scale(upAxis, std::sin(a) * 0.06f));
    FX_SpawnParticle(1, &at, &v, colours.splash, 1, 20, 0, 0, 0, 0.3f, 0.0f, 15.0f, 8.0f, 0.0f, 0.0f, 0.9f, 0.0f);
  }
  // Two sets of ten droplets; some of them carry the bomb and tell it when they land.
  for (int32_t set = 0; set < 2; ++set) {
    const float speed = set == 0 ? 0.1f : 0.04f, lift = set == 0 ? 0.09f : 0.08f;
    for (int32_t i = 0; i < 10; ++i) {
      const VEC3 p{at.x + WEAPON_Uniform(-0.6f, 0.6f), at.y + WEAPON_Uniform(-0.6f, 0.6f),
                   at.z + WEAPON_Uniform(-0.6f, 0.6f)};
      // Ten droplets are 36 degrees apart. The second set is turned by 0.314, about 18 degrees, so
      // it fills the gaps of the first.
      const float a = float(i) * (6.2831855f / 10.0f) + float(set) * 0.314f;
      const VEC3 v{std::cos(a) * speed, lift, std::sin(a) * speed};
      // Two of the first set and eight of the second carry the bomb. One landing is enough to wake
      // the pool.
      const bool carries = set == 0 ? (i == 0 || i == 9) : (i != 4 && i != 6);
      SpawnDroplet(bomb, p, v, set == 0 ? 0.12f : 0.08f, carries);
    }
  }
}

void Zevidazi_DropletUpdate(FX_QuadPrimitive* s, float bombBits, float spawnFrame) {
  const VEC3 before = s->centre;
  // The step comes first and returns false when there is no droplet left to test.
  if (!FX_StepBallisticSprite(s)) return;
  float length = 0.0f;
  const VEC3 unit = WEAPON_UnitOrSelf(V3Sub(s->centre, before), &length);
  if (length <= 0.0f) return;
  float distance = length;
  CollisionResult r{};
  if (!COLL_LosQuery(&distance, &r, &before, &unit, kLineMask, 0, 0, length)) return;
  // World surfaces count, and so do mobys of kinds 4 and 6 whose class lacks flag 0x400. On
  // anything else the droplet flies on and is tested again at its next step.
  bool lands = r.kind == OBJ_KIND_WORLD;
  if (r.kind == OBJ_KIND_MOBY && r.object) {
    const Moby* m = static_cast<const Moby*>(r.object);
    const MobyClass* c = m->type ? m->type->mobyClass : nullptr;
    lands = m->type && (m->type->kind == 4 || m->type->kind == 6) && !(c && (c->flags & 0x400));
  }
  if (!lands) return;
  const VEC3 at = V3MulAdd(before, unit, distance);
  if (s_acidClass >= 0) AcidFx_Spawn(s_acidClass, &at, &unit, &r, 1, 0);
  // At rest on the surface: it ends there, no longer carrying its bomb.
  auto* f = FX_Fields<BallisticFields>(s);
  s->centre = at;
  f->velocity = VEC3{0.0f, 0.0f, 0.0f};
  f->gravity = 0.0f;
  f->framesLeft = kRestLife;
  f->fadeFrames = kRestFade;
  // Spreads the present alpha over the 15 fading frames: an alpha of 255 falls by about 17 a
  // frame.
  f->alphaStep = float(FX_Alpha(s->colour)) / kRestFade;
  // Handing the sprite back to the plain update keeps this landing from happening a second time.
  s->function = FX_UpdateBallisticSprite;
  // The bomb is told only while it is still the one that threw the droplet: a bomb that ended
  // has left its record free or to another bomb.
  Moby* bomb = BombOfBits(bombBits);
  if (WEAPON_IsActiveOfType(bomb, ZEVIDAZI_SIG) && Zevidazi_GetSpawnFrame(bomb) == spawnFrame) {
    Bomb(bomb)->acidLanded = 1;
    // Surfaces up to about 45 degrees from level throw up two smaller droplets. These do not carry
    // the bomb, so they cannot land here again and set off more.
    if (r.normal.y > 0.7f) {
      for (int32_t i = 0; i < 2; ++i) {
        const VEC3 v{WEAPON_Uniform(-0.02f, 0.02f), 0.05f, WEAPON_Uniform(-0.02f, 0.02f)};
        SpawnDroplet(bomb, at, v, 0.05f, false);
      }
    }
  }
}

// Fetches everything the bombs share before any is thrown.
void Zevidazi_TypeLoad(MobyType*) {
  s_burstClass = BovinatorFx_RegisterBurst(WithSlot(kBurstKey, 82));
  s_acidClass = AcidFx_Register(WithSlot(kAcidKey, 20));
  s_splashSound = LOADER_FixupSound(kSplashSound);
  s_sizzleSound = LOADER_FixupSound(kSizzleSound);
  s_epoxySound = LOADER_FixupSound(kEpoxySound);
}

// ---- ZevidaziEpoxy ------------------------------------------------------------------------------

int32_t ZevidaziEpoxy_Spawn(Moby* victim, Moby* bomb, uint32_t colour) {
  // The result is 1 when new glue was made and 0 otherwise, which includes a victim that is
  // already glued. The caller plays its sound on 1, so it is not repeated while the hold lasts.
  if (!victim || (victim->flags & 0x8) || !victim->type || !victim->type->damage) return 0;
  for (Signature refused : kEpoxyRefused)
    if (victim->type->name == refused) return 0;
  const VEC3 vp = Pos(victim);
  float height = 0.0f;
  // The victim has to stand on a floor; one in the air is not glued.
  if (!MOTION_ProbeFloor(&vp, &height, 1, kLineMask, 0, kEpoxyFloorStep)) return 0;
  MobyType* type = WEAPON_FindLevelType(ZEVIDAZI_EPOXY_SIG);
  if (!type) return 0;
  // A victim has one glue at a time, so the active ones are searched before another is spawned.
  for (uint32_t i = 0; i < type->instanceCount; ++i) {
    Moby* e = &type->instances[i];
    if (!(e->flags & MOBY_FLAG_ACTIVE) || Epoxy(e)->victim != victim) continue;
    // Already held: the newer bomb takes the hold over.
    Moby* held = Epoxy(e)->bomb;
    // The hold lasts as long as its bomb, so passing it on prolongs it. With a hold from frame
    // 100, a bomb from frame 130 takes over and one from frame 90 does not, unless the old bomb is
    // gone.
    if (Gone(held) || !(Zevidazi_GetSpawnFrame(bomb) < Zevidazi_GetSpawnFrame(held))) Epoxy(e)->bomb = bomb;
    return 0;
  }
  Moby* e = MOBY_SpawnMoby(type, ZEVIDAZI_EPOXY_SIG, &victim->matrix, 255);
  if (!e) return 0;
  ZevidaziEpoxyPrivate* x = Epoxy(e);
  x->owner = Bomb(bomb)->owner;
  x->victim = victim;
  x->bomb = bomb;
  e->colour = colour;
  e->flags |= MOBY_FLAG_ADDITIVE;
  const MobyForm* form = MOBY_GetForm(victim);
  const float radius = form ? form->aimRadius : 1.0f;
  // Scales the three axes to the victim's aim radius and leaves the position in the last row
  // alone.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) e->matrix.m[r * 4 + c] *= radius;
  x->offset = V3Sub(Pos(e), vp);
  const VEC4 point{e->matrix.m[12], e->matrix.m[13], e->matrix.m[14], 1.0f};
  const VEC4 offset{x->offset.x, x->offset.y, x->offset.z, 0.0f};
  // The first contact goes straight to the victim's handler. The later holds go through
  // WEAPON_DamageVictim.
  victim->type->damage(victim, 6, 0, &point, &offset, e, 0.0f);
  return 1;
}

int32_t ZevidaziEpoxy_Init(Moby*) { return MOBY_INIT_CREATED; }

void ZevidaziEpoxy_Update(Moby* moby, float) {
  ZevidaziEpoxyPrivate* x = Epoxy(moby);
  // A lost victim is forgotten before the glue is destroyed, so ZevidaziEpoxy_Destroy does not
  // send it a release. When just the bomb has ended, the victim is kept and does get one.
  if (x->victim && Gone(x->victim)) x->victim = nullptr;
  if (!x->victim || Gone(x->bomb)) {
    MOBY_DestroyMoby(moby, 1);
    return;
  }
  const VEC4 point{moby->matrix.m[12], moby->matrix.m[13], moby->matrix.m[14], 1.0f};
  const VEC4 offset{x->offset.x, x->offset.y, x->offset.z, 0.0f};
  // The hold is renewed on each update, and the glue ends with the victim if this hit kills it.
  if (WEAPON_DamageVictim(x->victim, kHoldEntry, &point, &offset, moby, nullptr, 0, nullptr) == MOBY_DAMAGE_KILLED)
    MOBY_DestroyMoby(moby, 1);
}

void ZevidaziEpoxy_Destroy(Moby* moby) {
  ZevidaziEpoxyPrivate* x = Epoxy(moby);
  if (x->victim && x->victim->type && x->victim->type->damage) {
    const VEC4 point{moby->matrix.m[12], moby->matrix.m[13], moby->matrix.m[14], 1.0f};
    const VEC4 offset{x->offset.x, x->offset.y, x->offset.z, 0.0f};
    // Ends the hold that the updates kept renewing. Without it a living victim would not be told
    // that the glue is gone.
    WEAPON_DamageVictim(x->victim, kReleaseEntry, &point, &offset, moby, nullptr, 0, nullptr);
  }
  x->victim = nullptr;
}

void ZevidaziEpoxy_TypeLoad(MobyType*) {}

// The private size must be that of the struct Glove() casts to; the same goes for the two classes
// below with Bomb() and Epoxy().
const MobyClass Acidglove_Class = {.name = "Acidglove",
                                   .init = Acidglove_Init,
                                   .destroy = Acidglove_Destroy,
                                   .update = Acidglove_Update,
                                   .privateSize = sizeof(AcidglovePrivate),
                                   .animEvent = Acidglove_AnimEvent};
const MobyClass Zevidazi_Class = {.name = "Zevidazi",
                                  .init = Zevidazi_Init,
                                  .destroy = Zevidazi_Destroy,
                                  .update = Zevidazi_Update,
                                  .privateSize = sizeof(ZevidaziPrivate),
                                  .typeLoad = Zevidazi_TypeLoad};
// Its type load has nothing to do, because the epoxy's sound is fetched by Zevidazi_TypeLoad.
const MobyClass ZevidaziEpoxy_Class = {.name = "ZevidaziEpoxy",
                                       .init = ZevidaziEpoxy_Init,
                                       .destroy = ZevidaziEpoxy_Destroy,
                                       .update = ZevidaziEpoxy_Update,
                                       .privateSize = sizeof(ZevidaziEpoxyPrivate),
                                       .typeLoad = ZevidaziEpoxy_TypeLoad};
