/*
 * Drives the turret as a state machine: RESET refills the health and passes to DORMANT, an outside
 * call wakes the turret, and the later states lead into one another. SentryTurret01_SwitchState
 * holds the work done on entering a state and SentryTurret01_Update the work done on each step,
 * with FireStep handling FIRE. Two moby fields carry progress: unk46 counts the volleys of the
 * current cycle, while unk70 is the health that Damage lowers and also the timer of VENT. An
 * ordinary death takes two steps: Damage sets DESTROYED, then the post-pose hook, or Update when
 * there is no mixer, spawns the debris and destroys the moby. Init has to succeed first, because
 * the other functions use the links it resolves.
 */
#include "MOBYS/SentryTurret01/SentryTurret01.h"

#include <cmath>
#include <cstring>

#include "CORE/enemy_tier.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/hero_target.h"
#include "CORE/level_backup.h"
#include "EFFECTS/MobyGlow.h"
#include "EFFECTS/streaks.h"
#include "ENGINE/par.h"
#include "SHARED/maths.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/light.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/trigger.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/EnemyWave/EnemyWave.h"
#include "MOBYS/RobotShrapnel/RobotShrapnel.h"
#include "MOBYS/SentryTurret01Shot/SentryTurret01Shot.h"
#include "MOBYS/TieManipulator/TieManipulator.h"
#include "MOBYS/TorsoRocket/TorsoRocket.h"
#include "MOBYS/enemy_grid.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

constexpr const char* kPath = "MOBYS/SentryTurret01/SentryTurret01";
// The update ignores its dt and counts with this step, so the vent and the light pulse run in real
// seconds only at 30 updates a second.
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kBlend = 0.125f;
constexpr float kTurn = 0.01f;
// Counted in updates: 90 of them make 3 seconds at kFrame.
constexpr uint8_t kSleepFrames = 90;
constexpr uint16_t kGridExtra = 0x10;
constexpr uint16_t kOutOfQueries = 0x8;
constexpr uint32_t kLightColour = 0xFF0000FFu;
constexpr float kLightRadius = 50.0f;
// Animation times at which the volleys of one cycle start. They must rise, since FireStep waits
// for one entry before it looks at the next. FireStep also holds the lengths 5 and 2 as literals,
// so a table and its count change together.
const float kVolleysHead[5] = {0.1f, 0.266667f, 0.5f, 0.7f, 0.933333f};
const float kVolleysBare[2] = {0.2f, 0.733333f};
const VEC3 kMuzzles[2] = {{0.29f, 0.534f, 0.608f}, {-0.32f, 0.534f, 0.608f}};
const FX_GlowSpriteDesc kGlow = {1.0f, 2.0f, 0.25f, 0.3f, 0.1f, 0.05f, 0.005f, 0.005f, 30, 30, 27.0f, 30.0f,
                                 0.349066f, 2};
const Signature kDebrisForms[4] = {0x4CDA440Cu, 0xD5D315B6u, 0xA2D42520u, 0xA2D42520u};
// Pairs with kDebrisForms by index: the last two pieces share a form but go with joints 9 and 15.
const int32_t kDebrisJoints[4] = {4, 0, 9, 15};

enum : uint32_t { ANIM_WAKE = 0, ANIM_FIRE = 1, ANIM_HEAD_MOUNT = 2, ANIM_FIRE_HEAD = 3, ANIM_IDLE = 4 };

const float kShares[11] = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.05f};

// One pointer shared by all turrets and set by SentryTurret01_TypeLoad; while it is null, FireStep
// plays no alarm.
GDE_Sound* s_Alarm = nullptr;

