// The aim record of the throwing gloves and the steps their throws share: the record with the
// launch offset and gravity their static initialisers copy in, where the throw starts (the
// weapon-wall contact backed off the surface, or the glove's release point), the split of the way
// to the aim point into height and horizontal run along the thrower's up axis, the horizontal
// speed that lands a thrown moby on the aim point, and the random tumble every thrown moby spins
// with.
#pragma once
#include <cstdint>

#include "CORE/Player/aim.h"
#include "SHARED/maths.h"

struct Moby;
struct Player;

// The aim record of a throwing glove: launch offset in the hero moby's frame, arc height factor,
// gravity per frame squared, horizontal speed per frame, minimum floor normal, horizontal-aim
// cosine, downward aim component, and whether steep and flag-0x4 surfaces are accepted.
using ThrowAimParams = AimTuning;

// A glove's record: launch offset (0, 0.5, 0), arc height factor 1.25, minimum floor normal 0.7,
// horizontal-aim cosine 0.9921567 and downward component -0.125, with the glove's own gravity,
// horizontal speed and surface bytes.
ThrowAimParams THROWAIM_Make(float gravity, float speed, uint8_t acceptSteep, uint8_t acceptFlagged);

// The start of a throw: with the hero's weapon-wall flag set, its contact point moved backOff
// along its normal; otherwise the glove-space release point through the glove's matrix, raised
// by raise in y while the hero is in hero state 1.
VEC3 THROWAIM_Start(const Moby* glove, const Player* hero, const VEC3* release, float backOff, float raise);

// The same for a release point already in world space: the weapon-blocked contact pushed 0.02 off
// the blocking surface while the held weapon touches one, else the release point.
VEC3 THROWAIM_Start(const Player* owner, const VEC3& releasePoint);

// The way from start to aim split along up: *height = (aim - start) . up, *run = the horizontal
// length, and the unit horizontal direction (left as it is below a squared length of 2^-22, with
// *run = 0).
VEC3 THROWAIM_Split(const VEC3* start, const VEC3* aim, const VEC3* up, float* height, float* run);

// The horizontal unit direction (along the plane across up) from start to aim and the speed that
// lands the throw there: for a target below, the horizontal distance over the fall time
// sqrt(-fallFactor x h / gravity); else levelSpeed. A horizontal distance below 2^-11 gives the
// unnormalised direction and a distance of 0.
void THROWAIM_Solve(const VEC3& start, const VEC3& aim, const VEC3& up, float fallFactor, float gravity,
                    float levelSpeed, VEC3* direction, float* speed);

// A random unit tumble axis (z uniform in [-1, 1), the angle uniform in [-pi, pi)) and a tumble
// rate uniform in [pi/30, pi/15) radians per frame.
VEC3 THROWAIM_RandomAxis();
float THROWAIM_RandomSpin();

// A thrown moby's matrix: row 2 the direction, row 0 up x direction (normalised when it is long
// enough), row 1 direction x row 0, row 3 the start.
MATRIX4 THROWAIM_Matrix(const VEC3& direction, const VEC3& up, const VEC3& start);
