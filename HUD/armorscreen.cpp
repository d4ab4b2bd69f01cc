/*
 * Drives two menu screens that share one hero preview, one entry and exit routine and one
 * protection bar. Each update reads the pad, changes the state or what the hero wears and then
 * refreshes what the preview remembers; drawing paints from that state. The grid keeps its cursor,
 * scroll and slide in one struct, and a running slide blocks all pad reading until it ends. The
 * set list lives in a menu list over a static buffer, rebuilt on entry, so entry has to run before
 * its update or draw. Exit puts the hero's skin back and gives up the preview's tracks.
 */
#include "HUD/armorscreen.h"

#include <cmath>

#include "CORE/Player/armor.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/player.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/heroSkin.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/animation.h"
#include "ENGINE/controller.h"
#include "ENGINE/light.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/skinned_draw.h"
#include "HUD/gearpreview.h"
#include "HUD/hud.h"
#include "HUD/hud2d.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/textformat.h"
#include "HUD/w3d.h"
#include "SHARED/WAD/loadGde.h"
#include "MOBYS/Wrench/Wrench.h"
#include "SHARED/maths.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

constexpr uint32_t kMenuInput = 0x6B10, kStart = 0x8, kTriangle = 0x1000, kCross = 0x4000;
constexpr uint32_t kUp = 0x10, kDown = 0x40, kLeft = 0x80, kRight = 0x20, kL = 0x100, kR = 0x200;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kBackground = 0xFF100000u, kGrey = 0xFF808080u,
                   kLockedCell = 0x66FFFFFFu, kBoxBack = 0x40602020u, kRowFill = 0x40602020u,
                   kSelectedRowFill = 0xFFB07050u, kBarLeft = 0xFF09A5D0u, kBarRight = 0xFF1C35FFu;
// A slide gains 1/6 per update, so it lasts six updates. The turn is in radians per update while R
// or L is held.
constexpr float kStep = 1.0f / 6.0f, kTurn = 0.1f, kPercentScale = 0.8f, kCursorXScale = 1.05f;
constexpr float kPreviewScale = 7.0f, kDefaultHeight = -0.075f, kSetsHeight = -0.09f;
constexpr float kPi = 3.14159265f;
constexpr uint32_t kArmorSetsFlag = 130;
constexpr int32_t kSetCount = 13;
constexpr int32_t kUnwornIcon = 5, kLockedIcon = 71;

// Rows and cells are runs of consecutive ids, indexed by arithmetic. Row r is 299 + r, and a cell
// is 303 + r * 7 + (piece - 1): row 3, piece 7 gives 330, the last id before kElClip. Renumbering
// one element of a run breaks the lookup.
enum : int32_t {
  // Screen 12.
  kLayoutArmor = 37, kElBar = 295, kElGroupName = 296, kElSetName = 297, kElBack = 298, kElRow0 = 299,
  kElCell0 = 303, kElClip = 331, kElTitle = 332, kElPick = 333, kElCursor = 1170, kElCursorBar = 1171,
  kElFrame = 1173, kElLeftArrow = 1174, kElRightArrow = 1175, kElStrip = 1176,
  // Screen 20.
  kLayoutSets = 38, kElSetCell = 281, kElSetBar = 282, kElWornName = 283, kElSetBack = 285, kElSetBox = 286,
  kElSetCellB = 287, kElSetCellD = 288, kElSetCellC = 289, kElSetSprite = 290, kElSetTitle = 291,
  kElSetList = 292, kElSetPick = 293, kElSetScroll = 294, kElSetsHidden = 1166,
};
// These are switched off while the whole layout is drawn and back on afterwards, because the draw
// code places each of them itself.
constexpr int32_t kHiddenOnScreen12[] = {kElCursor, kElCursorBar, kElStrip, kElLeftArrow, kElRightArrow, kElFrame};
constexpr int32_t kGroupText[4] = {323, 324, 325, 326};

