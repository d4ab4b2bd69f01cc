/*
 * Spawns, ages and draws flat splats whose size and colour follow keyed ramps over their life, and
 * builds acid splats and napalm blobs on top of them. Registration has to come before spawning,
 * since it completes the shared ramp and disc tables with the ranges and slopes that spawning and
 * drawing read. Ageing happens in the draw callbacks, so each drawn frame is one step of a
 * particle's life. A splat on a moby keeps its position and axes in the moby's frame until the
 * moby goes, then carries on in world space. A napalm blob flies inside its draw callback until a
 * line query hits something that takes a splat, which then replaces it.
 */
#include "EFFECTS/ramp_particles.h"

#include <cmath>
#include <cstdlib>

#include "EFFECTS/particle_walk.h"
#include "EFFECTS/transient.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/collision_result.h"
#include "ENGINE/draw.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "SHARED/matrix.h"

using namespace fxmod;

namespace {

// ---- Tables ----
PARFX_RampKey s_Green[4] = {{0.0f, 0xFF40FF80u, 0.1f}, {0.1f, 0xFF40FF80u, 1.0f}, {0.8f, 0xFF40FF80u, 1.0f},
                            {1.0f, 0x0040FF80u, 1.0f}};
// Each key gives time, colour and size. The splat grows from a tenth to full size in the first
// tenth of its life, holds, then loses its alpha from 0.8 on. PARFX_InitRamp fills in the slopes
// and next times.
PARFX_RampKey s_Purple[4] = {{0.0f, 0xFFDD40DDu, 0.1f}, {0.1f, 0xFFDD40DDu, 1.0f}, {0.8f, 0xFFDD40DDu, 1.0f},
                             {1.0f, 0x00DD40DDu, 1.0f}};
// Indexed by set, then by size. The three sizes of a set share one key array, and PARFX_InitRamp
// writes slopes that depend on the shortest life into it. Ramps that share keys must therefore
// have the same shortest life, here 120 frames, or the last one initialised decides for all.
PARFX_Ramp s_Acid[2][3] = {{{120.0f, 140.0f, 0.4f, 0.5f, s_Green, 4},
                            {120.0f, 140.0f, 0.5f, 1.0f, s_Green, 4},
                            {120.0f, 140.0f, 1.5f, 2.0f, s_Green, 4}},
                           {{120.0f, 140.0f, 0.4f, 0.5f, s_Purple, 4},
                            {120.0f, 140.0f, 1.0f, 1.75f, s_Purple, 4},
                            {120.0f, 140.0f, 3.0f, 3.5f, s_Purple, 4}}};
PARFX_Scale s_AcidDisc = {0.0f, 0.05f};
constexpr uint32_t kDripGreen = 0x40307050u, kDripPurple = 0x40703070u;
constexpr float kDripSpeedMin = 0.005f, kDripSpeedSpan = 0.035f;
constexpr float kDripSize = 0.7f, kDripGravity = -0.0015f;
constexpr float kDripLifeMin = 8.0001593f, kDripLifeMax = 25.000498f;
constexpr float kDripFade = 7.5001493f, kDripSpin = 0.02f;
constexpr int32_t kDripTextureSlot = 11;

PARFX_RampKey s_NapalmKeys[4] = {{0.0f, 0xFFFFFFFFu, 0.1f}, {0.1f, 0xFFFFFFFFu, 1.0f}, {0.8f, 0xFFFFFFFFu, 1.0f},
                                 {1.0f, 0x00FFFFFFu, 1.0f}};
PARFX_Ramp s_NapalmRamp = {55.0f, 65.0f, 0.3f, 0.4f, s_NapalmKeys, 4};
PARFX_Scale s_NapalmDisc = {0.0f, 0.05f};

// Squared lengths below this are taken as zero, so nothing is divided by them.
constexpr float kTiny = 0x1p-22f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
float Channel(uint32_t c, int shift) { return float(c >> shift & 0xFF); }

// A moby that a splat may stick to: a moby surface whose class takes decals, active and shown.
Moby* AttachTarget(const CollisionResult* surface) {
  if (!surface || surface->kind != OBJ_KIND_MOBY || !surface->object) return nullptr;
  auto* m = static_cast<Moby*>(surface->object);
  const MobyClass* cls = m->type ? m->type->mobyClass : nullptr;
  if (!cls || !(cls->flags & 0x10) || (cls->flags & 0x22)) return nullptr;
  // The same flag test as in LetsGo, so a splat is not attached to a moby that would drop it at
  // its first draw.
  if (!(m->flags & MOBY_FLAG_ACTIVE) || (m->flags & 0x2E)) return nullptr;
  return m;
}
// World position and axes into the moby's frame (the inverse of its matrix).
void IntoFrame(const Moby* m, VEC3* position, VEC3* r, VEC3* s) {
  MATRIX3 axes;
  MTX_ToMtx3(&axes, &m->matrix);
  // Only the position has the moby's translation taken off. The axes are directions and need just
  // the inverse turn.
  const VEC3 offset = V3Sub(*position, VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]});
  MTX3_InvTransformVec(position, &axes, &offset);
  // The axes are both input and output, so the old values are copied before they are overwritten.
  const VEC3 r0 = *r, s0 = *s;
  MTX3_InvTransformVec(r, &axes, &r0);
  MTX3_InvTransformVec(s, &axes, &s0);
}
// Position and axes of a particle in world space.
void InWorld(const RampParticleA& p, VEC3* position, VEC3* r, VEC3* s) {
  if (!p.moby) {
    *position = p.position, *r = p.axisR, *s = p.axisS;
    return;
  }
  MTX_TransformPoint(position, &p.moby->matrix, &p.position);
  MTX_TransformVec(r, &p.moby->matrix, &p.axisR);
  MTX_TransformVec(s, &p.moby->matrix, &p.axisS);
}
// Read through the particle's plain pointer at each draw, so the moby's memory must stay readable
// with its flags up to date until the splat has let go.
bool LetsGo(const Moby* m) { return (m->flags & 0x2E) || !(m->flags & MOBY_FLAG_ACTIVE); }

