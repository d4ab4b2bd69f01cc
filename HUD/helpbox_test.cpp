// test-labels: hudpanels
// The help-text box over the demo level's window file and a help database made by the text
// writer: shown flags, hold times, its states and cues, the layouts by line count and the
// formatted texts.
#include "HUD/helpbox.h"

#include "MOBYS/LevelMusic/LevelMusic.h"
#include "HUD/hud_widget_fixture.h"
#include "HUD/widgets.h"

namespace {

using hudwidgets::Cues;
using hudwidgets::WidgetTest;


class Help : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Texts({}, {{-44, "Four"},
               {-45, "Twelve bytes"},
               {-46, std::string(100, 'x')},
               {-47, "one\ntwo"},
               {-48, "one\ntwo\nthree"},
               {-49, "one\ntwo\nthree\nfour"},
               {-50, "Buy %s now, 100%d%%"}});
    HUD_HelpReset();
    LevelMusic_Reset();
  }
  void TearDown() override {
    LevelMusic_Reset();
    WidgetTest::TearDown();
  }
  // The updates each state lasts until the box is closed again.
  std::vector<int> StateLengths() {
    std::vector<int> out(5, 0);
    for (int i = 0; i < 2000 && HUD_HelpActive(); ++i) {
      ++out[HUD_HelpView().state];
      HUD_HelpUpdate();
    }
    return out;
  }
};

TEST_F(Help, ShownOnceByItsFlagByteAndOnlyWhileHelpIsOn) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block_.get());
  EXPECT_TRUE(HUD_ShowHelp(nullptr, -45, -1));
  EXPECT_EQ(bytes[6432 + 45], 1) << "flag byte 6432 - id";
  EXPECT_TRUE(HUD_HelpWasShown(-45));
  EXPECT_FALSE(HUD_ShowHelp(nullptr, -45, -1)) << "shown once";
  EXPECT_TRUE(HUD_ClearHelpShown(-45));
  EXPECT_FALSE(HUD_ClearHelpShown(-45));
  EXPECT_TRUE(HUD_ShowHelp(nullptr, -45, -1)) << "again after the flag is cleared";
  HUD_HelpClearCurrent();
  EXPECT_FALSE(HUD_HelpWasShown(-45));
  EXPECT_TRUE(HUD_MarkHelpShown(-46));
  EXPECT_FALSE(HUD_MarkHelpShown(-46));
  for (uint32_t option : {0u, 0xFFFFFFFFu}) {
    block_->option4 = option;
    EXPECT_FALSE(HUD_HelpEnabled());
    EXPECT_FALSE(HUD_ShowHelp(nullptr, -47, -1)) << option;
    EXPECT_FALSE(HUD_HelpWasShown(-47)) << "nothing changes";
  }
}

TEST_F(Help, HoldTimesStatesAndCues) {
  struct Case {
    int32_t id;
    int hold;
  };
  // 15 frames for every whole five bytes; a text under five bytes holds for one update and ends.
  for (const Case& c : {Case{-45, 30}, Case{-46, 300}, Case{-44, 1}}) {
    HUD_HelpReset();
    Cues().clear();
    ASSERT_TRUE(HUD_ShowHelp(nullptr, c.id, -1));
    EXPECT_EQ(Cues(), std::vector<int32_t>{HUD_CUE_HELP_OPEN});
    EXPECT_EQ(StateLengths(), (std::vector<int>{6, 5, c.hold, 5, 6})) << c.id;
    EXPECT_EQ(Cues(), (std::vector<int32_t>{HUD_CUE_HELP_OPEN, HUD_CUE_HELP_CLOSE})) << "the close cue once";
    EXPECT_FALSE(HUD_HelpActive());
  }
  // A reset during the hold closes the box in silence.
  Cues().clear();
  ASSERT_TRUE(HUD_ShowHelp(nullptr, -47, 50));
  for (int i = 0; i < 20; ++i) HUD_HelpUpdate();
  EXPECT_EQ(HUD_HelpView().state, 2);
  HUD_HelpReset();
  for (int i = 0; i < 100; ++i) HUD_HelpUpdate();
  EXPECT_EQ(Cues(), std::vector<int32_t>{HUD_CUE_HELP_OPEN});
  EXPECT_FALSE(HUD_HelpActive());
}

