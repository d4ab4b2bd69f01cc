// The crossbow's shot: placed where the aim line ended, it shows two beams back to the muzzle and
// acts by what the line met. An animated moby is struck on the first Update; a moby without
// animation or a wall carries a blinking mine that blasts after 150 frames, when an enemy comes
// near or when its host ends; a miss only fades. Chained shots (ricochets and split children)
// never split again, whatever they struck, so mods 22 and 23 together cannot cascade.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "SHARED/maths.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/damage.h"
#include "ENGINE/draw.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/light.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/par.h"
#include "ENGINE/sort.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/CrossbowGun/CrossbowGun.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

// Spawn places the shot and picks its starting state from what the line met; Update then runs that
// state machine. Beams and burst spawners advance below the switch in any state, and the moby is
// destroyed only once it is spent and its beams have faded. Spawn can call itself for a ricochet
// and Update calls it for split children, both with the chained flag that stops further splitting.
// Detonate deals either one direct hit or a Blast, and Blast also serves the secondary bursts.
// TypeLoad has to run first, since it registers the beam, particle and spawner classes used by the
// rest.
constexpr int32_t kModSplit = 22, kModRicochet = 23;
constexpr float kMineFrames = 150.0f;
// Added to the line's distance, so a contact at 10 puts the shot at 10.2, slightly past the
// surface. The sight test and the blink light both allow for this.
constexpr float kPlaceBeyond = 0.2f;
constexpr float kBlastRadius = 2.0f;
constexpr float kRicochetRadius = 5.0f;
// 30 degrees in radians.
constexpr float kSplitStep = 0.5235988f;
constexpr float kSplitLine = 25.0f;
constexpr uint16_t kSphereMask = 0x129, kSphereValue = 0x101;
// One bit per moby kind: 0x36 selects kinds 1, 2, 4 and 5, and 0x2 selects only kind 1.
constexpr uint32_t kBlastKinds = 0x36, kEnemyKind = 0x2;
constexpr int32_t kBlastMax = 16, kNearbyMax = 32, kRicochetMax = 16;
// Must match the length of hitList in CrossbowShotPrivate, since it is the only bound on writes to
// that array.
constexpr int32_t kHitListSize = 4;
constexpr float kZeroSq = 2.3841858e-7f;

// The three secondary bursts: arcs raised by 4.0, 3.1 and 2.2 (the third word also raises the
// burst point); their class is filled at type load.
SpawnerDesc s_bursts[3] = {
    {9, 0.15f, 4.0f, 0.5f, 0, 0.3f, 0.55f, 0.2f, 1, 0, 0xFFFFFFFF, 0, 0, 0.05f, 0.05f, 0.5f, 0.75f},
    {10, 0.15f, 3.1f, 0.55f, 0, 0.3f, 0.05f, 0.2f, 1, 0, 0xFFFFFFFF, 0, 0, 0.05f, 0.05f, 0.5f, 0.75f},
    {11, 0.15f, 2.2f, 0.4f, 0, 0.3f, 0.5f, 0.2f, 1, 0, 0xFFFFFFFF, 0, 0, 0.05f, 0.05f, 0.5f, 0.75f},
};
int32_t s_beamClass[2] = {-1, -1};
int32_t s_flashClass = -1, s_sparkClass = -1;
uint32_t s_glowKeys[2] = {0x500050C4u, 0x58005044u};

CrossbowShotPrivate* Priv(Moby* m) { return static_cast<CrossbowShotPrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC3* PosRef(Moby* m) { return reinterpret_cast<VEC3*>(&m->matrix.row[3]); }
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }
bool HasMod(int32_t mod, const Player* p) { return WEAPON_HasMod(CROSSBOW_WEAPON, mod, Slot(p)); }
// Replaces bits 16 to 26 of a key with a texture slot and keeps the rest: slot 5 turns 0x500050C4
// into 0x500550C4. Slots above 2047 lose their upper bits.
uint32_t WithSlot(uint32_t key, uint32_t slot) { return (key & ~0x07FF0000u) | ((slot << 16) & 0x07FF0000u); }
uint32_t LevelTexture(uint32_t index) { return uint32_t(TEXSIG_Slot(index)); }
bool Gone(const Moby* m) { return !(m->flags & MOBY_FLAG_ACTIVE) || (m->flags & (MOBY_FLAG_DYING | 0x8)); }

