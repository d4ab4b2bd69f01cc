// The explosive bee: its state machine from the launch to the strike or the fade, the spring
// steering that turns it toward its goal, its ribbon trails and the sparks of an upgraded weapon.
#include "MOBYS/ExplosiveBee/ExplosiveBee.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "EFFECTS/MobyPoison.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/transient.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "MOBYS/PowerupAmmo/PowerupAmmo.h"
#include "MOBYS/PowerupHealth/PowerupHealth.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"

namespace {

constexpr Signature kPowerupAmmo = 0x23823240, kPowerupHealth = 0x804865E2;
constexpr Signature kStrikeSound = 0xEDBCF6C4;
constexpr float kSize[8] = {0.4f, 0.4f, 0.55f, 0.55f, 0.55f, 0.55f, 0.55f, 0.55f};
constexpr float kMargin[8] = {0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f};
constexpr float kStartScale = 0.1f, kGrowth = 0.05f;
constexpr float kLifetime = 1800.0f;
constexpr float kFadeStep = 17.0f;
constexpr float kWanderRadius = 0.5f;
constexpr float kHoverChance = 0.05f, kLeaveChance = 0.05f;
constexpr float kLongestHover = 120.0f;
constexpr float kLaunchSpeed = 0.3f, kNearSpeed = 0.1f, kFarSpeed = 0.2f, kFetchSpeed = 0.2f;
constexpr float kWindUpSpeed = 0.5f, kWindUpSlowing = 0.01f, kDiveSpeed = 0.7f;
constexpr float kWindUpDistance = 2.0f, kWindUpLift = 0.25f;
constexpr float kFetchReach = 0.4f;
constexpr float kSpawnLift = 0.17f;
constexpr float kFirstGoal = 3.0f;
constexpr float kTiny = 0x1p-22f;
constexpr float kPoisonFrames = 120.0f;
constexpr int32_t kStrikeEntry = 141, kPoisonEntry = 149;
constexpr MotionSpringParams kTurnSpring = {0.1f, 0.2f, 1000.0f};

constexpr RibbonParams kWander = {6, 0.25f, 0, 0xFF00FFFF, 0x0022FF88, 1, 0, 1, 0};
constexpr RibbonParams kWanderUpgraded = {6, 0.25f, 0, 0xFF00FF66, 0x0000FF22, 1, 0, 1, 0};
constexpr RibbonParams kFetch = {6, 0.25f, 0, 0xFFFFFF00, 0x00FF3322, 1, 0, 1, 0};
constexpr RibbonParams kAttack = {10, 0.25f, 0, 0xFF0040FF, 0x000040FF, 1, 0, 1, 0};

int32_t s_ribbonClass = -1;
GDE_Sound* s_strikeSound = nullptr;

ExplosiveBeePrivate* Priv(Moby* m) { return static_cast<ExplosiveBeePrivate*>(m->privateData); }
const ExplosiveBeePrivate* Priv(const Moby* m) { return static_cast<const ExplosiveBeePrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return WEAPON_Position(m); }
void SetPos(Moby* m, const VEC3& p) { WEAPON_SetPosition(m, p); }
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }
bool Upgraded(const ExplosiveBeePrivate* b) { return WEAPON_IsUpgraded(HIVE_MINE_WEAPON, Slot(b->owner)) != 0; }
float Rand01() { return float(std::rand() & 0x7FFFFFFF) * 0x1p-31f; }

