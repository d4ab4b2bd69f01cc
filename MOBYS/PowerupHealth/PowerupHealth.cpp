/*
 * Runs the health orb from its place in a crate to the hero. It waits parked until
 * PowerupHealth_Release, which either launches it at a hurt hero nearby or drops it to the ground,
 * where each update tries again to collect it. The health is added at the launch, so the flight
 * and the fade after it are only for show. Sprite handles live in the pvars, where null means not
 * made; the spark positions live in s_Sparks, by the orb's index in the level. Movement and timers
 * count frames, not seconds.
 */
#include "MOBYS/PowerupHealth/PowerupHealth.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "CORE/Player/player.h"
#include "EFFECTS/particles.h"
#include "SHARED/maths.h"
#include "EFFECTS/sprites.h"
#include "ENGINE/camera.h"
#include "ENGINE/coll_sweep.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/Crate/Crate.h"
#include "MOBYS/PowerupAmmo/Pickup.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/rotation.h"

namespace {

constexpr Signature kSound = 0xDA6F64B6u;
// Squared: the hero collects the orb from less than 3 units away.
constexpr float kCollectSq = 9.0f;
constexpr float kGravity = -0.3266667f;
constexpr float kSpread = 4.0f;
constexpr float kSparkFade = 30.0006f;
constexpr float kViewReach = 24.0f, kTrailReach = 12.0f;
// Radians per frame. The bob takes about 370 frames for a full cycle, and a spark circles once in
// about 63.
constexpr float kBobStep = 0.017f, kTurn = 0.1f;
constexpr float kHeroCentre = 0.6f;  // the hero's centre above its origin
constexpr int kSparks = 5;

constexpr VEC3 kSparkOffsets[kSparks] = {{0.119861f, 0.481037f, -0.183504f},
                                         {-0.149169f, 0.661561f, -0.00682518f},
                                         {-0.00404899f, 0.718378f, 0.0263576f},
                                         {-0.178498f, 0.626476f, -0.0232863f},
                                         {0.217937f, 0.479511f, -0.021989f}};
// The axes are of unit length and lie flat (y is 0), so each spark circles in an upright plane.
constexpr VEC3 kSparkAxes[kSparks] = {{0.837223f, 0, 0.546862f},
                                      {0.0457068f, 0, -0.998955f},
                                      {-0.988406f, 0, -0.151833f},
                                      {-0.139839f, 0, 0.990174f},
                                      {0.100387f, 0, 0.994949f}};

GDE_Sound* s_Sound = nullptr;

// The sparks of each orb: offsets about the effect centre while they circle, then the flight.
struct Sparks {
  // Relative to the effect centre, and turned a little further on each visible frame.
  VEC3 offset[kSparks];
  // World position at the launch, the fixed first point of the spark's curve.
  VEC3 start[kSparks];
  // How far the middle of the curve is pushed out, always kSpread long.
  VEC3 spread[kSparks];
};
std::vector<Sparks> s_Sparks;

PowerupHealthPvars* Pv(Moby* m) { return static_cast<PowerupHealthPvars*>(m->pvars); }
Player*& Owner(Moby* m) { return *static_cast<Player**>(m->privateData); }
VEC3 Pos(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
float Fraction() { return float(std::rand()) * 4.656612873e-10f; }
float Range(float lo, float hi) { return lo + Fraction() * (hi - lo); }

// Grows the table on demand. Growing can move the entries, so a reference must not be kept across
// a call for another orb. A moby outside the level's array gets entry 0.
Sparks& SparksOf(Moby* m) {
  const MobyLevel* level = MOBY_GetLevel();
  const uint32_t i = level && m >= level->mobys && m < level->mobys + level->mobyCount ? uint32_t(m - level->mobys) : 0;
  if (s_Sparks.size() <= i) s_Sparks.resize(i + 1);
  return s_Sparks[i];
}

// Half a unit above the orb's origin, swaying by 0.05 up and down.
VEC3 EffectCentre(Moby* m) {
  const VEC3 o = Pos(m);
  return {o.x, o.y + 0.5f + 0.05f * std::sin(Pv(m)->bobCount), o.z};
}

// The shared global sprite has to be forgotten before it is freed, or its pointer would dangle.
// Clearing the handle makes a second call harmless, which matters because both the launch and the
// destroy free the same sprites.
void FreeSprite(FX_QuadPrimitive*& sprite) {
  if (!sprite) return;  // made on first need: never made, nothing to free
  if (static_cast<void*>(PAR_GlobalSprite()) == sprite) PAR_ForgetGlobalSprite();
  FX_FreeSprite(sprite);
  sprite = nullptr;
}

// A camera sprite moved to a new offset (null: kept), colour and size.
void UpdateOrbSprite(FX_QuadPrimitive* s, const VEC3* offset, uint32_t colour, float size) {
  auto* f = FX_Fields<CameraSpriteFields>(s);
  if (offset) f->offset = *offset;
  s->colour = colour;
  s->halfSize = size;
  FX_PlaceCameraSprite(s);
}

// A box test on each axis, then a test that the orb lies on the side the camera's third row points
// to. Without a camera nothing counts as visible.
bool Visible(Moby* m, float reach) {
  const MATRIX4* cam = CAM_GetViewCamera();
  if (!cam) return false;
  const VEC3 o = Pos(m);
  const float dx = o.x - cam->m[12], dy = o.y - cam->m[13], dz = o.z - cam->m[14];
  if (std::fabs(dx) > reach || std::fabs(dy) > reach || std::fabs(dz) > reach) return false;
  return dx * cam->m[8] + dy * cam->m[9] + dz * cam->m[10] > 0.0f;
}

// Creates the sprite on first use and afterwards only moves and recolours it. The slot must be the
// field in the pvars and not a local copy, because its address is handed on below.
void Sprite_(FX_QuadPrimitive*& slot, Moby* m, const VEC3& at, int32_t kind, uint32_t colour, int32_t texture,
             int32_t count, float size, float step) {
  if (slot) return UpdateOrbSprite(slot, &at, colour, size);
  slot = FX_SpawnCameraSprite(kind, colour, m, &at, 0xFFFFFFFFu, texture, count, 1, size, step, 0.0f);
  // A sprite that ends by itself (its anchor dying) clears the handle, so it is never freed twice.
  FX_SetCameraSpriteSlot(slot, &slot);
}

void Effects(Moby* m) {
  // Out of view the whole effect pauses: the bob and the sparks stand still and no new sprites are
  // made.
  if (!Visible(m, kViewReach)) return;
  PowerupHealthPvars* p = Pv(m);
  p->bobCount += kBobStep;
  if (p->bobCount > 6.2831855f) p->bobCount -= 6.2831855f;
  const VEC3 c = EffectCentre(m);
  // Pulses between 35 and 255 with the bob: 145 plus or minus 110.
  const uint32_t alpha = uint32_t(145.0f + 110.0f * std::sin(p->bobCount)) & 0xFF;
  const uint32_t glow = alpha << 24 | 0xFF8080u;
  Sprite_(p->pSphereParticle, m, c, 1, 0xFFFF4040u, 140, 3, 0.4f, 0.0f);
  Sprite_(p->pSphereParticle2, m, c, 0, 0x60FF4040u, 1, 1, 0.4f, 0.02f);
  Sprite_(p->pGlowParticle, m, c, 1, glow, 141, 3, 0.45f, -0.05f);
  Sprite_(p->pGlowParticle2, m, c, 0, glow, 141, 1, 0.45f, 0.05f);
  Sparks& sp = SparksOf(m);
  const bool trails = Visible(m, kTrailReach);
  for (int i = 0; i < kSparks; ++i) {
    VEC3 turned;
    VEC_RotateAxisAngle(&turned, &sp.offset[i], &kSparkAxes[i], kTurn);
    // Stored back, so the turns add up from frame to frame.
    sp.offset[i] = turned;
    const VEC3 at{c.x + turned.x, c.y + turned.y, c.z + turned.z};
    Sprite_(p->pTrail[i], m, at, 0, 0xFFFFFFFFu, 10, 1, 0.25f, 0.2f);
    if (trails)
      FX_SpawnFadingSprite(1, &at, nullptr, 0xFFFF8080u, 0xFF8080u, nullptr, 0, 1, 48.0f, 0.05f, 0.5f, 0.0f, 0.05f);
  }
}

void Fall(Moby* m) {
  PowerupHealthPvars* p = Pv(m);
  m->matrix.m[12] += p->velocity.x / 30.0f;
  m->matrix.m[13] += p->velocity.y / 30.0f;
  m->matrix.m[14] += p->velocity.z / 30.0f;
  // w sums the distance fallen so far, and the climb at the start counts as negative. It must use
  // the same velocity as the move above, before gravity changes it.
  p->velocity.w += -p->velocity.y / 30.0f;
  p->velocity.y += kGravity;
  // Returns at once, since the effects below would make new sprites for an orb already destroyed.
  if (Pickup_Expire(m)) return;
  // No collision is tested during the fall: the landing depth was worked out by
  // PowerupHealth_Drop. The overshoot is given back, so with a distance of 1.0 and 1.1 fallen the
  // orb is raised by 0.1.
  if (p->velocity.w >= p->fallDistance) {
    m->state = HEALTH_GROUND;
    m->matrix.m[13] += p->velocity.w - p->fallDistance;
  }
  Effects(m);
}

// Moves each spark along its own quadratic curve toward the owner's centre while the orb itself
// stays in place. The target is read anew on each frame, so the curves follow a moving hero.
void Fly(Moby* m) {
  PowerupHealthPvars* p = Pv(m);
  Player* owner = Owner(m);
  // a grows from 0 at the launch toward 1, and b is the rest.
  const float a = 1.0f - p->goToTimer / HEALTH_FLIGHT_FRAMES, b = 1.0f - a;
  const VEC3 o = Pos(m);
  const VEC3 target = owner ? VEC3{owner->matrix.m[12], owner->matrix.m[13] + kHeroCentre, owner->matrix.m[14]} : o;
  Sparks& sp = SparksOf(m);
  for (int i = 0; i < kSparks; ++i) {
    if (!p->pTrail[i]) continue;
    // The control point is halfway between the spark's start and the orb's origin, pushed out by
    // the spread. At a = 0.5 the spark is a quarter start, half control point and a quarter
    // target.
    const VEC3 ctl{(sp.start[i].x + o.x) * 0.5f + sp.spread[i].x, (sp.start[i].y + o.y) * 0.5f + sp.spread[i].y,
                   (sp.start[i].z + o.z) * 0.5f + sp.spread[i].z};
    const VEC3 at{sp.start[i].x * b * b + ctl.x * 2 * a * b + target.x * a * a,
                  sp.start[i].y * b * b + ctl.y * 2 * a * b + target.y * a * a,
                  sp.start[i].z * b * b + ctl.z * 2 * a * b + target.z * a * a};
    UpdateOrbSprite(p->pTrail[i], &at, 0xFFFFFFFFu, 0.25f);
    FX_SpawnFadingSprite(1, &at, nullptr, 0xFFFF8080u, 0xFF8080u, nullptr, 0, 1, 48.0f, 0.05f, 1.0f, 0.0f, 0.05f);
  }
  p->goToTimer -= 1.0f;
  if (p->goToTimer > 0.0f) return;
  // Arrived: the sparks settle on the hero and flash there.
  Moby* hero = owner ? owner->heroMoby : nullptr;
  const VEC3 centre{0.0f, kHeroCentre, 0.0f};
  for (int i = 0; i < kSparks; ++i)
    if (p->pTrail[i]) UpdateOrbSprite(p->pTrail[i], &centre, 0x80FF8080u, 0.25f);
  if (hero) FX_SpawnCameraSprite(0, 0xFFFF8080u, hero, &centre, 0xFFFFFFFFu, 48, 1, 1, 0.2f, 0.1f, 6.000119f);
  if (s_Sound) MOBY_PlaySound(m, s_Sound, nullptr, 0, 0, 0, 0, 1, 1.0f, s_Sound->nearDist, s_Sound->farDist, 1.0f);
  m->state = HEALTH_FADING;
  p->deathTimer = HEALTH_FADE_FRAMES;
}

void Fade(Moby* m) {
  PowerupHealthPvars* p = Pv(m);
  // Alpha follows the frames left: with 15 left it is 15 / 30.0006 * 128, cut to 63.
  const uint32_t alpha = uint32_t(p->deathTimer / kSparkFade * 128.0f) & 0xFF;
  for (int i = 0; i < kSparks; ++i)
    if (p->pTrail[i]) UpdateOrbSprite(p->pTrail[i], nullptr, alpha << 24 | 0xFF8080u, 0.25f);
  p->deathTimer -= 1.0f;
  if (p->deathTimer > 0.0f) return;
  // The sparks end by themselves: only the handles are dropped.
  for (int i = 0; i < 8; ++i) p->pTrail[i] = nullptr;
  // With the handles null, PowerupHealth_Destroy finds no spark to free.
  MOBY_DestroyMoby(m, 1);
}

}  // namespace

const MobyClass PowerupHealth_Class = {
    "PowerupHealth", PowerupHealth_Init, PowerupHealth_Destroy, PowerupHealth_Update, nullptr,
    "Particle *pTrail[8]; Particle *pGlowParticle; Particle *pGlowParticle2; Particle *pSphereParticle; Particle "
    "*pSphereParticle2; Moby *pParent; VEC4 velocity; f32 bobCount; f32 goToTimer; f32 deathTimer; f32 "
    "fallDistance;",
    sizeof(PowerupHealthPvars), 40, nullptr, nullptr, nullptr, nullptr, PowerupHealth_TypeLoad, nullptr, nullptr,
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void PowerupHealth_TypeLoad(MobyType*) {
  s_Sound = LOADER_FixupSound(kSound);
  // The entries are indexed by place in a level's moby array, so they mean nothing once the type
  // is loaded again.
  s_Sparks.clear();
}

// The handles must be cleared before anything else runs, since a value other than null is taken
// for a live sprite. The velocity and the timers are left for the drop and the launch to set.
int32_t PowerupHealth_Init(Moby* m) {
  PowerupHealthPvars* p = Pv(m);
  for (FX_QuadPrimitive*& s : p->pTrail) s = nullptr;
  p->pGlowParticle = p->pGlowParticle2 = p->pSphereParticle = p->pSphereParticle2 = nullptr;
  p->pParent = nullptr;
  p->bobCount = 0.0f;
  m->state = HEALTH_PARKED;
  Owner(m) = nullptr;
  Sparks& sp = SparksOf(m);
  for (int i = 0; i < kSparks; ++i) sp.offset[i] = kSparkOffsets[i];
  return 1;
}

void PowerupHealth_Destroy(Moby* m) {
  PowerupHealthPvars* p = Pv(m);
  for (FX_QuadPrimitive*& s : p->pTrail) FreeSprite(s);
  FreeSprite(p->pGlowParticle);
  FreeSprite(p->pGlowParticle2);
  FreeSprite(p->pSphereParticle);
  FreeSprite(p->pSphereParticle2);
  // The parent is still set if the orb goes while parked or was launched straight from the crate,
  // so the crate is told before the link is cut.
  if (p->pParent) CrateHealth_ClearPowerup(p->pParent);
  p->pParent = nullptr;
}

void PowerupHealth_SetParent(Moby* orb, Moby* crate) { Pv(orb)->pParent = crate; }

// Only a dropped orb loses its parent here. One launched at once keeps it until it is destroyed at
// the end of the fade.
void PowerupHealth_Release(Moby* orb) {
  if (PowerupHealth_TryCollect(orb)) return;
  PowerupHealth_Drop(orb);
  Pv(orb)->pParent = nullptr;
}

// Returns 1 when the orb was launched. A hero at full health leaves it where it is, to be tried
// again on later frames.
int32_t PowerupHealth_TryCollect(Moby* orb) {
  Player* hero = &heroObject;
  if (!PLAYER_HasPersistData(hero) || !PLAYER_HealthNotFull(hero)) return 0;
  const VEC3 o = Pos(orb);
  const float dx = hero->matrix.m[12] - o.x, dy = hero->matrix.m[13] - o.y, dz = hero->matrix.m[14] - o.z;
  if (dx * dx + dy * dy + dz * dz >= kCollectSq) return 0;
  PowerupHealth_Launch(orb, hero);
  return 1;
}

void PowerupHealth_Launch(Moby* orb, Player* player) {
  PowerupHealthPvars* p = Pv(orb);
  Sparks& sp = SparksOf(orb);
  const VEC3 c = EffectCentre(orb);
  const VEC3 up{0.0f, 1.0f, 0.0f};
  for (int i = 0; i < kSparks; ++i) {
    sp.start[i] = {c.x + sp.offset[i].x, c.y + sp.offset[i].y, c.z + sp.offset[i].z};
    VEC3 dir{player->matrix.m[12] - sp.start[i].x, player->matrix.m[13] - sp.start[i].y,
             player->matrix.m[14] - sp.start[i].z};
    const float l = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    VEC3 spread = up;
    // The sparks fan out around the direction to the hero, 45 degrees apart: spark 0 at -90, 1 at
    // -45, 2 straight up, 3 at 45 and 4 at 90. A length of zero gives no direction to turn about,
    // so the spread stays upward.
    if (i != 2 && l > 0.0f) {
      dir = {dir.x / l, dir.y / l, dir.z / l};
      VEC_RotateAxisAngle(&spread, &up, &dir, float(i - 2) * 0.7853982f);
    }
    sp.spread[i] = {spread.x * kSpread, spread.y * kSpread, spread.z * kSpread};
  }
  FX_SpawnFadingSprite(3, &c, nullptr, 0xFFFF8080u, 0xFF8080u, nullptr, 0, 3, 10.0f, 0.4f, 0.2f, -0.75f, 0.1f);
  FX_SpawnFadingSprite(2, &c, nullptr, 0xFFFF8080u, 0xFF8080u, nullptr, 0, 1, 10.0f, 0.4f, 0.2f, -0.75f, 0.1f);
  FX_SpawnFadingSprite(2, &c, nullptr, 0xFFFF8080u, 0xFF8080u, nullptr, 0, 1, 10.0f, 0.4f, 0.2f, -0.75f, 0.1f);
  FX_SpawnFadingSprite(1, &c, nullptr, 0xFFFF8080u, 0xFF8080u, nullptr, 0, 1, 48.0f, 0.2f, 0.2f, -0.15f, 0.1f);
  // The body and the glow end here; the five sparks are kept, because Fly moves them.
  FreeSprite(p->pSphereParticle);
  FreeSprite(p->pSphereParticle2);
  FreeSprite(p->pGlowParticle);
  FreeSprite(p->pGlowParticle2);
  PLAYER_AddHealthPowerup(player);  // a fifth of the maximum, at once
  p->goToTimer = HEALTH_FLIGHT_FRAMES;
  Owner(orb) = player;
  orb->state = HEALTH_FLYING;
}

// Tries up to ten random throws and keeps the first that is predicted to land on fairly level
// ground. If none does, the last throw is used with a fall distance of 0, so the orb hops and
// comes down at its starting height.
void PowerupHealth_Drop(Moby* orb) {
  PowerupHealthPvars* p = Pv(orb);
  p->fallDistance = 0.0f;
  const VEC3 origin = Pos(orb);
  for (int i = 0; i < 10; ++i) {
    const float vy = Range(2.0f, 5.0f);
    const float vx = Range(0.5f, 1.0f) * ((std::rand() & 1) ? -1.0f : 1.0f);
    const float vz = Range(0.5f, 1.0f) * ((std::rand() & 1) ? -1.0f : 1.0f);
    p->velocity = {vx, vy, vz, 0.0f};
    const VEC3 v{vx, vy, vz}, g{0.0f, -9.8f, 0.0f};
    float time;
    VEC3 contact;
    CollisionResult r{};
    if (COLL_SweepQueryEx(&time, &contact, &r, &origin, &v, &g, 0x4028, 0x4000, 0.2f, 2.0f) && r.normal.y >= 0.7f) {
      p->fallDistance = origin.y - contact.y;
      break;
    }
  }
  // From here w is the distance fallen, which Fall compares with fallDistance.
  p->velocity.w = 0.0f;
  // Restarts the age that Pickup_Expire counts.
  orb->unk70 = 0.0f;
  orb->state = HEALTH_FALLING;
}

Player* PowerupHealth_Owner(Moby* orb) { return Owner(orb); }

void PowerupHealth_Update(Moby* m, float) {
  switch (m->state) {
    case HEALTH_PARKED:
      Effects(m);
      break;
    case HEALTH_FALLING:
      Fall(m);
      break;
    case HEALTH_GROUND:
      // Before the collecting, not after: a launch frees the body and glow sprites, and the
      // effects would make them again.
      Effects(m);
      PowerupHealth_TryCollect(m);
      break;
    case HEALTH_FLYING:
      Fly(m);
      break;
    case HEALTH_FADING:
      Fade(m);
      break;
    default:
      break;
  }
}
