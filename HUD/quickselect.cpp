/*
 * Runs the ring of quick slots that opens while TRIANGLE is held, and the set-up screen that puts
 * weapons into its eight slots. Each QUICKSELECT_Update turns the button into a request, moves the
 * selection and then applies the request, and QUICKSELECT_Draw shows the ring only in the open
 * state that results. Page, timing and state are shared in s_qs, while each page record keeps its
 * own selection. QUICKSELECT_BindSlots has to run before page 0 can offer a weapon. The set-up
 * screen edits a copy, taken by QUICKSELECT_SetupEnter and written back by QUICKSELECT_SetupExit.
 */
#include "HUD/quickselect.h"

#include <cmath>
#include <cstdio>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/cheat.h"
#include "CORE/game_main.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/controller.h"
#include "HUD/fade.h"
#include "HUD/saverequest.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/panels.h"
#include "HUD/screen.h"
#include "HUD/w3d.h"
#include "HUD/weaponsscreen.h"

namespace {

constexpr uint32_t TRIANGLE = 0x1000, DPAD = 0xF0, UP = 0x10, RIGHT = 0x20, DOWN = 0x40, LEFT = 0x80;
constexpr uint32_t kMenuInput = 0x6B10, kStart = 0x8, kCross = 0x4000, kL = 0x100, kR = 0x200;
constexpr int32_t kRingElement = 1073;
// Compared with the squared distance, which saves a square root. A deflection of exactly 96
// already counts.
constexpr int32_t kDeadZoneSquared = 96 * 96;

int32_t s_fixedSlots[3][8];
// Page 0 has no slots until QUICKSELECT_BindSlots; until then it reads as eight empty ones.
QuickSelectPage s_pages[4] = {
    {8, 8, 3, nullptr, -1, 709, 1065, 82},
    {4, 4, 6, s_fixedSlots[0], -1, 709, 1065, 82},
    {4, 4, 6, s_fixedSlots[1], -1, 709, 1065, 82},
    {8, 8, 3, s_fixedSlots[2], -1, 709, 1065, 82},
};
// Indexed by page - 1 and slot, for pages 1 and 2 only. The four slots run right, up, left, down,
// as QUICKSELECT_NavigateDpad numbers them; kPageTexts has the same order.
constexpr int32_t kPageSprites[2][4] = {{57, 55, 54, 50}, {53, 56, 52, 51}};
constexpr int32_t kPageTexts[2][4] = {{283, 282, 285, 284}, {289, 288, 287, 286}};

struct State {
  int32_t page = 0;
  int32_t pageCountdown = 0;
  QuickSelectPage* record = &s_pages[0];
  // A request lives for one update: Open makes it, ApplyRequest acts on it and clears it.
  int32_t state = QUICKSELECT_IDLE, lastState = QUICKSELECT_IDLE, requested = 0;
  uint8_t openDelay = 0;
  // Updates the button must still be held before the ring opens. At 4 the ring opens in the fourth
  // held update.
  int32_t hold = 4;
  int32_t pressTime = 0, releaseTime = 0;
  bool tapTracking = false;
  bool active = false;
  // While set, the stick is ignored, so that a stick already pushed over when the ring opens does
  // not choose at once.
  bool settling = false;
  int32_t settleCounter = 0;
  bool overlay = false;
  int32_t pageFrames = 0;
};
State s_qs;

// The set-up screen.
constexpr int32_t kGrid[3][6] = {{2, 4, 3, 16, 17, 18}, {5, 10, 6, 8, 7, 11}, {12, 9, 13, 15, 19, 0}};
// Working copy of the slots, with the cursor positions and the screen to return to.
QuickSelectSetup s_setup;
HudRamp s_setupRamps[2];

bool InMenu() { return GAME_IsState(GAME_STATE_MENU); }
// Gives 0, no weapon, for a page without slots and for a slot out of range, so the selection -1
// may be passed in.
int32_t SlotWeapon(const QuickSelectPage* p, int32_t slot) {
  return p->slots && slot >= 0 && slot < p->slotCount ? p->slots[slot] : 0;
}
// A page with four slots uses every second highlight element: offsets 0, 2, 4 and 6 instead of 0
// to 7.
int32_t HighlightStep(int32_t page) { return page == 1 || page == 2 ? 2 : 1; }

// The weapon under the selection on page 0, or 0.
int32_t ChosenWeapon() { return s_qs.page == 0 ? SlotWeapon(s_qs.record, s_qs.record->selected) : 0; }

void Point(PadState* pad, uint32_t edges) {
  QuickSelectPage* p = s_qs.record;
  if (s_qs.settling && pad) {
    // The wait ends when its count runs out, when stickX lies between 33 and 223, or when the
    // D-pad is used. From 5, five updates count down and the sixth reads the stick again.
    if (s_qs.settleCounter <= 0 || (pad->stickX >= 33 && pad->stickX <= 223) || (pad->buttons & DPAD))
      s_qs.settling = false;
    else
      s_qs.settleCounter--;
  }
  if (!pad) return;
  const int32_t before = p->selected;
  // While a direction is held the D-pad has precedence over the stick, but the selection moves
  // only on a new press.
  if (pad->buttons & DPAD) {
    p->selected = QUICKSELECT_NavigateDpad(p->selected, edges);
  } else if (!s_qs.settling) {
    const int32_t slot = QUICKSELECT_StickSlot(pad->stickX, pad->stickY, p->sectors);
    // Inside the dead zone the slot is -1 and the selection stays, so letting the stick spring
    // back does not lose the choice.
    if (slot >= 0) p->selected = slot;
  }
  if (p->selected != before) HUD_PlaySound(HUD_CUE_NAV);
}

void Open(PadState* pad, uint32_t edges) {
  // A null pad counts as a release, so an opening delay set while the ring is open closes it.
  const bool held = pad && s_qs.page != -1 && (pad->buttons & TRIANGLE) && CHEAT_AllowsWeaponSelect();
  if (held) {
    s_qs.tapTracking = true;
    const int32_t was = s_qs.hold;
    if (s_qs.hold > 0) s_qs.hold--;
    // Once the ring is open its press time stays set back, so that the release, however long
    // the ring was held, is never taken for a tap.
    if (!s_qs.active) s_qs.pressTime = int32_t(GAME_FrameCounter);
    // The count reaches 0 from 1 only once in a hold, which keeps a long press from opening the
    // ring again.
    if (s_qs.hold == 0 && was == 1) {
      s_qs.active = true;
      s_qs.requested = QUICKSELECT_OPEN;
      // This matters one update after the release: the state is then closed and tapTracking still
      // set, but the difference is more than 14 and the tap test fails.
      s_qs.pressTime -= 14;  // so that the release never counts as a tap
      if (!InMenu()) {
        // Either the ring becomes a screen of its own or it is drawn over the running game.
        // Without a block it is always the overlay.
        if (GS_GetBlock() && (GS_GetBlock()->option13 != 0 || s_qs.page == 2)) {
          SCREEN_Open(1, 0);
        } else {
          CONTROLLER_SetEnabledMask(0x80);
          s_qs.overlay = true;
        }
      }
      CHEAT_ClearSlotTable();
    }
  } else {
    s_qs.releaseTime = int32_t(GAME_FrameCounter);
    if ((s_qs.state == QUICKSELECT_IDLE || s_qs.state == QUICKSELECT_CLOSED) && s_qs.tapTracking) {
      s_qs.tapTracking = false;
      // The press time follows the frame counter while the button is held, so after a short press
      // the difference is normally 1, and the previous weapon is asked for.
      if (s_qs.releaseTime - s_qs.pressTime < 4) WEAPON_RequestPrevious(PLAYER_GetHero());
      s_qs.pressTime = s_qs.releaseTime;
    }
    // Set on every update without the button, so the hold must be unbroken to open the ring.
    s_qs.hold = 4;
    if (s_qs.active) {
      s_qs.active = false;
      // Handed over before the change to play below. ApplyRequest makes no switch in a menu, so
      // there this is the only way the choice is passed on.
      if (const int32_t w = ChosenWeapon()) SCREEN_SetWeaponOnLeave(w);
      s_qs.requested = QUICKSELECT_CLOSE;
      HUD_ShowPanels();
      CONTROLLER_SetEnabledMask(2);
      s_qs.overlay = false;
      if (!GAME_IsState(GAME_STATE_PLAY)) GAME_SetState(GAME_STATE_PLAY, 0);
    }
  }
  // Also runs in the update that opens the ring; ApplyRequest clears that first selection again.
  if (s_qs.active) Point(pad, edges);
}

void ApplyRequest() {
  // The state is changed here and nowhere else in the update. Opening starts without a selection,
  // so releasing at once changes no weapon.
  if (s_qs.requested == QUICKSELECT_OPEN && s_qs.state != QUICKSELECT_OPEN) {
    s_qs.settling = true;
    s_qs.record->selected = -1;
    s_qs.settleCounter = 5;
    s_qs.pageFrames = 0;
    SCREEN_PulseSet(24, 1.1f, 1.0f);
    HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
    s_qs.state = QUICKSELECT_OPEN;
  } else if (s_qs.requested == QUICKSELECT_CLOSE) {
    if (!InMenu()) {
      if (const int32_t w = ChosenWeapon()) {
        SCREEN_SetWeaponOnLeave(w);
        WEAPON_RequestSwitch(PLAYER_GetHero(), w);
      }
    }
    s_qs.state = QUICKSELECT_CLOSED;
  }
  s_qs.lastState = s_qs.state;
  s_qs.requested = 0;
}

HudRect Rect(int32_t element) {
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}
// Each side moves out by the whole growth. A width of 40 at 1.1 grows by 4, so the left edge goes
// 4 to the left and the right edge 4 to the right.
void Grow(HudRect& r, float pulse) {
  const int32_t gx = int32_t(float(HUD_RectWidth(r)) * pulse) - HUD_RectWidth(r);
  const int32_t gy = int32_t(float(HUD_RectHeight(r)) * pulse) - HUD_RectHeight(r);
  r.left -= gx, r.right += gx, r.top -= gy, r.bottom += gy;
}
void Number(int32_t value, int32_t x, int32_t y) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  HUD_DrawTextCentered(x, y, text);
}

