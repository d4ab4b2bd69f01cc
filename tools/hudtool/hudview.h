// The view command of hudtool: texts of a disc's main text database, or a screen of its window
// file, drawn by the game's own text
// code into a PNG picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hudw {

bool ViewTexts(const std::string& disc, const std::string& pngPath, const std::vector<int32_t>& ids,
               std::string* error);
// Screen `screen` of the disc's window file, with the disc's sprites and fonts.
bool ViewScreen(const std::string& disc, const std::string& pngPath, int32_t screen, std::string* error);

}  // namespace hudw
