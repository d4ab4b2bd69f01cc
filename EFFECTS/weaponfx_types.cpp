// Particle types of weapons, crystals and the hero: debris chips, fading quads, Polarizer strips
// and arc sprites.
#include "EFFECTS/weaponfx_types.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CORE/frame_timing.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/particle_walk.h"
#include "EFFECTS/streaks.h"
#include "EFFECTS/transient.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/draw.h"
#include "SHARED/matrix.h"

namespace {

// The low two bits of lowBits are the primitive kind and the bits above them the vertex format.
// The format must match the vertex struct the draw callback casts to: 1 | 6 << 2 is 25, kind 1
// with format 6, for the callback that writes DRAW_Vertex6.
int32_t Register(uint32_t key, uint32_t lowBits, uint16_t size, PAR_DrawCallback draw) {
  ParticleClassDesc d{};
  PAR_InitClassDesc(&d, (key & ~0x3Fu) | lowBits, draw, size, 0, -1, nullptr);
  return PAR_FindOrCreateClass(&d);
}

// Spawns count particles of the class run by run, fill(particle, index) writing each; stops when
// memory runs out. Returns the particles made.
template <class P, class Fill>
int32_t EmitRuns(int32_t particleClass, int32_t count, Fill fill) {
  return fxmod::SpawnRuns<P>(particleClass, count, fill);
}

// The module walk with step(particle, &vertices written, at) answering whether it lives on.
template <class P, class Step>
uint32_t Walk(PAR_Emitter* emitter, uint32_t capacity, uint32_t perParticle, Step step) {
  return fxmod::Walk<P>(emitter, capacity, perParticle, [&](P& p, uint32_t at) -> int32_t {
    uint32_t n = 0;
    // Zero and -1 differ: zero vertices means alive but not drawn this frame, -1 means the
    // particle has ended. A step that culls a particle must therefore still return true, or it
    // would vanish for good on leaving the screen.
    return step(p, &n, at) ? int32_t(n) : -1;
  });
}

VEC3 Row(const MATRIX3& m, int r) { return m.row[r]; }

}  // namespace

// ---- Debris chips ----------------------------------------------------------------------------------

int32_t FX_RegisterClassRec60(uint32_t key) { return Register(key, 0 | 1 << 2, sizeof(DebrisParticle), FX_DrawDebris); }

uint32_t FX_DrawDebris(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  // The callback moves the particles as well as drawing them, so on this early exit they neither
  // age nor move.
  if (!out || !info || !info->view) return 0;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  const DRAW_View* view = info->view;
  return Walk<DebrisParticle>(emitter, capacity, 2, [&](DebrisParticle& p, uint32_t* n, uint32_t at) {
    // Gravity is taken off before the move, so this frame's step already uses the new velocity.
    const float vy = p.velocityY - p.gravity;
    float height = p.height + vy;
    p.velocityY = vy;
    if (height < p.floorHeight) {
      // A bounce mirrors the overshoot about the floor and costs horizontal speed through
      // friction. With the floor at 0, height 0.1 and vy -0.3, the chip would reach -0.2, so it is
      // put at 0.2; with restitution 0.5 it then rises at 0.15.
      if (p.bounces > 0) {
        --p.bounces;
        p.velocityX *= p.friction;
        p.velocityZ *= p.friction;
        height = 2.0f * p.floorHeight - height;
        p.velocityY = -(vy * p.restitution);
      } else if (p.floorHeight - height > p.size) {
        // With no bounces left the chip drops through the floor, and it ends only once it is more
        // than its own size below, so it is hidden before it is removed.
        return false;
      }
    }
    // The new position is stored before the visibility tests, so chips out of view keep flying and
    // bouncing.
    p.height = height;
    p.x += p.velocityX;
    p.z += p.velocityZ;
    const VEC3 pos{p.x, p.height, p.z};
    DRAW_Projection pr;
    if (!DRAW_ProjectPoint(view, &pos, &pr)) return true;
    // The size is a half extent: the sprite reaches this far to either side of the projected
    // centre.
    const float hx = p.size * pr.inv * view->scaleX, hy = p.size * pr.inv * view->scaleY;
    // px and py are measured from the middle of the view, so one absolute comparison covers both
    // opposite edges. A chip is skipped only when its whole rectangle is outside.
    if (std::fabs(pr.px) - hx > view->halfWidth || std::fabs(pr.py) - hy > view->halfHeight) return true;
    // Corners become texels here: the low 16 bits hold u and the high 16 bits v. A u of 1024 in a
    // texture 64 wide gives 1024 * 64 / 4096 = 16.
    auto u = [&](uint32_t c) { return uint16_t((c & 0xFFFFu) * info->textureWidth / 4096u); };
    auto w = [&](uint32_t c) { return uint16_t((c >> 16) * info->textureHeight / 4096u); };
    uint16_t u0 = u(p.corner0), v0 = w(p.corner0), u1 = u(p.corner1), v1 = w(p.corner1);
    // Swapping the texture corners flips the picture while the screen rectangle stays put. The two
    // bits are independent, so a value of 3 flips both ways.
    if (p.mirror & 1) std::swap(u0, u1);
    if (p.mirror & 2) std::swap(v0, v1);
    const int16_t z = int16_t(DRAW_ClampDepth(pr.depth, 0));
    // Two opposite corners are enough for this primitive kind, which is why the walk reserves two
    // vertices per chip.
    v[at] = {u0, v0, p.colour, int16_t(int32_t(pr.sx - hx)), int16_t(int32_t(pr.sy - hy)), z, 0};
    v[at + 1] = {u1, v1, p.colour, int16_t(int32_t(pr.sx + hx)), int16_t(int32_t(pr.sy + hy)), z, 0};
    *n = 2;
    return true;
  });
}

