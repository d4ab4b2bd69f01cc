// The VeruvEvizez beam: its frame and origin each drawn frame, its growth, the pulses that run
// along it, and the trace: the world query (skipped while the beam stays locked on what it met),
// the grid walk that sorts targets from blockers, the damage of the default and the piercing beam,
// the contact sphere at the muzzle and the two side rays of the widest beam, and the effects a
// hit leaves.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "CORE/DynaGrid.h"
#include "SHARED/maths.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "EFFECTS/particles.h"
#include "ENGINE/coll_internal.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/damage.h"
#include "ENGINE/motion.h"
#include "ENGINE/moby_services.h"
#include "MOBYS/VeruvEvizez/VeruvEvizez.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"
#include "SHARED/scalar.h"

namespace {

// Each drawn frame LaserBeam_Place builds the beam's frame from the first-person view, the body
// aim or the hero's body, and in the firing state lengthens the beam and calls LaserBeam_Trace.
// The trace shortens that length to the nearest blocker before it damages targets, since the
// target tests use the final length as their limit. Lock state and length stay in the LaserBeam
// between frames, so one trace starts from what the last one left. LaserBeam_Update moves the
// pulse against that stored length. LaserBeam_InitEffects must come before the calls that spawn
// impacts or feed the sparks, and LaserBeam_ReleaseEffects gives those resources back.
constexpr float kFps = 30.0f;
// Speeds are written per second and divided by the frame rate: the beam grows 60 / 30 = 2 units a
// frame, and a pulse runs 45 / 30 = 1.5.
constexpr float kGrowth = 60.0f / kFps;
constexpr float kPulseSpeed = 45.0f / kFps;
constexpr float kPulseK = 20.0f / kFps;
constexpr float kPulseDecay = 0.5134171f;
// The cosine of about 0.32 degrees: a beam turned further than this from the direction of its last
// world query loses its lock.
constexpr float kTurnedDot = 0.9999847f;
// The squared length below which a vector counts as zero, tested before dividing by its length.
constexpr float kTinySq = 0x1p-22f;
constexpr int32_t kMaxList = 32;
constexpr int32_t kMaxSphere = 8;
// In the weapon moby's own space; LaserBeam_Place takes it through the moby's matrix.
constexpr VEC3 kMuzzle{0.22f, -0.95f, -0.025f};
constexpr uint32_t kClassNotTarget = 0x40;
constexpr uint32_t kGone = 0x2E;  // dying, flag 8 or hidden
constexpr int32_t kEffectMuzzle = 17, kEffectKill = 18;

VeruvEvizezPrivate* Priv(Moby* m) { return static_cast<VeruvEvizezPrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC3 Row(const MATRIX4& m, int r) { return VEC3{m.row[r].x, m.row[r].y, m.row[r].z}; }
// Despite its name this gives a whole number from 0 to 2^31 - 1 as a float, not 0 to 1. Callers
// scale it by 2^-31 or pass it to the Park-Miller step. Rounding to float can lift the top values
// to 2^31, so a scaled value can reach 1.0.
float Rand01Raw() { return float(std::rand() & 0x7FFFFFFF); }
Player* Owner(Moby* m) {
  Player* p = Priv(m)->owner;
  return p ? p : &heroObject;
}

// One effect class shared by all beams; the ricochet and kill-burst segments are spawned into it.
LaserFxClass s_BeamFx{};

// Whether the beam's spark emitter was set up (the spark class existed when the weapon began).
bool SparksReady(const LaserBeam* beam) { return beam->sparks.emitter.chainNext != nullptr; }

bool HasHook(const Moby* m) { return m && m->type && m->type->damage; }
// Looks at the type alone, not at the moby's state; Damageable adds the flag tests. A moby with a
// hook but a class carrying kClassNotTarget fails here, and the trace then treats it as a blocker.
bool ClassTarget(const Moby* m) {
  return HasHook(m) && !(m->type->mobyClass && (m->type->mobyClass->flags & kClassNotTarget));
}
// Active, not dying, not flagged 8 and not hidden, damageable and not of a class that only blocks.
bool Damageable(const Moby* m) {
  return m && (m->flags & MOBY_FLAG_ACTIVE) && !(m->flags & kGone) && ClassTarget(m);
}

// Raised from the moby's origin along its own up row, so the point tilts with the moby; without a
// form it is the origin itself.
VEC3 AimPoint(const Moby* m) {
  VEC3 p = Pos(m);
  if (const MobyForm* form = MOBY_GetForm(m)) p = V3MulAdd(p, Row(m->matrix, 1), form->aimHeight);
  return p;
}

// A list of mobys of at most 32.
struct List {
  Moby* m[kMaxList];
  int32_t n = 0;
  bool Has(const Moby* x) const {
    for (int32_t i = 0; i < n; ++i)
      if (m[i] == x) return true;
    return false;
  }
  // Past 32 entries a moby is dropped silently, and duplicates are not checked; callers that care
  // ask Has first.
  void Add(Moby* x) {
    if (n < kMaxList) m[n++] = x;
  }
};

// A target's test: its second primitive set when its form has one, else its collision box.
bool TestTarget(Moby* m, const VEC3& O, const VEC3& D, float limit, float* t, VEC3* normal) {
  // A moby without a form can't be hit. In the primitive path t and normal are written only on a
  // hit nearer than limit, so callers must not read them after false.
  const MobyForm* form = MOBY_GetForm(m);
  if (!form) return false;
  if (const MobyPrimSet* set = form->prims[1]; set && set->count && set->prims) {
    float best = limit;
    CollisionResult r{};
    if (!COLL_RayVsMobyPrims(&best, &r, &O, &D, set->prims, set->count, m) || !(best < limit)) return false;
    *t = best;
    *normal = r.normal;
    return true;
  }
  return COL_SweepSphereVsMobyBox(t, normal, &O, &D, form->colMesh, &m->matrix, limit) != 0;
}

// A blocker's test: a moby's collision box, else its first primitive set; a tie's or shrub's box.
bool TestBlocker(const coll::Shape& s, const VEC3& O, const VEC3& D, float limit, float* t, VEC3* normal) {
  // The order is the reverse of TestTarget: here the collision box comes first and the primitives
  // stand in when there is none. Ties and shrubs go straight to the box sweep with the mesh and
  // matrix of their shape.
  if (s.kind == OBJ_KIND_MOBY) {
    const MobyForm* form = MOBY_GetForm(s.moby);
    if (!form) return false;
    if (form->colMesh) return COL_SweepSphereVsMobyBox(t, normal, &O, &D, form->colMesh, s.matrix, limit) != 0;
    const MobyPrimSet* set = form->prims[0];
    if (!set || !set->count || !set->prims) return false;
    float best = limit;
    CollisionResult r{};
    if (!COLL_RayVsMobyPrims(&best, &r, &O, &D, set->prims, set->count, s.moby) || !(best < limit)) return false;
    *t = best;
    *normal = r.normal;
    return true;
  }
  return COL_SweepSphereVsMobyBox(t, normal, &O, &D, s.mesh, s.matrix, limit) != 0;
}

// One damage call of the beam: the entry base + the weapon's level index, the kind 11 of the
// piercing beam or 1, the hero moby as the source; a kill pays weapon 11. -1 without a hook.
int32_t Hurt(Moby* victim, int32_t base, bool pierce, const VEC3& point, const VEC3& D, Player* hero) {
  if (!HasHook(victim)) return -1;
  // A negative level falls back to the first row of the group. With base b, level 3 reads entry b
  // + 3.
  const int32_t level = WEAPON_GetLevel(VERUV_WEAPON, hero ? hero->playerSlot : -1);
  const DamageEntry* e = DAMAGE_GetEntry(base + (level < 0 ? 0 : level));
  if (!e) return -1;
  const float amount = e->mode == DAMAGE_HALF_OVER_AREA ? e->amount * 0.5f : e->amount;
  // w is 1 for the point and 0 for the direction, so a matrix would translate the first and not
  // the second.
  const VEC4 at{point.x, point.y, point.z, 1.0f};
  const VEC4 dir{D.x, D.y, D.z, 0.0f};
  const int32_t r = victim->type->damage(victim, pierce ? 11 : 1, e->grade, &at, &dir, hero->heroMoby, amount);
  // A result of 3 from the hook means the hit killed the victim; the trace's branches rest on the
  // same value.
  if (r == 3) WEAPON_GiveKillExperience(hero, VERUV_WEAPON, victim, 3);
  return r;
}

void KillEffects(Moby* victim) {
  const VEC3 at = AimPoint(victim);
  FX_SpawnEffect(kEffectKill, &at);
  VeruvEvizez_PlaySound(VERUV_SOUND_KILL, &at, 1.0f);
}

uint32_t GatherRay(const VEC3& O, const VEC3& D, float L, uint16_t mask, uint16_t value) {
  return coll::GatherRay(O, D, L, mask, value);
}

}  // namespace

LaserFxClass* VeruvEvizez_BeamFx() { return &s_BeamFx; }

// ---- Record ------------------------------------------------------------------------------------

void LaserBeam_InitEffects(LaserBeam* beam) {
  // The emitter is cleared first so that chainNext stays null when there is no spark class, which
  // is what SparksReady reads. Nothing held before is released here, so a beam already in use must
  // go through LaserBeam_ReleaseEffects first. The sparks and impacts keep pointers to this beam's
  // frame, so the beam must stay at its address while they live.
  const int32_t sparkClass = VeruvEvizez_SparkClass();
  std::memset(static_cast<void*>(&beam->sparks.emitter), 0, sizeof beam->sparks.emitter);
  if (sparkClass >= 0) PAR_InitEmitter(&beam->sparks.emitter, sparkClass, 0);
  beam->sparks.params = nullptr;
  beam->sparks.frame = &beam->frame;
  ACTOR_InitClass(&beam->impactClass, &LaserImpact_Ops);
  beam->impactFrame = &beam->frame;
  beam->endSound = nullptr;
}

void LaserBeam_ReleaseEffects(LaserBeam* beam) {
  VeruvEvizez_StopLoopSound(&beam->endSound);
  ACTOR_ClearAndResetClass(&beam->impactClass);
  // An emitter that was never initialised must not be released, hence the test; it has to run
  // before the emitter is overwritten below.
  if (SparksReady(beam)) PAR_ReleaseEmitter(&beam->sparks.emitter);
  beam->sparks.emitter = PAR_Emitter{};
}

void LaserBeam_Reset(LaserBeam* beam) {
  // Random fractions, the factor being about 2^-31, so that phases and accumulators don't start in
  // step from one beam to the next.
  beam->phaseU = float(std::rand()) * 4.656612e-10f;
  beam->phaseV = float(std::rand()) * 4.656612e-10f;
  beam->sparkAcc = float(std::rand()) * 4.656612e-10f;
  beam->burstAcc = float(std::rand()) * 4.656612e-10f;
  beam->length = 0.0f;
  beam->locked = 0;
  beam->lockDist = 0.0f;
  beam->pulseKick = beam->pulseKickVel = beam->impactPulse = beam->impactPulseVel = 0.0f;
  // A zero direction gives a dot product of 0 with anything, so the first trace after a reset
  // counts as turned and queries from the muzzle.
  beam->prevDir = VEC3{0.0f, 0.0f, 0.0f};
  VeruvEvizez_StopLoopSound(&beam->endSound);
  VeruvEvizez_SetupFlares(beam);
  beam->pulseDist = 0.0f;
}

void LaserBeam_StartPulse(LaserBeam* beam) {
  // Zero means no pulse is running, so a new one starts just above it.
  beam->pulseDist = 0.001f;
  beam->pulseKick = 8.0f;
  beam->pulseKickVel = 0.0f;
}

void LaserBeam_AdvancePulse(LaserBeam* beam) {
  // A pulse that passes the end kicks the impact once while the length holds, then runs up to 5
  // units further before it is cleared. With length 10 and pulse 9.5, q is 11: the kick is added
  // and the pulse goes on to 11, 12.5 and 14; the next q, 15.5, is more than 5 past the end and
  // sets it to 0.
  if (beam->pulseDist == 0.0f) return;
  const float q = beam->pulseDist + kPulseSpeed;
  if (q <= beam->length) {
    beam->pulseDist = q;
    return;
  }
  if (beam->pulseDist <= beam->length) beam->impactPulse += 1.5f;
  beam->pulseDist = q - 5.0f <= beam->length ? q : 0.0f;
}

void LaserBeam_Update(Moby* moby, LaserBeam* beam, const LaserLevelParams* block) {
  // The sparks' params are null from LaserBeam_InitEffects until this runs, and follow the block
  // passed in, so a level change takes effect here.
  beam->sparks.params = &block->sparkParams;
  beam->sparks.charge = Priv(moby)->charge;
  if (beam->sparks.charge == 0.0f && SparksReady(beam)) PAR_EmptyEmitter(&beam->sparks.emitter);
  LaserBeam_AdvancePulse(beam);
  VeruvEvizez_SpringStep(&beam->pulseKick, &beam->pulseKickVel, 0.0f, kPulseK, kPulseDecay);
}

// ---- Frame and trace ---------------------------------------------------------------------------

void LaserBeam_Place(Moby* moby, LaserBeam* beam, const LaserLevelParams* block) {
  VeruvEvizezPrivate* v = Priv(moby);
  Player* hero = Owner(moby);
  // Rows 0 to 2 are the side, up and forward axes, and row 3 is the origin. The trace and the
  // effects read the beam's direction from row 2.
  MATRIX34& f = beam->frame;
  VEC3 origin;
  MTX_TransformPoint(&origin, &moby->matrix, &kMuzzle);
  const MATRIX4& body = hero->heroMoby ? hero->heroMoby->matrix : hero->matrix;
  if (PLAYER_IsFreeControl(hero)) {
    const MATRIX4& fp = *PLAYER_GetFirstPersonBlock(hero);
    for (int i = 0; i < 3; ++i) f.row[i] = Row(fp, i);
    origin = Row(fp, 3);
    // From the view's position the origin moves 0.1 along the side row, 0.225 up and 0.2 back
    // against the forward row, replacing the muzzle point.
    origin = V3MulAdd(origin, f.row[0], 0.1f);
    origin = V3MulAdd(origin, f.row[1], 0.225f);
    origin = V3MulAdd(origin, f.row[2], -0.2f);
  } else if (v->bodyAimActive) {
    MATRIX3 basis, out;
    // aimDir becomes the forward row of a basis that is then combined with the body's matrix, so
    // it is read as relative to the body and turns with it.
    VEC_MakeBasisFromDir(&basis.row[0], &basis.row[1], &v->aimDir);
    basis.row[2] = v->aimDir;
    MTX3_MulMtx(&out, &basis, &body);
    for (int i = 0; i < 3; ++i) f.row[i] = out.row[i];
  } else {
    for (int i = 0; i < 3; ++i) f.row[i] = Row(body, i);
  }
  f.row[3] = origin;
  // The request is only read here, not cleared. The flash needs the frame just built, so it comes
  // after the origin is stored.
  if (v->flashRequest) {
    FX_SpawnEffectDirected(kEffectMuzzle, &origin, &f.row[2], 0.5f);
    VeruvEvizez_PlaySound(VERUV_SOUND_FLASH, &origin, 1.0f);
  }
  // The frame above is kept up to date in other states too; growth, trace and damage belong to
  // firing alone.
  if (moby->unk46 != VERUV_FIRING) return;
  // Growth starts from where the last trace ended the beam, not from its reach before it was cut.
  // A beam stopped at 4.5 tries 6.5 next, and one at 21 with range 22 tries 22.
  beam->length = std::fmin(beam->length + kGrowth, block->range);
  const WeaponInfo* info = WEAPON_GetInfo(VERUV_WEAPON, hero->playerSlot);
  // The first two mod slots choose piercing and ricochet; without weapon info both are off.
  LaserBeam_Trace(moby, beam, block, info && info->modInstalled[0], info && info->modInstalled[1]);
}

void LaserBeam_Trace(Moby* moby, LaserBeam* beam, const LaserLevelParams* block, bool pierce, bool ricochet) {
  Player* hero = Owner(moby);
  const VEC3 O = beam->frame.row[3], D = beam->frame.row[2];
  float L = beam->length;
  bool endsOnSomething = false, endsOnSolid = false;
  VEC3 endNormal{0.0f, 1.0f, 0.0f};
  Moby* solid = nullptr;
  // The previous contact must be copied before steps 1 and 2 overwrite it; the burn mark compares
  // it with the new end.
  const bool hadPoint = beam->locked != 0;
  const VEC3 oldHit = beam->hitPoint;

  // 1. The lock and the world.
  if (V3Dot(D, beam->prevDir) < kTurnedDot) {
    // A new direction makes the known distance worthless, so the next query starts again at the
    // muzzle.
    beam->lockDist = 0.0f;
    beam->locked = 0;
  }
  if (beam->locked && beam->hitMoby) {
    const Moby* h = beam->hitMoby;
    // The lock goes but lockDist stays, so the query below resumes at the distance where the lost
    // moby stood instead of at the muzzle.
    if ((h->flags & kGone) || !(h->flags & MOBY_FLAG_ACTIVE)) {
      beam->hitMoby = nullptr;
      beam->locked = 0;
    }
  }
  bool worldFrame = false;
  if (beam->locked) {
    endsOnSomething = endsOnSolid = true;
    // The stored distance replaces the grown length outright, so a locked beam returns to its full
    // reach at once after a target that had cut it short is gone.
    L = beam->lockDist;
    endNormal = beam->hitNormal;
    solid = beam->hitMoby;
  } else if (beam->lockDist < L) {
    // Only the stretch beyond lockDist is swept: with lockDist 5.5 and a length of 7.5, the query
    // covers 2 units. t counts from that start, which is why lockDist is added to it. A miss
    // leaves lockDist as it was.
    const VEC3 start = V3MulAdd(O, D, beam->lockDist);
    float t = 0.0f;
    VEC3 n;
    if (COL_SweepVsMesh(&t, &n, &start, &D, COL_GetWorldMesh(), L - beam->lockDist)) {
      L = beam->lockDist = beam->lockDist + t;
      endsOnSomething = endsOnSolid = true;
      beam->locked = 1;
      beam->hitNormal = endNormal = n;
      beam->hitMoby = nullptr;
      beam->hitPoint = V3MulAdd(O, D, L);
    }
    // Stored only when the world is queried, so slow turns add up against the last queried
    // direction instead of slipping under the threshold frame by frame.
    beam->prevDir = D;
    worldFrame = true;
  }

  // 2. The grid walk: targets, and blockers that shorten the beam.
  List targets;
  const uint32_t count = GatherRay(O, D, L, 0x68, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const coll::Shape s = coll::ShapeOf(coll::Candidate(i));
    if (!s.kind) continue;
    if (s.kind == OBJ_KIND_MOBY && ClassTarget(s.moby)) {
      // Targets are set aside untested because L is not final until all blockers have been seen;
      // hitting them now could reach one behind a blocker.
      targets.Add(s.moby);
      continue;
    }
    // Ties and shrubs are tested only on frames that also queried the world. Moby blockers are
    // tested on each trace, as they can move into a locked beam.
    if (!worldFrame && s.kind != OBJ_KIND_MOBY) continue;
    float t;
    VEC3 n;
    if (!TestBlocker(s, O, D, L, &t, &n)) continue;
    // Each hit lowers the limit for the next test, so the nearest blocker wins whatever the grid's
    // order: from L = 20, blockers at 14 and then 11 leave 11, while 11 first makes the one at 14
    // miss.
    L = t;
    endsOnSomething = endsOnSolid = true;
    beam->locked = 1;
    beam->hitMoby = solid = s.kind == OBJ_KIND_MOBY ? s.moby : nullptr;
    beam->hitNormal = endNormal = n;
    beam->lockDist = L;
    beam->hitPoint = V3MulAdd(O, D, L);
  }

  // 3. The targets.
  List hits;
  const float scale = block->impactMarkScale;
  if (pierce) {
    // Piercing takes targets in grid order, since each one within L is hit and none shortens the
    // beam. Survivors go into hits, which spares them the contact sphere below.
    for (int32_t i = 0; i < targets.n; ++i) {
      Moby* m = targets.m[i];
      float t;
      VEC3 n;
      if (!TestTarget(m, O, D, L, &t, &n)) continue;
      const VEC3 contact = V3MulAdd(O, D, t);
      const int32_t r = Hurt(m, VERUV_DAMAGE_PIERCE, true, contact, D, hero);
      if (block->impactMarks) LaserBeam_SpawnImpactSparks(beam, &contact, 1, scale, t);
      LaserBeam_HitEffects(beam, &contact, &n, block, ricochet, t);
      if (r == 3) {
        KillEffects(m);
        if (ricochet) LaserBeam_KillBurst(beam, &contact);
      } else {
        hits.Add(m);
      }
    }
  } else {
    // Each pass finds the nearest remaining target and hits it. A kill is removed and the search
    // repeats, so the beam can go through several in one frame. With contacts at 4.5 and 6.0 and L
    // = 6.5, killing the first lets the second be hit at once; if the second survives, it ends the
    // beam at 6.0.
    while (targets.n > 0) {
      int32_t nearest = -1;
      float limit = L, nearT = 0.0f;
      VEC3 nearN{};
      for (int32_t i = 0; i < targets.n; ++i) {
        float t;
        VEC3 n;
        if (!TestTarget(targets.m[i], O, D, limit, &t, &n)) continue;
        nearest = i;
        limit = nearT = t;
        nearN = n;
      }
      if (nearest < 0) break;
      Moby* m = targets.m[nearest];
      const VEC3 contact = V3MulAdd(O, D, nearT);
      if (Hurt(m, VERUV_DAMAGE_BEAM, false, contact, D, hero) != 3) {
        endsOnSomething = true;
        // A surviving target ends the beam but takes no burn mark and no lock. The lock fields
        // keep what steps 1 and 2 found, so a wall behind the target stays known.
        endsOnSolid = false;
        L = nearT;
        endNormal = nearN;
        solid = nullptr;
        hits.Add(m);
        break;
      }
      if (block->impactMarks) LaserBeam_SpawnImpactSparks(beam, &contact, 5, scale, nearT);
      const VEC3 back = V3Scale(D, -1.0f);
      LaserBeam_HitEffects(beam, &contact, &back, block, ricochet, nearT);
      if (ricochet) LaserBeam_KillBurst(beam, &contact);
      // The last entry fills the gap; order doesn't matter because each pass searches the whole
      // list.
      targets.m[nearest] = targets.m[--targets.n];
    }
  }
  beam->length = L;

  // 4. What the beam ends on.
  const VEC3 E = V3MulAdd(O, D, L);
  if (endsOnSomething) {
    beam->impactPulse += 1.25f;
    if (block->impactMarks) LaserBeam_SpawnImpactMark(beam, &E, &endNormal, scale, L);
    LaserBeam_HitEffects(beam, &E, &endNormal, block, ricochet, L);
  }
  if (endsOnSolid && block->burnMarks &&
      (!solid || ((solid->flags & MOBY_FLAG_ACTIVE) && !(solid->flags & kGone) &&
                  !(solid->type && solid->type->mobyClass && (solid->type->mobyClass->flags & 0x22))))) {
    // The mark is stretched from the old contact only if the beam was locked before this trace,
    // moved less than 3 units, and slid nearly along the surface: the part along the normal must
    // stay under 0.2 of the move. A move of (1, 0, 0.1) on a wall facing z passes, as 0.01 <
    // 0.0404; (1, 0, 0.3) fails, as 0.09 > 0.0436.
    const VEC3 d = V3Sub(E, oldHit);
    const float d2 = V3LenSq(d), dn = V3Dot(d, endNormal);
    const bool smear = hadPoint && d2 > kTinySq && d2 < 9.0f && dn * dn < 0.04f * d2;
    VeruvEvizez_SpawnBurnMark(block, V3MulAdd(E, endNormal, 0.1f), endNormal, smear ? &d : nullptr, solid);
  }

  // 5. The contact sphere at the muzzle.
  VEC3 C = O;
  if (PLAYER_IsFreeControl(hero)) {
    const VEC3 local{0.6f, 0.2f, 0.6f};
    MTX_TransformPoint(&C, PLAYER_GetLookMatrix(hero), &local);
  }
  Moby* near[kMaxSphere];
  const int32_t touching =
      COLL_GatherMobysTouchingSphere(near, kMaxSphere, &C, 0x169, 0x101, 0xAE3E, 1, block->contactRadius);
  for (int32_t i = 0; i < touching; ++i) {
    Moby* m = near[i];
    // Survivors of the main beam are skipped so that they don't take contact damage in the same
    // trace; the hits added here in turn keep the list complete.
    if (!Damageable(m) || hits.Has(m)) continue;
    const int32_t r = Hurt(m, VERUV_DAMAGE_CONTACT, pierce, C, D, hero);
    if (r == 3) {
      if (pierce) KillEffects(m);
    } else {
      hits.Add(m);
    }
  }

  // 6. The side rays of the widest beam.
  const float w = block->sideRayOffset;
  // An offset of 0 means the block has no side rays.
  if (w > 0.0f) {
    for (float s : {w, -w}) {
      const VEC3 Os = V3MulAdd(O, beam->frame.row[0], s);
      // hits also serves as this ray's work list, and first marks where its own finds begin. Has
      // is deliberately not asked, so a target can be hit by the main beam and again by each side
      // ray: three hits in one trace when all of them meet it.
      const int32_t first = hits.n;
      const uint32_t n = GatherRay(Os, D, L, 0x169, 0x101);
      for (uint32_t i = 0; i < n; ++i) {
        const GridHandle* h = coll::Candidate(i);
        if (h->kind != OBJ_KIND_MOBY) continue;
        Moby* m = static_cast<Moby*>(h->owner);
        float t;
        VEC3 nn;
        // L is the main beam's final length, so a side ray reaches no further than the beam does.
        if (!Damageable(m) || !TestTarget(m, Os, D, L, &t, &nn)) continue;
        hits.Add(m);
      }
      // Damage waits until the candidates have been walked, which keeps the hooks from running in
      // the middle of that walk.
      for (int32_t i = first; i < hits.n; ++i) {
        if (Hurt(hits.m[i], VERUV_DAMAGE_CONTACT, pierce, Os, D, hero) == 3 && pierce) KillEffects(hits.m[i]);
      }
    }
  }
}

// ---- Hit effects -------------------------------------------------------------------------------

void LaserBeam_HitEffects(LaserBeam* beam, const VEC3* point, const VEC3* normal, const LaserLevelParams* block,
                          bool ricochet, float) {
  if (block->hitEffect != -1) FX_SpawnEffectType2(block->hitEffect, point);
  if (!ricochet) return;
  const float r = Rand01Raw();
  // A ricochet segment appears for about half of the hits.
  if (!(0.5f > r * 0x1p-31f)) return;
  VEC3 a, b;
  VEC_MakeBasis(&a, &b, normal, &beam->frame.row[1], &beam->frame.row[0]);
  const float r1 = VeruvEvizez_ParkMillerStep(r), r2 = VeruvEvizez_ParkMillerStep(r1),
              r3 = VeruvEvizez_ParkMillerStep(r2);
  // The three factors are chained from the same draw. The direction spreads by -1 to 1 along a,
  // barely (-0.05 to 0.05) along b, and 0.3 to 1 along the normal, giving a flat fan that leaves
  // the surface. A scaled r1 of 0.75 gives h = 0.5.
  const float h = -1.0f + 2.0f * r1 * 0x1p-31f;
  const float m = -0.05f + 0.1f * r2 * 0x1p-31f;
  const float o = 0.3f + 0.7f * r3 * 0x1p-31f;
  VEC3 d = V3Add(V3Add(V3Scale(a, h), V3Scale(b, m)), V3Scale(*normal, o));
  const float l2 = V3LenSq(d);
  if (l2 < kTinySq) return;
  d = V3Scale(d, 1.0f / std::sqrt(l2));
  LaserFx_SpawnSegment(&s_BeamFx, point, &d);
}

void LaserBeam_KillBurst(LaserBeam* beam, const VEC3* point) {
  // The fraction is carried over to the next burst: 0.4 becomes 5.4, which spawns 5 segments and
  // leaves 0.4.
  beam->burstAcc += 5.0f;
  const float whole = std::floor(beam->burstAcc);
  beam->burstAcc -= whole;
  float r = Rand01Raw();
  for (int32_t i = 0; i < int32_t(whole); ++i) {
    VEC3 d;
    MATH_RandomVectorInCone(&d, &beam->frame.row[1], -0.05f + 0.1f * r * 0x1p-31f,
                            MATH_AngleFromRand(VeruvEvizez_ParkMillerStep(r)));
    LaserFx_SpawnSegment(&s_BeamFx, point, &d);
    // Two steps on, because the angle above already used the first one; a single step would reuse
    // that number as the next segment's spread.
    r = VeruvEvizez_ParkMillerStep(VeruvEvizez_ParkMillerStep(r));
  }
}

namespace {
LaserImpact* NewImpact(LaserBeam* beam) {
  int32_t got = 0;
  void* at = ACTOR_Alloc(&got, &beam->impactClass, 1);
  if (!at || got < 1) return nullptr;
  LaserImpact* e = static_cast<LaserImpact*>(at);
  e->age = 1.0f;
  // The rate is one over a life of 10 to 12 updates; a random value in the middle gives 1 / 11. A
  // failed allocation returned null above, and callers then simply spawn nothing.
  e->rate = 1.0f / (10.0f + 2.0f * float(std::rand() & 0x7FFFFFFF) * 0x1p-31f);
  return e;
}
}  // namespace

void LaserBeam_SpawnImpactSparks(LaserBeam* beam, const VEC3*, int32_t count, float scale, float distance) {
  const VEC3 D = beam->frame.row[2];
  // The copies share one matrix and differ in their random rate, so several of them fade at
  // different times. The place comes from distance along the beam, not from the point passed in.
  for (int32_t i = 0; i < count; ++i) {
    LaserImpact* e = NewImpact(beam);
    if (!e) return;
    VEC3 a, b;
    VEC_MakeBasisFromUp(&a, &b, &D, &beam->frame.row[1]);
    e->matrix.row[0] = V3Scale(a, scale);
    e->matrix.row[1] = V3Scale(b, scale);
    e->matrix.row[2] = V3Scale(D, scale);
    e->matrix.row[3] = V3MulAdd(beam->frame.row[3], D, distance);
  }
}

void LaserBeam_SpawnImpactMark(LaserBeam* beam, const VEC3*, const VEC3* normal, float scale, float distance) {
  LaserImpact* e = NewImpact(beam);
  if (!e) return;
  const VEC3 D = beam->frame.row[2];
  // The mark's forward row lies halfway between the beam and the inward normal. Head on, D (0, 0,
  // 1) and normal (0, 0, -1) give (0, 0, 1). If D equals the normal the difference is zero and D
  // itself is used.
  VEC3 f = V3Sub(D, *normal);
  const float l2 = V3LenSq(f);
  f = l2 < kTinySq ? D : V3Scale(f, 1.0f / std::sqrt(l2));
  VEC3 a, b;
  VEC_MakeBasisFromDir(&a, &b, &f);
  // The side and up rows shrink with the cosine of the angle of incidence: at scale 0.75 a head-on
  // hit keeps 0.75, and one at 45 degrees gets about 0.53.
  const float flat = -V3Dot(*normal, D) * scale;
  e->matrix.row[0] = V3Scale(a, flat);
  e->matrix.row[1] = V3Scale(b, flat);
  e->matrix.row[2] = V3Scale(f, scale);
  e->matrix.row[3] = V3MulAdd(beam->frame.row[3], D, distance);
}
