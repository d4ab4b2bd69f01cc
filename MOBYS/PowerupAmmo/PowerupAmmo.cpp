/*
 * Runs the ammunition pickup as a state machine driven once per frame by PowerupAmmo_Update. A new
 * pickup is thrown by PowerupAmmo_Place, falls and bounces through Collide, and lies still after
 * Rest. PowerupAmmo_CheckPickup either launches it at the hero or steps its fade, and Fly steers
 * it until PowerupAmmo_Collect fills the weapon or PowerupAmmo_Place drops it again. The velocity
 * field changes meaning between falling and flying, so each change of state has to rewrite it. The
 * spawn counter, the sound and the message text are shared by all pickups.
 */
#include "MOBYS/PowerupAmmo/PowerupAmmo.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/coll_sweep.h"
#include "ENGINE/motion.h"
#include "ENGINE/sound/sound.h"
#include "HUD/panels.h"
#include "SHARED/maths.h"
#include "HUD/locdb.h"
#include "MOBYS/PowerupAmmo/Pickup.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"

namespace {

constexpr char kPath[] = "MOBYS/PowerupAmmo/PowerupAmmo";
constexpr Signature kSound = 0xBD506DCCu;
// 9.8 units per second squared spread over 30 frames a second: 9.8 / 30 = 0.3266667.
constexpr float kGravity = -0.3266667f;  // per frame, on units per second
constexpr float kRadius = 0.18f;
// Squared distances, compared without a square root: 36 is 6 units, and 2.25 below is 1.5 units.
constexpr float kPickupSq = 36.0f;
constexpr float kFadeSq = 2.25f;
constexpr float kFlightTop = 0.3333333f;

GDE_Sound* s_Sound = nullptr;
bool s_Reported = false;
bool s_Resolved = false;  // the level's sound was looked up
uint32_t s_SpawnCounter = 0;
char s_Text[64];

PowerupAmmoPvars* Pv(Moby* m) { return static_cast<PowerupAmmoPvars*>(m->pvars); }
Player*& Owner(Moby* m) { return *static_cast<Player**>(m->privateData); }
VEC3 Pos(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
void SetPos(Moby* m, VEC3 p) {
  m->matrix.m[12] = p.x;
  m->matrix.m[13] = p.y;
  m->matrix.m[14] = p.z;
}
// With a RAND_MAX of 2^31 - 1 this gives 0 to 1. Both ends can occur, because the largest value
// rounds up when converted to float.
float Fraction() { return float(std::rand()) * 4.656612873e-10f; }
// A vector of almost no length comes back unchanged, which avoids a division by zero; the result
// then is not of unit length.
VEC3 Unit(VEC3 v) {
  const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
  if (sq < 2.3841858e-7f) return v;
  const float inv = 1.0f / std::sqrt(sq);
  return {v.x * inv, v.y * inv, v.z * inv};
}

// The weapon record the pickup feeds, or null for an id outside the weapon table (a weapon the
// hero cannot take).
WeaponInfo* Info(Moby* m) { return WEAPON_GetInfo(Pv(m)->ammoType, -1); }
int32_t MaxAmmo(Moby* m) {
  const WeaponLevel* l = WEAPON_GetLevelInfo(Pv(m)->ammoType, -1);
  return l ? l->maxAmmo : 0;
}
// Info is tested first because an id without a record has no ammunition count to read.
bool CanTake(Moby* m) {
  WeaponInfo* info = Info(m);
  return info && WEAPON_IsOwned(Pv(m)->ammoType, -1) && info->ammo < MaxAmmo(m);
}

// Alpha must stay within 0 to 255, since it is shifted into the top byte of the colour. The float
// copy is what the next fade step starts from.
void SetAlpha(Moby* m, float alpha) {
  Pv(m)->fadeAmnt = alpha;
  m->colour = (m->colour & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

// The state becomes resting even when no floor is found; the position then stays as it was.
void Rest(Moby* m) {
  VEC3 p = Pos(m);
  float height = 0.0f;
  CollisionResult r{};
  if (MOTION_SnapToFloorEx(&p, &height, &r, 0.2f)) SetPos(m, p);
  m->state = AMMO_RESTING;
}

void Collide(Moby* m) {
  PowerupAmmoPvars* p = Pv(m);
  ColSphere sphere{Pos(m), kRadius};
  const int32_t touched = COL_SphereVsWorld(&sphere, nullptr);
  if (touched < 0) return;
  SetPos(m, sphere.centre);
  const ColTriangle& tri = COL_GetWorldMesh()->triangles[touched];
  // Triangles with this bit send the pickup to the hero without asking CanTake. Fly checks on the
  // next frame whether the weapon has room, and drops the pickup if not.
  if (tri.flags & 8) {
    PowerupAmmo_Launch(m, &heroObject);
    return;
  }
  const VEC3 n{tri.face.x, tri.face.y, tri.face.z};
  VEC3 v{p->velocity.x, p->velocity.y, p->velocity.z};
  // The speed along the normal; negative means the pickup is moving into the surface.
  const float e = v.x * n.x + v.y * n.y + v.z * n.z;
  if (e >= 0.0f) return;  // moving away
  // It settles on ground no steeper than about 45 degrees once it is sliding slower than 1.25
  // units per second. Steeper or faster contacts bounce below.
  if (n.y >= 0.7f && v.y < 0.0f && v.x * v.x + v.z * v.z < 1.25f * 1.25f) {
    p->velocity = {0.0f, 0.0f, 0.0f, p->velocity.w};
    Rest(m);
    return;
  }
  // The bounce keeps 95% of the sliding speed, swings part of it sideways at random and returns
  // half of the impact speed. With velocity (3, -4, 0) on flat ground, e is -4 and the slide is
  // (2.85, 0, 0). For a = 0.4 that becomes (1.71, 0, -1.14), and adding 2 upward gives (1.71, 2,
  // -1.14).
  v = {(v.x - n.x * e) * 0.95f, (v.y - n.y * e) * 0.95f, (v.z - n.z * e) * 0.95f};
  const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  const VEC3 side = Unit({n.y * v.z - n.z * v.y, n.z * v.x - n.x * v.z, n.x * v.y - n.y * v.x});
  const float a = -0.8f + Fraction() * 1.6f;
  const float keep = 1.0f - std::fabs(a);
  v = {v.x * keep + side.x * speed * a, v.y * keep + side.y * speed * a, v.z * keep + side.z * speed * a};
  const float back = -e * 0.5f;
  p->velocity = {v.x + n.x * back, v.y + n.y * back, v.z + n.z * back, p->velocity.w};
}

void Fly(Moby* m) {
  Player* owner = Owner(m);
  if (!owner) return;
  PowerupAmmoPvars* p = Pv(m);
  const VEC3 at = Pos(m);
  const VEC3 target{owner->matrix.m[12], owner->matrix.m[13] + 0.6f, owner->matrix.m[14]};
  WeaponInfo* info = Info(m);
  // The conditions are tested again on each frame of the flight, because the weapon can fill or
  // the hero can die after the launch.
  if (!info || info->ammo >= MaxAmmo(m) || PLAYER_IsDying(owner) || !PLAYER_HasPersistData(owner)) {
    PowerupAmmo_Place(m, false);
    return;
  }
  const VEC3 d{target.x - at.x, target.y - at.y, target.z - at.z};
  const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
  // Arrival is within 0.75 units of a point 0.6 above the owner's origin.
  if (sq < 0.5625f) {
    PowerupAmmo_Collect(m, owner, info);
    return;
  }
  // More than 32 units behind, the pickup is destroyed and gives nothing.
  if (sq > 1024.0f) {
    MOBY_DestroyMoby(m, 1);
    return;
  }
  VEC3 dir{p->velocity.x, p->velocity.y, p->velocity.z};
  // The move uses the direction from the previous frame; the steering below takes effect on the
  // next one.
  SetPos(m, {at.x + dir.x * p->velocity.w, at.y + dir.y * p->velocity.w, at.z + dir.z * p->velocity.w});
  // Read before the speed is raised. From 0.1 the speed goes 0.16, 0.22, 0.28 and then the top, so
  // the first four frames steer gently at 0.08. After that it turns by 0.2 while still climbing,
  // and straight at the owner once it no longer climbs.
  const bool accelerating = p->velocity.w < kFlightTop;
  p->velocity.w = std::fmin(p->velocity.w + 0.06f, kFlightTop);
  if (sq >= 2.3841858e-7f) {
    const VEC3 t = Unit(d);
    float k = accelerating ? 0.08f : dir.y > 0.0f ? 0.2f : 1.0f;
    dir = Unit({dir.x + (t.x - dir.x) * k, dir.y + (t.y - dir.y) * k, dir.z + (t.z - dir.z) * k});
  }
  p->velocity.x = dir.x;
  p->velocity.y = dir.y;
  p->velocity.z = dir.z;
}

// Each level looks its sound up again, and reports it missing once.
void TypeLoad(MobyType*) {
  s_Resolved = false;
  s_Reported = false;
  s_Sound = nullptr;
}

}  // namespace

// The pvars text names the fields of PowerupAmmoPvars in order, without the padding, so a change
// to the struct belongs in both places. The private data is one Player pointer, reached through
// Owner.
const MobyClass PowerupAmmo_Class = {
    "PowerupAmmo", PowerupAmmo_Init, [](Moby*) {}, PowerupAmmo_Update, nullptr,
    "VEC4 velocity; f32 fallDistance; f32 fadeAmnt; u8 ammoType; u8 ammoAmnt; u32 priority; u8 gain; u8 needSync;",
    sizeof(PowerupAmmoPvars), sizeof(Player*), nullptr, nullptr, nullptr, nullptr, TypeLoad, nullptr, nullptr, 0,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Leaves the velocity alone: the first update sees AMMO_NEW and lets PowerupAmmo_Place choose it.
int32_t PowerupAmmo_Init(Moby* m) {
  m->state = AMMO_NEW;
  m->unk46 = AMMO_SHOWN;
  Owner(m) = nullptr;
  m->updateDistance = m->drawDistance = 32;
  m->colour = 0xFFFFFFFFu;
  Pv(m)->fadeAmnt = 255.0f;
  if (!s_Resolved) {
    s_Resolved = true;
    s_Sound = GLOBALWAD_FindGlobalSound(kSound);
  }
  // A missing sound does not stop the pickup from working; PowerupAmmo_Collect just skips playing
  // it.
  if (!s_Sound && !s_Reported) {
    s_Reported = true;
    ERR_SetContext(ERR_WARNING, "PowerupAmmo_Init", kPath, __LINE__, "");
    ERR_Report("AmmoPickup sound isn't loaded in global sound conf.");
  }
  return 1;
}

// The flight starts straight up at 0.1 units per frame, and Fly bends it toward the owner. From
// here the velocity holds a unit direction with the speed in w.
void PowerupAmmo_Launch(Moby* m, Player* owner) {
  m->state = AMMO_FLYING;
  Owner(m) = owner;
  Pv(m)->velocity = {0.0f, 1.0f, 0.0f, 0.1f};
}

// Returns 1 when the pickup is left falling and 0 when it rests where it is. With throwIt false
// the current velocity must still be in the flight's form, direction and speed.
int32_t PowerupAmmo_Place(Moby* m, bool throwIt) {
  PowerupAmmoPvars* p = Pv(m);
  const VEC3 origin = Pos(m);
  if (throwIt) {
    // Four spawns in a row scatter to four different sides. Counter 1 gives -x +z, 2 gives -x -z,
    // 3 gives +x -z and 4 gives +x +z.
    const uint32_t quadrant = s_SpawnCounter % 4;
    const float sx = quadrant == 0 || quadrant == 3 ? 1.0f : -1.0f;
    const float sz = quadrant <= 1 ? 1.0f : -1.0f;
    for (int32_t i = 0; i < 10; ++i) {
      const float vy = 4.0f + Fraction() * (2.0f - 4.0f);
      const float vx = sx * (1.0f + Fraction() * 1.5f);
      const float vz = sz * (1.0f + Fraction() * 1.5f);
      const VEC3 v{vx, vy, vz}, g{0.0f, -9.8f, 0.0f};
      float time;
      VEC3 contact;
      CollisionResult r{};
      // A throw counts only if its predicted path ends on fairly level ground; otherwise new
      // speeds are drawn, up to ten times.
      if (COLL_SweepQueryEx(&time, &contact, &r, &origin, &v, &g, 0x4028, 0x4000, kRadius, 2.0f) &&
          r.normal.y >= 0.7f) {
        p->velocity = {vx, vy, vz, 0.0f};
        p->fallDistance = origin.y - contact.y;
        m->unk70 = 0.0f;
        m->state = AMMO_FALLING;
        Owner(m) = nullptr;
        return 1;
      }
    }
  } else {
    // Dropped from its flight: the flight's direction times its speed.
    p->velocity = {p->velocity.x * p->velocity.w, p->velocity.y * p->velocity.w,
                   p->velocity.z * p->velocity.w, 0.0f};
  }
  // No throw found a landing place, so the pickup drops straight down.
  if (throwIt) p->velocity = {0.0f, 0.0f, 0.0f, 0.0f};
  p->velocity.w = 0.0f;
  p->fallDistance = 0.0f;
  m->unk70 = 0.0f;
  // The probe starts 0.2 above the pickup so that a floor right at its origin is still found. The
  // same 0.2 comes off the result: a drop of 1.2 means a fall of 1.0.
  const VEC3 probe{origin.x, origin.y + 0.2f, origin.z};
  float drop = 0.0f;
  CollisionResult r{};
  if (COLL_FloorQuery(&drop, &r, &probe, 41, 0, 3.5f) && drop <= 3.5f) {
    p->fallDistance = drop - 0.2f;
    m->state = AMMO_FALLING;
    Owner(m) = nullptr;
    return 1;
  }
  Owner(m) = nullptr;
  m->state = AMMO_RESTING;
  return 0;
}

// Returns 1 when the pickup was launched. Otherwise it advances the fade by one step and returns
// 0.
int32_t PowerupAmmo_CheckPickup(Moby* m) {
  const VEC3 at = Pos(m);
  const float dx = heroObject.matrix.m[12] - at.x, dy = heroObject.matrix.m[13] - at.y,
              dz = heroObject.matrix.m[14] - at.z;
  const float sq = dx * dx + dy * dy + dz * dz;
  const bool can = CanTake(m);
  if (can && sq < kPickupSq) {
    PowerupAmmo_Launch(m, &heroObject);
    return 1;
  }
  const bool near = !can && sq <= kFadeSq;
  float alpha = Pv(m)->fadeAmnt;
  switch (m->unk46) {
    case AMMO_SHOWN:
      m->flags &= ~MOBY_FLAG_FADE;
      if (near) {
        m->unk46 = AMMO_FADE_OUT;
        m->flags |= MOBY_FLAG_FADE;
      }
      break;
    case AMMO_FADE_OUT:
      // Steps of 17 take 255 down to 102 in nine frames, and the tenth is held at 96. If the hero
      // leaves halfway, the fade turns round from the current alpha without a jump.
      alpha -= 17.0f;
      if (alpha < 96.0f) {
        alpha = 96.0f;
        m->unk46 = AMMO_FADED;
      } else if (!near) {
        m->unk46 = AMMO_FADE_IN;
      }
      SetAlpha(m, alpha);
      break;
    case AMMO_FADE_IN:
      alpha += 17.0f;
      // Exactly 255 does not end the fade; one more step has to pass it and be cut back.
      if (alpha > 255.0f) {
        alpha = 255.0f;
        m->unk46 = AMMO_SHOWN;
        m->flags &= ~MOBY_FLAG_FADE;
      } else if (near) {
        m->unk46 = AMMO_FADE_OUT;
      }
      SetAlpha(m, alpha);
      break;
    default:
      if (!near) m->unk46 = AMMO_FADE_IN;
      break;
  }
  return 0;
}

void PowerupAmmo_Collect(Moby* m, Player* owner, WeaponInfo* info) {
  PowerupAmmoPvars* p = Pv(m);
  const int32_t max = MaxAmmo(m);
  const int32_t current = info->ammo;
  // Fly calls this only while the count is below the maximum, so the gain is positive and fits in
  // a byte. With a maximum of 100, 97 held and 5 offered, the gain is 3.
  if (current + p->ammoAmnt > max) {
    p->gain = uint8_t(max - current);
    info->ammo = max;
  } else {
    p->gain = p->ammoAmnt;
    info->ammo = current + p->ammoAmnt;
  }
  if (PLAYER_IsPlayer(owner)) {
    HUD_SetWeaponPanelCount(info->ammo);
    HUD_ShowWeaponPanel(90);
    std::memset(s_Text, 0, sizeof s_Text);
    WEAPON_FormatAmmoText(owner, s_Text, p->ammoType, uint32_t(info->level), p->gain, int32_t(sizeof s_Text));
    LOCDBAS_ToTitleCase(reinterpret_cast<uint8_t*>(s_Text), sizeof s_Text);
    if (s_Sound) {
      const VEC3 at = Pos(m);
      SND_PlayAt(s_Sound, &at, nullptr, 0.0f);
    }
    HUD_ClearOneLiner();
    HUD_ShowOneLiner(s_Text, 0, 90);
  }
  m->state = AMMO_COLLECTED;
  // unk70 changes its role here, from an age counting up to the seconds left before the hidden
  // pickup is destroyed.
  m->unk70 = 2.5f;
  m->flags |= MOBY_FLAG_HIDDEN;
  p->priority = s_SpawnCounter;
}

void PowerupAmmo_Update(Moby* m, float dt) {
  PowerupAmmoPvars* p = Pv(m);
  switch (m->state) {
    case AMMO_NEW:
      // Counted before the throw, because PowerupAmmo_Place takes the quadrant from it.
      ++s_SpawnCounter;
      PowerupAmmo_Place(m, true);
      break;
    case AMMO_FALLING: {
      const VEC3 at = Pos(m);
      // Velocities are per second and a frame counts as a thirtieth of one; dt is not used for the
      // fall.
      SetPos(m, {at.x + p->velocity.x / 30.0f, at.y + p->velocity.y / 30.0f, at.z + p->velocity.z / 30.0f});
      p->velocity.y = std::fmin(p->velocity.y + kGravity, 10.0f);
      if (Pickup_Expire(m)) return;
      Collide(m);
      // Collide may already have launched the pickup, and a second launch would be wrong for one
      // in flight.
      if (m->state == AMMO_FALLING || m->state == AMMO_RESTING) PowerupAmmo_CheckPickup(m);
      break;
    }
    case AMMO_RESTING: PowerupAmmo_CheckPickup(m); break;
    case AMMO_FLYING: Fly(m); break;
    case AMMO_COLLECTED:
      m->unk70 -= dt;
      if (m->unk70 <= 0.0f) MOBY_DestroyMoby(m, 1);
      break;
    default: break;
  }
}

const char* PowerupAmmo_LastText() { return s_Text; }