void DrawSlot(const QuickSelectPage* p, int32_t g, bool selected, float pulse) {
  HudRect r = Rect(81 + p->elementStride * g);
  if (selected) Grow(r, pulse);
  if (s_qs.page == 1 || s_qs.page == 2) {
    HUD_DrawSpriteInRect(kPageSprites[s_qs.page - 1][g], r, 0xFFFFFFFFu);
    return;
  }
  const int32_t w = SlotWeapon(p, g);
  const WeaponLevel* level = w ? WEAPON_GetLevelInfo(uint32_t(w), -1) : nullptr;
  // An empty slot, or a weapon without level data, becomes a plain grey field without a gauge.
  if (!level) {
    HUD_FillRect(r.left, r.top, r.right, r.bottom, 0x80404040u);
    return;
  }
  HUD_DrawSpriteInRect(level->icon, r, 0xFFFFFFFFu);
  if (!WEAPON_GetLevelledInfo(uint32_t(w), -1)) return;
  HudRect gauge = Rect(p->gaugeElement + 3 * g);
  if (selected) Grow(gauge, pulse);
  if (WEAPON_CanLevelUp(w, -1)) {
    HUD_FillRect(gauge.left, gauge.top, gauge.right, gauge.bottom, 0xFF000000u);
    // The right edge is inclusive. A width of 20 half filled ends at left + 9; a fraction of 0
    // ends at left - 1, and the test below then draws nothing.
    const int32_t right = gauge.left + int32_t(float(HUD_RectWidth(gauge)) * WEAPON_GetExperienceFraction(w, -1)) - 1;
    if (right >= gauge.left)
      HUD_DrawGradientRect(gauge.left, gauge.top, right, gauge.bottom, 0xFF09A5D0u, 0xFF1C35FFu, 0xFF09A5D0u,
                           0xFF1C35FFu, 1.0f, 1.0f, 0);
  } else {
    HUD_FillRect(gauge.left, gauge.top, gauge.right, gauge.bottom, 0xFF60FFFFu);
  }
  HUD_DrawElement(717 + g, 0, 0, 0, 0xFFFFFFFFu, 1.0f, 1.0f, 0, 0);
}

