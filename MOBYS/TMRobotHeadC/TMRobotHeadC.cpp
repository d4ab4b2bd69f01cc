/*
 * Runs a walking head enemy as a state machine: it enters, idles, notices the hero, chases and
 * bites, and may mount a torso or turret that lacks a head. Update calls StepState for the current
 * state's work, and SetState runs the entry steps of a new one, so most changes of state go
 * through it. Two scratch fields of the moby are shared between states, unk46 as a phase number
 * and unk70 as a timer, and their meaning depends on the state. The host table hides the
 * difference between the two host types behind callbacks. Damage, Capture, the wave callback and
 * the spawner change the state from outside, and the pose callback finishes a dead or removed
 * head.
 */
#include "MOBYS/TMRobotHeadC/TMRobotHeadC.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/enemy_tier.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/hero_target.h"
#include "CORE/level_backup.h"
#include "EFFECTS/transient.h"
#include "ENGINE/camera.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/trigger.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/EnemyWave/EnemyWave.h"
#include "MOBYS/HeavyTorso01/HeavyTorso01.h"
#include "MOBYS/RobotShrapnel/RobotShrapnel.h"
#include "MOBYS/SentryTurret01/SentryTurret01.h"
#include "MOBYS/enemy_grid.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

constexpr const char* kPath = "MOBYS/TMRobotHeadC/TMRobotHeadC";
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kBlend = 0.125f;
constexpr int32_t kTier = 0;
constexpr uint16_t kGridReset = 0x1000, kGridMoved = 0x1010;
// Entering ALERT multiplies alertRadius by this and the end of the LOST_HERO wait divides by it
// again. With a radius of 10, an alerted head notices out to 15 and is back at 10 when it walks
// home.
constexpr float kAlertGrow = 1.5f;
// One update adds 1/120 to the capture progress, so a capture lasts 120 updates, four seconds at
// 30 updates a second.
constexpr float kCaptureStep = kFrame / 4.0f;
// This is 0.75 of the capture progress, so the head shakes for the last quarter, about 30 updates.
constexpr float kShake = (4.0f - 1.0f) / 4.0f;
constexpr float kBiteStart = 0.533333f, kBiteEnd = 0.666667f;
// Damage indexes both launch tables with the hit strength clamped to 0 to 3, so they need four
// entries each.
constexpr float kLaunchSpeed[4] = {0.1f, 0.1f, 0.133333f, 0.166667f};
constexpr float kLaunchRise[4] = {0.25f, 0.25f, 0.3f, 0.35f};
constexpr uint32_t kWalkAnim = 2;
constexpr uint32_t kCapturedColour = 0xFFFF0000u;
constexpr Signature kBubbleType = 0x69657FF4u, kBubbleForm = 0x720FC33Fu;

const float kShares[11] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};

TMRobotHeadCPvars* Pv(Moby* m) { return static_cast<TMRobotHeadCPvars*>(m->pvars); }
TMRobotHeadCState* St(Moby* m) { return static_cast<TMRobotHeadCState*>(m->privateData); }
const BogCurve* Curve(CurveLink link) { return static_cast<const BogCurve*>(link); }
// Scales by 2^-31, which gives 0 to 1 where RAND_MAX is 2^31 - 1. The largest values round up in
// the float conversion, so exactly 1 can come out.
float Random01() { return float(std::rand()) * 0x1p-31f; }
float RandomIn(float lo, float hi) { return lo + Random01() * (hi - lo); }
VEC3 Pos(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC3 Hero() {
  VEC4 h;
  HERO_GetPosition(&h);
  return {h.x, h.y, h.z};
}
float HeroDistSq(const Moby* m) {
  const VEC3 h = Hero();
  const float dx = h.x - m->matrix.m[12], dy = h.y - m->matrix.m[13], dz = h.z - m->matrix.m[14];
  return dx * dx + dy * dy + dz * dz;
}
// Ids run from 0 to the count less one, and a moby without a mixer has none. Anim and Snap skip a
// missing animation, so states can ask for one without testing first.
bool HasAnim(const Moby* m, uint32_t id) { return m->mixer && MOBY_GetAnimCount(m) > id; }
void Anim(Moby* m, uint32_t id) {
  if (HasAnim(m, id)) MOBY_BlendMobyAnim(m, id, 0, 1, kBlend, 0.0f);
}
void Snap(Moby* m, uint32_t id) {
  if (HasAnim(m, id)) MOBY_SnapMobyAnim(m, id, 0.0f);
}
// A form without the animation counts it as played out.
bool AnimDone(Moby* m) { return !m->mixer || MOBY_GetCurrentAnimId(m) < 0 || MOBY_IsAnimDone(m, 1); }
float AnimTime(Moby* m) { return m->mixer ? MOBY_GetAnimTime(m) : 0.0f; }

void Warn(int32_t severity, const char* function, int line, const char* format, Moby* m) {
  ERR_SetContext(severity, function, kPath, line, "");
  ERR_Report(format, BOG_SignatureName(m->uid));
}

Moby* Controller(Moby* m) { return EnemyController_Resolve(Pv(m)->controller); }
// Can be null, for instance for a head that has not joined yet, so the callers test the result
// before they touch its flags.
EnemyControllerMember* Member(Moby* m) { return EnemyController_Member(Controller(m), St(m)->slot); }
void MemberBit2(Moby* m, bool on) {
  if (EnemyControllerMember* r = Member(m)) {
    if (on) r->flags |= ENEMYCTL_NOT_PUSHED;
    else r->flags &= uint8_t(~ENEMYCTL_NOT_PUSHED);
  }
}
// The slot test makes a repeated call harmless: a head that already holds a slot is not added a
// second time.
void Join(Moby* m) {
  Moby* c = Controller(m);
  if (c && St(m)->slot == ENEMYCTL_NO_SLOT) St(m)->slot = EnemyController_Add(c, m, &Pv(m)->nav, 0.7f, 1.2f);
}
// The same node is linked again, so it has to leave its old place in the grid first.
void Relink(Moby* m, uint16_t extra = kGridMoved) {
  GRID_Unlink(&St(m)->grid);
  ENEMYGRID_Link(&St(m)->grid, m, extra);
}

// An index outside the table falls back to entry 0, so this never reads past the two entries.
const TMHeadHost* HostOf(Moby* m) { return &TMHeadHostTable[St(m)->hostIndex < 2 ? St(m)->hostIndex : 0]; }
// The entry of the host's type, or -1 for a type in neither.
int32_t HostIndex(const Moby* host) {
  for (int32_t i = 0; i < 2; ++i)
    if (host->type && host->type->name == TMHeadHostTable[i].type) return i;
  return -1;
}
// Uses the callback picked by hostIndex, so that index must belong to the type of the linked
// torso. Clearing the link makes a second call do nothing.
void ReleaseHost(Moby* m) {
  TMRobotHeadCPvars* p = Pv(m);
  if (!p->torso) return;
  HostOf(m)->release(p->torso);
  p->torso = nullptr;
}

// Here home holds x and z of the place, then x and z of the facing, and RETURN reads it that way.
// MOUNT and CAPTURED use the first three entries for a position x, y, z instead.
void SetHomeHere(Moby* m) {
  TMRobotHeadCState* s = St(m);
  s->home[0] = m->matrix.m[12], s->home[1] = m->matrix.m[14];
  s->home[2] = m->matrix.m[8], s->home[3] = m->matrix.m[10];
}
// The callers must have checked that the path has at least one point. With a single point the
// previous index is held at 0, so the subtraction cannot run below the array.
void HomeFromPathEnd(Moby* m, const BogCurve* c) {
  TMRobotHeadCState* s = St(m);
  const VEC4& last = c->points[c->pointCount - 1];
  const VEC4& prev = c->points[c->pointCount > 1 ? c->pointCount - 2 : 0];
  s->home[0] = last.x, s->home[1] = last.z;
  s->home[2] = last.x - prev.x, s->home[3] = last.z - prev.z;
  s->homeState = TMHEADC_IDLE;
}
// The height is written back just when a floor is found, so a head over a gap keeps its own.
void SnapFloor(Moby* m) {
  VEC3 at = Pos(m);
  float height = at.y;
  if (MOTION_SnapToFloor(&at, &height, 0, 0.1f)) m->matrix.m[13] = height;
}
// Rebuilds side and up from the forward axis and world up.
void Upright(Moby* m) {
  float fx = m->matrix.m[8], fy = m->matrix.m[9], fz = m->matrix.m[10];
  // A forward axis of almost no length is left as it is, since dividing by its length would blow
  // up. The side axis gets the same guard below.
  const float fl = fx * fx + fy * fy + fz * fz;
  if (fl >= 0x1p-22f) {
    const float inv = 1.0f / std::sqrt(fl);
    fx *= inv, fy *= inv, fz *= inv;
  }
  float sx = fz, sz = -fx;
  const float sl = sx * sx + sz * sz;
  if (sl >= 0x1p-22f) {
    const float inv = 1.0f / std::sqrt(sl);
    sx *= inv, sz *= inv;
  }
  // Side is world up crossed with forward, and up is forward crossed with side. A forward of (0,
  // 0, 1) gives side (1, 0, 0) and up (0, 1, 0).
  m->matrix.row[0] = {sx, 0.0f, sz, 0.0f};
  m->matrix.row[1] = {fy * sz, fz * sx - fx * sz, -fy * sx, 0.0f};
  m->matrix.m[8] = fx, m->matrix.m[9] = fy, m->matrix.m[10] = fz;
}

int32_t CheckHeroRange(Moby* m);
void EnterStart(Moby* m, bool toTorso);

}  // namespace

