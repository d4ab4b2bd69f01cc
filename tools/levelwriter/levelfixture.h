// Level archives for tests, tools and benchmarks: an archive image of the given assets built in
// the game's pool and fixed up, as the level archive stands after it is loaded from a file.
#pragma once
#include <string>
#include <vector>

#include "tools/wadtool/wadwriter.h"

struct WadImage;

namespace lvlw {

// Null with a message when the assets cannot form an archive or the pool has no room.
WadImage* MakePoolImage(const std::vector<wadw::Asset>& assets, std::string* error);

wadw::Asset MakeAsset(const std::string& name, uint32_t type, std::vector<uint8_t> data, uint32_t signature = 0);

}  // namespace lvlw
