// test-labels: pausemenu
// The map screen: its window and pan limits from the layout, zoom and pan by the pad, the markers'
// scale, turn and colour, the hero arrow, the map's highlight colour and the screen without a map.
#include "HUD/mapscreen.h"

#include <cmath>
#include <numbers>

#include "CORE/missions.h"
#include "ENGINE/controller.h"
#include "HUD/hud_widget_fixture.h"
#include "HUD/hudmap.h"
#include "HUD/screen.h"
#include "ENGINE/UTIL/PSPGIM.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "SHARED/IO/test_disc.h"
#include "platform/ctrl/ctrl.h"
#include "tools/hudtool/mapwriter.h"

namespace {

using hudwidgets::Cues;
constexpr uint32_t kTriangle = 0x1000, kCircle = 0x2000, kSquare = 0x8000;

// The input the next sample reads; 128 is the stick at rest on that axis.
struct Pad {
  uint32_t buttons = 0;
  uint8_t x = 128, y = 128;
};
Pad g_pad;
bool Live(uint32_t* buttons, uint8_t* lx, uint8_t* ly) {
  *buttons = g_pad.buttons, *lx = g_pad.x, *ly = g_pad.y;
  return true;
}

class MapScreen : public hudwidgets::WidgetTest {
 protected:
  void SetUp() override {
    VRAM_Init();
    WidgetTest::SetUp();
    // The window 100..379 x 40..219: centre (239, 129).
    hudw::W3dElement window;
    window.rect[0] = 100, window.rect[1] = 40, window.rect[2] = 379, window.rect[3] = 219;
    layout_.elements[450] = window;
    Relayout();
    MAPSCREEN_ModuleReset();
    SCREEN_ModuleReset();
    HUDMAP_ModuleReset();
    MISSION_Reset();
    plat::CtrlReset();
    plat::CtrlSetLiveSource(Live);
    ASSERT_EQ(CONTROLLER_Init(), 1);
    CONTROLLER_SetEnabledMask(0x200);
    // g_pad is a file-wide global, so the last input of an earlier test has to be wiped here.
    g_pad = {};
  }
  void TearDown() override {
    plat::CtrlSetLiveSource(nullptr);
    HUDMAP_ModuleReset();
    if (disc_) {
      EXPECT_TRUE(disc_->Remove());
    }
    WidgetTest::TearDown();
  }
  // Builds layout_ into file bytes and fixes them up in w3d_. An edit to layout_ reaches the HUD
  // through this call, so SetUp runs it after placing element 450.
  void Relayout() {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(hudw::BuildW3d(layout_, &bytes, &error)) << error;
    ASSERT_LE(bytes.size(), sizeof w3d_);
    std::memcpy(w3d_, bytes.data(), bytes.size());
    ASSERT_NE(HUD_FixupLayout(w3d_, uint32_t(bytes.size())) & W3D_RESULT_ACCEPTED, 0u);
  }
  // Level 1's map without its pictures: active, its reveal working, nothing to draw.
  void ActivateMap() {
    HUDMAP_ResetAllMasks();
    const VEC4 hero{0, 0, 0, 1};
    ASSERT_EQ(HUDMAP_InitForLevel(1, &hero), 1);
    ASSERT_TRUE(HUDMAP_IsActive());
  }
  // Level 1's map pictures on a test disc, loaded by the screen's enter.
  void MapFiles() {
    disc_ = std::make_unique<TestDisc>();
    ASSERT_TRUE(disc_->Make({"ART/HUD/TEXTURES/MAPS"}));
    hudw::MapDesc d;
    d.name = "Map01";
    d.regions = {{1, {0, 0, 511, 511}, 3}};
    hudw::MapFiles f;
    std::string error;
    ASSERT_TRUE(hudw::BuildMap(d, &f, &error)) << error;
    const std::string base = "ART/HUD/TEXTURES/MAPS/Map01";
    ASSERT_TRUE(disc_->Write(base + "_ctrlfile.4bt", f.control));
    ASSERT_TRUE(disc_->Write(base + "_Obscure.gim", f.obscure));
    ASSERT_TRUE(disc_->Write(base + "_Reveal.gim", f.reveal));
  }
  // The index counts 32-bit colours, so entry 5 is read 20 bytes into the palette. The slot must
  // hold a picture.
  static uint32_t PaletteEntry(int32_t slot, uint32_t index) {
    GIM_Picture* p = TEX_GetPicture(slot);
    return reinterpret_cast<const uint32_t*>(uintptr_t(GIM_GetPaletteAddress(p, 0, 0)))[index];
  }
  // Runs one frame in the order the input travels: g_pad is sampled, the controller takes in the
  // sample, and the screen reads the controller. Updating the screen first would make it act on
  // the previous frame's input.
  void Frame(uint32_t buttons, uint8_t x = 128, uint8_t y = 128) {
    g_pad = {buttons, x, y};
    plat::CtrlSample();
    CONTROLLER_Update();
    MAPSCREEN_Update();
  }
  std::unique_ptr<TestDisc> disc_;
};

TEST_F(MapScreen, WindowAndPanLimitsComeFromElement450) {
  MAPSCREEN_Layout();
  const MapWindow& w = MAPSCREEN_Window();
  EXPECT_EQ(w.cx, 239);
  EXPECT_EQ(w.cy, 129);
  // The centre drops half a pixel, which makes the limits uneven: 239 - 100 = 139 on the left
  // gives -267, while 379 - 239 = 140 on the right gives 268.
  EXPECT_EQ(w.minPanX, -(128 + 239 - 100));
  EXPECT_EQ(w.maxPanX, 128 + 379 - 239);
  EXPECT_EQ(w.minPanY, -210);
  EXPECT_EQ(w.maxPanY, 210);

  // Centring on a far corner stops at the limits.
  MAPSCREEN_CentreOn(-5000.0f, 5000.0f);
  // The pan runs against the map point: a far negative x drives it to its maximum, a far positive
  // y to its minimum.
  EXPECT_EQ(MAPSCREEN_PanX(), w.maxPanX);
  EXPECT_EQ(MAPSCREEN_PanY(), w.minPanY);
  MAPSCREEN_CentreOn(256.0f, 256.0f);
  int16_t x = 0, y = 0;
  // The centred point lands at (240, 136), half of a 480 x 272 screen, and not at the window's
  // centre (239, 129).
  MAPSCREEN_MapToScreen(256.0f, 256.0f, &x, &y);
  EXPECT_EQ(x, 240);
  EXPECT_EQ(y, 136);
}

TEST_F(MapScreen, ZoomStepsBetweenItsLimitsAndSquareWinsOverCircle) {
  ActivateMap();
  MAPSCREEN_Layout();
  struct Case {
    uint32_t held;
    int frames;
    float zoom;
  };
  // The cases share one zoom and run in order. From 1.0 a step of 0.05 gives 1.05; 60 steps would
  // add 3.0, so the zoom stops at 2.5. Both buttons together leave it at 2.5 there, and raise it
  // to 0.55 from the lower limit, so square wins at both ends.
  const Case cases[] = {
      {kSquare, 1, 1.05f},         {kSquare, 60, 2.5f}, {kSquare | kCircle, 1, 2.5f},
      {kCircle, 1, 2.45f},         {kCircle, 60, 0.5f}, {kSquare | kCircle, 1, 0.55f},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.frames; ++i) Frame(c.held);
    EXPECT_NEAR(MAPSCREEN_Zoom(), c.zoom, 1e-5f) << "held " << std::hex << c.held;
  }
  for (int i = 0; i < 60; ++i) Frame(kCircle);
  // Compared exactly: after many inexact steps of 0.05 the zoom must equal the limit itself, not
  // merely come near it.
  EXPECT_EQ(MAPSCREEN_Zoom(), 0.5f);
  for (int i = 0; i < 60; ++i) Frame(kSquare);
  EXPECT_EQ(MAPSCREEN_Zoom(), 2.5f);
}

