// What the hero did in a run, for the host launcher, which reads it through the module's
// symbols once the run has ended: where it started and ended, the ground distance it walked,
// the highest height it reached and the first hero states entered, in order.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

enum { HERO_RUN_STATE_TRAIL = 128 };
struct HeroRunRecord {
  VEC3 start;
  VEC3 end;
  float walked;
  float highestY;
  uint32_t stateCount;                     // states entered (the trail keeps the first 128)
  int16_t states[HERO_RUN_STATE_TRAIL];
  uint8_t bound;                           // a hero moby was bound
};
extern HeroRunRecord PLAYER_RunRecord;