SentryTurret01Pvars* Pv(Moby* m) { return static_cast<SentryTurret01Pvars*>(m->pvars); }
SentryTurret01State* St(Moby* m) { return static_cast<SentryTurret01State*>(m->privateData); }
VEC3 Hero() {
  VEC4 h;
  HERO_GetPosition(&h);
  return {h.x, h.y, h.z};
}
bool HeroInside(Moby* m) {
  const VEC3 h = Hero();
  return TRIGGER_IsPointInside(Pv(m)->detect, &h) != 0;
}
// Ids count from 0, so with two animations id 1 is present and id 2 is not. Anim then leaves the
// current pose running.
bool HasAnim(const Moby* m, uint32_t id) { return m->mixer && MOBY_GetAnimCount(m) > id; }
void Anim(Moby* m, uint32_t id) {
  if (HasAnim(m, id)) MOBY_BlendMobyAnim(m, id, 0, 1, kBlend, 0.0f);
}
// A missing mixer or no current animation counts as done, so a state that waits for its animation
// moves on instead of hanging.
bool AnimDone(Moby* m, uint8_t byTime) { return !m->mixer || MOBY_GetCurrentAnimId(m) < 0 || MOBY_IsAnimDone(m, byTime); }
// Without animations every volley time has passed at once.
float AnimTime(Moby* m) { return m->mixer ? MOBY_GetAnimTime(m) : 1.0f; }

float TableHealth() { return ENEMY_TierHealth(LEVEL_Number == 10 ? 0 : 1); }

// Unlinks first, so it may be called on a turret that is already linked, as when HEAD_MOUNT
// follows WAKE. The node must have been through ENEMYGRID_InitNode.
void Link(Moby* m) {
  SentryTurret01State* s = St(m);
  GRID_Unlink(&s->grid);
  ENEMYGRID_Link(&s->grid, m, kGridExtra);
  s->gridLinked = 1;
}
// gridLinked makes a second call do nothing: Damage unlinks a killed turret and Destroy unlinks it
// again.
void Unlink(Moby* m) {
  SentryTurret01State* s = St(m);
  if (s->gridLinked) GRID_Unlink(&s->grid);
  s->gridLinked = 0;
}

// Clearing the pointer lets FireStep start the alarm anew after a sleep, and lets Destroy call
// this again after Damage.
void StopAlarm(Moby* m) {
  SentryTurret01State* s = St(m);
  if (s->alarm) MOBY_StopSound(s->alarm);
  s->alarm = nullptr;
}

// Frees the glow sprites still alive: an ended sprite has already cleared its slot.
void FreeGlow(Moby* m) {
  SentryTurret01State* s = St(m);
  // Taken by reference so that the null below lands in the state; a copy would leave the freed
  // pointer there for the next call to free again.
  for (Sprite*& sprite : s->glow) {
    if (!sprite) continue;
    if (sprite == PAR_GlobalSprite()) PAR_ForgetGlobalSprite();
    else PAR_Free(sprite);
    sprite = nullptr;
  }
}

void Light(Moby* m, float radius) {
  const VEC3 at{m->matrix.m[12], m->matrix.m[13] + 1.0f, m->matrix.m[14]};
  LIGHT_AddDynamic(&at, kLightColour, radius);
}

// Runs a loop of about 30 updates rising, 6 holding at full radius and 30 falling. lightLevel is a
// brightness while rising and falling but a clock while holding, so each change of phase sets it
// anew. At level 0.5 the radius is 50 * 0.5 = 25.
void PulseLight(Moby* m) {
  SentryTurret01State* s = St(m);
  float radius = kLightRadius;
  switch (s->lightPhase) {
    case 0:
      s->lightLevel += kFrame;
      if (s->lightLevel <= 1.0f) {
        radius = kLightRadius * s->lightLevel;
      } else {
        s->lightLevel = 0.0f;
        s->lightPhase = 1;
      }
      break;
    case 1:
      s->lightLevel += kFrame;
      if (s->lightLevel >= 0.2f) {
        s->lightLevel = 1.0f;
        s->lightPhase = 2;
      }
      break;
    default:
      s->lightLevel -= kFrame;
      if (s->lightLevel < 0.0f) {
        s->lightPhase = 0;
        s->lightLevel = 0.0f;
        // Ends the fall on a tiny radius rather than the full default, which would flash for one
        // update.
        radius = 0.1f;
      } else {
        radius = kLightRadius * s->lightLevel;
      }
      break;
  }
  Light(m, radius);
}

