// The hero's and the wrench's attached and ground effects: marks where a joint touches a surface
// (modules A, B and C), puffs and splats on the ground (C), burning marks with flames and smoke (D).
// Thin layers over the ramp particles and napalm blobs (EFFECTS/ramp_particles) and the described and
// spinning-quad emitters.
#pragma once
#include <cstdint>

#include "EFFECTS/ramp_particles.h"
#include "SHARED/maths.h"

struct CollisionResult;
struct Moby;

// ---- Shared ----
int32_t AttachedFx_Init(uint32_t key, PARFX_Ramp* ramp, PARFX_Scale* disc, PAR_UpdateCallback update);
// One ramp particle at the joint frame's position on the surface, attached to the moby struck
// when its type allows.
void AttachedFx_Update(int32_t particleClass, const MATRIX4* frame, const CollisionResult* surface, PARFX_Ramp* ramp,
                       PARFX_Scale* disc, int32_t useAxis1);
int32_t GroundFx_Init(uint32_t key, PARFX_Ramp* ramp, PARFX_Scale* disc, PAR_UpdateCallback update);
// Where a ground splat goes: the surface found below the position along -direction, its axes, the
// moby it sticks to and its texture half.
struct GroundFxPlacement {
  VEC3 point, axisR, axisS;
  Moby* moby;
  float uA, vA, uB, vB;
};
// False when the probe meets nothing, or a moby of a kind other than 4, 5 and 6.
bool GroundFx_Locate(GroundFxPlacement* out, const VEC3* position, const VEC3* direction);
void GroundFx_Spawn(int32_t particleClass, const VEC3* position, const VEC3* direction, PARFX_Ramp* ramp,
                    PARFX_Scale* disc);
void GroundFx_Update(PAR_Emitter* emitter);
void GroundFx_Damage(const VEC3* point, float radius);

// ---- Module A ----
void HeroFxA_Init();
// The carry's share of 3.33 particles a call, spread over the frame, leaving within 22.5 degrees of
// the joint's negated axis 2 and carrying the hero's motion.
void HeroFxA_EmitRate(const MATRIX4* frame, float carry);
void HeroFxA_Emit(const MATRIX4* frame, float count);
void HeroFxA_Update(const MATRIX4* frame, const CollisionResult* surface, int32_t useAxis1);

// ---- Module B ----
void HeroFxB_Init();
void HeroFxB_Update(const MATRIX4* frame, const CollisionResult* surface, int32_t useAxis1);

// ---- Module C: ground effects of the hero and the wrench ----
void HeroGroundFx_Init();
void HeroGroundFx_Puff(const VEC3* position, int32_t preset);
void WrenchGroundFx_Spawn(const VEC3* position, const VEC3* direction, int32_t large);
void HeroFxC_Emit(const MATRIX4* frame, float count);
void HeroFxC_Update(const MATRIX4* frame, const CollisionResult* surface, int32_t useAxis1);

// ---- Module D: burning ----
void HeroFxD_Init();
void HeroFxD_Update(const MATRIX4* frame, const CollisionResult* surface, int32_t useAxis1);
void HeroFxD_UpdateParticles(PAR_Emitter* emitter);

// The modules' class handles (-1 until registered), for the owners' tests.
struct HeroFxClasses {
  int32_t a, aRate, aBurst;    // A: ramp, 76-byte and 84-byte emitters
  int32_t b;                   // B
  int32_t blob, napalmSplat, groundSplat, c, cBurst;  // C
  int32_t d, dSmoke;           // D
};
const HeroFxClasses* HeroFx_GetClasses();
// A particle system started afresh (a test's new particle memory) holds none of the classes: the
// handles are forgotten, so the next set-up registers them again.
void HeroFx_ForgetClasses();
