// The C library's pseudo-random generator, as the game sees it.
//
// The game draws every random decision from rand() and never seeds it, so a run replays the
// same sequence on every machine. The host C library's rand differs between libraries, so the
// platform layer defines rand and srand itself (C linkage, the standard declarations of
// <cstdlib>): programs link the platform library before the C library, and the launcher exports
// its symbols to the game module, so these definitions win over the C library's.
//
// The generator is a 64-bit linear congruential sequence whose top 31 bits are the result:
// 0 to 2^31 - 1 (RAND_MAX), and the low bits of a result are as good as its high bits.
#pragma once
#include <cstdint>

namespace plat {

// Back to the sequence a fresh process starts with (the same as srand(1)); for tests.
void ResetRand();

}  // namespace plat
