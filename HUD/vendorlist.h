// The item wheel of the vendor screens: five slots stacked vertically, the selected item in the
// middle slot drawn larger and highlighted. UP and DOWN scroll it by one item with a short
// animation; it wraps round at both ends and passes over disabled items. The wheel owns no items:
// its screen fills an array of its own through it and reads the selection back.
#pragma once
#include <cstdint>

#include "HUD/hud2d.h"

struct VendorItem {
  uint8_t enabled;  // 0 marks an item that navigation passes over and that is drawn grey
  int32_t icon;     // HUD sprite
  int32_t overlay;  // HUD sprite, 0 none
  int32_t price;
  int32_t extra;
  int32_t weapon;
  int32_t kind;     // the vendor's item kind
};

enum : int32_t {
  VENDORLIST_EMPTY = -2,
  VENDORLIST_REFUSED = -1,
  VENDORLIST_BUILDING = 0,
  VENDORLIST_IDLE = 1,
  VENDORLIST_SCROLL_DOWN = 2,
  VENDORLIST_SCROLL_UP = 3,
};

struct VendorList {
  VendorItem* items;
  int32_t count;
  int32_t visible;
  int32_t selected;
  int32_t target;
  int32_t spacing;
  float speed;
  float distance;
  float offset;
  HudRect listRect;
  HudRect centreRect;
  int32_t state;
  int32_t buildCount;
  HudRect clip;
};

int VENDORLIST_Init(VendorList* list, VendorItem* items);
int VENDORLIST_Add(VendorList* list, int32_t icon, int32_t overlay, int32_t price, int32_t extra, int32_t weapon,
                   int32_t kind);
int VENDORLIST_Finish(VendorList* list);
void VENDORLIST_SetRects(VendorList* list, const HudRect& listRect, const HudRect* centreRect);
void VENDORLIST_SetClip(VendorList* list, const HudRect& rect);
void VENDORLIST_SetSpacing(VendorList* list, int32_t spacing);
void VENDORLIST_SetSpeed(VendorList* list, float speed);
VendorItem* VENDORLIST_Selected(VendorList* list);
int VENDORLIST_Select(VendorList* list, int32_t index);
int32_t VENDORLIST_State(const VendorList* list);
// Once a frame with the held buttons (stick folded in); whether the state is non-zero.
int VENDORLIST_Update(VendorList* list, uint32_t buttons);
// The rectangle and colour of slot a (0 to 4) as the draw uses them.
void VENDORLIST_SlotRect(const VendorList* list, int32_t slot, HudRect* rect, uint32_t* colour);
// The first slot drawn and the items in it, as the draw walks them.
void VENDORLIST_VisibleRange(const VendorList* list, int32_t* firstSlot, int32_t* firstItem, int32_t* lastItem);
void VENDORLIST_Draw(VendorList* list);
