/*
 * Builds, navigates and draws menu lists inside a block of memory the caller supplies. After
 * MENULIST_Init, items are written one behind another at the cursor, either in one call or cell by
 * cell between MENULIST_BeginItem and MENULIST_EndItem. MENULIST_Finish then puts the pointer
 * array behind them; until it succeeds, the list counts as empty for navigation and drawing.
 * MENULIST_HandleInput moves the selection and the scroll offset, and MENULIST_Draw derives the
 * visible rows, colours and bar from that state without changing the list. The scrolling flag
 * picks between stacked rows and placement by window elements.
 */
#include "HUD/menulist.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/w3d.h"

namespace {

constexpr uint32_t kItemBytes = sizeof(MenuListItem);
constexpr uint32_t kBarColour = 0xFFB07050u;
constexpr uint32_t kBackColour = 0x40400000u;
constexpr uint32_t kDisabledColour = 0xFF808080u;
constexpr int32_t kBarGap = 19;
constexpr uint32_t kMaxDrawnItems = 1024;

// Serves as a divisor for row counts and the scroll position, so rowSpacing must stay above -16.
// The default spacing of 2 gives rows of 18 pixels.
int32_t RowHeight(const MenuList* list) { return list->rowSpacing + 16; }

// A zero text or sprite means nothing to draw, but an absent element is -1, so the element fields
// have to be set after the memset.
void EmptyCell(MenuListCell* c) {
  std::memset(c, 0, sizeof *c);
  c->element = c->rectElement = c->spriteRectElement = -1;
  c->normalColour = c->selectedColour = 0xFFFFFFFFu;
  c->disabledColour = kDisabledColour;
}

// A fresh item with the list's defaults: every cell empty, whatever the storage held before.
MenuListItem* OpenItem(MenuList* list, int32_t v1, int32_t v2, int32_t v3, int32_t v4) {
  // The item is built in place and the cursor stays put, so an item that is opened but not closed
  // is not counted. The storage must be aligned for MenuListItem.
  auto* item = reinterpret_cast<MenuListItem*>(list->cursor);
  std::memset(item, 0, sizeof *item);
  for (MenuListCell& c : item->cells) EmptyCell(&c);
  item->scaleX = list->defaultScaleX, item->scaleY = list->defaultScaleY;
  item->element = -1;
  item->enabled = list->defaultEnabled, item->visible = list->defaultVisible;
  item->values[0] = v1, item->values[1] = v2, item->values[2] = v3, item->values[3] = v4;
  return item;
}

bool RoomForItem(const MenuList* list) { return list->storageEnd - list->cursor >= std::ptrdiff_t(kItemBytes); }

// Counts the item written at the cursor and moves past it.
void CloseItem(MenuList* list) {
  list->cursor = std::min(list->cursor + kItemBytes, list->storageEnd);
  list->builtItems++;
}

void SetScrollBar(MenuList* list, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t mode,
                  uint8_t inside, int32_t arrow) {
  list->barLeft = left, list->barTop = top, list->barRight = right, list->barBottom = bottom;
  list->barMode = mode, list->barInside = inside;
  const int32_t width = std::abs(right - left);
  // Two arrow insets must fit across the bar. With a width of 16 an inset of 3 is kept, as 6 <=
  // 16, but 10 would need 20 and becomes 16 / 5 = 3.
  list->arrowSize = 2 * arrow <= width ? arrow : width / 5;
}

MenuListCell* CellOf(MenuList* list, uint32_t n, uint32_t cell) {
  if (n >= list->count || cell > 3) return nullptr;
  return &list->items[n]->cells[cell];
}

const char* CellText(const MenuListCell& c) {
  // A literal's address is kept in the 32-bit text field, which relies on 4-byte pointers. The
  // characters are not copied, so they must outlive their use in the list.
  return c.literal ? reinterpret_cast<const char*>(uintptr_t(uint32_t(c.text))) : LOCDBAS_GetString(c.text);
}

HudRect ElementRectOr(int32_t element, HudRect fallback) {
  HudRect r = fallback;
  if (element != -1 && HUD_GetElementRect(element, &r, 0) != 1) r = fallback;
  return r;
}

// Both 0 and -1 mean no element. The highlight colour is shared HUD state: a lit draw sets it
// first and does not put the old one back.
void DrawCellElement(int32_t element, uint32_t highlight, bool lit, float sx, float sy) {
  if (element == 0 || element == -1) return;
  if (lit) HUD_SetHighlightColor(highlight);
  HUD_DrawElement(element, lit ? uint32_t(W3D_DRAW_HIGHLIGHT) : 0u, 0, 0, 0xFFFFFFFFu, sx, sy, 0, 0);
}

void DrawFixedElements(MenuList* list, const MenuListItem* item, uint32_t n) {
  // A disabled item under the selection counts as unselected here, so it does not get the
  // selection's colour or its own extra element.
  const bool selected = int32_t(n) == list->selected && item->enabled;
  for (uint32_t c = 0; c < 4; ++c) {
    const float sx = c == 0 ? item->scaleX : 1.0f, sy = c == 0 ? item->scaleY : 1.0f;
    const int32_t element = item->cells[c].element;
    if (selected) {
      DrawCellElement(element, list->elementColour, true, sx, sy);
    } else if (!(list->flags & MENULIST_SELECTED_ONLY)) {
      const bool marked = (list->flags & MENULIST_MARKED_HIGHLIGHT) && item->highlight;
      DrawCellElement(element, HUD_HighlightColor(), marked, sx, sy);
    }
    // MENULIST_HideItemElements keeps this element hidden, so it is made visible for its own draw
    // and hidden again right after.
    if (c == 0 && selected && item->element != -1 && item->element != 0) {
      HUD_SetElementVisible(item->element, 1);
      DrawCellElement(item->element, list->itemElementColour, true, 1.0f, 1.0f);
      HUD_SetElementVisible(item->element, 0);
    }
  }
}

void DrawBar(const MenuList* list, const MenuListRange& range) {
  HUD_DrawGradientRect(list->barLeft, list->barTop, list->barRight, list->barBottom, kBackColour, kBackColour,
                       kBackColour, kBackColour, 1.0f, 1.0f, 0);
  const MenuListBarShape s = MENULIST_BarShape(list, range);
  const int32_t cx = HUD_RectCenterX(s.inner);
  if (s.upArrow)
    HUD_DrawTriangle(cx, s.inner.top - s.reach, s.inner.right, s.inner.top + s.arrowHeight - s.reach, s.inner.left,
                     s.inner.top + s.arrowHeight - s.reach, kBarColour, 1.0f, 1.0f, 0);
  if (s.downArrow)
    HUD_DrawTriangle(cx, s.inner.bottom + s.reach, s.inner.left, s.inner.bottom + s.reach - s.arrowHeight,
                     s.inner.right, s.inner.bottom + s.reach - s.arrowHeight, kBarColour, 1.0f, 1.0f, 0);
  HUD_DrawGradientRect(s.inner.left, s.knobTop, s.inner.right, s.knobBottom, kBarColour, kBarColour, kBarColour,
                       kBarColour, 1.0f, 1.0f, 0);
}

}  // namespace