void FireStep(Moby* m) {
  SentryTurret01Pvars* p = Pv(m);
  SentryTurret01State* s = St(m);
  // Update clears this flag on the door at its start and FireStep sets it again, so the door is
  // held only through updates spent in FIRE.
  if (p->door) p->door->flags |= MOBY_FLAG_OWNER_UPDATES;
  // The stored handle keeps a playing alarm from being started again on every update.
  if (LEVEL_Number == 6 && !s->alarm && s_Alarm)
    MOBY_PlaySound(m, s_Alarm, &s->alarm, 0, 0, 0, 0, 1, s_Alarm->volume, s_Alarm->nearDist, s_Alarm->farDist,
                   s_Alarm->pitch);
  if (p->usePointLights) PulseLight(m);
  const VEC3 hero = Hero();
  // Leaves out the height, so only the heading decides which way to turn.
  const VEC3 v{m->matrix.m[12] - hero.x, 0.0f, m->matrix.m[14] - hero.z};
  const VEC3 row2{m->matrix.m[8], m->matrix.m[9], m->matrix.m[10]};
  VEC3 turned;
  // The step is a fixed 0.01 radian, about 17 degrees a second at 30 updates. There is no dead
  // zone, so a turret already lined up keeps stepping from side to side.
  VEC_RotateY(&turned, &row2, MOTION_IsLeftOf(&row2, &v) ? -kTurn : kTurn);
  m->matrix.m[8] = turned.x, m->matrix.m[9] = turned.y, m->matrix.m[10] = turned.z;
  // Rebuilds row 0 as the horizontal perpendicular of the turned row 2, (z, 0, -x), so the two
  // stay at right angles.
  m->matrix.m[0] = turned.z, m->matrix.m[1] = 0.0f, m->matrix.m[2] = -turned.x;

  const float* times = s->hasHead ? kVolleysHead : kVolleysBare;
  const uint8_t count = s->hasHead ? 5 : 2;
  // At most one volley leaves per update. Without a head, unk46 = 1 means the first volley is out
  // and the next waits for 0.733333; at 2 the cycle only waits for its animation to end.
  if (m->unk46 < count) {
    if (AnimTime(m) >= times[m->unk46]) {
      SentryTurret01_Fire(m);
      m->unk46 += 1;
    }
    return;
  }
  if (!AnimDone(m, 1)) return;
  if (HeroInside(m)) {
    // secondCycle is 0 in the first cycle after entering FIRE and 1 from then on, so a turret with
    // a head vents at the end of its second cycle. Entering FIRE again clears it.
    if (s->hasHead && s->secondCycle) {
      SentryTurret01_SwitchState(m, SENTRY_TURRET01_VENT);
    } else {
      // Starts the next cycle without a new blend: the firing animation carries on and only the
      // volley count goes back.
      m->unk46 = 0;
      s->secondCycle = 1;
    }
  } else {
    SentryTurret01_SwitchState(m, SENTRY_TURRET01_IDLE);
  }
}

}  // namespace

const NavigateParams SentryTurret01_MedicParams = {{0.02f, 0.2f, 1000.0f}, {0.1f, 0.5f, 1000.0f}, 0.0666667f, 0, 0,
                                                   0, 0};

// The pvars string spells out the field layout of SentryTurret01Pvars, so the two have to change
// together.
const MobyClass SentryTurret01_Class = {
    "SentryTurret01", SentryTurret01_Init, SentryTurret01_Destroy, SentryTurret01_Update, SentryTurret01_Damage,
    "MobyLink enemyController; TriggerLink detect; MobyLink enemyWave; MobyLink door; Toggle usePointLights; u8 "
    "pad[15];",
    sizeof(SentryTurret01Pvars), sizeof(SentryTurret01State), SentryTurret01_GetAreaBox, nullptr, nullptr, nullptr,
    SentryTurret01_TypeLoad, kShares, kShares, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr};

