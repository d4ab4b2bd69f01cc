/*
 * Moves a laser bolt made of effect primitives and ends it in a short flash. Spawn creates the
 * moby, Init acquires the beam and glows, and Update advances the bolt, has Place drag the
 * primitives along and asks HitTest whether to stop. StartFlash gives the primitives back and
 * switches the state, after which Update only runs Flash until the moby is destroyed. Both stages
 * share unk70: seconds in flight first, then the brightness of the flash.
 */
#include "MOBYS/AgentsLaser/AgentsLaser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/sprites.h"
#include "ENGINE/draw.h"
#include "ENGINE/fx_primitives.h"
#include "ENGINE/grid_handle.h"
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"
#include "MOBYS/VaduvUdUzov/agent_shots.h"
#include "MOBYS/weapon_common.h"

namespace {

constexpr const char* kPath = "MOBYS/AgentsLaser/AgentsLaser";
constexpr const char* kNoParticles =
    "WARNING! Could not create particles for a AgentsLaser moby. This is a problem. Talk to TOLVEN.";
constexpr float kSpeed = 20.0f;
constexpr float kLength = 0.75f;
const float kHalfLength = kLength * 0.5f;
constexpr float kBeamWidth = 0.05f;
constexpr float kGlowSize = 0.6f;
constexpr uint32_t kGlowColour = 0x5522AADDu;
const float kGlowSpacing = kLength / 5.0f;
constexpr float kLifetime = 5.0f;
constexpr float kProbeRadius = 0.1f;
constexpr float kFadeIn = 0.3333333f, kFadeOut = 0.06666667f;
constexpr float kFadeTolerance = 1e-6f;
constexpr int32_t kFlashQuads = 10;
constexpr uint32_t kFlashColour = 0xFF22AADDu;
// Indexed by weapon level 0 to 7; levels 0 to 2 share the first entry.
constexpr int32_t kEntries[8] = {25, 25, 25, 26, 27, 28, 29, 30};
constexpr int32_t kLaserSound = 1;

uint32_t s_QuadKey = 0x80007051u;

AgentsLaserPrivate* Priv(Moby* m) { return static_cast<AgentsLaserPrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return V3(m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]); }
VEC3 Forward(const Moby* m) { return WEAPON_Row(m->matrix, 2); }

// Lays the primitives out around the moby's position. The beam reaches 0.375 to each side, and the
// glows sit 0, 0.15, 0.3, 0.45 and 0.6 from the tail, so the last one stops 0.15 short of the tip.
// Call it after each change of position, as the primitives do not follow by themselves.
void Place(Moby* m) {
  AgentsLaserPrivate* p = Priv(m);
  const VEC3 at = Pos(m), f = Forward(m);
  if (p->beam) {
    p->beam->start = V3Sub(at, V3Scale(f, kHalfLength));
    p->beam->end = V3Add(at, V3Scale(f, kHalfLength));
  }
  const VEC3 tail = V3Sub(at, V3Scale(f, kHalfLength));
  for (int k = 0; k < AGENTS_LASER_GLOWS; ++k)
    if (p->glows[k]) p->glows[k]->centre = V3Add(tail, V3Scale(f, float(k) * kGlowSpacing));
}

// Can run twice on one bolt, from StartFlash and later from Destroy. Clearing the pointers keeps
// the second pass from freeing the same primitives again.
void Release(AgentsLaserPrivate* p) {
  FX_FreeSprite(p->beam);
  p->beam = nullptr;
  for (FX_QuadPrimitive*& g : p->glows) {
    FX_FreeSprite(g);
    g = nullptr;
  }
}

// unk46 is the phase: 0 brightens, 1 fades.
void Flash(Moby* m) {
  if (m->unk46 == 0) {
    m->unk70 = std::min(m->unk70 + kFadeIn, 1.0f);
    // Three steps of 0.3333333 end just under 1, so without the tolerance the rise could take a
    // fourth frame.
    if (m->unk70 >= 1.0f - kFadeTolerance) {
      m->unk70 = 1.0f;
      m->unk46 = 1;
    }
  } else {
    m->unk70 -= kFadeOut;
    // The tolerance likewise keeps a rounding remainder from adding a frame to the 15 of the fade.
    // On the last one the moby is destroyed and nothing is drawn.
    if (m->unk70 <= kFadeTolerance) {
      MOBY_DestroyMoby(m, 1);
      return;
    }
  }
  const VEC3 at = Pos(m), f = Forward(m);
  const float fade = m->unk70;
  // Each quad's cosine and sine come from two angles of their own, so the quads vary in shape
  // as well as in turn.
  for (int i = 0; i < kFlashQuads; ++i) {
    const float a = WEAPON_Uniform(-3.1415927f, 3.1415927f), b = WEAPON_Uniform(-3.1415927f, 3.1415927f);
    DRAW_OrientedQuad(&at, &f, s_QuadKey, kFlashColour, kBeamWidth * fade, 0.3f * fade, std::cos(a), std::sin(b));
  }
}

}  // namespace

const MobyClass AgentsLaser_Class = {.name = "AgentsLaser",
                                     .init = AgentsLaser_Init,
                                     .destroy = AgentsLaser_Destroy,
                                     .update = AgentsLaser_Update,
                                     .privateSize = sizeof(AgentsLaserPrivate),
                                     .typeLoad = AgentsLaser_TypeLoad};

