// The aim record of the throwing gloves and the steps their throws share: the record with the
// launch offset and gravity their static initialisers copy in, where the throw starts (the
// weapon-wall contact backed off the surface, or the glove's release point) and the split of the
// way to the aim point into height and horizontal run along the thrower's up axis.
#pragma once
#include <cstdint>

#include "CORE/Player/aim.h"

struct Moby;
struct Player;

using ThrowAimParams = AimTuning;

// A glove's record: launch offset (0, 0.5, 0), arc height factor 1.25, minimum floor normal 0.7,
// horizontal-aim cosine 0.9921567 and downward component -0.125, with the glove's own gravity,
// horizontal speed and surface bytes.
ThrowAimParams THROWAIM_Make(float gravity, float speed, uint8_t acceptSteep, uint8_t acceptFlagged);

// The start of a throw: with the hero's weapon-wall flag set, its contact point moved backOff
// along its normal; otherwise the glove-space release point through the glove's matrix, raised
// by raise in y while the hero is in hero state 1.
VEC3 THROWAIM_Start(const Moby* glove, const Player* hero, const VEC3* release, float backOff, float raise);

// The way from start to aim split along up: *height = (aim - start) . up, *run = the horizontal
// length, and the unit horizontal direction (left as it is below a squared length of 2^-22, with
// *run = 0).
VEC3 THROWAIM_Split(const VEC3* start, const VEC3* aim, const VEC3* up, float* height, float* run);