// Returns MOBY_INIT_FAILED when there is no enemy controller or no detect volume, since later code
// uses both without a null check. The wave and the door are optional.
int32_t SentryTurret01_Init(Moby* m) {
  SentryTurret01Pvars* p = Pv(m);
  SentryTurret01State* s = St(m);
  std::memset(s, 0, sizeof *s);
  ENEMYGRID_InitNode(&s->grid, m);
  // Has to follow the memset: 0 is a valid slot, and Destroy would otherwise remove a member that
  // never joined.
  s->slot = ENEMYCTL_NO_SLOT;
  if (m->mixer) m->mixer->postPoseHook = SentryTurret01_PostPoseHook;
  m->flags |= 0x1000;
  // Only an enemy controller is written through as one.
  MOBY_FixMobyLink(&p->enemyController);
  p->enemyController = EnemyController_Resolve(p->enemyController);
  if (!p->enemyController) {
    ERR_SetContext(ERR_WARNING, "SentryTurret01_Init", kPath, __LINE__, "");
    ERR_Report("SecurityTurret01 \"%s\" has no enemy controller, and cannot be created.", BOG_SignatureName(m->uid));
    return MOBY_INIT_FAILED;
  }
  MOBY_FixTriggerLink(&p->detect);
  if (!p->detect) {
    ERR_SetContext(ERR_WARNING, "SentryTurret01_Init", kPath, __LINE__, "");
    ERR_Report("SecurityTurret01 \"%s\" has no detect area, and cannot be created.", BOG_SignatureName(m->uid));
    return MOBY_INIT_FAILED;
  }
  if (p->enemyWave) {
    EnemyWave_Setup(m, &p->enemyWave, SentryTurret01_WaveStart);
    m->flags &= ~uint32_t(MOBY_FLAG_HIDDEN | MOBY_FLAG_OWNER_UPDATES);
  }
  MOBY_FixMobyLink(&p->door);
  m->updateDistance = 32;
  m->drawDistance = 32;
  m->unk46 = 0;
  m->shadow = uint8_t((m->shadow & 0xF0) | MOBY_SHADOW_PROJECTED);
  s->lightPhase = 1;
  return MOBY_INIT_CREATED;
}

// Acts only in DORMANT, so a call before the first update, while the state is still RESET, is
// dropped, and so is one on a turret already awake.
void SentryTurret01_WaveStart(Moby* m) {
  if (m->state == SENTRY_TURRET01_DORMANT) SentryTurret01_SwitchState(m, SENTRY_TURRET01_WAKE);
}

void SentryTurret01_HeadMounted(Moby* m) { SentryTurret01_SwitchState(m, SENTRY_TURRET01_HEAD_MOUNT); }

const NavigateParams* SentryTurret01_MedicApproach(Moby* m, VEC2* side) {
  St(m)->medicShield = 1;
  *side = {-m->matrix.m[0], -m->matrix.m[2]};
  return &SentryTurret01_MedicParams;
}

void SentryTurret01_MedicDone(Moby* m) {
  if (m->state == SENTRY_TURRET01_DORMANT) return;
  St(m)->medicShield = 0;
  m->flags &= ~uint32_t(0x400);
  if ((m->flags & MOBY_FLAG_ACTIVE) && !(m->flags & MOBY_FLAG_DYING)) Link(m);
}

// Gives a box without extent, with min and max on the bounds centre, or 0 when there is no centre.
int32_t SentryTurret01_GetAreaBox(VEC3* min, VEC3* max, Moby* m) {
  if (!MOBY_GetBoundsCenter(min, m)) return 0;
  *max = *min;
  return 1;
}

void SentryTurret01_TypeLoad(MobyType*) { s_Alarm = LOADER_FixupSound(SENTRYTURRET_ALARM_SOUND); }