void ScaleRows(Moby* bee, float scale) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) bee->matrix.m[r * 4 + c] *= scale;
}
VEC3 UnitOr(const VEC3& v) {
  const float l2 = V3LenSq(v);
  return l2 >= kTiny ? V3Scale(v, 1.0f / std::sqrt(l2)) : v;
}
// Rows rebuilt to face a point, at the bee's scale.
void Face(Moby* bee, const VEC3& point) {
  const VEC3 f = UnitOr(V3Sub(point, Pos(bee)));
  const VEC3 side = UnitOr(V3Cross(VEC3{0.0f, 1.0f, 0.0f}, f));
  const VEC3 up = V3Cross(f, side);
  bee->matrix.row[0] = VEC4{side.x, side.y, side.z, 0.0f};
  bee->matrix.row[1] = VEC4{up.x, up.y, up.z, 0.0f};
  bee->matrix.row[2] = VEC4{f.x, f.y, f.z, 0.0f};
  ScaleRows(bee, Priv(bee)->scale);
}

void SetRibbons(Moby* bee, const RibbonParams* record) {
  ExplosiveBeePrivate* b = Priv(bee);
  b->ribbonA.params = record;
  b->ribbonB.params = record;
}
const RibbonParams* WanderRecord(const ExplosiveBeePrivate* b) { return Upgraded(b) ? &kWanderUpgraded : &kWander; }

void AddRibbonPoint(RibbonEmitter* r, const VEC3& at, const VEC3& side) {
  if (r->emitter.classIndex == PAR_RELEASED || s_ribbonClass < 0) return;
  const RibbonSource s{at, side, 0.5f, 0.0f};
  FX_RibbonAddPoint(r, &s, 0);
}

// The point the bee aims at on its target: a moby's aim point, a bolt's position.
VEC3 TargetPoint(const ExplosiveBeePrivate* b) {
  if (b->target.kind == SWARM_TARGET_MOBY && b->target.moby) {
    VEC4 at;
    MOBY_GetAimPoint(b->target.moby, &at, 0, 1);
    return VEC3{at.x, at.y, at.z};
  }
  return b->target.position;
}
VEC3 TargetPosition(const ExplosiveBeePrivate* b) {
  return b->target.kind == SWARM_TARGET_MOBY && b->target.moby ? Pos(b->target.moby) : b->target.position;
}

void Sparks(Moby* bee, bool diving) {
  const VEC3 at = Pos(bee);
  if (!diving) {
    FX_SpawnParticle(1, &at, nullptr, 0xCC05E775, 3, 9, 1, 0, 0, 0.15f, 0.0f, 7.0f, 5.0f, 0.2f, 0.0f, 1.0f, 0.0f);
    FX_SpawnParticle(0, &at, nullptr, 0xCC05E7CF, 1, 57, 1, 0, 0, 0.075f, 0.0f, 7.0f, 5.0f, -0.2f, 0.0f, 1.0f, 0.0f);
    return;
  }
  const VEC3 back = UnitOr(WEAPON_Row(bee->matrix, 2));
  for (int i = 0; i < 5; ++i) {
    const VEC3 p = V3MulAdd(at, back, -0.2f * float(i));
    FX_SpawnParticle(1, &p, nullptr, 0xCC05E775, 3, 9, 1, 1, 0, 0.1875f, 0.0f, 3.5f, 2.5f, 0.2f, 0.0f, 1.0f, 0.0f);
    FX_SpawnParticle(0, &p, nullptr, 0xCC05E7CF, 1, 9, 1, 1, 0, 0.1125f, 0.0f, 3.5f, 2.5f, -0.2f, 0.0f, 1.0f, 0.0f);
  }
}

void BackToWander(Moby* bee) {
  bee->state = BEE_START_WANDER;
  ExplosiveBee_ClearTarget(bee);
}

