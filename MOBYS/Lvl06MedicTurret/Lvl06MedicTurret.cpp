/*
 * Lets the hero man a turret that turns, moves between a low and a raised position and fires pairs
 * of shots at heads, until the event time runs out or too many hits end the try. SetState holds
 * the entry actions of each state and Update runs the state on each frame, from waiting through
 * entering to aiming, firing and tilting, then done or failed. Two animation hooks steer the arm
 * and record the hand positions that FirePair needs. While manned, the hero type's damage hook is
 * replaced, so every way out has to put it back. The smoke functions form a small particle class
 * for shots that hit no head.
 */
#include "MOBYS/Lvl06MedicTurret/Lvl06MedicTurret.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/DynaGrid.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/aim.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/draw_groups.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/hero_target.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/transient.h"
#include "ENGINE/animation.h"
#include "ENGINE/camera.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/controller.h"
#include "ENGINE/draw.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/grid.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/par.h"
#include "ENGINE/trigger.h"
#include "HUD/fade.h"
#include "HUD/helpbox.h"
#include "HUD/locdb.h"
#include "HUD/panels.h"
#include "HUD/widgets.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/Lvl06Door/Lvl06Door.h"
#include "MOBYS/Lvl06MedicTurretShot/Lvl06MedicTurretShot.h"
#include "MOBYS/TMRobotHeadC/TMRobotHeadC.h"
#include "MOBYS/enemy_grid.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/quat.h"
#include "SHARED/rotation.h"

