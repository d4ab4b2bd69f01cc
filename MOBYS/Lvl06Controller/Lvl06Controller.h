// The script of level 6: at level start the hero's weapons are taken until a regain pickup gives
// them back (only before the hero has passed continue point 3), the reactor door is hidden, and
// once the hero enters the reactor volume a countdown runs on the HUD timer that restarts the
// level when it runs out (resumed at continue points 6 and 7).
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"

// Level data: "TriggerLink reactorTrigger; MobyLink checkPoint; MobyLink weaponPickup; MobyLink reactorDoor;".
struct Lvl06ControllerPvars {
  TriggerLink reactorTrigger;
  MobyLink checkPoint;    // the ContinuePoint activated with the countdown
  MobyLink weaponPickup;  // the WeaponPickup that gives the weapons back
  MobyLink reactorDoor;   // the Lvl06Door shown with the countdown
};
static_assert(sizeof(Lvl06ControllerPvars) == 16);

// The game flag holding the highest continue point of this level the hero has reached.
constexpr uint32_t LVL06_CONTINUE_FLAG = 76;
constexpr float LVL06_COUNTDOWN = 245.0f;
constexpr float LVL06_TIMEOUT = -2.0f;
constexpr int32_t LVL06_TIMER_LABEL = 473;
// The level-complete switch of level 6.
constexpr uint32_t LVL06_COMPLETE_SWITCH = 0x6950A9FB;

enum : uint8_t { LVL06CTL_WAITING = 0, LVL06CTL_COUNTDOWN = 1 };

extern const MobyClass Lvl06Controller_Class;

int32_t Lvl06Controller_Init(Moby* controller);
void Lvl06Controller_Update(Moby* controller, float dt);
void Lvl06Controller_CheckTimeout(Moby* controller);
void Lvl06Controller_RestartLevel(void* controller);
// The reactor-triggered mark survives restarts within one run of the module; a new run clears it.
void Lvl06Controller_ModuleReset();