// The strike: the target alone is hit; the bee is gone.
void Strike(Moby* bee) {
  ExplosiveBeePrivate* b = Priv(bee);
  if (b->swarm) SwarmManager_KillMember(b->swarm, b->slot);
  b->swarm = nullptr;
  Moby* t = b->target.kind == SWARM_TARGET_MOBY ? b->target.moby : nullptr;
  if (t && t->type && t->type->damage) {
    VEC4 aim;
    MOBY_GetAimPoint(t, &aim, 0, 1);
    aim.w = 1.0f;
    const VEC3 d = UnitOr(V3Sub(VEC3{aim.x, aim.y, aim.z}, Pos(bee)));
    const VEC4 direction{d.x, d.y, d.z, 0.0f};
    const int32_t result =
        WEAPON_DamageVictim(t, kStrikeEntry + b->level, &aim, &direction, bee, b->owner, HIVE_MINE_WEAPON, nullptr);
    if (Upgraded(b) && result == 2)
      MobyPoison_Start(b->owner, t, uint32_t(kPoisonEntry + b->level), HIVE_MINE_WEAPON, kPoisonFrames);
  }
  const VEC3 at = Pos(bee);
  FX_SpawnEffect(Upgraded(b) ? 12 : 1, &at);
  if (s_strikeSound)
    MOBY_PlaySound(bee, s_strikeSound, nullptr, 0, 0, 0, 0, 1, s_strikeSound->volume, s_strikeSound->nearDist,
                   s_strikeSound->farDist, s_strikeSound->pitch);
  MOBY_DestroyMoby(bee, 1);
}

}  // namespace

void ExplosiveBee_RandomPointNear(VEC3* out, const VEC3* centre, float radius) {
  const float z = float(std::rand() & 0x7FFFFFFF) * 0x1p-30f - 1.0f;
  const float a = Rand01() * 6.2831855f - 3.1415927f;
  const float r = Rand01() * radius;
  const float s = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  *out = V3Add(*centre, V3Scale(VEC3{std::cos(a) * s, std::sin(a) * s, z}, r));
}

float ExplosiveBee_SteerToward(Moby* bee, const VEC3* point) {
  ExplosiveBeePrivate* b = Priv(bee);
  const VEC3 d = V3Sub(*point, Pos(bee));
  const float l2 = V3LenSq(d);
  float distance = 0.0f;
  VEC3 unit{0.0f, 0.0f, 0.0f};
  if (l2 >= kTiny) {
    distance = std::sqrt(l2);
    unit = V3Scale(d, 1.0f / distance);
  }
  const VEC3 up{0.0f, 1.0f, 0.0f};
  MOTION_FaceVelocity(bee, &b->turnSpring, &unit, &kTurnSpring, &up);
  SetPos(bee, V3MulAdd(Pos(bee), WEAPON_Row(bee->matrix, 2), b->speed));
  ScaleRows(bee, b->scale);
  return distance;
}

float ExplosiveBee_MoveToward(Moby* bee, const VEC3* point) {
  ExplosiveBeePrivate* b = Priv(bee);
  const VEC3 d = V3Sub(*point, Pos(bee));
  const float l2 = V3LenSq(d);
  if (l2 >= kTiny) {
    const float l = std::sqrt(l2);
    SetPos(bee, V3MulAdd(Pos(bee), d, b->speed / l));
    return l;
  }
  SetPos(bee, V3MulAdd(Pos(bee), d, b->speed));
  return 0.0f;
}