int32_t MENULIST_Init(MenuList* list, void* storage, uint32_t size) {
  std::memset(list, 0, sizeof *list);
  list->textScale = list->selectedTextScale = 1.0f;
  list->flags = MENULIST_SCROLLING | MENULIST_ROW_FILL;
  list->storageStart = list->cursor = static_cast<uint8_t*>(storage);
  list->storageEnd = list->storageStart + size;
  list->defaultElement = -1;
  list->defaultScaleX = list->defaultScaleY = 1.0f;
  list->rowSpacing = 2;
  list->defaultEnabled = list->defaultVisible = 1;
  list->defaultSpriteRectElement = list->defaultCellRectElement = -1;
  MENULIST_SetRect(list, 0, 0, 480, 272);
  return 1;
}
int32_t MENULIST_Create(MenuList* list, void* storage, uint32_t size) { return MENULIST_Init(list, storage, size); }

// Cuts the view window to whole rows: top 40 and bottom 140 leave room for 100 / 18 = 5 rows, so
// it ends at 130. It also puts the scroll bar back to its default, so a custom bar has to be set
// after the rectangle.
int32_t MENULIST_SetRect(MenuList* list, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  list->left = left, list->top = top, list->right = right, list->bottom = bottom;
  const int32_t h = RowHeight(list);
  list->windowTop = top;
  list->windowBottom = top + h * ((bottom - top) / h);
  SetScrollBar(list, right - 16, top, right, bottom, MENULIST_BAR_WHEN_NEEDED, 0, 3);
  return 1;
}

