/*
 * Runs an enemy that either shields a patient moby with a beam or fights the hero with one.
 * MedicBot_Update dispatches on m->state, and MedicBot_SetState does the entry work of each state;
 * inside a state, unk46 counts the steps and unk70 is a timer. MedicBot_SetType builds the beam
 * particles and arm set-up for one of the two roles, and losing the patient switches the medic to
 * fighting. Two mixer hooks rotate the beam arm and read the beam origin back from the pose. The
 * medic also holds a controller slot, a grid node, particles and a shield, which MedicBot_Destroy
 * gives back.
 */
#include "MOBYS/MedicBot/MedicBot.h"

#include <cmath>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/enemy_tier.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/hero_target.h"
#include "CORE/level_backup.h"
#include "EFFECTS/transient.h"
#include "ENGINE/animation.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/par.h"
#include "ENGINE/trigger.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/EnemyWave/EnemyWave.h"
#include "MOBYS/HeavyTorso01/HeavyTorso01.h"
#include "MOBYS/RobotShrapnel/RobotShrapnel.h"
#include "MOBYS/MedicBotShield/MedicBotShield.h"
#include "MOBYS/SentryTurret01/SentryTurret01.h"
#include "MOBYS/enemy_grid.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/quat.h"
#include "SHARED/rotation.h"

namespace {

constexpr const char* kPath = "MOBYS/MedicBot/MedicBot";
// Step for the unk70 timers in Fight and ReturnHome, which count fixed thirtieths of a second;
// flinchTimer uses the dt passed to Update instead.
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kBlend = 0.125f;
constexpr int32_t kTier = 1;
constexpr uint16_t kGridExtra = 0x1010;
constexpr uint16_t kLosMask = 0x828;
constexpr float kBeamLength = 25.0f;
// Range of animation time in which Fight calls MedicBot_BeamHit on each update; outside it the
// beam is hidden.
constexpr float kBeamStart = 0.6f, kBeamEnd = 1.433333f;
constexpr uint32_t kWalkAnim = 8;
constexpr uint32_t kShieldPoseAnim = 7;
// The shield pose plays on the beam arm's joint group.
constexpr uint8_t kShieldPoseJoint = 6;

const float kBolts[11] = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
const float kExperience[11] = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};

MedicBotPvars* Pv(Moby* m) { return static_cast<MedicBotPvars*>(m->pvars); }
MedicBotState* St(Moby* m) { return static_cast<MedicBotState*>(m->privateData); }
MedicBotShieldState* Sh(Moby* m) { return MedicBotShield_State(m); }
const BogCurve* Curve(CurveLink link) { return static_cast<const BogCurve*>(link); }
const TriggerVolume* Vol(TriggerLink link) { return static_cast<const TriggerVolume*>(link); }
float Random01() { return float(std::rand()) * 0x1p-31f; }
float RandomIn(float lo, float hi) { return lo + Random01() * (hi - lo); }
VEC3 Xyz(const VEC4& v) { return {v.x, v.y, v.z}; }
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
bool HasAnim(const Moby* m, uint32_t id) { return m->mixer && MOBY_GetAnimCount(m) > id; }
void Anim(Moby* m, uint32_t id) {
  if (HasAnim(m, id)) MOBY_BlendMobyAnim(m, id, 0, 1, kBlend, 0.0f);
}
// A moby without a mixer counts as finished, so states that wait for an animation move on instead
// of hanging.
bool AnimDone(Moby* m) { return !m->mixer || MOBY_GetCurrentAnimId(m) < 0 || MOBY_IsAnimDone(m, 1); }
// Without a pose the firing window is taken as over at once.
float AnimTime(Moby* m) { return m->mixer ? MOBY_GetAnimTime(m) : kBeamEnd + 1.0f; }

void Warn(const char* function, int line, const char* format, Moby* m) {
  ERR_SetContext(ERR_WARNING, function, kPath, line, "");
  ERR_Report(format, BOG_SignatureName(m->uid));
}

Moby* Controller(Moby* m) { return EnemyController_Resolve(Pv(m)->controller); }
EnemyControllerMember* Member(Moby* m) { return EnemyController_Member(Controller(m), St(m)->slot); }
// Does nothing once a slot is held, so Init and MedicBot_WaveStart can both call it without
// registering the medic twice.
void Join(Moby* m) {
  Moby* c = Controller(m);
  if (c && St(m)->slot == ENEMYCTL_NO_SLOT) St(m)->slot = EnemyController_Add(c, m, &Pv(m)->nav, 0.75f, 1.0f);
}
// Serves both as first link and as refresh after a move: the node is taken out before it is put
// back. gridLinked is read from the node afterwards, so a link that did not take hold is recorded
// as such.
void Link(Moby* m) {
  MedicBotState* s = St(m);
  GRID_Unlink(&s->grid);
  ENEMYGRID_Link(&s->grid, m, kGridExtra);
  s->gridLinked = s->grid.prev != nullptr;
}
void Unlink(Moby* m) {
  GRID_Unlink(&St(m)->grid);
  St(m)->gridLinked = 0;
}

// Gives null while patientIndex is -1, as it is until ShieldStart has matched the patient's type.
// Callers must test for it.
const MedicBotHost* PatientEntry(Moby* m) {
  const int8_t i = St(m)->patientIndex;
  return i >= 0 && i < 2 ? &MedicBotHostTable[i] : nullptr;
}
// Undoes what shielding set up. The shield goes first because it can exist when the patient
// pointer is already null, and the host's release function runs before that pointer is cleared
// because it takes the patient. A second call finds both null and does nothing.
void ReleasePatient(Moby* m) {
  MedicBotPvars* p = Pv(m);
  MedicBotState* s = St(m);
  if (s->shield) MOBY_DestroyMoby(s->shield, 1);
  s->shield = nullptr;
  if (!p->patient) return;
  p->patient->flags &= ~uint32_t(0x400);
  if (const MedicBotHost* e = PatientEntry(m)) e->release(p->patient);
  p->patient = nullptr;
}

void FreeBeam(Moby* m) {
  MedicBotState* s = St(m);
  void* parts[4] = {s->core, s->colour, s->glow, s->flare};
  for (void* q : parts)
    if (q) PAR_Free(q);
  s->core = s->colour = s->glow = nullptr;
  s->flare = nullptr;
}

