// hudtool: writes the HUD's data files.
//   hudtool loc SRC.json OUT      a localisation database
//   hudtool font SRC.json OUTDIR  both fonts: font0.gim, font1.gim and their glyph tables
//                                 font0.gly, font1.gly
//   hudtool view DISC OUT.png ID... main-database texts of a disc, one a line, drawn by the game
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/hudtool/fontwriter.h"
#include "tools/hudtool/hudview.h"
#include "tools/hudtool/locwriter.h"
#include "tools/levelwriter/json.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: hudtool loc SRC.json OUT\n       hudtool font SRC.json OUTDIR\n"
               "       hudtool view DISC OUT.png ID...\n");
  return 2;
}

bool ReadJson(const char* path, lvlw::Json* json, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return *error = std::string("cannot read ") + path, false;
  std::stringstream text;
  text << in.rdbuf();
  return lvlw::Json::Parse(text.str(), json, error);
}

bool Write(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string error;
  if (std::strcmp(argv[1], "loc") == 0 && argc == 4) {
    lvlw::Json json;
    hudw::LocDesc desc;
    std::vector<uint8_t> bytes;
    if (!ReadJson(argv[2], &json, &error) || !hudw::LocFromJson(json, &desc, &error) ||
        !hudw::BuildLoc(desc, &bytes, &error)) {
      std::fprintf(stderr, "hudtool: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    if (!Write(argv[3], bytes)) {
      std::fprintf(stderr, "hudtool: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (std::strcmp(argv[1], "font") == 0 && argc == 4) {
    lvlw::Json json;
    std::vector<hudw::FontDesc> fonts;
    if (!ReadJson(argv[2], &json, &error) || !hudw::FontsFromJson(json, &fonts, &error)) {
      std::fprintf(stderr, "hudtool: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    for (size_t i = 0; i < fonts.size(); ++i) {
      hudw::FontBuild font;
      if (!hudw::BuildFont(fonts[i], &font, &error)) {
        std::fprintf(stderr, "hudtool: font %zu: %s\n", i, error.c_str());
        return 1;
      }
      const std::string base = std::string(argv[3]) + "/font" + std::to_string(i);
      if (!Write((base + ".gim").c_str(), font.gim) || !Write((base + ".gly").c_str(), font.glyphs)) {
        std::fprintf(stderr, "hudtool: cannot write %s\n", base.c_str());
        return 1;
      }
    }
    return 0;
  }
  if (std::strcmp(argv[1], "view") == 0 && argc >= 5) {
    std::vector<int32_t> ids;
    for (int i = 4; i < argc; ++i) {
      char* end = nullptr;
      const long id = std::strtol(argv[i], &end, 10);
      if (!end || *end) return Usage();
      ids.push_back(int32_t(id));
    }
    if (!hudw::ViewTexts(argv[2], argv[3], ids, &error)) {
      std::fprintf(stderr, "hudtool: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  return Usage();
}
