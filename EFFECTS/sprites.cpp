// Effect-list sprites: fading sprites, flying sprites that splash, bursts, shell sprites, camera
// sprites and trails.
#include "EFFECTS/sprites.h"

#include <algorithm>
#include <cmath>

#include "EFFECTS/fx_common.h"
#include "ENGINE/moby.h"
#include "ENGINE/par.h"
#include "SHARED/matrix.h"

// Spawns effect sprites and steps them until they end. Each spawner takes a primitive, fills the
// fields kept with it and stores an update function in it; that function then moves, turns and
// recolours the record and ends it through FX_FreeSprite. The record held in PAR_CurrentParticle
// is not passed to PAR_Free: the pointer is nulled instead. After either path an update returns at
// once, because the record is no longer its own. When no primitive can be had, a spawner makes
// nothing and reports no error beyond a null result where it has one.
void FX_FreeSprite(void* record) {
  if (!record) return;
  if (record == PAR_CurrentParticle) PAR_CurrentParticle = nullptr;
  else PAR_Free(record);
}

Sprite* PAR_GlobalSprite() { return static_cast<Sprite*>(PAR_CurrentParticle); }
// Drops the pointer without freeing the record. A later FX_FreeSprite on the same record then goes
// to PAR_Free.
void PAR_ForgetGlobalSprite() { PAR_CurrentParticle = nullptr; }

namespace {

uint32_t Lerp(uint32_t a, uint32_t b, float t) { return MATH_LerpColor(a, b, t); }


// Sine and cosine come from the same angle, so they form a unit pair that FX_Turn can go on
// rotating without calling the trigonometric functions.
void RandomRotation(FX_QuadPrimitive* s) {
  const float a = FX_RandAngle();
  s->sine = std::sin(a);
  s->cosine = std::cos(a);
}

}  // namespace

// ---- Fading sprite ---------------------------------------------------------------------------------

void FX_SpawnFadingSprite(int32_t kind, const VEC3* position, const VEC3* direction, uint32_t startColour,
                          uint32_t endColour, const MATRIX4* frame, int32_t blend, int32_t textureSlot, float speed,
                          float size, float life, float shrink, float spin) {
  FX_QuadPrimitive* s = FX_SpawnPrimitive1(kind, blend, int32_t(FX_LevelTexture(textureSlot)), 0, 0);
  if (!s) return;
  auto* f = FX_Fields<FadingSpriteFields>(s);
  s->function = FX_UpdateFadingSprite;
  // In the space of the frame when there is one, otherwise in world space. The velocity is a
  // distance per update, not per second.
  f->local = position ? *position : VEC3{};
  f->velocity = direction ? V3Scale(*direction, speed) : VEC3{};
  f->lifeLeft = f->life = life;
  f->spinSin = std::sin(spin);
  f->spinCos = std::cos(spin);
  f->startAlpha = FX_Alpha(startColour);
  f->endAlpha = FX_Alpha(endColour);
  f->shrink = shrink;
  // Kept by pointer and read at each update, so the sprite follows a moving frame and the matrix
  // must outlive it.
  f->frame = frame;
  f->t = 0.0f;
  // Brings t to 1 as the life runs out. A life of zero avoids the division and ends the sprite at
  // its first update.
  f->step = life > 0.0f ? FX_FRAME / life : 1.0f;
  s->colour = startColour;
  s->halfSize = size;
  s->centre = frame ? FX_InFrame(*frame, f->local) : f->local;
}

void FX_UpdateFadingSprite(void* record, void*) {
  auto* s = static_cast<FX_QuadPrimitive*>(record);
  auto* f = FX_Fields<FadingSpriteFields>(s);
  f->lifeLeft -= FX_FRAME;
  if (f->lifeLeft <= 0.0f) return FX_FreeSprite(s);
  f->local = V3Add(f->local, f->velocity);
  s->halfSize = std::max(0.0f, s->halfSize - f->shrink);
  FX_Turn(&s->sine, &s->cosine, f->spinSin, f->spinCos);
  // Signed arithmetic, since the alpha may fall. From 255 to 128 at t = 0.5 the change is -63.5,
  // cut to -63, which gives 192. The red, green and blue of the end colour play no part.
  const int32_t a = int32_t(f->startAlpha) + int32_t((float(f->endAlpha) - float(f->startAlpha)) * f->t);
  s->colour = FX_WithAlpha(s->colour, uint32_t(std::clamp(a, 0, 255)));
  s->centre = f->frame ? FX_InFrame(*f->frame, f->local) : f->local;
  f->t += f->step;
}

