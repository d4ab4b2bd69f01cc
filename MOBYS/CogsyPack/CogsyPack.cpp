/*
 * Pulses the moby's colour from a phase in its private block, which Init resets and Update
 * advances through ALTCHAR_PulseColour.
 */
#include "MOBYS/CogsyPack/CogsyPack.h"

#include "CORE/Player/altchar_colour.h"

namespace {

CogsyPackState* St(Moby* m) { return static_cast<CogsyPackState*>(m->privateData); }
void NoDestroy(Moby*) {}

}  // namespace

const MobyClass CogsyPack_Class = {
    "CogsyPack", CogsyPack_Init, NoDestroy, CogsyPack_Update, nullptr, nullptr, 0, sizeof(CogsyPackState),
};

int32_t CogsyPack_Init(Moby* m) {
  CogsyPackState* s = St(m);
  if (!s) return MOBY_INIT_CREATED;
  s->phase = 0.0f;
  // A step of 0 writes the colour for phase 0 without moving the phase.
  ALTCHAR_PulseColour(&m->colour, &s->phase, 0.0f);
  return MOBY_INIT_CREATED;
}

void CogsyPack_Update(Moby* m, float step) {
  if (CogsyPackState* s = St(m)) ALTCHAR_PulseColour(&m->colour, &s->phase, step);
}
