/*
 * Keeps a row of weapons with three mod cells each, moves a cursor over the filled cells and draws
 * the row around it. A strip is built with MODSTRIP_Init, one MODSTRIP_Add per weapon and
 * MODSTRIP_Finish, and then given its rects, clip, sizes and speed. On a held direction
 * MODSTRIP_Update lets Step choose the next cell and a distance, then moves offset until that
 * distance is passed. MODSTRIP_Draw shifts each slot by the same offset. The item array belongs to
 * the caller and must outlive its use here.
 */
#include "HUD/modstrip.h"

#include <algorithm>
#include <cstring>

#include "CORE/Player/weapon.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/screen.h"
#include "HUD/textformat.h"
#include "HUD/w3d.h"

namespace {

constexpr uint32_t kLeft = 0x80, kRight = 0x20;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kGrey = 0xFF808080u;
constexpr int32_t kPitchElement = 488, kGapElement = 471, kPriceElement = 474, kNameElement = 477;
constexpr int32_t kFrameElement = 1216, kAfterSlotElement = 1222;
constexpr int32_t kMarkElements[3] = {1219, 1220, 1221};

int32_t Width(int32_t element) {
  HudRect r{};
  if (!HUD_GetElementRect(element, &r, 0)) return 0;
  return HUD_RectWidth(r);
}

HudRect Moved(const HudRect& r, int32_t dx) { return {r.left + dx, r.top, r.right + dx, r.bottom}; }

// Walks cell by cell in direction dir to the next filled cell and turns the way there into a
// scroll distance. If none is found, the cursor and state stay as they were. column changes here
// at once, but selected only when the scroll ends.
void Step(ModStrip* s, int32_t dir) {
  const int32_t P = MODSTRIP_CellPitch(), G = MODSTRIP_ItemGap();
  int32_t item = s->selected, column = s->column;
  int32_t d = 0;
  bool found = false;
  // walked counts the item edges crossed, so a wrapping strip with no other filled cell ends the
  // walk after one lap.
  for (int32_t walked = 0; walked < s->count && !found;) {
    column += dir;
    if (column < 0 || column > 2) {
      d += P;
      d += G;
      item += dir;
      ++walked;
      // visible is the smaller of 4 and count, so this holds for four or more items.
      if (s->visible >= 4) {
        if (item < 0) item = s->count - 1;
        if (item >= s->count) item = 0;
      } else if (item < 0 || item >= s->count) {
        break;
      }
      column = dir < 0 ? 2 : 0;
      // The entered cell is looked at as the walk goes on.
      column -= dir;
      continue;
    }
    if (s->items[item].mod[column] != 0) {
      // Entering another item has already added the way to its first cell, so only a hit inside
      // the starting item still needs its own pitch.
      if (item == s->selected) d += P;
      found = true;
    } else {
      d += P;
    }
  }
  if (!found) {
    s->distance = 0.0f;
    return;
  }
  s->target = item;
  s->column = column;
  // The distance is measured from offset zero, while a resting offset is minus the cell pitch
  // times column. With a pitch of 40, RIGHT from column 1 to 2 gives 40 + 40 = 80, and LEFT from
  // column 1 to 0 gives 40 - 40 = 0.
  s->distance = float(d) + s->offset * float(-dir);
  s->state = dir > 0 ? MODSTRIP_SCROLL_RIGHT : MODSTRIP_SCROLL_LEFT;
}

// Gives the slot in which MODSTRIP_Draw finds the selected item. Up to three items keep fixed
// slots, so it follows the selection; from four on it is 4 / 2 = 2, the middle of five.
int32_t MiddleSlot(const ModStrip* s) {
  if (s->count == 1) return 0;
  if (s->count > 3) return s->visible / 2;
  return s->selected;
}

}  // namespace

int32_t MODSTRIP_CellPitch() { return Width(kPitchElement); }
int32_t MODSTRIP_ItemGap() { return Width(kGapElement); }