// ---- Flying sprite ---------------------------------------------------------------------------------

FX_BeamPrimitive* FX_SpawnSprite(uint8_t kind, const VEC3* position, const VEC3* direction, uint32_t startColour,
                                 uint32_t endColour, uint8_t splash, uint8_t splashCount, uint8_t nearLayers,
                                 float speed, float tailLength, float width, float gravity, float life,
                                 float groundHeight) {
  if (!position || !direction) return nullptr;
  FX_BeamPrimitive* s = FX_SpawnPrimitive3(kind, 1, int32_t(FX_LevelTexture(7)), 0, nearLayers != 0);
  if (!s) return nullptr;
  auto* f = FX_Fields<FlyingSpriteFields>(s);
  s->function = FX_UpdateSprite;
  s->start = *position;
  s->end = V3MulAdd(*position, *direction, tailLength);
  s->startWidth = s->endWidth = width;
  s->startColour = s->endColour = startColour;
  f->velocity = V3Scale(*direction, speed);
  f->time = 0.0f;
  f->life = life;
  // Negative, so that the update puts the tail behind the head, against the direction of flight.
  f->tailOffset = -tailLength;
  f->gravity = gravity;
  f->startColour = startColour;
  f->endColour = endColour;
  f->groundHeight = groundHeight;
  f->speed = speed;
  f->t = 0.0f;
  f->step = life > 0.0f ? FX_FRAME / life : 1.0f;
  f->splash = splash;
  f->splashCount = splashCount;
  f->kind = kind;
  return s;
}

void FX_UpdateSprite(void* record, void*) {
  auto* s = static_cast<FX_BeamPrimitive*>(record);
  if (s->hidden) return;
  auto* f = FX_Fields<FlyingSpriteFields>(s);
  f->time += FX_FRAME;
  if (f->time >= f->life) return FX_FreeSprite(s);
  s->start = V3Add(s->start, f->velocity);
  const float l2 = V3LenSq(f->velocity);
  // A squared length under 2^-22 is a speed below about 0.0005 an update. The tail has no usable
  // direction then, and the division below would blow up.
  if (l2 < 0x1p-22f) return FX_FreeSprite(s);
  // With velocity (0, -0.3, 0) and a tail offset of -0.3 the factor is -1, so the tail ends 0.3
  // above the head.
  s->end = V3MulAdd(s->start, f->velocity, f->tailOffset / std::sqrt(l2));
  f->velocity.y -= f->gravity;
  // The tail takes the head's colour of the previous update, so this must come before the head
  // gets its new one.
  s->endColour = s->startColour;
  s->startColour = Lerp(f->startColour, f->endColour, f->t);
  if (f->splash && s->start.y <= f->groundHeight) {
    // Copies first: a splash may land in this very block and move it.
    const FlyingSpriteFields parent = *f;
    const VEC3 at{s->start.x, parent.groundHeight, s->start.z};
    s->hidden = 1;
    FX_FreeSprite(s);
    for (uint32_t i = 0; i < parent.splashCount; ++i) {
      // Raising a unit vector by one puts y between 0 and 2, so no streak heads into the ground.
      // The vector is not normalised again, so streaks fly at up to twice the parent's speed.
      VEC3 d = FX_RandomUnit();
      d.y += 1.0f;
      // The splash argument is 0, so a streak cannot splash in its turn. The tail offset is
      // negative and is turned round here: -0.3 gives a streak 0.045 long.
      FX_SpawnSprite(parent.kind, &at, &d, parent.startColour, parent.endColour, 0, 0, 1, parent.speed,
                     0.15f * -parent.tailOffset, 0.02f, 0.0f, parent.life, 0.0f);
    }
    return;
  }
  f->t += f->step;
}

