/*
 * Keeps the pan, the zoom, the hero's place and the listed missions of the map menu in one shared
 * state, and turns map points into screen points from it. The hero's position and facing have to
 * be set before MAPSCREEN_Enter, which lays out the window, loads the pictures, centres the map
 * and lists the missions. MAPSCREEN_Update then moves pan and zoom from the pad, and
 * MAPSCREEN_Draw reads the result. The markers, the hero arrow and the centring all go through
 * MAPSCREEN_MapToScreen, so they stay in step with the picture.
 */
#include "HUD/mapscreen.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/missions.h"
#include "ENGINE/controller.h"
#include "ENGINE/texture.h"
#include "HUD/hud2d.h"
#include "HUD/hudmap.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/screen.h"
#include "HUD/w3d.h"

namespace {

constexpr uint32_t kMenuInput = 0x6B10;
constexpr uint32_t kStart = 0x8, kTriangle = 0x1000, kCircle = 0x2000, kCross = 0x4000, kSquare = 0x8000;
constexpr int32_t kWindowElement = 450, kTitleElement = 451, kLayoutScreen = 51;
constexpr int32_t kPanMargin = 128, kPanY = 210;
constexpr float kPanSpeed = 12.8f;
constexpr int32_t kMapSide = 512;
constexpr int32_t kFlagSprite = 45, kArrowSprite = 46;
constexpr uint32_t kTurnedMarkerMission = 676;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kFlagColour = 0xE080FFFFu;

// The ramp starts at its low end and rising, since the fields not set here are zero.
HudRamp MakeRamp(uint32_t a, uint32_t b, float up, float down) {
  HudRamp r{};
  r.colourA = a, r.colourB = b;
  r.minimum = 0.0f, r.maximum = 1.0f;
  r.riseStep = up, r.fallStep = down;
  r.rising = 1;
  return r;
}

struct State {
  MapWindow window{};
  // The pan counts in map pixels and is multiplied by the zoom when drawn. MAPSCREEN_Enter centres
  // it anew but leaves the zoom as the last visit set it.
  int32_t panX = 0, panY = 0;
  float zoom = 1.0f;
  float heroX = 0, heroZ = 0;
  float facing[4] = {0, 0, 1, 0};
  int32_t arrowSize = 0;
  // Borrowed pointers: nothing here frees the records, and they have to stay alive while they are
  // listed.
  MissionRecord* missions[MAPSCREEN_MAX_MARKERS] = {};
  int32_t missionCount = 0;
  HudRamp marker = MakeRamp(0xFF202080u, 0xFF80FFFFu, 0.35f, 0.075f);
  HudRamp highlight = MakeRamp(0xFF40A040u, 0xFF40F020u, 0.02f, 0.07f);
};
State s;

// Halved sprites are the small mission marks; the others are drawn at the map's own scale.
bool IsSmallSprite(int32_t sprite) { return (sprite >= 1 && sprite <= 4) || sprite == 7; }

void ListMissions(int32_t row) {
  // Cleared first, so a list too long for the buffer leaves no missions listed instead of the
  // previous ones.
  s.missionCount = 0;
  // Only a list that fits is taken: the buffer holds 256 pointers.
  if (MISSION_GetListSize(row, MISSION_ANY_KIND, true) > sizeof s.missions) return;
  s.missionCount = int32_t(MISSION_GetList(s.missions, row, MISSION_ANY_KIND, true));
}

// Each marker of the listed missions on the current sub-map, as its shadow's draw and its own.
template <class Visit>
void ForEachMarkerDraw(Visit visit) {
  const int32_t sub = HUDMAP_GetCurrentSubMap();
  const uint32_t colour = HUD_LerpColour(s.marker);
  for (int32_t m = 0; m < s.missionCount; ++m) {
    const MissionRecord* mission = s.missions[m];
    if (!mission || !mission->markers) continue;
    // One mission's first marker is a turned square on its map.
    const bool turned = mission->titleText == kTurnedMarkerMission;
    // The marker array ends at a null pointer; there is no count.
    for (void* const* p = mission->markers; *p; ++p) {
      const MapMarker* marker = static_cast<const MapMarker*>(*p);
      if (marker->subMap != sub) continue;
      const float scale = IsSmallSprite(marker->sprite) ? s.zoom * 0.5f : s.zoom;
      const float angle = turned && p == mission->markers ? std::numbers::pi_v<float> / 4 : 0.0f;
      int16_t x = 0, y = 0;
      MAPSCREEN_MapToScreen(marker->x, marker->y, &x, &y);
      // The shadow lies one pixel right and down and comes first, so the marker covers it. A false
      // from `visit` ends the walk over all missions, not just this one.
      if (!visit(MapSpriteDraw{marker->sprite, x + 1, y + 1, scale, angle, kBlack})) return;
      const uint32_t c = marker->sprite == kFlagSprite ? kFlagColour : colour;
      if (!visit(MapSpriteDraw{marker->sprite, x, y, scale, angle, c})) return;
    }
  }
}

void DrawSprite(const MapSpriteDraw& d) {
  HUD_DrawSpriteScaled(d.sprite, d.x, d.y, d.colour, d.colour, d.colour, d.colour, d.scale, d.scale, d.angle);
}

HudRect Rect(int32_t n) {
  HudRect r{};
  HUD_GetElementRect(n, &r, 0);
  return r;
}

void DrawTitle() {
  const HudRect r = Rect(kTitleElement);
  const GameStateBlock* b = GS_GetBlock();
  const char* name = b ? LOCDBAS_GetIndexedString(b->currentLevel, false) : nullptr;
  if (name && *name) {
    // Colour codes are off while the level name is drawn, and then go back to the caller's setting
    // instead of simply on.
    const bool codes = HUD_ColorCodesEnabled();
    HUD_EnableColorCodes(false);
    HUD_DrawTextCentered(HUD_RectCenterX(r), r.bottom, name);
    HUD_EnableColorCodes(codes);
  } else {
    HUD_DrawTextCentered(HUD_RectCenterX(r), r.bottom, LOCDBAS_GetString(218));
  }
}

void DrawMap() {
  const MapWindow& w = s.window;
  // The picture can be larger than the window: at zoom 2.5 its side is 512 * 2.5 = 1280 pixels.
  // Without the clip the map, the markers and the arrow would spill over the rest of the screen,
  // and without the reset at the end later drawing would be cut.
  HUD_SetClip(w.left, w.top, w.right, w.bottom);
  const int32_t side = int32_t(s.zoom * float(kMapSide));
  HUD_DrawTextureCentered(HUDMAP_ShownTexture(), w.cx + int32_t(float(s.panX) * s.zoom),
                          w.cy + int32_t(float(s.panY) * s.zoom), side, side, 0, 0, 511, 511, kWhite);
  ForEachMarkerDraw([](const MapSpriteDraw& d) {
    DrawSprite(d);
    return true;
  });
  float mx = 0, my = 0;
  HUDMAP_WorldToMap(&mx, &my, s.heroX, s.heroZ);
  const MapSpriteDraw arrow = MAPSCREEN_PlaceHeroArrow(mx, my);
  HUD_DrawSpriteQuad(arrow.sprite, arrow.x, arrow.y, s.arrowSize, s.arrowSize, arrow.colour, arrow.colour,
                     arrow.colour, arrow.colour, arrow.scale, arrow.scale, arrow.angle);
  HUD_ResetClip();
}

}  // namespace

