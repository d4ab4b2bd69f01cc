// The demo level's chime creature: it plays its looping animation, whose sound event rings a
// chime; it does nothing else.
#pragma once
#include "ENGINE/moby.h"

extern const MobyClass DemoChimer_Class;