// Builds from the constant keys and not from the stored ones. It runs at type load and on each
// Spawn, so the glow follows the texture slots in force at that time.
void BindGlowKeys() {
  s_glowKeys[0] = WithSlot(0x500050C4u, LevelTexture(83));
  s_glowKeys[1] = WithSlot(0x58005044u, LevelTexture(37));
}

// One muzzle particle at the beam origin; skipped when its class gives none.
void MuzzleParticle(int32_t cls, const VEC3& at, float size, uint32_t colour) {
  int32_t got = 0;
  Particle* f = static_cast<Particle*>(PAR_Spawn(&got, cls, 1));
  // got is checked as well as the pointer, because the fields below may be written only if a
  // particle was really handed out.
  if (!f || got < 1) return;
  f->position = at;
  f->velocity = VEC3{0.0f, 0.0f, 0.0f};
  f->startSize = f->endSize = size;
  f->colour = colour;
  f->life = WEAPON_TicksToFrames(20.0f);
  f->fade = WEAPON_TicksToFrames(15.0f);
  // Chosen so that the steps over the whole fade add up to 255, a full alpha byte.
  f->alphaStep = 255.0f / f->fade;
  const float roll = WEAPON_Uniform(-3.1415927f, 3.1415927f);
  f->rollCos = std::cos(roll);
  f->rollSin = std::sin(roll);
  f->spinCos = 1.0f;
  f->spinSin = 0.0f;
}

// The ricochet of mod 23: the nearest enemy with a Damage hook round the point 5 back along the
// line, in sight of the contact and at most 90 degrees off the reversed line.
Moby* RicochetTarget(const Player* owner, const VEC3& S, const VEC3& D, float* range, VEC3* unit) {
  // For a contact at z = 20 on a line along +z the centre is z = 15, so the sphere reaches from 10
  // to 20 and stays on the side the shot came from.
  const VEC3 centre = V3MulAdd(S, D, -kRicochetRadius);
  Moby* found[kRicochetMax];
  const int32_t n = COLL_GatherMobysTouchingSphere(found, kRicochetMax, &centre, 0x429, 1, kEnemyKind, 1,
                                                   kRicochetRadius);
  const VEC3 back = V3Scale(D, -1.0f);
  Moby* best = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    Moby* m = found[i];
    if ((owner && m == owner->heroMoby) || !m->type || !m->type->damage) continue;
    VEC4 ap;
    MOBY_GetAimPoint4(m, &ap, 0, 0);
    const VEC3 A{ap.x, ap.y, ap.z};
    float r = 0.0f;
    const VEC3 u = WEAPON_UnitOrSelf(V3Sub(A, S), &r);
    // Drops targets more than 90 degrees off the way back, which would send the ricochet onward
    // past the contact.
    if (VEC_AngleBetween(&back, &u, 0) > 1.570796f) continue;
    GeomSegment seg;
    // S lies 0.2 past the contact, so a segment from S itself could meet the very wall that was
    // struck. Starting 5 percent along moves it 0.3 toward a target 6 away.
    seg.start = V3MulAdd(S, V3Sub(A, S), 0.05f);
    seg.end = A;
    seg.delta = V3Sub(seg.end, seg.start);
    float t = 0.0f;
    // A result of -1 means that the segment met nothing; any other value drops the candidate.
    if (COL_SegmentVsWorld(&seg, &t) != -1) continue;
    // The null test comes first because range holds no candidate's distance until one is accepted.
    // The caller may use range and unit only when a target is returned.
    if (!best || r < *range) {
      best = m;
      *range = r;
      *unit = u;
    }
  }
  return best;
}

// State, countdown and blink are set together, because the mine case of Update relies on all
// three.
void ArmMine(Moby* m, CrossbowShotPrivate* s) {
  m->state = CROSSBOW_SHOT_MINE;
  m->unk70 = kMineFrames;
  CrossbowShot_InitBlink(&s->blink, m);
}

}  // namespace