Moby* ExplosiveBee_Spawn(Moby* mine, Moby* swarm, const VEC3* start, const VEC3* direction, int32_t slot,
                         int32_t level) {
  MobyType* type = WEAPON_FindLevelType(EXPLOSIVE_BEE_SIG);
  if (!type) return nullptr;
  const VEC4 origin{start->x, start->y, start->z, 1.0f};
  const MATRIX4 m = WEAPON_SpawnMatrix(*direction, origin);
  Moby* bee = MOBY_SpawnMoby(type, level < 3 ? EXPLOSIVE_BEE_SIG : EXPLOSIVE_BEE_UPGRADED_FORM, &m, 255);
  if (!bee) return nullptr;
  const VEC3 f = UnitOr(*direction);
  const VEC3 side = UnitOr(V3Cross(VEC3{0.0f, 1.0f, 0.0f}, f));
  const VEC3 up = V3Cross(f, side);
  bee->matrix.row[0] = VEC4{side.x, side.y, side.z, 0.0f};
  bee->matrix.row[1] = VEC4{up.x, up.y, up.z, 0.0f};
  bee->matrix.row[2] = VEC4{f.x, f.y, f.z, 0.0f};
  ScaleRows(bee, kStartScale);
  SetPos(bee, V3Add(*start, VEC3{0.0f, kSpawnLift, 0.0f}));
  ExplosiveBeePrivate* b = Priv(bee);
  b->owner = mine && mine->privateData ? *static_cast<Player**>(mine->privateData) : nullptr;
  b->goal = mine ? V3MulAdd(Pos(mine), UnitOr(WEAPON_Row(mine->matrix, 2)), kFirstGoal) : *start;
  b->turnSpring = VEC3{0.0f, 0.0f, 0.0f};
  b->swarm = swarm;
  b->slot = slot;
  b->level = level < 0 ? 0 : (level > 7 ? 7 : level);
  b->scale = kStartScale;
  b->hoverFrames = 0.0f;
  b->speed = kLaunchSpeed;
  b->alpha = 255.0f;
  b->trailOn = 0;
  b->target.kind = SWARM_TARGET_NONE;
  b->mode = 0;
  bee->unk70 = 0.0f;
  bee->state = BEE_SPAWNED;
  bee->colour = 0xFFFFFFFF;
  bee->flags |= 0x4000 | 0x400;
  return bee;
}

void ExplosiveBee_SetTargetMoby(Moby* bee, Moby* target, int32_t mode) {
  ExplosiveBeePrivate* b = Priv(bee);
  b->target.kind = SWARM_TARGET_MOBY;
  b->target.moby = target;
  b->mode = mode;
}

void ExplosiveBee_SetTargetPos(Moby* bee, const SwarmTarget* target, int32_t mode) {
  ExplosiveBeePrivate* b = Priv(bee);
  b->target = *target;
  b->mode = mode;
}

void ExplosiveBee_ClearTarget(Moby* bee) {
  ExplosiveBeePrivate* b = Priv(bee);
  b->target.kind = SWARM_TARGET_NONE;
  b->mode = 0;
}

bool ExplosiveBee_HasValidTarget(const Moby* bee) {
  const ExplosiveBeePrivate* b = Priv(bee);
  if (b->mode == 0) return false;
  if (b->target.kind == SWARM_TARGET_BOLT) return true;
  if (b->target.kind != SWARM_TARGET_MOBY) return false;
  const Moby* t = b->target.moby;
  return t && (t->flags & MOBY_FLAG_ACTIVE) && !(t->flags & (MOBY_FLAG_DYING | 0x8));
}

void ExplosiveBee_TakeTarget(Moby* bee) {
  const ExplosiveBeePrivate* b = Priv(bee);
  const bool valid = ExplosiveBee_HasValidTarget(bee);
  if (valid && b->mode == SWARM_MODE_ATTACK) bee->state = BEE_START_ATTACK;
  else if (valid && b->mode >= SWARM_MODE_FETCH) bee->state = BEE_START_FETCH;
  else BackToWander(bee);
}

int32_t ExplosiveBee_Init(Moby* bee) {
  ExplosiveBeePrivate* b = Priv(bee);
  std::memset(static_cast<void*>(b), 0, sizeof *b);
  b->ribbonA.emitter.classIndex = b->ribbonB.emitter.classIndex = PAR_RELEASED;
  if (s_ribbonClass >= 0) {
    FX_InitEmitter(&b->ribbonA, s_ribbonClass, &kWander);
    FX_InitEmitter(&b->ribbonB, s_ribbonClass, &kWander);
    const VEC3 at = Pos(bee), side = WEAPON_Row(bee->matrix, 0);
    AddRibbonPoint(&b->ribbonA, at, side);
    AddRibbonPoint(&b->ribbonB, at, side);
  }
  return MOBY_INIT_CREATED;
}