TEST_F(Help, TheVoiceLineOnlyWithItsOption) {
  block_->option5 = 0;
  ASSERT_TRUE(HUD_ShowHelp("ht_voice", -45, -1));
  EXPECT_STREQ(LevelMusic_PendingSpeech(), "");
  block_->option5 = 1;
  ASSERT_TRUE(HUD_ShowHelp("ht_voice", -46, -1));
  EXPECT_STREQ(LevelMusic_PendingSpeech(), "LANG00/ht_voice");
  LevelMusic_Reset();
  ASSERT_TRUE(HUD_ShowHelp(nullptr, -47, -1));
  EXPECT_STREQ(LevelMusic_PendingSpeech(), "");
}

TEST_F(Help, LayoutsByLineCountAndTheMeterOffset) {
  struct Case {
    int32_t id, element, sizeClass, capLeft, capRight;
    bool single;
  };
  const Case cases[] = {
      {-45, 109, 0, 1078, 1081, true},
      {-47, 109, 0, 1078, 1081, false},
      {-48, 110, 1, 1079, 1082, false},
      {-49, 111, 2, 1080, 1083, false},
  };
  for (const Case& c : cases) {
    HUD_HelpReset();
    ASSERT_TRUE(HUD_ShowHelp(nullptr, c.id, 100));
    for (int i = 0; i < 12; ++i) HUD_HelpUpdate();  // open: holding
    HUD_HelpDraw();
    const HudHelpView v = HUD_HelpView();
    EXPECT_EQ(v.layoutElement, c.element) << c.id;
    EXPECT_EQ(v.sizeClass, c.sizeClass) << c.id;
    EXPECT_EQ(std::make_pair(v.capLeft, v.capRight), std::make_pair(c.capLeft, c.capRight)) << c.id;
    const HudRect layout = ElementRect(c.element);
    if (c.single) {
      EXPECT_EQ(v.singleLineWidth, 12 * kGlyph);
      EXPECT_EQ(v.right - v.left, 12 * kGlyph + 8) << "just wide enough for the text";
    } else {
      EXPECT_EQ(v.singleLineWidth, 0);
      EXPECT_EQ(v.right - v.left, 2 * (HUD_RectWidth(layout) >> 1));
    }
    EXPECT_EQ(v.bottom - v.top, 2 * (HUD_RectHeight(layout) >> 1)) << "fully open";
    EXPECT_EQ(v.top, layout.top);
    Restart();
  }
  // While the dual meter shows, the box moves down by the bottoms of elements 107 and 108.
  const int32_t d = ElementRect(107).bottom - ElementRect(108).bottom;
  HUD_DualMeterReset();
  HUD_SetMeter(600, 30, 100, 50);
  HUD_HelpDraw();
  EXPECT_EQ(HUD_HelpView().offset, d);
  EXPECT_EQ(HUD_HelpView().top, ElementRect(111).top + d);
  HUD_DualMeterReset();
  HUD_HelpDraw();
  EXPECT_EQ(HUD_HelpView().offset, 0);
}

TEST_F(Help, FormattedTextsFillTheirOneStringAndStayInTheBuffer) {
  ASSERT_TRUE(HUD_ShowHelpFormatted(-50, "ammo", -1));
  EXPECT_STREQ(HUD_HelpView().text, "Buy ammo now, 100%d%%") << "only the one \"%s\"";
  EXPECT_EQ(HUD_HelpView().holdFrames, int32_t((std::strlen("Buy %s now, 100%d%%") + 4) / 5 * 15));
  const std::string huge(5000, 'y');
  HUD_ClearHelpShown(-50);
  ASSERT_TRUE(HUD_ShowHelpFormatted(-50, huge.c_str(), 0));
  const std::string text = HUD_HelpView().text;
  EXPECT_EQ(text.size(), HUD_HELP_FORMAT_BYTES - 1) << "cut to the buffer";
  EXPECT_EQ(text.substr(0, 4), "Buy ");
  // The same id again re-arms no open cue until the close cue has.
  Cues().clear();
  HUD_ClearHelpShown(-50);
  ASSERT_TRUE(HUD_ShowHelpFormatted(-50, "x", 0));
  EXPECT_TRUE(Cues().empty());
}

}  // namespace
