// Ramp particles: quads in a plane given by two axes whose colour and size follow a keyed ramp
// over their life (splats on surfaces, decals on mobys); the acid splats that shed drips, and the
// napalm blobs that fly, fall and turn into splats where their path meets the world or a moby.
// A particle attached to a moby keeps its position and axes in the moby's frame; when the moby
// goes inactive or hidden the particle lets go of it, with its position and axes taken into
// world space, and is not drawn that frame.
#pragma once
#include <cstdint>

#include "ENGINE/par.h"
#include "SHARED/maths.h"

struct CollisionResult;
struct Moby;

// A key of a ramp, in ascending time order; the fields after size are derived.
struct PARFX_RampKey {
  float time;  // fraction of life (age = 1 - life)
  uint32_t colour;
  float size;  // half-extent factor on the particle's axes
  float nextTime;  // 1e30 for the last key
  float sizeSlope, redSlope, greenSlope, blueSlope, alphaSlope;  // per unit of age
};
struct PARFX_Ramp {
  float lifeMin, lifeMax;    // frames
  float scaleMin, scaleMax;  // factor on the spawn axes
  PARFX_RampKey* keys;
  int32_t keyCount;  // at least 1
  float lifeRange, scaleRange;  // derived, times 2^-31
};
// Spawn points spread uniformly over the annulus between the radii.
struct PARFX_Scale {
  float radiusMin, radiusMax;
  float minSquared, squaredRange;  // derived; the range times 2^-31
};
struct PARFX_SpawnDesc {
  const PARFX_Ramp* ramp;
  const PARFX_Scale* scale;
  const VEC3* origin;
  const VEC3* axisR;
  const VEC3* axisS;
  Moby* moby;  // attach to, or null
};
struct PARFX_SpawnDescB {
  PARFX_SpawnDesc base;
  float uA, vA, uB, vB;  // 0 to 32768 = 0 to 1
};

struct RampParticleA {
  float life, rate;
  const PARFX_Ramp* ramp;
  int32_t key;
  VEC3 position;
  VEC3 axisR, axisS;  // already times the spawn scale
  Moby* moby;         // when set, position and axes are in its frame
};
static_assert(sizeof(RampParticleA) == 56);
struct RampParticleB {
  RampParticleA a;
  float uA, vA, uB, vB;
};
static_assert(sizeof(RampParticleB) == 72);

struct NapalmFxParams {
  float widthMin, widthMax, lifeMin, lifeMax;  // life in frames
  float speedMin, speedMax;
  float gravity;  // taken off velocity.y a frame
  float lengthMin, lengthMax;
  uint32_t colour;
};
struct NapalmFx_SpawnDesc {
  VEC3 position;
  float radiusMin, radiusMax;
  uint32_t unused;
  float verticalSpread;  // 0 to 1
  const NapalmFxParams* params;
};
struct NapalmBlobParticle {
  float life, rate;
  VEC3 position, velocity;
  uint32_t colour;
  float width, gravity, length;
  int32_t splatClass;
};
static_assert(sizeof(NapalmBlobParticle) == 52);

void PARFX_InitRamp(PARFX_Ramp* ramp);
void PARFX_InitScale(PARFX_Scale* scale);
int32_t PARFX_RegisterA(uint32_t key, PAR_UpdateCallback update);
int32_t PARFX_RegisterB(uint32_t key, PAR_UpdateCallback update);
void PARFX_SpawnA(int32_t particleClass, const PARFX_SpawnDesc* desc, int32_t n, float t0, float dt);
void PARFX_SpawnB(int32_t particleClass, const PARFX_SpawnDescB* desc, int32_t n, float t0, float dt);
uint32_t PARFX_DrawA(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
uint32_t PARFX_DrawB(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);

// Acid: size 0, 1 or 2 and colour set 0 (green) or 1 (purple) select the ramp.
int32_t AcidFx_Register(uint32_t key);
void AcidFx_Spawn(int32_t particleClass, const VEC3* position, const VEC3* direction, const CollisionResult* surface,
                  int32_t size, int32_t set);
void AcidFx_Update(PAR_Emitter* emitter);
const PARFX_Ramp* AcidFx_Ramp(int32_t set, int32_t size);

void NapalmFx_Register(int32_t* blobClass, uint32_t blobKey, int32_t* splatClass, uint32_t splatKey,
                       PAR_UpdateCallback splatUpdate);
int32_t NapalmFx_Spawn(int32_t blobClass, int32_t splatClass, const NapalmFx_SpawnDesc* desc, int32_t n, float t0,
                       float dt);
void NapalmFx_SpawnSplat(int32_t splatClass, const VEC3* point, const CollisionResult* surface);
uint32_t NapalmFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
const PARFX_Ramp* NapalmFx_SplatRamp();