int32_t FX_EmitE(int32_t particleClass, const FX_DebrisDesc* d, int32_t count, float offset, float step) {
  if (!d || !d->params) return 0;
  const FX_DebrisParams& k = *d->params;
  return EmitRuns<DebrisParticle>(particleClass, count, [&](DebrisParticle& p, int32_t index) {
    // With offset 0.5 and step 0.25, chip 2 starts 1.0 along the row.
    const VEC3 at = V3MulAdd(d->origin, Row(d->orientation, 2), offset + float(index) * step);
    // The polar angle is picked evenly in radians, not by area, so chips crowd towards row 1 when
    // the spread starts at 0.
    const float polar = FX_RandIn(d->minSpread, d->maxSpread), azimuth = FX_Rand01() * FX_TWO_PI;
    // Spherical coordinates around row 1: a polar angle of 0 flies straight along it, and the
    // azimuth turns the rest through rows 0 and 2. The result has unit length as long as the rows
    // are orthonormal, so the speed below is the true speed.
    VEC3 dir = V3Scale(Row(d->orientation, 1), std::cos(polar));
    dir = V3MulAdd(dir, Row(d->orientation, 0), std::sin(polar) * std::cos(azimuth));
    dir = V3MulAdd(dir, Row(d->orientation, 2), std::sin(polar) * std::sin(azimuth));
    const VEC3 vel = V3Scale(dir, FX_RandIn(k.minSpeed, k.maxSpeed));
    // An empty grid counts as one cell, which keeps the modulo and the divisions below from
    // dividing by zero.
    const uint32_t cols = std::max<uint16_t>(k.columns, 1), rows = std::max<uint16_t>(k.rows, 1);
    const uint32_t cell = uint32_t(std::rand()) % (cols * rows);
    // Cells are numbered row by row. In a grid of 4 columns and 2 rows, cell 6 is column 2, row 1,
    // so its corners are (2048, 2048) and (3072, 4096) in 1/4096 units.
    const uint32_t c = cell % cols, r = cell / cols;
    // The values are matched to the fields by position, so this list must follow the declaration
    // order of DebrisParticle.
    p = DebrisParticle{at.x, at.y, at.z, vel.x, vel.y, vel.z,
                       MATH_LerpColor(k.colour[0], k.colour[1], FX_Rand01()), FX_RandIn(k.minSize, k.maxSize),
                       d->floorHeight, k.gravity, k.restitution, k.friction,
                       (c * 4096u / cols) | (r * 4096u / rows) << 16,
                       ((c + 1) * 4096u / cols) | ((r + 1) * 4096u / rows) << 16, int16_t(std::rand() & 3),
                       k.bounces};
  });
}

// ---- Rotating fading quads -------------------------------------------------------------------------

int32_t FX_RegisterClassRec80(uint32_t key) {
  return Register(key, 1 | 1 << 2, sizeof(FadeQuadParticle), FX_DrawFadeQuads);
}