// Used by all heads once they chase, walk to a host or return. The entry walk uses it just for
// heads with a non-zero uid and gives the others the spawned set.
const NavigateParams TMRobotHeadC_Placed = {{0.02f, 0.2f, 1000.0f}, {0.2f, 0.2f, 1000.0f}, 0.133333f, 0.0266667f,
                                            0, 0, 0};
const NavigateParams TMRobotHeadC_Spawned = {{0.02f, 0.2f, 1000.0f}, {0.1f, 0.5f, 1000.0f}, 0.07f, 0.0266667f,
                                             0, 0, 0};

bool TMRobotHeadC_TorsoCanMount(Moby* t) {
  return t->state == HEAVY_TORSO01_HEADLESS && static_cast<HeavyTorso01State*>(t->privateData)->headSocket == 2;
}
// Relies on the order of the turret's states: everything from SENTRY_TURRET01_WAKE on counts as
// ready to take a head.
bool TMRobotHeadC_TurretCanMount(Moby* t) {
  return t->state >= SENTRY_TURRET01_WAKE && !static_cast<SentryTurret01State*>(t->privateData)->head;
}
namespace {
// Moves the socket from 2 to 1, after which TMRobotHeadC_TorsoCanMount refuses the torso to other
// heads. A second reservation finds 1 and changes nothing, which matters because a head can
// reserve at the start of its path and again on entering TO_HOST.
void TorsoReserve(Moby* t, Moby*) {
  HeavyTorso01State* s = static_cast<HeavyTorso01State*>(t->privateData);
  if (t->state == HEAVY_TORSO01_HEADLESS && s->headSocket == 2) s->headSocket = 1;
}
// The socket goes to 3 and not back to 2, so a released torso does not count as mountable again
// unless something else sets it to 2.
void TorsoRelease(Moby* t) { static_cast<HeavyTorso01State*>(t->privateData)->headSocket = 3; }
// The first head to reserve keeps the turret, and a later call leaves the stored head alone.
void TurretReserve(Moby* t, Moby* head) {
  SentryTurret01State* s = static_cast<SentryTurret01State*>(t->privateData);
  if (!s->head) s->head = head;
}
void TurretRelease(Moby* t) { static_cast<SentryTurret01State*>(t->privateData)->head = nullptr; }
}  // namespace

// hostIndex in the head's state is a position in this table, so the order matters while heads are
// alive. A third entry would also need the bound of 2 raised in HostOf and HostIndex.
const TMHeadHost TMHeadHostTable[2] = {
    {2.0f, TMRobotHeadC_TorsoCanMount, HeavyTorso01_HeadMounted, TorsoReserve, TorsoRelease,
     SIG_CalcCaseInsensitiveSignature("HeavyTorso01"), 11},
    {0.75f, TMRobotHeadC_TurretCanMount, SentryTurret01_HeadMounted, TurretReserve, TurretRelease,
     SIG_CalcCaseInsensitiveSignature("SentryTurret01"), 12},
};

const MobyClass TMRobotHeadC_Class = {
    "TMRobotHeadC", TMRobotHeadC_Init, TMRobotHeadC_Destroy, TMRobotHeadC_Update, TMRobotHeadC_Damage,
    "MobyLink controller; Navigate nav; MobyLink torso; TriggerLink enterTrigger; TriggerLink detectArea; CurveLink "
    "enterPath; TriggerLink autoDetectArea; MobyLink enemyWave; f32 alertRadius; Toggle checkForTorsos; Toggle "
    "alertEnter; Toggle waitForInteraction; Toggle checkForFloor;",
    sizeof(TMRobotHeadCPvars), sizeof(TMRobotHeadCState), TMRobotHeadC_GetAreaBox, TMRobotHeadC_FixLinks,
    TMRobotHeadC_Moved, nullptr, nullptr, kShares, kShares, 0x4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr};

namespace {

// Clears the whole private block first, so the grid node, the slot and all else must be set after
// that. A false result makes Init fail the head.
bool Reset(Moby* m) {
  TMRobotHeadCPvars* p = Pv(m);
  TMRobotHeadCState* s = St(m);
  std::memset(s, 0, sizeof *s);
  ENEMYGRID_InitNode(&s->grid, m);
  // A placed head has to start in one of the first six states, since the later ones expect entry
  // work that SetState would have done.
  if (m->state >= 6) {
    ERR_SetContext(ERR_WARNING, "Reset", kPath, __LINE__, "");
    ERR_Report("TMHead \"%s\" has an invalid init state. Must be one of the TMHEADC_INIT_XXXXX states",
               BOG_SignatureName(m->uid));
    return false;
  }
  s->slot = ENEMYCTL_NO_SLOT;
  Navigate_Setup(&p->nav, m);
  EnemyWave_Setup(m, &p->enemyWave, TMRobotHeadC_WaveStart);
  if (m->mixer) m->mixer->postPoseHook = TMRobotHeadC_AnimCallback;
  if (MobyForm* form = MOBY_GetForm(m)) form->aimHeight = 0.5f;
  m->drawDistance = 45;
  // Set after Navigate_Setup, as in TMRobotHeadC_StartFromSpawner, so that the setup cannot
  // overwrite it.
  if (!p->checkForFloor) p->nav.state = NAV_STATE_NO_FLOOR;
  s->captures = 0;
  Relink(m, kGridReset);
  return true;
}

}  // namespace

