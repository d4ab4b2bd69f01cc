// mkdisc LEVEL.json OUT_DISC_DIR: builds the level archive that a level description names and
// writes it into a disc folder where the game finds it (the archive's path as the file layer maps
// it), with the disc's probe file. Beside the disc folder, in DISC-tour, it writes the tour's saved
// game (every weapon owned), which ./run.sh --tour starts from.
#include <cstdio>
#include <string>

#include "tools/levelwriter/leveldesc.h"
#include "tools/levelwriter/toursave.h"
#include "tools/tool_help.h"

namespace {
const char kUsage[] =
    "usage: mkdisc LEVEL.json OUT_DISC_DIR\n(the description: docs/formats/level-json.md; the tour's saved game goes to "
    "OUT_DISC_DIR-tour/dpx1.sav)\n";
}  // namespace

int main(int argc, char** argv) {
  if (TOOL_Help(argc, argv, kUsage)) return 0;
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  lvlw::LevelBuild level;
  std::string error, wad;
  if (!lvlw::BuildLevelFile(argv[1], &level, &error) || !lvlw::WriteLevelDisc(level, argv[2], &wad, &error)) {
    std::fprintf(stderr, "mkdisc: %s\n", error.c_str());
    return 1;
  }
  const std::string tour = lvlw::TourSaveDir(argv[2]);
  if (!lvlw::WriteTourSave(tour, &error)) {
    std::fprintf(stderr, "mkdisc: the tour's saved game: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu assets, %zu mobys, %zu tie types, %zu shrub types\n", wad.c_str(), level.assets.size(),
              level.bog.mobys.size(), level.bog.tieTypes.size(), level.bog.shrubTypes.size());
  return 0;
}