ArmorScreenState s;
ArmorSetsState s_sets;
HeroPreview s_preview;
HudBox s_setBox;
uint8_t s_setStorage[4096];
// The row the cursor was on when the grid opened. The cursor bar takes its x from this row for the
// whole visit, and only its y follows the slide.
int32_t s_entryRow;

HudRect Rect(int32_t element) {
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}

// Eases in and out: 0 gives 0, 0.5 gives 0.5, 1 gives 1, with no slope at either end. At t = 1/3
// it gives about 0.259.
float Smooth(float t) { return 3.0f * t * t - 2.0f * t * t * t; }

// Brings an angle back to between -pi and pi, so a held button can't let it grow without limit:
// 3.2 becomes about -3.08. The angle has to be finite for the loops to end.
float Wrap(float a) {
  while (a > kPi) a -= 2.0f * kPi;
  while (a < -kPi) a += 2.0f * kPi;
  return a;
}

// R turns the preview one way, L the other (R wins).
void TurnPreview(float* angle) {
  // Reads held buttons, not new presses, so the model keeps turning from update to update.
  const uint32_t held = CONTROLLER_GetButtonsWithStick(kMenuInput);
  if (held & kR)
    *angle = Wrap(*angle + kTurn);
  else if (held & kL)
    *angle = Wrap(*angle - kTurn);
}

// True means the state change has been asked for, and the caller must stop handling this update's
// buttons.
bool Leave(uint32_t pressed) {
  if (!(pressed & (kStart | kTriangle))) return false;
  HUD_PlaySound(HUD_CUE_CANCEL);
  HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
  GAME_SetState(GAME_STATE_PLAY, 0);
  return true;
}

Player* Hero() { return &heroObject; }

// Replaces only the low 16 bits and keeps the rest: 0x12345678 with mask 0xFFFF becomes
// 0x1234FFFF. A null moby is skipped.
void SetPartMask(Moby* m, uint16_t mask) {
  if (m) m->drawWord = (m->drawWord & ~0xFFFFu) | mask;
}

// The test is on the saved skin, not on the argument. A hero whose saved skin is 0 needs no load
// either way, and the saved value is not written here, which is how ExitCommon still knows what to
// put back.
void PutSkinOn(int8_t skin) {
  if (GameStateBlock* b = GS_GetBlock(); b && b->heroSkin != 0) {
    HEROSKIN_BeginLoadSinglePlayerSkin(skin, 1);
    HEROSKIN_Finish();
  }
}

// What both armor screens do on entry and exit around the hero model.
void EnterCommon() {
  Wrench_RefreshAll();
  Player* p = Hero();
  // The player's own armor flags go into the draw word so that worn pieces decide which parts
  // show. ExitCommon sets PF_NO_ARMOR_MIRROR again when the player is under free control.
  p->flags &= ~uint32_t(PF_NO_ARMOR_MIRROR);
  SetPartMask(p->heroMoby, p->armorDrawFlags);
  // Skin 0 goes on before the preview is set up, so the preview is built from the hero as he is
  // after the change.
  PutSkinOn(0);
  SCRNARMOR_PreviewInit();
  SCRNARMOR_PreviewRefresh();
}

void ExitCommon() {
  Player* p = Hero();
  if (PLAYER_IsFreeControl(p)) {
    p->flags |= PF_NO_ARMOR_MIRROR;
    // All sixteen part bits go on again, undoing the armor mask from EnterCommon.
    SetPartMask(p->heroMoby, 0xFFFFu);
  }
  if (const GameStateBlock* b = GS_GetBlock(); b && b->heroSkin != 0) PutSkinOn(int8_t(b->heroSkin));
  GEARPREVIEW_ReleaseTracks(s_preview.tracks, 2);
}

// Cuts the fraction off instead of rounding: 0.456 shows as 45.
int32_t Percent(float protection) { return int32_t(protection * 100.0f); }

