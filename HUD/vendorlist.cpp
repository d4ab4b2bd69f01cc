/*
 * Runs a scrolling item wheel over an array its caller owns. Init, the adds and Finish come in
 * that order, and Finish publishes the build count that navigation, selection and drawing read.
 * Each update then turns buttons into a target item and moves a pixel offset; the selection stays
 * on the old item until that offset passes the distance. Drawing keeps no state of its own and
 * derives slots, rectangles and colours from those fields.
 */
#include "HUD/vendorlist.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "HUD/hudsound.h"
#include "HUD/screen.h"

namespace {

constexpr uint32_t kUp = 0x10, kDown = 0x40;
constexpr int32_t kMiddle = 2;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kGrey = 0xFF808080u;

int32_t Wrap(int32_t i, int32_t count) {
  if (i < 0) return count - 1;
  if (i >= count) return 0;
  return i;
}

float Smooth(float w) { return 3.0f * w * w - 2.0f * w * w * w; }

// The two ends return the exact coordinate, so float rounding cannot leave an edge a pixel off.
// Between them, an edge of 200 with centre 190 at w 0.5 gives 200 - 10 * 0.5 = 195.
int32_t Blend(int32_t edge, int32_t centre, float w) {
  if (w <= 0.0001f) return edge;
  if (w >= 0.999f) return centre;
  return int32_t(float(edge) + float(centre - edge) * Smooth(w));
}

void Navigate(VendorList* l, uint32_t buttons) {
  if (l->count <= 0) return;
  const VendorItem& cur = l->items[l->selected];
  // With no button held the search still runs when the selected item is disabled, and it then goes
  // downwards. UP wins if both buttons are held.
  if (!(buttons & (kUp | kDown)) && cur.enabled) return;
  const int32_t dir = (buttons & kUp) ? -1 : 1;
  int32_t i = l->selected;
  for (;;) {
    i = Wrap(i + dir, l->count);
    // Coming back to the start means no other item is enabled; this also ends the loop for a
    // single item.
    if (i == l->selected) return;
    if (l->items[i].enabled) break;
  }
  l->target = i;
  if (l->count >= 2) {
    l->state = dir > 0 ? VENDORLIST_SCROLL_DOWN : VENDORLIST_SCROLL_UP;
    HUD_PlaySound(HUD_CUE_NAV);
  }
}

void EndScroll(VendorList* l) {
  l->offset = 0.0f;
  l->state = VENDORLIST_IDLE;
  l->selected = l->target;
}

}  // namespace

int VENDORLIST_Init(VendorList* list, VendorItem* items) {
  if (reinterpret_cast<uintptr_t>(items) & 1) {
    list->state = VENDORLIST_REFUSED;
    return 0;
  }
  // The speed is cleared too, so it has to be set after this call: at 0 a scroll never passes its
  // distance.
  std::memset(list, 0, sizeof *list);
  list->items = items;
  list->state = VENDORLIST_BUILDING;
  list->visible = 5;
  list->spacing = 8;
  list->listRect = {224, 0, 256, 272};
  list->centreRect = list->listRect;
  list->clip = {224, 0, 256, 272};
  return 1;
}

int VENDORLIST_Add(VendorList* list, int32_t icon, int32_t overlay, int32_t price, int32_t extra, int32_t weapon,
                   int32_t kind) {
  if (list->state != VENDORLIST_BUILDING) return 0;
  VendorItem& it = list->items[list->buildCount++];
  it = VendorItem{1, icon, overlay, price, extra, weapon, kind};
  return 1;
}

int VENDORLIST_Finish(VendorList* list) {
  list->state = VENDORLIST_IDLE;
  list->count = list->buildCount;
  list->offset = 0.0f;
  list->distance = float(list->spacing + 32);
  return 1;
}

void VENDORLIST_SetRects(VendorList* list, const HudRect& listRect, const HudRect* centreRect) {
  list->listRect = listRect;
  list->centreRect = centreRect ? *centreRect : listRect;
}
void VENDORLIST_SetClip(VendorList* list, const HudRect& rect) { list->clip = rect; }
void VENDORLIST_SetSpacing(VendorList* list, int32_t spacing) {
  list->spacing = spacing;
  list->distance = float(spacing + 32);
}
void VENDORLIST_SetSpeed(VendorList* list, float speed) { list->speed = speed; }

