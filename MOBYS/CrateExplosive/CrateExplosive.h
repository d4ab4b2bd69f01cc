// The crate that explodes: touching it or letting it fall lights a four-second fuse (it blinks
// white and ticks); shot, it explodes at its next update. The explosion damages everything
// within 2.5 units (other explosive crates too, so they chain), shakes the camera and breaks the
// crate with its chunks and bolts.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct CrateGroup;

struct CrateExplosivePvars {
  Moby* pCrateBelow;  // the four stacking fields travel in the level data and are not read
  float velocityY;
  float fallDistance;
  float distFallen;
  Toggle explode;  // the fuse is lit
  uint8_t keyIdx;  // the next fuse step
  Toggle validIM, validDM, validCTF;
  uint8_t pad[11];
};
static_assert(sizeof(CrateExplosivePvars) == 32);

enum : uint8_t { EXPLOSIVE_NEW = 0, EXPLOSIVE_IDLE = 1, EXPLOSIVE_EXPLODING = 2 };

struct CrateFuseStep {
  float time;   // seconds since lighting
  float value;  // the tick's pitch
  uint32_t flags;  // bit 0 tick, bit 1 white flash, above: explode
};
constexpr uint32_t CRATE_FUSE_STEPS = 9;
extern const CrateFuseStep CrateExplosive_Fuse[CRATE_FUSE_STEPS];

extern const MobyClass CrateExplosive_Class;

void CrateExplosive_TypeLoad(MobyType* type);
int32_t CrateExplosive_Init(Moby* crate);
void CrateExplosive_Frame(MobyType* type);
void CrateExplosive_Update(Moby* crate, float dt);
int32_t CrateExplosive_Damage(Moby* crate, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                              Moby* source, float amount);
void CrateExplosive_Arm(Moby* crate);
void CrateExplosive_ArmIfFalling(Moby* crate);
void CrateExplosive_StepFuse(Moby* crate, float dt);
void CrateExplosive_Explode(Moby* crate);
CrateGroup* CrateExplosive_Group();