// The selection must not be negative: it indexes kPageTexts directly on pages 1 and 2.
// QUICKSELECT_Draw checks that first.
void DrawName(const QuickSelectPage* p) {
  const int32_t g = p->selected;
  const char* name = nullptr;
  char text[64];
  uint32_t colour = 0xFFFFFFFFu;
  if (s_qs.page == 1 || s_qs.page == 2) {
    name = LOCDBAS_GetString(kPageTexts[s_qs.page - 1][g]);
  } else if (const int32_t w = SlotWeapon(p, g)) {
    name = QUICKSELECT_SlotName(text, sizeof text, w);
    if (WEAPON_IsLevelAbove3(uint32_t(w), -1)) colour = 0xFFFFFF89u;
  }
  if (!name) return;
  const HudRect r = Rect(79);
  // The tinted name is drawn with colour codes off. The former setting is kept and put back, and
  // the text colour returns to white, so later texts are not affected.
  const bool codes = HUD_ColorCodesEnabled();
  if (colour != 0xFFFFFFFFu) HUD_EnableColorCodes(false);
  HUD_SetTextColor(colour);
  const float scale = HUD_GetTextWidth(name) >= HUD_RectWidth(r) - 2 ? 0.8f : 1.0f;
  HUD_DrawTextScaledCentered(HUD_RectCenterX(r), r.bottom, name, scale, scale);
  HUD_EnableColorCodes(codes);
  HUD_SetTextColor(0xFFFFFFFFu);
}

