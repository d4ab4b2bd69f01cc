// The wrench's armor-set extras: per-frame flames, puffs, shards, links, sparkles and the Spitfire;
// the thrown wrench's puffs; the hit's flame, charged blast, ice and poison; the slam of every set
// with the crate-crusher's shake and push wave.
#include "MOBYS/Wrench/WrenchArmor.h"

#include <cmath>
#include <cstdlib>

#include "CORE/Player/armor.h"
#include "SHARED/maths.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/Player/WrenchShared.h"
#include "CORE/game_main.h"
#include "EFFECTS/HeroFx.h"
#include "EFFECTS/HeroGlow.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/MobyPoison.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/transient.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/collision_result.h"
#include "ENGINE/damage.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/CrystalGroundShard/CrystalGroundShard.h"
#include "MOBYS/ElectroshockWave/ElectroshockWave.h"
#include "MOBYS/GravityCrystal/GravityCrystal.h"
#include "MOBYS/MobyIce/MobyIce.h"
#include "MOBYS/Spitfire/Spitfire.h"
#include "MOBYS/TripleWaveBeacon/TripleWaveBeacon.h"
#include "MOBYS/Wrench/Wrench.h"
#include "MOBYS/ZuvevuZodezi/ZuvevuZodezi.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

constexpr int32_t kCrateCrusher = 24;
// The wide mask is the probe mask with bit 0x10 added (0x828 | 0x10 = 0x838), and the flight mask
// is the probe mask without bit 0x800.
constexpr uint16_t kProbeMask = 0x828, kWideProbeMask = 0x838, kFlightMask = 0x28;
// The lift and the length work as a pair: a point raised by 0.3 and probed 0.6 down finds floors
// from 0.3 above to 0.3 below where it began.
constexpr float kProbeLength = 0.6f, kProbeLift = 0.3f, kFloorClearance = 0.1f, kSegmentLift = 0.5f;
constexpr float kLineLength = 50.0f;
constexpr uint16_t kLinePolyMask = 10;
constexpr float kShardRadius = 0.2f, kHeroSideLift = 4.2f;
constexpr float kSlamReach = 2.2f, kSlamLift = 0.2f;
// The ring step is a quarter of pi, so eight steps close a full turn.
constexpr float kRingRadius = 0.75f, kRingStep = 0.78539819f, kShardLean = -1.2f;
constexpr float kGroundBackOff = 0.02f;
constexpr float kSlamDamageRadius = 0.5f, kChargedRadius = 2.0f;
constexpr float kPoisonStrength = 180.0f;
constexpr float kSparkleRadius = 0.2f;
constexpr int8_t kArcInterval = 10;
constexpr FX_ArcDesc kArc = {2.0f, 5.0f, 0.01f, 0.01f};
constexpr int32_t kFlameSprites[2] = {int32_t(0xFF4080FF), int32_t(0xFFFFFFFF)};
constexpr float kZeroMove = 0.0005f;

GDE_Sound* s_flameLoop = nullptr;
GDE_Sound* s_slamSound = nullptr;

WrenchPrivate* Priv(Moby* m) { return static_cast<WrenchPrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return WEAPON_Row(m->matrix, 3); }
// A null player counts as set 0, which sends the frame, flight and hit extras to their do-nothing
// path.
int32_t FullSet(const Player* p) { return p ? p->armorCombo : 0; }
// Without a hero moby the time is 0, which lies outside each hit window and before the 0.4 of the
// once-per-swing effects, so none of them starts.
float HeroAnimTime(const Player* p) { return p->heroMoby ? MOBY_GetAnimTime(p->heroMoby) : 0.0f; }
bool OwnsCrusher(const Player* p) { return WEAPON_IsOwned(kCrateCrusher, p->playerSlot) != 0; }
// A moby without a mixer has no pose to read a joint from, so its own position stands in.
VEC3 Joint(const Moby* m, int32_t joint) {
  VEC3 out;
  if (m->mixer)
    MOBY_GetJointWorldPos(m, &out, joint);
  else
    out = Pos(m);
  return out;
}

