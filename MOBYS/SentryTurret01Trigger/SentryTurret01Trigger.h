// A visible alarm zone that wakes up to three sentry turrets when the hero enters its
// activation volume. A moving trigger slides along a path carrying its volume with it; a static
// one stays put and may blink, counting only while lit. On activation it flashes six times and
// then resumes its duty from where it stopped. It hums, and a moving one also whirrs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"

struct SND_Positional;

// Level data: "CurveLink movePath; TriggerLink activate; ... u8 pad[2];" (64 bytes).
struct SentryTurret01TriggerPvars {
  CurveLink movePath;  // one data value a point: the seconds to the next point
  TriggerLink activate;
  float lerpInc;
  float onTime;
  float offTime;
  MobyLink sentryTurrets[3];
  VEC3 triggerScale;
  uint8_t nextPointId;
  uint8_t currentPointId;
  uint8_t startPoint;
  Toggle blinker;
  float blinkTimer;
  SND_Positional* pSound;
  SND_Positional* pMovingSound;
  uint8_t initState;
  uint8_t blinkCount;
  uint8_t pad[2];
};
static_assert(sizeof(SentryTurret01TriggerPvars) == 64);
static_assert(offsetof(SentryTurret01TriggerPvars, triggerScale) == 32 &&
              offsetof(SentryTurret01TriggerPvars, nextPointId) == 44);
static_assert(offsetof(SentryTurret01TriggerPvars, pSound) == 52 && offsetof(SentryTurret01TriggerPvars, initState) == 60);

enum : uint8_t {
  SENTRY_TURRET01_TRIGGER_MOVING = 0, SENTRY_TURRET01_TRIGGER_STATIC = 1, SENTRY_TURRET01_TRIGGER_OFF = 2,
  SENTRY_TURRET01_TRIGGER_FLASH = 3,
};
constexpr uint32_t SENTRYTRIGGER_LIT = 0xFFFFFFFFu;
constexpr uint32_t SENTRYTRIGGER_DARK = 0x22000055u;

extern const MobyClass SentryTurret01Trigger_Class;

int32_t SentryTurret01Trigger_Init(Moby* trigger);
void SentryTurret01Trigger_Destroy(Moby* trigger);
void SentryTurret01Trigger_Update(Moby* trigger, float dt);
void SentryTurret01Trigger_TypeLoad(MobyType* type);
void SentryTurret01Trigger_SetPoint(Moby* trigger, uint8_t state);
void SentryTurret01Trigger_Blink(Moby* trigger, float on, float fadeStep, float off);