HudRamp SetupRamp() {
  HudRamp r{};
  r.colourA = 0xFF09A5D0u, r.colourB = 0xFFFFFFFFu;
  r.maximum = 1.0f, r.riseStep = 0.2f, r.fallStep = 0.05f, r.rising = 1;
  return r;
}

}  // namespace

void QUICKSELECT_Update(PadState* pad, uint32_t edges) {
  if (GAME_IsState(GAME_STATE_RESTART_LEVEL) || s_qs.page == -1) return;
  if (s_qs.openDelay > 0) {
    s_qs.openDelay--;
    // The update goes on without input instead of stopping, so an open ring can still close and
    // the page countdown keeps running.
    pad = nullptr, edges = 0;
  }
  if (!InMenu()) {
    // Outside menus another page lasts only as long as it is set again. QUICKSELECT_SetPage gives
    // it 2, the next update leaves 1, and the one after that returns to page 0.
    if (s_qs.pageCountdown > 0) s_qs.pageCountdown--;
    if (s_qs.pageCountdown == 0 && s_qs.page != 0) QUICKSELECT_SetPage(0), s_qs.pageCountdown = 0;
  }
  if (!s_qs.record) return;
  Open(pad, edges);
  // Stands after Open, so the darkening starts in the same update as the overlay.
  if (s_qs.overlay) {
    FADE_Start(0x80000000u, 32, 32, 3, 0);
    FADE_Update();
  }
  ApplyRequest();
  if (s_qs.state == QUICKSELECT_OPEN) SCREEN_PulseTick();
  // On page 2 the selection is dropped on every 61st update; opening the ring starts the count
  // anew.
  if (s_qs.page == 2 && ++s_qs.pageFrames > 60) {
    s_qs.record->selected = -1;
    s_qs.pageFrames = 0;
  }
}