// The ramp's values at the particle's age: size and the packed colour.
float RampAt(const RampParticleA& p, float age, uint32_t* colour) {
  const PARFX_RampKey& k = p.ramp->keys[p.key];
  // Values run in a straight line from the current key. With size 0.1 at time 0 and 1.0 at time
  // 0.1 the slope is 9, so at age 0.05 the size is 0.1 + 9 * 0.05 = 0.55.
  const float d = age - k.time;
  // AcidFx_Update needs the size alone and passes null.
  if (colour) {
    *colour = Byte(Channel(k.colour, 0) + k.redSlope * d) | Byte(Channel(k.colour, 8) + k.greenSlope * d) << 8 |
              Byte(Channel(k.colour, 16) + k.blueSlope * d) << 16 | Byte(Channel(k.colour, 24) + k.alphaSlope * d) << 24;
  }
  return k.size + k.sizeSlope * d;
}

void Place(RampParticleA& q, const PARFX_SpawnDesc& d, float* x, float t) {
  // The random number picks the squared radius, which spreads the points evenly over the disc's
  // area instead of crowding them at the centre. For radii 0 to 0.05 a middle draw gives
  // sqrt(0.00125) = 0.035.
  const float radius = std::sqrt(d.scale->minSquared + d.scale->squaredRange * Next(x));
  float c, s;
  MATH_SinCos(&s, &c, Angle(x));
  q.rate = 1.0f / Ranged(x, d.ramp->lifeMin, d.ramp->lifeRange);
  const float scale = Ranged(x, d.ramp->scaleMin, d.ramp->scaleRange);
  // The offset follows the descriptor's own axes, before scaling. Origin and axes must be in one
  // frame, the moby's when there is one, and the result is then in that frame too.
  q.position = V3MulAdd(*d.origin, V3Add(V3Scale(*d.axisR, c), V3Scale(*d.axisS, s)), radius);
  q.axisR = V3Scale(*d.axisR, scale);
  q.axisS = V3Scale(*d.axisS, scale);
  q.key = 0;
  // A t of 0 starts the particle one whole step old and a t of 1 starts it new. With a life of 125
  // frames the step is 0.008, so t = 0 gives 0.992.
  q.life = 1.0f - q.rate * (1.0f - t);
  // The particle keeps the pointer, so the ramp must outlive it. The vectors of the descriptor are
  // copied and may be locals of the caller.
  q.ramp = d.ramp;
  q.moby = d.moby;
}