int32_t TMRobotHeadC_Init(Moby* m) {
  TMRobotHeadCPvars* p = Pv(m);
  m->shadow = uint8_t((m->shadow & 0xF0) | MOBY_SHADOW_PROJECTED);
  m->flags |= 0x1000;
  // A spawner's head stops here with no grid node, slot or links checked.
  // TMRobotHeadC_StartFromSpawner does its setup when it is let out.
  if (m->state == TMHEADC_INIT_SPAWNER) return MOBY_INIT_CREATED;
  if (!Reset(m)) return MOBY_INIT_FAILED;
  if (!p->detectArea) {
    Warn(ERR_WARNING, "TMRobotHeadC_Init", __LINE__, "Failed to create TMRobotHeadC \"%s\". This head has no detectArea.",
         m);
    return MOBY_INIT_FAILED;
  }
  if (!Controller(m)) {
    Warn(ERR_FATAL, "TMRobotHeadC_Init", __LINE__,
         "Failed to spawn TMRobotHeadC \"%s\". This head has no enemy controller moby.", m);
    return MOBY_INIT_FAILED;
  }
  if (p->torso) {
    const int32_t index = HostIndex(p->torso);
    // The host callbacks write into the host's private block: a link to any other type is no host.
    if (index < 0) {
      Warn(ERR_WARNING, "TMRobotHeadC_Init", __LINE__, "TMHeadC \"%s\" has a torso that is no torso or turret", m);
      p->torso = nullptr;
    } else {
      St(m)->hostIndex = uint8_t(index);
    }
  }
  // Also catches a link that was cleared just above for being of the wrong type, so INIT_TO_TORSO
  // never runs from here without a usable host.
  if (!p->torso && m->state == TMHEADC_INIT_TO_TORSO) {
    Warn(ERR_WARNING, "TMRobotHeadC_Init", __LINE__, "TMHeadC \"%s\" has no torso, but has state INIT_TO_TORSO", m);
    return MOBY_INIT_FAILED;
  }
  St(m)->health = ENEMY_TierHealth(kTier);
  St(m)->flinchTimer = 1.5f;
  return MOBY_INIT_CREATED;
}

// Clearing the link ends the protection in TMRobotHeadC_Damage, which takes no health while a wave
// is linked. A waiting head goes to INIT_GUARD, whose next update joins it to the controller and
// makes it idle.
void TMRobotHeadC_WaveStart(Moby* m) {
  Pv(m)->enemyWave = nullptr;
  if (m->state == TMHEADC_WAIT_WAVE) m->state = TMHEADC_INIT_GUARD;
}

void TMRobotHeadC_FixLinks(Moby* m) {
  TMRobotHeadCPvars* p = Pv(m);
  // Both flags stay on until TMRobotHeadC_StartFromSpawner clears them.
  if (m->state == TMHEADC_INIT_SPAWNER) m->flags |= MOBY_FLAG_HIDDEN | MOBY_FLAG_OWNER_UPDATES;
  Navigate_FixLinks(&p->nav);
  MOBY_FixTriggerLink(&p->detectArea);
  MOBY_FixTriggerLink(&p->enterTrigger);
  MOBY_FixTriggerLink(&p->autoDetectArea);
  MOBY_FixCurveLink(&p->enterPath);
  MOBY_FixMobyLink(&p->torso);
  MOBY_FixMobyLink(&p->controller);
}

void TMRobotHeadC_Destroy(Moby* m) {
  TMRobotHeadCState* s = St(m);
  // A head can end before it ever joined, for instance while it waits for its wave, and then there
  // is no slot to give back.
  if (s->slot != ENEMYCTL_NO_SLOT) EnemyController_Remove(Controller(m), &s->slot);
  s->slot = ENEMYCTL_NO_SLOT;
  GRID_Unlink(&s->grid);
  LEVEL_SetMobyGone(m);
}

int32_t TMRobotHeadC_GetAreaBox(VEC3* min, VEC3* max, Moby* m) {
  return Navigate_GetAreaBox(min, max, m, &Pv(m)->nav, Curve(Pv(m)->enterPath));
}

void TMRobotHeadC_Moved(Moby* m) { Relink(m); }

// Stands in for Reset and Init for a head that a spawner holds. The private block is cleared
// before anything is stored in it, and the new links replace whatever the head had.
void TMRobotHeadC_StartFromSpawner(Moby* m, Moby* controller, TriggerVolume* detect, TriggerVolume* bounds,
                                   void* enterPath, bool fromCeiling) {
  TMRobotHeadCPvars* p = Pv(m);
  TMRobotHeadCState* s = St(m);
  std::memset(s, 0, sizeof *s);
  ENEMYGRID_InitNode(&s->grid, m);
  // EnterStart later replaces this home with the end of the path, while the ceiling route does not
  // set one of its own.
  SetHomeHere(m);
  s->homeState = TMHEADC_IDLE;
  if (m->mixer) m->mixer->postPoseHook = TMRobotHeadC_AnimCallback;
  s->slot = ENEMYCTL_NO_SLOT;
  m->state = fromCeiling ? TMHEADC_INIT_CEILING : TMHEADC_INIT_ENTER;
  p->enterPath = enterPath;
  p->controller = controller;
  p->detectArea = detect;
  p->nav.bounds = bounds;
  // With this off the head walks its path without breaking off into ALERT when it notices the
  // hero.
  p->alertEnter = 0;
  m->flags &= ~uint32_t(MOBY_FLAG_HIDDEN | MOBY_FLAG_OWNER_UPDATES);
  Navigate_Setup(&p->nav, m);
  p->nav.state = NAV_STATE_NO_FLOOR;
  s->captures = 0;
  m->drawDistance = 45;
  Relink(m);
}

// The tests run from strongest to weakest. The auto area alerts at once, whatever the radius.
// Next, a head that waits for interaction stays blind until its controller is engaged, which
// damage to a head of that controller brings about. Last, the hero must be inside detectArea and
// within alertRadius.
int32_t TMRobotHeadC_IsHeroAlerting(Moby* m) {
  TMRobotHeadCPvars* p = Pv(m);
  const VEC3 hero = Hero();
  if (p->autoDetectArea && TRIGGER_IsPointInside(static_cast<const TriggerVolume*>(p->autoDetectArea), &hero)) return 1;
  if (p->waitForInteraction) {
    EnemyControllerState* c = EnemyController_State(Controller(m));
    if (!c || !c->engaged) return 0;
  }
  if (!p->detectArea || !TRIGGER_IsPointInside(static_cast<const TriggerVolume*>(p->detectArea), &hero)) return 0;
  // Compares squares to save a root. A hero 12 away gives 144, which is over 100 for a radius of
  // 10 but under 225 once ALERT has grown it to 15, so the head does not lose the hero at the edge
  // where it noticed him.
  return HeroDistSq(m) <= p->alertRadius * p->alertRadius ? 1 : 0;
}

namespace {
// Stricter than the alert test: leaving detectArea counts as lost even while the hero stands in
// the auto area.
bool HasLostHero(Moby* m) {
  const VEC3 hero = Hero();
  const TriggerVolume* detect = static_cast<const TriggerVolume*>(Pv(m)->detectArea);
  return !detect || !TRIGGER_IsPointInside(detect, &hero) || !TMRobotHeadC_IsHeroAlerting(m);
}
}  // namespace

// A linked torso wins without a search or a canMount test, since the head may itself have reserved
// it. Otherwise the nearest usable host inside the navigation bounds wins. The distance handed
// back is flat and squared, and stays 10000 when there is no host, so a searched host must be
// closer than 100.
Moby* TMRobotHeadC_FindHost(Moby* m, float* distance) {
  TMRobotHeadCPvars* p = Pv(m);
  float best = 10000.0f;
  Moby* winner = nullptr;
  int32_t winnerIndex = 0;
  if (p->checkForTorsos) {
    if (p->torso) {
      winner = p->torso;
      winnerIndex = St(m)->hostIndex;
      const float dx = winner->matrix.m[12] - m->matrix.m[12], dz = winner->matrix.m[14] - m->matrix.m[14];
      best = dx * dx + dz * dz;
    } else if (const MobyLevel* level = MOBY_GetLevel()) {
      const TriggerVolume* bounds = static_cast<const TriggerVolume*>(p->nav.bounds);
      for (uint32_t i = 0; i < level->mobyCount; ++i) {
        Moby* h = &level->mobys[i];
        // The private block has to exist because canMount reads it, so this test must come before
        // that call.
        if (!(h->flags & MOBY_FLAG_ACTIVE) || !h->privateData) continue;
        const int32_t index = HostIndex(h);
        if (index < 0) continue;
        const VEC3 at = Pos(h);
        if (bounds && !TRIGGER_IsPointInside(bounds, &at)) continue;
        if (!TMHeadHostTable[index].canMount(h)) continue;
        const float dx = at.x - m->matrix.m[12], dz = at.z - m->matrix.m[14];
        const float d = dx * dx + dz * dz;
        if (d < best) best = d, winner = h, winnerIndex = index;
      }
    }
  }
  if (distance) *distance = best;
  // The index is stored together with the choice, because HostOf needs it as soon as the caller
  // links the host.
  if (winner) St(m)->hostIndex = uint8_t(winnerIndex);
  return winner;
}

