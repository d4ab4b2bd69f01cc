// The short beam the level-6 manned turret fires from each hand: it stretches from the hand to
// the aim point, then its tail runs after its head and it is gone, staying on the moving hand.
// It deals no damage itself: the turret captures the aimed head as it fires.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/fx_primitives.h"
#include "ENGINE/moby.h"

// Level data: "Moby *pTarget; f32 distToTarget; VEC3 *pStartPos; u32 pad;" (16 bytes).
struct Lvl06MedicTurretShotPvars {
  Moby* pTarget;
  float distToTarget;
  VEC3* pStartPos;
  uint32_t pad;
};
static_assert(sizeof(Lvl06MedicTurretShotPvars) == 16);

struct Lvl06MedicTurretShotState {
  FX_BeamPrimitive* core;
  FX_BeamPrimitive* colour;
  FX_QuadPrimitive* flare;
  FX_BeamPrimitive* glow;
};

constexpr Signature LVL06_TURRET_SHOT_TYPE = 0x7E9AAB1Du;
extern const MobyClass Lvl06MedicTurretShot_Class;

Moby* Lvl06MedicTurretShot_Spawn(const MATRIX4* matrix, Moby* target, VEC3* start, const VEC3* aim);
int32_t Lvl06MedicTurretShot_Init(Moby* shot);
void Lvl06MedicTurretShot_Destroy(Moby* shot);
void Lvl06MedicTurretShot_Update(Moby* shot, float dt);
