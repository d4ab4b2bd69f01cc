// The menu list: the vertical list of items nearly every menu screen shows, walked with up and
// down. It lives in a block of storage its screen gives it: items are written from the block's
// start and the array of item pointers right behind the last one. Two layouts: the fixed layout
// places each item by rectangle elements of the window file; the scrolling layout stacks rows in a
// screen rectangle, keeps the selection in view and draws a scroll bar.
#pragma once
#include <cstdint>

#include "HUD/hud2d.h"

struct MenuListCell {
  int32_t text;  // localisation id, or a string pointer while `literal` is set; 0 none
  int32_t element;
  int32_t rectElement;  // -1: default placement
  uint8_t literal;
  int32_t sprite;
  int32_t spriteRectElement;
  uint32_t normalColour, selectedColour, disabledColour;
  uint8_t ownColours;
  int32_t alignment;  // scrolling layout: 0 left and fitted, 2 right-aligned
  int32_t spriteColour;
};
struct MenuListItem {
  MenuListCell cells[4];
  float scaleX, scaleY;
  int32_t element;
  uint8_t enabled, visible;
  int32_t values[4];
  uint8_t highlight;
};
static_assert(sizeof(MenuListItem) == 228);
static_assert(sizeof(MenuListItem*) == 4);

enum : uint32_t {
  MENULIST_SELECTED_ONLY = 0x01,
  MENULIST_SCROLLING = 0x02,
  MENULIST_BACK_FILL = 0x04,
  MENULIST_ROW_FILL = 0x08,
  MENULIST_SELECTED_ROW_FILL = 0x10,
  MENULIST_MARKED_HIGHLIGHT = 0x20,
};
enum : uint32_t { MENULIST_BAR_NEVER = 0, MENULIST_BAR_ALWAYS = 1, MENULIST_BAR_WHEN_NEEDED = 2 };

struct MenuList {
  MenuListItem** items;
  uint32_t count;
  int32_t selected;
  float textScale, selectedTextScale;
  uint32_t flags;
  uint32_t elementColour, itemElementColour, selectedTextColour;
  uint8_t *storageStart, *storageEnd, *cursor;
  uint32_t buildState;  // 0 idle, 1 an item open, 2 finished
  uint32_t builtItems;
  uint32_t openCells;
  int32_t defaultElement;
  float defaultScaleX, defaultScaleY;
  int32_t rowSpacing;
  uint8_t defaultEnabled, defaultVisible;
  int32_t top, bottom, left, right;
  int32_t scrollOffset;
  int32_t defaultSpriteRectElement, defaultCellRectElement;
  uint32_t visibleRows;
  uint32_t rowFill, selectedRowFill;
  int32_t windowTop, windowBottom;
  int32_t barTop, barBottom, barLeft, barRight;
  uint32_t barMode;
  uint8_t barInside;
  int32_t arrowSize;
};

// Construction.
int32_t MENULIST_Init(MenuList* list, void* storage, uint32_t size);
int32_t MENULIST_Create(MenuList* list, void* storage, uint32_t size);
int32_t MENULIST_SetRect(MenuList* list, int16_t left, int16_t top, int16_t right, int16_t bottom);
int32_t MENULIST_SetScrollBar(MenuList* list, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t mode,
                              uint8_t inside, int32_t arrow);
int32_t MENULIST_SetScrollBarRect(MenuList* list, const HudRect& rect, uint32_t mode, uint8_t inside, int32_t arrow);
int32_t MENULIST_SetColours(MenuList* list, uint32_t rowFill, uint32_t selectedRowFill);
int32_t MENULIST_SetDefaultScale(MenuList* list, float x, float y);
int32_t MENULIST_SetDefaultFlags(MenuList* list, uint8_t enabled, uint8_t visible);
int32_t MENULIST_SetDefaultElement(MenuList* list, int32_t element);
int32_t MENULIST_SetDefaultRects(MenuList* list, int32_t cellRectElement, int32_t spriteRectElement);
int32_t MENULIST_AddItem(MenuList* list, int32_t text, int32_t v1, int32_t v2, int32_t v3, int32_t v4, uint8_t literal,
                         int32_t sprite, int32_t spriteColour);
