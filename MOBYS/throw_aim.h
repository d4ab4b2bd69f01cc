// The throwing gloves' shared steps: their aim record (the arc the aim solution traces), the
// release point and the horizontal direction and speed that land a thrown moby on the aim point,
// and the random tumble every thrown moby spins with.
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

// Where a throw starts: the weapon-blocked contact pushed 0.02 off the blocking surface while the
// held weapon touches one, else the glove's own release point.
VEC3 THROWAIM_Start(const Player* owner, const VEC3& releasePoint);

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