// The protection bar: a black well with a gradient to the percent and the percent's text on it.
void DrawProtectionBar(int32_t element, int32_t percent) {
  const HudRect bar = Rect(element);
  HUD_FillRect(bar.left, bar.top, bar.right, bar.bottom, kBlack);
  HudRect inset = bar;
  inset.left += 2, inset.top += 2, inset.right -= 2, inset.bottom -= 2;
  // The inset rect serves only to find where the fill ends for this percent; the gradient itself
  // starts at the bar's outer left edge and has its full height.
  const int32_t x = HUD_RectLerpX(inset, float(percent) / 100.0f);
  HUD_DrawGradientRect(bar.left, bar.top, x, bar.bottom, kBarLeft, kBarRight, kBarLeft, kBarRight, 1.0f, 1.0f, 0.0f);
  char text[64];
  const HudFormatArg arg = HudFormatArg::Int(percent);
  HUD_FormatText(text, sizeof text, LOCDBAS_GetString(462), &arg, 1);
  // Black text one pixel right and down, then white over it, makes a shadow that keeps the number
  // readable on both the well and the gradient. White comes last and stays as the text colour.
  HUD_SetTextColor(kBlack);
  HUD_DrawTextScaled(bar.left + 1, bar.bottom - 2, text, kPercentScale, kPercentScale);
  HUD_SetTextColor(kWhite);
  HUD_DrawTextScaled(bar.left, bar.bottom - 3, text, kPercentScale, kPercentScale);
}

void StartRowSlide(int32_t direction) {
  // s.row must already hold the new row. The slide starts from where the cursor is now, so a wrap
  // from row 0 to row 3 travels across the whole grid. The direction only marks the slide as
  // running; the two y values decide the path.
  s.slideStartY = s.cursorY;
  s.slideEndY = float(HUD_RectCenterY(Rect(kElRow0 + s.row)));
  s.rowSlide = direction;
  s.slide = 0.0f;
  HUD_PlaySound(HUD_CUE_NAV);
}

void StartColumnScroll(int32_t direction) {
  // The offset changes at once while the pixels catch up over six updates: from offset 0, a right
  // scroll makes the offset 1 immediately and moves scrollPixels from 0 to 45. The caller checks
  // the bounds first.
  s.scrollStart = s.scrollPixels;
  s.scrollTarget = s.scrollPixels + (direction == ARMOR_SCROLL_LEFT ? -ARMOR_COLUMN_PIXELS : ARMOR_COLUMN_PIXELS);
  s.offset += direction == ARMOR_SCROLL_LEFT ? -1 : 1;
  s.slide = 0.0f;
  s.columnScroll = direction;
}

// A row slide or a column scroll under way: true while one runs.
bool Animate() {
  if (s.rowSlide != ARMOR_IDLE) {
    // s.slide serves both kinds of movement, which works because UpdateGrid, the only place that
    // starts one, is not called while one runs. The last step still returns true, so the pad is
    // read again from the next update.
    s.slide += kStep;
    const float t = s.slide;
    if (t <= 0.0001f)
      s.cursorY = s.slideStartY;
    else if (t >= 0.999f)
      s.cursorY = s.slideEndY;
    else
      s.cursorY = s.slideStartY + (s.slideEndY - s.slideStartY) * Smooth(t);
    if (t >= 1.0f) s.rowSlide = ARMOR_IDLE, s.slide = 0.0f;
    return true;
  }
  if (s.columnScroll != ARMOR_IDLE) {
    // Clamped to 1 so that the test below can look for the end within a small tolerance, whatever
    // rounding the six additions leave.
    s.slide = std::fmin(1.0f, s.slide + kStep);
    const float t = s.slide;
    if (t <= 0.0001f)
      s.scrollPixels = s.scrollStart;
    else if (t >= 0.999f)
      s.scrollPixels = s.scrollTarget;
    else
      s.scrollPixels = s.scrollStart + int32_t(float(s.scrollTarget - s.scrollStart) * Smooth(t));
    if (std::fabs(t - 1.0f) <= 0.00001f) s.columnScroll = ARMOR_IDLE, s.slide = 0.0f;
    return true;
  }
  return false;
}