int32_t MENULIST_SetScrollBar(MenuList* list, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t mode,
                              uint8_t inside, int32_t arrow) {
  SetScrollBar(list, left, top, right, bottom, mode, inside, arrow);
  return 1;
}
int32_t MENULIST_SetScrollBarRect(MenuList* list, const HudRect& r, uint32_t mode, uint8_t inside, int32_t arrow) {
  SetScrollBar(list, r.left, r.top, r.right, r.bottom, mode, inside, arrow);
  return 1;
}
int32_t MENULIST_SetColours(MenuList* list, uint32_t rowFill, uint32_t selectedRowFill) {
  list->rowFill = rowFill, list->selectedRowFill = selectedRowFill;
  return 1;
}
int32_t MENULIST_SetDefaultScale(MenuList* list, float x, float y) {
  list->defaultScaleX = x, list->defaultScaleY = y;
  return 1;
}
int32_t MENULIST_SetDefaultFlags(MenuList* list, uint8_t enabled, uint8_t visible) {
  list->defaultEnabled = enabled, list->defaultVisible = visible;
  return 1;
}
// Copied into cells as they are added, so a change affects later cells and leaves earlier ones
// alone. MENULIST_BuildFixed relies on this to give its items different elements.
int32_t MENULIST_SetDefaultElement(MenuList* list, int32_t element) {
  list->defaultElement = element;
  return 1;
}
int32_t MENULIST_SetDefaultRects(MenuList* list, int32_t cellRectElement, int32_t spriteRectElement) {
  list->defaultCellRectElement = cellRectElement, list->defaultSpriteRectElement = spriteRectElement;
  return 1;
}

// Writes a one-cell item in a single call; the other three cells stay empty. Returns 0 when there
// is no room, or while another item is open, since both would use the storage at the cursor.
int32_t MENULIST_AddItem(MenuList* list, int32_t text, int32_t v1, int32_t v2, int32_t v3, int32_t v4, uint8_t literal,
                         int32_t sprite, int32_t spriteColour) {
  if (list->buildState == 1 || !RoomForItem(list)) return 0;
  MenuListItem* item = OpenItem(list, v1, v2, v3, v4);
  MenuListCell& c = item->cells[0];
  c.text = text, c.literal = literal, c.sprite = sprite, c.spriteColour = spriteColour;
  c.element = list->defaultElement;
  c.rectElement = list->defaultCellRectElement;
  c.spriteRectElement = list->defaultSpriteRectElement;
  CloseItem(list);
  return 1;
}

int32_t MENULIST_BeginItem(MenuList* list, int32_t v1, int32_t v2, int32_t v3, int32_t v4) {
  if (list->buildState == 1 || !RoomForItem(list)) return 0;
  OpenItem(list, v1, v2, v3, v4);
  list->buildState = 1;
  list->openCells = 0;
  return 1;
}

