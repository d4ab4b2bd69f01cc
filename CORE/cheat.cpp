// Stand-in until the feature toggles are built: the bits are kept here rather than in the
// game-state block, and no toggle has a handler yet.
#include "CORE/cheat.h"

#include <cstdint>

namespace {
uint32_t cheatBits;
}

bool CHEAT_IsOn(int n) { return n >= 0 && n < 15 && (cheatBits >> n & 1u); }
void CHEAT_Enable(int n) {
  if (n >= 0 && n < 15) cheatBits |= 1u << n;
}
void CHEAT_Disable(int n) {
  if (n >= 0 && n < 15) cheatBits &= ~(1u << n);
}