void UpdateGrid() {
  TurnPreview(&s.angle);
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  if (Leave(pressed)) return;
  // One action per update, tried in the order up, down, left, right, CROSS. Rows wrap around;
  // columns do not.
  if (pressed & kUp) {
    s.row = s.row - 1 < 0 ? ARMOR_GRID_ROWS - 1 : s.row - 1;
    StartRowSlide(ARMOR_SLIDE_UP);
  } else if (pressed & kDown) {
    s.row = s.row + 1 >= ARMOR_GRID_ROWS ? 0 : s.row + 1;
    StartRowSlide(ARMOR_SLIDE_DOWN);
  } else if (pressed & kLeft) {
    // The cursor moves inside the five visible columns first. Only a press against the edge
    // scrolls the grid, and only while pieces remain on that side.
    if (--s.column < 0) {
      s.column = 0;
      if (s.offset > 0) StartColumnScroll(ARMOR_SCROLL_LEFT);
    }
  } else if (pressed & kRight) {
    // The offset stops at 7 - 5 = 2, where column 4 is piece 4 + 2 + 1 = 7, the last one.
    if (++s.column > ARMOR_GRID_COLUMNS - 1) {
      s.column = ARMOR_GRID_COLUMNS - 1;
      if (s.offset < ARMOR_GRID_PIECES - ARMOR_GRID_COLUMNS) StartColumnScroll(ARMOR_SCROLL_RIGHT);
    }
  } else if (pressed & kCross) {
    SCRNARMOR_TogglePiece();
  }
}

void DrawGrid() {
  const HudRect clip = Rect(kElClip);
  HUD_SetClipRect(clip);
  // The strip shifts by the same pixels as the cells, so both scroll as one: at offset 2 it stands
  // at 189 - 90 = 99.
  HUD_DrawElement(kElStrip, W3D_DRAW_AT, 189 - s.scrollPixels, 138, kWhite, 1.0f, 1.0f, 0.0f, 0.0f);
  // Once an arrow is on it stays on for the rest of the grid.
  bool left = false, right = false;
  for (int32_t r = 0; r < ARMOR_GRID_ROWS; ++r) {
    // Two numberings meet here: worn and unlocked pieces are looked up by slot, icons and elements
    // by grid row.
    const int32_t slot = ARMOR_MapSlot(r);
    const int32_t worn = ARMOR_GetWornSet(slot);
    for (int32_t piece = 1; piece <= ARMOR_GRID_PIECES; ++piece) {
      // All seven cells of a row are drawn, and the clip rect cuts off those outside the window. A
      // partly scrolled cell therefore shows in part.
      HudRect cell = Rect(kElCell0 + r * ARMOR_GRID_PIECES + (piece - 1));
      cell.left -= s.scrollPixels, cell.right -= s.scrollPixels;
      const bool unlocked = ARMOR_IsUnlocked(piece, slot);
      if (unlocked)
        HUD_DrawSpriteInRect(piece == worn ? ARMOR_GetPieceIcon(piece, r) : kUnwornIcon, cell, ARMOR_GetSetColour(piece));
      else
        HUD_DrawSpriteInRect(kLockedIcon, cell, kGrey);
      bool turnedLeft = false;
      // An arrow means an unlocked piece reaches past that side of the window; locked ones don't
      // count. The cell that turns the left arrow on is not also tested for the right.
      if (unlocked && !left && cell.left < clip.left) left = turnedLeft = true;
      if (unlocked && !turnedLeft && !right && cell.right > clip.right) right = true;
      if (left || right) {
        // The arrows are drawn with the clip off, at the height of this cell's row, and the clip
        // must be back before the next cell.
        HUD_ResetClip();
        if (left) HUD_DrawElement(kElLeftArrow, W3D_DRAW_AT, 27, HUD_RectCenterY(cell), kWhite, 1.0f, 1.0f, 0.0f, 0.0f);
        if (right)
          HUD_DrawElement(kElRightArrow, W3D_DRAW_AT, 265, HUD_RectCenterY(cell), kWhite, 1.0f, 1.0f, 0.0f, 0.0f);
        HUD_SetClipRect(clip);
      }
    }
  }
  HUD_ResetClip();
}