uint32_t FX_DrawFadeQuads(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  return Walk<FadeQuadParticle>(emitter, capacity, 6, [&](FadeQuadParticle& p, uint32_t* n, uint32_t at) {
    // The quad moves before its velocity changes, so the first frame uses the emitted velocity
    // unaltered.
    p.position = V3Add(p.position, p.velocity);
    p.velocity.y -= p.gravity;
    p.velocity.x *= p.damping;
    p.velocity.z *= p.damping;
    // Vertical damping applies only while rising; on the way down gravity alone sets the speed.
    if (p.velocity.y > 0.0f) p.velocity.y *= p.damping;
    p.age += 1.0f;
    if (p.age > p.fadeStart) {
      // The faded alpha is stored back as a whole number, so a rate of 2.5 takes 255 to 252 and
      // then 249. Running out of alpha is the only way a quad ends, so the record needs a positive
      // fade rate.
      const float a = float(FX_Alpha(p.colour)) - p.fadeRate;
      if (a <= 0.0f) return false;
      p.colour = FX_WithAlpha(p.colour, uint32_t(a));
    }
    // The stored sine and cosine are turned by those of the spin, which saves calling the
    // trigonometric functions for every quad on every frame.
    FX_Turn(&p.rotSin, &p.rotCos, p.spinSin, p.spinCos);
    p.size += p.sizeGrowth;
    // When no quad is written, n stays 0 and the particle lives on unseen.
    if (FX_WriteScreenQuad(v + at, info->view, p.position, p.size, p.rotSin, p.rotCos, p.depthBias, p.colour,
                           info->textureWidth, info->textureHeight))
      *n = 6;
    return true;
  });
}

int32_t FX_EmitRandomCount(int32_t particleClass, const VEC3* position, const FX_RandomCountDesc* d, float minAngle,
                           float maxAngle) {
  if (!position || !d) return 0;
  uint32_t count = d->minCount;
  // The upper bound is exclusive: 4 and 8 give 4 to 7. The comparison also guards the unsigned
  // subtraction against wrapping and the modulo against zero; equal or reversed bounds give the
  // minimum.
  if (d->maxCount > d->minCount) count += uint32_t(std::rand()) % (d->maxCount - d->minCount);
  return EmitRuns<FadeQuadParticle>(particleClass, int32_t(count), [&](FadeQuadParticle& p, int32_t) {
    const float e = FX_RandIn(minAngle, maxAngle), a = FX_Rand01() * FX_TWO_PI;
    const float speed = FX_RandIn(d->minSpeed, d->maxSpeed);
    const float rot = FX_RandAngle(), spin = FX_RandIn(d->minSpin, d->maxSpin);
    // Clearing the record first sets the age to 0, which the fade test counts from.
    p = FadeQuadParticle{};
    p.position = *position;
    // The elevation splits the speed between height and ground plane, and the azimuth splits the
    // ground part between x and z, so the vector's length equals the speed.
    p.velocity = VEC3{std::cos(e) * std::cos(a) * speed, std::sin(e) * speed, std::cos(e) * std::sin(a) * speed};
    p.size = FX_RandIn(d->minSize, d->maxSize);
    p.gravity = d->gravity;
    p.fadeStart = FX_RandIn(d->minFadeStart, d->maxFadeStart);
    p.fadeRate = d->fadeRate;
    p.rotCos = std::cos(rot);
    p.rotSin = std::sin(rot);
    p.spinCos = std::cos(spin);
    p.spinSin = std::sin(spin);
    p.sizeGrowth = FX_RandIn(d->minGrowth, d->maxGrowth);
    p.colour = MATH_LerpColor(d->colour[0], d->colour[1], FX_Rand01());
    p.damping = d->damping;
    p.depthBias = d->depthBias;
  });
}


// ---- Spinning quads --------------------------------------------------------------------------------

int32_t FX_RegisterClassRec76(uint32_t key) {
  return Register(key, 1 | 1 << 2, sizeof(SpinQuadParticle), FX_DrawSpinQuads);
}