int32_t MENULIST_BeginItem(MenuList* list, int32_t v1, int32_t v2, int32_t v3, int32_t v4);
int32_t MENULIST_AddCell(MenuList* list, int32_t text, uint8_t literal, int32_t sprite, int32_t rectElement,
                         int32_t spriteRectElement, int32_t alignment, int32_t spriteColour);
int32_t MENULIST_EndItem(MenuList* list);
int32_t MENULIST_Finish(MenuList* list);

// The prepared fixed-layout menus of the menu screens (the root, help and game menus): one item a
// row of the table, its text in cell 0 placed by the cell and rectangle elements, its own element
// lit under the selection, value 1 its target; flags 0, text scale `scale`, element colour
// 0xFF09A5D0 and white selected text. The storage must hold the items and their pointers.
struct MenuListFixedItem {
  int32_t text, element, rectElement, itemElement, value;
};
void MENULIST_BuildFixed(MenuList* list, void* storage, uint32_t size, const MenuListFixedItem* items, uint32_t count,
                         float scale);
// The storage a fixed menu of `count` items takes.
constexpr uint32_t MENULIST_FixedStorage(uint32_t count) { return count * (sizeof(MenuListItem) + 4) + 4; }

// Run time.
int32_t MENULIST_HandleInput(MenuList* list, uint32_t pressed);
int32_t MENULIST_MoveSelection(MenuList* list, uint32_t pressed);
// The pixels the view window must move to show the selected row.
int32_t MENULIST_FollowSelection(MenuList* list);
void MENULIST_HideItemElements(MenuList* list);
void MENULIST_UpdateRows(MenuList* list);
int32_t MENULIST_Select(MenuList* list, uint32_t n);
MenuListItem* MENULIST_Selected(MenuList* list);
MenuListItem* MENULIST_Item(MenuList* list, uint32_t n);
int32_t MENULIST_EnableItem(MenuList* list, uint32_t n, uint8_t enabled, uint8_t visible);
int32_t MENULIST_SetItemText(MenuList* list, uint32_t n, uint32_t cell, int32_t text, uint8_t literal);
int32_t MENULIST_SetItemValue(MenuList* list, uint32_t n, int32_t value, uint32_t k);
int32_t MENULIST_SetCellColours(MenuList* list, uint32_t n, uint32_t cell, uint32_t normal, uint32_t selected,
                                uint32_t disabled);
int32_t MENULIST_SetCellColoursAt(MenuList* list, uint32_t n, uint32_t normal, uint32_t selected, uint32_t disabled,
                                  uint32_t cell);
int32_t MENULIST_SetCellOwnColours(MenuList* list, uint32_t n, uint32_t cell, uint8_t flag);
void MENULIST_Draw(MenuList* list);

// What a draw is made of, for the draw itself and its tests.
struct MenuListRange {
  int32_t first, end;
  bool barShown;
  int32_t barWidth;  // 19 while the bar is shown outside the rows, else 0
};
MenuListRange MENULIST_VisibleRange(const MenuList* list);
struct MenuListBarShape {
  HudRect inner;
  int32_t arrowHeight, reach;  // b and e: the arrows' height and how far they reach into the border
  bool upArrow, downArrow;
  int32_t knobTop, knobBottom;
};
MenuListBarShape MENULIST_BarShape(const MenuList* list, const MenuListRange& range);
// The text colour, text scale and cell-element scale cell `c` of item `n` is drawn with.
struct MenuListCellStyle {
  uint32_t textColour;
  float textScale;
  float elementScaleX, elementScaleY;
};
MenuListCellStyle MENULIST_CellStyle(const MenuList* list, uint32_t n, uint32_t c);