VendorItem* VENDORLIST_Selected(VendorList* list) {
  return list->count == 0 ? nullptr : &list->items[list->selected];
}
int VENDORLIST_Select(VendorList* list, int32_t index) {
  // The unsigned compare refuses negative indices as well, and every index before Finish, while
  // count is still 0.
  if (uint32_t(index) >= uint32_t(list->count)) return 0;
  list->selected = index;
  return 1;
}
int32_t VENDORLIST_State(const VendorList* list) { return list->state; }

int VENDORLIST_Update(VendorList* list, uint32_t buttons) {
  if (list->state == VENDORLIST_IDLE) Navigate(list, buttons);
  // Count is 0 until Finish, so an update during the build also lands here and later adds are
  // refused.
  if (list->count == 0) list->state = VENDORLIST_EMPTY;
  if (list->state == VENDORLIST_SCROLL_DOWN) {
    list->offset -= list->speed;
    // The offset has to go past the distance: 40 at speed 8 is reached on the fifth frame and ends
    // on the sixth.
    if (list->offset < -list->distance) EndScroll(list);
  } else if (list->state == VENDORLIST_SCROLL_UP) {
    list->offset += list->speed;
    if (list->offset > list->distance) EndScroll(list);
  }
  return list->state != 0;
}

void VENDORLIST_SlotRect(const VendorList* list, int32_t a, HudRect* rect, uint32_t* colour) {
  *colour = kWhite;
  if (a >= 5) {
    *rect = {0, 0, 480, 272};
    return;
  }
  HudRect r = list->listRect;
  const int32_t dy = (a - kMiddle) * (HUD_RectHeight(list->listRect) + list->spacing);
  r.top = int32_t(float(r.top + dy) + list->offset);
  r.bottom = int32_t(float(r.bottom + dy) + list->offset);
  const bool scrolling = list->state == VENDORLIST_SCROLL_DOWN || list->state == VENDORLIST_SCROLL_UP;
  if (!scrolling) {
    if (a == kMiddle) {
      r = list->centreRect;
      if (list->state == VENDORLIST_IDLE) *colour = HUD_LerpColour(*SCREEN_HighlightRamp(1));
    }
  } else if (list->count != 2) {
    int32_t becoming = kMiddle;
    // Scrolling up moves the slots down the screen, so slot 1 is the one arriving in the middle;
    // scrolling down it is slot 3.
    if (list->count >= 2) becoming = list->state == VENDORLIST_SCROLL_UP ? kMiddle - 1 : kMiddle + 1;
    if (a == becoming) {
      const float distance = list->distance == 0.0f ? 1.0f : list->distance;
      const float w = std::min(1.0f, std::fabs(list->offset) / distance);
      const HudRect& c = list->centreRect;
      r = {Blend(r.left, c.left, w), Blend(r.top, c.top, w), Blend(r.right, c.right, w),
           Blend(r.bottom, c.bottom, w)};
      *colour = HUD_LerpColour(*SCREEN_HighlightRamp(0));
    }
  }
  *rect = r;
}

void VENDORLIST_VisibleRange(const VendorList* list, int32_t* firstSlot, int32_t* firstItem, int32_t* lastItem) {
  const int32_t count = list->count, visible = list->visible;
  // Three items with the first selected give h 1 and n 3: first is -1, wrapped to 2, last is (2 +
  // 3 - 1) % 3 = 1, and drawing starts at slot 1.
  const int32_t h = std::min(visible / 2, count / 2);
  const int32_t n = std::min(visible, count);
  int32_t first = list->selected - h;
  if (first < 0) first += count;
  int32_t last = n - h - 1 == 0 ? list->selected : (first + n - 1) % count;
  *firstSlot = count >= visible ? 0 : visible / 2 - count / 2;
  *firstItem = first;
  *lastItem = last;
}

void VENDORLIST_Draw(VendorList* list) {
  if (list->count <= 0) return;
  int32_t slot, item, last;
  VENDORLIST_VisibleRange(list, &slot, &item, &last);
  HUD_SetClipRect(list->clip);
  for (;; ++slot) {
    HudRect r;
    uint32_t colour;
    VENDORLIST_SlotRect(list, slot, &r, &colour);
    const VendorItem& it = list->items[item];
    if (!it.enabled) colour = kGrey;
    HUD_DrawSpriteInRect(it.icon, r, colour);
    if (it.overlay) {
      const int32_t cx = r.right - 4, cy = r.bottom - 8;
      HUD_DrawSpriteInRect(it.overlay, HudRect{cx - 4, cy - 8, cx + 4, cy + 8}, colour);
    }
    // Testing after the draw lets a one-item list, whose first and last are the same, draw once.
    if (item == last) break;
    item = (item + 1) % list->count;
  }
  HUD_ResetClip();
}
