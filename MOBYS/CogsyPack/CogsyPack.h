// The robot companion's backpack, the moby the hero wears on its back: it only pulses its colour.
#pragma once
#include "ENGINE/moby.h"

extern const MobyClass CogsyPack_Class;

// The private block: a pad word, then the colour pulse's phase.
struct CogsyPackState {
  uint32_t pad;
  float phase;
};
static_assert(sizeof(CogsyPackState) == 8);

int32_t CogsyPack_Init(Moby* pack);
void CogsyPack_Update(Moby* pack, float step);