// Decides between idling, chasing and fetching a host. A hero within 5 is always chased, so the
// head does not turn its back on him for a host.
void TMRobotHeadC_ChooseAction(Moby* m) {
  TMRobotHeadCPvars* p = Pv(m);
  const VEC3 hero = Hero();
  const TriggerVolume* detect = static_cast<const TriggerVolume*>(p->detectArea);
  if (!detect || !TRIGGER_IsPointInside(detect, &hero)) {
    TMRobotHeadC_SetState(m, TMHEADC_IDLE);
    return;
  }
  const float d = HeroDistSq(m);
  if (d <= 25.0f) {
    TMRobotHeadC_SetState(m, TMHEADC_CHASE);
    return;
  }
  float hostDist;
  Moby* host = TMRobotHeadC_FindHost(m, &hostDist);
  // Distances are squared, so 225 means 15. With the hero at 10 and a host at 8, 64 is under 100
  // and the head goes to the host; a host at 12 gives 144 and it chases. With the hero at 16 any
  // host that was found is taken, however far.
  if (host && (d > 225.0f || hostDist <= d)) {
    // The link must be set before the state changes, since the entry to TO_HOST reserves whatever
    // torso is linked.
    p->torso = host;
    TMRobotHeadC_SetState(m, TMHEADC_TO_HOST);
    return;
  }
  TMRobotHeadC_SetState(m, TMHEADC_CHASE);
}

namespace {

// Picks the next state from the hero's distance and returns it. SetState ignores a change to the
// current state, so CHASE can call this each update without restarting its animation or asking for
// the attack again.
int32_t CheckHeroRange(Moby* m) {
  if (HasLostHero(m)) {
    TMRobotHeadC_SetState(m, TMHEADC_LOST_HERO);
    return TMHEADC_LOST_HERO;
  }
  const int32_t r = Navigate_CheckHeroRange(&Pv(m)->nav.target, m, Controller(m), St(m)->slot, false, 0.1f, 2.0f);
  const uint8_t next = r == 1 ? TMHEADC_ATTACK_WAIT : r == 2 ? TMHEADC_ATTACK : TMHEADC_CHASE;
  TMRobotHeadC_SetState(m, next);
  return next;
}

// An even spread over the sphere comes from an even height and an even angle, with the radius
// taken from the height: a y of 0.6 leaves a radius of 0.8. The fmax keeps a rounding error from
// putting a negative number under the root.
void RandomDirection(VEC3* d) {
  const float y = RandomIn(-1.0f, 1.0f);
  const float a = RandomIn(-3.14159265f, 3.14159265f);
  const float r = std::sqrt(std::fmax(0.0f, 1.0f - y * y));
  *d = {std::sin(a) * r, y, std::cos(a) * r};
}

void AttackSparks(Moby* m) {
  const VEC3 eye = St(m)->eye;
  // The eye position is in the head's own space, as TMRobotHeadC_AnimCallback stored it, and the
  // second point lies 0.292 along the side axis. Both are turned into world space with the current
  // matrix.
  const VEC3 local[2] = {eye, {eye.x + 0.292f, eye.y, eye.z}};
  for (const VEC3& l : local) {
    VEC3 at;
    MTX_TransformPoint(&at, &m->matrix, &l);
    VEC3 d;
    RandomDirection(&d);
    d.y -= 2.0f * m->matrix.m[9];
    FX_SpawnSprite(1, &at, &d, 0xFF2085E3u, 0x00FFFFFFu, 0, 3, 0, 0.03f, 0.5f, 0.01f, 0.003f, 0.3f, 1);
    FX_SpawnGlowParticle(0, &at, 0xFFFFFFFFu, 255, 7, nullptr, RandomIn(0.0f, 0.2f), 0.0f, 0.017f);
  }
}

void Bite(Moby* m) {
  const float t = AnimTime(m);
  // Each update whose animation time falls in this window makes sparks and tests the cone, so one
  // bite animation can apply damage more than once.
  if (t < kBiteStart || t > kBiteEnd) return;
  AttackSparks(m);
  if (MOTION_IsHeroInCone(m, 0.75f, 4.0f, 0.1f)) {
    const VEC4 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14], 1.0f};
    const VEC4 forward{m->matrix.m[8], m->matrix.m[9], m->matrix.m[10], 0.0f};
    HERO_ApplyDamage(2, 1, &at, &forward, m, ENEMY_TierDamage(kTier), 0.5f);
  }
  m->unk46 = 0;
}

// Expects s as the eased form of t. Near either end it returns the exact start or target, so no
// rounding remains when the blend is over.
float Smooth(float start, float target, float t, float s) {
  if (t <= 0.0001f) return start;
  if (t >= 0.999f) return target;
  return start + (target - start) * s;
}

void Mount(Moby* m) {
  TMRobotHeadCPvars* p = Pv(m);
  TMRobotHeadCState* s = St(m);
  Moby* host = p->torso;
  if (!host) {
    TMRobotHeadC_ChooseAction(m);
    return;
  }
  const TMHeadHost* entry = HostOf(m);
  // A form without the mount animation gives length 0, which makes t 1 and mounts the head at once
  // instead of dividing by zero.
  const float length = HasAnim(m, entry->mountAnim) ? MOBY_GetMobyAnimDuration(m, entry->mountAnim) : 0.0f;
  const float t = length > 0.0f ? AnimTime(m) / length : 1.0f;
  if (t < 1.0f) {
    // The ease is slow at both ends: t of 0.25 gives about 0.156 and t of 0.5 gives 0.5.
    const float sm = t * t * (3.0f - 2.0f * t);
    // While mounting, launch.velocity holds the forward axis from the start of the mount and not a
    // speed. SetState stored it there.
    const VEC3& f0 = s->launch.velocity;
    m->matrix.m[8] = Smooth(f0.x, host->matrix.m[8], t, sm);
    m->matrix.m[9] = Smooth(f0.y, host->matrix.m[9], t, sm);
    m->matrix.m[10] = Smooth(f0.z, host->matrix.m[10], t, sm);
    m->matrix.m[12] = Smooth(s->home[0], host->matrix.m[12], t, sm);
    m->matrix.m[14] = Smooth(s->home[2], host->matrix.m[14], t, sm);
    // The height runs from the host's own base and not from the head's. On a torso with a mount
    // height of 2 the head is 1 above the base halfway through.
    m->matrix.m[13] = host->matrix.m[13] + Smooth(0.0f, entry->mountHeight, t, sm);
    Upright(m);
    Relink(m);
    return;
  }
  // The host is switched on while the head still exists, and then the head goes without
  // ReleaseHost, because the host must keep the place that was reserved.
  entry->activate(host);
  m->flags |= MOBY_FLAG_DEATH_CALLED;
  MOBY_DestroyMoby(m, 1);
}

