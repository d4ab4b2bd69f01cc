// Shot aiming and the lock-on reticle: where a shot from the hero comes down (a line in the
// first-person view, three chords of a ballistic arc otherwise), whether that surface takes it,
// and the one- or two-sprite reticle each aiming weapon keeps in its private block.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct Moby;
struct CollisionResult;

struct ReticleStyle {
  float spin1;  // radians taken off angle1 per draw
  float spin2;  // radians added to angle2 per draw
  float halfWidth, halfHeight;
  uint32_t colour1, colour2;              // unlocked, 0xAABBGGRR
  uint32_t colour1Locked, colour2Locked;  // locked
};

struct Reticle {
  const ReticleStyle* style;
  float angle1, angle2;
  int32_t pulseState;  // 0 steady, 1 lock pulse, 2 blocked (grey)
  float pulseTime;
  Moby* target;
  int32_t targetKind;  // 1: a moby whose type may scale the reticle
  uint32_t key1, key2;  // particle class keys; key2 0: no second sprite
  uint8_t locked;
  uint8_t pad[3];
};
static_assert(sizeof(Reticle) == 40);

// A weapon's aiming tuning (its moby type's).
struct AimTuning {
  VEC3 muzzle;  // the shot's start in the hero moby's frame
  float dropFactor, gravity, speed;  // gravity per update squared, speed per update
  float minNormalY, downCos, downSin;
  uint8_t acceptPlain, acceptFlagged;
  uint8_t pad[2];
};

// style 0..4; style 4 takes the caller's record and its remap entries. False for a style above 4
// (nothing changed) or style 4 without a record (cleared, style and keys kept).
bool RETICLE_InitStyle(Reticle* r, int32_t style, int32_t remap1, int32_t remap2, const ReticleStyle* record);
void RETICLE_SetTarget(Reticle* r, uint8_t locked, Moby* target, int32_t kind);
void RETICLE_SetBlocked(Reticle* r, uint8_t blocked);
void RETICLE_Draw(Reticle* r, const VEC3* position, int32_t bias);
void RETICLE_DrawAlong(Reticle* r, const VEC3* origin, const VEC3* dir, float distance);
// The half sizes and colours of this draw (steps the pulse).
void RETICLE_GetLook(Reticle* r, float* w, float* h, uint32_t* colour1, uint32_t* colour2);

bool AIM_SolveTrajectory(Moby* weapon, const MATRIX4* look, uint8_t firstPerson, VEC3* out, Reticle* r,
                         const AimTuning* t, Signature ignore);
bool AIM_CheckImpact(Moby* weapon, const VEC3* point, const CollisionResult* hit, VEC3* out, Reticle* r,
                     const AimTuning* t, Signature ignore);
bool AIM_ProbeLine(VEC3* point, VEC3* normal, const VEC3* start, const VEC3* vector);