void Services_Particle(int32_t kind, const VEC3* position, const VEC3* velocity, uint32_t colour, int32_t blend,
                       int32_t textureSlot, int32_t spare, uint8_t nearLayers, int16_t depthBias, float size,
                       float gravity, float life, float fade, float spin, float sizeStep, float damping, float delay) {
  FX_SpawnParticle(kind, position, velocity, colour, blend, textureSlot, spare, nearLayers, depthBias, size, gravity,
                   life, fade, spin, sizeStep, damping, delay);
}
void Services_Sound(Moby* at, int32_t which, SND_Positional** handle) {
  // The ranges are tested from the highest base down, because a number of 300 also passes the
  // tests for 200 and 100. So 4 is shared sound 4, 101 is armor sound 1, 200 the slam and 300 the
  // loop. A new range must keep this order.
  GDE_Sound* s = which >= WRENCH_FLAME_LOOP    ? s_flameLoop
                 : which >= WRENCH_SLAM_SOUND  ? s_slamSound
                 : which >= WRENCH_ARMOR_SOUND ? ARMOR_GetSound(which - WRENCH_ARMOR_SOUND)
                                               : WEAPON_GetSharedSound(which);
  // A sound that did not resolve is skipped, as its volume, distances and pitch are read from the
  // record itself.
  if (s) MOBY_PlaySound(at, s, handle, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
}

// Both ends of each window are exclusive. In thirtieths of a second they are 17 to 22 for state 9,
// 9 to 14 for state 10 and 12 to 16 for state 11, so a time of exactly 0.3 in state 10 is still
// outside.
bool InHitWindow(int32_t state, float t) {
  switch (state) {
    case 9: return t > 0.5666667f && t < 0.7333333f;
    case 10: return t > 0.3f && t < 0.4666667f;
    case 11: return t > 0.4f && t < 0.5333334f;
    default: return false;
  }
}

// A floor within the probe below the point: the floor's height and the moby it belongs to.
bool Floor(const VEC3& at, uint16_t mask, float* floorY, Moby** floorMoby) {
  // On a miss the function returns before either output is written, so callers must not read them
  // after false. A floor that is no moby gives a null moby, which callers pass on as "no
  // platform".
  float drop = 0.0f;
  CollisionResult r{};
  if (!COLL_FloorQuery(&drop, &r, &at, mask, 0, kProbeLength)) return false;
  *floorY = at.y - drop;
  *floorMoby = r.kind == OBJ_KIND_MOBY ? static_cast<Moby*>(r.object) : nullptr;
  return true;
}

// Nothing of the world between the two points, both lifted.
bool Clear(const VEC3& a, const VEC3& b) {
  // The lift matters because callers pass points already sunk 0.1 below the floor: raised by 0.5,
  // that end lies 0.4 above it. Unlifted, the segment would start under the ground and could be
  // stopped by the floor itself.
  GeomSegment s;
  s.start = VEC3{a.x, a.y + kSegmentLift, a.z};
  s.end = VEC3{b.x, b.y + kSegmentLift, b.z};
  s.delta = V3Sub(s.end, s.start);
  float t = 0.0f;
  return COL_SegmentVsWorld(&s, &t) == -1;
}

// The line down the hero's up axis from the point: the hit point and record.
bool LineDown(const Player* p, const VEC3& from, uint16_t mask, VEC3* hit, CollisionResult* r) {
  // Down is taken from the hero's matrix and not from world y, so the line follows a tilted hero.
  // The hit point is left unwritten when nothing lies within 50 units.
  const VEC3 down = V3Scale(WEAPON_Row(p->matrix, 1), -1.0f);
  float distance = 0.0f;
  if (!COLL_LosQuery(&distance, r, &from, &down, mask, 0, kLinePolyMask, kLineLength)) return false;
  *hit = V3MulAdd(from, down, distance);
  return true;
}

// World, tie and shrub pass at once. A moby passes only with a type of kind 4, 5 or 6; one without
// an object or a type is refused.
bool AcceptedGround(const CollisionResult& r) {
  if (r.kind == OBJ_KIND_WORLD || r.kind == OBJ_KIND_TIE || r.kind == OBJ_KIND_SHRUB) return true;
  if (r.kind != OBJ_KIND_MOBY || !r.object) return false;
  const Moby* m = static_cast<const Moby*>(r.object);
  return m->type && (m->type->kind == 4 || m->type->kind == 5 || m->type->kind == 6);
}

Moby* GroundMoby(const CollisionResult& r) { return r.kind == OBJ_KIND_MOBY ? static_cast<Moby*>(r.object) : nullptr; }

void FlameSparks(Moby* wrench, Player* p) {
  WrenchPrivate* w = Priv(wrench);
  const VEC3 x = WEAPON_Row(wrench->matrix, 0), y = WEAPON_Row(wrench->matrix, 1);
  VEC3 at = V3Add(V3Add(Pos(wrench), V3Scale(x, 0.4f)), V3Scale(y, -0.15f));
  // The sign picks one of two sides at random, and the arc below uses the same sign, so it points
  // away on the side where the spark sits. Together with the -0.15 before it, the offset along y
  // is 0.05 or -0.35.
  const float s = (std::rand() & 1) ? 1.0f : -1.0f;
  at = V3Add(at, V3Scale(y, 0.2f * s));
  at = V3Add(at, V3Scale(x, WEAPON_Uniform(-0.15f, 0.15f)));
  // The countdown falls before it is tested, so a wrench starting at 0 makes an arc on its first
  // call and then on each tenth call.
  if (--w->arcCountdown <= 0) {
    w->arcCountdown = kArcInterval;
    const VEC3 along = V3Scale(y, s);
    Wrench_Armor.arcSprites(&at, &along, &kArc, kFlameSprites);
  }
  const VEC3 rise{0.0f, 0.05f, 0.0f}, still{0.0f, 0.0f, 0.0f};
  Wrench_Armor.particle(0, &at, &rise, 0xFF4080FFu, 1, 23, 1, 0, 0, 0.15f, 0.0f, 15.0003f, 7.50015f, -0.1f, -0.02f,
                        1.0f, 0.0f);
  const int32_t st = p->state;
  const bool swinging = st == 9 || st == 10 || st == 11 || st == 17 || st == 18 || st == 36;
  // In the listed states this pair appears on each call, otherwise on about one call in five. Both
  // share k, so they get the same life of about 15 to 26 frames.
  if (swinging || std::rand() % 5 == 0) {
    const float k = float(std::rand() % 12);
    Wrench_Armor.particle(2, &at, &rise, 0xFF808080u, 3, 0, 1, 0, 0, 0.15f, 0.0f, 15.0003f + k, 10.0002f, -0.1f, 0.005f,
                          1.0f, 0.0f);
    // The jitter changes the shared point, so the last particle of the function moves with it
    // whenever this branch runs.
    at = V3Add(at, VEC3{WEAPON_Uniform(-0.05f, 0.05f), WEAPON_Uniform(-0.05f, 0.05f), WEAPON_Uniform(-0.05f, 0.05f)});
    Wrench_Armor.particle(1, &at, &rise, 0x80808080u, 1, 0, 1, 0, 0, 0.1f, 0.0f, 15.0003f + k, 10.0002f, 0.05f, 0.005f,
                          1.0f, 0.0f);
  }
  Wrench_Armor.particle(0, &at, &still, 0xFF60A0FFu, 1, 37, 1, 0, 0, 0.1f, 0.0f, 4.00008f, 2.00004f, -0.01f, -0.01f,
                        1.0f, 0.0f);
}

void GroundPuffs(Moby* wrench, Player* p) {
  if (InHitWindow(p->state, HeroAnimTime(p))) {
    const VEC3 at = Joint(wrench, 8);
    Wrench_Armor.groundPuff(&at, 1);
  }
}

// A row of shards along the ground points, from the hero's right to left, each later by two frames.
void SwingShards(Player* p) {
  const VEC3 hero = WEAPON_Row(p->matrix, 3);
  // The index runs backwards through the points while the delay runs forwards: point 7 gets delay
  // 0, point 6 gets 2, and point 0 gets 14. Reordering the table would change the sweep.
  for (int32_t i = 0; i < 8; ++i) {
    // Each point moves by exactly 0.2 in a random direction, in hero space, so the row does not
    // look ruled.
    const float a = WEAPON_Uniform(-3.1415927f, 3.1415927f);
    VEC3 local = Wrench_GroundPoints[7 - i];
    local.x += std::cos(a) * kShardRadius;
    local.z += std::sin(a) * kShardRadius;
    VEC3 at;
    MTX_TransformPoint(&at, &p->matrix, &local);
    at.y += kProbeLift;
    float floorY;
    Moby* floor;
    // A point without floor is dropped alone; the others keep their own delays, leaving a gap in
    // the row.
    if (!Floor(at, kProbeMask, &floorY, &floor)) continue;
    const VEC3 d = V3Scale(WEAPON_UnitOrSelf(V3Sub(V3Add(hero, VEC3{0.0f, kHeroSideLift, 0.0f}), at)), -1.0f);
    at.y = floorY - kFloorClearance;
    // The sight test back to the hero keeps shards from rising behind a wall.
    if (!Clear(at, hero)) continue;
    Wrench_Armor.groundShard(p, &at, &d, floor, uint32_t(2 * i), 30.0f, 0.3f);
  }
}

void Sparkle(Moby* wrench) {
  wrench->unk70 += 1.0f;
  // The counter grows by whole steps, and n * 100 is a multiple of 16 only when n is a multiple of
  // 4. So 3 gives 300, with 12 left over, and returns, while 4 gives 400 and sparkles: one sparkle
  // every fourth call.
  if (int32_t(wrench->unk70 * 100.0f) & 15) return;
  const VEC3 at = V3Add(Joint(wrench, 7), V3Scale(FX_RandomUnit(), kSparkleRadius));
  const VEC3 still{0.0f, 0.0f, 0.0f};
  Wrench_Armor.particle(0, &at, &still, 0xFFF8EEC7u, 1, 39, 0, 1, 0, 0.02f + 0.08f * WEAPON_Rand01(), 0.0003f, 30.0f,
                        30.0f, -0.02f + 0.04f * WEAPON_Rand01(), 0.0f, 1.0f, 0.0f);
}

// Asking has a side effect: a true answer marks the swing as used, so the caller must act on it at
// once and ask once per frame. The flag is not cleared here; until it is, later frames of the
// swing get false.
bool SwingEffectDue(WrenchPrivate* w, Player* p) {
  if (w->swingFxDone || p->state != 11 || HeroAnimTime(p) < 0.4f) return false;
  w->swingFxDone = 1;
  return true;
}

// A first damage answer of 0 means no flame, even on a moby that could burn.
void Ignite(Moby* victim, int32_t result, uint32_t entry) {
  if (result != 0 && MobyFlame_CanIgnite(victim)) Wrench_Armor.flame(victim, entry, 0, nullptr, 0.0f);
}

void Charged(Moby* wrench, Player* p, Moby* victim, const VEC3* point, int32_t result) {
  // Nothing is spent or struck before the charge is full; the reset further down then makes one
  // hit use up the whole charge.
  if (!Wrench_Armor.chargeFull()) return;
  VEC4 aim;
  MOBY_GetAimPoint4(victim, &aim, 0, 0);
  aim.w = 1.0f;
  if (const DamageEntry* e = DAMAGE_GetEntry(246); e && victim->type && victim->type->damage) {
    // In the half-over-area mode the direct strike carries half the entry's amount. A missing
    // entry or a victim without a damage handler skips only this strike; the blast, flame and
    // reset still follow.
    const float amount = e->mode == DAMAGE_HALF_OVER_AREA ? e->amount * 0.5f : e->amount;
    victim->type->damage(victim, e->kind, e->grade, &aim, nullptr, wrench, amount);
  }
  // The blast is centred on the contact point, while the effect below appears at the victim's aim
  // point.
  DAMAGE_ApplyInSphere(point, 247, wrench, p, 0, 0x129, 0x101, 54, kChargedRadius);
  Ignite(victim, result, 248);
  Wrench_Armor.chargeReset();
  const VEC3 at{aim.x, aim.y, aim.z};
  Wrench_Armor.effect(13, &at);
  Wrench_Armor.sound(wrench, 4, nullptr);
}

// The slam of the set at P; false when the set leaves the slam to be tried again.
bool SlamEffect(Moby* wrench, Player* p, int32_t set, const VEC3& P) {
  const VEC3 up = WEAPON_Row(p->matrix, 1), forward = WEAPON_Row(p->matrix, 2);
  switch (set) {
    case 1:
      Wrench_Armor.effect(7, &P);
      Wrench_Armor.sound(wrench, 3, nullptr);
      DAMAGE_ApplyInSphere(&P, 241, p->heroMoby, p, 1, 0x129, 0x101, 54, kSlamDamageRadius);
      return true;
    case 2:
    case 10: {
      VEC3 hit;
      CollisionResult r{};
      // A miss or unaccepted ground returns true, so the slam counts as done although nothing was
      // made. The check comes before the puffs, so those are withheld too. Set 10 probes with the
      // wider mask.
      if (!LineDown(p, P, set == 2 ? kProbeMask : kWideProbeMask, &hit, &r) || !AcceptedGround(r)) return true;
      const VEC3 joint = Joint(wrench, 8);
      for (int32_t i = 0; i < 10; ++i) Wrench_Armor.groundPuff(&joint, 1);
      // The point is moved 0.02 back along the hero's up axis, so that what is placed there does
      // not lie exactly in the surface.
      const VEC3 at = V3MulAdd(hit, up, kGroundBackOff);
      if (set == 2)
        Wrench_Armor.effect(28, &P);
      else
        ZuvevuZodezi_Spawn(&at, &r, GroundMoby(r));
      Wrench_Armor.groundFx(&at, &r.normal, 1);
      Wrench_Armor.sound(wrench, WRENCH_ARMOR_SOUND + 0, nullptr);
      return true;
    }
    case 3: {
      for (int32_t i = 0; i < 8; ++i) {
        float a = float(i) * kRingStep;
        // The angle is brought back into the range from -pi to pi: step 5 is 225 degrees and
        // becomes -135. Step 4 is pi itself and stays.
        if (a > 3.1415927f) a -= 6.2831855f;
        VEC3 dir;
        VEC_RotateAroundAxis(&dir, &forward, &up, std::sin(a), std::cos(a));
        VEC3 at = V3Add(V3MulAdd(P, dir, kRingRadius), V3Scale(up, kProbeLift));
        float floorY;
        Moby* floor;
        // Each of the eight places is judged alone, so a ledge or wall leaves a partial ring.
        // Unlike the swing row, all these shards get delay 0.
        if (!Floor(at, kProbeMask, &floorY, &floor)) continue;
        const VEC3 lean = V3Scale(WEAPON_UnitOrSelf(V3MulAdd(dir, up, kShardLean)), -1.0f);
        at.y = floorY - kFloorClearance;
        if (!Clear(at, P)) continue;
        Wrench_Armor.groundShard(p, &at, &lean, floor, 0, 0.0f, 0.0f);
      }
      Wrench_Armor.sound(wrench, WRENCH_ARMOR_SOUND + 1, nullptr);
      return true;
    }
    case 4: ElectroshockWave_Spawn(&P, &forward, 0, 0); return true;
    case 9:
    case 11: {
      float floorY;
      Moby* floor;
      // The probe starts at the slam point without a further lift. With an upright hero that point
      // is 0.2 above his position, so a floor more than 0.4 below it is not found and the slam
      // ends with nothing made.
      if (!Floor(P, set == 9 ? kWideProbeMask : kProbeMask, &floorY, &floor)) return true;
      VEC3 at = P;
      if (set == 9) {
        at.y = floorY - kFloorClearance;
        Wrench_Armor.gravityCrystal(p, &at, floor);
      } else {
        at.y = floorY;
        Wrench_Armor.effect(31, &at);
        TripleWaveBeacon_Spawn(p, &at, floor);
      }
      return true;
    }
    case 12: {
      // This must come before any spawn, or the first crystals made would themselves block the
      // slam. It is the one path that returns false, which makes the caller try again on a later
      // call.
      if (MobyIce_AnyCrystal()) return false;
      const VEC3 hero = WEAPON_Row(p->matrix, 3);
      for (const VEC3& local : Wrench_GroundPoints) {
        VEC3 at;
        MTX_TransformPoint(&at, &p->matrix, &local);
        at.y += kProbeLift;
        float floorY;
        Moby* floor;
        if (!Floor(at, kProbeMask, &floorY, &floor)) continue;
        at.y = floorY - kFloorClearance;
        if (!Clear(at, hero)) continue;
        const float a = WEAPON_Uniform(-3.1415927f, 3.1415927f);
        const float c = std::cos(a), s = std::sin(a);
        MATRIX4 m{};
        // A random turn about world y with the crystal kept upright, whatever the tilt of the
        // hero. The position goes in the last row, as in the other matrices here.
        m.row[0] = VEC4{c, 0.0f, -s, 0.0f};
        m.row[1] = VEC4{0.0f, 1.0f, 0.0f, 0.0f};
        m.row[2] = VEC4{s, 0.0f, c, 0.0f};
        m.row[3] = VEC4{at.x, at.y, at.z, 1.0f};
        MobyIce_SpawnCrystal(p, &m, floor, 0.4f + 0.1f * WEAPON_Rand01());
      }
      Wrench_Armor.sound(wrench, WRENCH_ARMOR_SOUND + 1, nullptr);
      return true;
    }
    // Sets without a slam of their own land here, 0, 5, 6, 7, 8 and 13 among them. The
    // crate-crusher swaps the effect and adds a sound; the impact sound plays either way.
    default:
      if (OwnsCrusher(p)) {
        Wrench_Armor.effect(16, &P);
        Wrench_Armor.sound(wrench, 1, nullptr);
      } else {
        Wrench_Armor.effect(15, &P);
      }
      WrenchShared_PlayImpactSound(wrench);
      return true;
  }
}

}  // namespace