// A rectangle of -1 takes the list's default; if that is -1 too, the draw falls back to its
// built-in placement. A fifth cell is refused.
int32_t MENULIST_AddCell(MenuList* list, int32_t text, uint8_t literal, int32_t sprite, int32_t rectElement,
                         int32_t spriteRectElement, int32_t alignment, int32_t spriteColour) {
  if (list->buildState != 1 || list->openCells >= 4) return 0;
  MenuListCell& c = reinterpret_cast<MenuListItem*>(list->cursor)->cells[list->openCells++];
  EmptyCell(&c);
  c.text = text, c.literal = literal, c.sprite = sprite, c.spriteColour = spriteColour, c.alignment = alignment;
  c.rectElement = rectElement == -1 ? list->defaultCellRectElement : rectElement;
  c.spriteRectElement = spriteRectElement == -1 ? list->defaultSpriteRectElement : spriteRectElement;
  c.element = list->defaultElement;
  return 1;
}

int32_t MENULIST_EndItem(MenuList* list) {
  if (list->buildState != 1 || !RoomForItem(list)) return 0;
  auto* item = reinterpret_cast<MenuListItem*>(list->cursor);
  for (uint32_t c = list->openCells; c < 4; ++c) EmptyCell(&item->cells[c]);
  CloseItem(list);
  list->buildState = 0;
  return 1;
}

// Needs 4 bytes an item plus 4 for the closing null: three items take 3 * 228 + 16 = 700 bytes
// together. On failure the list is left empty, so nothing is drawn or selected. The array sits at
// the cursor, which does not move past it, so items have to be added before this call.
int32_t MENULIST_Finish(MenuList* list) {
  const uint32_t n = list->builtItems;
  if (list->buildState == 1 || list->storageEnd - list->cursor < std::ptrdiff_t(4 * (n + 1))) {
    list->items = nullptr, list->count = 0;
    return 0;
  }
  auto** array = reinterpret_cast<MenuListItem**>(list->cursor);
  for (uint32_t i = 0; i < n; ++i) array[i] = reinterpret_cast<MenuListItem*>(list->storageStart + i * kItemBytes);
  array[n] = nullptr;
  list->items = array, list->count = n;
  list->buildState = 2;
  MENULIST_UpdateRows(list);
  return 1;
}

void MENULIST_UpdateRows(MenuList* list) { list->visibleRows = uint32_t((list->bottom - list->top) / RowHeight(list)); }

void MENULIST_HideItemElements(MenuList* list) {
  for (uint32_t i = 0; i < list->count; ++i)
    if (list->items[i]->element != -1 && list->items[i]->element != 0) HUD_SetElementVisible(list->items[i]->element, 0);
}

// Walks from the current item in one direction, wrapping at the ends, to the next enabled and
// visible one: from the last of 4 items, down tries 0, then 1. Up wins when both are pressed. With
// neither pressed it still moves down off a disabled item. Returns 1 on a move, 0 when the walk
// comes back to its start.
int32_t MENULIST_MoveSelection(MenuList* list, uint32_t pressed) {
  const int32_t count = int32_t(list->count);
  if (count == 0) return 0;
  const bool up = pressed & 0x10, down = pressed & 0x40;
  const int32_t start = std::clamp(list->selected, 0, count - 1);
  if (!up && !down && list->items[start]->enabled) return 0;
  const int32_t step = up ? -1 : 1;
  for (int32_t i = start + step;; i += step) {
    // Wrapping comes before the test against start; otherwise a lap could read outside the array.
    if (i < 0) i = count - 1;
    if (i >= count) i = 0;
    if (i == start) return 0;
    if (list->items[i]->enabled && list->items[i]->visible) {
      list->selected = i;
      HUD_PlaySound(HUD_CUE_NAV);
      return 1;
    }
  }
}

