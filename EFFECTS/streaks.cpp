// Streaks, ballistic sprites, moby halos and glow sprites.
#include "EFFECTS/streaks.h"

#include <algorithm>
#include <cmath>

#include "EFFECTS/fx_common.h"
#include "ENGINE/moby.h"
#include "SHARED/matrix.h"

namespace {

// Spawns and steps the sprites of three effects: moving streaks, sprites under gravity, and rays
// that flicker around a moby or a point. A spawner fills the record's user fields and sets its
// function, which steps the sprite once a frame. Streaks and ballistic sprites count down and free
// themselves, whereas halo rays and glow sprites draw new random values and start over when they
// fade out, so nothing here frees those. A hook set by an owner replaces the default update, which
// the owner's function then has to run itself.
VEC3 Origin(const MATRIX4& m) { return VEC3{m.m[12], m.m[13], m.m[14]}; }
uint32_t AlphaByte(float a) { return uint32_t(std::clamp(a, 0.0f, 255.0f)); }

// The streak neither moves nor counts down its life unless the owner's function calls
// FX_UpdateStreak. fadeWord isn't passed on; the owner reads it from the fields.
void StreakFadeHook(void* record, void*) {
  auto* s = static_cast<FX_BeamPrimitive*>(record);
  auto* f = FX_Fields<StreakFields>(s);
  f->fade(s, f->fadeStepWord);
}

void FollowHook(void* record, void*) {
  auto* s = static_cast<FX_QuadPrimitive*>(record);
  auto* f = FX_Fields<BallisticFields>(s);
  f->follow(s, f->offsetX, f->offsetZ);
}

// Rise to the peak, hold until the hold frames pass, fall; a ray that has faded out is reset.
// The hold is counted before the frame's age is added, so a ray of one hold frame fades in for
// one frame and out from its second.
bool StepRay(FX_BeamPrimitive* s, RayFields* f) {
  // Setting the peak to 0 turns the ray round even if its rise isn't finished. With peak 100,
  // fadeIn 10, fadeOut -20 and hold 4, alpha climbs to 40 in four frames, drops to 20 in the fifth
  // and ends the ray in the sixth.
  if (f->age == f->hold) f->peak = 0.0f;
  ++f->age;
  if (f->alpha < f->peak) {
    f->alpha = std::min(f->peak, f->alpha + f->fadeIn);
  } else if (f->alpha > f->peak || f->peak <= 0.0f) {
    // The test of the peak against 0 lets in a ray with hold 0, whose alpha and peak are both 0 in
    // its first frame; it is reset at once instead of staying dark for good.
    f->alpha += f->fadeOut;
    if (f->alpha <= 0.0f) return false;
  }
  s->startColour = FX_WithAlpha(s->startColour, AlphaByte(f->alpha));
  // The byte wraps modulo 256, so a negative uScroll works too: -3 becomes 253, and taking 253
  // away adds 3.
  s->textureOffset = uint8_t(s->textureOffset - uint8_t(f->uScroll));
  return true;
}

// The ray's offset in the anchor's frame: r up, or turned by a polar angle within the cone and an
// azimuth around it.
VEC3 RayOffset(float r, float halfAngle) {
  if (std::fabs(halfAngle) <= 1e-5f) return VEC3{0.0f, r, 0.0f};
  // An evenly drawn polar angle crowds the rays towards the axis. The length stays r: r = 2, p =
  // 30 degrees and a = 0 give about (1, 1.73, 0).
  const float p = FX_Rand01() * halfAngle;
  const float a = FX_Rand01() * FX_TWO_PI;
  return VEC3{std::sin(p) * r * std::cos(a), std::cos(p) * r, std::sin(p) * r * std::sin(a)};
}

// Turns texture widths per frame into 256ths of a width, held to 1..127: 0.01 gives 2, 0 still
// gives 1 so that the texture keeps moving, and 0.6 gives 127. FX_ResetGlowSprite can negate any
// of these within int8_t.
int8_t Scroll(float lo, float hi) {
  const int32_t s = int32_t(FX_RandIn(lo, hi) * 256.0f);
  return int8_t(std::max(1, std::min(s, 127)));
}

// Starts the ray dark with a peak of 80 to 126. Rise and fall draw their lengths separately, at
// least one frame each to avoid dividing by 0, and fadeOut is negative because StepRay adds it.
void RayFades(RayFields* f, float lo, float hi) {
  f->age = 0;
  f->alpha = 0.0f;
  f->peak = float(80 + std::rand() % 47);
  const int32_t d = std::max(1, FX_RandWhole(int32_t(lo), int32_t(hi)));
  f->fadeIn = f->peak / float(d);
  const int32_t d2 = std::max(1, FX_RandWhole(int32_t(lo), int32_t(hi)));
  f->fadeOut = -f->peak / float(d2);
}

}  // namespace

