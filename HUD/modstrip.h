// The mod vendor's strip: weapons side by side, each its icon over three mod cells. LEFT and
// RIGHT move a cursor from cell to cell across the weapons, passing over empty cells, and the
// strip scrolls to keep the cursor in the middle. Like the vendor wheel it owns no items.
#pragma once
#include <cstdint>

#include "HUD/hud2d.h"

struct ModStripItem {
  uint8_t enabled;
  int32_t icon;
  int32_t cellSprite[3];  // 0 for an empty cell
  uint32_t colour;
  uint32_t modColour[3];
  int32_t weapon;
  int32_t mod[3];  // 0 for an empty cell
  int32_t price[3];
};

enum : int32_t {
  MODSTRIP_EMPTY = -2,
  MODSTRIP_REFUSED = -1,
  MODSTRIP_BUILDING = 0,
  MODSTRIP_IDLE = 1,
  MODSTRIP_SCROLL_RIGHT = 2,
  MODSTRIP_SCROLL_LEFT = 3,
};

struct ModStrip {
  ModStripItem* items;
  int32_t count;
  int32_t visible;
  int32_t selected, target;
  int32_t column;
  int32_t gap, itemWidth;
  float speed, distance, offset;
  int32_t pitch;
  HudRect icon, cell[3], frame, mark[3];
  int32_t state;
  int32_t buildCount;
  HudRect clip;
};

int MODSTRIP_Init(ModStrip* strip, ModStripItem* items);
int MODSTRIP_Add(ModStrip* strip, int32_t icon, int32_t cell0, int32_t cell1, int32_t cell2, uint32_t colour,
                 uint32_t modColour0, uint32_t modColour1, uint32_t modColour2, int32_t weapon, int32_t mod0,
                 int32_t mod1, int32_t mod2, int32_t price0, int32_t price1, int32_t price2);
int MODSTRIP_Finish(ModStrip* strip);
void MODSTRIP_SetRects(ModStrip* strip, const HudRect& icon, const HudRect& cell0, const HudRect& cell1,
                       const HudRect& cell2, const HudRect& frame, const HudRect& mark0, const HudRect& mark1,
                       const HudRect& mark2);
void MODSTRIP_SetClip(ModStrip* strip, const HudRect& rect);
void MODSTRIP_SetSizes(ModStrip* strip, int32_t itemWidth, int32_t gap);
void MODSTRIP_SetSpeed(ModStrip* strip, float speed);
ModStripItem* MODSTRIP_Selected(ModStrip* strip);
int32_t MODSTRIP_State(const ModStrip* strip);
bool MODSTRIP_IsScrolling(const ModStrip* strip);
int MODSTRIP_Update(ModStrip* strip, uint32_t held, uint32_t pressed);
void MODSTRIP_Draw(ModStrip* strip);
// The cell pitch and the gap between items, from the loaded layout.
int32_t MODSTRIP_CellPitch();
int32_t MODSTRIP_ItemGap();