// Moves the window as well as returning the shift, so the caller must add the result up and not
// ask twice. With top 40, rows of 18 and a window of 40..130, selecting row 5 (130..148) shifts it
// by 18 to 58..148.
int32_t MENULIST_FollowSelection(MenuList* list) {
  const int32_t h = RowHeight(list);
  const int32_t rowTop = int16_t(list->top + h * list->selected), rowBottom = int16_t(list->top + h * (list->selected + 1));
  int32_t delta = 0;
  if (rowTop < list->windowTop) delta = rowTop - list->windowTop;
  else if (rowBottom > list->windowBottom) delta = rowBottom - list->windowBottom;
  list->windowTop += delta, list->windowBottom += delta;
  return delta;
}

int32_t MENULIST_HandleInput(MenuList* list, uint32_t pressed) {
  MENULIST_HideItemElements(list);
  if (list->count == 0) return 0;
  const int32_t moved = MENULIST_MoveSelection(list, pressed);
  MENULIST_UpdateRows(list);
  // Runs even when nothing moved, so a selection set by MENULIST_Select is scrolled into view on
  // the next call.
  if (list->flags & MENULIST_SCROLLING) list->scrollOffset += MENULIST_FollowSelection(list);
  return moved;
}

int32_t MENULIST_Select(MenuList* list, uint32_t n) {
  if (n >= list->count) return 0;
  list->selected = int32_t(n);
  return 1;
}
MenuListItem* MENULIST_Selected(MenuList* list) {
  return list->count && list->selected >= 0 && uint32_t(list->selected) < list->count ? list->items[list->selected]
                                                                                       : nullptr;
}
MenuListItem* MENULIST_Item(MenuList* list, uint32_t n) { return n < list->count ? list->items[n] : nullptr; }

int32_t MENULIST_EnableItem(MenuList* list, uint32_t n, uint8_t enabled, uint8_t visible) {
  if (n >= list->count) return 0;
  list->items[n]->enabled = enabled, list->items[n]->visible = visible;
  return 1;
}
// A cell index above 3 would write into the next item: refused like an item out of range.
int32_t MENULIST_SetItemText(MenuList* list, uint32_t n, uint32_t cell, int32_t text, uint8_t literal) {
  MenuListCell* c = CellOf(list, n, cell);
  if (!c) return 0;
  c->text = text, c->literal = literal;
  return 1;
}
// k counts from 1: k = 1 writes values[0], the v1 given when the item was added.
int32_t MENULIST_SetItemValue(MenuList* list, uint32_t n, int32_t value, uint32_t k) {
  if (n >= list->count || k < 1 || k > 4) return 0;
  list->items[n]->values[k - 1] = value;
  return 1;
}
int32_t MENULIST_SetCellColours(MenuList* list, uint32_t n, uint32_t cell, uint32_t normal, uint32_t selected,
                                uint32_t disabled) {
  MenuListCell* c = CellOf(list, n, cell);
  if (!c) return 0;
  c->normalColour = normal, c->selectedColour = selected, c->disabledColour = disabled, c->ownColours = 1;
  return 1;
}
int32_t MENULIST_SetCellColoursAt(MenuList* list, uint32_t n, uint32_t normal, uint32_t selected, uint32_t disabled,
                                  uint32_t cell) {
  return MENULIST_SetCellColours(list, n, cell, normal, selected, disabled);
}
int32_t MENULIST_SetCellOwnColours(MenuList* list, uint32_t n, uint32_t cell, uint8_t flag) {
  MenuListCell* c = CellOf(list, n, cell);
  if (!c) return 0;
  c->ownColours = flag;
  return 1;
}

