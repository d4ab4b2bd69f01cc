// Ramp particles: quads in a plane given by two axes whose colour and size follow a keyed ramp
// over their life (surface splats, marks on mobys, glows at joints), and the napalm blobs that
// fly, fall and turn into ramp-particle splats where they hit.
#pragma once
#include <cstdint>

#include "ENGINE/par.h"
#include "SHARED/maths.h"

struct Moby;

struct PARFX_RampKey {
  float time;       // fraction of life (age = 1 - life)
  uint32_t colour;  // red in the low byte
  float size;
  float nextTime, sizeSlope, redSlope, greenSlope, blueSlope, alphaSlope;  // derived
};
static_assert(sizeof(PARFX_RampKey) == 36);
struct PARFX_Ramp {
  float lifeMin, lifeMax;    // frames
  float scaleMin, scaleMax;  // factor on the spawn axes
  PARFX_RampKey* keys;
  int32_t keyCount;
  float lifeRange, scaleRange;  // derived, x 2^-31
};
struct PARFX_Scale {
  float radiusMin, radiusMax;
  float minSquared, range;  // derived
};
struct PARFX_SpawnDesc {
  PARFX_Ramp* ramp;
  PARFX_Scale* scale;
  const VEC3* origin;
  const VEC3* axisR;
  const VEC3* axisS;
  Moby* moby;  // attached to, or null
};
struct PARFX_SpawnDescB {
  PARFX_SpawnDesc base;
  float uA, vA, uB, vB;  // 0 to 32768
};
struct PARFX_ParticleA {
  float life, rate;
  PARFX_Ramp* ramp;
  int32_t key;
  VEC3 position, axisR, axisS;  // in the moby's frame when attached
  Moby* moby;
};
static_assert(sizeof(PARFX_ParticleA) == 56);
struct PARFX_ParticleB {
  PARFX_ParticleA a;
  float uA, vA, uB, vB;
};
static_assert(sizeof(PARFX_ParticleB) == 72);

struct NapalmFxParams {
  float widthMin, widthMax;
  float lifeMin, lifeMax;  // frames
  float speedMin, speedMax;
  float gravity;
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

void PARFX_InitRamp(PARFX_Ramp* ramp);
void PARFX_InitScale(PARFX_Scale* scale);
int32_t PARFX_RegisterA(uint32_t key, PAR_UpdateCallback update);
int32_t PARFX_RegisterB(uint32_t key, PAR_UpdateCallback update);
void PARFX_SpawnA(int32_t particleClass, const PARFX_SpawnDesc* desc, int32_t n, float t0, float dt);
void PARFX_SpawnB(int32_t particleClass, const PARFX_SpawnDescB* desc, int32_t n, float t0, float dt);
void NapalmFx_Register(int32_t* blobClass, uint32_t blobKey, int32_t* splatClass, uint32_t splatKey,
                       PAR_UpdateCallback splatUpdate);
int32_t NapalmFx_Spawn(int32_t blobClass, int32_t splatClass, const NapalmFx_SpawnDesc* desc, int32_t n, float t0,
                       float dt);
