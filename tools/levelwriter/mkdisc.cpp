// mkdisc LEVEL.json OUT_DISC_DIR: builds the level archive that a level description names and
// writes it into a disc folder where the game finds it (the archive's path as the file layer maps
// it), with the disc's probe file.
#include <cstdio>
#include <string>

#include "tools/levelwriter/leveldesc.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkdisc LEVEL.json OUT_DISC_DIR\n(the description: docs/formats/level-json.md)\n");
    return 2;
  }
  lvlw::LevelBuild level;
  std::string error, wad;
  if (!lvlw::BuildLevelFile(argv[1], &level, &error) || !lvlw::WriteLevelDisc(level, argv[2], &wad, &error)) {
    std::fprintf(stderr, "mkdisc: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu assets, %zu mobys, %zu tie types, %zu shrub types\n", wad.c_str(), level.assets.size(),
              level.bog.mobys.size(), level.bog.tieTypes.size(), level.bog.shrubTypes.size());
  return 0;
}