// Ages the particle and writes its six world vertices with the texture window (u0, v0)-(u1, v1);
// -1 when it died, 0 when it is not drawn this frame.
int32_t DrawRamp(RampParticleA& p, DRAW_Vertex6* v, uint16_t u0, uint16_t v0, uint16_t u1, uint16_t v1) {
  const float life = p.life - p.rate;
  if (life < 0.0f) return -1;
  p.life = life;
  const float age = 1.0f - life;
  // Moves on by one key a frame at most, and not past the last. PARFX_InitRamp allows for this by
  // aiming its slopes at a key at least one frame's step away.
  if (age > p.ramp->keys[p.key].nextTime && p.key + 1 < p.ramp->keyCount) ++p.key;
  uint32_t colour = 0;
  const float size = RampAt(p, age, &colour);
  if (p.moby && LetsGo(p.moby)) {
    // Where it was last drawn, in world space from now on.
    InWorld(p, &p.position, &p.axisR, &p.axisS);
    // Cleared only after InWorld, which still needs the moby's matrix. The splat skips this frame
    // and is drawn from its world position in the next.
    p.moby = nullptr;
    return 0;
  }
  VEC3 at, r, s;
  InWorld(p, &at, &r, &s);
  r = V3Scale(r, size);
  s = V3Scale(s, size);
  auto corner = [&](float kr, float ks, uint16_t u, uint16_t t) {
    const VEC3 c = V3Add(at, V3Add(V3Scale(r, kr), V3Scale(s, ks)));
    return DRAW_Vertex6{u, t, colour, c.x, c.y, c.z};
  };
  // The first and last corners are doubled, so quads that follow each other in one triangle strip
  // are joined by triangles without area. The corners lie at plus and minus one axis, so the quad
  // is twice the scaled axes across.
  v[0] = v[1] = corner(-1.0f, -1.0f, u0, v0);
  v[2] = corner(-1.0f, 1.0f, u0, v1);
  v[3] = corner(1.0f, -1.0f, u1, v0);
  v[4] = v[5] = corner(1.0f, 1.0f, u1, v1);
  return 6;
}

// Clamped first, because converting a float outside the target's range is undefined in C++.
uint16_t U16(float f) { return uint16_t(Clamp(f, 0.0f, 65535.0f)); }

// The blob's six screen vertices stretched along its velocity; 0 when not drawn.
int32_t DrawBlob(const NapalmBlobParticle& b, DRAW_Vertex1* v, const PAR_ClassInfo* info) {
  const DRAW_View* view = info->view;
  DRAW_Projection p;
  // A return of 0 only skips the drawing. The blob lives on and may come back into view.
  if (!DRAW_ProjectPoint(view, &b.position, &p)) return 0;
  const VEC3 right{view->camera.m[0], view->camera.m[1], view->camera.m[2]};
  const VEC3 up{view->camera.m[4], view->camera.m[5], view->camera.m[6]};
  const float sq = V3LenSq(b.velocity);
  // A blob that hardly moves has no usable direction and is stretched along the screen's
  // horizontal.
  float ax = 1.0f, ay = 0.0f;
  if (sq >= 1e-6f) {
    const float inv = 1.0f / std::sqrt(sq);
    // The components of the flight direction across and up the screen. They shrink as the blob
    // flies more along the view axis: at 60 degrees out of the screen plane both its length and
    // its width are drawn at half size.
    ax = -V3Dot(b.velocity, right) * inv;
    ay = -V3Dot(b.velocity, up) * inv;
  }
  const float sx = view->scaleX, sy = view->scaleY;
  const float L = b.length * p.inv, W = b.width * p.inv;
  const float lx = L * sx * ax, ly = L * sy * ay, wx = W * sx * ay, wy = W * sy * ax;
  // Skips the blob when even its near edge lies outside the view on either axis.
  if (std::fabs(p.px) - std::fabs(lx) - std::fabs(wx) > view->halfWidth ||
      std::fabs(p.py) - std::fabs(ly) - std::fabs(wy) > view->halfHeight)
    return 0;
  const uint16_t half = uint16_t(info->textureHeight / 2);
  // Picks the upper or lower half of the texture afresh at each draw, so the blob flickers between
  // two images.
  const bool upper = (std::rand() & 1) != 0;
  const uint16_t vA = upper ? 0 : half, vB = upper ? half : info->textureHeight;
  const int16_t z = Depth(p.depth);
  auto corner = [&](float x, float y, uint16_t u, uint16_t t) {
    return DRAW_Vertex1{u, t, b.colour, int16_t(int32_t(p.sx + x)), int16_t(int32_t(p.sy + y)), z, 0};
  };
  v[0] = v[1] = corner(-lx - wx, -ly + wy, 0, vA);
  v[2] = corner(-lx + wx, -ly - wy, 0, vB);
  v[3] = corner(lx - wx, ly + wy, info->textureWidth, vA);
  v[4] = v[5] = corner(lx + wx, ly - wy, info->textureWidth, vB);
  return 6;
}

}  // namespace

