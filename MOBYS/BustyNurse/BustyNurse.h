// The nurse: a melee enemy of an enemy controller. Away from the hero she stands or wanders;
// when the hero enters her detect area she walks up and slaps him (or, placed as a panicker,
// runs about in panic). Hits make her flinch and then attack; a killing hit launches her, and
// she vanishes where she lands.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CORE/behaviors/jumpmove.h"
#include "CORE/behaviors/navigate.h"
#include "ENGINE/grid.h"
#include "ENGINE/moby.h"

// Level data: "Navigate nav; MobyLink controller; ... f32 health;".
struct BustyNursePvars {
  Navigate nav;
  MobyLink controller;
  TriggerLink detect;
  VEC2 panicPos;  // not read
  Toggle panicker;
  Toggle wanderer;
  uint8_t controllerId;
  uint8_t runLeft;
  Launch launch;
  float health;
};
static_assert(sizeof(BustyNursePvars) == 96);
static_assert(offsetof(BustyNursePvars, controller) == 44 && offsetof(BustyNursePvars, panicker) == 60);
static_assert(offsetof(BustyNursePvars, launch) == 64 && offsetof(BustyNursePvars, health) == 92);

struct BustyNurseState {
  GridNode grid;
  float hitTimer;  // seconds since the last flinch
};
static_assert(sizeof(BustyNurseState) == 28);

enum : uint8_t {
  BUSTYNURSE_INIT_ATTACKER = 0, BUSTYNURSE_INIT_PANICKER = 1,
  BUSTYNURSE_IDLE = 3, BUSTYNURSE_WANDER = 4, BUSTYNURSE_REACTION = 5, BUSTYNURSE_ATTACK = 6, BUSTYNURSE_PANIC = 7,
  BUSTYNURSE_LAUNCHED = 8, BUSTYNURSE_FLINCH = 9,
};
enum { BUSTYNURSE_DEATH_EFFECT = 21 };
constexpr Signature BUSTYNURSE_DEATH_SOUND = 0xA8D59B76u;

extern const MobyClass BustyNurse_Class;

int32_t BustyNurse_Init(Moby* nurse);
void BustyNurse_Destroy(Moby* nurse);
void BustyNurse_Update(Moby* nurse, float dt);
int32_t BustyNurse_Damage(Moby* nurse, int32_t kind, int32_t index, const VEC4* point, const VEC4* direction,
                          Moby* source, float amount);
int32_t BustyNurse_GetTargetPoint(VEC3* min, VEC3* max, Moby* nurse);
void BustyNurse_Moved(Moby* nurse);
void BustyNurse_TypeLoad(MobyType* type);
void BustyNurse_SetState(Moby* nurse, uint8_t state);
uint8_t BustyNurse_Decide(Moby* nurse);