// Offset 36, rows of 18, 5 visible rows and 8 items give first 2 and end 7, which is one past the
// last item shown. Outside the scrolling layout the range is the whole list, so a bar set to
// appear when needed stays away.
MenuListRange MENULIST_VisibleRange(const MenuList* list) {
  MenuListRange r{0, int32_t(list->count), false, 0};
  if (list->flags & MENULIST_SCROLLING) {
    r.first = list->scrollOffset / RowHeight(list);
    r.end = r.first + int32_t(list->visibleRows);
    r.first = std::max(r.first, 0);
    r.end = std::min(r.end, int32_t(list->count));
  }
  r.barShown = list->barMode == MENULIST_BAR_ALWAYS ||
               (list->barMode == MENULIST_BAR_WHEN_NEEDED && (r.first > 0 || r.end < int32_t(list->count)));
  r.barWidth = r.barShown && !list->barInside ? kBarGap : 0;
  return r;
}

// The items share the inner height. For a bar from 40 to 140 with an inset of 3 the inner part is
// 94 high, so 8 items get 11.75 pixels each. With 5 rows visible from item 2, the knob starts at
// 43 + 23 = 66 and ends 58 pixels lower at 124.
MenuListBarShape MENULIST_BarShape(const MenuList* list, const MenuListRange& range) {
  MenuListBarShape s{};
  const int32_t t = list->arrowSize;
  s.inner = {list->barLeft + t, list->barTop + t, list->barRight - t, list->barBottom - t};
  const float a = list->count ? float(s.inner.bottom - s.inner.top) / float(list->count) : 0.0f;
  s.arrowHeight = std::min(2 * t, int32_t(a));
  // In long lists the arrows would shrink too far, so they grow out into the border. With 40 items
  // in those 94 pixels, a is 2.35 and the height of 2 becomes 4 with a reach of 2.
  if (s.arrowHeight <= 3 && t >= 2) {
    s.reach = t - 1;
    s.arrowHeight += s.reach;
  }
  s.upArrow = range.first > 0;
  s.downArrow = range.first + int32_t(list->visibleRows) < int32_t(list->count);
  s.knobTop = s.inner.top + int32_t(a * float(range.first));
  s.knobBottom = s.knobTop + int32_t(float(list->visibleRows) * a);
  return s;
}

MenuListCellStyle MENULIST_CellStyle(const MenuList* list, uint32_t n, uint32_t c) {
  const MenuListItem* item = list->items[n];
  const MenuListCell& cell = item->cells[c];
  const bool fixed = !(list->flags & MENULIST_SCROLLING);
  const bool selected = int32_t(n) == list->selected;
  uint32_t normal = 0xFFFFFFFFu, chosen = fixed ? list->selectedTextColour : 0xFFFFFFFFu, disabled = kDisabledColour;
  if (cell.ownColours) normal = cell.normalColour, chosen = cell.selectedColour, disabled = cell.disabledColour;
  uint32_t colour = !item->enabled ? disabled : selected ? chosen : normal;
  // In the fixed layout 0 stands for no colour chosen, as MENULIST_Init leaves selectedTextColour,
  // so the normal colour is used.
  if (fixed && colour == 0) colour = normal;
  MenuListCellStyle s{colour, selected ? list->selectedTextScale : list->textScale, 1.0f, 1.0f};
  if (c == 0) s.elementScaleX = item->scaleX, s.elementScaleY = item->scaleY;
  return s;
}

