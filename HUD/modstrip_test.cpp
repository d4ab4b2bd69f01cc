// test-labels: vendors
// The mod vendor's strip: the cursor inside one item, the stops at the ends of a short strip,
// wrapping on a long one, and a held button stepping one scroll at a time.
#include "HUD/modstrip.h"

#include <gtest/gtest.h>

#include "HUD/hud_widget_fixture.h"

namespace {

constexpr uint32_t LEFT = 0x80, RIGHT = 0x20;

class Strip : public hudwidgets::WidgetTest {
 protected:
  // Items with mods in the cells given by the masks (bit c: cell c).
  void Build(std::initializer_list<int> masks) {
    ASSERT_EQ(MODSTRIP_Init(&strip_, items_), 1);
    int w = 2;
    for (int m : masks) {
      MODSTRIP_Add(&strip_, 1, 59, 60, 61, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, w++, m & 1 ? 1 : 0,
                   m & 2 ? 2 : 0, m & 4 ? 3 : 0, 10, 20, 30);
    }
    MODSTRIP_Finish(&strip_);
    MODSTRIP_SetSpeed(&strip_, 8.0f);
  }
  // One step to its end; whether anything moved.
  bool Step(uint32_t held) {
    MODSTRIP_Update(&strip_, held, 0);
    const bool moved = MODSTRIP_IsScrolling(&strip_);
    for (int i = 0; i < 200 && MODSTRIP_IsScrolling(&strip_); ++i) MODSTRIP_Update(&strip_, 0, 0);
    return moved;
  }
  ModStrip strip_{};
  ModStripItem items_[8]{};
};

TEST_F(Strip, PitchAndGapComeFromTheLayout) {
  EXPECT_EQ(MODSTRIP_CellPitch(), ElementRect(488).right - ElementRect(488).left + 1);
  EXPECT_EQ(MODSTRIP_ItemGap(), ElementRect(471).right - ElementRect(471).left + 1);
  alignas(4) static uint8_t raw[64];
  ModStrip s{};
  EXPECT_EQ(MODSTRIP_Init(&s, reinterpret_cast<ModStripItem*>(raw + 1)), 0);
  EXPECT_EQ(s.state, MODSTRIP_REFUSED);
}

TEST_F(Strip, OneItemKeepsTheCursorInItsCells) {
  Build({0b101});
  EXPECT_EQ(strip_.column, 0);
  EXPECT_TRUE(Step(RIGHT));
  EXPECT_EQ(strip_.column, 2) << "the empty cell is passed over";
  EXPECT_FALSE(Step(RIGHT)) << "no wrap to itself through the edge";
  EXPECT_EQ(strip_.column, 2);
  EXPECT_EQ(strip_.selected, 0);
}

TEST_F(Strip, ThreeItemsStopAtBothEndsFourWrap) {
  Build({0b001, 0b001, 0b001});
  ASSERT_EQ(strip_.selected, 1);
  EXPECT_TRUE(Step(LEFT));
  EXPECT_EQ(strip_.selected, 0);
  EXPECT_FALSE(Step(LEFT)) << "stops at the first cell of the first item";
  EXPECT_TRUE(Step(RIGHT));
  EXPECT_TRUE(Step(RIGHT));
  EXPECT_EQ(strip_.selected, 2);
  EXPECT_FALSE(Step(RIGHT)) << "and at the last cell of the last item";

  Build({0b001, 0b001, 0b001, 0b001});
  ASSERT_EQ(strip_.selected, 2);
  EXPECT_TRUE(Step(RIGHT));
  EXPECT_TRUE(Step(RIGHT));
  EXPECT_EQ(strip_.selected, 0) << "four or more wrap";
}

TEST_F(Strip, HeldRightStepsOneScrollAtATime) {
  Build({0b111, 0b111});
  ASSERT_EQ(strip_.selected, 1);
  ASSERT_EQ(strip_.column, 0);
  MODSTRIP_Update(&strip_, RIGHT, 0);
  EXPECT_EQ(strip_.column, 1);
  for (int i = 0; i < 200 && MODSTRIP_IsScrolling(&strip_); ++i) {
    EXPECT_EQ(strip_.column, 1) << "no new step while scrolling";
    MODSTRIP_Update(&strip_, RIGHT, 0);
  }
  MODSTRIP_Update(&strip_, RIGHT, 0);
  EXPECT_EQ(strip_.column, 2);
}

}  // namespace