uint32_t FX_DrawSpinQuads(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  return Walk<SpinQuadParticle>(emitter, capacity, 6, [&](SpinQuadParticle& p, uint32_t* n, uint32_t at) {
    p.remaining -= p.decrement;
    // Exactly 0 still counts as alive. A life of 4 frames gives a decrement of 0.25 and draws at
    // 0.75, 0.5, 0.25 and 0, the last with zero alpha, and ends on the fifth frame.
    if (p.remaining < 0.0f) return false;
    p.velocity.x *= p.horizontalDamping;
    p.velocity.z *= p.horizontalDamping;
    // Damping comes before gravity and works in both directions, so a fall levels out: with
    // damping 0.9 and gravity 0.01 the velocity tends to -0.1, where 0.9 * -0.1 - 0.01 gives -0.1
    // again.
    p.velocity.y = p.velocity.y * p.verticalDamping - p.gravity;
    p.position = V3Add(p.position, p.velocity);
    FX_Turn(&p.rotSin, &p.rotCos, p.spinSin, p.spinCos);
    // Size and alpha are worked out afresh from the remaining life, so no rounding builds up. A
    // start size of 2 and an end size of 0.5 give 1.25 at half life.
    const float size = p.endSize + p.remaining * p.sizeGrowth;
    const uint32_t alpha = uint32_t(std::clamp(p.alphaScale * p.remaining, 0.0f, 255.0f));
    if (FX_WriteScreenQuad(v + at, info->view, p.position, size, p.rotSin, p.rotCos, 0, FX_WithAlpha(p.colour, alpha),
                           info->textureWidth, info->textureHeight))
      *n = 6;
    return true;
  });
}

namespace {
// A unit direction uniform over the cap of directions within acos(cosine) of axis 2.
VEC3 ConeDirection(const MATRIX3& axes, float cosine) {
  // Picking the cosine evenly, rather than the angle, is what makes the directions uniform over
  // the cap's area. A cosine of 0.5 keeps them within 60 degrees of the axis. The min keeps the
  // range in order for inputs above 1.
  const float c = FX_RandIn(std::min(cosine, 1.0f), 1.0f);
  // Rounding can push 1 - c * c slightly below zero, which the max keeps out of the square root.
  const float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
  const float a = FX_Rand01() * FX_TWO_PI;
  return V3Add(V3Scale(axes.row[2], c),
               V3Add(V3Scale(axes.row[0], s * std::cos(a)), V3Scale(axes.row[1], s * std::sin(a))));
}
}  // namespace

int32_t FX_EmitF(int32_t particleClass, const FX_SpinQuadDesc* d, int32_t count, float offset, float step) {
  if (!d) return 0;
  return EmitRuns<SpinQuadParticle>(particleClass, count, [&](SpinQuadParticle& p, int32_t index) {
    // At a cosine of -1 the cone is the whole sphere, so the axes are not read and may be left at
    // their default.
    const VEC3 dir = d->coneCos > -1.0f ? ConeDirection(d->axes, d->coneCos) : FX_RandomUnit();
    // At least one frame of life keeps the decrement finite and no greater than 1.
    const float life = std::max(1.0f, FX_RandIn(d->minLife, d->maxLife));
    const float rot = FX_RandAngle(), spin = FX_RandIn(d->minSpin, d->maxSpin);
    p = SpinQuadParticle{};
    p.remaining = 1.0f;
    p.decrement = 1.0f / life;
    p.velocity = V3Add(V3Scale(dir, FX_RandIn(d->minSpeed, d->maxSpeed)), d->baseVelocity);
    // The head start is a straight line along the full velocity, base velocity included, without
    // gravity or damping. With offset 0 and step 0.25, quad 3 starts 0.75 of a frame's travel out,
    // which spreads a batch instead of stacking it.
    p.position = V3MulAdd(d->centre, p.velocity, offset + float(index) * step);
    p.colour = MATH_LerpColor(d->colour[0], d->colour[1], FX_Rand01());
    p.gravity = d->gravity;
    p.endSize = d->endSize;
    // Holds start minus end, so the size is the start size when remaining is 1 and the end size
    // when it is 0.
    p.sizeGrowth = d->startSize - d->endSize;
    p.rotCos = std::cos(rot);
    p.rotSin = std::sin(rot);
    p.spinCos = std::cos(spin);
    p.spinSin = std::sin(spin);
    // Must follow the colour blend above, since it takes the alpha that the blend produced.
    p.alphaScale = float(FX_Alpha(p.colour));
    p.horizontalDamping = d->horizontalDamping;
    p.verticalDamping = d->verticalDamping;
  });
}

// ---- Ring puffs ------------------------------------------------------------------------------------

int32_t FX_RegisterAgentStripClass(uint32_t key) {
  return Register(key, 1 | 1 << 2, sizeof(RingPuffParticle), FX_DrawRingPuffs);
}