void ExplosiveBee_Destroy(Moby* bee) {
  ExplosiveBeePrivate* b = Priv(bee);
  if (b->ribbonA.emitter.classIndex != PAR_RELEASED) PAR_ReleaseEmitter(&b->ribbonA.emitter);
  if (b->ribbonB.emitter.classIndex != PAR_RELEASED) PAR_ReleaseEmitter(&b->ribbonB.emitter);
}

void ExplosiveBee_TypeLoad(MobyType*) {
  RETICLE_LoadTexture();
  s_ribbonClass = FX_RegisterClassRec36(16, FX_LevelTexture(63), 0, 0, 0, 0, 1);
  FX_InitEffectType(1);
  FX_InitEffectType(12);
  s_strikeSound = LOADER_FixupSound(kStrikeSound);
}

void ExplosiveBee_Update(Moby* bee, float) {
  ExplosiveBeePrivate* b = Priv(bee);
  const float margin = kMargin[b->level];
  if (b->scale < kSize[b->level]) b->scale += kGrowth;
  bee->unk70 += 1.0f;
  if (bee->unk70 >= kLifetime && bee->state != BEE_DISMISSED && bee->state != BEE_FADING) {
    bee->state = BEE_DISMISSED;
    if (b->swarm) SwarmManager_KillMember(b->swarm, b->slot);
  }
  const VEC3 home = b->swarm ? Pos(b->swarm) : b->goal;
  switch (bee->state) {
    case BEE_SPAWNED:
      bee->state = BEE_LAUNCH;
      break;
    case BEE_LAUNCH:
      ExplosiveBee_SteerToward(bee, &b->goal);
      [[fallthrough]];
    case BEE_START_WANDER:
      ExplosiveBee_RandomPointNear(&b->goal, &home, kWanderRadius);
      SetRibbons(bee, WanderRecord(b));
      b->speed = kNearSpeed;
      b->trailOn = 1;
      bee->state = BEE_WANDER;
      break;
    case BEE_WANDER: {
      if (b->target.kind != SWARM_TARGET_NONE) ExplosiveBee_TakeTarget(bee);
      const float d = ExplosiveBee_SteerToward(bee, &b->goal);
      b->speed = d <= 0.1f + 0.2f + margin ? kNearSpeed : kFarSpeed;
      if (d < 0.1f + margin) {
        if (Rand01() < kHoverChance) bee->state = BEE_START_HOVER;
        else ExplosiveBee_RandomPointNear(&b->goal, &home, kWanderRadius);
      }
      break;
    }
    case BEE_START_HOVER:
      SetRibbons(bee, WanderRecord(b));
      b->speed = kNearSpeed;
      b->trailOn = 1;
      bee->state = BEE_HOVER;
      break;
    case BEE_HOVER:
      if (b->target.kind != SWARM_TARGET_NONE) ExplosiveBee_TakeTarget(bee);
      b->hoverFrames += 1.0f;
      if (b->hoverFrames > kLongestHover || Rand01() < kLeaveChance) {
        b->hoverFrames = 0.0f;
        bee->state = BEE_START_WANDER;
      } else {
        bee->matrix.m[13] += 0.03f * std::sin(b->hoverFrames * 25.0f * 3.1415927f / 180.0f);
      }
      break;
    case BEE_START_FETCH:
      SetRibbons(bee, &kFetch);
      b->speed = kFetchSpeed;
      b->trailOn = 1;
      bee->state = BEE_FETCH;
      break;
    case BEE_FETCH: {
      if (!ExplosiveBee_HasValidTarget(bee)) {
        BackToWander(bee);
        break;
      }
      b->goal = TargetPoint(b);
      const float d = ExplosiveBee_SteerToward(bee, &b->goal);
      if (d < b->speed + kFetchReach) {
        if (b->target.kind == SWARM_TARGET_MOBY) {
          Moby* t = b->target.moby;
          if (t->type && t->type->name == kPowerupAmmo) PowerupAmmo_Launch(t, b->owner);
          else if (t->type && t->type->name == kPowerupHealth) PowerupHealth_Launch(t, b->owner);
        } else {
          BoltActor_ReleaseCarried(b->target.carrier);
          if (b->swarm) SwarmManager_ClearMember(b->swarm, b->slot);
        }
        BackToWander(bee);
        ExplosiveBee_RandomPointNear(&b->goal, &home, kWanderRadius);
      }
      break;
    }
    case BEE_START_ATTACK: {
      if (!ExplosiveBee_HasValidTarget(bee)) {
        BackToWander(bee);
        break;
      }
      VEC3 v = V3Sub(V3Add(Pos(bee), VEC3{0.0f, kWindUpLift, 0.0f}), TargetPosition(b));
      if (V3LenSq(v) >= kTiny) v = V3Scale(v, kWindUpDistance / std::sqrt(V3LenSq(v)));
      b->goal = V3Add(Pos(bee), v);
      Face(bee, TargetPosition(b));
      SetRibbons(bee, &kAttack);
      b->trailOn = 0;
      b->speed = kWindUpSpeed;
      bee->state = BEE_WIND_UP;
      [[fallthrough]];
    }
    case BEE_WIND_UP: {
      if (!ExplosiveBee_HasValidTarget(bee)) {
        BackToWander(bee);
        break;
      }
      b->speed -= kWindUpSlowing;
      const float d = ExplosiveBee_MoveToward(bee, &b->goal);
      if (d < b->speed + margin || b->speed <= 0.0f) {
        Face(bee, TargetPoint(b));
        b->speed = kDiveSpeed;
        bee->state = BEE_DIVE;
      }
      break;
    }
    case BEE_DIVE: {
      if (!ExplosiveBee_HasValidTarget(bee)) {
        BackToWander(bee);
        break;
      }
      b->goal = TargetPoint(b);
      const float d = ExplosiveBee_SteerToward(bee, &b->goal);
      if (d < b->speed + margin) {
        bee->state = BEE_STRIKE;
        b->trailOn = 0;
      } else {
        b->trailOn = 1;
      }
      break;
    }
    case BEE_STRIKE:
      Strike(bee);
      return;
    case BEE_DISMISSED:
      bee->flags |= MOBY_FLAG_FADE;
      bee->colour = 0xFFFFFFFF;
      b->swarm = nullptr;
      b->trailOn = 0;
      ExplosiveBee_RandomPointNear(&b->goal, &b->goal, kWanderRadius);
      bee->state = BEE_FADING;
      break;
    case BEE_FADING: {
      const float d = ExplosiveBee_SteerToward(bee, &b->goal);
      if (d < b->speed + margin) ExplosiveBee_RandomPointNear(&b->goal, &b->goal, kWanderRadius);
      if (b->alpha == 0.0f) {
        MOBY_DestroyMoby(bee, 1);
        return;
      }
      b->alpha = std::fmax(0.0f, b->alpha - kFadeStep);
      bee->colour = (bee->colour & 0x00FFFFFFu) | (uint32_t(b->alpha) << 24);
      break;
    }
    default:
      break;
  }
  if (b->trailOn) {
    const VEC3 at = Pos(bee);
    AddRibbonPoint(&b->ribbonA, at, WEAPON_Row(bee->matrix, 0));
    AddRibbonPoint(&b->ribbonB, at, WEAPON_Row(bee->matrix, 1));
  }
  if (Upgraded(b)) Sparks(bee, bee->state == BEE_DIVE);
}

const MobyClass ExplosiveBee_Class = {.name = "ExplosiveBee",
                                      .init = ExplosiveBee_Init,
                                      .destroy = ExplosiveBee_Destroy,
                                      .update = ExplosiveBee_Update,
                                      .privateSize = sizeof(ExplosiveBeePrivate),
                                      .typeLoad = ExplosiveBee_TypeLoad};