// Copes with a turret that never woke: slot is then ENEMYCTL_NO_SLOT and the controller is left
// alone. The door is released here because no further update will do it.
void SentryTurret01_Destroy(Moby* m) {
  SentryTurret01Pvars* p = Pv(m);
  SentryTurret01State* s = St(m);
  if (p->enemyController && s->slot != ENEMYCTL_NO_SLOT) EnemyController_Remove(p->enemyController, &s->slot);
  Unlink(m);
  if (s->head) MOBY_DestroyMoby(s->head, 1);
  s->head = nullptr;
  StopAlarm(m);
  if (p->door) p->door->flags &= ~uint32_t(MOBY_FLAG_OWNER_UPDATES);
  FreeGlow(m);
  LEVEL_SetMobyGone(m);
}

void SentryTurret01_MarkOutOfQueries(Moby* m, bool out) {
  GridHandle& h = St(m)->grid.handle;
  h.index = uint16_t(out ? (h.index | kOutOfQueries) : (h.index & ~kOutOfQueries));
}

// Does the entry work and then stores the state. States without a case, such as RESET, are just
// stored and do their work in the next Update.
void SentryTurret01_SwitchState(Moby* m, uint8_t state) {
  SentryTurret01Pvars* p = Pv(m);
  SentryTurret01State* s = St(m);
  switch (state) {
    case SENTRY_TURRET01_WAKE:
      s->slot = EnemyController_Add(p->enemyController, m, nullptr, 1.0f, 1.5f);
      EnemyController_SetMemberFlag(p->enemyController, s->slot, 2, 1);
      m->flags &= ~uint32_t(MOBY_FLAG_NO_ANIMATION | 0x400);
      Link(m);
      break;
    case SENTRY_TURRET01_FIRE:
      Anim(m, s->hasHead ? ANIM_FIRE_HEAD : ANIM_FIRE);
      m->unk46 = 0;
      s->secondCycle = 0;
      break;
    case SENTRY_TURRET01_VENT:
      // From here unk70 counts the vent's time from 0. It is also the value Damage subtracts from,
      // so a hit during the vent is measured against the time counted so far.
      m->unk70 = 0.0f;
      m->flags |= MOBY_FLAG_NO_ANIMATION;
      for (int i = 0; i < 2; ++i) {
        VEC3 at;
        MTX_TransformPoint(&at, &m->matrix, &kMuzzles[i]);
        // Each muzzle fills two neighbouring slots: 0 and 1 for the first, 2 and 3 for the second.
        FX_SpawnGlowSprites(&s->glow[2 * i], &kGlow, &at);
      }
      break;
    case SENTRY_TURRET01_HEAD_MOUNT: {
      m->flags &= ~uint32_t(MOBY_FLAG_NO_ANIMATION);
      Anim(m, ANIM_HEAD_MOUNT);
      Link(m);
      MATRIX4 at = m->matrix;
      at.m[13] += 0.75f;
      MobyType* type = DEBRIS_FindLevelType("GenericTieForm");
      Moby* head = type ? MOBY_SpawnMoby(type, SENTRYTURRET_HEAD_FORM, &at, 255) : nullptr;
      if (!head) {
        SentryTurret01_SwitchState(m, SENTRY_TURRET01_FIRE);
        ERR_SetContext(ERR_WARNING, "SwitchState", kPath, __LINE__, "");
        ERR_Report("Failed to create head for sentry turret!");
        // The nested call has already stored FIRE; falling through would overwrite it with
        // HEAD_MOUNT.
        return;
      }
      // Set only once the head exists, because it selects the five-volley table, allows venting
      // and keeps the turret from going back to sleep.
      s->hasHead = 1;
      s->head = head;
      break;
    }
    case SENTRY_TURRET01_IDLE:
      m->flags &= ~uint32_t(MOBY_FLAG_NO_ANIMATION);
      Anim(m, ANIM_IDLE);
      break;
    default: break;
  }
  m->state = state;
}