// ---- Bursts ----------------------------------------------------------------------------------------

void FX_SpawnSpriteBurst(const VEC3* position, const FX_BurstDesc* d, uint8_t nearLayers) {
  if (!position || !d) return;
  uint32_t count = d->minCount;
  // The highest count is left out when the two differ: 4 and 8 give 4 to 7 sprites. A highest
  // count at or below the lowest gives the lowest.
  if (d->maxCount > d->minCount) count += uint32_t(std::rand()) % (d->maxCount - d->minCount);
  for (uint32_t i = 0; i < count; ++i) {
    const float e = FX_RandIn(d->minElevation, d->maxElevation);
    const float a = FX_Rand01() * FX_TWO_PI;
    // A unit vector: the elevation is measured from the horizontal plane in radians, and the
    // second angle turns it about the vertical.
    const VEC3 dir{std::cos(e) * std::cos(a), std::sin(e), std::cos(e) * std::sin(a)};
    FX_SpawnBurstSprite(position, &dir, d, nearLayers);
  }
}

// Draws speed and life anew for each sprite, so the sprites of one burst spread out and end at
// different times. A null position or direction is caught by FX_SpawnSprite.
FX_BeamPrimitive* FX_SpawnBurstSprite(const VEC3* position, const VEC3* direction, const FX_BurstDesc* d,
                                      uint8_t nearLayers) {
  if (!d) return nullptr;
  const float speed = FX_RandIn(d->minSpeed, d->maxSpeed);
  const float life = FX_RandIn(d->minLife, d->maxLife);
  return FX_SpawnSprite(d->kind, position, direction, d->startColour, d->endColour, d->splash, d->splashCount,
                        nearLayers, speed, d->tailLength, d->width, d->gravity, life, d->groundHeight);
}

// ---- Shell sprite ----------------------------------------------------------------------------------

void FX_SpawnShellSprite(int32_t kind, const VEC3* centre, uint32_t startColour, uint32_t endColour,
                         int32_t textureSlot, float radius, float rate, float size, float extra, float spin) {
  if (!centre) return;
  FX_QuadPrimitive* s = FX_SpawnPrimitive1(kind, 1, int32_t(FX_LevelTexture(textureSlot)), 0, 0);
  if (!s) return;
  auto* f = FX_Fields<ShellSpriteFields>(s);
  s->function = FX_UpdateShellSprite;
  s->centre = V3MulAdd(*centre, FX_RandomUnit(), radius);
  s->colour = startColour;
  s->halfSize = size;
  f->time = 0.0f;
  // A rate of zero gives no lifetime, and the sprite ends at its first update.
  f->lifetime = rate != 0.0f ? 1.0f / rate : 0.0f;
  f->startColour = startColour;
  f->endColour = endColour;
  f->extra = extra;
  f->spinSin = std::sin(spin);
  f->spinCos = std::cos(spin);
  // Speed per second this time, so the update multiplies by FX_FRAME. With radius 0.5 and rate 2
  // it is 1 a second for half a second, which ends at the centre.
  f->velocity = V3Scale(V3Sub(*centre, s->centre), rate);
  f->t = 0.0f;
  f->step = FX_FRAME * rate;
}

void FX_UpdateShellSprite(void* record, void*) {
  auto* s = static_cast<FX_QuadPrimitive*>(record);
  auto* f = FX_Fields<ShellSpriteFields>(s);
  f->time += FX_FRAME;
  if (f->time >= f->lifetime) return FX_FreeSprite(s);
  s->centre = V3MulAdd(s->centre, f->velocity, FX_FRAME);
  FX_Turn(&s->sine, &s->cosine, f->spinSin, f->spinCos);
  s->colour = Lerp(f->startColour, f->endColour, f->t);
  f->t += f->step;
}

// ---- Camera sprite ---------------------------------------------------------------------------------