void QUICKSELECT_Draw() {
  const QuickSelectPage* p = s_qs.record;
  if (!p || s_qs.state != QUICKSELECT_OPEN) return;
  // Drawn before everything else, so the darkening lies under the ring.
  if (s_qs.overlay) FADE_Draw();
  HUD_DrawElement(kRingElement, 0, 0, 0, 0xFFFFFFFFu, 1.0f, 1.0f, 0, 0);
  const int32_t m = HighlightStep(s_qs.page);
  const float pulse = SCREEN_PulseScale();
  for (int32_t g = 0; g < p->slotCount; ++g) {
    const bool selected = g == p->selected;
    const float s = selected ? pulse : 1.0f;
    const uint32_t mode = selected ? uint32_t(W3D_DRAW_NO_MODULATE) : 0u;
    HUD_DrawElement(p->highlightA + m * g, mode, 0, 0, 0xFFFFFFFFu, s, s, 0, 0);
    HUD_DrawElement(p->highlightB + m * g, mode, 0, 0, 0xFFFFFFFFu, s, s, 0, 0);
  }
  if (p->selected >= 0 && s_qs.page <= 2) {
    const int32_t w = SlotWeapon(p, p->selected);
    const WeaponInfo* info = w ? WEAPON_GetInfo(uint32_t(w), -1) : nullptr;
    const WeaponLevel* level = w ? WEAPON_GetLevelInfo(uint32_t(w), -1) : nullptr;
    if (info && level) {
      const HudRect a = Rect(77), b = Rect(78);
      Number(info->ammo, HUD_RectCenterX(a), a.bottom);
      Number(level->maxAmmo, HUD_RectCenterX(b), HUD_RectCenterY(b));
    }
  }
  // After the highlights, so that icons cover them; the name comes last.
  for (int32_t g = 0; g < p->slotCount; ++g) DrawSlot(p, g, g == p->selected, pulse);
  if (p->selected >= 0) DrawName(p);
}

// Numbers above 3 are ignored. A negative one leaves the record as it was, and -1 makes
// QUICKSELECT_Update do nothing until a page is set again.
void QUICKSELECT_SetPage(int32_t page) {
  if (page > 3) return;
  s_qs.page = page;
  if (page < 0) return;
  s_qs.record = &s_pages[page];
  s_qs.pageCountdown = 2;
}
int32_t QUICKSELECT_Page() { return s_qs.page; }
QuickSelectPage* QUICKSELECT_CurrentPage() { return s_qs.record; }
// Page 0 reads the array in place, so what the set-up screen writes back shows without another
// binding. Without a block the page has no slots.
void QUICKSELECT_BindSlots() { s_pages[0].slots = GS_GetBlock() ? GS_GetQuickSelect() : nullptr; }
void QUICKSELECT_Enter() { CONTROLLER_SetEnabledMask(0x80); }
void QUICKSELECT_Exit() {
  s_qs.hold = 4;
  HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
  CONTROLLER_SetEnabledMask(2);
}
void QUICKSELECT_SetSetupReturn(int32_t screen) { s_setup.returnScreen = screen; }
int32_t QUICKSELECT_State() { return s_qs.state; }
bool QUICKSELECT_Overlay() { return s_qs.overlay; }
// Kept in 8 bits: 255 is the longest delay, and 256 would become 0.
void HUD_SetQuickSelectDelay(int32_t frames) { s_qs.openDelay = uint8_t(frames); }
int32_t QUICKSELECT_Delay() { return s_qs.openDelay; }
bool HUD_FaderHidden() { return s_qs.overlay && s_qs.state == QUICKSELECT_OPEN; }