// ---- Ramps -------------------------------------------------------------------------------------

void PARFX_InitRamp(PARFX_Ramp* ramp) {
  ramp->lifeRange = Range(ramp->lifeMin, ramp->lifeMax);
  ramp->scaleRange = Range(ramp->scaleMin, ramp->scaleMax);
  // The shorter life gives the largest step of age, whichever way round the two limits are
  // written.
  const float g = std::fmin(ramp->lifeMin, ramp->lifeMax);
  const float frame = 1.0f / g;  // the largest step of age a frame
  const int32_t n = ramp->keyCount;
  float h = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    PARFX_RampKey& k = ramp->keys[i];
    // Forces the times into 0 to 1 and into rising order: 0, 0.5, 0.3 becomes 0, 0.5, 0.5. The
    // second loop relies on this for its differences. Running it again on the same keys changes
    // nothing.
    k.time = Clamp(k.time, h, 1.0f);
    h = k.time;
    k.sizeSlope = k.redSlope = k.greenSlope = k.blueSlope = k.alphaSlope = 0.0f;
  }
  for (int32_t i = 0; i < n; ++i) {
    PARFX_RampKey& k = ramp->keys[i];
    if (i == n - 1) {
      k.nextTime = 1e30f;
      break;
    }
    k.nextTime = Clamp(ramp->keys[i + 1].time, k.time, 1.0f);
    // Aims the slope at the first later key at least one step away, or at the last key. With a
    // shortest life of 50 frames the step is 0.02, so a key at 0.1 passes over one at 0.11 and
    // aims at one at 0.5. A nearer target would be overshot within a single frame.
    int32_t target = n - 1;
    for (int32_t j = i + 1; j < n - 1; ++j)
      if (ramp->keys[j].time - k.time >= frame) {
        target = j;
        break;
      }
    const PARFX_RampKey& t = ramp->keys[target];
    const float dt = t.time - k.time;
    // Keys that practically coincide keep the zero slopes set above, which avoids a division by
    // almost nothing.
    if (dt <= 0x1p-11f) continue;
    k.sizeSlope = (t.size - k.size) / dt;
    k.redSlope = (Channel(t.colour, 0) - Channel(k.colour, 0)) / dt;
    k.greenSlope = (Channel(t.colour, 8) - Channel(k.colour, 8)) / dt;
    k.blueSlope = (Channel(t.colour, 16) - Channel(k.colour, 16)) / dt;
    k.alphaSlope = (Channel(t.colour, 24) - Channel(k.colour, 24)) / dt;
  }
}

void PARFX_InitScale(PARFX_Scale* s) {
  s->minSquared = s->radiusMin * s->radiusMin;
  // The random scale is folded into the range, so Place multiplies by a raw random number. Until
  // this has run, the disc has no size.
  s->squaredRange = (s->radiusMax * s->radiusMax - s->minSquared) * MATH_RAND_UNIT;
}

int32_t PARFX_RegisterA(uint32_t key, PAR_UpdateCallback update) {
  return Register(key, PARFX_DrawA, sizeof(RampParticleA), -1, update);
}
int32_t PARFX_RegisterB(uint32_t key, PAR_UpdateCallback update) {
  return Register(key, PARFX_DrawB, sizeof(RampParticleB), -1, update);
}