void DrawTexts(int32_t title, int32_t titleAt, int32_t pick, int32_t pickAt, int32_t backAt) {
  // Parameters ending in At are elements that give the place; title and pick are string ids. The
  // title is centred, the pick text starts at its left edge and the back text ends at its right
  // edge.
  const HudRect t = Rect(titleAt), p = Rect(pickAt), b = Rect(backAt);
  HUD_SetTextColor(kWhite);
  HUD_DrawTextCentered(HUD_RectCenterX(t), t.bottom, LOCDBAS_GetString(title));
  HUD_DrawText(p.left, p.bottom, LOCDBAS_GetString(pick));
  HUD_DrawTextRight(b.right, b.bottom, LOCDBAS_GetString(232));
}

void DrawCentred(int32_t element, const char* text) {
  const HudRect r = Rect(element);
  HUD_DrawTextCentered(HUD_RectCenterX(r), HUD_RectCenterY(r), text);
}

ArmorSetsState& Sets() { return s_sets; }

}  // namespace

const ArmorScreenState& SCRNARMOR_State() { return s; }
ArmorSetsState& SCRNARMORSETS_State() { return s_sets; }
const HeroPreview& SCRNARMOR_Preview() { return s_preview; }

void SCRNARMOR_ModuleReset() {
  // The tracks have to go before the preview's other fields are cleared.
  GEARPREVIEW_ReleaseTracks(s_preview.tracks, 2);
  s = ArmorScreenState{};
  s.column = 3;
  // ARMOR_IDLE is 2, while 0 is ARMOR_SLIDE_UP, so a merely zeroed state would count as a slide
  // under way.
  s.rowSlide = s.columnScroll = ARMOR_IDLE;
  s_sets.shownItem = -1;
  s_sets.protection = 0;
  s_sets.angle = 0.0f;
  s_preview.moby = nullptr;
  s_preview.form = nullptr;
  s_preview.uid = 0;
  s_preview.formByte = 0;
  s_preview.animated = 0;
}

namespace {
// Runs the reset during static initialisation. It is declared below the state objects, so within
// this file they are initialised before it.
struct ModuleStart {
  ModuleStart() { SCRNARMOR_ModuleReset(); }
} s_moduleStart;
}  // namespace

// ---- The hero preview ----

void SCRNARMOR_PreviewInit() { GEARPREVIEW_HeroInit(&s_preview, GEARPREVIEW_HeroMoby(Hero())); }

void SCRNARMOR_PreviewRefresh() {
  // With no moby both values become 0, which SCRNARMOR_DrawPreview takes as nothing to draw.
  s_preview.uid = s_preview.moby ? s_preview.moby->uid : 0;
  s_preview.formByte = s_preview.moby ? s_preview.moby->form : 0;
}

void SCRNARMOR_DrawPreview(float angle, float height) {
  HeroPreview& v = s_preview;
  if (!v.form || (v.uid == 0 && v.formByte == 0)) return;
  // The low half of the draw word is the same part mask that SetPartMask writes.
  const uint16_t mask = v.moby ? uint16_t(v.moby->drawWord & 0xFFFFu) : 0;
  GEARPREVIEW_DrawHero(&v, Hero(), {angle, {0.18f, height == 0.0f ? kDefaultHeight : height, -0.1f}, kPreviewScale,
                                    mask, true});
}