int MODSTRIP_Init(ModStrip* strip, ModStripItem* items) {
  // An odd address is refused with the other fields untouched. Null passes, but MODSTRIP_Add then
  // turns down every entry and the strip stays empty.
  if (reinterpret_cast<uintptr_t>(items) & 1) {
    strip->state = MODSTRIP_REFUSED;
    return 0;
  }
  std::memset(strip, 0, sizeof *strip);
  strip->items = items;
  strip->state = MODSTRIP_BUILDING;
  strip->visible = 4;
  strip->gap = 8;
  strip->itemWidth = 32;
  strip->pitch = 40;
  const HudRect r{240, 0, 240, 272};
  strip->icon = strip->frame = strip->clip = r;
  for (int i = 0; i < 3; ++i) strip->cell[i] = strip->mark[i] = r;
  return 1;
}

int MODSTRIP_Add(ModStrip* strip, int32_t icon, int32_t cell0, int32_t cell1, int32_t cell2, uint32_t colour,
                 uint32_t modColour0, uint32_t modColour1, uint32_t modColour2, int32_t weapon, int32_t mod0,
                 int32_t mod1, int32_t mod2, int32_t price0, int32_t price1, int32_t price2) {
  if (strip->state != MODSTRIP_BUILDING || !strip->items) return 0;
  // count stays 0 until MODSTRIP_Finish, so a strip under construction looks empty to the other
  // functions. The caller's array must have room for this entry, as its size is not known here.
  ModStripItem& it = strip->items[strip->buildCount++];
  it = ModStripItem{1,      icon,   {cell0, cell1, cell2}, colour, {modColour0, modColour1, modColour2},
                    weapon, {mod0, mod1, mod2},      {price0, price1, price2}};
  return 1;
}

int MODSTRIP_Finish(ModStrip* strip) {
  strip->state = MODSTRIP_IDLE;
  strip->count = strip->buildCount;
  strip->visible = std::min(strip->visible, strip->count);
  // Two or three items start at index 1, four or more at index 2.
  strip->selected = strip->count == 1 ? 0 : strip->visible / 2;
  strip->target = strip->selected;
  if (strip->count > 0) {
    const ModStripItem& it = strip->items[strip->selected];
    // The cursor starts on the first filled cell; without one, column keeps the 0 from
    // MODSTRIP_Init.
    for (int32_t c = 0; c < 3; ++c)
      if (it.mod[c] != 0) {
        strip->column = c;
        break;
      }
  }
  strip->distance = 0.0f;
  strip->offset = -float(MODSTRIP_CellPitch() * strip->column);
  return 1;
}

void MODSTRIP_SetRects(ModStrip* strip, const HudRect& icon, const HudRect& cell0, const HudRect& cell1,
                       const HudRect& cell2, const HudRect& frame, const HudRect& mark0, const HudRect& mark1,
                       const HudRect& mark2) {
  strip->icon = icon;
  strip->cell[0] = cell0, strip->cell[1] = cell1, strip->cell[2] = cell2;
  strip->frame = frame;
  strip->mark[0] = mark0, strip->mark[1] = mark1, strip->mark[2] = mark2;
}
void MODSTRIP_SetClip(ModStrip* strip, const HudRect& rect) { strip->clip = rect; }
// pitch is the way from one item to the next. Step measures that way as three cell pitches plus
// the item gap, so the two must agree or the strip jumps when a scroll between items ends.
void MODSTRIP_SetSizes(ModStrip* strip, int32_t itemWidth, int32_t gap) {
  strip->itemWidth = itemWidth;
  strip->gap = gap;
  strip->pitch = itemWidth + gap;
}
void MODSTRIP_SetSpeed(ModStrip* strip, float speed) { strip->speed = speed; }
ModStripItem* MODSTRIP_Selected(ModStrip* strip) {
  return strip->count == 0 ? nullptr : &strip->items[strip->selected];
}
int32_t MODSTRIP_State(const ModStrip* strip) { return strip->state; }
bool MODSTRIP_IsScrolling(const ModStrip* strip) {
  return strip->state == MODSTRIP_SCROLL_RIGHT || strip->state == MODSTRIP_SCROLL_LEFT;
}