FX_QuadPrimitive* FX_SpawnCameraSprite(int32_t kind, uint32_t colour, Moby* anchor, const VEC3* offset,
                                       uint32_t userWord, int32_t textureSlot, int32_t blend, uint8_t nearLayers,
                                       float size, float spin, float lifeFrames) {
  FX_QuadPrimitive* s = FX_SpawnPrimitive1(kind, blend, int32_t(FX_LevelTexture(textureSlot)), 1, nearLayers != 0);
  if (!s) return nullptr;
  auto* f = FX_Fields<CameraSpriteFields>(s);
  s->function = FX_UpdateCameraSprite;
  s->colour = colour;
  s->halfSize = size;
  RandomRotation(s);
  f->offset = offset ? *offset : VEC3{};
  f->anchor = anchor;
  f->userWord = userWord;
  f->spinSin = std::sin(spin);
  f->spinCos = std::cos(spin);
  f->framesLeft = lifeFrames;
  // Gives the sprite a centre before its first update. The size, offset and anchor must be set by
  // now, because the placing reads them.
  FX_PlaceCameraSprite(s);
  return s;
}

// Registers a pointer of the owner's that is nulled when the sprite's update ends it, so the owner
// does not keep a stale one. The slot must stay valid for as long as the sprite lives.
void FX_SetCameraSpriteSlot(FX_QuadPrimitive* sprite, FX_QuadPrimitive** slot) {
  if (sprite) FX_Fields<CameraSpriteFields>(sprite)->slot = slot;
}

// Moves the sprite from its anchor point towards the camera by half its half size: 0.2 for a size
// of 0.4. With the camera practically on the point there is no direction to use, and the camera
// position is taken. Without an anchor the centre stays as it is.
void FX_PlaceCameraSprite(FX_QuadPrimitive* s) {
  auto* f = FX_Fields<CameraSpriteFields>(s);
  if (!f->anchor) return;
  const VEC3 p = FX_InFrame(f->anchor->matrix, f->offset);
  const VEC3 cam = FX_CameraPosition();
  const VEC3 to = V3Sub(cam, p);
  const float l2 = V3LenSq(to);
  s->centre = l2 < 0x1p-22f ? cam : V3MulAdd(p, to, s->halfSize * 0.5f / std::sqrt(l2));
}

void FX_UpdateCameraSprite(void* record, void*) {
  auto* s = static_cast<FX_QuadPrimitive*>(record);
  auto* f = FX_Fields<CameraSpriteFields>(s);
  bool ends = false;
  // A count of zero or less at the start means no limit. A count of 1 ends the sprite at its first
  // update.
  if (f->framesLeft > 0.0f) {
    f->framesLeft -= 1.0f;
    ends = f->framesLeft <= 0.0f;
  }
  if (!f->anchor || (f->anchor->flags & MOBY_FLAG_DYING)) ends = true;
  if (ends) {
    // Cleared only while it still names this sprite, since the owner may have put another one
    // there.
    if (f->slot && *f->slot == s) *f->slot = nullptr;
    return FX_FreeSprite(s);
  }
  s->halfSize += f->sizeStep;
  if (f->alphaStep != 0.0f) {
    // The fraction is cut off at each update, so a step of 0.5 takes 255 to 254 and then to 253, a
    // whole unit each time.
    const float a = std::max(0.0f, float(FX_Alpha(s->colour)) - f->alphaStep);
    s->colour = FX_WithAlpha(s->colour, uint32_t(a));
  }
  FX_Turn(&s->sine, &s->cosine, f->spinSin, f->spinCos);
  FX_PlaceCameraSprite(s);
}

// ---- Trail -----------------------------------------------------------------------------------------