void MAPSCREEN_SetHeroPosition(float x, float z) { s.heroX = x, s.heroZ = z; }
// Copies four floats, so `vector` must point to at least four.
void MAPSCREEN_SetHeroFacing(const float* vector) { std::memcpy(s.facing, vector, sizeof s.facing); }

// The centre has to be set before MAPSCREEN_MapToScreen is used. For a window from 20 to 460, cx
// is 240 and the pan runs from -(128 + 220) = -348 to 128 + 220 = 348. The vertical range is 210
// either way, whatever the window's height.
void MAPSCREEN_Layout() {
  MapWindow& w = s.window;
  const HudRect r = Rect(kWindowElement);
  w.left = r.left, w.top = r.top, w.right = r.right, w.bottom = r.bottom;
  w.cx = w.left + (w.right - w.left) / 2;
  w.cy = w.top + (w.bottom - w.top) / 2;
  w.minPanX = -(kPanMargin + w.cx - w.left);
  w.maxPanX = kPanMargin + w.right - w.cx;
  w.minPanY = -kPanY;
  w.maxPanY = kPanY;
}
const MapWindow& MAPSCREEN_Window() { return s.window; }

// Map point (256, 256) is the middle of the picture and lands on the window's centre when the pan
// is 0. With zoom 2, cx 240 and panX 10, mx 300 gives 44 * 2 + 240 + 20 = 348. DrawMap places the
// picture by the same rule, so change both together.
void MAPSCREEN_MapToScreen(float mx, float my, int16_t* sx, int16_t* sy) {
  *sx = int16_t((mx - 256.0f) * s.zoom + float(s.window.cx) + s.zoom * float(s.panX));
  *sy = int16_t((my - 256.0f) * s.zoom + float(s.window.cy) + s.zoom * float(s.panY));
}