// ---- Streaks ---------------------------------------------------------------------------------------

FX_BeamPrimitive* FX_SpawnStreak(uint8_t kind, const VEC3* head, const VEC3* tail, const VEC3* velocity,
                                 uint32_t headColour, uint32_t tailColour, uint8_t fadeHead, uint8_t fadeTail,
                                 float width, float lifeFrames, int32_t blend, int32_t textureSlot,
                                 uint8_t nearLayers, uint8_t texturedStrip) {
  if (!head || !tail) return nullptr;
  const int32_t texture = int32_t(FX_LevelTexture(textureSlot));
  FX_BeamPrimitive* s = texturedStrip ? FX_SpawnPrimitive2(kind, blend, texture, 0, nearLayers != 0)
                                      : FX_SpawnPrimitive3(kind, blend, texture, 0, nearLayers != 0);
  if (!s) return nullptr;
  auto* f = FX_Fields<StreakFields>(s);
  s->function = FX_UpdateStreak;
  s->start = *head;
  s->end = *tail;
  s->startWidth = s->endWidth = width;
  s->startColour = headColour;
  s->endColour = tailColour;
  f->velocity = velocity ? *velocity : VEC3{};
  // FX_UpdateStreak counts down before it tests, so a life of 10 gives nine moves and the tenth
  // update frees the streak; a life of 1 or 0 ends in the first. Fractions are dropped.
  f->framesLeft = int16_t(std::clamp(lifeFrames, -32768.0f, 32767.0f));
  // The head is gone at half the life, the tail near its end: alpha 128 and a life of 40 give
  // steps of 6.4 and 3.2. A nonzero step is what makes FX_UpdateStreak fade that end.
  if (fadeHead && lifeFrames > 0.0f) {
    f->headAlpha = float(FX_Alpha(headColour));
    f->headRGB = headColour & 0x00FFFFFFu;
    f->headStep = f->headAlpha / (lifeFrames * 0.5f);
  }
  if (fadeTail && lifeFrames > 0.0f) {
    f->tailAlpha = float(FX_Alpha(tailColour));
    f->tailRGB = tailColour & 0x00FFFFFFu;
    f->tailStep = f->tailAlpha / lifeFrames;
  }
  return s;
}

void FX_UpdateStreak(void* record, void*) {
  auto* s = static_cast<FX_BeamPrimitive*>(record);
  auto* f = FX_Fields<StreakFields>(s);
  if (--f->framesLeft <= 0) return FX_FreeSprite(s);
  s->start = V3Add(s->start, f->velocity);
  s->end = V3Add(s->end, f->velocity);
  if (f->headStep != 0.0f) {
    f->headAlpha = std::max(0.0f, f->headAlpha - f->headStep);
    s->startColour = f->headRGB | AlphaByte(f->headAlpha) << 24;
  }
  if (f->tailStep != 0.0f) {
    f->tailAlpha = std::max(0.0f, f->tailAlpha - f->tailStep);
    s->endColour = f->tailRGB | AlphaByte(f->tailAlpha) << 24;
  }
}