Moby* CrossbowShot_Spawn(Player* owner, const VEC4* origin, const VEC4* direction, const CrossbowZoomStage* stage,
                         Moby* victim, uint32_t level, uint8_t freeControl, int32_t hit, float distance,
                         uint8_t chained) {
  MobyType* type = WEAPON_FindLevelType(CROSSBOW_SHOT_SIG);
  // A null result means that no shot exists. The gun then spends no ammo, and a split just leaves
  // out that child.
  if (!type) return nullptr;
  Moby* m = MOBY_SpawnMoby(type, CROSSBOW_SHOT_SIG, nullptr, 255);
  if (!m || !m->privateData) return nullptr;
  CrossbowShotPrivate* s = Priv(m);
  const VEC3 D{direction->x, direction->y, direction->z};
  MATRIX4& mx = m->matrix;
  mx.row[2] = *direction;
  VEC3 side = V3Cross(VEC3{0.0f, 1.0f, 0.0f}, D);
  // The cross product shrinks as the line gets steeper, so it is scaled to unit length, except
  // near vertical where almost nothing is left to scale. For a line along +z, side is +x and up is
  // +y.
  if (V3LenSq(side) >= kZeroSq) side = WEAPON_UnitOrSelf(side);
  const VEC3 up = V3Cross(D, side);
  mx.row[0] = VEC4{side.x, side.y, side.z, 0.0f};
  mx.row[1] = VEC4{up.x, up.y, up.z, 0.0f};
  // Row 2 was copied whole from the caller's direction, so its w is cleared here to keep the
  // matrix affine.
  mx.m[11] = 0.0f;
  const VEC3 O{origin->x, origin->y, origin->z};
  const VEC3 S = V3MulAdd(O, D, distance + kPlaceBeyond);
  mx.row[3] = VEC4{S.x, S.y, S.z, 1.0f};

  s->owner = owner;
  s->level = level;
  s->stage = stage;
  s->freeControl = freeControl;
  s->splitBarred = chained;
  s->retargeted = 0;
  s->hitCount = 0;
  s->spawnerRunning[0] = s->spawnerRunning[1] = s->spawnerRunning[2] = 0;
  s->spawnersFinished = 0;
  m->drawDistance = 100;
  s->beamOrigin = O;
  // Only the beams and muzzle particles start 0.3 lower; the end point S was already computed from
  // the true origin. Chained shots begin at their parent's position and are left alone.
  if (freeControl && owner == &heroObject && !chained)
    s->beamOrigin = V3MulAdd(O, WEAPON_Row(owner->matrix, 1), -0.3f);

  // The order of these cases matters: victim with a mixer, victim without one, no contact, then
  // wall. Split children arrive with no victim and hit set to 1, so they take the wall case and
  // can still ricochet with mod 23.
  if (victim && victim->mixer) {
    s->victim = victim;
    m->state = CROSSBOW_SHOT_DETONATE;
  } else if (victim) {
    // A mine carried by its host. A chained shot stays barred from splitting, here as anywhere.
    s->victim = victim;
    ArmMine(m, s);
    s->splitBarred = chained;
    // Stores shot matrix times inverse host matrix. Multiplying by the host's current matrix in
    // Update gives the shot's place back, so the mine keeps its spot while the host moves and
    // turns.
    MATRIX4 inverse{};
    MTX_InvertRigid(&inverse, &victim->matrix);
    MTX_MulTo34(&s->hostOffset, &mx, &inverse);
  } else if (!hit) {
    s->victim = nullptr;
    m->state = CROSSBOW_SHOT_SPENT;
  } else {
    s->victim = nullptr;
    float range = 0.0f;
    VEC3 u{};
    Moby* target = HasMod(kModRicochet, owner) ? RicochetTarget(owner, S, D, &range, &u) : nullptr;
    if (target) {
      const VEC4 from{S.x, S.y, S.z, 1.0f}, along{u.x, u.y, u.z, 0.0f};
      // The child has a victim, so it takes one of the first two cases and the recursion ends
      // after one level. Its distance is the range to the aim point.
      CrossbowShot_Spawn(owner, &from, &along, stage, target, level, freeControl ? 1 : 0, 1, range, 1);
      m->state = CROSSBOW_SHOT_SPENT;
      s->splitBarred = 1;
      // The spent parent is hidden but lives on until its beams fade, and retargeted makes Update
      // draw a glow at the bounce.
      m->flags |= MOBY_FLAG_HIDDEN;
      s->retargeted = 1;
    } else {
      ArmMine(m, s);
      s->splitBarred = 1;
    }
  }

  MuzzleParticle(s_flashClass, s->beamOrigin, 1.5f, 0xFF2040FF);
  MuzzleParticle(s_sparkClass, s->beamOrigin, 1.0f, 0xFF2040FF);
  MuzzleParticle(s_sparkClass, s->beamOrigin, 1.0f, 0xFF2040FF);
  MuzzleParticle(s_flashClass, s->beamOrigin, 0.5f, 0xFF80C0FF);

  const BeamEmitterDesc descs[2] = {{0.25f, 0x8000FF00, 1.0f, 0.25f, 0.0666667f}, {0.1f, 0x8000FF00, 1.0f, 0.1f, 0.4f}};
  const uint32_t colours[2] = {stage->beamColour, stage->secondBeamColour};
  for (int i = 0; i < 2; ++i) {
    FX_InitBeamEmitter(&s->beams[i], s_beamClass[i], &s->beamOrigin, PosRef(m), &descs[i]);
    // The top byte of this colour is the alpha that Update counts down, so it also sets how long
    // the beams last.
    FX_EmitterSetValue(&s->beams[i], colours[i]);
  }
  BindGlowKeys();
  s->beamsLive = 1;
  return m;
}