void SentryTurret01_Update(Moby* m, float) {
  SentryTurret01Pvars* p = Pv(m);
  SentryTurret01State* s = St(m);
  if (p->door) p->door->flags &= ~uint32_t(MOBY_FLAG_OWNER_UPDATES);
  switch (m->state) {
    case SENTRY_TURRET01_RESET:
      // Holds the first frame of the wake animation as the sleeping pose: it is snapped into place
      // and then stopped by the flag below.
      if (HasAnim(m, ANIM_WAKE)) MOBY_SnapMobyAnim(m, ANIM_WAKE, 0.0f);
      m->flags |= MOBY_FLAG_NO_ANIMATION | 0x400;
      m->state = SENTRY_TURRET01_DORMANT;
      // A turret that went back to sleep also passes here, so it wakes with full health.
      m->unk70 = TableHealth();
      s->framesOutside = 0;
      if (MobyForm* form = MOBY_GetForm(m)) form->aimHeight = 0.3f;
      break;
    case SENTRY_TURRET01_WAKE:
      if (p->usePointLights) Light(m, kLightRadius);
      if (AnimDone(m, 0)) SentryTurret01_SwitchState(m, SENTRY_TURRET01_FIRE);
      break;
    case SENTRY_TURRET01_FIRE: FireStep(m); break;
    case SENTRY_TURRET01_VENT:
      m->unk70 += kFrame;
      if (m->unk70 >= GS_AssistDelayScale()) {
        SentryTurret01_SwitchState(m, SENTRY_TURRET01_FIRE);
        // Entering FIRE does not clear this flag, so without this line the firing animation would
        // stand still after a vent.
        m->flags &= ~uint32_t(MOBY_FLAG_NO_ANIMATION);
        FreeGlow(m);
      }
      break;
    case SENTRY_TURRET01_HEAD_MOUNT:
      if (AnimDone(m, 0)) SentryTurret01_SwitchState(m, SENTRY_TURRET01_FIRE);
      break;
    case SENTRY_TURRET01_IDLE:
      if (HeroInside(m)) SentryTurret01_SwitchState(m, SENTRY_TURRET01_FIRE);
      break;
    case SENTRY_TURRET01_DESTROYED:
      // Without a pose there is no post-pose hook to break the turret up: the update does it.
      if (!m->mixer) SentryTurret01_PostPoseHook(m);
      return;
    default: break;
  }
  // Sleep applies to the awake states from FIRE to IDLE, and not to a turret with a head or a
  // wave. One update with the hero inside sets the count back to 0.
  if (m->state >= SENTRY_TURRET01_FIRE && m->state < SENTRY_TURRET01_DESTROYED && !s->hasHead && !p->enemyWave) {
    s->framesOutside = HeroInside(m) ? 0 : uint8_t(s->framesOutside + 1);
    if (s->framesOutside >= kSleepFrames) {
      StopAlarm(m);
      Unlink(m);
      SentryTurret01_SwitchState(m, SENTRY_TURRET01_RESET);
    }
  }
}

// Aims with the turret's own heading and the hero's height, so shots go where the gun points even
// while it still lags behind the hero.
void SentryTurret01_Fire(Moby* m) {
  const VEC3 hero = Hero();
  const float dx = hero.x - m->matrix.m[12], dz = hero.z - m->matrix.m[14];
  const float h = std::sqrt(dx * dx + dz * dz);
  // Stretching the heading to the hero's horizontal distance gives the right slope. Facing (0, 0,
  // 1) with the hero 4 away and 3 lower gives (0, -3, 4), which normalises to (0, -0.6, 0.8).
  VEC3 a{m->matrix.m[8] * h, hero.y - m->matrix.m[13], m->matrix.m[10] * h};
  const float sq = a.x * a.x + a.y * a.y + a.z * a.z;
  // Leaves a nearly zero vector as it is instead of dividing by its length.
  if (sq >= 0x1p-22f) {
    const float len = std::sqrt(sq);
    a = {a.x / len, a.y / len, a.z / len};
  }
  // The shot keeps the aim's vertical part: it flies at the hero's height at full speed.
  MATRIX4 frame{};
  frame.m[8] = a.x, frame.m[9] = a.y, frame.m[10] = a.z;
  VEC3 r0{a.z, 0.0f, -a.x};
  const float l0 = r0.x * r0.x + r0.z * r0.z;
  if (l0 >= 0x1p-22f) {
    const float l = std::sqrt(l0);
    r0 = {r0.x / l, 0.0f, r0.z / l};
  }
  frame.m[0] = r0.x, frame.m[1] = r0.y, frame.m[2] = r0.z;
  // Row 1 is the cross product of rows 2 and 0; for the aim (0, -0.6, 0.8) and row 0 (1, 0, 0) it
  // is (0, 0.8, 0.6).
  frame.m[4] = a.y * r0.z - a.z * r0.y, frame.m[5] = a.z * r0.x - a.x * r0.z, frame.m[6] = a.x * r0.y - a.y * r0.x;
  frame.m[15] = 1.0f;
  // Both shots share one set of axes and differ only in position, so they fly parallel.
  for (const VEC3& muzzle : kMuzzles) {
    VEC3 at;
    MTX_TransformPoint(&at, &m->matrix, &muzzle);
    frame.m[12] = at.x, frame.m[13] = at.y, frame.m[14] = at.z;
    SentryTurret01Shot_Spawn(&frame, m, Pv(m)->enemyController);
  }
}

