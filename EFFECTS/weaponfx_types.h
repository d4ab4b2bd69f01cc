// Particle types that single moby types and the hero own: bouncing debris chips, rotating fading
// quads, the Polarizer's strips and the arc sprites (drops that fly from a point to the ground in
// front of it). Each type is a registration (the caller's key, its low six bits replaced by the
// type's primitive kind and vertex format), a draw callback and an emitter.
#pragma once
#include <cstdint>

#include "ENGINE/fx_primitives.h"
#include "ENGINE/par.h"
#include "SHARED/maths.h"

// ---- Debris chips: one sprite each, bouncing on a floor height ----
struct DebrisParticle {
  float x, height, z;
  float velocityX;  // horizontal
  float velocityY;
  float velocityZ;  // horizontal
  uint32_t colour;
  float size;
  float floorHeight;
  float gravity;
  float restitution;
  float friction;
  uint32_t corner0, corner1;  // texture corners: u | v << 16, in 1/4096 of the texture
  int16_t mirror;             // 0 none, 1 horizontal, 2 vertical, 3 both
  int16_t bounces;            // left
};
static_assert(sizeof(DebrisParticle) == 60);

// What a chip is made of (the owner's build data).
struct FX_DebrisParams {
  float minSpeed, maxSpeed;  // per frame
  float minSize, maxSize;
  uint32_t colour[2];        // a random blend of the two
  uint16_t columns, rows;    // the texture's grid of cells
  int16_t bounces;
  uint16_t pad;
  float gravity;  // per frame
  float restitution;
  float friction;
};
// Where chips come from: the origin, the frame whose up row (row 1) the chips fly around, the
// spread of their directions from it (radians) and the floor they bounce on.
struct FX_DebrisDesc {
  VEC3 origin;
  MATRIX3 orientation;
  float minSpread, maxSpread;
  float floorHeight;
  const FX_DebrisParams* params;
};