void PARFX_SpawnA(int32_t particleClass, const PARFX_SpawnDesc* d, int32_t n, float t0, float dt) {
  float x = Seed();
  // Successive particles get different starting ages: with t0 = 0 and dt = 0.25 four of them start
  // at t = 0, 0.25, 0.5 and 0.75, spread through one frame's step.
  SpawnRuns<RampParticleA>(particleClass, n, [&](RampParticleA& q, int32_t i) { Place(q, *d, &x, t0 + float(i) * dt); });
}

void PARFX_SpawnB(int32_t particleClass, const PARFX_SpawnDescB* d, int32_t n, float t0, float dt) {
  float x = Seed();
  SpawnRuns<RampParticleB>(particleClass, n, [&](RampParticleB& q, int32_t i) {
    Place(q.a, d->base, &x, t0 + float(i) * dt);
    q.uA = d->uA, q.vA = d->vA, q.uB = d->uB, q.vB = d->vB;
  });
}

uint32_t PARFX_DrawA(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo*) {
  auto* v = static_cast<DRAW_Vertex6*>(out);
  return Walk<RampParticleA>(emitter, capacity, 6, [&](RampParticleA& p, uint32_t at) {
    // The whole texture spans 0 to 0x8000 (32768). PARFX_DrawB takes each particle's own window in
    // the same units.
    return DrawRamp(p, v + at, 0, 0, 0x8000, 0x8000);
  });
}

uint32_t PARFX_DrawB(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo*) {
  auto* v = static_cast<DRAW_Vertex6*>(out);
  return Walk<RampParticleB>(emitter, capacity, 6, [&](RampParticleB& p, uint32_t at) {
    return DrawRamp(p.a, v + at, U16(p.uA), U16(p.vA), U16(p.uB), U16(p.vB));
  });
}

// ---- Acid --------------------------------------------------------------------------------------

const PARFX_Ramp* AcidFx_Ramp(int32_t set, int32_t size) {
  return set >= 0 && set < 2 && size >= 0 && size < 3 ? &s_Acid[set][size] : nullptr;
}

int32_t AcidFx_Register(uint32_t key) {
  // The slopes and ranges must be in place before the first spawn, which reads them without a
  // check.
  for (auto& set : s_Acid)
    for (PARFX_Ramp& r : set) PARFX_InitRamp(&r);
  PARFX_InitScale(&s_AcidDisc);
  return PARFX_RegisterA(key, AcidFx_Update);
}

void AcidFx_Spawn(int32_t particleClass, const VEC3* position, const VEC3* direction, const CollisionResult* surface,
                  int32_t size, int32_t set) {
  const PARFX_Ramp* ramp = AcidFx_Ramp(set, size);
  // A set or size outside the table gives a null ramp, so such a call spawns nothing.
  if (!ramp || !position || !direction || !surface) return;
  const VEC3 n = surface->normal;
  float c, s;
  const float a = float(std::rand()) * MATH_RAND_ANGLE - MATH_PI;
  c = std::cos(a), s = std::sin(a);
  // The direction turned about the normal.
  VEC3 axisS = V3Add(V3Add(V3Scale(*direction, c), V3Scale(V3Cross(n, *direction), s)),
                     V3Scale(n, V3Dot(n, *direction) * (1.0f - c)));
  // At right angles to the normal and to the turned direction. The normal should have unit length,
  // and a direction running along it would make this axis zero and the splat flat.
  VEC3 axisR = V3Cross(n, axisS);
  VEC3 at = *position;
  Moby* moby = AttachTarget(surface);
  // Converted before the descriptor is filled, because Place works in whatever frame it is given
  // and DrawRamp applies the moby's matrix later.
  if (moby) IntoFrame(moby, &at, &axisR, &axisS);
  const PARFX_SpawnDesc d{ramp, &s_AcidDisc, &at, &axisR, &axisS, moby};
  PARFX_SpawnA(particleClass, &d, 1, 0.0f, 0.0f);
}

