// test-labels: hudpanels
// The race panel, dual meter, gauge, pop-up and corner pictures over the demo level's window file:
// their fades, what their draws measure, the pop-up's cues and the pictures loaded by signature.
#include "HUD/widgets.h"

#include "tests/call_recorder.h"
#include "HUD/hud_widget_fixture.h"
#include "HUD/quickselect.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/gimwriter/gimwriter.h"
#include "tools/levelwriter/levelfixture.h"

namespace {

using hudwidgets::Cues;
using hudwidgets::WidgetTest;

std::vector<std::string> g_calls;
// Stores a call as text: the bare name when n is 0, otherwise the name with its first argument, so
// n = 1 and a = 5 are kept as "name(5)".
int32_t Record(const char* name, int32_t n, int32_t a, int32_t) {
  g_calls.push_back(n ? std::string(name) + "(" + std::to_string(a) + ")" : name);
  return 0;
}

class Widgets : public WidgetTest {
 protected:
  // The recorder and the level archive are global, so both are cleared before the base fixture
  // tears down; otherwise the next test would start with this one's still set.
  void TearDown() override {
    CALL_Recorder = nullptr;
    LOADER_SetLevelWad(nullptr);
    WidgetTest::TearDown();
  }
  // A level archive with the three widget pictures, 16 x 16 each.
  void Pictures() {
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
    gimw::Desc d;
    d.width = d.height = 16;
    std::vector<uint8_t> gim;
    std::string error;
    // ASSERT_ macros return from the function they stand in, so a failed build ends this helper
    // but not the test that called it.
    ASSERT_TRUE(gimw::Build(d, &gim, &error)) << error;
    std::vector<wadw::Asset> assets;
    // One picture is stored under three signatures: the test counts icons and does not look at
    // their pixels.
    for (uint32_t sig : {0xA4F0459Cu, 0x769C2290u, 0x42D66B4Du}) assets.push_back(lvlw::MakeAsset("", 8, gim, sig));
    WadImage* image = lvlw::MakePoolImage(assets, &error);
    ASSERT_NE(image, nullptr) << error;
    LOADER_SetLevelWad(image);
  }
};

TEST_F(Widgets, FadesStepByEightToTheirMaximumAndCountdownsAreBytes) {
  HUD_DualMeterReset();
  HUD_SetMeter(600, 0x103, 100, 50);  // 0x103 & 0xFF = 3
  std::vector<int32_t> alphas;
  // With a countdown of 3 the meter rises for two updates (8, 16). The third update brings the
  // countdown to 0 and already lowers it.
  for (int i = 0; i < 4; ++i) {
    HUD_DualMeterUpdate();
    alphas.push_back(HUD_WidgetsView().meterAlpha);
  }
  EXPECT_EQ(alphas, (std::vector<int32_t>{8, 16, 8, 0}));
  EXPECT_FALSE(HUD_DualMeterVisible());
  // The result tells whether the meter was running before the call. This call starts it, so the
  // same call on the next line returns true.
  EXPECT_FALSE(HUD_SetMeter(600, 5, 100, 50)) << "the meter was not running";
  EXPECT_TRUE(HUD_SetMeter(600, 5, 100, 50));
  // The corner pictures stop at 196; the HUD steps them twice an update.
  HUD_CornerReset();
  HUD_CornerSet(0xFF00FF00u, 255, 0.5f);
  // 40 updates of two steps of 8 could add 640. Since 196 is no multiple of 8 (192, then 200), the
  // exact value shows that the last step is clamped.
  for (int i = 0; i < 40; ++i) HUD_CornerUpdate();
  EXPECT_EQ(HUD_WidgetsView().cornerAlpha, 196);
  EXPECT_EQ(HUD_WidgetsView().cornerCountdown, 255 - 40);
  // The gauge comes up at once and fills 175 pixels at 1.0.
  EXPECT_FALSE(HUD_GaugeSet(10, 1.0f));
  EXPECT_EQ(HUD_WidgetsView().gaugeAlpha, 255);
  EXPECT_TRUE(HUD_GaugeActive());
  HUD_GaugeDraw();
  // The fill grows upwards from y = 225, so 1.0 puts its top at 50. Half of 175 is 87.5, and the
  // second draw is expected to cover 88 rows.
  EXPECT_EQ(225 - HUD_WidgetsView().gaugeTop, 175);
  HUD_GaugeSet(10, 0.5f);
  HUD_GaugeDraw();
  EXPECT_EQ(225 - HUD_WidgetsView().gaugeTop, 88);
}

TEST_F(Widgets, TheDualMeterGrowsTenPixelsADrawAndAnEmptyMaximumShowsNothing) {
  const int32_t w = HUD_RectWidth(ElementRect(49));
  const int32_t left = ElementRect(49).left;
  HUD_DualMeterReset();
  // The ratio of 2 is not limited to 1: the fill's target becomes 2 * (w - 4).
  HUD_SetMeter(600, 200, 100, 200);  // twice the maximum
  HUD_DualMeterUpdate();
  EXPECT_EQ(HUD_ResetMeterFill(0), 0);
  std::vector<float> fills;
  for (int i = 0; i < 3; ++i) {
    HUD_DualMeterDraw();
    fills.push_back(HUD_WidgetsView().meterFill);
  }
  EXPECT_EQ(fills, (std::vector<float>{10, 20, 30}));
  // 100 more draws leave room for up to 1000 pixels, so the target and not the step decides where
  // the fill ends.
  for (int i = 0; i < 100; ++i) HUD_DualMeterDraw();
  EXPECT_EQ(HUD_WidgetsView().meterFill, float(2 * (w - 4))) << "past the meter's width, 10 pixels a draw";
  // A full reset starts at the whole width w, which lies above the target of w - 4; the next draw
  // brings it down.
  EXPECT_EQ(HUD_ResetMeterFill(1), w);
  HUD_SetMeter(600, 200, 100, 100);
  HUD_DualMeterDraw();
  EXPECT_EQ(HUD_WidgetsView().meterFill, float(w - 4)) << "full at once, then held at the target";
  // Neither maximum gives a usable ratio, so the fill stays at 0 and the bar's right edge rests on
  // its left border, 2 pixels in.
  for (float maximum : {0.0f, -5.0f}) {
    HUD_ResetMeterFill(0);
    HUD_SetMeter(600, 200, maximum, 50);
    for (int i = 0; i < 5; ++i) HUD_DualMeterDraw();
    EXPECT_EQ(HUD_WidgetsView().meterFill, 0.0f) << maximum;
    EXPECT_EQ(HUD_WidgetsView().meterBarRight, left + 2) << maximum;
  }
}

TEST_F(Widgets, RaceBoundsOnlyOnLevels22And23AndDotsOnTheMapsEdge) {
  struct Case {
    int32_t level;
    float x, z;
    bool bounds;
    int32_t dotX, dotY;
  };
  // The map covers x 4 to 104 and y 10 to 110. The -1 values are placeholders, as the dot is not
  // compared without bounds.
  const Case cases[] = {
      {22, 5000, -5000, true, 104, 10},  // outside: on the edge
      {23, -5000, 5000, true, 4, 110},
      {22, -254.719f, -333.303f, true, 4, 10},
      {5, 0, 0, false, -1, -1},
  };
  for (const Case& c : cases) {
    block_->currentLevel = c.level;
    HUD_RaceReset();
    HUD_SetRaceTrack(0, 30);
    HUD_SetRaceProgress(30, 15);
    const VEC3 at{c.x, 0, c.z};
    HUD_SetRacePosition(&at);
    HUD_RaceUpdate();
    HUD_RaceDraw();
    const HudWidgetsView& v = HUD_WidgetsView();
    EXPECT_EQ(v.raceBounds, c.bounds) << c.level;
    // The count starts again at HUD_RaceReset, which is why 1 is expected in each case with bounds
    // and not a running total.
    EXPECT_EQ(v.dots, c.bounds ? 1 : 0) << c.level;
    if (c.bounds) { EXPECT_EQ(std::make_pair(v.dotX, v.dotY), std::make_pair(c.dotX, c.dotY)) << c.level; }
    // The bar is 100 pixels high and ends at y = 110, so half progress gives 110 - 50 = 60.
    EXPECT_EQ(v.raceBarTop, 60) << "15 of 30";
    Restart();
  }
  HUD_SetRaceProgress(0, 15);
  HUD_RaceDraw();
  EXPECT_EQ(HUD_WidgetsView().raceBarTop, 110) << "a maximum of 0: an empty bar";
}

TEST_F(Widgets, ThePopupStaysWhileShownAndSoundsItsCues) {
  CALL_Recorder = Record;
  g_calls.clear();
  HUD_ResetPopup(0);
  HUD_SetQuickSelectDelay(0);
  Cues().clear();
  static const char kOpen[] = "Open", kPull[] = "Pull";
  HUD_ShowPopup(0, kOpen);
  EXPECT_EQ(Cues(), std::vector<int32_t>{HUD_CUE_SCREEN_OPEN});
  for (int i = 0; i < 5; ++i) {
    HUD_PopupUpdate(0);
    HUD_ShowPopup(0, kOpen);
  }
  EXPECT_EQ(Cues().size(), 1u) << "the same text every frame";
  EXPECT_EQ(QUICKSELECT_Delay(), 20) << "no quick select while the pop-up shows";
  // A different text counts as a new prompt: the old one closes and the new one opens, which adds
  // two cues.
  HUD_ShowPopup(0, kPull);
  EXPECT_EQ(Cues(), (std::vector<int32_t>{HUD_CUE_SCREEN_OPEN, HUD_CUE_SCREEN_CLOSE, HUD_CUE_SCREEN_OPEN}));
  HUD_PopupDraw();
  // This update still uses up the call that showed kPull, so the prompt stays open until the next
  // one.
  HUD_PopupUpdate(0);
  EXPECT_EQ(HUD_WidgetsView().popupOpen, 1);
  HUD_PopupUpdate(0);
  EXPECT_EQ(HUD_WidgetsView().popupOpen, 0) << "the first update without a call closes it";
  EXPECT_EQ(Cues().back(), HUD_CUE_SCREEN_CLOSE);
  HUD_ShowPopup(0, kPull);
  EXPECT_EQ(Cues().back(), HUD_CUE_SCREEN_OPEN) << "shown again later, it opens again";
  // Kind 1 confirms on TRIANGLE; kind 0 reads no buttons.
  Cues().clear();
  HUD_PopupUpdate(0x1000);
  HUD_PopupClose(1);
  HUD_ShowPopup(1, kOpen);
  // 0x4000 is not the confirming button, so it adds no cue to the list checked below.
  HUD_PopupUpdate(0x4000);
  HUD_ShowPopup(1, kOpen);
  HUD_PopupUpdate(0x1000);
  EXPECT_EQ(Cues(), (std::vector<int32_t>{HUD_CUE_SCREEN_OPEN, HUD_CUE_CONFIRM})) << "a silent close, then one blip";
}

TEST_F(Widgets, CornerChargeIconsAndMissingPictures) {
  // Without the pictures only the crosshair bars are drawn.
  HUD_CornerReset();
  HUD_CornerSet(0xFF00FF00u, 10, 1.0f);
  HUD_CornerUpdate();
  HUD_CornerDraw();
  EXPECT_EQ(HUD_WidgetsView().chargeIcons, 0);
  Pictures();
  HUD_CornerReset();
  // Charge is shown in eighths with at least one icon: 0.5 * 8 = 4, while 0.0 still shows 1.
  for (const auto& [level, icons] : {std::pair{0.0f, 1}, {0.5f, 4}, {1.0f, 8}}) {
    HUD_CornerSet(0xFF00FF00u, 10, level);
    HUD_CornerUpdate();
    HUD_CornerDraw();
    EXPECT_EQ(HUD_WidgetsView().chargeIcons, icons) << level;
    Restart();
  }
}

}  // namespace
