// test-labels: vendors
// The mod vendor's strip: the cursor inside one item, the stops at the ends of a short strip,
// wrapping on a long one, a held button stepping one scroll at a time, and the selected cell's
// price and name.
#include "HUD/modstrip.h"

#include <gtest/gtest.h>

#include "CORE/Player/weapon.h"
#include "HUD/hud_list_walk.h"
#include "HUD/hud_widget_fixture.h"
#include "platform/gu/gu.h"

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

namespace {

// Textured draws (glyphs and sprites) starting in the rows of the element's text.
int32_t DrawsInRows(const uint32_t* list, const HudRect& r) {
  const hudtest::Walk w = hudtest::WalkList(list, static_cast<const uint32_t*>(sceGuGetCursor()));
  return hudtest::TexturedDrawsWithin(w, r.left - 120, r.top - 12, r.right + 120, r.bottom);
}

}  // namespace

// The selected cell's price and its mod's name are drawn, the name not while the strip scrolls.
TEST_F(Strip, PriceAndNameOfTheSelectedCell) {
  const WeaponMod* mods[3] = {WEAPON_GetMod(1), WEAPON_GetMod(2), WEAPON_GetMod(4)};
  for (const WeaponMod* m : mods) ASSERT_NE(m, nullptr);
  Texts({{268, "P"}, {mods[0]->nameText, "A"}, {mods[1]->nameText, "BB"}, {mods[2]->nameText, "CCC"}}, {});
  ASSERT_EQ(MODSTRIP_Init(&strip_, items_), 1);
  MODSTRIP_Add(&strip_, 1, 59, 60, 61, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 2, 1, 2, 4, 5, 20, 300);
  MODSTRIP_Finish(&strip_);
  MODSTRIP_SetSpeed(&strip_, 8.0f);
  const HudRect price = ElementRect(474), name = ElementRect(477);
  int32_t prices[3], names[3];
  for (int32_t c = 0; c < 3; ++c) {
    if (c) {
      ASSERT_TRUE(Step(RIGHT));
    }
    ASSERT_EQ(strip_.column, c);
    Restart();
    MODSTRIP_Draw(&strip_);
    prices[c] = DrawsInRows(list_, price), names[c] = DrawsInRows(list_, name);
  }
  EXPECT_EQ(prices[1] - prices[0], 1) << "20 against 5";
  EXPECT_EQ(prices[2] - prices[0], 2) << "300 against 5";
  EXPECT_EQ(names[1] - names[0], 1) << "BB against A";
  EXPECT_EQ(names[2] - names[0], 2) << "CCC against A";
  MODSTRIP_Update(&strip_, LEFT, 0);
  ASSERT_TRUE(MODSTRIP_IsScrolling(&strip_));
  Restart();
  MODSTRIP_Draw(&strip_);
  EXPECT_EQ(DrawsInRows(list_, name), names[0] - 1) << "no name while scrolling";
}