// Also makes the particles visible again, so a hidden beam returns with the next placement. Each
// call draws a new glow width, the same at both ends, and a new flare angle and size, which makes
// the beam flicker.
void PlaceBeam(Moby* m, const VEC3& from, const VEC3& to) {
  MedicBotState* s = St(m);
  const float glow = RandomIn(0.1f, 0.3f);
  for (FX_BeamPrimitive* b : {s->core, s->colour, s->glow}) {
    if (!b) continue;
    b->start = from;
    b->end = to;
    b->hidden = 0;
  }
  if (s->glow) s->glow->startWidth = s->glow->endWidth = glow;
  if (FX_QuadPrimitive* f = s->flare) {
    const float a = RandomIn(-3.14159265f, 3.14159265f);
    f->centre = from;
    f->sine = std::sin(a), f->cosine = std::cos(a);
    f->halfSize = RandomIn(0.1f, 0.5f);
    f->hidden = 0;
  }
}

// Moves the medic to the first path point in x and z, keeping its height, and turns it towards the
// second. A path with one point gives a zero direction, so the old orientation stays. For a
// direction of (0, 0, 1) the side axis in row 0 becomes (1, 0, 0).
void PlaceOnPath(Moby* m, const BogCurve* c) {
  const VEC4& p0 = c->points[0];
  const VEC4& p1 = c->points[c->pointCount > 1 ? 1 : 0];
  m->matrix.m[12] = p0.x, m->matrix.m[14] = p0.z;
  float fx = p1.x - p0.x, fz = p1.z - p0.z;
  const float l = fx * fx + fz * fz;
  if (l < 0x1p-22f) return;
  const float inv = 1.0f / std::sqrt(l);
  fx *= inv, fz *= inv;
  m->matrix.row[0] = {fz, 0.0f, -fx, 0.0f};
  m->matrix.row[1] = {0.0f, 1.0f, 0.0f, 0.0f};
  m->matrix.m[8] = fx, m->matrix.m[9] = 0.0f, m->matrix.m[10] = fz;
}
void SetHomeHere(Moby* m) {
  MedicBotState* s = St(m);
  s->homeX = m->matrix.m[12], s->homeZ = m->matrix.m[14];
  s->homeDirX = m->matrix.m[8], s->homeDirZ = m->matrix.m[10];
}

void Destroy(Moby* m) { MOBY_DestroyMoby(m, 1); }

}  // namespace

const NavigateParams MedicBot_Walk = {{0.02f, 0.2f, 1000.0f}, {0.1f, 0.5f, 1000.0f}, 0.166667f, 0, 0, 0, 0};
const NavigateParams MedicBot_Shield = {{0.02f, 0.2f, 1000.0f}, {0.2f, 0.2f, 1000.0f}, 0.2f, 0, 0, 0, 0};
const NavigateParams MedicBot_Approach = {{0.02f, 0.2f, 1000.0f}, {0.2f, 0.2f, 1000.0f}, 0.333333f, 0, 0, 0, 0};

// Each row pairs a patient type with its heal point function, its release function and the shield
// radius. patientIndex indexes this table, and the bound 2 is repeated in PatientEntry and
// ShieldStart, so a new row needs those changed too.
const MedicBotHost MedicBotHostTable[2] = {
    {HeavyTorso01_MedicApproach, HeavyTorso01_MedicDone, SIG_CalcCaseInsensitiveSignature("HeavyTorso01"), 1.5f},
    {SentryTurret01_MedicApproach, SentryTurret01_MedicDone, SIG_CalcCaseInsensitiveSignature("SentryTurret01"), 1.0f},
};

