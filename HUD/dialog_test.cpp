// test-labels: menus
// The modal dialog box over the demo level's window file: the kinds' buttons, results and cues,
// the open counter of a caller that shows it every frame, a changed text behind one pointer, the
// layouts tried by size, the input delay, the timer and the skip counter.
#include "HUD/dialog.h"

#include "HUD/hud_widget_fixture.h"
#include "HUD/w3d.h"

namespace {

using hudwidgets::Cues;
constexpr uint32_t TRIANGLE = 0x1000, CIRCLE = 0x2000, CROSS = 0x4000, SQUARE = 0x8000;

class Dialog : public hudwidgets::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    HUD_DialogReset();
    HUD_DialogPlace(240, 136);
    Cues().clear();
  }
  void TearDown() override {
    HUD_CloseDialog(1);
    WidgetTest::TearDown();
  }
  // One frame of a caller that shows the dialog and reads the answer.
  int32_t Frame(int32_t kind, const char* text, uint32_t pressed) {
    HUD_ShowDialog(kind, text, "Yes", "No");
    HUD_DialogUpdate(pressed);
    HUD_DialogFade();
    HUD_DialogDrawBox();
    return HUD_DialogResult();
  }
};

TEST_F(Dialog, KindsAnswerTheirButtonsWithTheirCues) {
  struct Case {
    int32_t kind;
    uint32_t pressed;
    int32_t result;
    std::vector<int32_t> cues;
  } cases[] = {
      {0, CROSS | TRIANGLE | SQUARE | CIRCLE, 0, {}},
      {1, CROSS, 1, {1}},
      {1, TRIANGLE | SQUARE, 0, {}},
      {2, TRIANGLE, 2, {0, 7}},
      {2, CROSS, 0, {}},
      {3, TRIANGLE | SQUARE, 2, {0, 7}},
      {3, SQUARE, 1, {1, 7}},
      {4, SQUARE | CIRCLE, 3, {0, 7}},
      {4, CIRCLE, 4, {1, 7}},
      {5, CROSS | TRIANGLE | SQUARE | CIRCLE, 0, {}},
  };
  static const char* kText = "Question";
  for (const Case& c : cases) {
    HUD_DialogPlace(240, 136);
    EXPECT_EQ(Frame(c.kind, kText, c.pressed), 0) << "kind " << c.kind << ": the first update only waits";
    Cues().clear();
    EXPECT_EQ(Frame(c.kind, kText, c.pressed), c.result) << "kind " << c.kind;
    EXPECT_EQ(Cues(), c.cues) << "kind " << c.kind;
    EXPECT_EQ(HUD_DialogKind(), c.kind);
  }
}

TEST_F(Dialog, OpensWithTwoCuesStaysOpenWhileShownAndClosesOnTheSecondUpdateAfter) {
  static const char* kText = "Save the game?";
  Frame(3, kText, 0);
  EXPECT_EQ(Cues(), (std::vector<int32_t>{6, 6})) << "opening plays the open cue twice";
  for (int i = 0; i < 30; ++i) Frame(3, kText, 0);
  EXPECT_EQ(Cues().size(), 2u) << "no more cues while shown every frame";
  EXPECT_TRUE(HUD_DialogActive()) << "one update after the last show";
  Cues().clear();
  HUD_DialogUpdate(SQUARE);
  EXPECT_FALSE(HUD_DialogActive()) << "closed on the second";
  EXPECT_EQ(HUD_DialogResult(), 0);
  EXPECT_EQ(Cues(), (std::vector<int32_t>{7}));

  // Kind 0 reads no buttons and stays open as long as it is shown.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Frame(0, kText, CROSS), 0);
  EXPECT_TRUE(HUD_DialogActive());
}

TEST_F(Dialog, AChangedTextBehindTheSamePointerReopensTheBox) {
  char text[64] = "First question";
  Frame(1, text, 0);
  Frame(1, text, 0);
  Cues().clear();
  std::strcpy(text, "Other question");
  Frame(1, text, 0);
  EXPECT_EQ(Cues(), (std::vector<int32_t>{7, 6, 6}));
  EXPECT_EQ(Frame(1, text, CROSS), 1) << "the update of the change's frame was its first";
  // A change past the first 32 characters is not seen.
  char longer[64] = "0123456789012345678901234567890123456789";
  Frame(1, longer, 0);
  Cues().clear();
  longer[35] = 'x';
  Frame(1, longer, 0);
  EXPECT_EQ(Cues(), (std::vector<int32_t>{}));
}

std::string Lines(int n) {
  std::string text = "line";
  for (int i = 1; i < n; ++i) text += "\nline";
  return text;
}

TEST_F(Dialog, TheSmallestLayoutTheTextFitsInIsTaken) {
  // Glyphs are 8 pixels wide; the boxes of the sizes grow from 200 to 440 pixels wide.
  struct Case {
    std::string text;
    int32_t size;
  } cases[] = {
      {"Short", 0},
      {"one\ntwo\nthree", 1},
      {"one\ntwo\nthree\nfour\nfive", 2},
      {Lines(8), 4},
      {Lines(30), 5},
      {std::string(2000, 'z'), 5},
  };
  for (const Case& c : cases) {
    HUD_DialogPlace(240, 136);
    Frame(0, c.text.c_str(), 0);
    EXPECT_EQ(HUD_DialogSize(), c.size) << c.text.size();
    HudRect anchor{};
    ASSERT_EQ(HUD_GetElementRect(HUD_DialogLayouts[c.size].anchor, &anchor, 0), 1);
  }
}

TEST_F(Dialog, TimerAndSkipCounter) {
  for (int32_t n : {0, 1, 2, -1}) {
    HUD_DialogSetTimer(n);
    EXPECT_EQ(HUD_DialogTimer(), n == -1 ? -1 : 2) << n;
  }
  HUD_DialogSetTimer(30);
  EXPECT_EQ(HUD_DialogTimer(), 30);
  HUD_CloseDialog(1);

  static const char* kText = "Frozen";
  Frame(1, kText, 0);
  HUD_DialogSkipFrames(5);
  for (int i = 0; i < 5; ++i) {
    HUD_DialogUpdate(CROSS);
    EXPECT_TRUE(HUD_DialogActive()) << "frozen: the counter does not run";
  }
  HUD_ShowDialog(1, kText, "OK", nullptr);
  HUD_DialogUpdate(CROSS);
  EXPECT_EQ(HUD_DialogResult(), 1) << "thawed, it answers again";
  // A silent close plays nothing.
  Cues().clear();
  HUD_CloseDialog(1);
  EXPECT_TRUE(Cues().empty());
}

}  // namespace