void FX_SetStreakFade(FX_BeamPrimitive* streak, FX_FadeFn fn, float fadeWord, int16_t step) {
  if (!streak || !fn) return;
  auto* f = FX_Fields<StreakFields>(streak);
  f->fade = fn;
  f->fadeWord = fadeWord;
  f->fadeStepWord = step;
  streak->function = StreakFadeHook;
}

void FX_StepStreakByte(FX_BeamPrimitive* streak, int16_t step) {
  if (!streak) return;
  // The remainder takes the sign of the dividend, hence the added 255: offset 3 with step 5 gives
  // -2, then 253. Results lie in 0..254.
  const int32_t v = (int32_t(streak->textureOffset) - step) % 255;
  streak->textureOffset = uint8_t(v < 0 ? v + 255 : v);
}

// ---- Ballistic sprites -----------------------------------------------------------------------------

FX_QuadPrimitive* FX_SpawnBallisticSprite(int32_t kind, const VEC3* position, const VEC3* velocity, uint32_t colour,
                                          int32_t blend, int32_t textureSlot, uint8_t dieAtCamera,
                                          uint8_t nearLayers, float size, float gravity, float lifeFrames,
                                          float fadeFrames, float spin, float sizeStep, float damping,
                                          int16_t depthBias, uint8_t dieWhenShrunk) {
  FX_QuadPrimitive* s =
      FX_SpawnPrimitive1(kind, blend, int32_t(FX_LevelTexture(textureSlot)), 0, nearLayers != 0);
  if (!s) return nullptr;
  auto* f = FX_Fields<BallisticFields>(s);
  s->function = FX_UpdateBallisticSprite;
  s->centre = position ? *position : VEC3{};
  s->colour = colour;
  s->halfSize = size;
  s->depthBias = depthBias;
  const float a = FX_RandAngle();
  s->sine = std::sin(a);
  s->cosine = std::cos(a);
  f->velocity = velocity ? *velocity : VEC3{};
  f->framesLeft = lifeFrames;
  f->fadeFrames = fadeFrames;
  f->spinSin = std::sin(spin);
  f->spinCos = std::cos(spin);
  f->sizeStep = sizeStep;
  f->gravity = gravity;
  f->damping = damping;
  f->colour = colour;
  f->textureSlot = uint16_t(textureSlot);
  f->dieAtCamera = dieAtCamera;
  f->dieWhenShrunk = dieWhenShrunk;
  // With fadeFrames 0 the step goes unused, because a live sprite's framesLeft stays above 0; the
  // 255 just avoids the division.
  f->alphaStep = fadeFrames > 0.0f ? float(FX_Alpha(colour)) / fadeFrames : 255.0f;
  return s;
}

// Returns 0 after freeing the sprite, so a follow hook must check the result before it touches the
// sprite again.
int32_t FX_StepBallisticSprite(FX_QuadPrimitive* s) {
  auto* f = FX_Fields<BallisticFields>(s);
  s->halfSize += f->sizeStep;
  f->framesLeft -= 1.0f;
  bool ends = f->framesLeft <= 0.0f || (f->dieWhenShrunk && s->halfSize < 0.0f);
  if (!ends && f->dieAtCamera) {
    const VEC3 d = V3Sub(s->centre, FX_CameraPosition());
    ends = std::fabs(d.x) < 3.0f && std::fabs(d.y) < 3.0f && std::fabs(d.z) < 3.0f;
  }
  if (ends) {
    FX_FreeSprite(s);
    return 0;
  }
  if (f->framesLeft < f->fadeFrames)
    s->colour = FX_WithAlpha(s->colour, AlphaByte(float(FX_Alpha(s->colour)) - f->alphaStep));
  s->centre = V3Add(s->centre, f->velocity);
  f->velocity.y -= f->gravity;
  f->velocity.x *= f->damping;
  f->velocity.z *= f->damping;
  // Damping slows the rise but not the fall: a y speed of 0.5 with gravity 0.1 and damping 0.5
  // becomes 0.4, then 0.2, whereas a falling sprite gains the full 0.1 a frame.
  if (f->velocity.y > 0.0f) f->velocity.y *= f->damping;
  FX_Turn(&s->sine, &s->cosine, f->spinSin, f->spinCos);
  return 1;
}