const MobyClass MedicBot_Class = {
    "MedicBot", MedicBot_Init, MedicBot_Destroy, MedicBot_Update, MedicBot_Damage,
    "Navigate nav; MobyLink controller; TriggerLink detect; f32 alertRadius; CurveLink enterPath; CurveLink "
    "patrolPath; TriggerLink enterTrigger; MobyLink patient; MobyLink enemyWave; TriggerLink autoDetectArea; Toggle "
    "waitForInteraction; u8 pad[15];",
    sizeof(MedicBotPvars), sizeof(MedicBotState), MedicBot_GetAreaBox, nullptr, MedicBot_Moved, nullptr, nullptr,
    kBolts, kExperience, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int32_t MedicBot_Init(Moby* m) {
  MedicBotPvars* p = Pv(m);
  MedicBotState* s = St(m);
  m->shadow = uint8_t((m->shadow & 0xF0) | MOBY_SHADOW_PROJECTED);
  std::memset(s, 0, sizeof *s);
  ENEMYGRID_InitNode(&s->grid, m);
  // Zero would be taken for a real value in both fields: MedicBot_Destroy gives up any slot other
  // than ENEMYCTL_NO_SLOT, and patientIndex 0 names the first host row.
  s->slot = ENEMYCTL_NO_SLOT;
  s->patientIndex = -1;
  if (m->state >= 5) {
    ERR_SetContext(ERR_WARNING, "MedicBot_Init", kPath, __LINE__, "");
    ERR_Report("Medicbot has invalid state #\"%u\". Cannot create \"%s\"", unsigned(m->state),
               BOG_SignatureName(m->uid));
    return MOBY_INIT_FAILED;
  }
  MOBY_FixTriggerLink(&p->detect);
  // MedicBot_IsHeroAlerting passes this volume on without a null test, so a medic without one is
  // refused here.
  if (!p->detect) {
    Warn("MedicBot_Init", __LINE__, "Unable to create MedicBot \"%s\", this moby has no detect area.", m);
    return MOBY_INIT_FAILED;
  }
  Navigate_Init(&p->nav, m);
  // The controller is resolved for its class first: a wave link naming no wave joins at once.
  MOBY_FixMobyLink(&p->controller);
  p->controller = EnemyController_Resolve(p->controller);
  if (!p->controller) {
    Warn("MedicBot_Init", __LINE__, "Unable to create MedicBot \"%s\", this moby has no enemy controller", m);
    return MOBY_INIT_FAILED;
  }
  bool held = false;
  if (p->enemyWave) {
    MOBY_FixMobyLink(&p->enemyWave);
    const MobyLink wave = p->enemyWave;
    // A full wave leaves the medic hidden as well: nothing would release it.
    held = EnemyWave_Setup(m, &p->enemyWave, MedicBot_WaveStart) == 1 || (wave && p->enemyWave);
    if (held) m->flags |= MOBY_FLAG_OWNER_UPDATES | MOBY_FLAG_HIDDEN;
  }
  if (!held) Join(m);
  MOBY_FixMobyLink(&p->patient);
  MOBY_FixCurveLink(&p->patrolPath);
  MOBY_FixTriggerLink(&p->autoDetectArea);
  s->health = ENEMY_TierHealth(kTier);
  // The hooks split the arm work around the pose: the first supplies the rotation for beamJoint,
  // the second reads joint positions once the pose is built. Without a mixer neither runs, and
  // Update covers the dying case itself.
  if (m->mixer) {
    m->mixer->preManipulatorHook = MedicBot_ModifyJointsCallback;
    m->mixer->postPoseHook = MedicBot_AnimCallback;
  }
  if (MobyForm* form = MOBY_GetForm(m)) form->aimHeight = 1.0f;
  m->updateDistance = 64;
  m->drawDistance = 64;
  // The state to go back to after entering, fighting or flinching on the way in. A patrol path
  // wins over everything else. A medic that walks in with a patient gets MEDICBOT_INIT_HEAL, not
  // MEDICBOT_HEAL, because ShieldStart still has to match the patient and spawn the shield.
  s->homeState = p->patrolPath ? MEDICBOT_PATROL
                 : m->state == MEDICBOT_INIT_HEAL ? MEDICBOT_HEAL
                 : p->patient ? MEDICBOT_INIT_HEAL
                              : MEDICBOT_IDLE;
  return MOBY_INIT_CREATED;
}

// Handed to EnemyWave_Setup as the callback that releases a held medic. Init put off joining the
// controller for such a medic, so it happens here, before the medic is shown.
void MedicBot_WaveStart(Moby* m) {
  Join(m);
  m->flags &= ~uint32_t(MOBY_FLAG_HIDDEN | 0x400);
}

// The slot is given back first, while the controller link can still be resolved. ReleasePatient
// also destroys the shield, so a medic that dies or is removed in any state does not leave its
// patient marked.
void MedicBot_Destroy(Moby* m) {
  MedicBotState* s = St(m);
  if (s->slot != ENEMYCTL_NO_SLOT) EnemyController_Remove(Controller(m), &s->slot);
  Unlink(m);
  FreeBeam(m);
  LEVEL_SetMobyGone(m);
  ReleasePatient(m);
}

int32_t MedicBot_GetAreaBox(VEC3*, VEC3*, Moby*) { return 0; }
void MedicBot_Moved(Moby* m) { Link(m); }

// Can be called again to change role: particles that exist are kept and only recoloured. On
// failure it returns 0 and leaves those already made in the state, where FreeBeam finds them when
// the caller destroys the medic.
int32_t MedicBot_SetType(Moby* m, bool fighting) {
  MedicBotState* s = St(m);
  const uint32_t core = 0xFFFFFFFFu, colour = fighting ? 0xFF0000FFu : 0xFFFF0000u;
  const uint32_t glow = fighting ? 0x55FFFFFFu : 0xFFFFFFFFu, flare = fighting ? 0xFF0000FFu : 0x0FFFF000u;
  auto fail = [&](int line) {
    ERR_SetContext(ERR_WARNING, "SetType", kPath, line, "");
    ERR_Report("Failed to create one of the attack particles for medic bot \"%s\". Destroying moby.",
               BOG_SignatureName(m->uid));
    return 0;
  };
  if (!s->core && !(s->core = FX_SpawnPrimitive3(0, 1, 13, 1, 1))) return fail(__LINE__);
  if (!s->colour && !(s->colour = FX_SpawnPrimitive3(0, 1, 13, 1, 1))) return fail(__LINE__);
  if (!s->flare && !(s->flare = FX_SpawnPrimitive1(0, 1, 37, 1, 0))) return fail(__LINE__);
  if (!s->glow && !(s->glow = FX_SpawnPrimitive3(0, 1, 7, 1, 0))) return fail(__LINE__);
  s->core->startColour = s->core->endColour = core;
  s->core->startWidth = 0.05f, s->core->endWidth = 0.025f;
  s->colour->startColour = s->colour->endColour = colour;
  s->colour->startWidth = 0.1f, s->colour->endWidth = 0.05f;
  s->glow->startColour = s->glow->endColour = glow;
  s->flare->colour = flare;
  s->flare->function = nullptr;
  // A fresh or changed beam still has old end points, so it stays hidden until PlaceBeam sets new
  // ones.
  s->core->hidden = s->colour->hidden = s->glow->hidden = 1;
  s->flare->hidden = 1;
  if (ANIM_Mixer* mixer = m->mixer) {
    // The old pose and manipulator are taken out before new ones go in; otherwise a change of role
    // would leave the former arm set-up active or add beamJoint twice.
    ANIM_RemoveSecondary(mixer, &s->shieldPose);
    mixer->manipulatorCount = 0;
    mixer->manipulators[0] = nullptr;
    ANIM_InitManipulator(&s->beamJoint, fighting ? 17 : 6, 1);
    const MobyForm* form = MOBY_GetForm(m);
    const ANIM_AnimationSet* set = form ? form->animSet : nullptr;
    // The pose is optional: with 7 or fewer animations in the set, index 7 does not exist and the
    // medic shields without it.
    if (!fighting && set && kShieldPoseAnim < uint32_t(set->count)) {
      ANIM_InitSecondary(&s->shieldPose, kShieldPoseJoint);
      ANIM_Track* track = &mixer->trackSlots[2];
      ANIM_TrackSetAnim(&set->animations[kShieldPoseAnim], track);
      ANIM_SecondarySetTrack(&s->shieldPose, track, 0.0f, -1.0f);
      ANIM_PushSecondary(mixer, &s->shieldPose);
    }
    ANIM_AddManipulator(mixer, &s->beamJoint);
  }
  return 1;
}

void MedicBot_HideBeam(Moby* m) {
  MedicBotState* s = St(m);
  for (FX_BeamPrimitive* b : {s->core, s->colour, s->glow})
    if (b) b->hidden = 1;
  if (s->flare) s->flare->hidden = 1;
}

// Ends the beam on the shield's surface, not at its centre. With a radius of 1.5 and the origin 6
// units from the centre, k is 0.25 and the end lies 1.5 units out on the medic's side. An origin
// on or inside the sphere hides the beam, which also keeps a zero length out of the division.
void MedicBot_HealBeam(Moby* m) {
  MedicBotState* s = St(m);
  const MedicBotHost* e = PatientEntry(m);
  if (!s->shield || !e) return;
  const VEC3 c = Pos(s->shield);
  const VEC3 d{s->beamOrigin.x - c.x, s->beamOrigin.y - c.y, s->beamOrigin.z - c.z};
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (len <= e->shieldRadius) {
    for (FX_BeamPrimitive* b : {s->core, s->colour, s->glow})
      if (b) b->hidden = 1;
    return;
  }
  const float k = e->shieldRadius / len;
  PlaceBeam(m, s->beamOrigin, {c.x + d.x * k, c.y + d.y * k, c.z + d.z * k});
}

// The tests run from strongest to weakest. A hero inside autoDetectArea counts at once. With
// waitForInteraction set, nothing else counts until the controller is engaged, which
// MedicBot_Damage brings about. After that the hero must be in the detect volume and within
// alertRadius, measured without height and with the limit included: a radius of 10 accepts offsets
// of 6 and 8.
int32_t MedicBot_IsHeroAlerting(Moby* m) {
  MedicBotPvars* p = Pv(m);
  const VEC3 hero = Hero();
  if (p->autoDetectArea && TRIGGER_IsPointInside(Vol(p->autoDetectArea), &hero)) return 1;
  if (p->waitForInteraction) {
    EnemyControllerState* c = EnemyController_State(Controller(m));
    if (!c || !c->engaged) return 0;
  }
  if (!TRIGGER_IsPointInside(Vol(p->detect), &hero)) return 0;
  const float dx = hero.x - m->matrix.m[12], dz = hero.z - m->matrix.m[14];
  return dx * dx + dz * dz <= p->alertRadius * p->alertRadius ? 1 : 0;
}

// Compares squared distances, so 100 means 10 units, height included. At exactly 100 neither
// branch is taken and the state stays until the next call.
void MedicBot_ChooseAction(Moby* m) {
  const float d = HeroDistSq(m);
  if (d < 100.0f) MedicBot_SetState(m, MEDICBOT_ATTACK);
  else if (d > 100.0f) MedicBot_SetState(m, MEDICBOT_APPROACH);
}

// Shortest pause between shots in seconds, longer for a higher assist level. Fight adds a
// thirtieth per update, so 1.333 holds the medic for about 40 updates.
float MedicBot_FireDelay() {
  switch (GS_GetAssistLevel()) {
    case 1: return 0.666f;
    case 2: return 1.333f;
    case 3: return 2.0f;
    default: return 0.0f;
  }
}

// Sets the walking target beside the patient, or ends the shielding role. On 0 the medic has
// changed state or is being destroyed and the patient pointer is null, so callers must return at
// once. The host function can end the role by giving no parameters; so can a patient that is
// inactive or dying.
int32_t MedicBot_UpdatePatient(Moby* m) {
  MedicBotPvars* p = Pv(m);
  MedicBotState* s = St(m);
  const MedicBotHost* e = PatientEntry(m);
  VEC2 dir{0.0f, 0.0f};
  const NavigateParams* params = p->patient && e ? e->healPoint(p->patient, &dir) : nullptr;
  if (params) s->patientParams = params;
  Moby* patient = p->patient;
  if (params && patient && (patient->flags & MOBY_FLAG_ACTIVE) && !(patient->flags & MOBY_FLAG_DYING)) {
    // dir holds x and z in its two fields. With the patient at x 10 and a direction of (1, 0), the
    // target is x 13, then clamped to the navigation volume.
    VEC3 target{patient->matrix.m[12] + dir.x * 3.0f, m->matrix.m[13], patient->matrix.m[14] + dir.y * 3.0f};
    NAV_ClampToVolume(&p->nav, &target, true);
    p->nav.target = {target.x, target.z};
    return 1;
  }
  ReleasePatient(m);
  if (!MedicBot_SetType(m, true)) {
    Destroy(m);
    return 0;
  }
  MedicBot_SetState(m, MEDICBOT_ALERT);
  return 0;
}

// Does one update's worth of beam: finds its length, damages what it crosses, then draws it. The
// damage tests use the full beamLength from the first call, while the drawn tip reaches it only as
// extension grows.
void MedicBot_BeamHit(Moby* m) {
  MedicBotState* s = St(m);
  const VEC3 o = s->beamOrigin, d = s->beamDirection;
  float length = kBeamLength;
  CollisionResult r{};
  // If the query finds nothing, beamLength keeps its last value. MedicBot_SetState and Fight set
  // it back to 25 between shots.
  if (COLL_LosQuery(&length, &r, &o, &d, kLosMask, 0, 0, kBeamLength)) s->beamLength = length;
  Moby* controller = Controller(m);
  const VEC3 end{o.x + d.x * s->beamLength, o.y + d.y * s->beamLength, o.z + d.z * s->beamLength};
  Moby* crossed[ENEMYCTL_SLOTS];
  const int32_t n = EnemyController_ListMembersOnLine(crossed, controller, m, &o, &end);
  const VEC4 from{o.x, o.y, o.z, 1.0f};
  const VEC4 beam{end.x - o.x, end.y - o.y, end.z - o.z, 0.0f};
  for (int32_t i = 0; i < n; ++i)
    if (crossed[i]->type && crossed[i]->type->damage) crossed[i]->type->damage(crossed[i], 1, 1, &from, &beam, m, 0.25f);
  const VEC4 dir{d.x, d.y, d.z, 0.0f};
  // Cuts the beam at the hero when a damage call answers 4. The position is projected on the beam,
  // so a hero 8 units ahead and a little to the side shortens 25 to 8; the result never goes below
  // 0 or above the present length.
  auto shorten = [&](const VEC3& at) {
    const float along = (at.x - o.x) * d.x + (at.y - o.y) * d.y + (at.z - o.z) * d.z;
    s->beamLength = std::fmax(0.0f, std::fmin(along, s->beamLength));
  };
  const HeroTarget* hero = HERO_GetPositionPtr();
  // The ray test takes a squared radius, so this is a sphere of radius 0.25 centred 0.6 above the
  // hero's position.
  const VEC3 hp{hero->position.x, hero->position.y + 0.6f, hero->position.z};
  if (GEOM_RayHitsSphere(&o, &d, &hp, s->beamLength, 0.25f * 0.25f)) {
    if (PLAYER_DamageHero(1, true, &o, &d, m, ENEMY_TierDamage(kTier)) == 4) shorten(Xyz(hero->position));
  }
  if (!(hero->moby && (hero->moby->flags & 0x400))) {
    if (GEOM_RayHitsSphere(&o, &d, &hp, s->beamLength, 0.25f * 0.25f) &&
        HERO_ApplyDamage(1, 1, &from, &dir, m, ENEMY_TierDamage(kTier), 0.0f) == 4)
      shorten(Xyz(hero->position));
  }
  // Ten calls bring the drawn beam to full length. Ten sums of 0.1 need not give exactly 1, which
  // is why the test below allows a small difference, and the impact particle waits until the tip
  // has arrived.
  if (s->extension < 1.0f) s->extension += 0.1f;
  const float reach = s->beamLength * std::fmin(s->extension, 1.0f);
  const VEC3 tip{o.x + d.x * reach, o.y + d.y * reach, o.z + d.z * reach};
  if (r.kind == OBJ_KIND_WORLD && std::fabs(s->extension - 1.0f) < 0.00001f) {
    // A horizontal axis at right angles to the surface normal. On a floor or ceiling the normal
    // has no horizontal part and this vector vanishes, so the x axis stands in.
    VEC3 axis{r.normal.z, 0.0f, -r.normal.x};
    if (axis.x * axis.x + axis.z * axis.z < 0.0001f) axis = {1.0f, 0.0f, 0.0f};
    const VEC3 at{tip.x + r.normal.x * 0.05f, tip.y + r.normal.y * 0.05f, tip.z + r.normal.z * 0.05f};
    FX_SpawnParticleB(2, &at, &r.normal, 0xFF111111u, 34, &axis, 3, 0, 0.1f, 0.75f, 0.5f,
                      RandomIn(0.0f, 6.2831853f));
  }
  PlaceBeam(m, o, tip);
}

// Works out the extra rotation of beamJoint. Any mode other than the two handled here gives the
// identity, which leaves the arm as animated.
void MedicBot_ModifyJointsCallback(Moby* m) {
  MedicBotPvars* p = Pv(m);
  MedicBotState* s = St(m);
  QUAT q{0.0f, 0.0f, 0.0f, 1.0f};
  if (s->beamMode == MEDICBOT_BEAM_FIGHT) {
    const float dx = s->aimPoint.x - s->joint17.x, dz = s->aimPoint.z - s->joint17.z;
    const VEC3 axis{1.0f, 0.0f, 0.0f};
    // Pitch only. The angle is positive when the aim point lies below joint 17: one unit lower at
    // one unit of horizontal distance gives 45 degrees.
    QUAT_FromAxisAngle(&q, &axis, std::atan2(s->joint17.y - s->aimPoint.y, std::sqrt(dx * dx + dz * dz)));
  } else if (s->beamMode == MEDICBOT_BEAM_SHIELD) {
    if (!p->patient) {
      Warn("MedicBot_ModifyJointsCallback", __LINE__, "MedicBot \"%s\" has an invalid bone state", m);
      s->beamMode = 0;
    } else {
      VEC3 d{p->patient->matrix.m[12] - m->matrix.m[12], 0.0f, p->patient->matrix.m[14] - m->matrix.m[14]};
      const float l = std::sqrt(d.x * d.x + d.z * d.z);
      if (l > 0.0f) d = {d.x / l, 0.0f, d.z / l};
      const VEC3 f{m->matrix.m[8], m->matrix.m[9], m->matrix.m[10]};
      float a = VEC_AngleBetween(&f, &d, 1);
      // The angle between two directions carries no side, so the sign is added here from which
      // side of the facing the patient is on.
      if (!MOTION_IsLeftOf(&f, &d)) a = -a;
      const VEC3 axis{0.0f, 0.0f, 1.0f};
      QUAT_FromAxisAngle(&q, &axis, a);
    }
  }
  std::memcpy(s->beamJoint.rotation, &q, sizeof s->beamJoint.rotation);
}

void MedicBot_AnimCallback(Moby* m) {
  MedicBotState* s = St(m);
  // The wreck is spawned only when the death animation has finished. The moby is destroyed right
  // after, so nothing below may touch it.
  if (m->state == MEDICBOT_DYING) {
    if (!AnimDone(m)) return;
    static const Signature kForms[5] = {0x21E5CEE1u, 0x21E5CEE1u, 0x21E5CEE1u, 0xB8EC9F5Bu, 0xCFEBAFCDu};
    static const int32_t kJoints[6] = {33, 38, 43, 12, 9, 0};
    static const ShrapnelParams kParams = {0.166667f, 0.266667f, 0.333333f, 0.666667f, 3.0f, 4.0f};
    static const FX_BurstDesc kBurst = {5,    10,     0.349066f, 1.570796f, 0xFF45BBFFu, 0x004567A2u, 0.02f, 0.1f,
                                        0.5f, 0.025f, 0.003f,    0.1f,      0.4f,        0.0f,        0,     0};
    static const FX_TrailDesc kTrail = {{0xAA666666u, 0xBB888888u}, {0x00DDDDDDu, 0x00FFFFFFu}, 15, 30, 0.05f, 0.05f,
                                        20.0f, {0.03f, 0.05f}, {0.2f, 0.3f}, {0.0523599f, 0.10472f}, 0.392699f,
                                        {0.9f, 0.95f}, 0, 2, {0, 0}};
    static const ShrapnelPhysics kPhysics = {0.25f, 0.25f, 0.0166667f, 0.5f, 0.95f, nullptr};
    RobotShrapnel_Spawn(m, 5, kForms, kJoints, 0, &kParams, &kBurst, &kTrail, &kPhysics);
    MOBY_DestroyMoby(m, 1);
    return;
  }
  if (!m->mixer) return;
  if (s->beamMode == MEDICBOT_BEAM_FIGHT) {
    MOBY_GetJointWorldPos(m, &s->beamOrigin, 20);
    MATRIX4 j;
    MOBY_GetJointMatrix(m, &j, 20);
    // The beam runs against the second axis of joint 20. It is normalised because the beam code
    // multiplies it by lengths; a zero axis keeps the previous direction.
    VEC3 d{-j.m[4], -j.m[5], -j.m[6]};
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (l > 0.0f) s->beamDirection = {d.x / l, d.y / l, d.z / l};
    MOBY_GetJointWorldPos(m, &s->joint17, 17);
  } else if (s->beamMode == MEDICBOT_BEAM_SHIELD) {
    MOBY_GetJointWorldPos(m, &s->beamOrigin, 14);
  }
}

// Returns 1 when the hit is ignored, 2 when the medic survives it and 3 when it is finished. While
// flinching or dying, hits of a kind other than 7 are ignored. Kinds 6 and 7 change flags first
// and then go on to the ordinary health loss.
int32_t MedicBot_Damage(Moby* m, int32_t kind, int32_t strength, const VEC4*, const VEC4*, Moby*, float amount) {
  MedicBotPvars* p = Pv(m);
  MedicBotState* s = St(m);
  if ((m->state == MEDICBOT_FLINCH || m->state == MEDICBOT_DYING) && kind != 7) return 1;
  Moby* controller = Controller(m);
  if (kind == 6 && s->health > 0.0f) {
    MOTION_SetCollFlag(m, 1, controller, s->slot);
    if (p->patient) {
      s->beamMode = MEDICBOT_BEAM_SHIELD;
      m->flags &= ~uint32_t(MOBY_FLAG_NO_ANIMATION);
      MedicBot_HealBeam(m);
    } else {
      m->flags |= MOBY_FLAG_NO_ANIMATION;
      MedicBot_HideBeam(m);
    }
  } else if (kind == 7) {
    MOTION_SetCollFlag(m, 0, controller, s->slot);
  } else if (kind == 10) {
    MOBY_DestroyMoby(m, 1);
    return 3;
  }
  s->health -= amount;
  // Engagement is shared through the controller, so one hit also opens the waitForInteraction test
  // for other medics that use the same controller.
  if (EnemyControllerState* c = EnemyController_State(controller)) c->engaged = 1;
  // Health of exactly 0 still survives; only a negative value kills.
  if (s->health >= 0.0f) {
    // flinchTimer restarts with each flinch, so repeated hits cannot hold the medic in that state.
    // It starts at 0 in Init, which also rules a flinch out for the first 3 seconds of updates.
    if (s->flinchTimer >= 3.0f && strength != 0) {
      uint8_t back = m->state;
      // The state saved is the one to resume, not always the one interrupted: an alert medic goes
      // straight to approaching, and one hit while entering without a patient skips the rest of
      // the path.
      if (back == MEDICBOT_ALERT) back = MEDICBOT_APPROACH;
      else if (back == MEDICBOT_ENTER && !p->patient) back = s->homeState;
      s->stateBeforeFlinch = back;
      MedicBot_SetState(m, MEDICBOT_FLINCH);
      s->flinchTimer = 0.0f;
    }
    return 2;
  }
  MOTION_SetCollFlag(m, 0, controller, s->slot);
  if (kind == 11) {
    MOBY_DestroyMoby(m, 1);
    return 3;
  }
  Unlink(m);
  s->beamMode = 0;
  MedicBot_SetState(m, MEDICBOT_DYING);
  return 3;
}

// Does the leaving and entry work, then stores the state last, so the cases still see the old
// m->state. Asking for the current state does nothing and does not restart its steps.
void MedicBot_SetState(Moby* m, uint8_t state) {
  MedicBotPvars* p = Pv(m);
  MedicBotState* s = St(m);
  if (state == m->state) return;
  const uint8_t leaving = m->state;
  if (leaving == MEDICBOT_ATTACK || leaving == MEDICBOT_HEAL) MedicBot_HideBeam(m);
  switch (state) {
    case MEDICBOT_ENTER: {
      if (HasAnim(m, 8)) MOBY_SnapMobyAnim(m, 8, 0.0f);
      m->unk46 = 0;
      s->pointIndex = 0;
      const BogCurve* c = Curve(p->enterPath);
      // The medic was placed on point 0, so it heads for point 1.
      if (c && c->pointCount > 1) p->nav.target = {c->points[1].x, c->points[1].z};
      break;
    }
    case MEDICBOT_PATROL: {
      const BogCurve* c = Curve(p->patrolPath);
      // pointIndex is kept through alerts and flinches, so a resumed patrol heads for the point it
      // was walking to.
      if (c && s->pointIndex < c->pointCount) p->nav.target = {c->points[s->pointIndex].x, c->points[s->pointIndex].z};
      Anim(m, kWalkAnim);
      break;
    }
    case MEDICBOT_IDLE: Anim(m, 0); break;
    case MEDICBOT_ALERT: Anim(m, 2); break;
    case MEDICBOT_APPROACH: Anim(m, 4); break;
    case MEDICBOT_ATTACK: {
      s->beamMode = MEDICBOT_BEAM_FIGHT;
      m->unk46 = 0;
      s->extension = 0.0f;
      s->beamLength = kBeamLength;
      const VEC3 h = Hero();
      // A snapshot of the hero's x and z at 1.2 above the medic's own base, not at the hero's
      // height. Fight takes a new one when the shot animation ends.
      s->aimPoint = {h.x, m->matrix.m[13] + 1.2f, h.z};
      Anim(m, kWalkAnim);
      break;
    }
    case MEDICBOT_HEAL:
      // Reached when a medic whose home state is MEDICBOT_HEAL comes back after losing its
      // patient. It becomes a fighter with an idle home. The return matters: falling through would
      // overwrite the alert state just set with MEDICBOT_HEAL.
      if (!p->patient) {
        MedicBot_SetType(m, true);
        s->homeState = MEDICBOT_IDLE;
        MedicBot_SetState(m, MEDICBOT_ALERT);
        return;
      }
      p->nav.state = NAV_STATE_NO_FLOOR;
      s->beamMode = MEDICBOT_BEAM_SHIELD;
      m->unk46 = 0;
      Anim(m, 0);
      break;
    case MEDICBOT_RETURN:
      m->unk46 = 0;
      m->unk70 = 0.0f;
      Anim(m, 1);
      break;
    // Animation 11 doubles as a marker: the flinch case in Update keeps the shield beam drawn
    // while it plays.
    case MEDICBOT_FLINCH: Anim(m, leaving == MEDICBOT_HEAL ? 11 : 9); break;
    case MEDICBOT_DYING:
      ReleasePatient(m);
      m->flags |= 0x8;
      Anim(m, 10);
      break;
    default: break;
  }
  m->state = state;
}

namespace {

// Matches the patient to a host row, spawns the shield on it and enters MEDICBOT_HEAL. An
// unsupported patient type or a missing shield destroys the medic; no patient at all just alerts
// it.
void ShieldStart(Moby* m) {
  MedicBotPvars* p = Pv(m);
  MedicBotState* s = St(m);
  if (EnemyControllerMember* r = Member(m)) r->flags |= ENEMYCTL_NOT_PUSHED;
  if (!p->patient) {
    MedicBot_SetState(m, MEDICBOT_ALERT);
    return;
  }
  s->patientIndex = -1;
  for (int8_t i = 0; i < 2; ++i)
    if (p->patient->type && p->patient->type->name == MedicBotHostTable[i].type) s->patientIndex = i;
  if (s->patientIndex < 0) {
    Warn("MedicBot_Update", __LINE__, "MedicBot \"%s\" has an invalid patient. Type not supported. Destroying moby.", m);
    Destroy(m);
    return;
  }
  Moby* shield = nullptr;
  const MobyLevel* level = MOBY_GetLevel();
  for (uint32_t i = 0; level && i < level->typeCount && !shield; ++i)
    if (level->types[i].name == MEDICBOT_SHIELD_TYPE)
      shield = MOBY_SpawnMoby(&level->types[i], MEDICBOT_SHIELD_TYPE, &p->patient->matrix, 255);
  if (!shield) {
    Warn("MedicBot_Update", __LINE__, "Failed to create shield moby for MedicBot \"%s\", destroying moby", m);
    Destroy(m);
    return;
  }
  MedicBotShieldState* sh = Sh(shield);
  sh->patient = p->patient;
  sh->medic = m;
  sh->radius = MedicBotHostTable[s->patientIndex].shieldRadius;
  s->shield = shield;
  SetHomeHere(m);
  const VEC3 at = Pos(m);
  // Outside the navigation bounds the link is left to Shielding, which makes it on its first run.
  if ((!p->nav.bounds || TRIGGER_IsPointInside(Vol(p->nav.bounds), &at)) && !s->gridLinked) Link(m);
  MedicBot_SetState(m, MEDICBOT_HEAL);
}

// Step 0 waits for the hero, step 1 walks to the heal point, step 2 follows the patient and the
// default step stands beside it. MedicBot_SetState resets to step 0, so a flinch runs through the
// sequence again.
void Shielding(Moby* m) {
  MedicBotPvars* p = Pv(m);
  MedicBotState* s = St(m);
  s->beamMode = MEDICBOT_BEAM_SHIELD;
  if (p->patient) p->patient->flags |= 0x400;
  const VEC3 at = Pos(m);
  const bool outside = p->nav.bounds && !TRIGGER_IsPointInside(Vol(p->nav.bounds), &at);
  if (outside && !s->gridLinked) Link(m);
  // A medic outside its bounds moves without clamping, so it can walk to its patient from there.
  const uint32_t flags = outside ? uint32_t(NAV_NO_CLAMP) : 0u;
  switch (m->unk46) {
    case 0:
      MedicBot_HealBeam(m);
      if (MedicBot_IsHeroAlerting(m)) {
        m->unk46 = 1;
        Anim(m, 0);
      }
      break;
    case 1:
      if (!MedicBot_UpdatePatient(m)) return;
      MedicBot_HealBeam(m);
      if (Navigate_Move(&p->nav, m, &MedicBot_Shield, flags, 0.2f) == NAV_ARRIVED) {
        m->unk46 = 2;
        // The shield is shown and starts its own updates only when the medic has reached the heal
        // point.
        if (s->shield) s->shield->flags &= ~uint32_t(MOBY_FLAG_HIDDEN | MOBY_FLAG_OWNER_UPDATES);
      }
      break;
    case 2:
      if (!MedicBot_UpdatePatient(m)) return;
      // Follows with the movement values the host gave in MedicBot_UpdatePatient, so the pace
      // suits the patient type. Any result other than NAV_MOVED leads to standing.
      if (Navigate_Move(&p->nav, m, s->patientParams ? s->patientParams : &MedicBot_Shield, flags, 0.2f) ==
          NAV_MOVED) {
        MedicBot_HealBeam(m);
      } else {
        m->unk46 = 3;
        Anim(m, 0);
      }
      break;
    default: {
      if (!MedicBot_UpdatePatient(m)) return;
      const VEC3 target = Pos(p->patient);
      MOTION_TurnToward(m, &p->nav.turn[0], &p->nav.turn[1], &target, &MedicBot_Shield.turnSpring);
      const float dx = p->nav.target.x - m->matrix.m[12], dz = p->nav.target.y - m->matrix.m[14];
      // The medic stands while the heal point is less than one unit away: offsets of 0.8 and 0.5
      // give 0.89 and hold, an offset of 1 starts it walking again.
      if (dx * dx + dz * dz < 1.0f) {
        MedicBot_HealBeam(m);
      } else {
        m->unk46 = 2;
        Anim(m, kWalkAnim);
      }
      break;
    }
  }
}

// Step 0 turns to the hero, step 1 plays the shot and fires within its window, and the default
// step pauses before the next one. Losing the hero is tested first, so it breaks off a shot at any
// point.
void Fight(Moby* m) {
  MedicBotPvars* p = Pv(m);
  MedicBotState* s = St(m);
  if (!MedicBot_IsHeroAlerting(m)) {
    MedicBot_SetState(m, MEDICBOT_RETURN);
    return;
  }
  const VEC3 hero = Hero();
  switch (m->unk46) {
    case 0:
      if (MOTION_TurnToward(m, &p->nav.turn[0], &p->nav.turn[1], &hero, &MedicBot_Shield.turnSpring) >= 0.99f) {
        Anim(m, 3);
        m->unk46 = 1;
      }
      break;
    case 1: {
      const float t = AnimTime(m);
      if (t >= kBeamStart && t <= kBeamEnd) {
        MedicBot_BeamHit(m);
        return;
      }
      // Runs before the window as well as after it. Without a mixer AnimTime lies past the window
      // and AnimDone is true, so the step ends in one update without firing.
      MedicBot_HideBeam(m);
      if (AnimDone(m)) {
        s->beamLength = kBeamLength;
        s->extension = 0.0f;
        s->aimPoint = {hero.x, m->matrix.m[13] + 1.2f, hero.z};
        if (HeroDistSq(m) <= 100.0f) {
          m->unk70 = 0.0f;
          m->unk46 = 2;
          Anim(m, 0);
        } else {
          MedicBot_SetState(m, MEDICBOT_APPROACH);
        }
      }
      break;
    }
    default: {
      m->unk70 += kFrame;
      MOTION_TurnToward(m, &p->nav.turn[0], &p->nav.turn[1], &hero, &MedicBot_Shield.turnSpring);
      if (m->unk70 < MedicBot_FireDelay()) return;
      float dx = hero.x - m->matrix.m[12], dz = hero.z - m->matrix.m[14];
      const float l = std::sqrt(dx * dx + dz * dz);
      if (l > 0.0f) dx /= l, dz /= l;
      // A facing product of 0.99 is about 8 degrees. If the hero has moved further round during
      // the pause, the medic goes back to the turning step instead of firing.
      if (m->matrix.m[8] * dx + m->matrix.m[10] * dz <= 0.99f) {
        m->unk46 = 0;
      } else {
        Anim(m, 3);
        m->unk46 = 1;
      }
      break;
    }
  }
}

// Waits, walks to the saved home, turns to the saved direction and then resumes homeState. An
// alerting hero interrupts any of these steps.
void ReturnHome(Moby* m) {
  MedicBotPvars* p = Pv(m);
  MedicBotState* s = St(m);
  if (MedicBot_IsHeroAlerting(m)) {
    MedicBot_SetState(m, MEDICBOT_ALERT);
    return;
  }
  switch (m->unk46) {
    case 0:
      // SetState enters with unk70 at 0, so the first update takes it below 0 and the walk begins
      // at once.
      m->unk70 -= kFrame;
      if (m->unk70 <= 0.0f) {
        m->unk46 = 1;
        Anim(m, 5);
        p->nav.target = {s->homeX, s->homeZ};
      }
      break;
    case 1:
      if (Navigate_Move(&p->nav, m, &MedicBot_Shield, 0, 0.2f) == NAV_ARRIVED) {
        m->unk46 = 2;
        Anim(m, kWalkAnim);
      }
      break;
    default: {
      VEC3 f{s->homeDirX, 0.0f, s->homeDirZ};
      // The home direction is normalised here because the entry path stores it as the plain
      // difference of two points, which may have any length.
      const float l = std::sqrt(f.x * f.x + f.z * f.z);
      if (l > 0.0f) f = {f.x / l, 0.0f, f.z / l};
      MOTION_TurnFacing(m, &p->nav.turn[0], &p->nav.turn[1], &f, &MedicBot_Walk.turnSpring);
      if (std::fabs(m->matrix.m[8] - f.x) <= 0.3f && std::fabs(m->matrix.m[10] - f.z) <= 0.3f)
        MedicBot_SetState(m, s->homeState);
      break;
    }
  }
}

}  // namespace

void MedicBot_Update(Moby* m, float dt) {
  MedicBotPvars* p = Pv(m);
  MedicBotState* s = St(m);
  s->flinchTimer += dt;
  s->beamMode = 0;
  // The starting states get their particles before their handler runs, since the handlers may go
  // straight to a state that draws the beam. Whether a patient is linked decides the role.
  if (m->state <= MEDICBOT_INIT_HEAL && !MedicBot_SetType(m, p->patient == nullptr)) {
    Destroy(m);
    return;
  }
  const VEC3 hero = Hero();
  switch (m->state) {
    case MEDICBOT_INIT_GUARD:
      SetHomeHere(m);
      if (!s->gridLinked) Link(m);
      MedicBot_SetState(m, MEDICBOT_IDLE);
      break;
    case MEDICBOT_INIT_ENTER: {
      MOBY_FixCurveLink(&p->enterPath);
      MOBY_FixTriggerLink(&p->enterTrigger);
      const BogCurve* c = Curve(p->enterPath);
      // Two points are needed because the home direction is taken from the last segment. Home is
      // the end of the path: points (0, 0) and then (0, 4) give a direction of (0, 4).
      if (!c || c->pointCount < 2) {
        Warn("MedicBot_Update", __LINE__,
             "MedicBot \"%s\" has state MEDICBOT_INIT_ENTER, but no enter path. Destroying moby.", m);
        Destroy(m);
        return;
      }
      // The enter state tests the hero against this volume without checking it for null.
      if (!p->enterTrigger) {
        Warn("MedicBot_Update", __LINE__,
             "MedicBot \"%s\" has state MEDICBOT_INIT_ENTER, but no enter trigger. Destroying moby.", m);
        Destroy(m);
        return;
      }
      PlaceOnPath(m, c);
      const VEC4& last = c->points[c->pointCount - 1];
      const VEC4& prev = c->points[c->pointCount - 2];
      s->homeX = last.x, s->homeZ = last.z, s->homeDirX = last.x - prev.x, s->homeDirZ = last.z - prev.z;
      if (!s->gridLinked) Link(m);
      MedicBot_SetState(m, MEDICBOT_ENTER);
      break;
    }
    case MEDICBOT_INIT_PATROL: {
      const BogCurve* c = Curve(p->patrolPath);
      if (!c || c->pointCount == 0) {
        Warn("MedicBot_Update", __LINE__,
             "MedicBot \"%s\" has state MEDICBOT_INIT_PATROL, but no patrol path. Destroying moby.", m);
        Destroy(m);
        return;
      }
      PlaceOnPath(m, c);
      SetHomeHere(m);
      if (!s->gridLinked) Link(m);
      // Placed at its patrol start, the medic then walks its loop.
      s->pointIndex = 0;
      MedicBot_SetState(m, MEDICBOT_PATROL);
      break;
    }
    case MEDICBOT_INIT_HEAL: ShieldStart(m); break;
    case MEDICBOT_ENTER:
      if (m->unk46 == 0) {
        if (TRIGGER_IsPointInside(Vol(p->enterTrigger), &hero)) m->unk46 = 1;
        break;
      }
      // A medic without a patient breaks off its entry when the hero comes within 2 units; one
      // with a patient keeps walking.
      if (!p->patient && HeroDistSq(m) < 4.0f) {
        s->pointIndex = 0;
        MedicBot_SetState(m, s->homeState);
        break;
      }
      if (Navigate_FollowPointList(&p->nav, m, &MedicBot_Walk, Curve(p->enterPath), &s->pointIndex, kWalkAnim,
                                   NAV_SLOW_NEAR)) {
        s->pointIndex = 0;
        MedicBot_SetState(m, s->homeState);
      }
      break;
    case MEDICBOT_PATROL:
      if (MedicBot_IsHeroAlerting(m)) {
        MedicBot_SetState(m, MEDICBOT_ALERT);
      } else if (Navigate_FollowPointList(&p->nav, m, &MedicBot_Walk, Curve(p->patrolPath), &s->pointIndex, kWalkAnim,
                                          0)) {
        // The end of the list sends the medic back to the first point, which closes the loop.
        const BogCurve* c = Curve(p->patrolPath);
        s->pointIndex = 0;
        p->nav.target = {c->points[0].x, c->points[0].z};
      }
      break;
    case MEDICBOT_IDLE:
      if (MedicBot_IsHeroAlerting(m)) MedicBot_SetState(m, MEDICBOT_ALERT);
      break;
    case MEDICBOT_ALERT:
      if (AnimDone(m)) MedicBot_ChooseAction(m);
      break;
    case MEDICBOT_APPROACH:
      // Refreshed each update so the medic chases the hero's present position. A blocked move
      // gives up and goes home; otherwise the distance decides between closing in and attacking.
      p->nav.target = {hero.x, hero.z};
      if (Navigate_Move(&p->nav, m, &MedicBot_Approach, 0, 0.2f) == NAV_BLOCKED) MedicBot_SetState(m, MEDICBOT_RETURN);
      else MedicBot_ChooseAction(m);
      break;
    case MEDICBOT_ATTACK: Fight(m); break;
    case MEDICBOT_HEAL: Shielding(m); break;
    case MEDICBOT_RETURN: ReturnHome(m); break;
    case MEDICBOT_FLINCH:
      if (s->shield && m->mixer && MOBY_GetCurrentAnimId(m) == 11) {
        s->beamMode = MEDICBOT_BEAM_SHIELD;
        MedicBot_HealBeam(m);
      }
      if (AnimDone(m)) {
        if (p->patient && s->stateBeforeFlinch == MEDICBOT_ENTER) {
          Anim(m, kWalkAnim);
          m->unk46 = 0;
          // Written directly because MedicBot_SetState would reset pointIndex and snap the
          // animation, starting the entry path over. Step 0 then tests the enter trigger again
          // before the medic walks on.
          m->state = MEDICBOT_ENTER;
        } else {
          MedicBot_SetState(m, s->stateBeforeFlinch);
        }
      }
      break;
    case MEDICBOT_DYING:
      // Without a mixer the pose hook never runs, so the wreck is spawned from here. The return
      // skips the grid refresh below, which would link the dying medic again.
      if (!m->mixer) MedicBot_AnimCallback(m);
      return;
    default: break;
  }
  // The medic may have moved in its state handler, so its grid entry is refreshed at the end of
  // the update.
  if ((m->flags & MOBY_FLAG_ACTIVE) && s->gridLinked) Link(m);
}