int32_t QUICKSELECT_NavigateDpad(int32_t selected, uint32_t edges) {
  if (!(edges & DPAD)) return selected;
  const int32_t slots = s_qs.record ? s_qs.record->slotCount : 8;
  if (selected >= slots) return -1;
  // With several new presses the first of right, up, left, down counts.
  const int32_t dir = edges & RIGHT ? 0 : edges & UP ? 1 : edges & LEFT ? 2 : 3;
  if (slots == 4) return dir;
  // Rows are the selected slot, columns right, up, left, down. Slots run anticlockwise from the
  // right, so up from slot 1 gives 2 and down from slot 0 gives 7. The ninth row is for no
  // selection: 0, 2, 4 or 6.
  static constexpr int8_t kTable[9][4] = {{0, 1, 4, 7}, {0, 2, 2, 0}, {1, 2, 3, 6}, {2, 2, 4, 4}, {0, 3, 4, 5},
                                          {6, 4, 4, 6}, {7, 2, 5, 6}, {0, 0, 6, 6}, {0, 2, 4, 6}};
  return kTable[selected < 0 ? 8 : selected][dir];
}

int32_t QUICKSELECT_StickSlot(uint8_t x, uint8_t y, int32_t sectors) {
  // The stick's y grows downwards; turning it round makes the angle run anticlockwise from the
  // right.
  const int32_t dx = int32_t(x) - 128, dy = 128 - int32_t(y);
  if (dx * dx + dy * dy < kDeadZoneSquared || sectors <= 0) return -1;
  // A tiny value in place of 0 avoids the division by zero and still gives a quarter turn up or
  // down.
  const float fx = dx == 0 ? 0.000001f : float(dx);
  float a = std::atan(float(dy) / fx);
  if (fx < 0) a += 3.14159265f;
  else if (a < 0) a += 6.2831853f;
  // Rounding centres each sector on its direction. Straight up with 8 sectors gives 1.571 / 0.785
  // = 2. At 350 degrees the result is 7.8, rounded to 8, which the next line wraps to slot 0.
  int32_t slot = int32_t(std::lround(a / (6.2831853f / float(sectors))));
  if (slot >= sectors) slot = 0;
  return slot;
}

void QUICKSELECT_ModuleReset() {
  // Selects page 0 again but leaves its slot pointer as it was bound.
  s_qs = State{};
  for (QuickSelectPage& p : s_pages) p.selected = -1;
  s_setup = {};
}

// The cursors and the return screen keep their values from the last visit; only the slots and the
// change mark are set anew.
void QUICKSELECT_SetupEnter() {
  const int32_t* slots = GS_GetQuickSelect();
  for (int i = 0; i < 8; ++i) s_setup.slots[i] = slots[i];
  s_setup.changed = 0;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 6; ++column) HUD_SetElementVisible(939 + 12 * row + 2 * column, 0);
  for (int i = 0; i < 8; ++i) HUD_SetElementVisible(938 + 2 * i, 0);
  for (int e = 956; e <= 974; e += 2) HUD_SetElementVisible(e, 0);
  HUD_SetElementVisible(993, 0);
  s_setupRamps[0] = s_setupRamps[1] = SetupRamp();
  SCRNWEAPONS_FindSetupModel();
}

// The slots are written back in any case, a save is requested only after a change. The block must
// exist by then.
void QUICKSELECT_SetupExit() {
  int32_t* slots = GS_GetQuickSelect();
  for (int i = 0; i < 8; ++i) slots[i] = s_setup.slots[i];
  if (s_setup.changed) SAVE_RequestSave(GS_GetBlock()->currentLevel);
}