void MAPSCREEN_ClampPan() {
  const MapWindow& w = s.window;
  s.panX = s.panX < w.minPanX ? w.minPanX : s.panX > w.maxPanX ? w.maxPanX : s.panX;
  s.panY = s.panY < w.minPanY ? w.minPanY : s.panY > w.maxPanY ? w.maxPanY : s.panY;
}

// Aims at (240, 136), the middle of the 480 x 272 screen. The screen distance is divided by the
// zoom to get map pixels: at zoom 2, a point at x 340 changes panX by (240 - 340) / 2 = -50. The
// clamp comes last, so a point near the map's edge may stay off centre.
void MAPSCREEN_CentreOn(float mx, float my) {
  int16_t sx = 0, sy = 0;
  MAPSCREEN_MapToScreen(mx, my, &sx, &sy);
  s.panX += int32_t(float(240 - sx) / s.zoom);
  s.panY += int32_t(float(136 - sy) / s.zoom);
  MAPSCREEN_ClampPan();
}

int32_t MAPSCREEN_PanX() { return s.panX; }
int32_t MAPSCREEN_PanY() { return s.panY; }
float MAPSCREEN_Zoom() { return s.zoom; }
int32_t MAPSCREEN_ArrowSize() { return s.arrowSize; }
uint32_t MAPSCREEN_MarkerColour() { return HUD_LerpColour(s.marker); }
uint32_t MAPSCREEN_HighlightColour() { return HUD_LerpColour(s.highlight); }

void MAPSCREEN_Enter() {
  MAPSCREEN_Layout();
  HUDMAP_Unlock();
  if (HUDMAP_NeedsReload()) HUDMAP_LoadCurrentImages();
  // Without an active map the pan and the listed missions keep their earlier values; Update and
  // Draw test for the same condition.
  if (!HUDMAP_IsActive()) return;
  HUDMAP_BuildShownImage();
  float mx = 0, my = 0;
  HUDMAP_WorldToMap(&mx, &my, s.heroX, s.heroZ);
  MAPSCREEN_CentreOn(mx, my);
  s.arrowSize = TEX_GetWidth(HUD_SpriteSlot(kFlagSprite));
  MISSION_UpdateAll();
  s.missionCount = 0;
  const int32_t level = HUDMAP_GetCurrentLevel();
  if (level >= 0) ListMissions(level);
}

void MAPSCREEN_Update() {
  const uint32_t edges = CONTROLLER_GetLatchEdges(kMenuInput);
  if (HUDMAP_IsActive()) {
    const PadState* pad = CONTROLLER_GetPadState(kMenuInput);
    // Subtracting moves the picture against the stick, so the view follows it. The cast drops the
    // fraction: an axis of 1.0 moves 12 map pixels per update, and tilts below about 0.08 move
    // nothing.
    s.panX -= int8_t(int32_t(pad->axisX * kPanSpeed));
    s.panY -= int8_t(int32_t(pad->axisY * kPanSpeed));
    MAPSCREEN_ClampPan();
    // SQUARE wins when both are held. At 0.05 per update, going from 1.0 to the limit of 2.5 takes
    // about 30 updates.
    if (pad->buttons & kSquare) {
      s.zoom += MAPSCREEN_ZOOM_STEP;
      if (s.zoom > MAPSCREEN_ZOOM_MAX) s.zoom = MAPSCREEN_ZOOM_MAX;
    } else if (pad->buttons & kCircle) {
      s.zoom -= MAPSCREEN_ZOOM_STEP;
      if (s.zoom < MAPSCREEN_ZOOM_MIN) s.zoom = MAPSCREEN_ZOOM_MIN;
    }
  }
  // One request per update: TRIANGLE goes before START, and START before CROSS. Pictures that are
  // not loaded close the screen as TRIANGLE does.
  if ((edges & kTriangle) || !HUDMAP_ImagesLoaded()) {
    HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    HUD_PlaySound(HUD_CUE_CANCEL);
    SCREEN_Request(3);
  } else if (edges & kStart) {
    HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    GAME_SetState(GAME_STATE_PLAY, 0);
  } else if (edges & kCross) {
    HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
    SCREEN_Request(15);
  }
  HUD_RampUpdate(s.marker);
  HUD_RampUpdate(s.highlight);
  // Recolouring one palette entry makes the highlight pulse without building the picture again. A
  // negative texture number means there is no picture to colour.
  if (HUDMAP_ShownTexture() >= 0) TEX_SetPaletteEntry(HUDMAP_ShownTexture(), 5, HUD_LerpColour(s.highlight));
}