namespace {

constexpr const char* kPath = "MOBYS/Lvl06MedicTurret/Lvl06MedicTurret";
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kBlend = 0.125f;
constexpr uint16_t kNoSlot = 0xFFFF;
constexpr uint16_t kLosMask = 0x828;
constexpr uint32_t kCircle = 0x2000, kCross = 0x4000, kTriangle = 0x1000;
constexpr uint32_t kHeroPad = 2, kTurretPad = 16;
// The step is (1/30) / 0.5 = 1/15, so a full tilt takes 15 updates.
constexpr float kTiltHeight = 1.5f, kTiltStep = kFrame / 0.5f;
constexpr float kTurnRate = 0.04f;
constexpr float kFailDelay = 2.0f, kExitPhase = 1.5f, kExitCamera = 6.0f;
constexpr float kEnterTime = 1.5f;
constexpr float kHelpTime = 38.0f;
// The test against this is a plain greater-than, so the seventh counted hit ends the try.
constexpr int32_t kMaxHits = 6;
const float kShares[11] = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
const ReticleStyle kReticle = {0.020944f, 0.020944f, 1, 1, 0xCCCC3333u, 0xCCCC3333u, 0xCCCC3333u, 0xCCCC3333u};
// Pull towards the goal, damping, and the limit on speed, in that order.
const float kArmSpring[3] = {0.2f, 0.2f, 1000.0f};

Lvl06MedicTurretPvars* Pv(Moby* m) { return static_cast<Lvl06MedicTurretPvars*>(m->pvars); }
Lvl06MedicTurretState* St(Moby* m) { return static_cast<Lvl06MedicTurretState*>(m->privateData); }
const BogCurve* Curve(CurveLink link) { return static_cast<const BogCurve*>(link); }
// Scales by 2^-31, so the result spans 0 to 1 where RAND_MAX is 2^31 - 1.
float Random01() { return float(std::rand()) * 0x1p-31f; }
float RandomIn(float lo, float hi) { return lo + Random01() * (hi - lo); }
VEC3 Pos(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
bool HasAnim(const Moby* m, uint32_t id) { return m->mixer && MOBY_GetAnimCount(m) > id; }
void Anim(Moby* m, uint32_t id) {
  if (HasAnim(m, id)) MOBY_BlendMobyAnim(m, id, 0, 1, kBlend, 0.0f);
}
// A missing mixer or animation counts as finished; otherwise the fire state would wait for an end
// that never comes. AnimTime returns 1 in that case for the same reason, so the shot still goes
// off.
bool AnimDone(Moby* m) { return !m->mixer || MOBY_GetCurrentAnimId(m) < 0 || MOBY_IsAnimDone(m, 1); }
float AnimTime(Moby* m) { return m->mixer ? MOBY_GetAnimTime(m) : 1.0f; }

// The manned turret and the hero's own Damage hook it stands in for.
Moby* s_Manned = nullptr;
MobyDamageFn s_HeroDamage = nullptr;
// Static because the fixed camera is given its address and goes on using it after the call that
// set it.
MATRIX4 s_ExitCamera{};

MobyType* HeroType() { return heroObject.heroMoby ? heroObject.heroMoby->type : nullptr; }
// Both statics are cleared, so a second call changes nothing. The hook lives on the hero's type,
// which is why the old function has to be written back there.
void RestoreHeroDamage() {
  if (MobyType* t = HeroType(); t && s_HeroDamage) t->damage = s_HeroDamage;
  s_HeroDamage = nullptr;
  s_Manned = nullptr;
}
void ShowHeroKit() {
  PLAYER_SetCogsyPackHidden(true);
  PLAYER_SetRotorpackHidden(true);
  PLAYER_SetWeaponVisible(true);
}
void FollowDefaults() {
  CAM_SetFollowDistanceDefault(1, 3, 1.0f);
  CAM_SetFollowHeightDefault(1, 3, 1.0f);
  CAM_SetFollowPitchZero(1, 3, 1.0f);
  CAM_SetFollowLookHeightZero(1, 3, 1.0f);
}
// Returns null when no level is loaded or no type has the name.
MobyType* LevelType(Signature name) {
  const MobyLevel* level = MOBY_GetLevel();
  for (uint32_t i = 0; level && i < level->typeCount; ++i)
    if (level->types[i].name == name) return &level->types[i];
  return nullptr;
}
// The format needs exactly one %s, which receives the moby's name.
void Warn(int line, const char* format, Moby* m) {
  ERR_SetContext(ERR_WARNING, "Lvl06MedicTurret_Init", kPath, line, "");
  ERR_Report(format, BOG_SignatureName(m->uid));
}

// A frame whose axes follow the line from the hand to the aim point.
MATRIX4 ShotFrame(const VEC3& hand, const VEC3& aim) {
  // Row 2 is the line of fire, row 0 a level side vector and row 1 their cross product. For an aim
  // straight along +z this gives the identity rotation. If hand and aim coincide, the lengths are
  // zero and the guards avoid the division.
  VEC3 f{aim.x - hand.x, aim.y - hand.y, aim.z - hand.z};
  float l = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  if (l > 0.0f) f = {f.x / l, f.y / l, f.z / l};
  VEC3 s{f.z, 0.0f, -f.x};
  l = std::sqrt(s.x * s.x + s.z * s.z);
  if (l > 0.0f) s = {s.x / l, 0.0f, s.z / l};
  const VEC3 u{f.y * s.z - f.z * s.y, f.z * s.x - f.x * s.z, f.x * s.y - f.y * s.x};
  MATRIX4 m{};
  m.row[0] = {s.x, s.y, s.z, 0.0f};
  m.row[1] = {u.x, u.y, u.z, 0.0f};
  m.row[2] = {f.x, f.y, f.z, 0.0f};
  m.row[3] = {hand.x, hand.y, hand.z, 1.0f};
  return m;
}

bool LosBlocked(Moby* m, const VEC3& from, const VEC3& dir, float length, float* hit, CollisionResult* r) {
  (void)m;
  // The distance goes in as the full length and comes back through the query, so callers use it as
  // the hit distance only when the result is true.
  float t = length;
  const int32_t blocked = COLL_LosQuery(&t, r, &from, &dir, kLosMask, 0, 0, length);
  if (hit) *hit = t;
  return blocked != 0;
}

// With a target, both shots aim at its position. Without one, a line runs 30 units forward from
// one unit above the base and is cut short at the first obstacle, where the burst is shown at
// once.
void FirePair(Moby* m) {
  Lvl06MedicTurretPvars* p = Pv(m);
  // The id is -1 when nothing is targeted, so the range test has to come before the index.
  Moby* target = p->targetedHeadId >= 0 && p->targetedHeadId < 8 ? p->pHeads[p->targetedHeadId] : nullptr;
  VEC3 aim;
  if (!target) {
    const VEC3 start{m->matrix.m[12], m->matrix.m[13] + 1.0f, m->matrix.m[14]};
    const VEC3 f{m->matrix.m[8], m->matrix.m[9], m->matrix.m[10]};
    aim = {start.x + f.x * 30.0f, start.y + f.y * 30.0f, start.z + f.z * 30.0f};
    float hit;
    CollisionResult r{};
    if (LosBlocked(m, start, f, 30.0f, &hit, &r)) {
      aim = {start.x + f.x * hit, start.y + f.y * hit, start.z + f.z * hit};
      Lvl06MedicTurret_ImpactBurst(m, &aim, &r.normal);
    }
  } else {
    aim = Pos(target);
  }
  // Each hand gets its own frame, so the two shots converge on the same point.
  MATRIX4 left = ShotFrame(p->leftHandPos, aim), right = ShotFrame(p->rightHandPos, aim);
  Lvl06MedicTurretShot_Spawn(&left, target, &p->leftHandPos, &aim);
  Lvl06MedicTurretShot_Spawn(&right, target, &p->rightHandPos, &aim);
  if (target) {
    TMRobotHeadC_Capture(target);
    // A head is fired at once per selection; the next SelectTarget has to choose again.
    p->targetedHeadId = -1;
  }
}

void ShowTimer(Moby* m) { HUD_SetMeter(474, 90, Pv(m)->eventTime, Pv(m)->curEventTime); }

// Places the camera 6 units out along the door's forward row, looking back at the door. Without a
// door the stored matrix is left as it was.
void ExitCamera(Moby* m) {
  Moby* door = Pv(m)->exitDoor;
  if (!door) return;
  const VEC3 d = Pos(door);
  const VEC3 c{d.x + door->matrix.m[8] * kExitCamera, d.y + door->matrix.m[9] * kExitCamera,
               d.z + door->matrix.m[10] * kExitCamera};
  s_ExitCamera = ShotFrame(c, d);
}

}  // namespace

const MobyClass Lvl06MedicTurret_Class = {
    "Lvl06MedicTurret", Lvl06MedicTurret_Init, Lvl06MedicTurret_Destroy, Lvl06MedicTurret_Update, nullptr,
    "TriggerLink detect; f32 curEventTime; MobyLink controller; TriggerLink restrict; Moby *pHeads[8]; CurveLink "
    "gadwickCurve; s8 targetedHeadId; u8 playerHealth; Toggle canFire; u8 invulnFrames; ANIM_Manipulator animManip; "
    "VEC3 leftHandPos; VEC3 rightHandPos; f32 chestY; VEC4 armVelocity; f32 startY; Moby *pCogsyHead; f32 eventTime; "
    "f32 deathTimer; MobyLink exitDoor; u32 cpId;",
    sizeof(Lvl06MedicTurretPvars), sizeof(Lvl06MedicTurretState), Lvl06MedicTurret_GetAreaBox, nullptr, nullptr,
    nullptr, nullptr, kShares, kShares, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Sets up the grid entry, then either opens the way at once for an event already completed or
// resolves the links and arms the turret. Returning 0 refuses the moby after a warning.
int32_t Lvl06MedicTurret_Init(Moby* m) {
  Lvl06MedicTurretPvars* p = Pv(m);
  Lvl06MedicTurretState* s = St(m);
  std::memset(s, 0, sizeof *s);
  // The slot value kNoSlot means that the entry is in no grid; Destroy relies on it.
  s->grid = {kNoSlot, OBJ_KIND_MOBY, 0, m};
  VEC3 lo, hi;
  if (DYNAGRID_IsActive() && MOBY_GetBounds(&lo, &hi, m)) {
    s->grid.grid = DYNAGRID_GridFor(&lo, &hi);
    if (!GRID_InsertBox(&DynaGrid.grids[s->grid.grid], &s->grid, &lo, &hi, ENEMYGRID_Flags(m, 0x10)))
      s->grid.index = kNoSlot;
  }
  MOBY_FixMobyLink(&p->exitDoor);
  p->exitDoor = MOBY_LinkedAs(p->exitDoor, &Lvl06Door_Class);
  // The stored progress has reached this turret's id, so the door gets its wave-done call and the
  // turret starts out finished, without needing its other links.
  if (GS_GetFlag(76, 255) >= p->cpId) {
    if (p->exitDoor) {
      Lvl06Door_OnWaveDone(p->exitDoor);
      p->exitDoor->flags |= 0x200000;
    }
    m->flags |= MOBY_FLAG_OWNER_UPDATES;
    m->state = L6TURRET_DONE;
    return MOBY_INIT_CREATED;
  }
  std::memset(p->pHeads, 0, sizeof p->pHeads);
  MOBY_FixTriggerLink(&p->restrict);
  MOBY_FixTriggerLink(&p->detect);
  MOBY_FixMobyLink(&p->controller);
  p->controller = EnemyController_Resolve(p->controller);
  MOBY_FixCurveLink(&p->gadwickCurve);
  if (!p->restrict) return Warn(__LINE__, "Could not create MedicTurret \"%s\" because it has no restrict area.", m), 0;
  if (!p->detect) return Warn(__LINE__, "Could not create MedicTurret \"%s\" because it has no detect area.", m), 0;
  if (!p->controller)
    return Warn(__LINE__, "Could not create MedicTurret \"%s\" because it has no enemy controller.", m), 0;
  // Two points are the minimum because ParkHero takes the position from the first and the
  // direction from the second.
  if (!p->gadwickCurve || Curve(p->gadwickCurve)->pointCount < 2)
    return Warn(__LINE__, "Could not create MedicTurret \"%s\" because it has no gadwick curve.", m), 0;
  RETICLE_InitStyle(&s->reticle, 0, 66, 67, &kReticle);
  // The mixer is optional. The first hook sets the arm rotation before manipulators are applied,
  // and the second reads the joints once the pose is complete.
  if (m->mixer) {
    m->mixer->preManipulatorHook = Lvl06MedicTurret_AimArm;
    m->mixer->postPoseHook = Lvl06MedicTurret_AnimCallback;
    ANIM_InitManipulator(&p->animManip, 8, 1);
    ANIM_AddManipulator(m->mixer, &p->animManip);
  }
  p->canFire = 1;
  p->invulnFrames = 0;
  Lvl06MedicTurret_Reset(m);
  return MOBY_INIT_CREATED;
}

// If this turret is still manned, the hero's hook has to be restored here, or it would go on
// pointing to a turret that no longer exists. Resetting the slot keeps a second call from removing
// the grid entry twice.
void Lvl06MedicTurret_Destroy(Moby* m) {
  Lvl06MedicTurretState* s = St(m);
  if (s->grid.index != kNoSlot) GRID_Remove(&DynaGrid.grids[s->grid.grid], s->grid.index);
  s->grid.index = kNoSlot;
  if (s_Manned == m) RestoreHeroDamage();
}

// The area is a single point: both corners are the centre of the bounds. On failure max is not
// written.
int32_t Lvl06MedicTurret_GetAreaBox(VEC3* min, VEC3* max, Moby* m) {
  if (!MOBY_GetBoundsCenter(min, m)) return 0;
  *max = *min;
  return 1;
}

// Shared by Init and by the return after a failed try. It only forgets the head pointer, so a
// caller must destroy that moby first, and the state and the pHeads slots are left to the caller
// as well.
void Lvl06MedicTurret_Reset(Moby* m) {
  Lvl06MedicTurretPvars* p = Pv(m);
  p->startY = m->matrix.m[13];
  p->pCogsyHead = nullptr;
  p->targetedHeadId = -1;
  m->flags |= MOBY_FLAG_NO_ANIMATION;
  p->deathTimer = p->curEventTime = 0.0f;
  p->playerHealth = 0;
  m->unk70 = 0.0f;
  m->unk46 = 0;
}

// Called on each update of the manned states, since the facing comes from the matrix that
// RotateByStick keeps turning.
void Lvl06MedicTurret_SetCamera(Moby* m, bool instant, bool keepOption) {
  const VEC3 f{m->matrix.m[8], m->matrix.m[9], m->matrix.m[10]};
  CAM_SetTargetFacing(&f);
  const float blend = instant ? 3.0f : 0.0f;
  CAM_SetFollowDistance(10, 1, 5.0f, blend);
  CAM_SetFollowHeight(10, 1, 2.0f, blend);
  CAM_SetFollowPitch(10, 1, -0.1f, blend);
  CAM_SetFollowLookHeight(10, 1, 2.3f, blend);
  CAM_SetFollowFlags012(0, 0, 0);
  if (!keepOption) {
    CAM_SetFollowOption8(0);
    CAM_SetFollowYawToward(&f, 10, 1, blend);
  }
  PLAYER_InjectPadBit(0);
}

void Lvl06MedicTurret_RotateByStick(Moby* m) {
  const PadState* pad = CONTROLLER_GetPad(kTurretPad);
  if (!pad) return;
  const float x = CONTROLLER_StickToAxis(CONTROLLER_GetStickXByte(pad));
  // A centred stick leaves the matrix untouched, which avoids needless multiplications and the
  // rounding they would add.
  if (std::fabs(x) <= 0.00001f) return;
  MATRIX3 r;
  // At most 0.04 radians per update for an axis value of 1, about 1.2 radians in a second.
  MTX3_RotationY(&r, kTurnRate * x);
  MATRIX4 out = m->matrix;
  MTX_MulRotation(&out, &m->matrix, &r);
  m->matrix = out;
}

// Holds the hero at the first curve point, facing the second, for as long as the turret is manned.
// The range test relies on the order of the state values.
void Lvl06MedicTurret_ParkHero(Moby* m) {
  if (m->state < L6TURRET_ENTER || m->state > L6TURRET_TILT) return;
  // During entry the move waits until the fade is complete, so the jump happens out of sight.
  if (m->state == L6TURRET_ENTER && !FADE_IsDone()) return;
  const BogCurve* c = Curve(Pv(m)->gadwickCurve);
  if (!c || c->pointCount < 2) return;
  const VEC3 at{c->points[0].x, c->points[0].y, c->points[0].z};
  heroObject.matrix.m[12] = at.x, heroObject.matrix.m[13] = at.y, heroObject.matrix.m[14] = at.z;
  heroObject.moveDir = {c->points[1].x - at.x, c->points[1].y - at.y, c->points[1].z - at.z, 0.0f};
  // Value and target match and the velocity is zero, so the ground height has nothing to ease from
  // the old place.
  heroObject.groundHeight.value = heroObject.groundHeight.target = at.y;
  heroObject.groundHeight.velocity = 0.0f;
  PLAYER_SetCogsyPackHidden(false);
  PLAYER_SetRotorpackHidden(false);
  PLAYER_SetWeaponVisible(false);
}

// Drops dying heads from their slots, and marks a captured head for removal when a head that is
// not captured comes close to it.
void Lvl06MedicTurret_CheckHeads(Moby* m) {
  Lvl06MedicTurretPvars* p = Pv(m);
  for (int32_t i = 0; i < 8; ++i) {
    Moby* h = p->pHeads[i];
    if (!h || h->state == TMHEADC_CAPTURED) continue;
    if (h->flags & MOBY_FLAG_DYING) {
      p->pHeads[i] = nullptr;
      // The target id must go together with the slot, or it would refer to an empty one.
      if (p->targetedHeadId == i) p->targetedHeadId = -1;
      continue;
    }
    for (int32_t k = 0; k < 8; ++k) {
      Moby* o = p->pHeads[k];
      if (k == i || !o || o->state != TMHEADC_CAPTURED) continue;
      const float dx = o->matrix.m[12] - h->matrix.m[12], dz = o->matrix.m[14] - h->matrix.m[14];
      // Close means at most 0.5 apart in height and under 1 unit apart on the ground: dx = dz =
      // 0.6 gives 0.72 and counts, 0.8 each gives 1.28 and does not.
      if (std::fabs(o->matrix.m[13] - h->matrix.m[13]) <= 0.5f && dx * dx + dz * dz < 1.0f)
        o->state = TMHEADC_REMOVED;
    }
  }
}

// Picks the nearest visible head within a narrow arc ahead and draws the reticle on it. Distance
// and arc are measured on the ground plane. The choice is stored even when it is -1, and it stays
// valid for the fire state, which does not select again.
void Lvl06MedicTurret_SelectTarget(Moby* m) {
  Lvl06MedicTurretPvars* p = Pv(m);
  const bool up = m->unk46 == 1;
  const VEC3 eye{m->matrix.m[12], m->matrix.m[13] + 1.0f, m->matrix.m[14]};
  // A squared distance, so the reach is 100 units.
  float best = 10000.0f;
  int32_t chosen = -1;
  for (int32_t i = 0; i < 8; ++i) {
    Moby* h = p->pHeads[i];
    if (!h || (h->flags & (MOBY_FLAG_HIDDEN | 0x400))) continue;
    // Raised, the turret takes only heads at or above its own height; lowered, only those at or
    // below it.
    if (up ? h->matrix.m[13] < m->matrix.m[13] : h->matrix.m[13] > m->matrix.m[13]) continue;
    const VEC3 centre{h->matrix.m[12] + h->matrix.m[4] * 0.5f, h->matrix.m[13] + h->matrix.m[5] * 0.5f,
                      h->matrix.m[14] + h->matrix.m[6] * 0.5f};
    const VEC3 d{centre.x - eye.x, centre.y - eye.y, centre.z - eye.z};
    const float sq = d.x * d.x + d.z * d.z;
    if (sq > best) continue;
    const float hd = std::sqrt(sq);
    // The limit is the cosine of about 11 degrees to either side. The zero test comes first
    // because hd is the divisor.
    if (hd <= 0.0f || (m->matrix.m[8] * d.x + m->matrix.m[10] * d.z) / hd < 0.981627f) continue;
    // All three parts are divided by the ground distance, so travelling hd along this vector ends
    // exactly at the head's centre, height included.
    const VEC3 dir{d.x / hd, d.y / hd, d.z / hd};
    CollisionResult r{};
    if (LosBlocked(m, eye, dir, hd, nullptr, &r)) continue;
    // Updated only after the line of sight is clear, so a hidden near head does not rule out a
    // visible one farther away.
    best = sq;
    chosen = i;
  }
  p->targetedHeadId = int8_t(chosen);
  if (chosen < 0) return;
  Moby* h = p->pHeads[chosen];
  const MobyForm* form = MOBY_GetForm(h);
  const float lift = form ? form->aimHeight : 0.5f;
  // The offset is turned downwards for the raised position, where the heads are above the turret.
  const VEC3 at{h->matrix.m[12], h->matrix.m[13] + (up ? -lift : lift), h->matrix.m[14]};
  RETICLE_Draw(&St(m)->reticle, &at, 1000);
}

// Springs the manipulator's rotation towards the pitch of the targeted head, or back to no
// rotation when there is none. The speed is kept in the pvars, so the motion carries on smoothly
// from frame to frame.
void Lvl06MedicTurret_AimArm(Moby* m) {
  Lvl06MedicTurretPvars* p = Pv(m);
  QUAT goal{0.0f, 0.0f, 0.0f, 1.0f};
  Moby* h = p->targetedHeadId >= 0 && p->targetedHeadId < 8 ? p->pHeads[p->targetedHeadId] : nullptr;
  if (m->state > L6TURRET_ENTER && h) {
    const float dx = h->matrix.m[12] - m->matrix.m[12], dz = h->matrix.m[14] - m->matrix.m[14];
    const VEC3 axis{0.0f, 1.0f, 0.0f};
    // A head above the chest gives a negative angle: 4 units higher at a ground distance of 4 is
    // -45 degrees.
    QUAT_FromAxisAngle(&goal, &axis, std::atan2(p->chestY - h->matrix.m[13], std::sqrt(dx * dx + dz * dz)));
  }
  const float g[4] = {goal.x, goal.y, goal.z, goal.w};
  // Two spring steps run per call. From rest with a gap of 1, the first moves 0.2; the second has
  // speed 0.2 + 0.16 - 0.04 = 0.32 and reaches 0.52.
  for (int32_t step = 0; step < 2; ++step)
    for (int32_t i = 0; i < 4; ++i) {
      float& v = p->armVelocity[i];
      v += (g[i] - p->animManip.rotation[i]) * kArmSpring[0] - v * kArmSpring[1];
      v = std::fmax(-kArmSpring[2], std::fmin(kArmSpring[2], v));
      p->animManip.rotation[i] += v;
    }
}

// Reads the joints after the pose is built. The chest height feeds the next AimArm and the hand
// positions feed the next FirePair.
void Lvl06MedicTurret_AnimCallback(Moby* m) {
  Lvl06MedicTurretPvars* p = Pv(m);
  VEC3 chest;
  MOBY_GetJointWorldPos(m, &chest, 8);
  p->chestY = chest.y;
  MOBY_GetJointWorldPos(m, &p->leftHandPos, 13);
  MOBY_GetJointWorldPos(m, &p->rightHandPos, 17);
  if (m->state != L6TURRET_WAIT && p->pCogsyHead) {
    MATRIX4 j;
    MOBY_GetJointMatrix(m, &j, 9);
    MATRIX4 cycled = j;
    // The joint's axes are shifted by one row to suit the attached head: its row 0 is the joint's
    // row 1, and so on round.
    cycled.row[0] = j.row[1], cycled.row[1] = j.row[2], cycled.row[2] = j.row[0];
    MTX_Mul(&p->pCogsyHead->matrix, &cycled, &m->matrix);
  }
}

// Sits on the hero's type, so the turret has to come from s_Manned and not from the arguments. It
// returns 1 for a hit that is ignored, 2 for one that counts and 3 for the one that ends the try.
int32_t Lvl06MedicTurret_HeroDamage(Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) {
  Moby* m = s_Manned;
  if (!m) return 1;
  Lvl06MedicTurretPvars* p = Pv(m);
  // The counter rises with each update since the last counted hit, so hits less than 10 updates
  // apart are ignored.
  if (m->state == L6TURRET_DONE || p->invulnFrames < 10) return 1;
  p->invulnFrames = 0;
  p->playerHealth = uint8_t(p->playerHealth + 1);
  if (p->playerHealth > kMaxHits) {
    Lvl06MedicTurret_SetState(m, L6TURRET_FAILED);
    return 3;
  }
  // Each hit costs a sixth of the health held on entry: from 60, six hits of 10 lead to 0 and the
  // seventh ends the try.
  heroObject.health -= St(m)->damagePerHit;
  HUD_SetHealthValue(heroObject.health);
  HUD_ShowWeaponPanel(90);
  p->deathTimer = 0.0f;
  HUD_PanelMode[1] = 39;
  return 2;
}

// ---- Smoke -----------------------------------------------------------------------------------

namespace {

constexpr uint32_t kSmokeKey = 0x80007059u;
constexpr uint32_t kSmokeColour = 0xFFFFFFCCu;
// A puff lives 90 updates, 3 seconds, and fades during the last of them.
constexpr float kSmokeFrames = 90.0f, kSmokeGrowth = 0.005f, kSmokeFadeFrames = 15.0f;
// 17 * 15 = 255, the full alpha range spread over the fade.
constexpr uint32_t kSmokeFadeStep = 17;
constexpr int32_t kSmokeTextures[6] = {2, 3, 4, 5, 6, 14};

VEC3 Mad(const VEC3& a, const VEC3& b, float k) { return {a.x + b.x * k, a.y + b.y * k, a.z + b.z * k}; }
VEC3 Cross(const VEC3& a, const VEC3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector too short to normalise becomes zero, which avoids a division by almost nothing.
VEC3 Unit(const VEC3& v) {
  const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
  const float k = l2 > 0x1p-22f ? 1.0f / std::sqrt(l2) : 0.0f;
  return {v.x * k, v.y * k, v.z * k};
}

}  // namespace

// The texture is part of the draw key, so puffs with different textures get different class
// descriptions.
void Lvl06MedicTurret_SmokeClass(ParticleClassDesc* desc, int32_t texture) {
  PAR_InitClassDesc(desc, FX_LevelTexture(texture) << DRAW_KEY_TEXTURE_SHIFT | kSmokeKey, Lvl06MedicTurret_SmokeUpdate,
                    uint16_t(sizeof(Lvl06MedicTurretSmoke)), 0, -1, nullptr);
}

void Lvl06MedicTurret_SmokeInit(Lvl06MedicTurretSmoke* p, const VEC3* position, const VEC3* axis, float size) {
  p->colour = kSmokeColour;
  p->position = *position;
  p->axis = *axis;
  p->size = size;
  p->framesLeft = kSmokeFrames;
  const float a = RandomIn(-3.1415927f, 3.1415927f);
  // The angle stays fixed for the particle's life, so its cosine and sine are computed once and
  // stored for each later quad.
  p->cosine = std::cos(a);
  p->sine = std::sin(a);
}

// When no class or particle is available, the puff is silently left out.
void Lvl06MedicTurret_SpawnSmoke(const VEC3* position, const VEC3* axis, int32_t texture, float size) {
  ParticleClassDesc d{};
  Lvl06MedicTurret_SmokeClass(&d, texture);
  const int32_t cls = PAR_FindClass(&d);
  if (cls < 0) return;
  int32_t got = 0;
  auto* p = static_cast<Lvl06MedicTurretSmoke*>(PAR_Spawn(&got, cls, 1));
  if (p && got > 0) Lvl06MedicTurret_SmokeInit(p, position, axis, size);
}

void Lvl06MedicTurret_BuildQuad(DRAW_Vertex6* out, const VEC3* centre, const VEC3* axis, const VEC3* up,
                                uint32_t colour, float size, float cosine, float sine) {
  // The square lies across the axis, turned by the particle's angle.
  const VEC3 u = Unit(Cross(*axis, *up)), w = Cross(u, *axis);
  // At angle 0 both values equal size, and the corners lie at plus and minus size along u and w.
  const float a = size * (cosine + sine), b = size * (cosine - sine);
  auto at = [&](float su, float sw, uint16_t tu, uint16_t tv) {
    const VEC3 c = Mad(Mad(*centre, u, su), w, sw);
    return DRAW_Vertex6{tu, tv, colour, c.x, c.y, c.z};
  };
  // Corners (-1, -1), (1, -1), (-1, 1) and (1, 1) of the unit square turned by the angle.
  const DRAW_Vertex6 c00 = at(-b, -a, 0, 0), c10 = at(a, -b, 0x8000, 0), c01 = at(-a, b, 0, 0x8000),
                     c11 = at(b, a, 0x8000, 0x8000);
  // Two triangles that share the edge from c10 to c01.
  out[0] = c00, out[1] = c10, out[2] = c01;
  out[3] = c10, out[4] = c11, out[5] = c01;
}

// Ages the particles and writes their quads in one pass, returning the number of vertices. The
// emitter itself is the end mark of the circular block list.
uint32_t Lvl06MedicTurret_SmokeUpdate(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo*) {
  auto* v = static_cast<DRAW_Vertex6*>(out);
  uint32_t written = 0;
  const PAR_Block* head = reinterpret_cast<const PAR_Block*>(emitter);
  for (PAR_Block* b = emitter->oldest; b != head; b = b->next) {
    auto* data = static_cast<Lvl06MedicTurretSmoke*>(b->data);
    uint32_t i = b->first, end = uint32_t(b->first) + b->count;
    while (i < end) {
      Lvl06MedicTurretSmoke& q = data[i];
      q.size += kSmokeGrowth;
      q.framesLeft -= 1.0f;
      if (q.framesLeft <= 0.0f) {
        // The last particle of the block fills the gap and i stays put, so the moved one is
        // handled next. With three particles and the first dead, the third moves to slot 0 and end
        // becomes 2.
        q = data[--end];
        continue;
      }
      if (q.framesLeft < kSmokeFadeFrames) {
        const uint32_t alpha = q.colour >> 24;
        // The test before the subtraction keeps the alpha from wrapping below zero; only the top
        // byte changes.
        q.colour = (alpha > kSmokeFadeStep ? alpha - kSmokeFadeStep : 0) << 24 | (kSmokeColour & 0x00FFFFFFu);
      }
      // Any direction across the axis serves as the square's reference: the angle is random.
      const VEC3 up = std::fabs(q.axis.y) < 0.99f ? VEC3{0, 1, 0} : VEC3{1, 0, 0};
      // When the buffer is full a particle still ages, and only its drawing is left out.
      if (written + 6 <= capacity) {
        Lvl06MedicTurret_BuildQuad(v + written, &q.position, &q.axis, &up, q.colour, q.size, q.cosine, q.sine);
        written += 6;
      }
      ++i;
    }
    b->count = uint16_t(end - b->first);
  }
  return written;
}

void Lvl06MedicTurret_ImpactBurst(Moby*, const VEC3* point, const VEC3* normal) {
  float sum = 0.0f;
  for (int32_t i = 0; i < 12; ++i) {
    // Adds 90 / 30 / 12 * 4 = 1 for each group of four, so the last argument below is about 30, 60
    // and 90 for the three groups.
    if (i % 4 == 0) sum += 90.0f * kFrame / 12.0f * 4.0f;
    VEC3 off;
    // Points outside the unit sphere are drawn again, which spreads the offsets evenly through the
    // ball instead of the cube.
    do {
      off = {RandomIn(-1, 1), RandomIn(-1, 1), RandomIn(-1, 1)};
    } while (off.x * off.x + off.y * off.y + off.z * off.z > 1.0f);
    // Scattered up to 0.7 around the hit, then pushed 0.1 off the surface.
    const VEC3 at = Mad(Mad(*point, off, 0.7f), *normal, 0.1f);
    if (i < 4) {
      const int32_t texture = i == 0 ? 14 : kSmokeTextures[std::rand() % 6];
      Lvl06MedicTurret_SpawnSmoke(&at, normal, texture, RandomIn(0.3f, 0.6f));
    }
    const VEC3 from = Mad(at, *normal, 1.0f);
    const VEC3 v{0.0f, -0.001f, 0.0f};
    FX_SpawnParticle(2, &from, &v, 0xFFFFFFCCu, 1, (i & 1) ? 39 : kSmokeTextures[std::rand() % 6], 1, 1, 0, 0.001f,
                     0.001f, 60, 45, 0.1f, 0.01f, 0, float(int32_t(sum * 30.0f)));
  }
}

bool Lvl06MedicTurret_HidesGroups(const Moby* m) {
  return m->uid == L6TURRET_GROUPS_UID && m->state >= L6TURRET_AIM && m->state <= L6TURRET_TILT;
}

// Runs the entry actions first and stores the new state last, so the actions still see the old one
// in m->state.
void Lvl06MedicTurret_SetState(Moby* m, uint8_t state) {
  Lvl06MedicTurretPvars* p = Pv(m);
  switch (state) {
    case L6TURRET_ENTER:
      // The hook is saved only while no turret is manned; otherwise HeroDamage could be saved as
      // the hero's own and then restored as such.
      if (MobyType* t = HeroType(); t && !s_Manned) {
        s_HeroDamage = t->damage;
        t->damage = Lvl06MedicTurret_HeroDamage;
      }
      s_Manned = m;
      m->unk46 = 0;
      // Input stays off until the end of the entry state turns on the turret's pad.
      CONTROLLER_SetEnabledMask(0);
      m->flags &= ~uint32_t(MOBY_FLAG_NO_ANIMATION);
      HUD_ResetMeterFill(0);
      break;
    case L6TURRET_AIM:
      Anim(m, 0);
      m->unk70 = 0.0f;
      break;
    case L6TURRET_FIRE: Anim(m, 1); break;
    case L6TURRET_TILT:
      p->targetedHeadId = -1;
      m->unk70 = 0.0f;
      // 1 means raised or rising, 0 lowered or sinking.
      m->unk46 = m->unk46 ? 0 : 1;
      break;
    case L6TURRET_DONE: {
      if (p->exitDoor) {
        // In the done state unk46 numbers the exit phases. Without a door the two phases that show
        // it are skipped and the exit begins at the fade.
        m->unk46 = 0;
      } else {
        m->unk46 = 2;
        FollowDefaults();
        ShowHeroKit();
      }
      const VEC4 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14], 1.0f};
      const VEC4 up{m->matrix.m[4], m->matrix.m[5], m->matrix.m[6], 0.0f};
      for (Moby*& h : p->pHeads) {
        // Remaining heads are finished through their own damage hook, and the slots are emptied so
        // that nothing refers to them later.
        if (h && h->type && h->type->damage) h->type->damage(h, 0, 3, &at, &up, m, 1000.0f);
        h = nullptr;
      }
      m->matrix.m[13] = p->startY;
      m->unk70 = 0.0f;
      RestoreHeroDamage();
      break;
    }
    case L6TURRET_FAILED:
      PLAYER_ForceHeroHurtState(42);
      m->unk70 = 0.0f;
      CONTROLLER_SetEnabledMask(kHeroPad);
      RestoreHeroDamage();
      break;
    default: break;
  }
  m->state = state;
}

// The time argument is ignored; each call counts as a thirtieth of a second. Heads are checked
// before the state runs, so dying ones are gone before a target is chosen.
void Lvl06MedicTurret_Update(Moby* m, float) {
  Lvl06MedicTurretPvars* p = Pv(m);
  Lvl06MedicTurretState* s = St(m);
  if (m->state > L6TURRET_ENTER) p->curEventTime += kFrame;
  p->deathTimer += kFrame;
  Lvl06MedicTurret_CheckHeads(m);
  Lvl06MedicTurret_ParkHero(m);
  // Capped at 200 so that the byte cannot wrap to zero and block hits again.
  if (p->invulnFrames < 200) p->invulnFrames = uint8_t(p->invulnFrames + 1);
  if (Lvl06MedicTurret_HidesGroups(m)) {
    LEVEL_ForceDrawGroup(6, 0);
    LEVEL_ForceDrawGroup(9, 0);
  }
  const uint32_t pressed = CONTROLLER_GetLatchEdges(kTurretPad);
  const VEC3 at = Pos(m);
  switch (m->state) {
    case L6TURRET_WAIT: {
      VEC4 h;
      HERO_GetPosition(&h);
      const float dx = h.x - at.x, dy = h.y - at.y, dz = h.z - at.z;
      // A squared distance: the prompt appears within 5 units.
      if (dx * dx + dy * dy + dz * dz <= 25.0f && PLAYER_IsFreeControl(&heroObject) == 0) {
        HUD_ShowPopup(0, LOCDBAS_GetString(259));
        if (CONTROLLER_GetLatchEdges(kHeroPad) & kTriangle) Lvl06MedicTurret_SetState(m, L6TURRET_ENTER);
      }
      break;
    }
    case L6TURRET_ENTER:
      m->unk70 += kFrame;
      FADE_Start(0xFF000000u, 32, 32, 3, 0);
      if (m->unk70 <= kEnterTime) {
        if (!FADE_IsDone()) break;
        // Prepared once the screen is covered. After the head has spawned, its pointer keeps this
        // block from running again.
        if (!p->pCogsyHead) {
          HUD_PanelMode[0] = HUD_PanelMode[1] = 38;
          s->damagePerHit = heroObject.health / 6.0f;
          WEAPON_DestroyDeployed();
          CAM_SetTarget(&at, 1, 0.0f);
          static const Signature kCogsyHead = SIG_CalcCaseInsensitiveSignature("CogsyHead");
          if (MobyType* t = LevelType(kCogsyHead); t && t->formCount)
            p->pCogsyHead = MOBY_SpawnMoby(t, t->forms[0].name, &m->matrix, 255);
        }
        Lvl06MedicTurret_SetCamera(m, true, false);
        break;
      }
      Lvl06MedicTurret_SetCamera(m, false, false);
      CONTROLLER_SetEnabledMask(kTurretPad);
      Lvl06MedicTurret_SetState(m, L6TURRET_AIM);
      break;
    case L6TURRET_AIM:
      ShowTimer(m);
      Lvl06MedicTurret_SelectTarget(m);
      Lvl06MedicTurret_SetCamera(m, false, false);
      m->unk70 += kFrame;
      // Lasting past the event time is what completes the turret; the number of heads left does
      // not matter.
      if (p->curEventTime > p->eventTime) {
        Lvl06MedicTurret_SetState(m, L6TURRET_DONE);
        break;
      }
      if (p->curEventTime >= kHelpTime) HUD_ShowHelp("hd34_target_ceiling", -44, -1);
      if ((pressed & kCircle) && p->canFire) {
        Lvl06MedicTurret_SetState(m, L6TURRET_FIRE);
      } else if (pressed & kCross) {
        Lvl06MedicTurret_SetState(m, L6TURRET_TILT);
        CAM_SetTarget(&at, 1, 0.0f);
      } else {
        Lvl06MedicTurret_RotateByStick(m);
      }
      break;
    case L6TURRET_FIRE:
      ShowTimer(m);
      Lvl06MedicTurret_SetCamera(m, false, false);
      // The pair leaves about two frames into the animation. Clearing canFire limits it to one
      // pair, and both ways out of this state set it again.
      if (AnimTime(m) >= 0.0666667f && p->canFire) {
        p->canFire = 0;
        FirePair(m);
      }
      if (pressed & kCross) {
        p->canFire = 1;
        Lvl06MedicTurret_SetState(m, L6TURRET_TILT);
        CAM_SetTarget(&at, 1, 0.0f);
      } else if (!AnimDone(m)) {
        Lvl06MedicTurret_RotateByStick(m);
      } else {
        p->canFire = 1;
        Lvl06MedicTurret_SetState(m, L6TURRET_AIM);
      }
      break;
    case L6TURRET_TILT:
      if (pressed & kCross) {
        m->unk46 = m->unk46 ? 0 : 1;
        // Reversing midway mirrors the progress so the height does not jump: rising at 0.3 is 1.5
        // * 0.3 = 0.45, and sinking at 0.7 is 1.5 * (1 - 0.7) = 0.45.
        m->unk70 = 1.0f - m->unk70;
      }
      ShowTimer(m);
      CAM_SetTarget(&at, 1, 0.0f);
      Lvl06MedicTurret_SetCamera(m, false, false);
      Lvl06MedicTurret_RotateByStick(m);
      m->unk70 += kTiltStep;
      if (m->unk70 <= 1.0f) {
        m->matrix.m[13] = p->startY + kTiltHeight * (m->unk46 == 1 ? m->unk70 : 1.0f - m->unk70);
      } else {
        Lvl06MedicTurret_SetState(m, L6TURRET_AIM);
      }
      break;
    // Phase 0 keeps the turret view for 1.5 seconds, phase 1 shows the door for as long, phase 2
    // fades and hands control back, and phase 3 waits for the clock.
    case L6TURRET_DONE:
      m->unk70 += kFrame;
      if (m->unk46 == 0) {
        Lvl06MedicTurret_SetCamera(m, false, false);
        if (m->unk70 >= kExitPhase) {
          if (p->exitDoor) Lvl06Door_OnWaveDone(p->exitDoor);
          ExitCamera(m);
          // The camera matrix is filled just before phase 1 begins to use it, and the clock
          // restarts for that phase.
          m->unk70 = 0.0f;
          m->unk46 = 1;
        }
      } else if (m->unk46 == 1) {
        ShowHeroKit();
        CAM_SetBaseMode(0, CAM_FixedMode, &s_ExitCamera);
        if (m->unk70 >= kExitPhase) {
          m->unk70 = 0.0f;
          m->unk46 = 2;
        }
      } else {
        FADE_Start(0xFF000000u, 32, 32, 3, 0);
        // The cameras are switched and the head destroyed only when the fade is complete; moving
        // to phase 3 makes this happen once.
        if (FADE_IsDone() && m->unk46 == 2) {
          CAM_SetBaseMode(0, CAM_FollowMode, nullptr);
          FollowDefaults();
          if (p->pCogsyHead) MOBY_DestroyMoby(p->pCogsyHead, 1);
          p->pCogsyHead = nullptr;
          m->flags |= MOBY_FLAG_NO_ANIMATION;
          HUD_PanelMode[0] = HUD_PanelMode[1] = 0;
          if (heroObject.cogsyPack) MOBY_SnapMobyAnim(heroObject.cogsyPack, 0, 0.0f);
          CONTROLLER_SetEnabledMask(kHeroPad);
          m->unk46 = 3;
        }
        if (m->unk70 >= 1.0f) m->flags |= MOBY_FLAG_OWNER_UPDATES;
      }
      break;
    // After 2 seconds everything left of the try is destroyed and the turret waits to be manned
    // again.
    case L6TURRET_FAILED:
      m->unk70 += kFrame;
      if (m->unk70 >= kFailDelay) {
        for (Moby*& h : p->pHeads) {
          if (h) MOBY_DestroyMoby(h, 1);
          h = nullptr;
        }
        // Has to come before Reset, which clears the pointer without destroying the moby.
        if (p->pCogsyHead) MOBY_DestroyMoby(p->pCogsyHead, 1);
        Lvl06MedicTurret_Reset(m);
        m->state = L6TURRET_WAIT;
        ShowHeroKit();
      }
      break;
    default: break;
  }
}
