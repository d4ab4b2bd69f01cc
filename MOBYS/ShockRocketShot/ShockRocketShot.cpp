/*
 * Flies one rocket from launch to end. Spawn fills in a shot that Init has reset, and Update then
 * runs it frame by frame: count down, steer, sweep the path ahead, burst on a hit, reach for
 * nearby enemies and draw the trail. Arc strikes from the direct hit, the burst and the proximity
 * search all go through StrikeFrom and share the shot's three arc slots. Destroy gives back the
 * slots and the carried ball. TypeLoad prepares the texture keys and the sound that drawing and
 * bursting use.
 */
#include "MOBYS/ShockRocketShot/ShockRocketShot.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "CORE/Player/player.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/draw.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/light.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sort.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/ElectroBall/ElectroBall.h"
#include "MOBYS/electricXplo/electricXplo.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/rotation.h"

namespace {

constexpr float kPi = 3.1415927f, kHalfPi = 1.5707964f;
// Life and linger are in frames and speed in units a frame.
constexpr float kLife = 60.0f, kLinger = 15.0f, kSpeed = 0.8f;
constexpr float kBurstRadius = 3.0f;
constexpr int32_t kBurstMax = 3, kProximityMax = 3, kChainMax = 2;
constexpr uint16_t kGatherMask = 0x169, kGatherValue = 0x101;
constexpr uint32_t kEnemies = 0x2, kBurstKinds = 0xAE3E;
constexpr uint16_t kLineMask = 0x28;
// First damage entries of three adjacent blocks of eight, one entry a level: 85 to 92, 93 to 100,
// 101 to 108. A level above 7 would run into the next block; 85 + 8 is already the level 0 direct
// hit.
constexpr int32_t kStrikeEntry = 85, kHitEntry = 93, kBallEntry = 101;
constexpr float kBallLife = 90.0f, kBallArcs = 2.0f, kBallStrike = 3.0f;
constexpr uint32_t kLightColour = 0xFFFFC080u;
constexpr float kLightRadius = 10.0f;
// Room for two quads of six vertices at 24 bytes each: 2 * 6 * 24 = 288.
constexpr uint32_t kTrailBytes = 288;
constexpr uint32_t kTextureField = 0x07FF0000u;
constexpr float kZeroSq = 2.3841858e-7f;
constexpr uint32_t kHiddenFlag = MOBY_FLAG_HIDDEN;
constexpr uint32_t kDyingExempt = 0x2;  // class flag: a dying moby of such a class may still be struck

// The tail colour repeats the head's low 24 bits with a top byte of 0.
struct TrailQuad {
  float halfWidth, length;
  uint32_t head, tail;
};
constexpr TrailQuad kQuads[2] = {{0.7f, 3.0f, 0xFFFF8080u, 0x00FF8080u}, {0.2f, 2.5f, 0xFFFFFFFFu, 0x00FFFFFFu}};
// One key a quad. TypeLoad replaces bits 16 to 26 with the texture slot and keeps the rest.
uint32_t s_keys[2] = {0x580434E1u, 0x80043061u};
GDE_Sound* s_burstSound;

ShockRocketShotPrivate* Priv(Moby* m) { return static_cast<ShockRocketShotPrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
// Points into the live matrix, so it follows the shot as it moves, whereas Pos takes a copy.
const VEC3* PosPtr(const Moby* m) { return reinterpret_cast<const VEC3*>(&m->matrix.row[3]); }
// Brings an angle into -pi to pi: 3.5 becomes 3.5 - 6.283 = -2.783.
float Wrap(float a) {
  while (a > kPi) a -= 2.0f * kPi;
  while (a < -kPi) a += 2.0f * kPi;
  return a;
}
bool Dying(const Moby* m) { return (m->flags & MOBY_FLAG_DYING) != 0; }
bool HasHook(const Moby* m) { return m && m->type && m->type->damage; }
int32_t Level(const ShockRocketShotPrivate* s) { return std::min<int32_t>(s->level, 7); }

void Burst(Moby* shot) {
  const VEC3 at = Pos(shot);
  if (s_burstSound) SND_PlayAt(s_burstSound, &at, nullptr, 0.0f);
  electricXplo_Spawn(nullptr, &at);
}

// max must not exceed the size of found, which is the larger of the two limits. Kills are not
// reported back.
void StrikeAll(Moby* shot, const VEC3* centre, int32_t max, uint32_t kinds, float radius) {
  Moby* found[kBurstMax > kProximityMax ? kBurstMax : kProximityMax];
  const int32_t n = COLL_GatherMobysTouchingSphere(found, max, centre, kGatherMask, kGatherValue, kinds, 1, radius);
  for (int32_t i = 0; i < n; ++i)
    if (HasHook(found[i])) ShockRocketShot_Strike(shot, found[i]);
}

// True means that this strike killed m. False covers a moby that survived as well as one that was
// refused, and Update relies on that: in both cases the direct hit still deals its own damage.
bool StrikeFrom(Moby* shot, Moby* m, const VEC3* start) {
  if (!HasHook(m) || m->type->name == ELECTRO_BALL_UNTOUCHABLE_SIG) return false;
  const bool exempt = m->type->mobyClass && (m->type->mobyClass->flags & kDyingExempt);
  // A moby that an arc already holds is refused; otherwise the proximity search would strike the
  // same enemy again every frame.
  if ((Dying(m) && !exempt) || ElectroBall_IsTargeted(m)) return false;
  ShockRocketShotPrivate* s = Priv(shot);
  // A handle whose slot no longer exists counts as free, so the limit is three arcs at a time, not
  // three in a flight.
  int32_t i = 0;
  while (i < SHOCK_ROCKET_SHOT_ARCS && ElectroBall_GetSlot(s->arcs[i])) ++i;
  if (i == SHOCK_ROCKET_SHOT_ARCS) return false;
  s->arcs[i] = ElectroBall_AddSlot(start, m);
  const int32_t level = Level(s);
  if (s->ballMod && m->type->kind == MOBY_KIND_ENEMY)
    ElectroBall_SpawnAtMoby(m, kBallEntry + level, s->owner, kBallLife, kBallArcs, kBallStrike);
  const int32_t result = WEAPON_DamageVictim(m, kStrikeEntry + level, &shot->matrix.row[3], &shot->matrix.row[2], shot,
                                             s->owner, SHOCK_ROCKET_WEAPON, nullptr);
  // From level 3 the arc jumps on to one more enemy near its end.
  if (ElectroBallSlot* arc = level >= 3 ? ElectroBall_GetSlot(s->arcs[i]) : nullptr) {
    // Two candidates, because the search round the arc's end can find the struck moby itself and
    // one place must remain for another.
    Moby* found[kChainMax];
    const int32_t n = COLL_GatherMobysTouchingSphere(found, kChainMax, &arc->endPoint, kGatherMask, kGatherValue,
                                                     kEnemies, 1, ShockRocketShot_ProximityRadius(level));
    const Moby* heroMoby = s->owner ? s->owner->heroMoby : nullptr;
    // The first candidate that passes ends the search, even if StrikeFrom then refuses it. Each
    // further jump needs another free slot, so the recursion cannot go deeper than the three arcs.
    for (int32_t k = 0; k < n; ++k) {
      if (found[k] == m || found[k] == heroMoby || !HasHook(found[k])) continue;
      StrikeFrom(shot, found[k], &arc->endPoint);
      break;
    }
  }
  // The result of m alone; a kill further down the chain does not count.
  return result == MOBY_DAMAGE_KILLED;
}

void DrawTrail(Moby* shot) {
  // Without room the trail is skipped for the frame, and its scroll stands still too.
  if (DRAW_DataRemaining() < kTrailBytes) return;
  auto* v = static_cast<DRAW_Vertex8*>(DRAW_ReserveVertices(12, 8));
  if (!v) return;
  ShockRocketShotPrivate* s = Priv(shot);
  const VEC3 forward = WEAPON_UnitOrSelf(WEAPON_Row(shot->matrix, 2));
  // Perpendicular to both the flight and the camera's row 2, so the flat quads turn their width to
  // the viewer. When the two are nearly parallel the product vanishes, and the shot's own row 1
  // stands in.
  VEC3 side = V3Cross(WEAPON_Row(WEAPON_CameraMatrix(), 2), forward);
  side = V3LenSq(side) < kZeroSq ? WEAPON_Row(shot->matrix, 1) : V3Scale(side, 1.0f / std::sqrt(V3LenSq(side)));
  const VEC3 at = Pos(shot);
  const float u = s->scroll;
  for (int q = 0; q < 2; ++q) {
    const TrailQuad& t = kQuads[q];
    const VEC3 w = V3Scale(side, t.halfWidth);
    const VEC3 tail = V3MulAdd(at, forward, -t.length);
    const VEC3 h0 = V3Add(at, w), h1 = V3Sub(at, w), t0 = V3Add(tail, w), t1 = V3Sub(tail, w);
    // Four corners in strip order with the first and last doubled, which adds triangles of no area
    // at the ends.
    DRAW_Vertex8* o = v + 6 * q;
    o[0] = {u, 0.0f, t.head, h0.x, h0.y, h0.z};
    o[1] = o[0];
    o[2] = {u, 1.0f, t.head, h1.x, h1.y, h1.z};
    o[3] = {u + 1.0f, 0.0f, t.tail, t0.x, t0.y, t0.z};
    o[4] = {u + 1.0f, 1.0f, t.tail, t1.x, t1.y, t1.z};
    o[5] = o[4];
    DRAW_PushItem(o, 6, s_keys[q], 0, 0, nullptr);
    // Scrolls once a frame, not once a quad. Both quads use the u read before the loop. From 0.1
    // the scroll goes to -0.1 and wraps to 0.9.
    if (q == 0) {
      s->scroll -= 0.2f;
      if (s->scroll < 0.0f) s->scroll += 1.0f;
    }
  }
}

}  // namespace

// Radians a frame for yaw and pitch alike: 4.5 degrees up to level 1, 9 degrees from level 2.
float ShockRocketShot_Turn(int32_t level) { return level <= 1 ? 0.07853982f : 0.1570796f; }
float ShockRocketShot_BallArcRadius(int32_t level) { return level == 0 ? 0.5f : 2.0f; }
// The 0 of level 0 also tells Update to leave out the proximity search.
float ShockRocketShot_ProximityRadius(int32_t level) { return level == 0 ? 0.0f : 3.0f; }

// The direction must be a unit vector, as it goes into the matrix unchanged. Returns null when the
// type is not found or no moby can be had; a null target gives a rocket that flies straight.
Moby* ShockRocketShot_Spawn(Player* hero, const VEC3* muzzle, const VEC3* direction, int32_t level, Moby* target,
                            int32_t ballMod) {
  MobyType* type = WEAPON_FindLevelType(SHOCK_ROCKET_SHOT_SIG);
  Moby* shot = type ? MOBY_SpawnMoby(type, SHOCK_ROCKET_SHOT_SIG, nullptr, 255) : nullptr;
  if (!shot || !shot->privateData) return nullptr;
  ShockRocketShotPrivate* s = Priv(shot);
  s->owner = hero;
  s->target = target;
  s->direction = *direction;
  // Clamped before the cast, since -1 would become 65535 as a uint16_t.
  s->level = uint16_t(std::clamp(level, 0, 7));
  s->ballMod = uint16_t(ballMod ? 1 : 0);
  // The frame first, so that the ball starts on the rocket.
  const VEC3 up = hero && hero->heroMoby ? WEAPON_Row(hero->heroMoby->matrix, 1) : VEC3{0.0f, 1.0f, 0.0f};
  const VEC3 row0 = WEAPON_UnitOrSelf(V3Cross(up, *direction));
  const VEC3 row1 = V3Cross(*direction, row0);
  shot->matrix.row[0] = VEC4{row0.x, row0.y, row0.z, 0.0f};
  shot->matrix.row[1] = VEC4{row1.x, row1.y, row1.z, 0.0f};
  shot->matrix.row[2] = VEC4{direction->x, direction->y, direction->z, 0.0f};
  shot->matrix.row[3] = VEC4{muzzle->x, muzzle->y, muzzle->z, 1.0f};
  // Steer turns from these angles, so they have to agree with the matrix at the start.
  VEC_ToYawPitch(&s->yaw, &s->pitch, direction);
  s->scroll = 0.0f;
  s->ball = ElectroBall_SpawnAtMoby(shot, 0, hero, -1.0f, ShockRocketShot_BallArcRadius(s->level), 0.0f);
  return shot;
}

int32_t ShockRocketShot_Init(Moby* moby) {
  ShockRocketShotPrivate* s = Priv(moby);
  *s = ShockRocketShotPrivate{};
  moby->state = SHOCK_SHOT_FLYING;
  moby->unk70 = kLife;
  s->speed = kSpeed;
  return MOBY_INIT_CREATED;
}

// Balls left on struck enemies are not touched and live out their own time.
void ShockRocketShot_Destroy(Moby* moby) {
  ShockRocketShotPrivate* s = Priv(moby);
  for (int32_t& h : s->arcs) {
    ElectroBall_FreeSlot(h);
    h = 0;
  }
  if (Moby* ball = s->ball) {
    // Forgotten first, so that the shot holds no pointer to a ball being destroyed.
    s->ball = nullptr;
    MOBY_DestroyMoby(ball, 1);
  }
}

// Changes yaw and pitch, rebuilds the matrix from them and reads the direction back from its row
// 2. Without a target the matrix stays, and so does the course.
void ShockRocketShot_Steer(Moby* shot) {
  ShockRocketShotPrivate* s = Priv(shot);
  if (s->target && Dying(s->target)) s->target = nullptr;
  if (Moby* t = s->target) {
    VEC4 aim;
    MOBY_GetAimPoint(t, &aim, 0, 0);
    const VEC3 d = V3Sub(VEC3{aim.x, aim.y, aim.z}, Pos(shot));
    // Wrapping makes the shot turn the short way: from 3.1 to -3.1 the difference of -6.2 becomes
    // about +0.083.
    const float yawError = Wrap(std::atan2(d.x, d.z) - s->yaw);
    // Judged by yaw alone. The target is dropped for good, so a rocket that has flown past it does
    // not circle back.
    if (std::fabs(yawError) > kHalfPi) {
      s->target = nullptr;
    } else {
      const float turn = ShockRocketShot_Turn(Level(s));
      s->yaw += std::clamp(yawError, -turn, turn);
      // Positive pitch points down, hence the minus on d.y.
      const float pitchError = Wrap(std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)) - s->pitch);
      s->pitch += std::clamp(pitchError, -turn, turn);
      s->yaw = Wrap(s->yaw);
      s->pitch = Wrap(s->pitch);
      // The position is kept aside while the matrix is rebuilt from the angles.
      const VEC4 position = shot->matrix.row[3];
      MTX_FromYawPitch(&shot->matrix, s->yaw, s->pitch);
      shot->matrix.row[3] = position;
    }
  }
  s->direction = WEAPON_UnitOrSelf(WEAPON_Row(shot->matrix, 2));
}