// Entries i and 7 - i mirror each other across the hero's forward axis. The swing row relies on
// the order for its delays, while the ice slam uses the points in any order.
const VEC3 Wrench_GroundPoints[8] = {{-1.481f, 0.0f, 1.28f}, {-1.126f, 0.0f, 1.751f}, {-0.728f, 0.0f, 2.12f},
                                     {-0.279f, 0.0f, 2.402f}, {0.279f, 0.0f, 2.402f},  {0.728f, 0.0f, 2.12f},
                                     {1.126f, 0.0f, 1.751f},  {1.481f, 0.0f, 1.28f}};

// The entries are matched to the fields by position. Some neighbours in kind share a signature,
// such as linksUpdate and chargeReset, so swapping them would still compile.
const WrenchArmorOps Wrench_ArmorServices = {
    HeroGroundFx_Puff,  WrenchGroundFx_Spawn, WrenchLinks_Start,     WrenchLinks_Update, WrenchLinks_IsActive,
    ChargeFx_IsFull,    ChargeFx_Reset,       FX_SpawnEffect,        Services_Particle,  FX_SpawnArcSprites,
    MobyFlame_StartPreset, MobyPoison_Start,  Services_Sound,        CAM_ShakeFromPoint,
    CrystalGroundShard_Spawn, GravityCrystal_Spawn};