// ---- Screen 12: the armor grid ----

void SCRNARMOR_TogglePiece() {
  const int32_t slot = ARMOR_MapSlot(s.row);
  const int32_t worn = ARMOR_GetWornSet(slot);
  // Pieces count from 1, because 0 stands for nothing worn: column 3 at offset 0 is piece 4.
  const int32_t piece = s.column + s.offset + 1;
  PLAYER_SetArmorDrawFlags(Hero(), slot, worn == 0);
  // Choosing the piece already worn equips 0, which takes it off. A refused equip only changes the
  // sound.
  const bool ok = ARMOR_Equip(worn == piece ? 0 : piece, slot, false, true);
  HUD_PlaySound(ok ? HUD_CUE_TOGGLE : HUD_CUE_WRONG);
  SCRNARMOR_PreviewRefresh();
}

void SCRNARMOR_Enter() {
  // Only the scroll goes back to the start. Row and column are kept from the last visit, so the
  // cursor's y is worked out again below from the kept row.
  s.offset = 0;
  s.scrollPixels = s.scrollStart = s.scrollTarget = 0;
  s.rowSlide = s.columnScroll = ARMOR_IDLE;
  s.slide = 0.0f;
  s.angle = 0.0f;
  EnterCommon();
  s.cursorY = float(HUD_RectCenterY(Rect(kElRow0 + s.row)));
  s_entryRow = s.row;
  s.protection = Percent(ARMOR_GetTotalProtection());
}

void SCRNARMOR_Exit() { ExitCommon(); }

void SCRNARMOR_Update() {
  // While a slide runs, neither buttons nor R and L are read, but the percent and the preview are
  // still brought up to date.
  if (!Animate()) UpdateGrid();
  s.protection = Percent(ARMOR_GetTotalProtection());
  SCRNARMOR_PreviewRefresh();
}

void SCRNARMOR_Draw() {
  HUD_FillRect(0, 0, 480, 272, kBackground);
  HUD_SetTextColor(kWhite);
  for (int32_t e : kHiddenOnScreen12) HUD_SetElementVisible(e, 0);
  HUD_DrawLayoutScreen(kLayoutArmor, kWhite, 0.0f);
  for (int32_t e : kHiddenOnScreen12) HUD_SetElementVisible(e, 1);
  DrawTexts(223, kElTitle, 322, kElPick, kElBack);
  const int32_t y = int32_t(s.cursorY);
  // The cursor uses the unscrolled cell of its column and leaves the offset out, so it stays put
  // in the window while the grid moves under it.
  HUD_DrawElement(kElCursor, W3D_DRAW_AT, HUD_RectCenterX(Rect(kElCell0 + s.row * ARMOR_GRID_PIECES + s.column)), y,
                  kWhite, 1.0f, 1.0f, 0.0f, 0.0f);
  HUD_DrawElement(kElCursorBar, W3D_DRAW_AT, HUD_RectCenterX(Rect(kElRow0 + s_entryRow)) - 9, y, kWhite, kCursorXScale,
                  1.0f, 0.0f, 0.0f);
  DrawGrid();
  DrawCentred(kElGroupName, LOCDBAS_GetString(kGroupText[s.row & 3]));
  const int32_t piece = s.column + s.offset + 1;
  // A locked piece leaves the name blank.
  if (ARMOR_IsUnlocked(piece, ARMOR_MapSlot(s.row))) DrawCentred(kElSetName, LOCDBAS_GetString(ARMOR_GetSetNameId(piece)));
  DrawProtectionBar(kElBar, s.protection);
  HUD_DrawElement(kElFrame, 0, 0, 0, kWhite, 1.0f, 1.0f, 0.0f, 0.0f);
  SCRNARMOR_DrawPreview(s.angle, 0.0f);
}

