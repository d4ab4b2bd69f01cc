// Particle-type modules: the small effects single owners keep, each one particle class with a
// parameter record in the owner's static data (input fields, then fields Init derives in place at
// the owner's type load), a Register that finds or makes the class for a key, a Spawn and a draw
// callback that ages, moves, kills and draws every particle once per drawn frame.
//
// Every particle starts with the same header: life (1 at birth, down by a rate a drawn frame, dead
// below 0), position, and the record it was spawned with. Particle i of a spawn is born at
// t = t0 + i x dt of the frame: life 1 - rate x (1 - t), moving ones advanced by (1 - t) of a
// frame. Fades are min(1, fade factor x life); sizes end + (start - end) x life.
#pragma once
#include <cstdint>

#include "ENGINE/par.h"
#include "SHARED/maths.h"

struct ModuleParticle {
  float life;
  VEC3 position;
  const void* params;
};
static_assert(sizeof(ModuleParticle) == 20);

// ---- Bolt actors: the sparkle on resting bolts (screen sprite, no colour) and the trail ----
struct BoltActorFxParams {
  float life, size, pull;  // pull: drawn this much nearer the camera
  float rate;
};
struct BoltActorFxParamsB {
  float life, fadeStart, startSize, endSize;
  uint32_t colour;
  float gravity;  // added to velocity.y a frame
  float rate, sizeDelta, fadeFactor, red, green, blue, alpha;
};
struct BoltActorFxParticleB {
  ModuleParticle head;
  VEC3 velocity;
};
static_assert(sizeof(BoltActorFxParticleB) == 32);

void BoltActorFx_Init(BoltActorFxParams* params, uint32_t key);
int32_t BoltActorFx_Register(uint32_t key);
void BoltActorFx_Spawn(int32_t particleClass, const BoltActorFxParams* params, const VEC3* position, int32_t n,
                       float t0, float dt);
uint32_t BoltActorFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
void BoltActorFx_InitB(BoltActorFxParamsB* params, uint32_t key);
int32_t BoltActorFx_RegisterB(uint32_t key);
void BoltActorFx_SpawnB(int32_t particleClass, const BoltActorFxParamsB* params, const VEC3* position,
                        const VEC3* velocity, int32_t n, float t0, float dt);
uint32_t BoltActorFx_DrawB(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);

// ---- Crate debris: a spinning quad at the crate's centre (A) and thrown splinters (B) ----
struct CrateFxParams {
  float life, fadeStart, startSize, endSize;
  uint32_t colour;
  float spinMin, spinMax;  // radians a frame
  float rate, sizeDelta, fadeFactor;
  uint32_t colour24;
  float alpha, spinRange;
};
struct CrateFxParamsB {
  float life, scaleMin, scaleMax, fadeStart, startSize, endSize;
  uint32_t colour;
  float spinMin, spinMax, damping;  // damping: velocity factor a frame
  float rate, scaleRange, sizeDelta, fadeFactor;
  uint32_t colour24;
  float alpha, spinRange;
};
struct CrateFxParticle {
  ModuleParticle head;
  float rc, rs;            // rotation
  float spinCos, spinSin;  // its turn a frame
};
static_assert(sizeof(CrateFxParticle) == 36);
struct CrateFxParticleB {
  ModuleParticle head;
  VEC3 velocity;
  float rc, rs;  // of length scale
  float spinCos, spinSin;
};
static_assert(sizeof(CrateFxParticleB) == 48);

void CrateFx_Init(CrateFxParams* params, uint32_t key);
int32_t CrateFx_Register(uint32_t key);
void CrateFx_Spawn(int32_t particleClass, const CrateFxParams* params, const VEC3* position, int32_t n, float t0,
                   float dt);
uint32_t CrateFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
void CrateFx_InitB(CrateFxParamsB* params, uint32_t key);
int32_t CrateFx_RegisterB(uint32_t key);
void CrateFx_SpawnB(int32_t particleClass, const CrateFxParamsB* params, const VEC3* position, const VEC3* velocity,
                    int32_t n, float t0, float dt);
