/*
 * Runs an enemy torso that guards or patrols, notices the hero, strafes around him firing rockets
 * and goes home when he is lost. Init resolves the links and hands the placed state to EnterState,
 * which does the one-time work of a state; Update then runs that state and picks the next. The
 * INIT states last one update and record the home spot. In a fight, movement (unk46 and unk70) and
 * firing (firePhase) advance side by side, and the pose hooks turn the aim joint and supply the
 * launcher position. Damage leads to flinching or dying, and the post-pose hook breaks the dying
 * torso up.
 */
#include "MOBYS/HeavyTorso01/HeavyTorso01.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/enemy_tier.h"
#include "CORE/hero_target.h"
#include "CORE/level_backup.h"
#include "EFFECTS/transient.h"
#include "SHARED/maths.h"
#include "ENGINE/animation.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/trigger.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/EnemyWave/EnemyWave.h"
#include "MOBYS/TorsoRocket/TorsoRocket.h"
#include "MOBYS/enemy_grid.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"
#include "SHARED/quat.h"
#include "SHARED/rotation.h"

namespace {

constexpr const char* kPath = "MOBYS/HeavyTorso01/HeavyTorso01";
// The pause, launcher and cool-down timers step by this on each call, so they hold true at 30
// updates a second; only sinceFlinch uses the real dt.
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kBlend = 0.125f;
constexpr float kAttackRadius = 0.75f, kIdleRadius = 1.0f;
// Seconds between flinches. sinceFlinch starts at 0, so a new torso cannot flinch during its first
// 3.5 seconds either.
constexpr float kFlinchGap = 3.5f;
// A strafe point lies 5 to 8 units to the side of the centre.
constexpr float kStrafeMin = 5.0f, kStrafeRange = 3.0f;
constexpr float kStrafeBlocked = 6.5f;  // a hit nearer than the farthest strafe fails the side
constexpr float kStrafePullBack = 1.5f;
constexpr float kFireTime = 0.2f;
constexpr float kCoolDown = 1.5f;
constexpr float kLineOfFire = 3.0f;
constexpr float kAimFacing = 0.95f;
// Cosine of the angle to the home direction: 0.96 accepts about 16 degrees off.
constexpr float kHomeFacing = 0.96f;
constexpr float kNavDrop = 0.2f;
constexpr uint16_t kGridExtra = 0x1010;
// Set in the torso's grid handle while it casts its own lines, so that they do not hit the torso
// itself.
constexpr uint16_t kOutOfQueries = 0x8;
constexpr uint16_t kLosMask = 0x828;
constexpr int32_t kTier = 2;
constexpr int32_t kLauncherJoint = 42;
constexpr uint8_t kAimJoint = 6;
// Without a launcher animation the raise lasts this long.
constexpr float kLauncherLength = 0.6f;

enum : uint32_t {
  ANIM_STAND = 0, ANIM_ALERT = 2, ANIM_AIM = 3, ANIM_LAUNCHER = 4, ANIM_FLINCH = 5, ANIM_HEADLESS = 6, ANIM_RUN = 7,
  ANIM_WALK = 8,
};
// The phases run in this order and wrap from cooling back to ready; leaving the fight while
// raising or recovering also goes back to ready.
enum : uint8_t { FIRE_READY = 0, FIRE_RAISING = 1, FIRE_RECOVERING = 2, FIRE_COOLING = 3 };

const float kBoltShares[11] = {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.15f, 0.4f, 0.4f};
const float kExperience[11] = {0.35f, 0.35f, 0.35f, 0.35f, 0.35f, 0.35f, 0.4f, 0.35f, 0.15f, 0.35f, 0.35f};

HeavyTorso01Pvars* Pv(Moby* m) { return static_cast<HeavyTorso01Pvars*>(m->pvars); }
HeavyTorso01State* St(Moby* m) { return static_cast<HeavyTorso01State*>(m->privateData); }
const BogCurve* Curve(CurveLink link) { return static_cast<const BogCurve*>(link); }
// Scaled for a RAND_MAX of 2^31 - 1. The largest values round up in float, so 1.0 itself can come
// out.
float Random01() { return float(std::rand()) * 0x1p-31f; }
VEC3 Pos(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC3 Hero() {
  VEC4 h;
  HERO_GetPosition(&h);
  return {h.x, h.y, h.z};
}
// Ids are indices, so a form with 4 animations has 0 to 3. Without a mixer there are none.
bool HasAnim(const Moby* m, uint32_t id) { return m->mixer && MOBY_GetAnimCount(m) > id; }
// When the form lacks the animation, whatever is playing carries on.
void Anim(Moby* m, uint32_t id) {
  if (HasAnim(m, id)) MOBY_BlendMobyAnim(m, id, 0, 1, kBlend, 0.0f);
}
// An animation this form lacks counts as played out.
bool AnimDone(Moby* m) { return !m->mixer || MOBY_GetCurrentAnimId(m) < 0 || MOBY_IsAnimDone(m, 1); }

void Warn(const char* function, int line, const char* format, Moby* m) {
  ERR_SetContext(ERR_WARNING, function, kPath, line, "");
  ERR_Report(format, BOG_SignatureName(m->uid));
}

// Unlinks first so that the node is never in the grid twice, then links it afresh after the torso
// has moved.
void Relink(Moby* m) {
  GridNode* node = &St(m)->grid;
  GRID_Unlink(node);
  ENEMYGRID_Link(node, m, kGridExtra);
}
// Touches this one bit and keeps the others. Each call with true needs a matching call with false,
// or the torso stays out of later queries.
void MarkOut(Moby* m, bool out) { HeavyTorso01_SetFlags(m, uint16_t(~kOutOfQueries), out ? kOutOfQueries : 0); }

// UpdateReturn runs back to this spot and turns to this heading; height is not kept.
void SetHome(Moby* m) {
  HeavyTorso01State* s = St(m);
  s->homeX = m->matrix.m[12];
  s->homeZ = m->matrix.m[14];
  s->homeDirX = m->matrix.m[8];
  s->homeDirZ = m->matrix.m[10];
}

// Puts the torso on the curve's first point facing along its first segment.
void PlaceOnCurve(Moby* m, const BogCurve* c) {
  const VEC4& p0 = c->points[0];
  // A curve with a single point uses it twice, which gives length 0 below: the torso is moved but
  // keeps its facing.
  const VEC4& p1 = c->points[c->pointCount > 1 ? 1 : 0];
  m->matrix.m[12] = p0.x;
  m->matrix.m[14] = p0.z;
  float fx = p1.x - p0.x, fz = p1.z - p0.z;
  const float len = std::sqrt(fx * fx + fz * fz);
  if (len <= 0.0f) return;
  fx /= len;
  fz /= len;
  m->matrix.m[8] = fx, m->matrix.m[9] = 0.0f, m->matrix.m[10] = fz;
  // The first axis is the heading turned a quarter in the ground plane: heading (0, 1) in x and z
  // gives (1, 0, 0). With the level up axis it removes any tilt.
  m->matrix.m[0] = fz, m->matrix.m[1] = 0.0f, m->matrix.m[2] = -fx;
  m->matrix.m[4] = 0.0f, m->matrix.m[5] = 1.0f, m->matrix.m[6] = 0.0f;
}

uint8_t HomeState(Moby* m) { return Pv(m)->patrolPath ? HEAVY_TORSO01_PATROL : HEAVY_TORSO01_GUARD; }

// Init, the wave callback and the activate state all join through here; the slot kept is the one
// later given back to the controller.
void Join(Moby* m) {
  HeavyTorso01Pvars* p = Pv(m);
  St(m)->slot = EnemyController_Add(p->controller, m, &p->nav, kAttackRadius, kIdleRadius);
}

// Line test from a point toward the candidate: the distance to the first hit, or -1.
float LineHit(const VEC3& from, const VEC3& to) {
  VEC3 d{to.x - from.x, to.y - from.y, to.z - from.z};
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // No distance means no direction to test, and counts as no hit.
  if (len <= 0.0f) return -1.0f;
  d = {d.x / len, d.y / len, d.z / len};
  // Goes in as the longest distance to test and comes back as the distance to the hit.
  float t = len;
  CollisionResult r{};
  return COLL_LosQuery(&t, &r, &from, &d, kLosMask, 0, 0, len) ? t : -1.0f;
}

// One side of a strafe: 1 with the candidate (pulled back from a far hit), 0 when blocked.
int32_t TrySide(Moby* m, const VEC3& centre, float sx, float sz, VEC3* candidate) {
  // The side vector may have any length; only its direction is used.
  const float len = std::sqrt(sx * sx + sz * sz);
  if (len <= 0.0f) return 0;
  const float dist = kStrafeMin + Random01() * kStrafeRange;
  VEC3 c{centre.x + sx / len * dist, centre.y, centre.z + sz / len * dist};
  const VEC3 from{m->matrix.m[12], m->matrix.m[13] + 0.5f, m->matrix.m[14]};
  // The lines end 0.5 above the candidate, as they start: one ending on the ground there would
  // meet the ground itself and block every side.
  MarkOut(m, true);
  const float hit = LineHit(from, {c.x, c.y + 0.5f, c.z});
  if (hit >= 0.0f && hit < kStrafeBlocked) {
    // The mark has to come off on each way out after the first line test.
    MarkOut(m, false);
    return 0;
  }
  // A farther hit shortens the move so that it stops 1.5 short of the obstacle. With a hit at 7 on
  // a line of 10, keep is 5.5 / 10 and the point moves to 55% of the way. The hit is at least 6.5
  // here, so keep stays positive.
  if (hit >= 0.0f) {
    VEC3 d{c.x - from.x, c.y + 0.5f - from.y, c.z - from.z};
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float keep = (hit - kStrafePullBack) / l;
    c = {from.x + d.x * keep, c.y, from.z + d.z * keep};
  }
  const VEC3 hero = Hero();
  const VEC3 eye{hero.x, hero.y + 0.5f, hero.z};
  // The second line starts at the hero, so a point he has no clear line to is refused as well.
  const bool heroBlocked = LineHit(eye, {c.x, c.y + 0.5f, c.z}) >= 0.0f;
  MarkOut(m, false);
  if (heroBlocked) return 0;
  *candidate = c;
  return 1;
}

}  // namespace
// Declared outside the unnamed namespaces because its definition is outside them too; inside, this
// would declare a different function.
bool EnterState(Moby* m, uint8_t state);
namespace {

// The state must be saved before the switch overwrites it, since Update goes back to it when the
// flinch has played out. Going back enters that state anew, so an interrupted fight picks a new
// strafe point.
void Flinch(Moby* m) {
  HeavyTorso01State* s = St(m);
  s->stateBeforeFlinch = m->state;
  HeavyTorso01_SwitchState(m, HEAVY_TORSO01_FLINCH);
  s->sinceFlinch = 0.0f;
}

// unk46 is 1 while running to a strafe point and 0 while standing; unk70 then counts down the
// seconds left to stand. Firing goes on in both cases.
void UpdateFight(Moby* m) {
  HeavyTorso01Pvars* p = Pv(m);
  if (m->unk46 == 1) {
    Navigate_Move(&p->nav, m, &HeavyTorso01_Run, 0, kNavDrop);
    // nav.target is a ground-plane pair, so its y holds the world z.
    const float dx = p->nav.target.x - m->matrix.m[12], dz = p->nav.target.y - m->matrix.m[14];
    // Within one unit counts as arrived, and a pause of 1 to 1.5 seconds follows.
    if (dx * dx + dz * dz <= 1.0f) {
      m->unk46 = 0;
      m->unk70 = 1.0f + Random01() * 0.5f;
    }
  } else {
    m->unk70 -= kFrame;
    if (m->unk70 <= 0.0f) {
      // When both sides are blocked the torso stands for another pause rather than testing lines
      // again every update.
      if (HeavyTorso01_PickStrafePoint(m, HEAVYTORSO_SIDE_ANY)) {
        m->unk46 = 1;
        if (m->mixer && MOBY_GetCurrentAnimId(m) == int32_t(ANIM_AIM)) Anim(m, ANIM_RUN);
      } else {
        m->unk70 = 1.0f + Random01() * 0.5f;
      }
      // The update that ends a pause skips the fire cycle, whether or not a point was found.
      return;
    }
    const float facing =
        MOTION_TurnTowardHero(m, &p->nav.turn[0], &p->nav.turn[1], &HeavyTorso01_Run.turnSpring);
    if (facing >= kAimFacing && m->mixer && MOBY_GetCurrentAnimId(m) != int32_t(ANIM_AIM)) Anim(m, ANIM_AIM);
  }
  HeavyTorso01_FireCycle(m);
}

// Works in three steps held in unk46: 0 waits, 1 runs home, 2 turns to the home heading. The
// return state sets unk70 to 0 on entry, so the wait ends on the first update.
void UpdateReturn(Moby* m) {
  HeavyTorso01Pvars* p = Pv(m);
  HeavyTorso01State* s = St(m);
  if (m->unk46 == 0) {
    m->unk70 -= kFrame;
    if (m->unk70 <= 0.0f) {
      m->unk46 = 1;
      Anim(m, ANIM_RUN);
      p->nav.target = {s->homeX, s->homeZ};
    }
  } else if (m->unk46 == 1) {
    if (Navigate_Move(&p->nav, m, &HeavyTorso01_Run, 0, kNavDrop) == NAV_ARRIVED) {
      m->unk46 = 2;
      Anim(m, ANIM_WALK);
    }
  } else {
    const VEC3 dir{s->homeDirX, 0.0f, s->homeDirZ};
    MOTION_TurnFacing(m, &p->nav.turn[0], &p->nav.turn[1], &dir, &HeavyTorso01_Walk.turnSpring);
    // The dot product reaches the limit when the heading is nearly right, and the torso goes back
    // to guarding or patrolling.
    if (m->matrix.m[8] * dir.x + m->matrix.m[10] * dir.z >= kHomeFacing) HeavyTorso01_SwitchState(m, s->homeState);
  }
}

}  // namespace

const NavigateParams HeavyTorso01_Walk = {{0.02f, 0.2f, 1000.0f}, {0.2f, 0.2f, 1000.0f}, 0.0666667f, 0, 0, 0, 0};
const NavigateParams HeavyTorso01_Run = {{0.02f, 0.2f, 1000.0f}, {0.1f, 0.5f, 1000.0f}, 0.0833333f, 0, 0, 0, 0};

const MobyClass HeavyTorso01_Class = {
    "HeavyTorso01", HeavyTorso01_Init, HeavyTorso01_Destroy, HeavyTorso01_Update, HeavyTorso01_Damage,
    "Navigate nav; MobyLink controller; TriggerLink detect; f32 alertRadius; CurveLink enterPath; CurveLink "
    "patrolPath; TriggerLink enterTrigger; MobyLink enemyWave; TriggerLink autoDetectArea; TriggerLink wanderArea; "
    "Toggle waitForInteraction; Toggle runEnter; u8 pad[14];",
    sizeof(HeavyTorso01Pvars), sizeof(HeavyTorso01State), HeavyTorso01_GetAreaBox, nullptr, HeavyTorso01_Moved,
    nullptr, nullptr, kBoltShares, kExperience, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr};

int32_t HeavyTorso01_Init(Moby* m) {
  HeavyTorso01Pvars* p = Pv(m);
  HeavyTorso01State* s = St(m);
  m->shadow = uint8_t((m->shadow & 0xF0) | MOBY_SHADOW_PROJECTED);
  std::memset(s, 0, sizeof *s);
  ENEMYGRID_InitNode(&s->grid, m);
  // Set before EnemyWave_Setup, whose callback may join the controller; the test further down uses
  // this value to tell whether that happened.
  s->slot = ENEMYCTL_NO_SLOT;
  m->flags |= 0x1000;
  MOBY_FixTriggerLink(&p->detect);
  if (!p->detect) {
    Warn("HeavyTorso01_Init", __LINE__, "Unable to create HeavyTorso01 \"%s\", this moby has no detect area.", m);
    return MOBY_INIT_FAILED;
  }
  MOBY_FixTriggerLink(&p->autoDetectArea);
  Navigate_Init(&p->nav, m);
  // The controller is resolved for its class before anything can add the torso to it (a wave
  // link naming no wave releases the torso at once).
  MOBY_FixMobyLink(&p->controller);
  p->controller = EnemyController_Resolve(p->controller);
  if (!p->controller) {
    Warn("HeavyTorso01_Init", __LINE__, "Unable to create HeavyTorso01 \"%s\", this moby has no enemy controller", m);
    return MOBY_INIT_FAILED;
  }
  const bool held = EnemyWave_Setup(m, &p->enemyWave, HeavyTorso01_JoinController) == 1;
  // A torso held by its wave stays hidden and does not join yet; HeavyTorso01_JoinController does
  // both when the wave lets it go.
  if (held) m->flags |= MOBY_FLAG_OWNER_UPDATES | MOBY_FLAG_HIDDEN;
  // A headless torso takes no slot until a head is mounted and the activate state joins it.
  if (!held && m->state != HEAVY_TORSO01_INIT_HEADLESS && s->slot == ENEMYCTL_NO_SLOT) Join(m);
  MOBY_FixTriggerLink(&p->wanderArea);
  MOBY_FixCurveLink(&p->patrolPath);
  if (m->mixer) {
    m->mixer->preManipulatorHook = HeavyTorso01_AimHook;
    m->mixer->postPoseHook = HeavyTorso01_PostPoseHook;
    ANIM_InitManipulator(&s->aim, kAimJoint, 1);
    ANIM_AddManipulator(m->mixer, &s->aim);
  }
  if (MobyForm* form = MOBY_GetForm(m)) form->aimHeight = 1.0f;
  m->updateDistance = 64;
  m->drawDistance = 64;
  // Reads patrolPath, so it has to follow the fixing of that link.
  s->homeState = HomeState(m);
  s->headSocket = 0;
  s->health = ENEMY_TierHealth(kTier);
  const uint8_t placed = m->state;
  // A value other than the placed one keeps EnterState from taking this for a repeated state and
  // skipping the entry work.
  m->state = 0xFF;
  // A placed entry or patrol without its path is not created (the warning is given).
  if (!EnterState(m, placed)) {
    // EnterState has already destroyed the moby here; what remains is to give back the controller
    // slot.
    EnemyController_Remove(p->controller, &s->slot);
    return -1;
  }
  Relink(m);
  return MOBY_INIT_CREATED;
}

// Passed to EnemyWave_Setup as the release callback: takes the slot that Init held back and makes
// the torso visible.
void HeavyTorso01_JoinController(Moby* m) {
  Join(m);
  m->flags &= ~uint32_t(MOBY_FLAG_HIDDEN | 0x400);
}

// Takes the torso out of both the controller and the grid, so neither keeps hold of a destroyed
// moby.
void HeavyTorso01_Destroy(Moby* m) {
  EnemyController_Remove(Pv(m)->controller, &St(m)->slot);
  GRID_Unlink(&St(m)->grid);
  LEVEL_SetMobyGone(m);
}

int32_t HeavyTorso01_GetAreaBox(VEC3*, VEC3*, Moby*) { return 0; }
void HeavyTorso01_Moved(Moby* m) { Relink(m); }

// Bits in keep survive, then the bits in set are added: an index of 0x1018 with keep 0xFFF7 and
// set 0 becomes 0x1010.
void HeavyTorso01_SetFlags(Moby* m, uint16_t keep, uint16_t set) {
  GridHandle& h = St(m)->grid.handle;
  h.index = uint16_t((h.index & keep) | set);
}

// Drops the result, which is false only for the enter and patrol INIT states.
void HeavyTorso01_SwitchState(Moby* m, uint8_t state) { EnterState(m, state); }

// 0 when the state's path or trigger is missing (the torso is then destroyed).
bool EnterState(Moby* m, uint8_t state) {
  HeavyTorso01Pvars* p = Pv(m);
  HeavyTorso01State* s = St(m);
  // Repeating a state numbered 6 or higher does nothing, so its animation and timers are not
  // restarted. Lower numbers run their entry work again.
  if (state == m->state && state >= 6) return true;
  // Leaving the fight in the middle of a shot abandons it and drops the processing flag that the
  // raise had set.
  if (m->state == HEAVY_TORSO01_FIGHT && (s->firePhase == FIRE_RAISING || s->firePhase == FIRE_RECOVERING)) {
    s->firePhase = FIRE_READY;
    m->flags &= ~uint32_t(MOBY_FLAG_KEEP_PROCESSING);
  }
  switch (state) {
    case HEAVY_TORSO01_INIT_ENTER: {
      MOBY_FixCurveLink(&p->enterPath);
      MOBY_FixTriggerLink(&p->enterTrigger);
      const char* missing = !p->enterPath ? "path" : !p->enterTrigger ? "trigger" : nullptr;
      // Two points are the minimum, because Update takes the home heading from the last two points
      // of the path.
      if (missing || Curve(p->enterPath)->pointCount < 2) {
        if (!missing || missing[0] == 'p')
          Warn("SwitchState", __LINE__,
               "HeavyTorso01 \"%s\" has state HEAVY_TORSO01_INIT_ENTER, but no enter path. Destroying moby.", m);
        else
          Warn("SwitchState", __LINE__,
               "HeavyTorso01 \"%s\" has state HEAVY_TORSO01_INIT_ENTER, but no enter trigger. Destroying moby.", m);
        MOBY_DestroyMoby(m, 1);
        return false;
      }
      s->pointIndex = 0;
      const VEC4& second = Curve(p->enterPath)->points[1];
      // The first update places the torso on point 0, so it heads for point 1.
      p->nav.target = {second.x, second.z};
      break;
    }
    case HEAVY_TORSO01_INIT_PATROL:
      if (!p->patrolPath || Curve(p->patrolPath)->pointCount == 0) {
        Warn("SwitchState", __LINE__,
             "HeavyTorso01 \"%s\" has state HEAVY_TORSO01_INIT_PATROL, but no patrol path. Destroying moby.", m);
        MOBY_DestroyMoby(m, 1);
        return false;
      }
      break;
    case HEAVY_TORSO01_HEADLESS:
      if (HasAnim(m, ANIM_HEADLESS)) MOBY_SnapMobyAnim(m, ANIM_HEADLESS, 0.0f);
      // Rate 0 freezes the headless pose on its first frame until HeavyTorso01_HeadMounted sets
      // the rate back to 1.
      if (m->mixer) m->mixer->rate = 0.0f;
      break;
    case HEAVY_TORSO01_ACTIVATE:
      // Starts no animation: the headless one, running again, plays to its end and Update then
      // goes on to the home state.
      Join(m);
      break;
    case HEAVY_TORSO01_ENTER:
      if (p->runEnter) {
        if (HasAnim(m, ANIM_RUN)) MOBY_SnapMobyAnimRandStart(m, ANIM_RUN);
      } else if (HasAnim(m, ANIM_WALK)) {
        MOBY_SnapMobyAnim(m, ANIM_WALK, 0.0f);
      }
      // 0 means waiting for the hero to step into the enter trigger; Update sets 1 to start along
      // the path.
      m->unk46 = 0;
      break;
    case HEAVY_TORSO01_PATROL: {
      const BogCurve* c = Curve(p->patrolPath);
      // pointIndex survives a fight, so the patrol resumes toward the point it was heading for.
      if (c && s->pointIndex < c->pointCount) p->nav.target = {c->points[s->pointIndex].x, c->points[s->pointIndex].z};
      Anim(m, ANIM_WALK);
      break;
    }
    case HEAVY_TORSO01_GUARD: Anim(m, ANIM_STAND); break;
    case HEAVY_TORSO01_ALERT: Anim(m, ANIM_ALERT); break;
    case HEAVY_TORSO01_FIGHT:
      // Starts with a run to a strafe point when one is free, otherwise with a pause of 1 to 1.5
      // seconds.
      if (HeavyTorso01_PickStrafePoint(m, HEAVYTORSO_SIDE_ANY)) {
        m->unk46 = 1;
      } else {
        m->unk46 = 0;
        m->unk70 = 1.0f + Random01() * 0.5f;
      }
      s->firePhase = FIRE_READY;
      Anim(m, ANIM_RUN);
      break;
    case HEAVY_TORSO01_RETURN:
      m->unk46 = 0;
      m->unk70 = 0.0f;
      Anim(m, ANIM_STAND);
      break;
    case HEAVY_TORSO01_FLINCH: Anim(m, ANIM_FLINCH); break;
    // HeavyTorso01_PostPoseHook looks for the 0x8 bit and breaks the torso up when it finds it.
    case HEAVY_TORSO01_DYING: m->flags |= MOBY_FLAG_KEEP_PROCESSING | 0x8; break;
    default: break;
  }
  // Stored last, so the checks above still see the state being left, and a failed entry leaves it
  // unchanged.
  m->state = state;
  return true;
}

// The auto-detect area overrides the other tests. Otherwise a torso set to wait stays blind until
// its controller is engaged, and the hero must be both inside the detect area and within
// alertRadius on the ground. At radius 10, an offset of 6 and 8 gives 100 <= 100 and is seen.
int32_t HeavyTorso01_IsHeroDetected(Moby* m) {
  HeavyTorso01Pvars* p = Pv(m);
  const VEC3 hero = Hero();
  if (p->autoDetectArea && TRIGGER_IsPointInside(p->autoDetectArea, &hero)) return 1;
  if (p->waitForInteraction) {
    EnemyControllerState* c = EnemyController_State(p->controller);
    if (!c || !c->engaged) return 0;
  }
  if (!TRIGGER_IsPointInside(p->detect, &hero)) return 0;
  const float dx = hero.x - m->matrix.m[12], dz = hero.z - m->matrix.m[14];
  return dx * dx + dz * dz <= p->alertRadius * p->alertRadius ? 1 : 0;
}

int32_t HeavyTorso01_PickStrafePoint(Moby* m, int32_t side) {
  HeavyTorso01Pvars* p = Pv(m);
  // The first patrol point serves as the centre when there is one, which keeps strafing near the
  // path; otherwise it is the torso's own position.
  VEC3 centre = Pos(m);
  if (const BogCurve* c = Curve(p->patrolPath); c && c->pointCount > 0)
    centre = {c->points[0].x, c->points[0].y, c->points[0].z};
  const VEC3 hero = Hero();
  const float dx = hero.x - centre.x, dz = hero.z - centre.z;
  const bool any = side == HEAVYTORSO_SIDE_ANY;
  bool left = any ? (std::rand() & 1) != 0 : side == HEAVYTORSO_SIDE_LEFT;
  VEC3 candidate;
  // The vector to the hero turned a quarter either way: with the hero at (0, 10) in x and z, left
  // is (-10, 0) and right is (10, 0).
  int32_t ok = TrySide(m, centre, left ? -dz : dz, left ? dx : -dx, &candidate);
  // The other side is tried only when the caller left the choice open; a named side that is
  // blocked fails at once.
  if (!ok && any) {
    left = !left;
    ok = TrySide(m, centre, left ? -dz : dz, left ? dx : -dx, &candidate);
  }
  if (!ok) return 0;
  NAV_ClampToVolume(&p->nav, &candidate, false);
  // Comes after the navigation clamp, so the wander area has the last word on the point.
  if (p->wanderArea) TRIGGER_ClampPointInside(p->wanderArea, &candidate);
  p->nav.target = {candidate.x, candidate.z};
  return 1;
}

// Tests just the first 3 units toward the hero, so a wall farther off does not hold fire. A moby
// in the way does not block either, only other kinds of hit do.
int32_t HeavyTorso01_CanSeeHero(Moby* m, VEC3* eye) {
  *eye = {m->matrix.m[12], m->matrix.m[13] + 1.0f, m->matrix.m[14]};
  const VEC3 hero = Hero();
  VEC3 d{hero.x - eye->x, hero.y + 1.0f - eye->y, hero.z - eye->z};
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (len <= 0.0f) return 1;
  d = {d.x / len, d.y / len, d.z / len};
  float t = kLineOfFire;
  CollisionResult r{};
  MarkOut(m, true);
  const int32_t hit = COLL_LosQuery(&t, &r, eye, &d, kLosMask, 0, 0, kLineOfFire);
  MarkOut(m, false);
  return !hit || r.kind == OBJ_KIND_MOBY ? 1 : 0;
}

// One call advances one shot by one step. At rate 1 and without a launcher animation, the rocket
// leaves about 0.2 seconds into the raise, recovery ends near 0.6 and cooling adds 1.5, so shots
// come about 2.1 seconds apart.
void HeavyTorso01_FireCycle(Moby* m) {
  HeavyTorso01State* s = St(m);
  const float rate = m->mixer ? m->mixer->rate : 1.0f;
  const float length = HasAnim(m, ANIM_LAUNCHER) ? MOBY_GetMobyAnimDuration(m, ANIM_LAUNCHER) : kLauncherLength;
  switch (s->firePhase) {
    case FIRE_READY: {
      VEC3 eye;
      // With no clear line the phase stays ready, and the test is repeated on the next call.
      if (!HeavyTorso01_CanSeeHero(m, &eye)) return;
      s->launcherTime = 0.0f;
      m->flags |= MOBY_FLAG_KEEP_PROCESSING;
      s->firePhase = FIRE_RAISING;
      return;
    }
    case FIRE_RAISING: {
      // Scaled by the mixer rate so that the timer keeps pace with an animation played faster or
      // slower.
      s->launcherTime += rate * kFrame;
      if (s->launcherTime < kFireTime) return;
      // Without a mixer no pose hook supplies the launcher position, so a point 2 units up stands
      // in.
      if (!m->mixer) s->launcher = {m->matrix.m[12], m->matrix.m[13] + 2.0f, m->matrix.m[14]};
      const VEC3 eye{m->matrix.m[12], m->matrix.m[13] + 1.0f, m->matrix.m[14]};
      VEC3 f{eye.x - s->launcher.x, eye.y - s->launcher.y, eye.z - s->launcher.z};
      const float len = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
      f = len > 0.0f ? VEC3{f.x / len, f.y / len, f.z / len} : VEC3{m->matrix.m[8], m->matrix.m[9], m->matrix.m[10]};
      // Builds the other two axes from f by cross products: f = (0, 0, 1) gives r0 = (1, 0, 0) and
      // r1 = (0, 1, 0), an unturned frame.
      VEC3 r0{f.z, 0.0f, -f.x};
      const float l0 = std::sqrt(r0.x * r0.x + r0.z * r0.z);
      if (l0 > 0.0f) r0 = {r0.x / l0, 0.0f, r0.z / l0};
      const VEC3 r1{f.y * r0.z - f.z * r0.y, f.z * r0.x - f.x * r0.z, f.x * r0.y - f.y * r0.x};
      MATRIX4 frame{};
      frame.m[0] = r0.x, frame.m[1] = r0.y, frame.m[2] = r0.z;
      frame.m[4] = r1.x, frame.m[5] = r1.y, frame.m[6] = r1.z;
      frame.m[8] = f.x, frame.m[9] = f.y, frame.m[10] = f.z;
      frame.m[12] = s->launcher.x, frame.m[13] = s->launcher.y, frame.m[14] = s->launcher.z, frame.m[15] = 1.0f;
      MobyType* type = DEBRIS_FindLevelType("TorsoRocket");
      Moby* rocket = type ? MOBY_SpawnMoby(type, TORSOROCKET_FORM, &frame, 255) : nullptr;
      if (!rocket) return;  // tried again next update
      static_cast<TorsoRocketPvars*>(rocket->pvars)->pParent = m;
      FX_SpawnGlowParticle(2, &s->launcher, 0xFF4080FFu, 255, 10, nullptr, 2.5f, 0.0f, 0.2f);
      // The processing flag is held only from the start of the raise until the rocket is out.
      m->flags &= ~uint32_t(MOBY_FLAG_KEEP_PROCESSING);
      s->firePhase = FIRE_RECOVERING;
      return;
    }
    case FIRE_RECOVERING:
      s->launcherTime += rate * kFrame;
      // Looks one step ahead, so recovery ends before the timer would pass the animation's length.
      if (s->launcherTime + rate * kFrame > length) {
        s->coolDown = kCoolDown;
        s->firePhase = FIRE_COOLING;
      }
      return;
    default:
      s->coolDown -= kFrame;
      if (s->coolDown < 0.0f) s->firePhase = FIRE_READY;
      return;
  }
}

void HeavyTorso01_AimHook(Moby* m) {
  HeavyTorso01State* s = St(m);
  // The manipulator stays installed in every state, so outside a fight it is given the identity
  // rotation to leave the pose alone.
  if (m->state != HEAVY_TORSO01_FIGHT) {
    s->aim.rotation[0] = s->aim.rotation[1] = s->aim.rotation[2] = 0.0f;
    s->aim.rotation[3] = 1.0f;
    return;
  }
  const VEC3 hero = Hero();
  // Height is dropped, so the joint turns only by the difference in heading.
  VEC3 d{hero.x - m->matrix.m[12], 0.0f, hero.z - m->matrix.m[14]};
  const float len = std::sqrt(d.x * d.x + d.z * d.z);
  if (len > 0.0f) d = {d.x / len, 0.0f, d.z / len};
  const VEC3 forward{m->matrix.m[8], m->matrix.m[9], m->matrix.m[10]};
  float angle = VEC_AngleBetween(&d, &forward, 1);
  // The angle between two vectors has no sign; the side test supplies it, negative when the hero
  // is not to the left.
  if (!MOTION_IsLeftOf(&forward, &d)) angle = -angle;
  const VEC3 axis{0.0f, 0.0f, 1.0f};
  QUAT q;
  QUAT_FromAxisAngle(&q, &axis, angle);
  std::memcpy(s->aim.rotation, &q, sizeof s->aim.rotation);
}

// Dying waits until after the pose, and the shrapnel is spawned first because it still needs the
// moby. Otherwise, during a fight, this stores the launcher joint's position for the fire cycle to
// use.
void HeavyTorso01_PostPoseHook(Moby* m) {
  if (m->flags & 0x8) {
    HeavyTorsoShrapnel_Spawn(m);
    MOBY_DestroyMoby(m, 1);
    return;
  }
  if (m->state == HEAVY_TORSO01_FIGHT) MOBY_GetJointWorldPos(m, &St(m)->launcher, kLauncherJoint);
}

void HeavyTorso01_Update(Moby* m, float dt) {
  HeavyTorso01Pvars* p = Pv(m);
  HeavyTorso01State* s = St(m);
  s->sinceFlinch += dt;
  const uint8_t before = m->state;
  switch (m->state) {
    case HEAVY_TORSO01_INIT_GUARD:
      SetHome(m);
      HeavyTorso01_SwitchState(m, HEAVY_TORSO01_GUARD);
      break;
    case HEAVY_TORSO01_INIT_ENTER: {
      const BogCurve* c = Curve(p->enterPath);
      PlaceOnCurve(m, c);
      const VEC4& last = c->points[c->pointCount - 1];
      const VEC4& prev = c->points[c->pointCount - 2];
      // Home is the end of the enter path, not the spot where the torso was placed, and its
      // heading follows the last segment.
      s->homeX = last.x, s->homeZ = last.z;
      float hx = last.x - prev.x, hz = last.z - prev.z;
      const float l = std::sqrt(hx * hx + hz * hz);
      if (l > 0.0f) hx /= l, hz /= l;
      s->homeDirX = hx, s->homeDirZ = hz;
      HeavyTorso01_SwitchState(m, HEAVY_TORSO01_ENTER);
      break;
    }
    case HEAVY_TORSO01_INIT_PATROL:
      PlaceOnCurve(m, Curve(p->patrolPath));
      SetHome(m);
      HeavyTorso01_SwitchState(m, HEAVY_TORSO01_PATROL);
      break;
    case HEAVY_TORSO01_INIT_HEADLESS:
      s->headSocket = 2;
      SetHome(m);
      HeavyTorso01_SwitchState(m, HEAVY_TORSO01_HEADLESS);
      break;
    case HEAVY_TORSO01_ACTIVATE:
      if (AnimDone(m)) HeavyTorso01_SwitchState(m, s->homeState);
      break;
    case HEAVY_TORSO01_ENTER:
      if (m->unk46 == 0) {
        const VEC3 hero = Hero();
        if (TRIGGER_IsPointInside(p->enterTrigger, &hero)) m->unk46 = 1;
      } else if (Navigate_FollowPointListEx(&p->nav, m, p->runEnter ? &HeavyTorso01_Run : &HeavyTorso01_Walk,
                                            Curve(p->enterPath), &s->pointIndex, NAV_SLOW_NEAR)) {
        // The enter path and the patrol path share this index, so it is cleared before the patrol
        // can use it.
        s->pointIndex = 0;
        HeavyTorso01_SwitchState(m, s->homeState);
      }
      break;
    case HEAVY_TORSO01_PATROL:
      if (HeavyTorso01_IsHeroDetected(m)) {
        HeavyTorso01_SwitchState(m, HEAVY_TORSO01_ALERT);
      } else if (Navigate_FollowPointList(&p->nav, m, &HeavyTorso01_Walk, Curve(p->patrolPath), &s->pointIndex, 0,
                                          8)) {
        const BogCurve* c = Curve(p->patrolPath);
        // At the end of the path the patrol starts over from its first point.
        s->pointIndex = 0;
        p->nav.target = {c->points[0].x, c->points[0].z};
      }
      break;
    case HEAVY_TORSO01_GUARD:
      if (HeavyTorso01_IsHeroDetected(m)) HeavyTorso01_SwitchState(m, HEAVY_TORSO01_ALERT);
      break;
    case HEAVY_TORSO01_ALERT:
      if (AnimDone(m)) HeavyTorso01_SwitchState(m, HEAVY_TORSO01_FIGHT);
      break;
    case HEAVY_TORSO01_FIGHT:
      if (!HeavyTorso01_IsHeroDetected(m)) {
        HeavyTorso01_SwitchState(m, HEAVY_TORSO01_RETURN);
        return;
      }
      UpdateFight(m);
      break;
    case HEAVY_TORSO01_RETURN:
      if (HeavyTorso01_IsHeroDetected(m)) HeavyTorso01_SwitchState(m, HEAVY_TORSO01_ALERT);
      else UpdateReturn(m);
      break;
    case HEAVY_TORSO01_FLINCH:
      // A state numbered below 6 or above is entered in full here, since the current state is
      // still the flinch.
      if (AnimDone(m)) HeavyTorso01_SwitchState(m, s->stateBeforeFlinch);
      break;
    case HEAVY_TORSO01_DYING:
      // Without a pose there is no post-pose hook to break the torso up: the update does it.
      if (!m->mixer) HeavyTorso01_PostPoseHook(m);
      return;
    default: break;
  }
  (void)before;
  // Headless, dying and inactive torsos keep their grid place, and a node with no prev link is not
  // put into the grid.
  if (m->state != HEAVY_TORSO01_HEADLESS && m->state != HEAVY_TORSO01_DYING && (m->flags & MOBY_FLAG_ACTIVE) &&
      s->grid.prev)
    Relink(m);
}

// Returns 1 when the hit is ignored, 2 when the torso is hurt and 3 when it is finished.
int32_t HeavyTorso01_Damage(Moby* m, int32_t kind, int32_t weapon, const VEC4*, const VEC4*, Moby* source,
                            float amount) {
  HeavyTorso01Pvars* p = Pv(m);
  HeavyTorso01State* s = St(m);
  if (s->medicShield) return 1;
  // A flinching or dying torso takes no hits, but kind 7 still gets through because it undoes what
  // kind 6 set up.
  if ((m->state == HEAVY_TORSO01_FLINCH || m->state == HEAVY_TORSO01_DYING) && kind != 7) return 1;
  if (kind == 10) {
    MOBY_DestroyMoby(m, 1);
    return 3;
  }
  // Kind 6 sets the collision flag and takes off the aim hook; kind 7 reverses both. A change to
  // one needs the same change in the other.
  if (kind == 6 && s->health > 0.0f) {
    MOTION_SetCollFlag(m, 1, p->controller, s->slot);
    if (m->mixer) m->mixer->preManipulatorHook = nullptr;
  } else if (kind == 7) {
    MOTION_SetCollFlag(m, 0, p->controller, s->slot);
    if (m->mixer) m->mixer->preManipulatorHook = HeavyTorso01_AimHook;
  }
  // Wakes the other torsos on this controller that wait for interaction, as their detection checks
  // this field.
  if (EnemyControllerState* c = EnemyController_State(p->controller)) c->engaged = 1;
  s->health -= amount;
  // Health of exactly 0 still lives: 10 health less 10 goes on to the flinch test.
  if (s->health < 0.0f) {
    MOTION_SetCollFlag(m, 0, p->controller, s->slot);
    // Kind 11 removes the torso at once, without the dying state and so without the shrapnel.
    if (kind == 11) MOBY_DestroyMoby(m, 1);
    else HeavyTorso01_SwitchState(m, HEAVY_TORSO01_DYING);
    return 3;
  }
  static const Signature kWrench = SIG_CalcCaseInsensitiveSignature("Wrench");
  const bool wrench = source && source->type && source->type->name == kWrench;
  // Wrench hits, hits with weapon 0 and hits too soon after the last flinch still cost health but
  // do not interrupt the torso.
  if (!wrench && s->sinceFlinch >= kFlinchGap && m->state != HEAVY_TORSO01_HEADLESS && weapon != 0) Flinch(m);
  return 2;
}

void HeavyTorso01_HeadMounted(Moby* m) {
  if (m->state != HEAVY_TORSO01_HEADLESS) return;
  St(m)->headSocket = 0;
  // The headless state stopped the mixer; without this the animation would never end and the
  // activate state would never finish.
  if (m->mixer) m->mixer->rate = 1.0f;
  HeavyTorso01_SwitchState(m, HEAVY_TORSO01_ACTIVATE);
}

// A headSocket of 3 refuses the approach with null and leaves side unset. Otherwise the shield
// goes up, and the caller gets a direction and the walk or run settings that fit what the torso is
// doing.
const NavigateParams* HeavyTorso01_MedicApproach(Moby* m, VEC2* side) {
  HeavyTorso01State* s = St(m);
  if (s->headSocket == 3) return nullptr;
  s->headSocket = 0;
  s->medicShield = 1;
  const bool fighting = m->state == HEAVY_TORSO01_FIGHT;
  // A torso running to a strafe point is approached along its first axis; in other cases the
  // direction points behind it.
  if (fighting && m->unk46 == 1) *side = {m->matrix.m[0], m->matrix.m[2]};
  else *side = {-m->matrix.m[8], -m->matrix.m[10]};
  return fighting ? &HeavyTorso01_Run : &HeavyTorso01_Walk;
}

// Has to follow each accepted approach, because the torso ignores all damage while the shield is
// up.
void HeavyTorso01_MedicDone(Moby* m) { St(m)->medicShield = 0; }