TEST_F(MapScreen, AFullStickPansTwelvePixelsAFrame) {
  ActivateMap();
  MAPSCREEN_Layout();
  struct Case {
    uint8_t x, y;
    int32_t dx, dy;
  };
  // The pan moves against the stick: right (255) subtracts 12, left (0) adds 12. Opposite cases
  // cancel out, which brings the pan back to where it began.
  for (const Case& c : {Case{255, 128, -12, 0}, Case{0, 128, 12, 0}, Case{128, 255, 0, -12}, Case{128, 0, 0, 12}}) {
    const int32_t x0 = MAPSCREEN_PanX(), y0 = MAPSCREEN_PanY();
    Frame(0, c.x, c.y);
    EXPECT_EQ(MAPSCREEN_PanX() - x0, c.dx) << int(c.x) << "," << int(c.y);
    EXPECT_EQ(MAPSCREEN_PanY() - y0, c.dy) << int(c.x) << "," << int(c.y);
  }
  for (int i = 0; i < 40; ++i) Frame(0, 0, 0);
  EXPECT_EQ(MAPSCREEN_PanX(), MAPSCREEN_Window().maxPanX);
  EXPECT_EQ(MAPSCREEN_PanY(), 210);
}

TEST_F(MapScreen, MarkersHalveTurnAndTakeTheirOwnColours) {
  ActivateMap();
  MAPSCREEN_Layout();
  MAPSCREEN_CentreOn(256.0f, 256.0f);
  const int32_t sub = HUDMAP_GetCurrentSubMap();
  // With point (256, 256) drawn at (240, 136) and zoom 1, a marker lands at its position minus
  // (16, 120): the flag at (100, 200) comes to (84, 80).
  MapMarker flag{100, 200, 45, 0, sub}, small{256, 256, 3, 0, sub}, other{10, 10, 7, 0, sub + 1},
      big{300, 100, 12, 0, sub}, turnedFirst{256, 300, 5, 0, sub}, turnedSecond{256, 310, 1, 0, sub};
  void* const plain[] = {&flag, &small, &other, &big, nullptr};
  void* const turnedList[] = {&turnedFirst, &turnedSecond, nullptr};
  MissionRecord a{}, b{};
  a.titleText = 100, a.markers = plain;
  b.titleText = 676, b.markers = turnedList;
  MissionRecord* const missions[] = {&a, &b};
  MAPSCREEN_SetMissions(missions, 2);

  MapSpriteDraw d[16];
  ASSERT_EQ(MAPSCREEN_PlaceMarkers(d, 16), 10) << "the marker of another sub-map is left out";
  const uint32_t ramp = MAPSCREEN_MarkerColour();
  const float q = std::numbers::pi_v<float> / 4;
  struct Want {
    int32_t sprite, x, y;
    float scale, angle;
    uint32_t colour;
  };
  // A marker gives two draws, a black copy one pixel right and down and then the coloured one, so
  // five markers make ten. The one at y = -20 is expected too: placing does not drop what lies off
  // the screen. Of the second mission's markers the first is turned by a quarter of pi, the second
  // is not.
  const Want want[] = {
      {45, 85, 81, 1.0f, 0, 0xFF000000u}, {45, 84, 80, 1.0f, 0, 0xE080FFFFu},
      {3, 241, 137, 0.5f, 0, 0xFF000000u}, {3, 240, 136, 0.5f, 0, ramp},
      {12, 285, -19, 1.0f, 0, 0xFF000000u}, {12, 284, -20, 1.0f, 0, ramp},
      {5, 241, 181, 1.0f, q, 0xFF000000u}, {5, 240, 180, 1.0f, q, ramp},
      {1, 241, 191, 0.5f, 0, 0xFF000000u}, {1, 240, 190, 0.5f, 0, ramp},
  };
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(d[i].sprite, want[i].sprite) << i;
    EXPECT_EQ(d[i].x, want[i].x) << i;
    EXPECT_EQ(d[i].y, want[i].y) << i;
    EXPECT_FLOAT_EQ(d[i].scale, want[i].scale) << i;
    EXPECT_FLOAT_EQ(d[i].angle, want[i].angle) << i;
    EXPECT_EQ(d[i].colour, want[i].colour) << i;
  }

  // Zoomed out, every scale follows and the small marks stay half of it.
  for (int i = 0; i < 10; ++i) Frame(kCircle);
  // Ten steps of 0.05 take the zoom from 1.0 to about 0.5. Draw 2 belongs to the half-size sprite
  // 3, draw 4 to sprite 12.
  ASSERT_EQ(MAPSCREEN_PlaceMarkers(d, 16), 10);
  EXPECT_FLOAT_EQ(d[2].scale, MAPSCREEN_Zoom() / 2);
  EXPECT_FLOAT_EQ(d[4].scale, MAPSCREEN_Zoom());
  // An odd limit falls inside a marker's pair, so the bound has to hold for single draws and not
  // for whole markers.
  EXPECT_EQ(MAPSCREEN_PlaceMarkers(d, 3), 3) << "bounded by the room given";
}