void CaptureStep(Moby* m) {
  TMRobotHeadCState* s = St(m);
  m->unk70 += kCaptureStep;
  const float t = m->unk70;
  if (t < 1.0f) {
    // The shake is taken from the stored position each time and not from the last one, so the head
    // jitters within 0.1 of its place and does not drift.
    if (t >= kShake) {
      VEC3 d;
      RandomDirection(&d);
      m->matrix.m[12] = s->home[0] + d.x * 0.1f;
      m->matrix.m[13] = s->home[1] + d.y * 0.1f;
      m->matrix.m[14] = s->home[2] + d.z * 0.1f;
    }
    m->colour = MATH_LerpColor(kCapturedColour, 0xFFFFFFFFu, t);
    if (Moby* b = s->bubble) {
      // The bubble reaches full size at a progress of 0.2, after about 24 updates.
      const float k = std::fmin(5.0f * t, 1.0f);
      b->matrix.m[0] = m->matrix.m[0] * k, b->matrix.m[5] = m->matrix.m[5] * k, b->matrix.m[10] = m->matrix.m[10] * k;
    }
    // True while the progress in whole hundredths is 0, 16, 32 and so on up to 96, which comes
    // round roughly every 19 updates.
    if (int32_t(t * 100.0f) % 16 == 0) {
      VEC3 d;
      RandomDirection(&d);
      const VEC3 at{m->matrix.m[12] + d.x, m->matrix.m[13] + d.y + 0.75f, m->matrix.m[14] + d.z};
      const VEC3 zero{};
      FX_SpawnParticle(0, &at, &zero, 0xFFF8EEC7u, 1, 39, 0, 1, 0, RandomIn(0.0f, 0.3f), 0.0003f, 90, 30,
                       RandomIn(-0.02f, 0.02f), 0, 1, 0);
    }
    return;
  }
  const uint8_t back = s->stateBeforeCapture;
  m->flags &= ~uint32_t(0x400 | MOBY_FLAG_NO_ANIMATION);
  // Takes back the last shake offset before the old state goes on. SetState then destroys the
  // bubble and runs the entry steps of that state again.
  m->matrix.m[12] = s->home[0], m->matrix.m[13] = s->home[1], m->matrix.m[14] = s->home[2];
  TMRobotHeadC_SetState(m, back);
  // The tint tells how near the head is to its removal: a third, two thirds, then the full red.
  m->colour = MATH_LerpColor(0xFFFFFFFFu, kCapturedColour, std::fmin(float(s->captures) / 3.0f, 1.0f));
  for (int32_t i = 0; i < 32; ++i) {
    VEC3 d;
    RandomDirection(&d);
    const VEC3 at{m->matrix.m[12] + d.x, m->matrix.m[13] + d.y, m->matrix.m[14] + d.z};
    const VEC3 zero{};
    const float r = Random01();
    FX_SpawnParticle(0, &at, &zero, 0x5599CC99u, 1, (i & 1) ? 40 : 41, 1, 1, 0, 0.5f - r, 0.005f, 30.0006f, 15.0003f,
                     0.2f - 0.4f * r, 0, 1, 0);
  }
}

void Jump(Moby* m) {
  TMRobotHeadCState* s = St(m);
  VEC3 at = Pos(m);
  // The 0x100 bit is on the grid handle just for the length of the motion call. It must be cleared
  // again on the way out, whether or not the head landed.
  auto fall = [&](float gravity) {
    s->grid.handle.index |= 0x100;
    const int32_t landed = MOTION_FallStepOffset(&at, &s->launch.velocity, 0x38, 0, 0.5f, gravity);
    s->grid.handle.index &= uint16_t(~0x100);
    m->matrix.m[12] = at.x, m->matrix.m[13] = at.y, m->matrix.m[14] = at.z;
    return landed != 0;
  };
  // unk46 counts the phases: 0 is the take-off, 1 the flight until the ground is met, and anything
  // else the landing animation.
  switch (m->unk46) {
    case 0:
      // The head stays on the ground for the first part of the take-off animation. Without a mixer
      // the time would stay at 0, so the fall starts straight away.
      if (!m->mixer || AnimTime(m) > 0.233333f) fall(1.0f / 60.0f);
      if (AnimDone(m)) {
        Anim(m, 14);
        m->unk46 = 1;
      }
      break;
    case 1:
      if (fall(1.0f / 60.0f)) {
        Anim(m, 15);
        m->unk46 = 2;
      }
      break;
    default:
      if (AnimDone(m)) {
        Anim(m, 1);
        s->pointIndex = uint8_t(s->pointIndex + 1);
        if (s->pointIndex == 0) TMRobotHeadC_SetState(m, TMHEADC_ENTER);
        else TMRobotHeadC_ChooseAction(m);
      }
      break;
  }
}

void CeilingDrop(Moby* m) {
  TMRobotHeadCState* s = St(m);
  m->unk70 += kFrame;
  // The turn takes 22 updates at 1/30 each. Over these the head falls by its own velocity with no
  // collision test, about 2.7 units in all, so the ceiling path needs that much free height below
  // it.
  if (m->unk70 < 0.75f) {
    // The angle runs from 0 to half a turn: at 0.375 it is a quarter turn and the head lies on its
    // side.
    const float a = m->unk70 / 0.75f * 3.14159265f;
    // The up axis turns from straight down about the forward axis.
    const VEC3 f{m->matrix.m[8], m->matrix.m[9], m->matrix.m[10]};
    const VEC3 down{0.0f, -1.0f, 0.0f};
    VEC3 up;
    VEC_RotateAxisAngle(&up, &down, &f, a);
    const float ul = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    if (ul > 0.0f) up = {up.x / ul, up.y / ul, up.z / ul};
    // Side is up crossed with forward, as in the ceiling states, so the frame keeps its handedness
    // through the turn.
    VEC3 side{up.y * f.z - up.z * f.y, up.z * f.x - up.x * f.z, up.x * f.y - up.y * f.x};
    const float sl = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    if (sl > 0.0f) side = {side.x / sl, side.y / sl, side.z / sl};
    m->matrix.row[0] = {side.x, side.y, side.z, 0.0f};
    m->matrix.row[1] = {up.x, up.y, up.z, 0.0f};
    m->matrix.m[13] += s->launch.velocity.y;
    s->launch.velocity.y -= 0.01f;
    return;
  }
  VEC3 at = Pos(m);
  s->grid.handle.index |= 0x100;
  const int32_t landed = MOTION_FallStepOffset(&at, &s->launch.velocity, 0x38, 0, 0.5f, 0.01f);
  s->grid.handle.index &= uint16_t(~0x100);
  m->matrix.m[12] = at.x, m->matrix.m[13] = at.y, m->matrix.m[14] = at.z;
  if (!landed) return;
  Upright(m);
  m->flags &= ~uint32_t(0x400);
  TMRobotHeadC_SetState(m, TMHEADC_LAND);
  // A ceiling head joins its controller just now, on the ground. Up to here it has no slot.
  Join(m);
}

void EnterStart(Moby* m, bool toTorso) {
  TMRobotHeadCPvars* p = Pv(m);
  TMRobotHeadCState* s = St(m);
  const BogCurve* c = Curve(p->enterPath);
  if (!c || c->pointCount == 0) {
    ERR_SetContext(ERR_WARNING, "TMRobotHeadC_Update", kPath, __LINE__, "");
    ERR_Report(toTorso ? "%s has state TMHEADC_INIT_TO_TORSO, but no enter path given. Destroying moby."
                       : "%s has state TMHEADC_INIT_ENTER, but no enter path given. Destroying moby.",
               BOG_SignatureName(m->uid));
    MOBY_DestroyMoby(m, 1);
    return;
  }
  // The host is reserved before the walk starts, so that another head does not take it on the way.
  if (toTorso && p->torso) HostOf(m)->reserve(p->torso, m);
  // Has to come before MemberBit2, which needs the slot to find the member record.
  Join(m);
  Navigate_PlaceOnCurveStart(&p->nav.target, m, c, &s->pointIndex);
  // The head already stands on point 0, so it walks to point 1. A path of one point keeps index 0,
  // which is the only valid one.
  s->pointIndex = c->pointCount > 1 ? 1 : 0;
  MemberBit2(m, true);
  SnapFloor(m);
  HomeFromPathEnd(m, c);
  if (toTorso) {
    m->unk46 = 0;
    m->state = TMHEADC_TO_TORSO;
  } else {
    TMRobotHeadC_SetState(m, p->enterTrigger ? TMHEADC_WAIT_TRIGGER : TMHEADC_ENTER);
  }
  // Comes after the state change, so animation 1 replaces at once whatever the new state started,
  // without a blend.
  Snap(m, 1);
}