// On a hit the shot stays where it was. If the line meets the shot itself or the hero, that counts
// as a miss and the shot moves on. Update passes the speed as the length, so the line covers
// exactly the step about to be taken.
bool ShockRocketShot_Sweep(Moby* shot, CollisionResult* result, const VEC3* direction, const Moby* heroMoby,
                           float length, VEC3* contact) {
  const VEC3 at = Pos(shot);
  float distance = 0.0f;
  if (COLL_LineQueryEx(&distance, result, &at, direction, kLineMask, 0, nullptr, length) &&
      !(result->kind == OBJ_KIND_MOBY && (result->object == shot || result->object == heroMoby))) {
    *contact = V3MulAdd(at, *direction, distance);
    return true;
  }
  const VEC3 next = V3MulAdd(at, *direction, Priv(shot)->speed);
  shot->matrix.row[3] = VEC4{next.x, next.y, next.z, 1.0f};
  return false;
}

bool ShockRocketShot_Strike(Moby* shot, Moby* moby) { return StrikeFrom(shot, moby, PosPtr(shot)); }

void ShockRocketShot_Update(Moby* moby, float) {
  ShockRocketShotPrivate* s = Priv(moby);
  moby->unk70 -= 1.0f;
  // A rocket that runs out of life in flight bursts for show and sound but strikes nobody. One
  // that has struck burst earlier and just ends.
  if (moby->unk70 <= 0.0f) {
    if (moby->state == SHOCK_SHOT_FLYING) Burst(moby);
    MOBY_DestroyMoby(moby, 1);
    return;
  }
  if (moby->state == SHOCK_SHOT_FLYING) {
    ShockRocketShot_Steer(moby);
    CollisionResult hit{};
    VEC3 contact{};
    const Moby* heroMoby = s->owner ? s->owner->heroMoby : nullptr;
    if (ShockRocketShot_Sweep(moby, &hit, &s->direction, heroMoby, s->speed, &contact)) {
      Moby* m = hit.kind == OBJ_KIND_MOBY ? static_cast<Moby*>(hit.object) : nullptr;
      // The arc strike comes first. The direct hit follows when the strike did not kill, which
      // includes a moby the arc refused or a shot with no free slot.
      if (HasHook(m) && !ShockRocketShot_Strike(moby, m)) {
        const VEC4 point{contact.x, contact.y, contact.z, 1.0f};
        const VEC4 direction{s->direction.x, s->direction.y, s->direction.z, 0.0f};
        WEAPON_DamageVictim(m, kHitEntry + Level(s), &point, &direction, moby, s->owner, SHOCK_ROCKET_WEAPON, nullptr);
      }
      Burst(moby);
      // Centred on the shot's position before the step, not on the contact point, so up to 0.8
      // units short of it at the normal speed.
      StrikeAll(moby, PosPtr(moby), kBurstMax, kBurstKinds, kBurstRadius);
      moby->state = SHOCK_SHOT_STRUCK;
      // Replaces whatever flight time was left; the same counter now runs the linger.
      moby->unk70 = kLinger;
      moby->flags |= kHiddenFlag;
    }
    // Also runs in the frame of the strike, with the arc slots the burst left free.
    if (const float r = ShockRocketShot_ProximityRadius(Level(s)); r != 0.0f)
      StrikeAll(moby, PosPtr(moby), kProximityMax, kEnemies, r);
    DrawTrail(moby);
  }
  // Runs after the move, so the arcs start from the new position, and goes on while the shot
  // lingers.
  for (int32_t h : s->arcs) ElectroBall_UpdateSlot(h, PosPtr(moby));
  // Drops a ball that has ended by itself, so that Destroy does not destroy it a second time.
  if (s->ball && (Dying(s->ball) || !(s->ball->flags & MOBY_FLAG_ACTIVE))) s->ball = nullptr;
  LIGHT_AddDynamic(PosPtr(moby), kLightColour, kLightRadius);
}

void ShockRocketShot_TypeLoad(MobyType*) {
  // The old field is cleared first, so loading again gives the right key; the mask keeps the slot
  // within its 11 bits.
  for (uint32_t& k : s_keys) k = (k & ~kTextureField) | ((uint32_t(TEXSIG_Slot(32)) << 16) & kTextureField);
  s_burstSound = LOADER_FixupSound(SHOCK_ROCKET_BURST_SOUND);
}

const MobyClass ShockRocketShot_Class = {.name = "ShockRocketShot",
                                         .init = ShockRocketShot_Init,
                                         .destroy = ShockRocketShot_Destroy,
                                         .update = ShockRocketShot_Update,
                                         .privateSize = sizeof(ShockRocketShotPrivate),
                                         .typeLoad = ShockRocketShot_TypeLoad};