void FX_UpdateBallisticSprite(void* record, void*) {
  if (record) FX_StepBallisticSprite(static_cast<FX_QuadPrimitive*>(record));
}

void FX_SetUpdate(FX_QuadPrimitive* sprite, FX_FollowFn fn, float offsetX, float offsetZ) {
  if (!sprite || !fn) return;
  auto* f = FX_Fields<BallisticFields>(sprite);
  f->follow = fn;
  f->offsetX = offsetX;
  f->offsetZ = offsetZ;
  sprite->function = FollowHook;
}

// Height and velocity are left alone, so a follow hook can place the sprite sideways while gravity
// still works on it.
void FX_SetParticleXZ(FX_QuadPrimitive* sprite, float x, float z) {
  if (!sprite) return;
  sprite->centre.x = x;
  sprite->centre.z = z;
}

// ---- Moby halos ------------------------------------------------------------------------------------

int32_t FX_SpawnMobyHalo(Sprite** handles, const FX_HaloDesc* desc, Moby* moby, uint8_t follow, uint8_t noCallback,
                         uint8_t firstBright) {
  if (!desc || !moby) return 0;
  int32_t made = 0;
  for (uint32_t i = 0; i < desc->count; ++i) {
    const bool bright = i == 0 && firstBright;
    FX_BeamPrimitive* s = FX_SpawnPrimitive3(bright ? 1 : 0, bright ? 3 : 1, int32_t(FX_LevelTexture(30)), 1, 1);
    // When no record is to be had the loop stops, and handles past the returned count aren't
    // written. The array needs room for desc->count entries.
    if (!s) break;
    auto* f = FX_Fields<RayFields>(s);
    s->function = noCallback ? nullptr : FX_UpdateMobyHalo;
    s->start = Origin(moby->matrix);
    // The descriptor and the matrix are kept by pointer and read again at later resets, so both
    // must outlive the ray.
    f->desc = desc;
    f->anchor = &moby->matrix;
    f->follow = follow;
    // Reads desc, anchor and follow, so they must be set by now; so must start, which the reset
    // leaves alone for a ray that doesn't follow.
    FX_ResetHaloRay(s);
    if (handles) handles[i] = reinterpret_cast<Sprite*>(s);
    ++made;
  }
  return made;
}

void FX_ResetHaloRay(FX_BeamPrimitive* s) {
  auto* f = FX_Fields<RayFields>(s);
  const auto* d = static_cast<const FX_HaloDesc*>(f->desc);
  s->startColour = s->endColour = MATH_LerpColor(d->colour[0], d->colour[1], FX_Rand01());
  const float r = FX_RandIn(d->minLength, d->maxLength);
  // Kept in the anchor's frame, so that FX_UpdateMobyHalo can place the end anew each frame and
  // the ray turns with the moby.
  f->offset = RayOffset(r, d->coneHalfAngle);
  // A following ray starts again where its anchor is now, so that it never stands off its hub.
  if (f->anchor && f->follow) s->start = Origin(*f->anchor);
  if (f->anchor) s->end = FX_InFrame(*f->anchor, f->offset);
  s->startWidth = s->endWidth = FX_RandIn(d->minWidth, d->maxWidth);
  s->textureOffset = uint8_t(std::rand());
  f->uScroll = Scroll(d->minScroll, d->maxScroll);
  f->hold = uint32_t(std::max(0, FX_RandWhole(int32_t(d->minHold), int32_t(d->maxHold))));
  RayFades(f, float(d->minFade), float(d->maxFade));
}

void FX_UpdateMobyHalo(void* record, void*) {
  auto* s = static_cast<FX_BeamPrimitive*>(record);
  auto* f = FX_Fields<RayFields>(s);
  if (!StepRay(s, f)) return FX_ResetHaloRay(s);
  if (f->follow && f->anchor) {
    s->start = Origin(*f->anchor);
    s->end = FX_InFrame(*f->anchor, f->offset);
  }
}

