// The planet menu (screen 16), the travel screen: the finished levels one may fly to, a star map
// with a small picture of each, the selected level's picture zoomed out of its place on the map
// under a fan of light, its name, titanium bolts, current mission and banner. The pictures come
// from two picture packages read in the background into the map reveal's two image buffers, which
// the screen borrows while it is open; the reading is a small state machine stepped once an
// update, so the screen works at once and the pictures appear as they arrive. A package that cannot
// be read, or whose table does not hold together, ends the loading quietly: the list and its texts
// work on without the pictures.
#pragma once
#include <cstdint>

#include "HUD/menulist.h"

constexpr int32_t PLANETMENU_SCREEN = 16;
constexpr uint32_t PLANET_BUFFER_BYTES = 131868;
constexpr const char* PLANET_PACKAGE = "ART/HUD/DATA/MAINGAME/GM_PLANET.PAK";
constexpr const char* PLANET_BANNER_PACKAGE = "ART/HUD/DATA/MAINGAME/GM_BANNER.PAK";

// A level's place on the star map and its picture's package entry (entry 1 is the map itself).
struct PlanetLevel {
  int32_t x, y, size, entry;
};
const PlanetLevel* SCRNPLANET_Level(int32_t level);  // levels 1 to 10, else null
// The banner package entry of a level is this index + 1.
int32_t SCRNPLANET_BannerIndex(int32_t level);

bool SCRNPLANET_IsTravelLevel(int32_t level);
// Where picking a listed level goes (level 6 leads to 23 once 23 has been visited).
int32_t SCRNPLANET_Destination(int32_t level);
void SCRNPLANET_BuildList();
void SCRNPLANET_Stream();
void SCRNPLANET_CloseFile();
MenuList* SCRNPLANET_List();

// The file operations the loader uses; null puts back the asynchronous file layer.
struct PlanetFileOps {
  int32_t (*open)(const char* name);
  int (*read)(int32_t id, void* buffer, uint32_t size);
  int (*seek)(int32_t id, int64_t offset, int whence);
  int (*state)(int32_t id);
  void (*close)(int32_t id);
  void (*poll)();
  int64_t (*result)(int32_t id);  // bytes the last read gave; null: not known (reads are taken whole)
};
void SCRNPLANET_SetFileOps(const PlanetFileOps* ops);

struct PlanetMenuState {
  int32_t loaderState = 0;  // 0 idle, 1 to 12 the loader's steps
  int32_t file = -1;
  uint8_t *buffer0 = nullptr, *buffer1 = nullptr;
  bool planetReady = false;
  uint32_t leadingEntries = 0;  // the planet entries that stayed in buffer 0
  uint8_t* bannerStart = nullptr;
  uint32_t bannerRoom = 0;
  int32_t wantedBanner = -1, loadedBanner = -1;  // level - 1, -1 none
  const uint8_t* bannerPicture = nullptr;
  uint32_t bannerSize = 0;
  int32_t bannerTexture = 0;
  int32_t focusRow = -1;  // level - 1 of the zoomed picture, -1 none
  int32_t zoomStep = 1;   // 1 to 10
  int32_t backgroundSlot = 0;
  int32_t levelSlots[11] = {};  // by level, 0 none
};
const PlanetMenuState& SCRNPLANET_State();

// The zoomed picture of the focus row at the current step: its centre and size.
struct PlanetZoom {
  int32_t x, y, size;
};
PlanetZoom SCRNPLANET_Zoom(const PlanetLevel& level, int32_t step);

void SCRNPLANET_Enter();
void SCRNPLANET_Exit();
void SCRNPLANET_Update();
void SCRNPLANET_Draw();

// Back to a freshly started module.
void SCRNPLANET_ModuleReset();