// ---- Screen 20: the armor-set list ----

void SCRNARMOR_EquipSet(const ArmorSet* c) {
  // A null set changes nothing and plays nothing. The numbers passed below are equipment slots,
  // not grid rows.
  if (!c) return;
  ARMOR_Equip(c->torso, 0, false, true);
  ARMOR_Equip(c->hands, 3, false, true);
  ARMOR_Equip(c->feet, 5, false, true);
  ARMOR_Equip(c->helmet, 1, false, true);
  HUD_PlaySound(HUD_CUE_CONFIRM);
}

void SCRNARMOR_BuildSetList() {
  MenuList* list = &Sets().list;
  MENULIST_Init(list, s_setStorage, sizeof s_setStorage);
  const HudRect area = Rect(kElSetList);
  MENULIST_SetRect(list, int16_t(area.left), int16_t(area.top), int16_t(area.right), int16_t(area.bottom));
  MENULIST_SetDefaultRects(list, kElSetCell, kElSetSprite);
  MENULIST_SetColours(list, kRowFill, kSelectedRowFill);
  MENULIST_SetScrollBarRect(list, Rect(kElSetScroll), MENULIST_BAR_ALWAYS, 1, 1);
  MENULIST_SetDefaultFlags(list, 1, 1);
  // Only the first cell of a row has a text rect; all four have their own sprite rect. The order
  // is helmet, torso, hands, feet, and hands take element 289 while feet take 288.
  constexpr int32_t kCellRects[4] = {kElSetCell, -1, -1, -1};
  constexpr int32_t kSpriteRects[4] = {kElSetSprite, kElSetCellB, kElSetCellC, kElSetCellD};
  bool locked[kSetCount + 1] = {};
  for (int32_t id = 1; id <= kSetCount; ++id) {
    // Set id is bit id - 1 of the flag, so set 11 is bit 10. Without a game state block every set
    // counts as locked.
    const bool open = GS_GetBlock() && GS_GetFlagBit16(kArmorSetsFlag, uint32_t(id - 1)) != 0;
    const ArmorSet* c = open ? ARMOR_GetSet(id) : nullptr;
    const ArmorSetInfo* info = open ? ARMOR_GetSetInfo(id) : nullptr;
    if (c && info) {
      // The id is stored three times because the readers use separate values: the first for
      // equipping and protection, the second for the description, the third for armorCombo.
      MENULIST_BeginItem(list, id, id, id, 0);
      const int32_t groups[4] = {c->helmet, c->torso, c->hands, c->feet};
      for (int32_t g = 0; g < 4; ++g)
        MENULIST_AddCell(list, info->nameText, 0, ARMOR_GetPieceIcon(groups[g], g), kCellRects[g], kSpriteRects[g], 0,
                         int32_t(ARMOR_GetSetColour(groups[g])));
    } else {
      locked[id] = true;
      // A locked set still takes a row, which keeps row = id - 1 true for the whole list. Its zero
      // values are what make CROSS do nothing there.
      MENULIST_BeginItem(list, 0, 0, 0, 0);
      for (int32_t g = 0; g < 4; ++g)
        MENULIST_AddCell(list, 481, 0, kLockedIcon, kCellRects[g], kSpriteRects[g], 0, int32_t(kLockedCell));
    }
    MENULIST_EndItem(list);
  }
  MENULIST_Finish(list);
  for (int32_t id = 1; id <= kSetCount; ++id)
    if (locked[id])
      for (uint32_t cell = 0; cell < 4; ++cell)
        MENULIST_SetCellColours(list, uint32_t(id - 1), cell, kGrey, kGrey, kGrey);
  list->flags |= MENULIST_SELECTED_ROW_FILL;
  // Starts on the worn set, so set 11 selects row 10. No set, an id out of range or a locked one
  // falls back to the first row.
  const int32_t worn = Hero()->armorCombo;
  MENULIST_Select(list, worn >= 1 && worn <= kSetCount && !locked[worn] ? uint32_t(worn - 1) : 0);
}