uint32_t FX_DrawRingPuffs(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  return Walk<RingPuffParticle>(emitter, capacity, 6, [&](RingPuffParticle& p, uint32_t* n, uint32_t at) {
    p.progress = std::min(1.0f, p.progress + p.progressRate);
    // The puff ends on the frame its progress reaches 1, so the full end size is approached but
    // not drawn.
    if (p.progress >= 1.0f) return false;
    // Rising and sinking shift the position directly and leave the velocity alone, so damping does
    // not slow them. Both rates are positive amounts.
    p.position.y += p.progress <= p.switchAt ? p.riseRate : -p.sinkRate;
    p.velocity.x *= p.damping;
    p.velocity.z *= p.damping;
    p.position = V3Add(p.position, p.velocity);
    const float size = p.startSize + (p.endSize - p.startSize) * p.progress;
    // The initial alpha falls linearly with progress: 128 at progress 0.25 gives 96.
    const uint32_t alpha = uint32_t(std::clamp(p.initialAlpha * (1.0f - p.progress), 0.0f, 255.0f));
    if (FX_WriteScreenQuad(v + at, info->view, p.position, size, std::sin(p.angle), std::cos(p.angle), 0,
                           FX_WithAlpha(p.colour, alpha), info->textureWidth, info->textureHeight))
      *n = 6;
    return true;
  });
}

int32_t FX_EmitRing(int32_t particleClass, int32_t count, const FX_RingDesc* d, const VEC3* centre, float height) {
  if (!d || !centre) return 0;
  return EmitRuns<RingPuffParticle>(particleClass, count, [&](RingPuffParticle& p, int32_t) {
    const float a = FX_Rand01() * FX_TWO_PI;
    const VEC3 out{std::cos(a), 0.0f, std::sin(a)};
    // The floor on the rate keeps the division below from dividing by zero.
    const float rate = std::max(1e-4f, FX_RandIn(d->minRate, d->maxRate));
    // A rate of 0.02 gives a life of 1 / 1.2, about 0.83 seconds; dividing FX_FRAME by that turns
    // it into the progress made per frame.
    const float lifeSeconds = 1.0f / (rate * 60.0f);
    p = RingPuffParticle{};
    p.colour = d->colour;
    // Puffs start on the circle itself and leave along the same outward direction, so the ring
    // widens as it ages.
    p.position = V3MulAdd(VEC3{centre->x, centre->y + height, centre->z}, out, d->radius);
    p.velocity = V3Scale(out, FX_RandIn(d->minSpeed, d->maxSpeed));
    p.progressRate = FX_FRAME / lifeSeconds;
    p.angle = FX_Rand01() * FX_TWO_PI;
    p.startSize = d->startSize;
    p.endSize = d->endSize;
    p.sinkRate = d->sinkRate;
    p.damping = d->damping;
    // Puffs rise for the first third of their progress and sink for the rest.
    p.switchAt = 0.33f;
    p.initialAlpha = float(FX_Alpha(d->colour));
    p.riseRate = d->riseRate;
  });
}


// ---- The hero's strips -----------------------------------------------------------------------------

int32_t FX_RegisterHeroStripClass(uint32_t key) {
  return Register(key, 1 | 6 << 2, sizeof(HeroStripParticle), FX_DrawHeroStrips);
}

uint32_t FX_DrawHeroStrips(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo*) {
  if (!out) return 0;
  auto* v = static_cast<DRAW_Vertex6*>(out);
  const VEC3 up{0.0f, 1.0f, 0.0f};
  return Walk<HeroStripParticle>(emitter, capacity, 6, [&](HeroStripParticle& p, uint32_t* n, uint32_t at) {
    p.remaining -= 1.0f;
    // The count drops before this test, so a life of 3 is drawn on two frames, with 2 and then 1
    // remaining, at ramp positions of about 0.33 and 0.67.
    if (p.remaining <= 0.0f) return false;
    p.size += p.growth;
    const float t = p.life > 0.0f ? 1.0f - p.remaining / p.life : 1.0f;
    FX_WriteFlatQuad(v + at, p.position, up, p.direction, p.size, 0.0f, 1.0f, MATH_LerpColor(p.colour[0], p.colour[1], t));
    *n = 6;
    return true;
  });
}