// The extras call through this writable copy, which the tests swap for recorders and then restore
// from the constant record.
WrenchArmorOps Wrench_Armor = Wrench_ArmorServices;

// Until this has run both pointers are null, and requests for the flame loop or the slam sound are
// silently dropped.
void Wrench_ArmorTypeLoad() {
  s_flameLoop = LOADER_FixupSound(MOBYFLAME_SOUND);
  s_slamSound = LOADER_FixupSound(0xA71E0E8B);
}

void Wrench_ArmorFrameEffect(Moby* wrench, Player* p) {
  WrenchPrivate* w = Priv(wrench);
  const int32_t set = FullSet(p);
  switch (set) {
    case 1:
    case 13:
      // The stored handle is the guard: the loop is requested only while it is null, not anew on
      // each frame.
      if (!w->flameSound) Wrench_Armor.sound(wrench, WRENCH_FLAME_LOOP, &w->flameSound);
      // Sparks pause only when both hold, free control and an idle wrench; the loop sound above
      // does not depend on either.
      if (!PLAYER_IsFreeControl(p) || wrench->unk46 != WRENCH_IDLE) FlameSparks(wrench, p);
      if (set == 13) GroundPuffs(wrench, p);
      break;
    case 2: GroundPuffs(wrench, p); break;
    case 3:
      if (SwingEffectDue(w, p)) SwingShards(p);
      break;
    case 4:
      // Links start only for a wrench in the draw list, but the update runs on each frame of this
      // set, whether or not they were started.
      if (!Wrench_Armor.linksActive() && (wrench->flags & MOBY_FLAG_LISTED)) Wrench_Armor.linksStart(wrench);
      Wrench_Armor.linksUpdate();
      break;
    case 6:
    case 12: Sparkle(wrench); break;
    case 8:
      if (SwingEffectDue(w, p)) {
        const VEC3 j = Joint(wrench, 2);
        const VEC4 at{j.x, j.y, j.z, 1.0f};
        // The shot takes its direction from the look matrix, not from the body matrix that the
        // slam uses.
        const VEC3 forward = WEAPON_Row(*PLAYER_GetLookMatrix(p), 2);
        Spitfire_Spawn(wrench, &at, &forward, 251, 0.4f, 30.0f);
      }
      break;
    default: break;
  }
}

