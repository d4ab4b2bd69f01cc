// The level that this build of the game module plays: fixed data of the build (its archive path
// is LOADER_LEVEL_WAD_PATH).
#pragma once
#include <cstdint>

constexpr int32_t GAME_LEVEL_NUMBER = 6;
