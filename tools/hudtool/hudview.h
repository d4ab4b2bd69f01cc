// The view command of hudtool: texts of a disc's main text database drawn by the game's own text
// code into a PNG picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hudw {

bool ViewTexts(const std::string& disc, const std::string& pngPath, const std::vector<int32_t>& ids,
               std::string* error);

}  // namespace hudw