// Returns true when the head may have moved and should be linked again in the grid. Steps that
// leave their state, or that do not move the head, return false.
bool StepState(Moby* m) {
  TMRobotHeadCPvars* p = Pv(m);
  TMRobotHeadCState* s = St(m);
  const VEC3 hero = Hero();
  switch (m->state) {
    case TMHEADC_INIT_GUARD:
      Join(m);
      SetHomeHere(m);
      s->homeState = TMHEADC_IDLE;
      TMRobotHeadC_SetState(m, TMHEADC_IDLE);
      return false;
    case TMHEADC_INIT_ENTER: EnterStart(m, false); return false;
    case TMHEADC_INIT_CEILING: {
      const BogCurve* c = Curve(p->enterPath);
      // A ceiling head has nowhere to walk without its path.
      if (!c || c->pointCount == 0) {
        ERR_SetContext(ERR_WARNING, "TMRobotHeadC_Update", kPath, __LINE__, "");
        ERR_Report("%s has state TMHEADC_INIT_ENTER, but no enter path given. Destroying moby.",
                   BOG_SignatureName(m->uid));
        MOBY_DestroyMoby(m, 1);
        return false;
      }
      p->nav.state = NAV_STATE_NO_FLOOR;
      Navigate_PlaceOnCurveStart(&p->nav.target, m, c, &s->pointIndex);
      s->pointIndex = c->pointCount > 1 ? 1 : 0;
      Snap(m, 1);
      const float fx = m->matrix.m[8], fz = m->matrix.m[10];
      // Up is set straight down for the hanging head, and side follows as up crossed with the flat
      // forward axis.
      m->matrix.row[1] = {0.0f, -1.0f, 0.0f, 0.0f};
      m->matrix.row[0] = {-fz, 0.0f, fx, 0.0f};
      TMRobotHeadC_SetState(m, TMHEADC_CEILING_WALK);
      return false;
    }
    case TMHEADC_INIT_WAVE:
      SetHomeHere(m);
      // The head does not join the controller yet. That happens in INIT_GUARD, after the wave has
      // started.
      s->homeState = TMHEADC_IDLE;
      TMRobotHeadC_SetState(m, TMHEADC_WAIT_WAVE);
      return false;
    case TMHEADC_INIT_TO_TORSO: EnterStart(m, true); return false;
    case TMHEADC_LAND:
      if (AnimDone(m)) {
        MemberBit2(m, false);
        TMRobotHeadC_ChooseAction(m);
      }
      return false;
    case TMHEADC_WAIT_TRIGGER:
      if (TRIGGER_IsPointInside(static_cast<const TriggerVolume*>(p->enterTrigger), &hero)) {
        m->flags &= ~uint32_t(MOBY_FLAG_NO_ANIMATION);
        TMRobotHeadC_SetState(m, TMHEADC_ENTER);
      }
      return false;
    case TMHEADC_ENTER: {
      if (p->alertEnter && TMRobotHeadC_IsHeroAlerting(m)) {
        TMRobotHeadC_SetState(m, TMHEADC_ALERT);
        return false;
      }
      const BogCurve* c = Curve(p->enterPath);
      if (Navigate_FollowPointList(&p->nav, m, m->uid ? &TMRobotHeadC_Placed : &TMRobotHeadC_Spawned, c,
                                   &s->pointIndex, kWalkAnim, 1)) {
        MemberBit2(m, false);
        TMRobotHeadC_ChooseAction(m);
        return false;
      }
      // A non-zero w on the next path point marks a jump, and its value gives the speed. The index
      // is tested first because the point is read from the array.
      if (s->pointIndex < c->pointCount && c->points[s->pointIndex].w != 0.0f) {
        TMRobotHeadC_SetState(m, TMHEADC_JUMP);
        return false;
      }
      return true;
    }
    case TMHEADC_IDLE:
      if (TMRobotHeadC_IsHeroAlerting(m)) TMRobotHeadC_SetState(m, TMHEADC_ALERT);
      return false;
    case TMHEADC_ALERT: {
      MOTION_TurnToward(m, &p->nav.turn[0], &p->nav.turn[1], &hero, &TMRobotHeadC_Placed.turnSpring);
      if (AnimDone(m)) TMRobotHeadC_ChooseAction(m);
      return false;
    }
    case TMHEADC_CHASE:
      // The range check comes first and may already have changed the state, in which case the
      // chase step must not run.
      if (CheckHeroRange(m) != TMHEADC_CHASE) return false;
      if (Navigate_StepOrFaceHero(&p->nav, m, &TMRobotHeadC_Placed, kWalkAnim, 0))
        TMRobotHeadC_SetState(m, TMHEADC_ARRIVED);
      // The step above can switch to ARRIVED, so the state is read again before a relink is asked
      // for.
      return m->state == TMHEADC_CHASE;
    case TMHEADC_ARRIVED: CheckHeroRange(m); return false;
    case TMHEADC_ATTACK:
      Bite(m);
      if (AnimDone(m)) TMRobotHeadC_SetState(m, TMHEADC_ATTACK_WAIT);
      return false;
    case TMHEADC_ATTACK_WAIT:
      m->unk70 -= kFrame;
      // The limit is squared: a hero within 2 is bitten again, and a farther one is chased.
      if (m->unk70 <= 0.0f) TMRobotHeadC_SetState(m, HeroDistSq(m) <= 4.0f ? TMHEADC_ATTACK : TMHEADC_CHASE);
      return false;
    case TMHEADC_TO_HOST: {
      Moby* host = p->torso;
      if (!host) {
        TMRobotHeadC_ChooseAction(m);
        return false;
      }
      // The target is refreshed each update, since the host may move while the head walks to it.
      p->nav.target = {host->matrix.m[12], host->matrix.m[14]};
      Navigate_MoveOnPath(&p->nav, m, &TMRobotHeadC_Placed, 0, 0.2f);
      const float dx = host->matrix.m[12] - m->matrix.m[12], dz = host->matrix.m[14] - m->matrix.m[14];
      if (dx * dx + dz * dz < 1.0f) {
        TMRobotHeadC_SetState(m, TMHEADC_MOUNT);
        return false;
      }
      return true;
    }
    case TMHEADC_LAUNCHED:
      if (m->mixer && MOBY_GetCurrentAnimId(m) == 4 && AnimDone(m)) Snap(m, 5);
      if (Launch_Move(&s->launch, m, 0.5f)) TMRobotHeadC_SetState(m, TMHEADC_DEAD);
      return false;
    case TMHEADC_DEAD:
      // Without a pose there is no event callback to end the head: the update does it.
      if (!m->mixer) TMRobotHeadC_AnimCallback(m);
      return false;
    case TMHEADC_LOST_HERO:
      m->unk70 -= kFrame;
      if (m->unk70 <= 0.0f) {
        // Undoes the growth from ALERT before the head goes home.
        p->alertRadius *= 1.0f / kAlertGrow;
        TMRobotHeadC_SetState(m, TMHEADC_RETURN);
        return false;
      }
      return true;
    // The hero is not looked for on the way back. The head notices him again once it has returned
    // to its home state.
    case TMHEADC_RETURN: {
      p->nav.target = {s->home[0], s->home[1]};
      if (Navigate_MoveOnPath(&p->nav, m, &TMRobotHeadC_Placed, 0, 0.2f) == NAV_ARRIVED) {
        const VEC3 facing{s->home[2], 0.0f, s->home[3]};
        MOTION_TurnFacing(m, &p->nav.turn[0], &p->nav.turn[1], &facing, &TMRobotHeadC_Spawned.turnSpring);
        if (m->matrix.m[8] * facing.x + m->matrix.m[10] * facing.z >= 0.999f) {
          // An attack grant still held is handed back before the head settles, as a head at home
          // has no use for it.
          if (EnemyControllerMember* r = Member(m); r && (r->flags & ENEMYCTL_ATTACK_GRANTED))
            EnemyController_ReleaseAttack(Controller(m), s->slot);
          TMRobotHeadC_SetState(m, s->homeState);
          return false;
        }
      }
      return true;
    }
    case TMHEADC_FLINCH:
      if (AnimDone(m)) CheckHeroRange(m);
      return false;
    case TMHEADC_MOUNT: Mount(m); return false;
    case TMHEADC_CEILING_START: TMRobotHeadC_SetState(m, TMHEADC_CEILING_WALK); return false;
    case TMHEADC_CEILING_WALK: {
      const BogCurve* c = Curve(p->enterPath);
      if (Navigate_FollowPointList(&p->nav, m, &TMRobotHeadC_Spawned, c, &s->pointIndex, kWalkAnim, NAV_SLOW_NEAR)) {
        TMRobotHeadC_SetState(m, TMHEADC_CEILING_DROP);
        return false;
      }
      const VEC4 u = m->matrix.row[1];
      const float fx = m->matrix.m[8], fy = m->matrix.m[9], fz = m->matrix.m[10];
      // The up axis is kept and side is rebuilt from it and the current forward. Upright cannot be
      // used here, as it would turn the hanging head the right way up.
      m->matrix.row[0] = {u.y * fz - u.z * fy, u.z * fx - u.x * fz, u.x * fy - u.y * fx, 0.0f};
      return true;
    }
    case TMHEADC_CEILING_DROP: CeilingDrop(m); return m->state == TMHEADC_CEILING_DROP;
    case TMHEADC_CAPTURED: CaptureStep(m); return false;
    case TMHEADC_JUMP: Jump(m); return m->state == TMHEADC_JUMP;
    case TMHEADC_TO_TORSO: {
      // Phase 0 waits at the start of the path until the hero alerts the head, and phase 1 walks
      // it.
      if (m->unk46 == 0) {
        if (TMRobotHeadC_IsHeroAlerting(m)) m->unk46 = 1;
        return false;
      }
      const BogCurve* c = Curve(p->enterPath);
      if (Navigate_FollowPointList(&p->nav, m, &TMRobotHeadC_Placed, c, &s->pointIndex, kWalkAnim, NAV_SLOW_NEAR)) {
        if (Moby* host = TMRobotHeadC_FindHost(m, nullptr)) {
          p->torso = host;
          TMRobotHeadC_SetState(m, TMHEADC_TO_HOST);
        } else {
          TMRobotHeadC_ChooseAction(m);
        }
        return false;
      }
      return true;
    }
    case TMHEADC_REMOVED:
      if (!m->mixer) TMRobotHeadC_AnimCallback(m);
      return false;
    default: return false;
  }
}

}  // namespace