int32_t FX_RegisterClassRec60(uint32_t key);
uint32_t FX_DrawDebris(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
// count chips; chip i starts offset + i x step along the frame's forward row (row 2) from the
// origin. Returns the chips made.
int32_t FX_EmitE(int32_t particleClass, const FX_DebrisDesc* desc, int32_t count, float offset, float step);

// ---- Rotating fading quads ----
struct FadeQuadParticle {
  VEC3 position;
  VEC3 velocity;  // per frame
  float size;
  float gravity;
  float age;        // frames
  float fadeStart;  // frames
  float fadeRate;   // alpha per frame
  float rotCos, rotSin;
  float spinCos, spinSin;
  float sizeGrowth;
  uint32_t colour;
  float damping;
  int32_t depthBias;
  float spare;
};
static_assert(sizeof(FadeQuadParticle) == 80);

// The 80-byte emission record of FX_EmitRandomCount (the owner's build data).
struct FX_RandomCountDesc {
  uint32_t minCount, maxCount;
  float minSpeed, maxSpeed;  // per frame
  float minSize, maxSize;
  float gravity;  // per frame
  float minFadeStart, maxFadeStart;  // frames
  float fadeRate;                    // alpha per frame
  float minSpin, maxSpin;            // radians per frame
  float minGrowth, maxGrowth;        // size per frame
  uint32_t colour[2];                // a random blend of the two
  float damping;
  int32_t depthBias;
  float spare[2];
};
static_assert(sizeof(FX_RandomCountDesc) == 80);

int32_t FX_RegisterClassRec80(uint32_t key);
uint32_t FX_DrawFadeQuads(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
// A random count between the record's bounds, each quad flying at an elevation between the two
// angles (radians above the horizontal) and a random azimuth. Returns the quads made.
int32_t FX_EmitRandomCount(int32_t particleClass, const VEC3* position, const FX_RandomCountDesc* desc,
                           float minAngle, float maxAngle);


// ---- Spinning quads: shrinking and fading as their remaining life runs out ----
struct SpinQuadParticle {
  float remaining, decrement;  // 1 at birth, less a decrement a frame
  VEC3 position;
  VEC3 velocity;  // per frame
  uint32_t colour;
  float gravity;
  float endSize, sizeGrowth;  // size = end size + remaining x growth
  float rotCos, rotSin;
  float spinCos, spinSin;
  float alphaScale;  // alpha = scale x remaining
  float horizontalDamping, verticalDamping;
};
static_assert(sizeof(SpinQuadParticle) == 76);
struct FX_SpinQuadDesc {
  VEC3 centre;
  float minLife, maxLife;    // frames
  float minSpeed, maxSpeed;  // per frame
  float startSize, endSize;
  float gravity;
  float minSpin, maxSpin;  // radians per frame
  uint32_t colour[2];      // a random blend of the two
  float horizontalDamping, verticalDamping;
  // An aimed emitter (one on a moving joint): the axes of its frame (the centre is the frame's
  // position), the cosine of the cone's half-angle around axis 2 that the quads leave within (-1:
  // any direction) and a velocity every quad carries on top of its own (its owner's motion).
  MATRIX3 axes{};
  float coneCos = -1.0f;
  VEC3 baseVelocity{};
};

int32_t FX_RegisterClassRec76(uint32_t key);
uint32_t FX_DrawSpinQuads(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
// count quads flying out of the centre in random directions (within the cone when the record has
// one), each at its own speed plus the base velocity; quad i has already flown offset + i x step
// frames. Returns the quads made.
int32_t FX_EmitF(int32_t particleClass, const FX_SpinQuadDesc* desc, int32_t count, float offset, float step);

// ---- Ring puffs: rising, then sinking, growing and fading ----
struct RingPuffParticle {
  uint32_t colour;
  VEC3 position;
  VEC3 velocity;  // per frame
  float progress, progressRate;
  float angle;  // of the quad on the screen
  float startSize, endSize;
  float sinkRate;
  float damping;  // of the horizontal velocity
  float switchAt;  // the progress at which rising turns to sinking
  float initialAlpha;
  float riseRate;
  float spare;
};
static_assert(sizeof(RingPuffParticle) == 72);
struct FX_RingDesc {
  float radius;
  float minRate, maxRate;    // the life is 1 / (rate x 60) seconds
  float minSpeed, maxSpeed;  // outward, per frame
  float startSize, endSize;
  float riseRate, sinkRate;  // per frame
  float damping;
  uint32_t colour;  // its alpha is the puffs' initial alpha
};

int32_t FX_RegisterAgentStripClass(uint32_t key);
uint32_t FX_DrawRingPuffs(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
// count puffs at random angles around the centre, raised by height. Returns the puffs made.
int32_t FX_EmitRing(int32_t particleClass, int32_t count, const FX_RingDesc* desc, const VEC3* centre, float height);


// ---- The hero's strips: flat quads on the ground along a direction, coloured along a ramp ----
struct HeroStripParticle {
  VEC3 position;
  VEC3 direction;  // in the ground plane: the quad's reference axis
  float size, growth;
  float life, remaining;  // frames
  uint32_t colour[2];     // the ramp from birth to death
  float spare[4];
};
static_assert(sizeof(HeroStripParticle) == 64);
struct FX_AlongDesc {
  uint32_t minCount, maxCount;
  float minSpacing, maxSpacing;  // along the direction
  float minSize, maxSize;
  float minLife, maxLife;  // frames
  float growth;            // size per frame
  uint32_t colour[2];      // each strip's colours: its ramp runs between them
};

int32_t FX_RegisterHeroStripClass(uint32_t key);
uint32_t FX_DrawHeroStrips(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
// A random count of strips spaced along the direction; nothing for a class of another type.
// Returns the strips made.
int32_t FX_EmitAlongDirection(int32_t particleClass, const VEC3* position, const VEC3* direction,
                              const FX_AlongDesc* desc);

// ---- The Polarizer's strips ----
struct PolarizerParticle {
  float progress;  // 0 to 1
  uint32_t state;  // set: counts its own timer down in real seconds
  float value;
  float speed;
  float dirX, dirY;  // in the emitter's frame: across and along
  float timer;       // seconds
};
static_assert(sizeof(PolarizerParticle) == 28);
struct FX_PolarizerDesc {
  float minSpeed, maxSpeed;
  float rate;    // progress per frame
  float width;   // of a strip
  float length;  // stretch per unit of speed
  uint32_t colour;
};
struct PolarizerEmitter {
  PAR_Emitter emitter;  // kind 1: 512-byte chunks
  const VEC3* position;
  uint32_t data1, data2;
  const FX_PolarizerDesc* desc;
  uint32_t data3, data4;
};

int32_t FX_RegisterPolarizerStripClass(uint32_t key);
uint32_t FX_DrawPolarizerStrips(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
void FX_InitEmitterDesc(PolarizerEmitter* emitter, const FX_PolarizerDesc* desc, int32_t particleClass,
                        const VEC3* position, uint32_t data1, uint32_t data2, uint32_t data3, uint32_t data4);
// Nonzero when a particle was placed; 0 (nothing placed) when the class has no memory.
int32_t FX_EmitRandomDirection(PolarizerEmitter* emitter, float value);

// ---- Arc sprites ----
struct FX_ArcDesc {
  float forwardScale;  // reach of the aim and of the sight line
  float spread;        // random x and z of the aim within +-spread
  float gravity;       // per frame
  float upwardSpeed;   // per frame
};
// Two ballistic sprites (a drop and its splash) that fly from the origin to the ground in front of
// it; nothing when the sight line meets nothing, meets it 3 or more away, or less than 0.1 below
// the origin, or when the flight would last 0.01 frames or less. Returns the sprites made.
int32_t FX_SpawnArcSprites(const VEC3* origin, const VEC3* direction, const FX_ArcDesc* desc,
                           const int32_t textures[2]);
int32_t FX_EmitSpread(const VEC3* origin, const VEC3* direction, const int32_t textures[2]);
void FX_ArcDropUpdate(void* record, void* function);
void FX_ArcSplashUpdate(void* record, void* function);
void FX_ArcSettle(void* record, void* function);
