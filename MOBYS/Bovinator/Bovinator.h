// The Bovinator (weapon 13): a held beam weapon that locks onto an enemy of a type in its charge
// table and, while fire is held, fills a charge on it at the level's rate; when the charge passes
// the type's value it strikes the enemy with the bovination damage and a cow takes its place.
#pragma once
#include <cstdint>

#include "CORE/Player/aim.h"
#include "CORE/Player/autoaim.h"
#include "EFFECTS/BovinatorFx.h"
#include "ENGINE/moby.h"

struct Player;
struct SND_Positional;

constexpr Signature BOVINATOR_SIG = 0xD3D85449;  // "BOVINATOR", also its form
constexpr int32_t BOVINATOR_WEAPON = 13;
constexpr int32_t BOVINATOR_ENTRY = 83;
constexpr uint32_t BOVINATOR_CHARGE_TYPES = 34;

struct BovinatorCharge {
  Signature type;
  float needed;
};
extern const BovinatorCharge Bovinator_ChargeTable[BOVINATOR_CHARGE_TYPES];
extern const AutoAimParams Bovinator_AimRecords[2];  // not locked, locked

struct BovinatorLight {
  uint32_t colour;
  float fade;  // a frame
  float radius;
  VEC3 position;
};

struct BovinatorPrivate {
  Player* owner;
  int32_t animState;  // 3 while the firing animation plays
  Moby* target;
  float charge;
  VEC3 beamStart;
  float pad0;
  VEC3 beamEnd;
  float pad1;
  float chargeNeeded;  // -1: no valid target
  VEC3 muzzle;
  Moby* lastTarget;
  VEC3 beamShift;
  uint8_t locked;
  uint8_t ribbonsOn;
  uint8_t savedForm;
  uint8_t pad2;
  uint32_t beamDraw[14];
  BovinatorWobble ribbonParamsA;
  BovinatorWobble ribbonParamsB;
  Reticle reticle;
  BovinatorBeamEmitter ribbonA;
  BovinatorBeamEmitter ribbonB;
  SND_Positional* beamSound;
  BovinatorLight light;
};

extern const MobyClass Bovinator_Class;

int32_t Bovinator_Init(Moby* moby);
void Bovinator_Destroy(Moby* moby);
void Bovinator_Update(Moby* moby, float dt);
void Bovinator_TypeLoad(MobyType* type);
void Bovinator_UpdateBeam(Moby* moby);

// The charge needed for the moby's type, -1.0 for a type the table does not list.
float Bovinator_GetTypeScale(const Moby* moby);
void Bovinator_SetTarget(Moby* moby, Moby* candidate);
void Bovinator_ClearTarget(Moby* moby);
void Bovinator_Transform(Moby* moby, Moby* victim);
void Bovinator_StopFiring(Moby* moby);
// The charge a frame and the search ranges (unlocked, locked) of a weapon level.
float Bovinator_ChargeRate(int32_t level);
float Bovinator_Range(int32_t level, bool locked);