void SCRNARMORSETS_Enter() {
  s_sets.angle = 0.0f;
  // No row has index -1, so the first draw restarts the description's scroll.
  s_sets.shownItem = -1;
  EnterCommon();
  SCRNARMOR_BuildSetList();
  const HudRect r = Rect(kElSetBox);
  HUD_InitBox(&s_setBox, HUD_RectCenterX(r), HUD_RectCenterY(r), HUD_RectWidth(r), HUD_RectHeight(r), kBoxBack);
  s_setBox.flags |= HUD_BOX_SCROLL_AUTO | HUD_BOX_NO_BACK;
  s_setBox.startHalfway = 0;
}

void SCRNARMORSETS_Exit() { ExitCommon(); }

void SCRNARMORSETS_Update() {
  TurnPreview(&s_sets.angle);
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  if (Leave(pressed)) return;
  MenuList* list = &s_sets.list;
  // CROSS takes the whole update: a direction pressed together with it does not move the list.
  if (!(pressed & kCross)) {
    MENULIST_HandleInput(list, pressed);
  } else if (const MenuListItem* it = MENULIST_Selected(list); it && it->values[0]) {
    SCRNARMOR_EquipSet(ARMOR_GetSet(it->values[0]));
    // Written after the pieces are equipped, so whatever equipping them did to armorCombo, the
    // chosen set is what remains.
    if (it->values[2] != 0) Hero()->armorCombo = it->values[2];
  }
  SCRNARMOR_PreviewRefresh();
}

void SCRNARMORSETS_Draw() {
  HUD_FillRect(0, 0, 480, 272, kBackground);
  HUD_SetTextColor(kWhite);
  HUD_SetElementVisible(kElSetsHidden, 0);
  HUD_DrawLayoutScreen(kLayoutSets, kWhite, 0.0f);
  HUD_SetElementVisible(kElSetsHidden, 1);
  DrawTexts(479, kElSetTitle, 480, kElSetPick, kElSetBack);
  const int32_t worn = Hero()->armorCombo;
  if (worn >= 1 && worn <= kSetCount && GS_GetBlock() && GS_GetFlagBit16(kArmorSetsFlag, uint32_t(worn - 1)))
    if (const ArmorSetInfo* info = ARMOR_GetSetInfo(worn)) DrawCentred(kElWornName, LOCDBAS_GetString(info->nameText));
  MenuList* list = &s_sets.list;
  if (const MenuListItem* it = MENULIST_Selected(list)) {
    if (const ArmorSetInfo* info = it->values[1] ? ARMOR_GetSetInfo(it->values[1]) : nullptr) {
      s_setBox.text = LOCDBAS_GetString(info->descriptionText);
      // The scroll restarts only when the selection changes; restarting on each draw would hold
      // the text at its beginning.
      if (list->selected != s_sets.shownItem) {
        HUD_BoxRestartScroll(&s_setBox);
        s_sets.shownItem = list->selected;
      }
      HUD_DrawTextBox(&s_setBox);
    }
    // The bar shows the highlighted set, not the worn one. On a locked row it keeps the last value
    // it had.
    if (it->values[0]) s_sets.protection = Percent(ARMOR_GetComboProtection(it->values[0]));
  }
  // Colour codes are off only while the list draws and must come back on for the text drawn after
  // it.
  HUD_EnableColorCodes(false);
  MENULIST_Draw(list);
  HUD_EnableColorCodes(true);
  DrawProtectionBar(kElSetBar, s_sets.protection);
  HUD_DrawElement(kElFrame, 0, 0, 0, kWhite, 1.0f, 1.0f, 0.0f, 0.0f);
  SCRNARMOR_DrawPreview(s_sets.angle, kSetsHeight);
}
