// test-labels: menus
// The menu list: what its storage holds, the walk over enabled and visible items, the scrolling
// view and its bar, the colours and scales of the cells, and the setters' refusals.
#include "HUD/menulist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "HUD/hud_widget_fixture.h"

namespace {

constexpr uint32_t UP = 0x10, DOWN = 0x40;

struct List {
  MenuList list{};
  alignas(4) uint8_t storage[4096];
  explicit List(int items, uint32_t size = 4096) {
    MENULIST_Init(&list, storage, size);
    for (int i = 0; i < items; ++i) MENULIST_AddItem(&list, 100 + i, i, 0, 0, 0, 0, 0, 0);
    MENULIST_Finish(&list);
  }
};

TEST(MenuList, StorageHoldsItemsAndTheirPointerArray) {
  MenuList list;
  alignas(4) static uint8_t storage[4096];
  MENULIST_Init(&list, storage, sizeof storage);
  int added = 0;
  while (MENULIST_AddItem(&list, 1, 0, 0, 0, 0, 0, 0, 0)) ++added;
  EXPECT_EQ(added, 17) << "floor((4096 - 4) / 232)";
  EXPECT_EQ(MENULIST_BeginItem(&list, 0, 0, 0, 0), 0);
  ASSERT_EQ(MENULIST_Finish(&list), 1);
  EXPECT_EQ(list.count, 17u);
  EXPECT_EQ(list.items[17], nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(list.items), storage + 17 * 228) << "right behind the last item";

  // Items that fit without their array: the list stays empty and draws nothing.
  MENULIST_Init(&list, storage, 2 * 228 + 8);
  EXPECT_EQ(MENULIST_AddItem(&list, 1, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(MENULIST_AddItem(&list, 1, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(MENULIST_Finish(&list), 0);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(MENULIST_Selected(&list), nullptr);
  EXPECT_EQ(MENULIST_HandleInput(&list, DOWN), 0);

  // Cells: four at most, none without an open item; an open item refuses a second one.
  MENULIST_Init(&list, storage, sizeof storage);
  EXPECT_EQ(MENULIST_AddCell(&list, 1, 0, 0, -1, -1, 0, 0), 0);
  ASSERT_EQ(MENULIST_BeginItem(&list, 7, 8, 9, 10), 1);
  EXPECT_EQ(MENULIST_BeginItem(&list, 0, 0, 0, 0), 0);
  EXPECT_EQ(MENULIST_AddItem(&list, 1, 0, 0, 0, 0, 0, 0, 0), 0);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(MENULIST_AddCell(&list, 1 + c, 0, 0, -1, -1, 0, 0), 1);
  EXPECT_EQ(MENULIST_AddCell(&list, 5, 0, 0, -1, -1, 0, 0), 0);
  EXPECT_EQ(MENULIST_EndItem(&list), 1);
  ASSERT_EQ(MENULIST_Finish(&list), 1);
  EXPECT_EQ(list.items[0]->values[3], 10);
  EXPECT_EQ(list.items[0]->cells[3].text, 4);
}

TEST(MenuList, TheWalkSkipsWhatCannotBePicked) {
  struct Case {
    const char* name;
    std::vector<int> disabled;
    int from;
    uint32_t pressed;
    int moved, to;
  } cases[] = {
      {"down", {}, 0, DOWN, 1, 1},
      {"up wins over down", {}, 2, UP | DOWN, 1, 1},
      {"up wraps", {}, 0, UP, 1, 4},
      {"down wraps", {}, 4, DOWN, 1, 0},
      {"disabled skipped", {1, 2}, 0, DOWN, 1, 3},
      {"no key, enabled: stays", {}, 2, 0, 0, 2},
      {"no key, disabled selected: moves down", {2}, 2, 0, 1, 3},
      {"all disabled keeps its selection", {0, 1, 2, 3, 4}, 2, UP, 0, 2},
      {"all disabled, no key", {0, 1, 2, 3, 4}, 2, 0, 0, 2},
  };
  for (const Case& c : cases) {
    List l(5);
    for (int d : c.disabled) MENULIST_EnableItem(&l.list, uint32_t(d), 0, 1);
    MENULIST_Select(&l.list, uint32_t(c.from));
    EXPECT_EQ(MENULIST_HandleInput(&l.list, c.pressed), c.moved) << c.name;
    EXPECT_EQ(l.list.selected, c.to) << c.name;
  }
  List l(5);
  MENULIST_EnableItem(&l.list, 1, 1, 0);  // enabled but not visible
  EXPECT_EQ(MENULIST_HandleInput(&l.list, DOWN), 1);
  EXPECT_EQ(l.list.selected, 2);
}

TEST(MenuList, TheViewFollowsTheSelectionAndTheBarShowsWhatIsOutOfView) {
  alignas(4) static uint8_t big[40 * 232 + 4];
  MenuList list;
  MENULIST_Init(&list, big, sizeof big);
  MENULIST_SetRect(&list, 20, 40, 300, 40 + 18 * 8 + 5);  // eight rows of 18 and 5 pixels over
  for (int i = 0; i < 40; ++i) MENULIST_AddItem(&list, 1, i, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(MENULIST_Finish(&list), 1);
  EXPECT_EQ(list.visibleRows, 8u);
  MenuListRange r = MENULIST_VisibleRange(&list);
  EXPECT_EQ(r.first, 0);
  EXPECT_EQ(r.end, 8);
  EXPECT_TRUE(r.barShown);
  EXPECT_EQ(r.barWidth, 19);
  EXPECT_FALSE(MENULIST_BarShape(&list, r).upArrow);
  EXPECT_TRUE(MENULIST_BarShape(&list, r).downArrow);

  // Up from the first row wraps to the last: the view moves by exactly the rows it lacked.
  ASSERT_EQ(MENULIST_HandleInput(&list, UP), 1);
  EXPECT_EQ(list.selected, 39);
  EXPECT_EQ(list.scrollOffset, 18 * (40 - 8));
  r = MENULIST_VisibleRange(&list);
  EXPECT_EQ(r.first, 32);
  EXPECT_EQ(r.end, 40);
  EXPECT_TRUE(MENULIST_BarShape(&list, r).upArrow);
  EXPECT_FALSE(MENULIST_BarShape(&list, r).downArrow);
  // A row below the window's bottom and back to the first.
  ASSERT_EQ(MENULIST_HandleInput(&list, DOWN), 1);
  EXPECT_EQ(list.scrollOffset, 0);
  MENULIST_Select(&list, 8);
  EXPECT_EQ(MENULIST_FollowSelection(&list), 18);

  // The bar inside the rows takes no width; mode 2 with every item on show draws none; mode 0 never.
  list.barInside = 1;
  EXPECT_EQ(MENULIST_VisibleRange(&list).barWidth, 0);
  List few(5);
  MENULIST_SetRect(&few.list, 0, 0, 200, 200);
  EXPECT_FALSE(MENULIST_VisibleRange(&few.list).barShown);
  EXPECT_EQ(MENULIST_VisibleRange(&few.list).barWidth, 0);
  few.list.barMode = MENULIST_BAR_ALWAYS;
  EXPECT_EQ(MENULIST_VisibleRange(&few.list).barWidth, 19);
  list.barMode = MENULIST_BAR_NEVER;
  EXPECT_FALSE(MENULIST_VisibleRange(&list).barShown);
}

TEST(MenuList, ArrowsAndKnobFollowTheBarsSize) {
  struct Case {
    const char* name;
    int32_t width, height, arrow, items;
    int32_t t, b, e;
  } cases[] = {
      {"room for both arrows", 16, 200, 3, 10, 3, 6, 0},
      {"short rows: arrows reach into the border", 16, 38, 3, 16, 3, 4, 2},
      {"a thin border does not reach", 16, 38, 1, 16, 1, 2, 0},
      {"an arrow too wide for the bar", 10, 200, 6, 10, 2, 4, 0},
  };
  for (const Case& c : cases) {
    List l(c.items);
    MENULIST_SetScrollBar(&l.list, 100, 10, 100 + c.width, 10 + c.height, MENULIST_BAR_ALWAYS, 0, c.arrow);
    EXPECT_EQ(l.list.arrowSize, c.t) << c.name;
    l.list.visibleRows = 4;
    const MenuListBarShape s = MENULIST_BarShape(&l.list, {2, 6, true, 19});
    EXPECT_EQ(s.arrowHeight, c.b) << c.name;
    EXPECT_EQ(s.reach, c.e) << c.name;
    const float a = float(c.height - 2 * c.t) / float(c.items);
    EXPECT_EQ(s.knobTop, 10 + c.t + int32_t(a * 2)) << c.name;
    EXPECT_EQ(s.knobBottom - s.knobTop, int32_t(4 * a)) << c.name;
  }
}

TEST(MenuList, CellsTakeTheirItemsScaleAndTheirOwnOrTheDefaultColours) {
  List l(3);
  l.list.items[1]->scaleX = 1.5f, l.list.items[1]->scaleY = 0.5f;
  l.list.selectedTextScale = 1.25f;
  MENULIST_Select(&l.list, 1);
  MenuListCellStyle s = MENULIST_CellStyle(&l.list, 1, 0);
  EXPECT_EQ(s.elementScaleX, 1.5f);
  EXPECT_EQ(s.elementScaleY, 0.5f);
  EXPECT_EQ(s.textScale, 1.25f);
  EXPECT_EQ(MENULIST_CellStyle(&l.list, 1, 1).elementScaleX, 1.0f) << "other cells at 1.0";
  EXPECT_EQ(MENULIST_CellStyle(&l.list, 0, 0).textScale, 1.0f);
  EXPECT_EQ(MENULIST_CellStyle(&l.list, 0, 0).textColour, 0xFFFFFFFFu);
  MENULIST_EnableItem(&l.list, 2, 0, 1);
  EXPECT_EQ(MENULIST_CellStyle(&l.list, 2, 0).textColour, 0xFF808080u);
  ASSERT_EQ(MENULIST_SetCellColours(&l.list, 1, 0, 0xFF000011u, 0xFF000022u, 0xFF000033u), 1);
  EXPECT_EQ(MENULIST_CellStyle(&l.list, 1, 0).textColour, 0xFF000022u);
  EXPECT_EQ(MENULIST_CellStyle(&l.list, 0, 0).textColour, 0xFFFFFFFFu);
  // The fixed layout's selected colour; 0 there falls back to the normal colour.
  l.list.flags &= ~MENULIST_SCROLLING;
  l.list.selectedTextColour = 0xFF00FF00u;
  MENULIST_Select(&l.list, 0);
  EXPECT_EQ(MENULIST_CellStyle(&l.list, 0, 0).textColour, 0xFF00FF00u);
  l.list.selectedTextColour = 0;
  EXPECT_EQ(MENULIST_CellStyle(&l.list, 0, 0).textColour, 0xFFFFFFFFu);

  // The same storage built again: cells never coloured take the defaults, not what it held.
  for (uint32_t c = 0; c < 4; ++c) MENULIST_SetCellColours(&l.list, 0, c, 1, 2, 3);
  MENULIST_Init(&l.list, l.storage, sizeof l.storage);
  ASSERT_EQ(MENULIST_BeginItem(&l.list, 0, 0, 0, 0), 1);
  MENULIST_AddCell(&l.list, 5, 0, 0, -1, -1, 0, 0);
  MENULIST_EndItem(&l.list);
  MENULIST_AddItem(&l.list, 6, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(MENULIST_Finish(&l.list), 1);
  MENULIST_Select(&l.list, 1);
  for (uint32_t n = 0; n < 2; ++n)
    for (uint32_t c = 0; c < 4; ++c) {
      EXPECT_EQ(l.list.items[n]->cells[c].ownColours, 0) << n << " " << c;
      EXPECT_EQ(MENULIST_CellStyle(&l.list, n, c).textColour, 0xFFFFFFFFu);
    }
  EXPECT_EQ(l.list.items[0]->cells[0].disabledColour, 0xFF808080u);
}

TEST(MenuList, SettersRefuseItemsAndCellsOutOfRange) {
  List l(2);
  const MenuListItem second = *l.list.items[1];
  EXPECT_EQ(MENULIST_Select(&l.list, 2), 0);
  EXPECT_EQ(MENULIST_EnableItem(&l.list, 2, 0, 0), 0);
  EXPECT_EQ(MENULIST_SetItemText(&l.list, 2, 0, 9, 0), 0);
  EXPECT_EQ(MENULIST_SetItemValue(&l.list, 2, 9, 1), 0);
  EXPECT_EQ(MENULIST_SetCellColours(&l.list, 2, 0, 1, 2, 3), 0);
  EXPECT_EQ(MENULIST_SetCellOwnColours(&l.list, 2, 0, 1), 0);
  EXPECT_EQ(MENULIST_Item(&l.list, 2), nullptr);
  // A cell above 3 of the first item would land in the second: refused by every cell setter.
  EXPECT_EQ(MENULIST_SetItemText(&l.list, 0, 4, 9, 0), 0);
  EXPECT_EQ(MENULIST_SetCellColours(&l.list, 0, 4, 1, 2, 3), 0);
  EXPECT_EQ(MENULIST_SetCellColoursAt(&l.list, 0, 1, 2, 3, 4), 0);
  EXPECT_EQ(MENULIST_SetCellOwnColours(&l.list, 0, 5, 1), 0);
  EXPECT_EQ(std::memcmp(&second, l.list.items[1], sizeof second), 0) << "the second item unchanged";
  EXPECT_EQ(MENULIST_SetItemText(&l.list, 1, 3, 9, 0), 1);
  EXPECT_EQ(l.list.items[1]->cells[3].text, 9);
}

// Drawing over the demo window file: a long list with its bar, a fixed list with elements and
// sprites, and an empty list, all within one display list.
class MenuListDraw : public hudwidgets::WidgetTest {};

TEST_F(MenuListDraw, ListsOfBothLayoutsDraw) {
  alignas(4) static uint8_t big[40 * 232 + 4];
  MenuList list;
  MENULIST_Init(&list, big, sizeof big);
  MENULIST_SetRect(&list, 20, 40, 300, 220);
  list.flags |= MENULIST_BACK_FILL | MENULIST_SELECTED_ROW_FILL;
  static const char* kText = "A literal row";
  for (int i = 0; i < 40; ++i) MENULIST_AddItem(&list, i % 2 ? 475 : int32_t(uintptr_t(kText)), i, 0, 0, 0, i % 2 == 0, 0, 0);
  ASSERT_EQ(MENULIST_Finish(&list), 1);
  MENULIST_HandleInput(&list, UP);
  MENULIST_Draw(&list);
  EXPECT_TRUE(HUD_ColorCodesEnabled()) << "colour codes restored";

  List fixed(4);
  fixed.list.flags = MENULIST_MARKED_HIGHLIGHT;
  fixed.list.items[0]->element = 1038;
  fixed.list.items[1]->cells[0].element = 1036;
  fixed.list.items[1]->highlight = 1;
  fixed.list.items[2]->cells[0].sprite = 7;
  fixed.list.items[2]->cells[0].rectElement = 48;
  MENULIST_Draw(&fixed.list);
  List empty(0);
  MENULIST_Draw(&empty.list);
}

}  // namespace
