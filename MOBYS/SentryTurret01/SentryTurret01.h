// The sentry turret: a fixed gun emplacement that sleeps until its wave or a sentry trigger
// wakes it; it then joins its enemy controller and fires volleys of twin shots while turning
// slowly toward the hero, as long as the hero stays inside its detection volume. With a robot
// head mounted it fires five volleys a cycle instead of two and vents after every second cycle.
// It sounds an alarm while it fires (on level 6), may pulse a red light and hold a door still,
// and breaks into four debris pieces when destroyed. A medic can shield it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CORE/behaviors/navigate.h"
#include "ENGINE/grid.h"
#include "ENGINE/moby.h"

struct Sprite;
struct SND_Positional;

// Level data: "MobyLink enemyController; TriggerLink detect; MobyLink enemyWave; MobyLink door;
// Toggle usePointLights; u8 pad[15];"
struct SentryTurret01Pvars {
  MobyLink enemyController;
  TriggerLink detect;
  MobyLink enemyWave;
  MobyLink door;
  Toggle usePointLights;
  uint8_t pad[15];
};
static_assert(sizeof(SentryTurret01Pvars) == 32 && offsetof(SentryTurret01Pvars, usePointLights) == 16);

struct SentryTurret01State {
  GridNode grid;          // bit 0x8 of its flags leaves the turret out of queries
  Moby* head;             // a robot head that reserved the turret, or the mounted head model
  uint8_t slot;           // controller slot, 255 = not a member
  uint8_t secondCycle;
  uint8_t medicShield;
  uint8_t framesOutside;
  Sprite* glow[4];        // two per muzzle; an ended sprite clears its own slot
  uint32_t lightPhase;    // 0 rising, 1 holding, 2 falling
  float lightLevel;
  SND_Positional* alarm;
  uint8_t hasHead;
  uint8_t gridLinked;
  uint8_t pad[2];
};

enum : uint8_t {
  SENTRY_TURRET01_RESET = 0, SENTRY_TURRET01_DORMANT = 1, SENTRY_TURRET01_WAKE = 2, SENTRY_TURRET01_FIRE = 3,
  SENTRY_TURRET01_VENT = 4, SENTRY_TURRET01_HEAD_MOUNT = 5, SENTRY_TURRET01_IDLE = 6, SENTRY_TURRET01_DESTROYED = 7,
};
constexpr Signature SENTRYTURRET_HEAD_FORM = 0xF8946D98u;
constexpr Signature SENTRYTURRET_ALARM_SOUND = 0x9C1D9175u;

extern const MobyClass SentryTurret01_Class;
extern const NavigateParams SentryTurret01_MedicParams;

int32_t SentryTurret01_Init(Moby* turret);
void SentryTurret01_Destroy(Moby* turret);
void SentryTurret01_Update(Moby* turret, float dt);
int32_t SentryTurret01_Damage(Moby* turret, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                              Moby* source, float amount);
int32_t SentryTurret01_GetAreaBox(VEC3* min, VEC3* max, Moby* turret);
void SentryTurret01_TypeLoad(MobyType* type);
void SentryTurret01_SwitchState(Moby* turret, uint8_t state);
void SentryTurret01_Fire(Moby* turret);
void SentryTurret01_PostPoseHook(Moby* turret);
void SentryTurret01_MarkOutOfQueries(Moby* turret, bool out);
// The wave's release and the trigger's activation: wakes a sleeping turret.
void SentryTurret01_WaveStart(Moby* turret);
// The robot head's and the medic's host entries.
void SentryTurret01_HeadMounted(Moby* turret);
const NavigateParams* SentryTurret01_MedicApproach(Moby* turret, VEC2* side);
void SentryTurret01_MedicDone(Moby* turret);
