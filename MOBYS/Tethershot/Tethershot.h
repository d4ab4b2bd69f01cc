// The Tethershot: the held grappling gadget (weapon 16). Each update it looks for the best hookshot
// anchor in front of its owner and marks it with a lock-on reticle; the hero's hookshot states
// read that anchor, play the gadget's fire animation when the hook is thrown and start its
// lock-out when a ride ends, so no anchor is offered again until fire is released and half a
// second has passed.
#pragma once
#include <cstdint>

#include "CORE/Player/player.h"
#include "SHARED/signature.h"
#include "CORE/Player/aim.h"
#include "ENGINE/moby.h"

struct Player;

constexpr Signature TETHERSHOT_SIG = 0xC0687349;  // "TETHERSHOT", also its form

struct TethershotPrivate {
  Player* owner;
  Moby* target;      // null while locked out or when no anchor was found
  float lockout;     // seconds left before the next search
  int32_t holdLatch;  // set by the timer; while fire is held the lock-out does not run
  Reticle reticle;
};
static_assert(sizeof(TethershotPrivate) == 56);

extern const MobyClass Tethershot_Class;

int32_t Tethershot_Init(Moby* moby);
void Tethershot_Destroy(Moby* moby);
void Tethershot_Update(Moby* moby, float dt);
// The anchor on offer on a Tethershot moby; null for any other moby.
Moby* Tethershot_GetParam(Moby* moby);
// The fire animation, on any moby.
void Tethershot_StartAnim(Moby* moby);
// The lock-out after a ride, on a Tethershot moby only.
void Tethershot_StartTimer(Moby* moby);