int32_t FX_EmitAlongDirection(int32_t particleClass, const VEC3* position, const VEC3* direction,
                              const FX_AlongDesc* d) {
  const ParticleClass* c = PAR_GetClass(particleClass);
  // The draw callback serves as the class's type tag. Records are written below as
  // HeroStripParticle, so a class made for another particle type must be turned away before
  // anything is spawned.
  if (!c || c->desc.draw != FX_DrawHeroStrips || !position || !direction || !d) return 0;
  uint32_t count = d->minCount;
  if (d->maxCount > d->minCount) count += uint32_t(std::rand()) % (d->maxCount - d->minCount);
  VEC3 flat{direction->x, 0.0f, direction->z};
  // A direction that is nearly vertical has no usable ground part, and normalizing it would divide
  // by almost zero. Below a squared length of 2^-22, a length of about 0.0005, the strips run
  // along +z instead.
  flat = V3LenSq(flat) > 0x1p-22f ? V3Normalized(flat) : VEC3{0.0f, 0.0f, 1.0f};
  VEC3 at = *position;
  // The lambda holds the running position by reference: the first strip lies on the given
  // position, and each later one is a random gap beyond the strip before it.
  return EmitRuns<HeroStripParticle>(particleClass, int32_t(count), [&](HeroStripParticle& p, int32_t) {
    p = HeroStripParticle{};
    p.position = at;
    p.direction = flat;
    p.size = FX_RandIn(d->minSize, d->maxSize);
    p.growth = d->growth;
    p.life = p.remaining = std::max(1.0f, FX_RandIn(d->minLife, d->maxLife));
    p.colour[0] = d->colour[0];
    p.colour[1] = d->colour[1];
    at = V3MulAdd(at, flat, FX_RandIn(d->minSpacing, d->maxSpacing));
  });
}

// ---- The Polarizer's strips ------------------------------------------------------------------------

int32_t FX_RegisterPolarizerStripClass(uint32_t key) {
  return Register(key, 1 | 1 << 2, sizeof(PolarizerParticle), FX_DrawPolarizerStrips);
}

void FX_InitEmitterDesc(PolarizerEmitter* e, const FX_PolarizerDesc* desc, int32_t particleClass,
                        const VEC3* position, uint32_t data1, uint32_t data2, uint32_t data3, uint32_t data4) {
  if (!e) return;
  PAR_InitEmitter(&e->emitter, particleClass, PAR_KIND_CHUNK);
  // Only the pointers to the position and the record are kept, and they are read again on every
  // draw. Both must outlive the emitter, and strips already in flight follow the position when it
  // moves.
  e->position = position;
  e->data1 = data1;
  e->data2 = data2;
  e->desc = desc;
  e->data3 = data3;
  e->data4 = data4;
}

int32_t FX_EmitRandomDirection(PolarizerEmitter* e, float value) {
  if (!e || !e->desc) return 0;
  int32_t got = 0;
  auto* p = static_cast<PolarizerParticle*>(PAR_SpawnFromEmitter(&got, &e->emitter, 1));
  if (!p || got < 1) return 0;
  // One random number gives a unit direction: the y part is f and the x part is the square root of
  // 1 - f * f, so 0.6 gives (0.8, 0.6). The root is not negative, so x points to one side only.
  const float f = FX_RandIn(-1.0f, 1.0f);
  *p = PolarizerParticle{0.0f, 1, value, FX_RandIn(e->desc->minSpeed, e->desc->maxSpeed),
                         std::sqrt(std::max(0.0f, 1.0f - f * f)), f, value};
  return 1;
}