// ---- Glow sprites ----------------------------------------------------------------------------------

namespace {

// Serves both glow spawners. Without an anchor the ray stays at head and its end is laid out along
// the world axes. With callback false the record gets no function, so the owner has to step it.
int32_t SpawnGlow(Sprite** handles, const FX_GlowSpriteDesc* desc, const VEC3& head, const MATRIX4* anchor,
                  uint8_t follow, bool callback) {
  if (!desc) return 0;
  int32_t made = 0;
  for (uint32_t i = 0; i < desc->count; ++i) {
    FX_BeamPrimitive* s = FX_SpawnPrimitive3(2, 3, int32_t(FX_LevelTexture(32)), 1, 1);
    if (!s) break;
    auto* f = FX_Fields<RayFields>(s);
    s->function = callback ? FX_UpdateGlowSprite : nullptr;
    s->start = head;
    f->desc = desc;
    f->anchor = anchor;
    f->follow = follow;
    f->glow = 1;
    FX_ResetGlowSprite(s);
    if (handles) handles[i] = reinterpret_cast<Sprite*>(s);
    ++made;
  }
  return made;
}

}  // namespace

int32_t FX_SpawnGlowSprites(Sprite** handles, const FX_GlowSpriteDesc* desc, const VEC3* position) {
  if (!position) return 0;
  return SpawnGlow(handles, desc, *position, nullptr, 0, true);
}

int32_t FX_SpawnAttachedGlowSprites(Sprite** handles, const FX_GlowSpriteDesc* desc, const MATRIX4* anchor,
                                    uint8_t follow, uint8_t noCallback) {
  if (!anchor) return 0;
  // Unlike the position above, which is copied, the anchor is kept by pointer and read at resets
  // even when follow is 0, so it must outlive the sprites.
  return SpawnGlow(handles, desc, Origin(*anchor), anchor, follow, !noCallback);
}

void FX_ResetGlowSprite(FX_BeamPrimitive* s) {
  auto* f = FX_Fields<RayFields>(s);
  const auto* d = static_cast<const FX_GlowSpriteDesc*>(f->desc);
  s->startColour = s->endColour = MATH_LerpColor(0x00AAAAAAu, 0x00707070u, FX_Rand01());
  const float r = FX_RandIn(d->minLength, d->maxLength);
  if (f->anchor) {
    f->offset = RayOffset(r, d->coneHalfAngle);
    s->end = FX_InFrame(*f->anchor, f->offset);
  } else {
    // Drawn as for the offset, with the azimuth's cosine on x and its sine on z.
    const VEC3 o = RayOffset(r, d->coneHalfAngle);
    s->end = V3Add(s->start, o);
  }
  s->startWidth = FX_RandIn(d->minHeadWidth, d->maxHeadWidth);
  s->endWidth = FX_RandIn(d->minTailWidth, d->maxTailWidth);
  s->textureOffset = uint8_t(std::rand());
  f->uScroll = Scroll(d->minScroll, d->maxScroll);
  s->flip = 0;
  // About half of the rays are flipped, and the negated scroll makes StepRay raise their texture
  // offset instead of lowering it.
  if (std::rand() & 1) {
    s->flip = 1;
    f->uScroll = int8_t(-f->uScroll);
  }
  f->hold = uint32_t(std::max(0, FX_RandWhole(int32_t(d->minHold), int32_t(d->maxHold))));
  RayFades(f, d->minFade, d->maxFade);
}

// A ray that has faded out starts over in the same record, so the handles given to the owner go on
// pointing at it.
void FX_UpdateGlowSprite(void* record, void*) {
  auto* s = static_cast<FX_BeamPrimitive*>(record);
  auto* f = FX_Fields<RayFields>(s);
  if (!StepRay(s, f)) return FX_ResetGlowSprite(s);
  if (f->follow && f->anchor) {
    s->start = Origin(*f->anchor);
    s->end = FX_InFrame(*f->anchor, f->offset);
  }
}