void MAPSCREEN_Draw() {
  HUD_FillRect(0, 0, 480, 272, 0xFF100000u);
  // These two elements are hidden while the layout screen is drawn and shown again further down,
  // where they are drawn by hand. That puts them above the map instead of beneath it.
  HUD_SetElementVisible(1209, 0);
  HUD_SetElementVisible(1210, 0);
  HUD_DrawLayoutScreen(kLayoutScreen, kWhite, 0);
  const MapWindow& w = s.window;
  HUD_FillRect(w.left, w.top, w.right, w.bottom, 0xFF8C6F48u);
  HUD_SetTextColor(kWhite);
  const bool active = HUDMAP_IsActive();
  if (active) DrawTitle();
  // With an active map whose pictures are not loaded, neither branch draws, and the window keeps
  // its plain fill.
  if (!active) {
    HUD_DrawTextCentered(240, 136, LOCDBAS_GetString(539));
  } else if (HUDMAP_ImagesLoaded()) {
    DrawMap();
  }
  const HudRect zoom = Rect(452), back = Rect(453), pan = Rect(448), pick = Rect(449);
  HUD_DrawTextRight(zoom.right, zoom.bottom, LOCDBAS_GetString(219));
  HUD_DrawText(back.left, back.bottom, LOCDBAS_GetString(364));
  HUD_SetElementVisible(1209, 1);
  HUD_SetElementVisible(1210, 1);
  HUD_DrawElement(1209, 0, 0, 0, kWhite, 1.0f, 1.0f, 0.0f, 0.0f);
  HUD_DrawElement(1210, 0, 0, 0, kWhite, 1.0f, 1.0f, 0.0f, 0.0f);
  HUD_DrawText(pan.left, pan.bottom, LOCDBAS_GetString(216));
  HUD_DrawText(pick.left, pick.bottom, LOCDBAS_GetString(215));
}

int32_t MAPSCREEN_PlaceMarkers(MapSpriteDraw* out, int32_t max) {
  int32_t n = 0;
  ForEachMarkerDraw([&](const MapSpriteDraw& d) {
    // Stops before writing past `max`. Shadow and marker count separately, so a `max` of 3 ends
    // with the second marker's shadow.
    if (n >= max) return false;
    out[n++] = d;
    return true;
  });
  return n;
}

MapSpriteDraw MAPSCREEN_PlaceHeroArrow(float mx, float my) {
  int16_t x = 0, y = 0;
  MAPSCREEN_MapToScreen(mx, my, &x, &y);
  // Facing (1, 0, 0) gives 0 + pi/2, and the starting value (0, 0, 1) gives pi/2 + pi/2 = pi.
  const float angle = std::atan2(s.facing[2], s.facing[0]) + std::numbers::pi_v<float> / 2;
  return {kArrowSprite, x, y, s.zoom * 0.5f, angle, HUD_LerpColour(s.marker)};
}

void MAPSCREEN_ModuleReset() { s = State{}; }
void MAPSCREEN_SetMissions(MissionRecord* const* missions, int32_t count) {
  // A negative count becomes 0, and more than 256 missions are cut to the buffer's size. Just the
  // pointers are copied, so the records must outlive their use here.
  s.missionCount = count < 0 ? 0 : count > MAPSCREEN_MAX_MARKERS ? MAPSCREEN_MAX_MARKERS : count;
  for (int32_t i = 0; i < s.missionCount; ++i) s.missions[i] = missions[i];
}