void FX_EmitTrail(const VEC3* position, const VEC3* direction, const FX_TrailDesc* d, float* accumulator) {
  if (!position || !direction || !d || !accumulator) return;
  *accumulator += d->rate * FX_FRAME;
  // The fraction stays in the caller's accumulator for the next call: 2.6 spawns two sprites and
  // keeps 0.6.
  const int32_t n = int32_t(*accumulator);
  *accumulator -= float(n);
  const VEC3& dir = *direction;
  // Picks a vector at right angles to the direction that cannot vanish unless the direction does.
  // For (1, 0, 0) the first form would be all zero, so the second is used and gives (0, 1, 0).
  VEC3 u = std::fabs(dir.x) < std::fabs(dir.y) || std::fabs(dir.x) < std::fabs(dir.z) ? VEC3{0.0f, -dir.z, dir.y}
                                                                                      : VEC3{-dir.y, dir.x, 0.0f};
  u = V3Normalized(u);
  // Completes the two axes across the direction. The direction should have unit length, or the
  // cone and the speeds below are scaled with it.
  const VEC3 w = V3Cross(dir, u);
  VEC3 at = *position;
  for (int32_t i = 0; i < n; ++i) {
    FX_QuadPrimitive* s = FX_SpawnPrimitive1(d->kind, 3, int32_t(FX_LevelTexture(d->textureSlot)), 0, 0);
    // The whole count has already been taken off the accumulator, so sprites lost here are not
    // made up by a later call.
    if (!s) return;
    auto* f = FX_Fields<TrailSpriteFields>(s);
    s->function = FX_UpdateTrailSprite;
    s->centre = at;
    RandomRotation(s);
    const float polar = FX_Rand01() * d->coneHalfAngle;
    const float azimuth = FX_Rand01() * FX_TWO_PI;
    const float side = std::sin(polar);
    VEC3 v = V3Scale(dir, std::cos(polar));
    v = V3MulAdd(v, u, side * std::cos(azimuth));
    v = V3MulAdd(v, w, side * std::sin(azimuth));
    f->velocity = V3Scale(v, FX_RandIn(d->minSpeed, d->maxSpeed));
    f->horizontalSpeed = std::sqrt(f->velocity.x * f->velocity.x + f->velocity.z * f->velocity.z);
    f->t = 0.0f;
    // At least one update of life, which also keeps the division below from meeting zero.
    const int32_t life = std::max(1, FX_RandWhole(int32_t(d->minLife), int32_t(d->maxLife)));
    f->step = 1.0f / float(life);
    const float spin = FX_RandIn(d->spin[0], d->spin[1]);
    f->spinSin = std::sin(spin);
    f->spinCos = std::cos(spin);
    f->startSize = s->halfSize = FX_RandIn(d->startSize[0], d->startSize[1]);
    f->endSize = FX_RandIn(d->endSize[0], d->endSize[1]);
    f->damping = FX_RandIn(d->damping[0], d->damping[1]);
    f->startColour = Lerp(d->startColour[0], d->startColour[1], FX_Rand01());
    f->endColour = Lerp(d->endColour[0], d->endColour[1], FX_Rand01());
    s->colour = f->startColour;
    // Starts the next sprite a share of one update further on. With five sprites each begins a
    // fifth of a step beyond the last, so the batch forms a line and not a clump.
    at = V3MulAdd(at, f->velocity, 1.0f / float(n));
  }
}

void FX_UpdateTrailSprite(void* record, void*) {
  auto* s = static_cast<FX_QuadPrimitive*>(record);
  auto* f = FX_Fields<TrailSpriteFields>(s);
  f->t += f->step;
  if (f->t >= 1.0f) return FX_FreeSprite(s);
  s->centre = V3Add(s->centre, f->velocity);
  FX_Turn(&s->sine, &s->cosine, f->spinSin, f->spinCos);
  s->colour = Lerp(f->startColour, f->endColour, f->t);
  s->halfSize = f->startSize + (f->endSize - f->startSize) * f->t;
  // Turns lost sideways speed into rise. At 0.1 with damping 0.9 the horizontal speed drops to
  // 0.09, and 0.1 * 0.09 = 0.009 is added to the upward speed. Below the limit the velocity stays
  // as it is.
  if (f->horizontalSpeed > 1e-5f) {
    f->horizontalSpeed *= f->damping;
    f->velocity.x *= f->damping;
    f->velocity.z *= f->damping;
    f->velocity.y += (1.0f - f->damping) * f->horizontalSpeed;
  }
}