void Wrench_ArmorFlightEffect(Moby* wrench, Player* p) {
  // Of frames 6 to 11, only 6 and 9 pass.
  if (FullSet(p) != 2 || GAME_FrameCounter % 3 != 0) return;
  const VEC3 at = Pos(wrench);
  Wrench_Armor.groundPuff(&at, 1);
  // Starting 0.3 up the hero's axis keeps the line from beginning in or under the ground when the
  // wrench flies low.
  const VEC3 from = V3MulAdd(at, WEAPON_Row(p->matrix, 1), 0.3f);
  VEC3 hit;
  CollisionResult r{};
  if (LineDown(p, from, kFlightMask, &hit, &r)) Wrench_Armor.groundFx(&hit, &r.normal, 0);
}

void Wrench_ArmorHitEffect(Moby* wrench, Player* p, Moby* victim, const VEC3* point, const VEC4*, int32_t result) {
  switch (FullSet(p)) {
    case 1: Ignite(victim, result, 240); break;
    case 5: Charged(wrench, p, victim, point, result); break;
    case 6: MobyIce_Spawn(p, victim); break;
    case 13:
      // The flame depends on the damage answer, but the poison below is requested whatever the
      // answer was.
      Ignite(victim, result, 257);
      Wrench_Armor.poison(p, victim, 258, 0, kPoisonStrength);
      break;
    default: break;
  }
}