void TMRobotHeadC_Update(Moby* m, float) {
  TMRobotHeadCPvars* p = Pv(m);
  // Runs before the state step, so that no state works with a host that is dying. The link is
  // dropped without a release, since the host is going away itself.
  if (p->torso && (p->torso->flags & MOBY_FLAG_DYING)) {
    p->torso = nullptr;
    TMRobotHeadC_SetState(m, TMHEADC_ALERT);
  }
  const uint8_t before = m->state;
  // The grid is left alone when the step changed the state or ended the head, even if the step
  // reported movement.
  if (StepState(m) && m->state == before && (m->flags & MOBY_FLAG_ACTIVE)) TMRobotHeadC_Moved(m);
}

void TMRobotHeadC_SetState(Moby* m, uint8_t state) {
  TMRobotHeadCPvars* p = Pv(m);
  TMRobotHeadCState* s = St(m);
  // Because a change to the same state does nothing, entry steps such as the radius growth or the
  // attack request run once per entry.
  if (state == m->state) return;
  // Any way out of CAPTURED passes here, including a hit, so the bubble never outlives the capture
  // and the animation runs again.
  if (m->state == TMHEADC_CAPTURED) {
    if (s->bubble) MOBY_DestroyMoby(s->bubble, 1);
    s->bubble = nullptr;
    m->flags &= ~uint32_t(MOBY_FLAG_NO_ANIMATION);
  }
  switch (state) {
    case TMHEADC_LAND: Anim(m, 9); break;
    case TMHEADC_WAIT_TRIGGER:
      Snap(m, 0);
      m->flags |= MOBY_FLAG_NO_ANIMATION;
      break;
    case TMHEADC_WAIT_WAVE: Snap(m, 0); break;
    case TMHEADC_ENTER: Anim(m, 1); break;
    case TMHEADC_IDLE: Anim(m, 0); break;
    case TMHEADC_ALERT:
      p->alertRadius *= kAlertGrow;
      Anim(m, 10);
      break;
    case TMHEADC_CHASE:
      Anim(m, 2);
      EnemyController_RequestAttack(Controller(m), s->slot);
      break;
    case TMHEADC_ATTACK:
      m->unk46 = 0;
      Anim(m, 3);
      break;
    case TMHEADC_ATTACK_WAIT:
      Anim(m, 0);
      // The wait is one second before scaling, as the state step counts it down by 1/30 per
      // update.
      m->unk70 = 1.0f * GS_AssistDelayScale();
      break;
    case TMHEADC_TO_HOST:
      if (p->torso) {
        HostOf(m)->reserve(p->torso, m);
        p->nav.target = {p->torso->matrix.m[12], p->torso->matrix.m[14]};
      }
      MemberBit2(m, true);
      Anim(m, 2);
      break;
    case TMHEADC_LAUNCHED:
      m->flags |= 0x8;
      if (EnemyControllerMember* r = Member(m); r && (r->flags & ENEMYCTL_ATTACK_GRANTED))
        EnemyController_ReleaseAttack(Controller(m), s->slot);
      Anim(m, 4);
      break;
    case TMHEADC_DEAD:
      m->flags |= MOBY_FLAG_KEEP_PROCESSING;
      Anim(m, 6);
      break;
    case TMHEADC_LOST_HERO:
      m->unk70 = 3.0f;
      Anim(m, 0);
      break;
    case TMHEADC_RETURN: Anim(m, 2); break;
    case TMHEADC_FLINCH: Anim(m, 16); break;
    case TMHEADC_MOUNT:
      // Mount blends from this place and forward axis to those of the host, so both must be stored
      // before the first step moves the head.
      s->home[0] = m->matrix.m[12], s->home[1] = m->matrix.m[13], s->home[2] = m->matrix.m[14];
      s->launch.velocity = {m->matrix.m[8], m->matrix.m[9], m->matrix.m[10]};
      Anim(m, HostOf(m)->mountAnim);
      MemberBit2(m, true);
      break;
    case TMHEADC_CEILING_DROP:
      if (HasAnim(m, 8)) MOBY_BlendMobyAnim(m, 8, 0, 0, 1.0f, 0.0f);
      m->unk70 = 0.0f;
      m->flags |= 0x400;
      s->launch.velocity = {0.0f, -1.0f / 60.0f, 0.0f};
      break;
    case TMHEADC_CAPTURED: {
      m->flags |= 0x400;
      s->captures = uint8_t(s->captures + 1);
      // The first three captures run their course. The fourth makes the count 4 and removes the
      // head, and the return skips the assignment at the end, which would overwrite REMOVED.
      if (s->captures > 3) {
        m->state = TMHEADC_REMOVED;
        m->flags |= 0x20008;
        if (!(m->flags & MOBY_FLAG_DYING)) m->flags = (m->flags & ~uint32_t(MOBY_FLAG_DYING)) | (2u << MOBY_FLAG_DYING_SHIFT);
        return;
      }
      m->colour = kCapturedColour;
      m->flags |= MOBY_FLAG_FADE | MOBY_FLAG_NO_ANIMATION;
      m->unk70 = 0.0f;
      // Works because m->state is not replaced until the end of this function, so it still holds
      // the state to go back to.
      s->stateBeforeCapture = m->state;
      s->home[0] = m->matrix.m[12], s->home[1] = m->matrix.m[13], s->home[2] = m->matrix.m[14];
      const MobyLevel* level = MOBY_GetLevel();
      // The bubble is only decoration: with no such type in the level, or a failed spawn, the
      // pointer stays null and the capture goes on without it.
      for (uint32_t i = 0; level && i < level->typeCount; ++i) {
        if (level->types[i].name != kBubbleType) continue;
        if (Moby* b = MOBY_SpawnMoby(&level->types[i], kBubbleForm, &m->matrix, 255)) {
          b->flags |= MOBY_FLAG_FADE;
          b->colour = 0x33FFFFFFu;
          s->bubble = b;
        }
        break;
      }
      break;
    }
    case TMHEADC_JUMP: {
      Anim(m, 13);
      m->unk46 = 0;
      const BogCurve* c = Curve(p->enterPath);
      const float w = c && s->pointIndex < c->pointCount ? c->points[s->pointIndex].w : 0.0f;
      // The w of the path point is a speed per second along the forward axis. A w of 6 moves the
      // head 0.2 per update, and a missing point gives a jump straight up.
      s->launch.velocity = {w / 30.0f * m->matrix.m[8], 0.15f, w / 30.0f * m->matrix.m[10]};
      m->unk70 = 0.0f;
      break;
    }
    case TMHEADC_TO_TORSO: m->unk46 = 0; break;
    default: break;
  }
  // Set last, so that the cases above can still read the state being left.
  m->state = state;
}