void MENULIST_Draw(MenuList* list) {
  if (!list->items || list->count == 0) return;
  // Colour codes are off while the list draws. The earlier setting is kept here and put back at
  // the end; the early return above comes before the switch.
  const bool codes = HUD_ColorCodesEnabled();
  HUD_EnableColorCodes(false);
  const MenuListRange range = MENULIST_VisibleRange(list);
  const bool fixed = !(list->flags & MENULIST_SCROLLING);
  const int32_t w = range.barWidth, h = RowHeight(list);
  if (list->flags & MENULIST_BACK_FILL) HUD_FillRect(list->left, list->top, list->right - w, list->bottom, kBackColour);
  int32_t rowY = list->top + list->rowSpacing;
  char text[512];
  // rowY advances in the loop header, so a hidden item still takes up its row as a gap.
  for (int32_t i = range.first; i < range.end && uint32_t(i - range.first) < kMaxDrawnItems; ++i, rowY += h) {
    const MenuListItem* item = list->items[i];
    if (!item->visible) continue;
    const bool selected = i == list->selected;
    if (fixed) DrawFixedElements(list, item, uint32_t(i));
    for (uint32_t c = 0; c < 4; ++c) {
      const MenuListCell& cell = item->cells[c];
      // Without a rectangle element the fixed layout centres the text on x = 240 and puts item 2
      // at 64..79 down the screen.
      const HudRect fallbackRow = fixed ? HudRect{238, 32 + 16 * i, 242, 47 + 16 * i} : HudRect{238, rowY, 242, rowY + 14};
      if (cell.text != 0 && (item->enabled || !(list->flags & MENULIST_SELECTED_ONLY))) {
        const MenuListCellStyle style = MENULIST_CellStyle(list, uint32_t(i), c);
        HUD_SetTextColor(style.textColour);
        HudRect r = ElementRectOr(cell.rectElement, fallbackRow);
        const char* s = CellText(cell);
        if (fixed) {
          HUD_DrawTextScaledCentered(HUD_RectCenterX(r), r.bottom, s, style.textScale, style.textScale);
        } else {
          // The element supplies the sides and the height, the row supplies the vertical place.
          // The bottom is worked out first because the height has to be read before r.top changes.
          r.bottom = rowY + HUD_RectHeight(r) - 1, r.top = rowY;
          if (list->barLeft < r.right) r.right -= w;
          if (list->flags & MENULIST_ROW_FILL)
            HUD_FillRect(r.left, r.top, r.right, r.bottom,
                         selected && (list->flags & MENULIST_SELECTED_ROW_FILL) ? list->selectedRowFill : list->rowFill);
          std::strncpy(text, s ? s : "", sizeof text - 1);
          // strncpy writes no terminator when the text fills its limit; longer texts are cut at
          // 511 characters.
          text[sizeof text - 1] = 0;
          if (cell.alignment == 2) HUD_DrawTextRightScaled(r.right - 1, r.bottom - 2, text, style.textScale, style.textScale);
          else HUD_DrawTextFit(r.left, r.bottom - 2, text, HUD_RectWidth(r), style.textScale, style.textScale);
        }
      }
      if (cell.sprite != 0) {
        const HudRect spriteRow = fixed ? HudRect{142, 32 + 16 * i, 178, 47 + 16 * i} : fallbackRow;
        HUD_DrawSpriteInRect(cell.sprite, ElementRectOr(cell.spriteRectElement, spriteRow), uint32_t(cell.spriteColour));
      }
    }
  }
  if (range.barShown) DrawBar(list, range);
  HUD_ResetClip();
  HUD_EnableColorCodes(codes);
}

void MENULIST_BuildFixed(MenuList* list, void* storage, uint32_t size, const MenuListFixedItem* items, uint32_t count,
                         float scale) {
  MENULIST_Init(list, storage, size);
  // Clears the scrolling flag that MENULIST_Init sets, which selects the fixed layout.
  list->flags = 0;
  list->textScale = list->selectedTextScale = scale;
  list->elementColour = 0xFF09A5D0u;
  list->selectedTextColour = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < count; ++i) {
    MENULIST_SetDefaultElement(list, items[i].element);
    MENULIST_SetDefaultRects(list, items[i].rectElement, -1);
    MENULIST_AddItem(list, items[i].text, items[i].value, 0, 0, 0, 0, 0, -1);
  }
  MENULIST_Finish(list);
  // Has to follow MENULIST_Finish, as the items are reached through the pointer array. If that
  // call failed, the count is 0 and the loop does not run.
  for (uint32_t i = 0; i < count && i < list->count; ++i) list->items[i]->element = items[i].itemElement;
}