// Returns 1 when the hit costs no health, 2 when the turret survives it and 3 when it is
// destroyed. With 32 health, a hit of 31 returns 2 and a further hit of 1 returns 3, as exactly 0
// is dead.
int32_t SentryTurret01_Damage(Moby* m, int32_t kind, int32_t, const VEC4*, const VEC4*, Moby*, float amount) {
  SentryTurret01Pvars* p = Pv(m);
  SentryTurret01State* s = St(m);
  // Kinds 6 and 7 come before the sleep and shield check, so they act on a sleeping turret too.
  // They then go on below, where their amount counts like that of any other hit.
  if (kind == 6 && m->unk70 > 0.0f) MOTION_SetCollFlag(m, 1, p->enemyController, s->slot);
  else if (kind == 7) MOTION_SetCollFlag(m, 0, p->enemyController, s->slot);
  else if (kind == 10) {
    MOBY_DestroyMoby(m, 1);
    return 3;
  }
  if (m->state <= SENTRY_TURRET01_DORMANT || s->medicShield) return 1;
  m->unk70 -= amount;
  GLOW_AddPreset(m, 0xFF0000FFu, 1, 0);
  if (m->unk70 > 0.0f) return 2;
  MOTION_SetCollFlag(m, 0, p->enemyController, s->slot);
  // Kind 11 kills without debris, because it skips the DESTROYED state that the post-pose hook
  // looks for.
  if (kind == 11) {
    MOBY_DestroyMoby(m, 1);
    return 3;
  }
  Unlink(m);
  StopAlarm(m);
  m->state = SENTRY_TURRET01_DESTROYED;
  return 3;
}

// The debris is spawned before the moby is destroyed, since it is built from the turret itself.
void SentryTurret01_PostPoseHook(Moby* m) {
  SentryTurret01State* s = St(m);
  if (m->state == SENTRY_TURRET01_DESTROYED) {
    RobotShrapnel_Spawn(m, 4, kDebrisForms, kDebrisJoints, 0, &TorsoDebris_Params, &TorsoDebris_Burst,
                        &TorsoDebris_Trail, &TorsoDebris_Physics);
    MOBY_DestroyMoby(m, 1);
    return;
  }
  // hasHead is tested as well because head can also hold a robot head that has merely reserved the
  // turret, which must not be moved.
  if (s->head && s->hasHead && m->mixer) {
    MATRIX4 j;
    MOBY_GetJointMatrix(m, &j, 6);
    MATRIX4 cycled = j;
    // Moves each joint axis up one row, with the first going last. Such a cyclic shift keeps the
    // handedness, and the position in m[12] to m[14] stays as it was.
    for (int c = 0; c < 3; ++c) {
      cycled.m[0 + c] = j.m[4 + c];
      cycled.m[4 + c] = j.m[8 + c];
      cycled.m[8 + c] = j.m[0 + c];
    }
    MTX_Mul(&s->head->matrix, &cycled, &m->matrix);
  }
}
