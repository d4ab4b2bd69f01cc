// Level objects' writes of the current level's switches. The game state keeps four switch
// records a level and refuses a fifth key; a refused write would lose a level-complete switch
// without a word, so it is reported, naming the key and the object's function.
#pragma once
#include <cstdint>

// Sets the current level's switch `key` to `value`; false (after a warning) when no record was free.
bool LEVEL_SetSwitchOrWarn(uint32_t key, uint8_t value, const char* function, const char* path, int line);
