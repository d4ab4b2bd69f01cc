// The boss fight's head spawner of level 6: follows its turret's state and sends robot heads
// along its six paths, each at its own time, into the turret's eight head slots.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"

// Level data: "f32 spawnTimes[6]; CurveLink paths[6]; MobyLink turret; f32 speedModifier; Toggle headStates[6]; u8 pad[2];".
struct Lvl06HeadSpawnerPvars {
  float spawnTimes[6];  // clock seconds at which head i is sent
  CurveLink paths[6];   // null: slot i is never used
  MobyLink turret;      // the Lvl06MedicTurret
  float speedModifier;  // the clock's rate
  Toggle headStates[6]; // 1: head i still to be sent
  uint8_t pad[2];
};
static_assert(sizeof(Lvl06HeadSpawnerPvars) == 64 && offsetof(Lvl06HeadSpawnerPvars, turret) == 48 &&
              offsetof(Lvl06HeadSpawnerPvars, headStates) == 56);

// The head of the turret's pvars that the spawner reads ("TriggerLink detect; f32 curEventTime;
// MobyLink controller; TriggerLink restrict; Moby *pHeads[8]; ...").
struct Lvl06TurretHeadSlots {
  TriggerLink detect;
  float curEventTime;
  MobyLink controller;
  TriggerLink restrict;
  Moby* pHeads[8];
};
static_assert(offsetof(Lvl06TurretHeadSlots, pHeads) == 16 && sizeof(Lvl06TurretHeadSlots) == 48);

// The turret's states the spawner follows.
enum : uint8_t { LVL06TURRET_FIGHTING = 2, LVL06TURRET_DEAD = 5, LVL06TURRET_RESET = 6 };
constexpr Signature LVL06_HEAD_TYPE = 0x658B25ED;  // TMRobotHeadC
constexpr Signature LVL06_HEAD_FORM = 0x34965B3D;

extern const MobyClass Lvl06HeadSpawner_Class;

int32_t Lvl06HeadSpawner_Init(Moby* spawner);
void Lvl06HeadSpawner_Update(Moby* spawner, float dt);
// The link when it names a Lvl06MedicTurret, else null.
Moby* Lvl06HeadSpawner_ResolveTurret(Moby* link);