// Each strip runs out from the emitter's point along its direction (in the view's screen plane),
// stretched by its speed; the emitter is found from the block ring's head.
uint32_t FX_DrawPolarizerStrips(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  // The cast works because the emitter is the first member of PolarizerEmitter, so both share one
  // address. Particles of this class must therefore come from an emitter embedded in that struct,
  // never from a bare PAR_Emitter.
  auto* owner = reinterpret_cast<PolarizerEmitter*>(emitter);
  if (!owner->desc || !owner->position) return 0;
  const FX_PolarizerDesc& d = *owner->desc;
  const float seconds = TIMER_GetFrameSeconds();
  auto* v = static_cast<DRAW_Vertex1*>(out);
  return Walk<PolarizerParticle>(emitter, capacity, 6, [&](PolarizerParticle& p, uint32_t* n, uint32_t at) {
    p.progress += d.rate;
    if (p.progress >= 1.0f) return false;
    if (p.state) {
      // The timer runs on real seconds while progress advances by a fixed amount per frame, so a
      // change of frame rate shifts one against the other.
      p.timer -= seconds;
      if (p.timer <= 0.0f) p.state = 0;
    }
    DRAW_Projection pr;
    // Projection is tested first because inv is used only when it succeeds. A point nearer than
    // 0.01 would blow up the screen scale, so its strips are skipped but live on.
    if (!DRAW_ProjectPoint(info->view, owner->position, &pr) || 1.0f / pr.inv < 0.01f) return true;
    const float reach = p.speed * p.progress * d.length * pr.inv * info->view->scaleX;
    // Screen y grows downwards, hence the minus. The horizontal scale is used for both axes, so
    // the direction keeps its angle on the screen.
    const float sx = pr.sx + p.dirX * reach, sy = pr.sy - p.dirY * reach;
    const float hw = d.width * pr.inv * info->view->scaleX;
    // Half the strip's length: a quarter of its full travel, but at least the half width, so a
    // slow strip shrinks to a square rather than a sliver. Speed 2 and length 3 give 1.5 units to
    // either side of the centre.
    const float along = std::max(hw, p.speed * d.length * 0.25f * pr.inv * info->view->scaleX);
    // The fade is applied to a copy of the shared record's colour, since other strips read the
    // same record.
    const uint32_t colour = FX_WithAlpha(d.colour, uint32_t(float(FX_Alpha(d.colour)) * (1.0f - p.progress)));
    const int16_t z = int16_t(DRAW_ClampDepth(pr.depth, 0));
    auto vertex = [&](float x, float y, uint16_t u, uint16_t vv) {
      return DRAW_Vertex1{u, vv, colour, int16_t(int32_t(x)), int16_t(int32_t(y)), z, 0};
    };
    // (ax, ay) runs along the strip and (bx, by) is perpendicular to it, so adding and subtracting
    // the two gives the four corners.
    const float ax = p.dirX * along, ay = -p.dirY * along, bx = p.dirY * hw, by = p.dirX * hw;
    const uint16_t w = info->textureWidth, h = info->textureHeight;
    // The first and last corners are written twice: the repeats form triangles of no area that
    // join one quad to the next within a single strip.
    v[at] = v[at + 1] = vertex(sx - ax - bx, sy - ay - by, 0, 0);
    v[at + 2] = vertex(sx - ax + bx, sy - ay + by, 0, h);
    v[at + 3] = vertex(sx + ax - bx, sy + ay - by, w, 0);
    v[at + 4] = v[at + 5] = vertex(sx + ax + bx, sy + ay + by, w, h);
    *n = 6;
    return true;
  });
}

// ---- Arc sprites -----------------------------------------------------------------------------------

namespace {

// Counted in frames. With kSpreadDesc the ground is less than 3 below, which takes under 28 frames
// to reach, so a drop lands well before this life is up.
constexpr float kArcLife = 60.001194f;
constexpr float kArcFade = 0.50000995f;
constexpr float kSettleLife = 15.0002985f;
constexpr float kSettleFade = 7.5001493f;
// The Flamethrower's and the wrench's drops.
constexpr FX_ArcDesc kSpreadDesc = {3.0f, 0.4f, 0.012f, 0.06f};

// A small sideways shake: a base of 0.002 plus up to as much again, to either side.
void Jitter(FX_QuadPrimitive* s) {
  const float base = 0.002f;
  // Height is left out of the shake, so it cannot trigger or delay a landing.
  for (float* c : {&s->centre.x, &s->centre.z}) {
    const float j = base + FX_Rand01() * base;
    *c += (std::rand() & 1) ? j : -j;
  }
}

// Above the ground the drop flies on; at or below it, it lies on the ground, spreads and fades over
// 7.5 frames and settles. True on the frame it landed.
bool Landing(FX_QuadPrimitive* s) {
  // landHeight must already be set, as this test is what ends the flight.
  auto* f = FX_Fields<BallisticFields>(s);
  Jitter(s);
  if (s->centre.y > f->landHeight) {
    FX_StepBallisticSprite(s);
    return false;
  }
  s->centre.y = f->landHeight + 0.01f;
  f->velocity = VEC3{0.0f, -0.002f, 0.0f};
  f->gravity = 0.0f;
  f->framesLeft = kSettleLife;
  f->fadeFrames = kSettleFade;
  // Both steps are sized for 7.5 frames: a half size of 0.08 gives 0.0107 a frame, doubling it,
  // and an alpha of 255 gives 34 a frame, using it up.
  f->sizeStep = s->halfSize / kSettleFade;
  f->alphaStep = float(FX_Alpha(s->colour)) / kSettleFade;
  // Changing the update function makes the landing happen once; from the next update on the sprite
  // no longer comes through here.
  s->function = FX_ArcSettle;
  return true;
}

}  // namespace