void Wrench_Slam(Moby* wrench, Player* p) {
  WrenchPrivate* w = Priv(wrench);
  // This part has its own per-wrench flag and comes before the shared done check, so repeated
  // calls during one slam shake and sound once, even while the ice slam is still waiting.
  if (OwnsCrusher(p) && !w->slamStarted) {
    w->pushFrames = 8;
    const VEC3 at = Pos(wrench);
    Wrench_Armor.shake(&at, 25.0f, 144.0f, 0.0f, 25.0f, 25.0f);
    Wrench_Armor.sound(wrench, WRENCH_SLAM_SOUND, nullptr);
    w->slamStarted = 1;
  }
  if (Wrench_SlamDone) return;
  const VEC3 hero = WEAPON_Row(p->matrix, 3);
  // For an upright hero at the origin facing +z this is (0, 0.2, 2.2).
  const VEC3 P = V3Add(V3MulAdd(hero, WEAPON_Row(p->matrix, 2), kSlamReach), V3Scale(WEAPON_Row(p->matrix, 1), kSlamLift));
  const int32_t set = FullSet(p);
  // A failed probe is not retried; the ice slam waits while a crystal stands.
  if (set != 12) Wrench_SlamDone = 1;
  // Set 12 is marked done only after its effect reports success; the other sets were marked before
  // the effect ran.
  if (SlamEffect(wrench, p, set, P) && set == 12) Wrench_SlamDone = 1;
}