int MODSTRIP_Update(ModStrip* strip, uint32_t held, uint32_t /*pressed*/) {
  if (strip->state == MODSTRIP_IDLE && strip->count > 0) {
    if (held & kLeft)
      Step(strip, -1);
    else if (held & kRight)
      Step(strip, 1);
  }
  // Add accepts entries only in the building state, so an update before MODSTRIP_Finish would
  // close the strip to them.
  if (strip->count == 0) strip->state = MODSTRIP_EMPTY;
  bool ended = false;
  if (strip->state == MODSTRIP_SCROLL_RIGHT) {
    strip->offset -= strip->speed;
    // The test is strict: at speed 8 a distance of 40 from offset 0 ends on the sixth update, at
    // -48. A speed of 0 would never get there.
    ended = strip->offset < -strip->distance;
  } else if (strip->state == MODSTRIP_SCROLL_LEFT) {
    strip->offset += strip->speed;
    ended = strip->offset > strip->distance;
  }
  if (ended) {
    strip->state = MODSTRIP_IDLE;
    strip->selected = strip->target;
    // Takes back the overshoot and counts the offset from the newly selected item, for example -48
    // to -40 for column 1 at a pitch of 40.
    strip->offset = -float(MODSTRIP_CellPitch() * strip->column);
  }
  return strip->state != 0;
}

void MODSTRIP_Draw(ModStrip* strip) {
  if (strip->count <= 0) return;
  const int32_t count = strip->count;
  int32_t item = 0, slots = strip->visible;
  if (count >= 4) {
    // Starts two items before the selected one; adding count keeps the remainder from going
    // negative. With four items and 0 selected the slots show 2, 3, 0, 1, 2.
    item = ((strip->selected - 2) % count + count) % count;
    slots = 5;
  }
  const int32_t m = MiddleSlot(strip);
  const bool scrolling = MODSTRIP_IsScrolling(strip);
  HUD_SetClipRect(strip->clip);
  for (int32_t a = 0; a < slots; ++a, item = (item + 1) % count) {
    const ModStripItem& it = strip->items[item];
    uint32_t slotColour = kWhite;
    if (a == m && !(scrolling && count == 2))
      slotColour = HUD_LerpColour(*SCREEN_HighlightRamp(scrolling ? 0 : 1));
    const int32_t dx = int32_t(float((a - m) * strip->pitch) + strip->offset);
    // The slot stays blank, but the loop header still moves on to the next item.
    if (it.weapon == 1) continue;
    const bool selected = item == strip->selected;
    HUD_DrawSpriteInRect(it.icon, Moved(strip->icon, dx), HUD_ColourModulate(selected ? slotColour : kGrey, it.colour));
    for (int32_t c = 0; c < 3; ++c) {
      if (it.mod[c] != 0) {
        const uint32_t base = !selected ? kGrey : (c == strip->column ? slotColour : kWhite);
        HUD_DrawSpriteInRect(it.cellSprite[c], Moved(strip->cell[c], dx), HUD_ColourModulate(base, it.modColour[c]));
        if (selected && c == strip->column) {
          // Price and name have their own places in the layout, so the strip's clip is lifted for
          // them and set again before the remaining cells.
          HUD_ResetClip();
          HudRect p{}, n{};
          HUD_GetElementRect(kPriceElement, &p, 0);
          char buf[128];
          const HudFormatArg args[] = {HudFormatArg::Text(LOCDBAS_GetString(268)), HudFormatArg::Int(it.price[c])};
          HUD_FormatText(buf, sizeof buf, "%s %d", args, 2);
          HUD_DrawText(p.left, p.bottom, buf);
          if (!scrolling)
            if (const WeaponMod* mod = WEAPON_GetMod(uint32_t(it.mod[c]))) {
              HUD_GetElementRect(kNameElement, &n, 0);
              HUD_DrawTextCentered(HUD_RectCenterX(n), n.bottom, LOCDBAS_GetString(mod->nameText));
            }
          HUD_SetClipRect(strip->clip);
        }
      } else {
        const HudRect mk = Moved(strip->mark[c], dx);
        HUD_DrawElement(kMarkElements[c], W3D_DRAW_AT, HUD_RectCenterX(mk), HUD_RectCenterY(mk), kWhite, 1.0f, 1.0f,
                        0.0f, 0);
      }
    }
    const HudRect f = Moved(strip->frame, dx);
    HUD_DrawElement(kFrameElement, W3D_DRAW_AT, HUD_RectCenterX(f), HUD_RectCenterY(f), kWhite, 1.0f, 1.0f, 0.0f, 0);
    HUD_DrawElement(kAfterSlotElement, 0, 0, 0, kWhite, 1.0f, 1.0f, 0.0f, 0);
  }
  HUD_ResetClip();
}
