// The bolt a sentry turret fires from each muzzle: a spawned moby that flies straight along its
// frame's forward axis, drawn as three flickering glow quads, and ends on the first moby it
// touches (which it damages), at the obstacle found at launch, or after 45 units. Besides the
// mobys of the collision grid it tests the members of the firing turret's controller.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"

struct Particle;
struct ViewRecord;

// "Particle *pLength; Particle *pSphere; Moby *pController; Moby *pParent; f32 distTravelled;
// f32 collDist; u32 pad[2];"
struct SentryTurret01ShotPvars {
  Particle* pLength;  // not read
  Particle* pSphere;  // not read
  Moby* pController;
  Moby* pParent;
  float distTravelled;
  float collDist;
  uint32_t pad[2];
};
static_assert(sizeof(SentryTurret01ShotPvars) == 32 && offsetof(SentryTurret01ShotPvars, distTravelled) == 16);

constexpr float SENTRYSHOT_RANGE = 45.0f;

extern const MobyClass SentryTurret01Shot_Class;

Moby* SentryTurret01Shot_Spawn(const MATRIX4* frame, Moby* parent, Moby* controller);
int32_t SentryTurret01Shot_Init(Moby* shot);
void SentryTurret01Shot_Update(Moby* shot, float dt);
int32_t SentryTurret01Shot_Damage(Moby* shot, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                                  Moby* source, float amount);
int32_t SentryTurret01Shot_CheckHit(Moby* shot);
void SentryTurret01Shot_Draw(const ViewRecord* view, void* shot);
void SentryTurret01Shot_TypeLoad(MobyType* type);
uint32_t SentryTurret01Shot_DrawKey();
