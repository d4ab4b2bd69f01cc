// The ZuvevuZodezi: the napalm bubble of a wrench slam. It swells on the ground where the slam
// struck, riding what it stands on, and bursts into two sprays of napalm. The bubble harms
// nothing; every napalm particle of the second class burns and sets on fire the enemies near it,
// every frame, and gives off flames and smoke.
#pragma once
#include <cstdint>

#include "ENGINE/collision_result.h"
#include "ENGINE/moby.h"
#include "ENGINE/par.h"

constexpr Signature ZUVEVU_ZODEZI_SIG = 0x3C1EA1D0;  // "ZUVEVUZODEZI", also its form

struct ZuvevuZodeziPrivate {
  float scale;
  Moby* carrier;
  uint8_t reserved[48];
  MATRIX34 relMatrix;  // the bubble in its carrier's frame
};
static_assert(sizeof(ZuvevuZodeziPrivate) == 104);

extern const MobyClass ZuvevuZodezi_Class;

// A bubble at the position, upright on the surface normal of the ground query's result, riding the
// carrier when it may; null when the level has no ZuvevuZodezi type or no free instance.
Moby* ZuvevuZodezi_Spawn(const VEC3* position, const CollisionResult* ground, Moby* carrier);
// The napalm particles' per-frame work: each burns around itself and flames and smokes.
void ZuvevuZodezi_BurnParticles(PAR_Emitter* emitter);
// Burns the enemies touching the sphere (entry 252) and sets alight those that answer (253).
void ZuvevuZodezi_Burn(const VEC3* centre, float radius);
void ZuvevuZodezi_Burst(Moby* moby);
// The two napalm classes (-1 until the type is loaded).
int32_t ZuvevuZodezi_BlobClass();
int32_t ZuvevuZodezi_SplatClass();

int32_t ZuvevuZodezi_Init(Moby* moby);
void ZuvevuZodezi_Destroy(Moby* moby);
void ZuvevuZodezi_Update(Moby* moby, float dt);
void ZuvevuZodezi_TypeLoad(MobyType* type);