void AcidFx_Update(PAR_Emitter* emitter) {
  const PAR_Block* head = reinterpret_cast<const PAR_Block*>(emitter);
  for (PAR_Block* b = emitter->oldest; b != head; b = b->next) {
    auto* data = static_cast<RampParticleA*>(b->data);
    // The live particles of a block start at its first index, not at 0.
    for (uint32_t i = b->first; i < uint32_t(b->first) + b->count; ++i) {
      const RampParticleA& p = data[i];
      const float age = 1.0f - p.life;
      // No drips once the splat has begun to fade.
      if (age >= 0.8f) continue;
      const int32_t roll = std::rand() % 15;
      // Rolls 0 and 1 out of 15 pass, so a splat drips in about two updates of fifteen.
      if (roll > 1) continue;
      const float l = RampAt(p, age, nullptr);
      // Drips fall from where the splat is in the world, attached or not.
      VEC3 at, r, s;
      InWorld(p, &at, &r, &s);
      // With axisR made as normal cross axisS, this order of the product points out of the
      // surface, so drips leave the splat instead of entering it.
      const VEC3 u = V3Cross(s, r);
      const float sq = V3LenSq(u);
      VEC3 velocity{0.0f, 1.0f, 0.0f};
      if (sq >= kTiny) velocity = V3Scale(u, (kDripSpeedMin + float(std::rand()) * MATH_RAND_UNIT * kDripSpeedSpan) / std::sqrt(sq));
      // Scatters the start by up to half the splat's present size, along world x and z only.
      at.x += (float(std::rand()) * MATH_RAND_UNIT - 0.5f) * l;
      at.z += (float(std::rand()) * MATH_RAND_UNIT - 0.5f) * l;
      // Tells the two sets apart by the low colour byte, 0x80 in the green keys and 0xDD in the
      // purple ones. A change to that byte in the green table would switch its drips to the other
      // colour.
      const uint32_t colour = (p.ramp->keys[p.key].colour & 0xFF) == 128 ? kDripGreen : kDripPurple;
      const float life = kDripLifeMin + float(std::rand()) * MATH_RAND_UNIT * (kDripLifeMax - kDripLifeMin);
      FX_SpawnParticle(1, &at, &velocity, colour, 3, kDripTextureSlot, 1, 0, 0, kDripSize * l, kDripGravity, life,
                       kDripFade, kDripSpin, 0.0f, 1.0f, 0.0f);
    }
  }
}

// ---- Napalm ------------------------------------------------------------------------------------

const PARFX_Ramp* NapalmFx_SplatRamp() { return &s_NapalmRamp; }

void NapalmFx_Register(int32_t* blobClass, uint32_t blobKey, int32_t* splatClass, uint32_t splatKey,
                       PAR_UpdateCallback splatUpdate) {
  // The key's low six bits are set to 5 whatever the caller passed. The rest of the key is kept.
  const int32_t blobs = Register((blobKey & ~0x3Fu) | 5u, NapalmFx_Draw, sizeof(NapalmBlobParticle), -1);
  if (blobClass) *blobClass = blobs;
  PARFX_InitRamp(&s_NapalmRamp);
  PARFX_InitScale(&s_NapalmDisc);
  const int32_t splats = PARFX_RegisterB(splatKey, splatUpdate);
  if (splatClass) *splatClass = splats;
}

int32_t NapalmFx_Spawn(int32_t blobClass, int32_t splatClass, const NapalmFx_SpawnDesc* d, int32_t n, float t0,
                       float dt) {
  if (!d || !d->params) return 0;
  const NapalmFxParams& p = *d->params;
  float x = Seed();
  auto between = [&](float lo, float hi) { return lo + (hi - lo) * MATH_RAND_UNIT * Next(&x); };
  SpawnRuns<NapalmBlobParticle>(blobClass, n, [&](NapalmBlobParticle& b, int32_t i) {
    const float radius = between(d->radiusMin, d->radiusMax);
    b.width = between(p.widthMin, p.widthMax);
    const float life = between(p.lifeMin, p.lifeMax);
    const float speed = between(p.speedMin, p.speedMax);
    const float height = between(-d->verticalSpread, d->verticalSpread);
    float c, s;
    MATH_SinCos(&s, &c, Angle(&x));
    b.length = between(p.lengthMin, p.lengthMax);
    // Keeps the direction at unit length: a height of 0.6 leaves a ring of 0.8. The clamp stops a
    // height beyond 1 from giving the root of a negative number.
    const float ring = std::sqrt(std::fmax(0.0f, 1.0f - height * height));
    const VEC3 e{ring * c, height, ring * s};
    b.position = V3MulAdd(d->position, e, radius);
    b.velocity = V3Scale(e, speed);
    b.rate = 1.0f / life;
    // Here a larger offset makes a blob older, the reverse of t in Place.
    b.life = 1.0f - b.rate * (t0 + float(i) * dt);
    b.colour = p.colour;
    b.gravity = p.gravity;
    // Each blob carries the class for its splat, since the draw callback has nowhere else to get
    // it.
    b.splatClass = splatClass;
  });
  return 0;
}