uint32_t CrateFx_DrawB(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);

// ---- Grind-rail bomb sparks: out of a swept sphere between two points ----
struct GrindBombFxParams {
  float lifeMin, lifeMax, scaleMin, scaleMax, fadeStart, size;
  uint32_t colour;
  float speedMin, speedMax, gravity;
  float lifeRange, scaleRange, fadeFactor, red, green, blue, alpha, speedRange;
};
struct GrindBombFxSource {
  VEC3 a, b;  // the spawn point runs from a to b over the frame
  float radius;
  uint32_t unused;
  float radiusRange;  // already times 2^-31
};
struct GrindBombFxParticle {
  ModuleParticle head;
  float rate;
  VEC3 velocity;
  float scale;
};
static_assert(sizeof(GrindBombFxParticle) == 40);

void GrindBombFx_Init(GrindBombFxParams* params, uint32_t key);
int32_t GrindBombFx_Register(uint32_t key);
void GrindBombFx_Spawn(int32_t particleClass, const GrindBombFxParams* params, const GrindBombFxSource* source,
                       const VEC3* baseVelocity, int32_t n, float t0, float dt);
uint32_t GrindBombFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);

// ---- The laser enemy's three classes: a world quad that fades in (A), rising spinning quads (B)
// and rising sprites in one of four mirrorings (C) ----
struct LaserFxParamsA {
  float life, size;
  uint32_t colour;
  float rate;
  uint32_t colour24;
  float alpha;
};
struct LaserFxParamsB {
  float lifeMin, lifeMax, scaleMin, scaleMax, fadeStart, startSize, endSize;
  uint32_t colour;
  VEC3 drift;  // added to the position a frame
  float spinMin, spinMax;
  float lifeRange, scaleRange, sizeDelta, fadeFactor;
  uint32_t colour24;
  float alpha, spinRange;
};
struct LaserFxParamsC {
  float lifeMin, lifeMax, scaleMin, scaleMax, fadeStart, startSize, endSize;
  uint32_t colour;
  VEC3 drift;
  float lifeRange, scaleRange, sizeDelta, fadeFactor;
  uint32_t colour24;
  float alpha;
  uint32_t orientation[4];  // texture corners: first vertex word & (H << 16 | W), second (word >> 2) & it
  uint32_t orientationCount;
};
struct LaserFxParticleA {
  ModuleParticle head;
  VEC3 axisA, axisB;
};
static_assert(sizeof(LaserFxParticleA) == 44);
struct LaserFxParticleB {
  ModuleParticle head;
  float rate;
  float rc, rs;
  float spinCos, spinSin;
};
static_assert(sizeof(LaserFxParticleB) == 40);
struct LaserFxParticleC {
  ModuleParticle head;
  float rate, scale;
  uint32_t orientation;
};
static_assert(sizeof(LaserFxParticleC) == 32);

void LaserFx_InitA(LaserFxParamsA* params, uint32_t key);
int32_t LaserFx_RegisterA(uint32_t key);
void LaserFx_SpawnA(int32_t particleClass, const LaserFxParamsA* params, const VEC3* position, const VEC3* axisA,
                    const VEC3* axisB, int32_t n, float t0, float dt);
uint32_t LaserFx_DrawA(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
void LaserFx_InitB(LaserFxParamsB* params, uint32_t key);
int32_t LaserFx_RegisterB(uint32_t key);
void LaserFx_SpawnB(int32_t particleClass, const LaserFxParamsB* params, const VEC3* position, int32_t n, float t0,
                    float dt);
uint32_t LaserFx_DrawB(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
// Takes the key's texture size for the orientation words.
void LaserFx_InitC(LaserFxParamsC* params, uint32_t key);
int32_t LaserFx_RegisterC(uint32_t key);
void LaserFx_SpawnC(int32_t particleClass, const LaserFxParamsC* params, const VEC3* position, int32_t n, float t0,
                    float dt);
uint32_t LaserFx_DrawC(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