int32_t CrossbowShot_Init(Moby* moby) {
  // Zeroed flags mean no live beams and no running spawners, so Destroy has nothing to release if
  // Spawn never fills the shot.
  std::memset(moby->privateData, 0, sizeof(CrossbowShotPrivate));
  return MOBY_INIT_CREATED;
}

void CrossbowShot_Destroy(Moby* moby) {
  CrossbowShotPrivate* s = Priv(moby);
  // Emitters and spawners are embedded in the private data and must be reset before it goes.
  // Update clears the same flags when it resets them itself, so neither path repeats the other's
  // work.
  if (s->beamsLive) {
    FX_EmitterNodeInit(&s->beams[0].emitter);
    FX_EmitterNodeInit(&s->beams[1].emitter);
    s->beamsLive = 0;
  }
  for (int i = 0; i < 3; ++i) {
    if (!s->spawnerRunning[i]) continue;
    SPAWNER_Reset(&s->spawners[i]);
    s->spawnerRunning[i] = 0;
  }
}

void CrossbowShot_Update(Moby* moby, float) {
  CrossbowShotPrivate* s = Priv(moby);
  switch (moby->state) {
    case CROSSBOW_SHOT_MINE: {
      moby->unk70 -= 1.0f;
      bool ended = false;
      // The change of state takes effect on the next Update: a mine reaches zero on its 150th and
      // blasts on its 151st.
      if (moby->unk70 <= 0.0f) {
        moby->state = CROSSBOW_SHOT_DETONATE;
        ended = true;
      } else if (CrossbowShot_CountNearby(moby, kBlastRadius)) {
        moby->state = CROSSBOW_SHOT_DETONATE;
        ended = true;
      } else if (Moby* host = s->victim) {
        // A host that has ended is no longer read for its matrix, so the mine detonates at the
        // last place it was carried to.
        if (Gone(host))
          moby->state = CROSSBOW_SHOT_DETONATE;
        else
          MTX34_MulToMtx(&moby->matrix, &s->hostOffset, &host->matrix);
      }
      if (!ended) CrossbowShot_UpdateBlink(&s->blink);
      break;
    }
    case CROSSBOW_SHOT_DETONATE: {
      // Must come before the split, because it adds the victim to the hit list that the children
      // copy.
      CrossbowShot_Detonate(moby);
      if (HasMod(kModSplit, s->owner) && !s->splitBarred && s->victim) {
        const VEC3 axis = WEAPON_UnitOrSelf(WEAPON_Row(moby->matrix, 1));
        const VEC3 forward = WEAPON_Row(moby->matrix, 2);
        const VEC3 at = Pos(moby);
        for (int i = 0; i < 3; ++i) {
          // Gives -30, 0 and +30 degrees for i = 0, 1 and 2.
          const float a = float(i - 1) * kSplitStep;
          VEC3 d;
          VEC_RotateAroundAxis(&d, &forward, &axis, std::sin(a), std::cos(a));
          float distance = 0.0f;
          CollisionResult hit{};
          // With no contact the child is placed at the full 25, plus the 0.2 that Spawn adds. It
          // is passed as a hit either way, so it arms as a mine even in open air.
          if (!COLL_LineQueryEx(&distance, &hit, &at, &d, 0x68, 0, s->victim, kSplitLine)) distance = kSplitLine;
          const VEC4 from{at.x, at.y, at.z, 1.0f}, along{d.x, d.y, d.z, 0.0f};
          Moby* child = CrossbowShot_Spawn(s->owner, &from, &along, s->stage, nullptr, s->level, s->freeControl ? 1 : 0,
                                           1, distance, 1);
          if (!child) continue;
          CrossbowShotPrivate* c = Priv(child);
          // Copied after Spawn, which resets hitCount to 0.
          std::memcpy(c->hitList, s->hitList, sizeof s->hitList);
          c->hitCount = s->hitCount;
        }
      }
      // Lower levels are finished here; from index 3 on the shot stays alive, hidden, to run its
      // bursts.
      if (s->level < 3) {
        moby->state = CROSSBOW_SHOT_SPENT;
        moby->flags |= MOBY_FLAG_HIDDEN;
        break;
      }
      const VEC3 at = Pos(moby);
      const VEC3* up = s->owner ? reinterpret_cast<const VEC3*>(&s->owner->matrix.row[1]) : nullptr;
      static const VEC3 kUp{0.0f, 1.0f, 0.0f};
      for (int i = 0; i < 3; ++i) {
        const float theta = WEAPON_Uniform(0.0f, 6.2831855f), rho = WEAPON_Uniform(1.5f, 2.5f);
        VEC3 p{at.x + rho * std::cos(theta), at.y + s_bursts[i].arcHeight, at.z + rho * std::sin(theta)};
        float drop = 10.0f;
        CollisionResult floor{};
        // Drops the point to 0.3 above a floor found within 10 below. A shot at height 0.8 raises
        // the first point to 4.8; with the floor at 0 the drop is 4.8 and the point ends at 0.3.
        // With no floor it keeps its raised height.
        if (COLL_FloorQuery(&drop, &floor, &p, 0x868, 0, 10.0f) && floor.kind != 0) p.y = p.y - drop + 0.3f;
        s->burstPoints[i] = p;
        // Passes the address of the stored point and not of p, which ends with this pass of the
        // loop.
        SPAWNER_Init(&s->spawners[i], &s_bursts[i], PosRef(moby), &s->burstPoints[i], up ? up : &kUp);
        s->burstDone[i] = 0;
        s->spawnerRunning[i] = 1;
      }
      moby->state = CROSSBOW_SHOT_BURSTS;
      moby->flags |= MOBY_FLAG_HIDDEN;
      break;
    }
    case CROSSBOW_SHOT_BURSTS:
      // The count is raised in the loop below, so the third finished spawner is noticed one Update
      // later.
      if (s->spawnersFinished == 3) moby->state = CROSSBOW_SHOT_SPENT;
      break;
    default:
      break;
  }

  for (int i = 0; i < 3; ++i) {
    if (!s->spawnerRunning[i]) continue;
    SPAWNER_Update(&s->spawners[i]);
    const uint8_t stage = s->spawners[i].state;
    // The comparison is "at least", so a spawner that moves past the holding state within one
    // Update still blasts, and burstDone limits it to one blast.
    if (!s->burstDone[i] && stage >= SPAWNER_HOLDING) {
      s->burstDone[i] = 1;
      CrossbowShot_Blast(moby, &s->burstPoints[i]);
      static const int32_t kEffects[4] = {8, 9, 10, 11};
      FX_SpawnEffect(kEffects[std::rand() & 3], &s->burstPoints[i]);
    }
    if (stage == SPAWNER_FINISHED) {
      SPAWNER_Reset(&s->spawners[i]);
      s->spawnerRunning[i] = 0;
      ++s->spawnersFinished;
    }
  }

  if (s->beamsLive) {
    // Only the first beam's alpha is read, and both beams are set from it. From 255 it falls by 30
    // to 15 after eight Updates, and the ninth would go below zero and ends them.
    const int32_t alpha = int32_t(FX_EmitterGetValue(&s->beams[0]) >> 24) - 30;
    if (alpha <= 0) {
      FX_EmitterNodeInit(&s->beams[0].emitter);
      FX_EmitterNodeInit(&s->beams[1].emitter);
      s->beamsLive = 0;
    } else {
      const uint32_t value = (s->stage->beamColour & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
      FX_EmitterSetValue(&s->beams[0], value);
      FX_EmitterSetValue(&s->beams[1], value);
      if (s->retargeted) {
        // Pulled 0.1 back along the line, toward the side the shot came from.
        const VEC3 at = V3MulAdd(Pos(moby), WEAPON_Row(moby->matrix, 2), -0.1f);
        DRAW_AllocQuad(&at, s_glowKeys[0], value, 0, 0.75f, 0.75f);
        DRAW_AllocQuad(&at, s_glowKeys[1], value, 0, 0.375f, 0.375f);
      }
    }
  }
  // Both conditions are needed: bursts may outlast the beams, and a miss is spent from the start
  // but must stay until its beams have faded. It comes last because the shot must not be used
  // after it is destroyed.
  if (!s->beamsLive && moby->state == CROSSBOW_SHOT_SPENT) MOBY_DestroyMoby(moby, 1);
}

void CrossbowShot_Detonate(Moby* shot) {
  CrossbowShotPrivate* s = Priv(shot);
  Moby* V = s->victim;
  VEC3 effectAt = Pos(shot);
  // A direct hit needs both a mixer and a damage hook. Anything else, such as a wall, a static
  // host or an animated moby without a hook, gets the area blast.
  if (V && V->mixer && V->type && V->type->damage) {
    bool listed = false;
    for (uint8_t i = 0; i < s->hitCount && !listed; ++i) listed = s->hitList[i] == V;
    // A victim already on the list takes no damage, but the sound and the effect below still play.
    if (!listed) {
      const VEC3 d = WEAPON_UnitOrSelf(V3Sub(Pos(V), Pos(shot)));
      VEC4 ap;
      MOBY_GetAimPoint(shot, &ap, 0, 0);
      effectAt = VEC3{ap.x, ap.y, ap.z};
      // Level 2 reads row 160 in free control and row 168 otherwise.
      const int32_t entry = int32_t((s->freeControl ? 158u : 166u) + s->level);
      if (const DamageEntry* e = DAMAGE_GetEntry(entry)) {
        float amount = e->mode == DAMAGE_HALF_OVER_AREA ? e->amount * 0.5f : e->amount;
        // A row worth 32 deals 128 at stage 3, whose factor is 4.
        if (s->freeControl) amount *= s->stage->damageFactor;
        const VEC4 point = shot->matrix.row[3], direction{d.x, d.y, d.z, 0.0f};
        const int32_t result = V->type->damage(V, e->kind, e->grade, &point, &direction, shot, amount);
        // With four entries stored, a further victim is still damaged but no longer remembered.
        if (s->hitCount < kHitListSize) s->hitList[s->hitCount++] = V;
        if (s->owner) WEAPON_GiveKillExperience(s->owner, CROSSBOW_WEAPON, V, result);
      }
    }
  } else {
    CrossbowShot_Blast(shot, &effectAt);
  }
  if (GDE_Sound* sound = WEAPON_GetSharedSound(2))
    MOBY_PlaySound(shot, sound, nullptr, 0, 0, 0, 0, 1, sound->volume, sound->nearDist, sound->farDist, sound->pitch);
  FX_SpawnEffect(s->stage->burstEffect, &effectAt);
}

// The point is separate from the shot because secondary bursts blast away from the shot's own
// position. The hit list is not consulted, so a moby struck directly can be damaged again by each
// burst. At most 16 mobys are gathered.
void CrossbowShot_Blast(Moby* shot, const VEC3* point) {
  CrossbowShotPrivate* s = Priv(shot);
  Moby* found[kBlastMax];
  const int32_t n = COLL_GatherMobysTouchingSphere(found, kBlastMax, point, kSphereMask, kSphereValue, kBlastKinds, 1,
                                                   kBlastRadius);
  const VEC4 from = shot->matrix.row[3];
  for (int32_t i = 0; i < n; ++i) {
    Moby* m = found[i];
    // The owner's own moby is left out, so a blast does not hurt the one who fired it.
    if ((s->owner && m == s->owner->heroMoby) || !m->type || !m->type->damage) continue;
    const VEC3 d = WEAPON_UnitOrSelf(V3Sub(*point, Pos(m)));
    const VEC4 direction{d.x, d.y, d.z, 0.0f};
    WEAPON_DamageVictim(m, int32_t(174 + s->level), &from, &direction, shot, s->owner, CROSSBOW_WEAPON, nullptr);
  }
}

// The array only gives the query room for its results; the caller just tests whether the count is
// zero.
int32_t CrossbowShot_CountNearby(Moby* shot, float radius) {
  Moby* found[kNearbyMax];
  const VEC3 at = Pos(shot);
  return COLL_GatherMobysTouchingSphere(found, kNearbyMax, &at, kSphereMask, kSphereValue, kEnemyKind, 1, radius);
}

// With these values the radius goes 2, 3 (clamped), holds one Update, falls to 1 and 0, then stays
// dark for two: seven Updates for the first blink.
void CrossbowShot_InitBlink(CrossbowBlink* blink, Moby* shot) {
  *blink = CrossbowBlink{shot, 0xFF2040FF, 2.0f, 2.0f, 0.0f, 3.0f, 0.0f, 2.0f, 1.2f, 0.0f, 0, 0.4f};
}

void CrossbowShot_UpdateBlink(CrossbowBlink* b) {
  switch (b->phase) {
    case 0:
      b->value += b->riseStep;
      if (b->value >= b->peak) {
        b->value = b->peak;
        b->phase = 1;
        b->counter = 0.0f;
      }
      break;
    case 1:
      // Counted before the comparison, so a hold takes at least one Update even with a length of
      // 0.
      b->counter += 1.0f;
      if (b->counter >= b->holdPeak) {
        b->phase = 2;
        b->counter = 0.0f;
      }
      break;
    case 2:
      b->value -= b->fallStep;
      if (b->value <= 0.0f) {
        b->value = 0.0f;
        b->phase = 3;
        b->counter = 0.0f;
      }
      break;
    default:
      b->counter += 1.0f;
      if (b->counter >= b->holdDark) {
        b->phase = 0;
        b->counter = 0.0f;
        // Each full blink makes the next one quicker: the steps go 2, 2.4, 2.88, 3.456, and the
        // last reaches the peak of 3 in a single Update. The dark hold shrinks from 2 to below 1
        // after four blinks.
        b->riseStep *= b->speedUp;
        b->fallStep *= b->speedUp;
        b->holdPeak /= b->speedUp;
        b->holdDark /= b->speedUp;
      }
      break;
  }
  if (!(b->value > 0.01f) || !b->shot) return;
  const MATRIX4& m = b->shot->matrix;
  // Steps 0.4 back along the shot's line. As the shot sits 0.2 past the contact, the light ends up
  // 0.2 in front of it instead of inside the surface.
  const VEC3 at{m.m[12] - 0.4f * m.m[8], m.m[13] - 0.4f * m.m[9], m.m[14] - 0.4f * m.m[10]};
  LIGHT_AddDynamic(&at, b->colour, b->value);
  // Scales the colour's own alpha by the current share of the peak: half the peak radius turns 255
  // into 127.
  const uint32_t alpha = uint32_t(float(b->colour >> 24) * (b->value / b->peak));
  const uint32_t colour = (b->colour & 0x00FFFFFFu) | (alpha << 24);
  DRAW_AllocQuad(&at, s_glowKeys[0], colour, 0, 0.4f, 0.4f);
  DRAW_AllocQuad(&at, s_glowKeys[1], colour, 0, 0.2f, 0.2f);
}

void CrossbowShot_TypeLoad(MobyType*) {
  s_beamClass[0] = FX_RegisterClass(11, LevelTexture(13), 0, 0, 1, 3, FX_DrawBeamEmitter);
  s_beamClass[1] = FX_RegisterClass(10, LevelTexture(1), 0, 0, 0, 1, FX_DrawBeamEmitter);
  BindGlowKeys();
  const int32_t spawnerClass = SPAWNER_Begin(WithSlot(0x80006041u, LevelTexture(13)));
  // SPAWNER_Init reads these descriptions when a detonation starts its bursts, so the class has to
  // be filled in by then.
  for (SpawnerDesc& d : s_bursts) d.classId = uint32_t(spawnerClass);
  // The -1 start value makes this registration happen once, however often the type loads; the beam
  // classes above are registered on each load.
  if (s_flashClass == -1) s_flashClass = FX_RegisterClassRec80(WithSlot(0x800030C5u, LevelTexture(10)));
  if (s_sparkClass == -1) s_sparkClass = FX_RegisterClassRec80(WithSlot(0x88003045u, LevelTexture(10)));
}

const MobyClass CrossbowShot_Class = {.name = "CrossbowShot",
                                      .init = CrossbowShot_Init,
                                      .destroy = CrossbowShot_Destroy,
                                      .update = CrossbowShot_Update,
                                      .privateSize = sizeof(CrossbowShotPrivate),
                                      .typeLoad = CrossbowShot_TypeLoad};