void QUICKSELECT_SetupUpdate() {
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  QuickSelectSetup& s = s_setup;
  // The last cell of kGrid is 0 and must not be reached. Column 5 therefore has two rows and row 2
  // five columns: going down from row 1 in column 5 gives (1 + 1) % 2 = 0.
  const int32_t rows = s.column == 5 ? 2 : 3, columns = s.row == 2 ? 5 : 6;
  if (pressed & kStart) {
    HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    GAME_SetState(GAME_STATE_PLAY, 0);
  } else if (pressed & TRIANGLE) {
    HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    HUD_PlaySound(HUD_CUE_CANCEL);
    // Screen 3 is the way back when no return screen was set.
    SCREEN_Request(uint32_t(s.returnScreen ? s.returnScreen : 3));
  } else if (pressed & (UP | DOWN)) {
    HUD_PlaySound(HUD_CUE_NAV);
    // Adding rows - 1 is one step back without a negative remainder: from row 0 of 3, up gives 2.
    s.row = (s.row + (pressed & UP ? rows - 1 : 1)) % rows;
  } else if (pressed & (LEFT | RIGHT)) {
    HUD_PlaySound(HUD_CUE_NAV);
    s.column = (s.column + (pressed & LEFT ? columns - 1 : 1)) % columns;
  } else if (pressed & kL) {
    HUD_PlaySound(HUD_CUE_NAV);
    s.cursor = (s.cursor + 1) % 8;
  } else if (pressed & kR) {
    HUD_PlaySound(HUD_CUE_NAV);
    s.cursor = (s.cursor + 7) % 8;
  } else if (pressed & kCross) {
    s.changed = 1;
    const int32_t w = kGrid[s.row][s.column];
    if (w && WEAPON_IsOwned(uint32_t(w), -1) && !WEAPON_IsOwnedFull(w, -1)) {
      // Takes the weapon out of the slot it had, so it never stands in two.
      for (int32_t& slot : s.slots)
        if (slot == w) slot = 0;
      s.slots[s.cursor] = w;
      // Steps back by one slot, as kR does, ready for the next weapon.
      s.cursor = (s.cursor + 7) % 8;
      HUD_PlaySound(HUD_CUE_CONFIRM);
    }
  }
  HUD_RampUpdate(s_setupRamps[0]);
  HUD_RampUpdate(s_setupRamps[1]);
}

// The result may be out, a string from the text database, or null, so callers must use the
// returned pointer. For a weapon without levels out is left empty.
const char* QUICKSELECT_SlotName(char* out, uint32_t size, int32_t weapon) {
  if (!out || size == 0) return nullptr;
  out[0] = 0;
  if (WEAPON_GetLevelledInfo(uint32_t(weapon), -1)) {
    WEAPON_GetCurrentText(PLAYER_GetHero(), out, weapon, int32_t(size) - 1);
    return out;
  }
  const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(weapon), -1);
  return level ? LOCDBAS_GetString(level->nameText) : nullptr;
}

// False with an empty text for weapon 0 and for a weapon without level data; a null or zero-sized
// buffer is not touched.
bool QUICKSELECT_SetupDescription(char* out, uint32_t size, int32_t weapon) {
  if (!out || size == 0) return false;
  out[0] = 0;
  const int32_t level = weapon ? WEAPON_GetLevel(uint32_t(weapon), -1) : -1;
  if (level < 0 || !WEAPON_GetLevelInfo(uint32_t(weapon), -1)) return false;
  WEAPON_GetText(PLAYER_GetHero(), out, weapon, uint32_t(level), int32_t(size) - 1);
  LOCDBAS_ToTitleCase(reinterpret_cast<uint8_t*>(out), size < 64 ? size : 64);
  return true;
}

