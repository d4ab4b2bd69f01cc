// What the hero did in a run, for the host launcher, which reads it through the module's
// symbols once the run has ended: where it started and ended, the ground distance it walked,
// the highest height it reached, the first hero states entered, in order, and its weapons at the
// end: the current one and the owned ones with their ammunition, and the hits that reached it by damage
// kind, counted whether they hurt it or found it immune or dying.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

enum { HERO_RUN_STATE_TRAIL = 512, HERO_RUN_HIT_KINDS = 16 };
struct HeroRunRecord {
  VEC3 start;
  VEC3 end;
  float walked;
  float highestY;
  uint32_t stateCount;                     // states entered (the trail keeps the first 512)
  int16_t states[HERO_RUN_STATE_TRAIL];
  uint8_t bound;                           // a hero moby was bound
  int32_t weapon;                          // the current weapon id
  uint32_t ownedWeapons;                   // bit n: weapon n owned
  int32_t ammo[25];                        // by weapon id
  uint16_t hits[HERO_RUN_HIT_KINDS];       // by damage kind
};
extern HeroRunRecord PLAYER_RunRecord;