TEST_F(MapScreen, TheArrowPointsTheWayTheHeroFaced) {
  ActivateMap();
  MAPSCREEN_Layout();
  struct Case {
    float x, z;
  };
  for (const Case& c : {Case{1, 0}, Case{0, 1}, Case{-1, 0}, Case{0.6f, -0.8f}}) {
    const float facing[4] = {c.x, 0, c.z, 0};
    MAPSCREEN_SetHeroFacing(facing);
    const MapSpriteDraw a = MAPSCREEN_PlaceHeroArrow(256.0f, 256.0f);
    EXPECT_EQ(a.sprite, 46);
    // The expected angle is not wrapped: facing (-1, 0) gives pi + pi / 2, about 4.71, and (0.6,
    // -0.8) gives -0.927 + 1.571, about 0.64.
    EXPECT_FLOAT_EQ(a.angle, std::atan2(c.z, c.x) + std::numbers::pi_v<float> / 2) << c.x << "," << c.z;
    EXPECT_FLOAT_EQ(a.scale, MAPSCREEN_Zoom() / 2);
    EXPECT_EQ(a.colour, MAPSCREEN_MarkerColour());
  }
}

TEST_F(MapScreen, WithItsPicturesTheMapsEntry5FollowsRampM2AndTheButtonsLeave) {
  MapFiles();
  ActivateMap();
  MAPSCREEN_Enter();
  ASSERT_TRUE(HUDMAP_ImagesLoaded());
  const int32_t slot = HUDMAP_ShownTexture();
  ASSERT_GE(slot, 0);
  // Ramp M2: 0xff40a040 into 0xff40f020, 0.02 a frame upwards.
  for (int i = 1; i <= 3; ++i) {
    Frame(0);
    EXPECT_EQ(PaletteEntry(slot, 5), MAPSCREEN_HighlightColour()) << "frame " << i;
  }
  // The ramp as it stands after the loop: three steps of 0.02 from 0 make 0.06. This checks the
  // palette against a ramp built apart from the screen's own.
  HudRamp m2{0xFF40A040u, 0xFF40F020u, 0.06f, 0, 1, 0.02f, 0.07f, 1, 0, 0};
  EXPECT_EQ(PaletteEntry(slot, 5), HUD_LerpColour(m2));
  EXPECT_EQ(SCREEN_Pending(), 0) << "a map with its pictures stays";

  struct Case {
    uint32_t press;
    int32_t pending;
    std::vector<int32_t> cues;
  };
  const Case cases[] = {
      {0x4000, 15, {HUD_CUE_SCREEN_OPEN}},
      {kTriangle, 3, {HUD_CUE_SCREEN_CLOSE, HUD_CUE_CANCEL}},
      {kTriangle | 0x4000, 3, {HUD_CUE_SCREEN_CLOSE, HUD_CUE_CANCEL}},
  };
  for (const Case& c : cases) {
    SCREEN_ModuleReset();
    // An idle frame lets go of the previous case's buttons, so triangle goes from up to down again
    // in the third case. The cues are cleared after it, so that just the press is judged.
    Frame(0);
    Cues().clear();
    Frame(c.press);
    EXPECT_EQ(SCREEN_Pending(), c.pending) << std::hex << c.press;
    EXPECT_EQ(Cues(), c.cues) << std::hex << c.press;
  }
  MAPSCREEN_Draw();
}

TEST_F(MapScreen, WithoutAMapItShowsText539AndGoesBackToTheRootMenu) {
  Texts({{539, "No map"}}, {});
  MAPSCREEN_Enter();
  EXPECT_FALSE(HUDMAP_IsActive());
  MAPSCREEN_Draw();
  Cues().clear();
  // No button is held: the screen leaves by itself, with the same pending 3 and the same cues that
  // triangle gives when there is a map.
  Frame(0);
  EXPECT_EQ(SCREEN_Pending(), 3);
  EXPECT_EQ(Cues(), (std::vector<int32_t>{HUD_CUE_SCREEN_CLOSE, HUD_CUE_CANCEL}));
}

}  // namespace
