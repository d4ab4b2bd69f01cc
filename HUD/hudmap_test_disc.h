// For tests: a level map with one region written onto a test disc and loaded with its images, so
// that the map is in use.
#pragma once
#include <string>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "HUD/hudmap.h"
#include "SHARED/IO/test_disc.h"
#include "tools/hudtool/mapwriter.h"

namespace hudmaptest {

// Level 4's first map onto the disc (made with the folder ART/HUD/TEXTURES/MAPS), loaded; the
// error, or "" when it loaded.
inline std::string LoadLevelMap(const TestDisc& disc) {
  VRAM_Init();
  hudw::MapDesc d;
  d.name = HUDMAP_GetMapName(4, 0);
  d.regions = {{1, {0, 0, 511, 511}, 3}};
  hudw::MapFiles f;
  std::string error;
  if (!hudw::BuildMap(d, &f, &error)) return error;
  const std::string base = "ART/HUD/TEXTURES/MAPS/" + d.name;
  if (!disc.Write(base + "_ctrlfile.4bt", f.control) || !disc.Write(base + "_Obscure.gim", f.obscure) ||
      !disc.Write(base + "_Reveal.gim", f.reveal))
    return "cannot write " + base;
  VEC4 pos{10, 0, 10, 1};
  if (HUDMAP_InitForLevel(4, &pos) != 1) return "the map did not load";
  HUDMAP_LoadCurrentImages();
  return "";
}

}  // namespace hudmaptest