void Wrench_PushWave(Moby* wrench, const VEC3* centre, float fraction) {
  // The fraction runs the radius from 1 to 10: 1/8 gives 2.125 and 3/8 gives 4.375.
  const float radius = 1.0f + 9.0f * fraction;
  // At most 32 mobys are handled per call; the limit passed to the query must match this array.
  Moby* found[32];
  const int32_t n = COLL_GatherMobysTouchingSphere(found, 32, centre, 0x129, 0x101, 48, 1, radius);
  for (int32_t i = 0; i < n; ++i) {
    Moby* m = found[i];
    if (!m->type || !m->type->damage) continue;
    VEC3 d = V3Sub(*centre, Pos(m));
    const float length = std::sqrt(V3LenSq(d));
    // A moby practically at the centre keeps its tiny vector, which avoids dividing by nearly
    // zero. The direction runs from the moby to the centre.
    if (length > kZeroMove) d = V3Scale(d, 1.0f / length);
    const VEC4 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14], 1.0f};
    const VEC4 direction{d.x, d.y, d.z, 0.0f};
    // The amount is 0, so the handler receives a strike without damage points. Nothing remembers
    // earlier calls, so a moby is struck again on each frame the sphere touches it.
    m->type->damage(m, 0, 2, &at, &direction, wrench, 0.0f);
  }
}