void TMRobotHeadC_CaptureBurst(Moby* m) {
  // The burst shows toward the viewer, in front of the head.
  VEC3 at = Pos(m);
  if (const MATRIX4* camera = CAM_GetViewCamera()) {
    at.x -= 2.0f * camera->m[8];
    at.y -= 2.0f * camera->m[9];
    at.z -= 2.0f * camera->m[10];
  }
  at.y += 0.1f;
  for (int32_t i = 0; i < 7; ++i) {
    const VEC3 zero{};
    FX_SpawnParticle(0, &at, &zero, 0xFFFFEEAAu, 1, 3, 0, 0, 0, 1, 0.0002f, 45, 30, RandomIn(-0.05f, 0.05f), 0, 1, 0);
  }
}

void TMRobotHeadC_Capture(Moby* m) {
  // The drop keeps its time in unk70, which a capture would overwrite, so a falling head cannot be
  // captured.
  if (m->state == TMHEADC_CEILING_DROP) return;
  TMRobotHeadC_SetState(m, TMHEADC_CAPTURED);
  TMRobotHeadC_CaptureBurst(m);
}

// Returns 1 when the hit costs no health, 2 when the head is hurt and lives on, and 3 when it is
// finished. A head already launched, dead or mounting lets only kind 7 through.
int32_t TMRobotHeadC_Damage(Moby* m, int32_t kind, int32_t strength, const VEC4* point, const VEC4* direction,
                            Moby* source, float amount) {
  TMRobotHeadCPvars* p = Pv(m);
  TMRobotHeadCState* s = St(m);
  if ((m->state == TMHEADC_LAUNCHED || m->state == TMHEADC_DEAD || m->state == TMHEADC_MOUNT) && kind != 7) return 1;
  Moby* controller = Controller(m);
  // Comes before the wave test, so this kind removes even a head that still waits for its wave.
  // The host is let go first, or it would stay reserved.
  if (kind == 10) {
    ReleaseHost(m);
    MOBY_DestroyMoby(m, 1);
    return 3;
  }
  if (kind == 6 && s->health > 0.0f) MOTION_SetCollFlag(m, 1, controller, s->slot);
  else if (kind == 7) MOTION_SetCollFlag(m, 0, controller, s->slot);
  // Set even when the wave test below drops the hit. It wakes the heads of the same controller
  // that wait for interaction.
  if (EnemyControllerState* c = EnemyController_State(controller)) c->engaged = 1;
  if (p->enemyWave) return 1;
  s->health -= amount;
  if (s->health > 0.0f) {
    // A jump or an entry walk is not broken off, because FLINCH ends in CheckHeroRange and would
    // not bring the head back to its path. A strength of 0 hurts without a flinch.
    if (s->flinchTimer >= 1.5f && strength != 0 && m->state != TMHEADC_FLINCH && m->state != TMHEADC_JUMP &&
        m->state != TMHEADC_ENTER) {
      TMRobotHeadC_SetState(m, TMHEADC_FLINCH);
      s->flinchTimer = 0.0f;
    }
    return 2;
  }
  MOTION_SetCollFlag(m, 0, controller, s->slot);
  ReleaseHost(m);
  if (kind == 11) {
    MOBY_DestroyMoby(m, 1);
    return 3;
  }
  if (EnemyControllerMember* r = Member(m)) r->flags &= uint8_t(~ENEMYCTL_NOT_PUSHED);
  // Keeps the table index in range: a strength of 5 uses entry 3 and a negative one entry 0.
  const int32_t k = strength < 0 ? 0 : strength > 3 ? 3 : strength;
  const VEC3 at = point ? VEC3{point->x, point->y, point->z} : Pos(m);
  Launch_SetVelocity(&s->launch, m, &at, direction, source, kLaunchSpeed[k], kLaunchRise[k]);
  // The flying head leaves the grid and stays out, since the LAUNCHED step never asks for a
  // relink.
  GRID_Unlink(&s->grid);
  TMRobotHeadC_SetState(m, TMHEADC_LAUNCHED);
  return 3;
}

// Runs as the hook after posing, and from StepState for a head without a mixer, so DEAD and
// REMOVED come to an end in both cases.
void TMRobotHeadC_AnimCallback(Moby* m) {
  TMRobotHeadCState* s = St(m);
  if (m->mixer) {
    VEC3 world;
    MOBY_GetJointWorldPos(m, &world, 36);
    const VEC3 d{world.x - m->matrix.m[12], world.y - m->matrix.m[13], world.z - m->matrix.m[14]};
    // Dotting the offset with each matrix axis turns it into the head's own space. This holds as
    // long as the axes are unit length and at right angles.
    s->eye = {d.x * m->matrix.m[0] + d.y * m->matrix.m[1] + d.z * m->matrix.m[2],
              d.x * m->matrix.m[4] + d.y * m->matrix.m[5] + d.z * m->matrix.m[6],
              d.x * m->matrix.m[8] + d.y * m->matrix.m[9] + d.z * m->matrix.m[10]};
  }
  if (m->state == TMHEADC_DEAD && AnimDone(m)) {
    // The host is released and the shrapnel spawned before the destroy call, as both still need
    // the head's data.
    ReleaseHost(m);
    HeadShrapnel_Spawn(m);
    MOBY_DestroyMoby(m, 1);
  } else if (m->state == TMHEADC_REMOVED) {
    if (s->bubble) MOBY_DestroyMoby(s->bubble, 1);
    s->bubble = nullptr;
    HeadShrapnel_Spawn(m);
    m->flags |= MOBY_FLAG_DEATH_CALLED;
    MOBY_DestroyMoby(m, 1);
  }
}
