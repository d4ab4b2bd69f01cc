// Empty functions of the Core modules that later work builds, for the calls the game shell and
// the level make. Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing.
#pragma once
#include <cstdint>

// The game state's armor-hide byte, as the hero reads it.
bool GS_IsArmorHidden();

// The bouncy sprout's hooks when the hero lands on it and when it throws the hero early.
struct Moby;
void LEVEL_SproutEnterHook(Moby* sprout);
void LEVEL_SproutBounceHook(Moby* sprout);
