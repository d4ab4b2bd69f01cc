// The platform's fast single-precision maths: a cosine that gives the same bits on every host.
//
// The host C library's cosf differs between libraries and versions; the game's camera and effects
// turn angles into (cos, sin) pairs every frame and their results must replay exactly, so the
// platform layer keeps one routine of its own, in plain single-precision arithmetic:
// the angle is brought into [-pi, pi] by whole turns (2 pi split in two parts, so that the
// reduction is exact for up to 2^15 turns), folded into [0, pi/2] by symmetry, and the cosine
// taken there from its Taylor polynomial to the x^12 term (whose truncation error is below 7e-9
// on that interval, under the rounding of the arithmetic itself).
//
// Largest error against cosf, measured by platform/libc/fastmath_test.cpp:
//   |x| <= 2 pi:   2.1e-7 (under two units in the last place of values near 1);
//   |x| <= 1000:   2.4e-7.
#pragma once

extern "C" float FMATH_Cos(float x);