void NapalmFx_SpawnSplat(int32_t splatClass, const VEC3* point, const CollisionResult* surface) {
  if (!point || !surface) return;
  const VEC3 n = surface->normal;
  const float a = float(std::rand()) * MATH_RAND_UNIT * (2.0f * MATH_PI);
  const VEC3 d{std::cos(a), 0.0f, std::sin(a)};
  // A horizontal direction at a random angle, crossed with the normal, gives an axis lying in the
  // surface whatever its slope.
  VEC3 axisS = V3Cross(d, n);
  const float sq = V3LenSq(axisS);
  if (sq >= kTiny) axisS = V3Scale(axisS, 1.0f / std::sqrt(sq));
  VEC3 axisR = V3Cross(n, axisS);
  // Picks one of four tiles: each side of the window is 16384, half the texture's 32768.
  const float u0 = (std::rand() & 1) ? 16384.0f : 0.0f;
  const float v0 = (std::rand() & 1) ? 16384.0f : 0.0f;
  VEC3 at = *point;
  Moby* moby = AttachTarget(surface);
  if (moby) IntoFrame(moby, &at, &axisR, &axisS);
  const PARFX_SpawnDescB desc{{&s_NapalmRamp, &s_NapalmDisc, &at, &axisR, &axisS, moby},
                              u0, v0, u0 + 16384.0f, v0 + 16384.0f};
  PARFX_SpawnB(splatClass, &desc, 1, 0.0f, 0.0f);
}

uint32_t NapalmFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  auto* v = static_cast<DRAW_Vertex1*>(out);
  return Walk<NapalmBlobParticle>(emitter, capacity, 6, [&](NapalmBlobParticle& b, uint32_t at) -> int32_t {
    // Tested before the step, so a blob whose life falls below zero in this frame is still moved
    // and drawn once, and goes at the next draw.
    if (b.life < 0.0f) return -1;
    b.life -= b.rate;
    const float sq = V3LenSq(b.velocity);
    // A blob at rest has no direction to query along, and the test also keeps the division below
    // away from zero.
    if (sq > 0.0f) {
      const float speed = std::sqrt(sq);
      const VEC3 dir = V3Scale(b.velocity, 1.0f / speed);
      float distance = 0.0f;
      CollisionResult hit{};
      // The query reaches as far as one frame's travel, since speed is distance a frame.
      if (COLL_LosQuery(&distance, &hit, &b.position, &dir, 0x28, 0, 0, speed)) {
        // Surfaces other than mobys take a splat, and so do mobys of kinds 4 to 6. Any other moby
        // lets the blob fly on through it.
        bool splat = hit.kind != OBJ_KIND_MOBY;
        if (!splat && hit.object) {
          const Moby* m = static_cast<const Moby*>(hit.object);
          splat = m->type && m->type->kind >= 4 && m->type->kind <= 6;
        }
        if (splat) {
          // Lifted 0.02 off the surface along its normal, so the splat does not lie in the same
          // plane and fight with it for depth.
          const VEC3 point = V3MulAdd(V3MulAdd(b.position, dir, distance), hit.normal, 0.02f);
          NapalmFx_SpawnSplat(b.splatClass, &point, &hit);
          return -1;
        }
      }
    }
    b.velocity.y -= b.gravity;
    b.position = V3Add(b.position, b.velocity);
    return DrawBlob(b, v + at, info);
  });
}