int32_t FX_SpawnArcSprites(const VEC3* origin, const VEC3* direction, const FX_ArcDesc* d, const int32_t textures[2]) {
  if (!origin || !direction || !d || !textures) return 0;
  VEC3 aim = V3Scale(*direction, d->forwardScale);
  aim.x += FX_RandIn(-d->spread, d->spread);
  aim.z += FX_RandIn(-d->spread, d->spread);
  // Adds between -10 and -1, so a level direction ends up aimed downwards. With a forward scale of
  // 3 and no spread, the aim dips between about 18 and 73 degrees.
  aim.y += 9.0f * FX_Rand01() - 10.0f;
  if (V3LenSq(aim) >= 0x1p-22f) aim = V3Normalized(aim);
  float distance = 0.0f;
  CollisionResult hit{};
  if (!COLL_LosQuery(&distance, &hit, origin, &aim, 40, 0, 0, d->forwardScale)) return 0;
  if (distance >= 3.0f) return 0;
  const VEC3 at = V3MulAdd(*origin, aim, distance);
  const float dy = at.y - origin->y;
  // dy is negative below the origin. Gravity must be positive because it is the divisor in the
  // flight time.
  if (-dy < 0.1f || d->gravity <= 0.0f) return 0;
  const float v = d->upwardSpeed, g = d->gravity;
  // Solves dy = v * t - g * t * t / 2 for the later root, the one that is positive when the target
  // is below. With v 0.06, g 0.012 and dy -1, the root is about 0.166 and t about 18.8 frames.
  const float t = (-v - std::sqrt(v * v - 2.0f * g * dy)) / -g;
  // Written as a negated comparison so that a NaN time is rejected too.
  if (!(t > 0.01f)) return 0;
  const float hx = at.x - origin->x, hz = at.z - origin->z;
  const float h = std::sqrt(hx * hx + hz * hz);
  // The horizontal speed covers the ground distance in exactly the flight time, so the arc comes
  // down at the point the sight line hit.
  const float speed = h / t;
  // A target straight below has no horizontal direction, and dividing by h would fail.
  const VEC3 velocity = h > 0.0f ? VEC3{hx / h * speed, v, hz / h * speed} : VEC3{0.0f, v, 0.0f};
  int32_t made = 0;
  for (int k = 0; k < 2; ++k) {
    // Full-resolution layers: the drops are small and land close to the thrower.
    FX_QuadPrimitive* s = FX_SpawnBallisticSprite(0, origin, &velocity, 0xFFFFFFFFu, 1, textures[k], 0, 1, 0.08f,
                                                  g, kArcLife, kArcFade, 0.0f, 0.0f, 1.0f, 0, 0);
    // Running out of sprites ends the loop, so the result can be 1, with the drop but no splash.
    if (!s) break;
    // The landing height and the update function have to be in place before the sprite's first
    // update, which reads one and is chosen by the other.
    FX_Fields<BallisticFields>(s)->landHeight = at.y;
    s->function = k == 0 ? FX_ArcDropUpdate : FX_ArcSplashUpdate;
    ++made;
  }
  return made;
}

int32_t FX_EmitSpread(const VEC3* origin, const VEC3* direction, const int32_t textures[2]) {
  return FX_SpawnArcSprites(origin, direction, &kSpreadDesc, textures);
}

void FX_ArcDropUpdate(void* record, void*) {
  auto* s = static_cast<FX_QuadPrimitive*>(record);
  // The drop disappears on touching down, so the settling state that Landing has just given it is
  // not used; the splash sprite, flying the same arc, is what stays on the ground.
  if (Landing(s)) FX_FreeSprite(s);
}

void FX_ArcSplashUpdate(void* record, void*) {
  auto* s = static_cast<FX_QuadPrimitive*>(record);
  // Gets past this line once per splash, because Landing hands the sprite over to FX_ArcSettle on
  // the frame it returns true.
  if (!Landing(s)) return;
  // Landing has already raised the sprite by 0.01, so the flat mark lies 0.02 above the landing
  // height, over the settling sprite.
  const VEC3 at{s->centre.x, s->centre.y + 0.01f, s->centre.z};
  const VEC3 up{0.0f, 1.0f, 0.0f};
  FX_SpawnParticleB(0, &at, &up, s->colour, FX_Fields<BallisticFields>(s)->textureSlot, nullptr, 1, 0,
                    s->halfSize * 2.0f, 0.5f, 0.25f, FX_RandAngle());
}

void FX_ArcSettle(void* record, void*) {
  auto* s = static_cast<FX_QuadPrimitive*>(record);
  Jitter(s);
  // The step uses the life, fade and size values that Landing set; with gravity at zero the
  // sprite's slow downward velocity stays constant.
  FX_StepBallisticSprite(s);
}
