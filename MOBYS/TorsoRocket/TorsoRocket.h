// The heavy torso's two helper types. TorsoRocket is the rocket of its back launcher: it flies
// straight at the ground under the hero, trailing an exhaust flame, and explodes at the obstacle
// found at launch, near the hero or on touching a moby, hurting mobys and the hero around it.
// HeavyTorsoShrapnel is one of the five pieces a destroyed torso breaks into; shortly after the
// break each piece adds a blast.
#pragma once
#include <cstddef>
#include <cstdint>

#include "EFFECTS/sprites.h"
#include "ENGINE/moby.h"
#include "MOBYS/RobotShrapnel/RobotShrapnel.h"

// Level data: "f32 collDist; f32 fallSpeed; f32 baseFlameSize; f32 progress; f32 progressInc;
// Moby *pParent; u32 pad[2];".
struct TorsoRocketPvars {
  float collDist;       // distance to the obstacle found at the first update
  float fallSpeed;      // not read
  float baseFlameSize;
  float progress;       // of the flame shrink, 0 to 1
  float progressInc;
  Moby* pParent;        // the firing torso
  uint32_t pad[2];
};
static_assert(sizeof(TorsoRocketPvars) == 32 && offsetof(TorsoRocketPvars, pParent) == 20);

struct HeavyTorsoShrapnelState {
  DebrisPiece debris;
  float blastTimer;  // seconds; -1 when spent
};
static_assert(sizeof(HeavyTorsoShrapnelState) == 44);

constexpr Signature TORSOROCKET_FORM = 0x1E11EBD7u;

extern const MobyClass TorsoRocket_Class;
extern const MobyClass HeavyTorsoShrapnel_Class;
// The torso debris's looks, which the robot head's and the turret's debris share.
extern const FX_BurstDesc TorsoDebris_Burst;
extern const FX_TrailDesc TorsoDebris_Trail;
extern const ShrapnelPhysics TorsoDebris_Physics;
extern const ShrapnelParams TorsoDebris_Params;

int32_t TorsoRocket_Init(Moby* rocket);
void TorsoRocket_Update(Moby* rocket, float dt);
int32_t TorsoRocket_ShouldExplode(Moby* rocket);
// Damages mobys and the hero in the blast; 1 when the explosion effect is to play (no victim
// answered 4).
int32_t TorsoRocket_Blast(Moby* rocket);
void TorsoRocket_Explode(Moby* rocket);

void HeavyTorsoShrapnel_Spawn(Moby* torso);
int32_t HeavyTorsoShrapnel_Init(Moby* piece);
void HeavyTorsoShrapnel_Update(Moby* piece, float dt);
