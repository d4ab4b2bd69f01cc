// The menus' drawn picture packages: each a package the game reads, its pictures registered as
// textures, each under the buffer its screen streams it into; mkdisc puts them on the demo disc.
#include "tools/hudtool/menupictures.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ENGINE/texture.h"
#include "HUD/pakk.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Has the same value as MAP_PICTURE_LIMIT in mapwriter.h but is written out here, so a change to
// one does not reach the other.
constexpr uint32_t kMapBuffer = 131868;  // the map reveal's image buffer the screens borrow

// Builds the packages in memory, opens them with the game's own reader and registers every entry
// as a texture, checking path, count, size and width on the way.
TEST(MenuPictures, PackagesOfPicturesThatFitTheirBuffers) {
  std::vector<hudw::MenuPicturePackage> packages;
  std::string error;
  // Three languages, so the controls package must come out with three entries.
  ASSERT_TRUE(hudw::BuildMenuPictures(3, {}, &packages, &error)) << error;
  struct Want {
    const char* path;
    // room is the most bytes a single entry may take, and width is the expected texture width in
    // pixels.
    uint32_t entries, room, width;
    uint32_t firstWidth = 0;  // entry 1's, when it differs
  };
  // Listed in the order BuildMenuPictures adds its packages, since the two lists are compared by
  // index. The planet package's room is a twelfth of the buffer, 10989 bytes, so its twelve
  // entries also fit into one such buffer together.
  const std::vector<Want> wants = {{"CODE\\HUD\\DATA\\HELPCONTROLS.PAK", 3, kMapBuffer, 128},
                                   {"CODE\\HUD\\DATA\\HELPMOVES.PAK", 13, kMapBuffer, 96},
                                   {"CODE\\HUD\\DATA\\MISSIONS.PAK", 8, kMapBuffer - 0x10000, 96},
                                   {"ART\\HUD\\DATA\\MAINGAME\\GM_BANNER.PAK", 10, 0x10000, 128},
                                   {"CODE\\HUD\\DATA\\MODVENDOR.PAK", hudw::MENUPIC_MODS, kMapBuffer, 96},
                                   // The star map, then the level pictures, all in the two buffers.
                                   {"ART\\HUD\\DATA\\MAINGAME\\GM_PLANET.PAK", hudw::MENUPIC_PLANET_ENTRIES,
                                    kMapBuffer / 12, 16, 64},
                                   {"CODE\\HUD\\DATA\\CHEATS.PAK", 16, kMapBuffer, 128},
                                   {"CODE\\HUD\\DATA\\SKILLPOINTS.PAK", 25, kMapBuffer, 128},
                                   {"CODE\\HUD\\DATA\\CINEMATICS.PAK", 43, kMapBuffer, 128},
                                   {"CODE\\HUD\\DATA\\COGSYCHALLENGE.PAK", 31, 0x10000, 128}};
  ASSERT_EQ(packages.size(), wants.size());
  // Not repeated inside the loop, so the 202 pictures of the ten packages are registered one after
  // another.
  TEX_Reset();
  for (size_t i = 0; i < wants.size(); ++i) {
    // Adds the package path to any failure reported in this round of the loop.
    SCOPED_TRACE(wants[i].path);
    hudw::MenuPicturePackage& p = packages[i];
    EXPECT_EQ(p.discPath, wants[i].path);
    PakkReader r;
    // A fatal check, because the reads below need an attached reader.
    ASSERT_NE(PAKK_Attach(&r, p.bytes.data()), nullptr);
    ASSERT_EQ(PAKK_GetCount(&r), int32_t(wants[i].entries));
    Bytes first;
    // Package entries are numbered from 1.
    for (int32_t e = 1; e <= PAKK_GetCount(&r); ++e) {
      const uint32_t size = PAKK_GetEntrySize(&r, e);
      EXPECT_LE(size, wants[i].room) << e;
      const int32_t slot = TEX_RegisterData(PAKK_GetEntry(&r, e), size, false, false, false);
      // Only the planet package sets firstWidth: its star map is 64 wide and the entries after it
      // 16. A firstWidth of 0 means that entry 1 is as wide as the rest.
      EXPECT_EQ(TEX_GetWidth(slot), e == 1 && wants[i].firstWidth ? wants[i].firstWidth : wants[i].width) << e;
      const auto* bytes = static_cast<const uint8_t*>(PAKK_GetEntry(&r, e));
      if (e == 1) first.assign(bytes, bytes + size);
      else EXPECT_NE(Bytes(bytes, bytes + size), first) << "entry " << e << " is a picture of its own";
    }
  }
}

// Builds the whole demo level and looks only at whether the packages are on the disc under their
// paths and are valid; the pictures themselves are left to the test above.
TEST(MenuPictures, MkdiscPutsThemWhereTheScreensOpenThem) {
  lvlw::LevelBuild level;
  std::string error;
  ASSERT_TRUE(lvlw::BuildLevelFile(std::string(DPX_SOURCE_DIR) + "/tools/levels/demo/level.json", &level, &error))
      << error;
  std::map<std::string, const Bytes*> files;
  // The map points into level.discFiles, so level must stay alive and unchanged while the map is
  // used.
  for (const auto& [path, bytes] : level.discFiles) files[path] = &bytes;
  for (const char* path : {"CODE\\HUD\\DATA\\HELPCONTROLS.PAK", "CODE\\HUD\\DATA\\HELPMOVES.PAK",
                           "CODE\\HUD\\DATA\\MISSIONS.PAK", "ART\\HUD\\DATA\\MAINGAME\\GM_BANNER.PAK",
                           "ART\\HUD\\DATA\\MAINGAME\\GM_PLANET.PAK",
                           "CODE\\HUD\\DATA\\CHEATS.PAK", "CODE\\HUD\\DATA\\SKILLPOINTS.PAK",
                           "CODE\\HUD\\DATA\\CINEMATICS.PAK", "CODE\\HUD\\DATA\\COGSYCHALLENGE.PAK"}) {
    // Must stop the test on a missing path, because files[path] on the next line would insert a
    // null pointer and then follow it.
    ASSERT_TRUE(files.count(path)) << path;
    EXPECT_TRUE(PAKK_IsValid(files[path]->data())) << path;
  }
}

}  // namespace