void QUICKSELECT_SetupDraw() {
  const QuickSelectSetup& s = s_setup;
  // The grid uses 904 to 920 and the slots 921 to 928. The grid's unreachable last cell would be
  // 921, the first slot's element.
  const int32_t gridCursor = 904 + 6 * s.row + s.column, slotCursor = 921 + s.cursor;
  // Both cursors are hidden while the whole layout is drawn and shown again afterwards, because
  // they are drawn separately below with a pulsing colour.
  HUD_SetElementVisible(gridCursor, 0);
  HUD_SetElementVisible(slotCursor, 0);
  HUD_DrawLayoutScreen(57, 0xFFFFFFFFu, 0);
  HUD_SetElementVisible(gridCursor, 1);
  HUD_SetElementVisible(slotCursor, 1);
  HUD_SetHighlightColor(HUD_LerpColour(s_setupRamps[0]));
  HUD_DrawElement(gridCursor, W3D_DRAW_HIGHLIGHT, 0, 0, 0xFFFFFFFFu, 1.0f, 1.0f, 0, 0);
  HUD_SetTextColor(0xFFFFFFFFu);
  const HudRect title = Rect(498), left = Rect(544), right = Rect(542), help = Rect(541);
  HUD_DrawTextScaledCentered(HUD_RectCenterX(title), title.bottom, LOCDBAS_GetString(281), 0.75f, 0.75f);
  HUD_DrawTextScaled(left.left, left.bottom, LOCDBAS_GetString(280), 0.75f, 0.75f);
  HUD_DrawTextRightScaled(right.right, right.bottom, LOCDBAS_GetString(232), 0.75f, 0.75f);
  HUD_DrawTextCentered(HUD_RectCenterX(help), help.bottom, LOCDBAS_GetString(224));
  const int32_t under = kGrid[s.row][s.column];
  char text[128];
  if (QUICKSELECT_SetupDescription(text, sizeof text, under)) {
    const HudRect d = Rect(543);
    const bool above3 = WEAPON_IsLevelAbove3(uint32_t(under), -1);
    const bool codes = HUD_ColorCodesEnabled();
    if (above3) HUD_EnableColorCodes(false), HUD_SetTextColor(0xFFFFFF89u);
    HUD_DrawText(d.left, d.bottom, text);
    HUD_EnableColorCodes(codes);
    HUD_SetTextColor(0xFFFFFFFFu);
  }
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t column = 0; column < 6; ++column) {
      const int32_t w = kGrid[row][column];
      const WeaponLevel* level = w && WEAPON_IsOwned(uint32_t(w), -1) ? WEAPON_GetLevelInfo(uint32_t(w), -1) : nullptr;
      if (!level) continue;
      const HudRect r = Rect(499 + 6 * row + column);
      const bool cursor = row == s.row && column == s.column;
      HUD_DrawSpriteInRect(level->icon, r, cursor ? HUD_LerpColour(s_setupRamps[1]) : 0xFFFFFFFFu);
      const int32_t x = r.left + 7, y = r.top + 36;
      if (WEAPON_CanLevelUp(w, -1)) {
        const WeaponInfo* info = WEAPON_GetInfo(uint32_t(w), -1);
        // Replaces a threshold of 0, which would divide by zero.
        const uint32_t threshold = level->experienceToNext ? level->experienceToNext : 1;
        // Multiplied in 64 bits so that large experience does not overflow. 300 of 1000 gives 7500
        // / 1000 = 7 of 25 pixels; the limits below hold the bar to its width.
        int32_t length = int32_t(uint64_t(info ? info->experience : 0) * 25 / threshold);
        length = length < 0 ? 0 : length > 25 ? 25 : length;
        if (length > 0)
          HUD_DrawGradientRect(x, y, x + length - 1, y + 1, 0xFF09A5D0u, 0xFF1C35FFu, 0xFF09A5D0u, 0xFF1C35FFu, 1.0f,
                               1.0f, 0);
      } else {
        HUD_FillRect(x, y, x + 24, y + 1, 0xFF60FFFFu);
      }
    }
  HUD_SetHighlightColor(HUD_LerpColour(s_setupRamps[1]));
  HUD_DrawElement(slotCursor, W3D_DRAW_NO_MODULATE, 0, 0, HUD_LerpColour(s_setupRamps[1]), 1.0f, 1.0f, 0, 0);
  // Drawn after the slot cursor, so the icons lie over it; empty slots are left out.
  for (int32_t i = 0; i < 8; ++i)
    if (const WeaponLevel* level = s.slots[i] ? WEAPON_GetLevelInfo(uint32_t(s.slots[i]), -1) : nullptr)
      HUD_DrawSpriteInRect(level->icon, Rect(517 + 3 * i), 0xFFFFFFFFu);
  SCRNWEAPONS_DrawSetupModel();
}

const QuickSelectSetup& QUICKSELECT_SetupState() { return s_setup; }