void AgentsLaser_TypeLoad(MobyType*) {
  // Puts the level's texture number into bits 16 to 26 and keeps the rest of the key: number 0x12
  // gives 0x80127051. The mask cuts off anything above 0x7FF.
  s_QuadKey = (0x80007051u & ~0x07FF0000u) | ((FX_LevelTexture(7) << 16) & 0x07FF0000u);
}

int32_t AgentsLaser_Init(Moby* m) {
  AgentsLaserPrivate* p = Priv(m);
  *p = AgentsLaserPrivate{};
  p->beam = FX_SpawnPrimitive3(3, 1, int32_t(FX_LevelTexture(7)), 1, 0);
  if (!p->beam) {
    AGENTSHOT_Warn("AgentsLaser_Init", kPath, 139, kNoParticles);
    return MOBY_INIT_FAILED;
  }
  p->beam->function = nullptr;
  p->beam->startColour = p->beam->endColour = 0xFFFFFFFFu;
  p->beam->startWidth = p->beam->endWidth = kBeamWidth;
  m->unk70 = 0.0f;
  for (FX_QuadPrimitive*& g : p->glows) {
    g = FX_SpawnPrimitive1(0, 1, int32_t(FX_LevelTexture(14)), 1, 0);
    if (!g) {
      AGENTSHOT_Warn("AgentsLaser_Init", kPath, 166, kNoParticles);
      // The block was zeroed at the start, so Destroy finds real pointers for what was made so far
      // and null for the rest.
      AgentsLaser_Destroy(m);
      return MOBY_INIT_FAILED;
    }
    g->colour = kGlowColour;
    g->function = nullptr;
    g->halfSize = kGlowSize;
    // One angle gives both sine and cosine, so a glow is turned at random but keeps its shape.
    const float a = WEAPON_Uniform(-3.1415927f, 3.1415927f);
    g->sine = std::sin(a);
    g->cosine = std::cos(a);
  }
  Place(m);
  return MOBY_INIT_CREATED;
}

void AgentsLaser_Destroy(Moby* m) { Release(Priv(m)); }

Moby* AgentsLaser_Spawn(const VEC3* direction, const VEC3* position, AgentState* owner) {
  Moby* m = AGENTSHOT_Spawn(AGENTS_LASER_SIG, 0, direction, position, kLaserSound);
  if (!m) {
    AGENTSHOT_Warn("AgentsLaser_Spawn", kPath, 353, "Could not create AgentsLaser! Reserve more.");
    return nullptr;
  }
  AgentsLaserPrivate* p = Priv(m);
  // Init clears the whole private block, so speed and owner are set after the spawn.
  p->speed = kSpeed;
  p->owner = owner;
  return m;
}

int32_t AgentsLaser_HitTest(Moby* m) {
  AgentsLaserPrivate* p = Priv(m);
  VEC3 contact;
  CollisionResult hit;
  if (!(AGENTSHOT_Probe(m, p->owner, kProbeRadius, &contact, &hit) < kProbeRadius)) return 0;
  if (hit.kind != OBJ_KIND_MOBY) return 1;
  Moby* met = static_cast<Moby*>(hit.object);
  if (AGENTSHOT_PassesThrough(met, false)) return 0;
  // Something that takes no damage still stops the bolt.
  if (!met || !met->type || !met->type->damage) return 1;
  // The clamp keeps the level inside the eight entries of kEntries.
  const int32_t level = std::clamp<int32_t>(WEAPON_GetInfo(AGENTS_WEAPON, -1)->level, 0, 7);
  const VEC3 at = Pos(m), f = Forward(m);
  const VEC4 point{at.x, at.y, at.z, 1.0f}, dir{f.x, f.y, f.z, 0.0f};
  WEAPON_DamageVictim(met, kEntries[level], &point, &dir, m, &heroObject, AGENTS_WEAPON, nullptr);
  return 1;
}

void AgentsLaser_StartFlash(Moby* m) {
  // The phase and unk70 must both restart here, because unk70 still holds the flight time, which
  // Flash would take for brightness.
  m->state = AGENTS_LASER_FLASH;
  m->unk46 = 0;
  m->unk70 = 0.0f;
  Release(Priv(m));
}

void AgentsLaser_Update(Moby* m, float step) {
  if (!(m->flags & MOBY_FLAG_ACTIVE)) return;
  if (m->state == AGENTS_LASER_FLASH) return Flash(m);
  AgentsLaserPrivate* p = Priv(m);
  m->unk70 += step;
  if (m->unk70 >= kLifetime) return AgentsLaser_StartFlash(m);
  // 20 units a second, so a step of 1/60 moves the bolt a third of a unit, and the 5 second limit
  // gives a range of about 100 units.
  const VEC3 at = V3Add(Pos(m), V3Scale(Forward(m), p->speed * step));
  m->matrix.m[12] = at.x;
  m->matrix.m[13] = at.y;
  m->matrix.m[14] = at.z;
  Place(m);
  if (AgentsLaser_HitTest(m)) AgentsLaser_StartFlash(m);
}
