// Ambient sky traffic: an invisible placed moby marks a lane (its matrix the lane's frame, z the
// direction of travel) along which flying cars move, wrap at the end, wobble and fade in and out
// near both ends. The cars are actors, one actor class per form of the type, so that all cars of
// one model are drawn as one batch of lightweight instances. The cars are emitted once, on the
// lane's first update in state 1, and live for the rest of the level.
#pragma once
#include <cstdint>

#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/actor.h"
#include "ENGINE/moby.h"
#include "SHARED/maths.h"

struct FlyingCarPvars {
  float speed;       // units per second along the lane
  float distance;    // lane length
  float fadeDist;    // fade width at each end, a fraction of the lane
  uint8_t pad8a;
  uint8_t reverse;   // travel towards 0, turned round
  uint8_t lanes;     // discrete lanes across; below 2 a continuous spread
  uint8_t pad8;
  float spawnXMod;   // half-width of the lateral spread
  float spawnYMod;   // half-height of the vertical spread
  VEC3 posVariAmp;   // wobble on when any component is non-zero
  VEC3 posVariRate;  // wobble rates, degrees per second per axis
  float scale;
  uint32_t numShips;  // 0: spaced by spawnRate
  float spawnRate;    // seconds between cars
  uint8_t forms[6];   // DistantShip1, DistantShip2, DistantShip3, PODCopter, ShuttleCruiser, Dragonfly
  uint8_t pad[18];
};
static_assert(sizeof(FlyingCarPvars) == 84);

struct FlyingCarState {
  int32_t testedFrame;   // frame whose lane visibility is cached, -1 none
  int32_t laneVisible;
  uint8_t formList[16];  // form indices of the selected forms
  uint32_t formCount;
};
static_assert(sizeof(FlyingCarState) == 28);

struct FlyingCar {
  Moby* owner;
  float speed;
  float lateral;
  float vertical;
  float along;         // position along the lane
  uint8_t random[8];   // wobble rate factors x y z, phases x y z, amplitudes x z (0-254)
};
static_assert(sizeof(FlyingCar) == 28);

// One per form of the type.
struct FlyingCarClass {
  ActorClass actors;
  LW_Model model;
};
static_assert(sizeof(FlyingCarClass) == 228);

constexpr uint32_t FLYINGCAR_WARN_CARS = 200;

extern const MobyClass FlyingCarLightweightDirectional_Class;

void FlyingCarLightweightDirectional_TypeLoad(MobyType* type);
int32_t FlyingCarLightweightDirectional_Init(Moby* lane);
void FlyingCarLightweightDirectional_Destroy(Moby* lane);
void FlyingCarLightweightDirectional_Update(Moby* lane, float dt);
// One car at a position along the lane; 0 (with a warning) when no actor is free.
int32_t FlyingCarLightweightDirectional_Emit(Moby* lane, float along);
void FlyingCarLightweightDirectional_MoveCars(ActorClass* cls);
void FlyingCarLightweightDirectional_DrawCars(ActorClass* cls);
// The car's world matrix (rotation rows scaled by fade x scale, row 3 its position); the fade.
float FlyingCarLightweightDirectional_CarMatrix(const FlyingCar* car, MATRIX4* out);

// The car class of form `form` of the loaded type, null past its forms (tests and benchmarks).
FlyingCarClass* FlyingCarLightweightDirectional_FormClass(int32_t form);
