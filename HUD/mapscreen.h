// Screen 2, the level map: the revealed map picture of the current level in a window that the
// player pans with the left stick and zooms with SQUARE and CIRCLE, the markers of the level's
// active missions and an arrow at the hero pointing the way the hero faced when the menu opened.
// CROSS opens the missions screen; TRIANGLE goes back to the root menu.
#pragma once
#include <cstdint>

struct MissionRecord;

// A mission's map marker: a point of the 512 x 512 map picture, the HUD sprite drawn there and the
// sub-map it belongs to.
struct MapMarker {
  uint16_t x, y;
  int32_t sprite;
  int32_t reserved;
  int32_t subMap;
};
static_assert(sizeof(MapMarker) == 16);

constexpr float MAPSCREEN_ZOOM_MIN = 0.5f, MAPSCREEN_ZOOM_MAX = 2.5f, MAPSCREEN_ZOOM_STEP = 0.05f;
constexpr int32_t MAPSCREEN_MAX_MARKERS = 256;

// Called by the screen manager right before the enter operation, from its hero snapshot.
void MAPSCREEN_SetHeroPosition(float x, float z);
void MAPSCREEN_SetHeroFacing(const float* vector);

void MAPSCREEN_Enter();
void MAPSCREEN_Update();
void MAPSCREEN_Draw();

// The map window (element 450), its centre and how far the map may be panned.
struct MapWindow {
  int32_t left, top, right, bottom;
  int32_t cx, cy;
  int32_t minPanX, maxPanX, minPanY, maxPanY;
};
void MAPSCREEN_Layout();
const MapWindow& MAPSCREEN_Window();
void MAPSCREEN_MapToScreen(float mx, float my, int16_t* sx, int16_t* sy);
void MAPSCREEN_CentreOn(float mx, float my);
void MAPSCREEN_ClampPan();
int32_t MAPSCREEN_PanX();
int32_t MAPSCREEN_PanY();
float MAPSCREEN_Zoom();

// One sprite of the markers' draw: the shadow and the marker itself each get one.
struct MapSpriteDraw {
  int32_t sprite;
  int32_t x, y;
  float scale, angle;
  uint32_t colour;
};
// Fills `out` with the markers' draws in order (at most `max`); answers how many.
int32_t MAPSCREEN_PlaceMarkers(MapSpriteDraw* out, int32_t max);
// The hero arrow's draw for the hero's map point (sprite, size in `scale`'s unscaled pixels).
MapSpriteDraw MAPSCREEN_PlaceHeroArrow(float mx, float my);
int32_t MAPSCREEN_ArrowSize();
uint32_t MAPSCREEN_MarkerColour();
uint32_t MAPSCREEN_HighlightColour();

// Host and test helpers: the module as it starts, and the listed missions.
void MAPSCREEN_ModuleReset();
void MAPSCREEN_SetMissions(MissionRecord* const* missions, int32_t count);
