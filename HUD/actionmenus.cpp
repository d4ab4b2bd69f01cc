/*
 * Runs three kinds of menu screen, each as Enter, Exit, Update and Draw functions over a MenuList.
 * On the two-action menus CROSS opens a question in the shared dialog, and while it is open Update
 * passes the frame to an answer function that runs the asked action on yes. Challenge select and
 * level select fill their rows on Enter, so Enter has to come before Update and Draw. The state is
 * file-level and outlives a visit to a screen; SCRNACTIONS_ModuleReset makes the lists start over.
 */
#include "HUD/actionmenus.h"

#include <cstdio>

#include "CORE/build_level.h"
#include "CORE/challenges.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/system_callbacks.h"
#include "ENGINE/controller.h"
#include "HUD/dialog.h"
#include "HUD/fade.h"
#include "HUD/gamemenu.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/screen.h"
#include "HUD/textformat.h"
#include "HUD/w3d.h"

namespace {

// kMenuInput is the argument for CONTROLLER_GetPressed, not a mask of the buttons tested in its
// result: neither kStart nor kTriangle has its bit set in 0x6B10.
constexpr uint32_t kMenuInput = 0x6B10, kStart = 0x8, kTriangle = 0x1000, kCross = 0x4000;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kRowFill = 0x40602020u, kSelectedRowFill = 0xFFB07050u;
constexpr int32_t kYes = 1, kNo = 2;
constexpr int32_t kFirstQuestion = 451, kSecondQuestion = 452, kYesLabel = 549, kNoLabel = 310;
// Has to differ from the action values 100 to 102 in s_menus, because UpdateActionMenu tells the
// rows apart by value alone.
constexpr int32_t kGameMenuValue = 6;

void ToPlay() { GAME_SetState(GAME_STATE_PLAY, 0); }
HudRect Rect(int32_t element) {
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}

// ---- The two-action menus
struct ActionMenu {
  int32_t screen;
  // Row values, unique only within one menu: 101 is the second action on screen 17 and 24 but the
  // first on screen 22.
  int32_t firstValue, secondValue;
  uint32_t count;  // 2, or 3 with the way to the game menu
  MenuList list;
  // Room for three rows even where count is 2, so one record type fits all the menus.
  alignas(16) uint8_t storage[MENULIST_FixedStorage(3)];
  bool built;
  // Set when a question opens and kept after the answer; 0 until the first question.
  uint8_t asked;  // 1 first action, 2 second
};
ActionMenu s_menus[3] = {{ACTIONS17_SCREEN, 100, 101, 2, {}, {}, false, 0},
                         {ACTIONS22_SCREEN, 101, 102, 3, {}, {}, false, 0},
                         {ACTIONS24_SCREEN, 100, 101, 3, {}, {}, false, 0}};

// Null for a screen without a record. The callers in this file that skip the check pass one of the
// three ids in s_menus.
ActionMenu* MenuOf(int32_t screen) {
  for (ActionMenu& m : s_menus)
    if (m.screen == screen) return &m;
  return nullptr;
}
// Builds the list on first use and returns the same one afterwards, so the selected row survives
// between calls.
MenuList* ListOf(ActionMenu& m) {
  if (!m.built) {
    m.built = true;
    // The rows share their window-file elements with the root menu's third to fifth rows.
    const MenuListFixedItem items[3] = {{448, 783, 248, 790, m.firstValue},
                                        {449, 784, 249, 791, m.secondValue},
                                        {226, 785, 250, 792, kGameMenuValue}};
    // The count cuts the three-row table short: screen 17 passes 2 and so gets no game menu row.
    MENULIST_BuildFixed(&m.list, m.storage, sizeof m.storage, items, m.count, 1.0f);
  }
  return &m.list;
}

// Any text id other than kSecondQuestion counts as the first action. The choice is stored here
// because the dialog's result only says yes or no, and the Yes functions read it back from the
// record.
void Ask(ActionMenu& m, int32_t text) {
  m.asked = text == kSecondQuestion ? 2 : 1;
  HUD_ShowDialog(HUD_DIALOG_YES_NO, LOCDBAS_GetString(text), LOCDBAS_GetString(kYesLabel), LOCDBAS_GetString(kNoLabel));
}

// The open question's answer; `yes` runs the asked action. Answers false while there is none yet.
bool Answered(ActionMenu& m, void (*yes)(ActionMenu&)) {
  switch (HUD_DialogResult()) {
    case kYes:
      // The Yes function closes the dialog itself, since the point at which it does so differs
      // between menus.
      yes(m);
      return true;
    case kNo:
      // No closes only the question; play is not requested, so the menu stays.
      HUD_CloseDialog(0);
      return true;
    default:
      // Renewed on each frame without an answer, so the question stays up while the player thinks.
      HUD_DialogSetTimer(2);
      return false;
  }
}
// The hook runs only if the query answers nonzero, but the dialog closes and play is requested
// either way.
void Yes17(ActionMenu& m) {
  if (m.asked == 1 && NULLHOOK_HudQuery()) NULLHOOK_Screen17ActionA();
  if (m.asked == 2 && NULLHOOK_HudQuery()) NULLHOOK_Screen17ActionB();
  HUD_CloseDialog(0);
  ToPlay();
}
void Yes22(ActionMenu& m) {
  if (m.asked == 1) {
    NULLHOOK_Screen22ActionA(m.firstValue);
  } else {
    // Only the second action clears the challenge flag, and it does so before its hook runs; the
    // first leaves the flag as it was.
    CHALLENGE_SetFlag(0);
    NULLHOOK_Screen22ActionB(m.secondValue);
  }
  HUD_CloseDialog(0);
  ToPlay();
}
void Yes24(ActionMenu& m) {
  // Unlike the other two menus, the dialog is closed and play requested before the hook, so
  // whatever the hook requests comes later than both.
  HUD_CloseDialog(0);
  ToPlay();
  if (m.asked == 1) {
    NULLHOOK_Screen24ActionA();
  } else {
    NULLHOOK_Screen24ActionB();
  }
}

void UpdateActionMenu(int32_t screen, void (*answer)()) {
  ActionMenu& m = *MenuOf(screen);
  MenuList* list = ListOf(m);
  // Set ahead of the early returns so that the highlight keeps changing while a question is open.
  list->itemElementColour = HUD_LerpColour(*SCREEN_HighlightRamp(0));
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  // The open question takes the whole frame. Without this return the TRIANGLE that answers no
  // would also leave the menu below.
  if (HUD_DialogActive()) {
    answer();
    return;
  }
  // Leaving is tested before CROSS, so it wins when both are pressed in one frame.
  if (pressed & (kStart | kTriangle)) {
    HUD_PlaySound(HUD_CUE_CANCEL), HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    ToPlay();
    return;
  }
  if (!(pressed & kCross)) {
    MENULIST_HandleInput(list, pressed);
    return;
  }
  const MenuListItem* item = MENULIST_Selected(list);
  if (!item || !item->enabled) return;
  HUD_PlaySound(HUD_CUE_CONFIRM);
  const int32_t value = item->values[0];
  if (value == 0) {
    HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    ToPlay();
    return;
  }
  HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
  // Compared with this menu's own values, not with constants: 101 asks the second question on
  // screen 17 but the first on screen 22.
  if (value == m.firstValue) {
    Ask(m, kFirstQuestion);
  } else if (value == m.secondValue) {
    Ask(m, kSecondQuestion);
  } else if (value == kGameMenuValue) {
    // TRIANGLE on the game menu comes back here.
    SCRNGAME_SetReturnScreen(SCREEN_Current());
    SCREEN_Request(uint32_t(GAMEMENU_SCREEN));
  }
}

// ---- Challenge select
constexpr uint32_t kChallenges = 4;
constexpr MenuListFixedItem kChallengeItems[kChallenges] = {
    {432, -1, 270, -1, 0}, {433, -1, 271, -1, 0}, {434, -1, 272, -1, 0}, {435, -1, 273, -1, 0}};
constexpr uint32_t kBoxBack = 0x40602020u;
MenuList s_challengeList;
alignas(16) uint8_t s_challengeStorage[MENULIST_FixedStorage(kChallenges)];
bool s_challengeBuilt;
// Filled on Enter and read by later Draw calls, so the texts need static storage.
char s_prizes[kChallenges][128];
char s_prizeLine[256];
// Keeps the last answer after the screen is left, for SCRNCHALSELECT_Selected to report.
uint8_t s_challengeSelected = SCRNCHALSELECT_NONE;
HudBox s_box;
// The row whose description the box showed last; null makes the next Draw restart the scroll.
const MenuListItem* s_boxItem;

MenuList* ChallengeList() {
  if (!s_challengeBuilt) {
    s_challengeBuilt = true;
    MENULIST_BuildFixed(&s_challengeList, s_challengeStorage, sizeof s_challengeStorage, kChallengeItems, kChallenges,
                        1.0f);
  }
  return &s_challengeList;
}
void PrizeOf(int32_t n, char* out, uint32_t size) {
  const bool won = CHALLENGE_GetWinCount(n, CHALLENGE_THIS_LEVEL) != 0;
  const char* label = LOCDBAS_GetString(274);
  const uint32_t prize = CHALLENGE_GetPrize(n, CHALLENGE_THIS_LEVEL, -1);
  const bool shown = n == 1 || n == 2 || (n == 0 && CHALLENGE_GetWinCount(0, GAME_LEVEL_NUMBER) != 0) ||
                     (n == 3 && (won || GS_IsChallengeMode()));
  if (shown) {
    std::snprintf(out, size, "%s %d", label, int32_t(prize));
  } else if (n == 0) {
    std::snprintf(out, size, "%s", "???");
  } else {
    // The fourth prize is an armor piece, named until it is won.
    out[0] = 0;
    const bool firstPair = GAME_LEVEL_NUMBER == 3 || GAME_LEVEL_NUMBER == 22;
    // Message 1088 takes two texts: 150 and 156 on levels 3 and 22, 149 and 157 on the others.
    // Level 6, for example, uses 149 and 157.
    HUD_FormatMessage(out, size, 1088, LOCDBAS_GetString(firstPair ? 150 : 149),
                      LOCDBAS_GetString(firstPair ? 156 : 157), nullptr);
  }
}

// ---- Level select
struct LevelEntry {
  // The row text is this literal, not a string from the text database.
  const char* name;
  int32_t level;
};
constexpr LevelEntry kLevels[] = {{"Level 1", 1}, {"Level 2", 2}, {"Level 3", 3}, {"Level 4", 4},
                                  {"Level 5", 5}, {"Level 6", 6}, {"Level 7", 7}, {"Level 8", 8},
                                  {"Level 9", 9}, {"Level 10", 10}, {"Skyboard 1 - lev 22", 22}};
MenuList s_levels;
alignas(16) uint8_t s_levelStorage[4096];

}  // namespace

// Also builds the list if needed, so a caller may use it before the screen has been entered.
MenuList* SCRNACTIONS_List(int32_t screen) {
  ActionMenu* m = MenuOf(screen);
  return m ? ListOf(*m) : nullptr;
}
uint8_t SCRNACTIONS_Asked(int32_t screen) {
  const ActionMenu* m = MenuOf(screen);
  return m ? m->asked : 0;
}
void SCRNACTIONS_Ask17(int32_t text) { Ask(*MenuOf(ACTIONS17_SCREEN), text); }
void SCRNACTIONS_Ask22(int32_t text) { Ask(*MenuOf(ACTIONS22_SCREEN), text); }
void SCRNACTIONS_Ask24(int32_t text) { Ask(*MenuOf(ACTIONS24_SCREEN), text); }
// The result of Answered is dropped here and in the two functions below; the dialog's own state
// shows whether the question is still open.
void SCRNACTIONS_Answer17() { Answered(*MenuOf(ACTIONS17_SCREEN), Yes17); }
void SCRNACTIONS_Answer22() { Answered(*MenuOf(ACTIONS22_SCREEN), Yes22); }
void SCRNACTIONS_Answer24() { Answered(*MenuOf(ACTIONS24_SCREEN), Yes24); }

// Nothing is reset on entry to the action menus, so the selected row from the last visit is still
// selected.
void SCRNACTIONS17_Enter() {}
void SCRNACTIONS17_Exit() {}
void SCRNACTIONS17_Update() { UpdateActionMenu(ACTIONS17_SCREEN, SCRNACTIONS_Answer17); }
void SCRNACTIONS17_Draw() {
  // The answer is ignored while drawing; only Yes17 acts on it.
  NULLHOOK_HudQuery();
  MENULIST_Draw(SCRNACTIONS_List(ACTIONS17_SCREEN));
}
void SCRNACTIONS22_Enter() {}
void SCRNACTIONS22_Exit() {}
void SCRNACTIONS22_Update() { UpdateActionMenu(ACTIONS22_SCREEN, SCRNACTIONS_Answer22); }
void SCRNACTIONS22_Draw() { MENULIST_Draw(SCRNACTIONS_List(ACTIONS22_SCREEN)); }
void SCRNACTIONS24_Enter() {}
void SCRNACTIONS24_Exit() {}
void SCRNACTIONS24_Update() { UpdateActionMenu(ACTIONS24_SCREEN, SCRNACTIONS_Answer24); }
void SCRNACTIONS24_Draw() { MENULIST_Draw(SCRNACTIONS_List(ACTIONS24_SCREEN)); }

// ---- Challenge select (21)
MenuList* SCRNCHALSELECT_List() { return ChallengeList(); }
uint8_t SCRNCHALSELECT_Selected() { return s_challengeSelected; }
void SCRNCHALSELECT_FormatRecord(uint32_t frames, char* out, uint32_t size) {
  // Records count 30 frames to the second and partial seconds are dropped: 1950 frames give 65
  // seconds, shown as " 1 : 05", and 29 frames give " 0 : 00".
  const uint32_t seconds = frames / 30;
  std::snprintf(out, size, "%2d : %02d", int32_t(seconds / 60), int32_t(seconds % 60));
}

void SCRNCHALSELECT_Enter() {
  MenuList* list = ChallengeList();
  for (uint32_t n = 0; n < kChallenges; ++n) {
    const int32_t c = int32_t(n);
    MENULIST_SetItemText(list, n, 0, CHALLENGE_GetNameTextId(c, CHALLENGE_THIS_LEVEL), 0);
    // The value numbers passed here start at 1 while the item's array starts at 0: number 1
    // (description) is read back as values[0], number 2 (record) as values[1] and number 3 (prize
    // text) as values[2].
    MENULIST_SetItemValue(list, n, CHALLENGE_GetInfoTextId(c, CHALLENGE_THIS_LEVEL), 1);
    MENULIST_SetItemValue(list, n, int32_t(CHALLENGE_GetRecord(c, CHALLENGE_THIS_LEVEL)), 2);
    PrizeOf(c, s_prizes[n], sizeof s_prizes[n]);
    MENULIST_SetItemValue(list, n, int32_t(uintptr_t(s_prizes[n])), 3);
    // A challenge opens once the one before it has been won.
    const bool open = n == 0 || CHALLENGE_GetWinCount(c - 1, CHALLENGE_THIS_LEVEL) != 0;
    MENULIST_EnableItem(list, n, open ? 1 : 0, 1);
  }
  const HudRect r = Rect(268);
  HUD_InitBox(&s_box, HUD_RectCenterX(r), HUD_RectCenterY(r), HUD_RectWidth(r), HUD_RectHeight(r), kBoxBack);
  s_box.flags |= HUD_BOX_SCROLL_AUTO;
  s_box.startHalfway = 0;
  // The list keeps its items between visits, so without this a return to the same row would not
  // restart its text.
  s_boxItem = nullptr;
}
void SCRNCHALSELECT_Exit() { FADE_StartHeld(0xFF000000u, 32, 3); }
void SCRNCHALSELECT_Update() {
  MenuList* list = ChallengeList();
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  if (pressed & (kStart | kTriangle)) {
    HUD_PlaySound(HUD_CUE_CANCEL), HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    ToPlay();
    // Overwrites a pick from an earlier visit, which would otherwise still be reported.
    s_challengeSelected = SCRNCHALSELECT_NONE;
  } else if (!(pressed & kCross)) {
    MENULIST_HandleInput(list, pressed);
  } else if (const MenuListItem* item = MENULIST_Selected(list); item && item->enabled) {
    HUD_PlaySound(HUD_CUE_CONFIRM);
    // Reached only for an enabled row; CROSS on a closed challenge changes nothing.
    s_challengeSelected = uint8_t(list->selected);
    HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    ToPlay();
  }
  list->itemElementColour = HUD_LerpColour(*SCREEN_HighlightRamp(0));
}
void SCRNCHALSELECT_Draw() {
  MenuList* list = ChallengeList();
  HUD_FillRect(0, 0, 480, 272, 0xFF000000u);
  // Element 1158 is the marker drawn by hand at the selected row below. It is hidden while the
  // layout draws, so that it does not appear at its layout place too, and shown again before its
  // own draw.
  HUD_SetElementVisible(1158, 0);
  HUD_DrawLayoutScreen(36, kWhite, 0);
  HUD_SetElementVisible(1158, 1);
  const auto bottomCentre = [](int32_t element, const char* text) {
    const HudRect r = Rect(element);
    HUD_DrawTextCentered(HUD_RectCenterX(r), r.bottom, text);
  };
  bottomCentre(279, LOCDBAS_GetString(455));
  bottomCentre(269, LOCDBAS_GetString(219));
  bottomCentre(280, LOCDBAS_GetString(321));
  const HudRect title = Rect(266);
  // The title is drawn a tenth smaller for language 2.
  const float scale = GS_GetLanguage() == 2 ? 0.9f : 1.0f;
  HUD_DrawTextScaledCentered(HUD_RectCenterX(title), title.bottom, LOCDBAS_GetString(456), scale, scale);
  if (const MenuListItem* item = MENULIST_Selected(list)) {
    s_box.text = LOCDBAS_GetString(item->values[0]);
    // Restarts only when the selection moves; doing it on each frame would hold the text at its
    // start.
    if (item != s_boxItem) {
      HUD_BoxRestartScroll(&s_box);
      s_boxItem = item;
    }
    HUD_DrawTextBox(&s_box);
    const HudFormatArg prize = HudFormatArg::Text(reinterpret_cast<const char*>(uintptr_t(uint32_t(item->values[2]))));
    HUD_FormatText(s_prizeLine, sizeof s_prizeLine, LOCDBAS_GetString(457), &prize, 1);
    bottomCentre(274, s_prizeLine);
  }
  HUD_SetHighlightColor(HUD_LerpColour(*SCREEN_HighlightRamp(0)));
  // A negative selection means no row, and the marker then falls back to the first. The row
  // elements run from 275, so selection 2 uses element 277.
  const int32_t selected = list->selected < 0 ? 0 : list->selected;
  const HudRect column = Rect(267), row = Rect(275 + selected);
  HUD_DrawElement(1158, W3D_DRAW_AT | W3D_DRAW_HIGHLIGHT, HUD_RectCenterX(column), HUD_RectCenterY(row) + 3, kWhite,
                  1.0f, 1.0f, 0, 0);
  for (uint32_t i = 0; i < kChallenges && i < list->count; ++i) {
    const HudRect r = Rect(275 + int32_t(i));
    HUD_SetTextColor(kWhite);
    // A record of 0 frames means none has been set; text 458 is then drawn from the left edge
    // instead of a centred time.
    const uint32_t record = uint32_t(list->items[i]->values[1]);
    if (record != 0) {
      char text[32];
      SCRNCHALSELECT_FormatRecord(record, text, sizeof text);
      HUD_DrawTextCentered(HUD_RectCenterX(r), r.bottom, text);
    } else {
      HUD_DrawText(r.left, r.bottom, LOCDBAS_GetString(458));
    }
  }
  MENULIST_Draw(list);
}

// ---- Level select (19)
MenuList* SCRNLEVELS_List() { return &s_levels; }
void SCRNLEVELS_BuildList() {
  // Started afresh on each call, since the finished levels and the current level may have changed
  // since the last one.
  MENULIST_Init(&s_levels, s_levelStorage, sizeof s_levelStorage);
  MENULIST_SetRect(&s_levels, 100, 50, 380, 222);
  MENULIST_SetColours(&s_levels, kRowFill, kSelectedRowFill);
  const int32_t current = GS_GetCurrentLevel();
  for (const LevelEntry& e : kLevels)
    if (e.level != current && GS_IsLevelDone(uint32_t(e.level)))
      MENULIST_AddItem(&s_levels, int32_t(uintptr_t(e.name)), e.level, 0, 0, 0, 1, 0, -1);
  s_levels.flags |= MENULIST_BACK_FILL | MENULIST_SELECTED_ROW_FILL;
  // Comes after the last row and the flags, closing the build that MENULIST_Init began.
  MENULIST_Finish(&s_levels);
}
void SCRNLEVELS_Enter() {
  SCRNLEVELS_BuildList();
  HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
}
void SCRNLEVELS_Exit() { HUD_PlaySound(HUD_CUE_SCREEN_CLOSE); }
void SCRNLEVELS_Update() {
  const uint32_t pressed = CONTROLLER_GetPressed(1);
  HUD_SetTextColor(kWhite);
  if (pressed & kStart) {
    HUD_PlaySound(HUD_CUE_CANCEL);
    ToPlay();
  } else if (pressed & kTriangle) {
    HUD_PlaySound(HUD_CUE_CANCEL), HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    // TRIANGLE goes back a screen and falls back to play when SCREEN_Back reports none; START goes
    // straight to play.
    if (!SCREEN_Back()) ToPlay();
  } else if (!(pressed & kCross)) {
    MENULIST_HandleInput(&s_levels, pressed);
  } else if (const MenuListItem* item = MENULIST_Selected(&s_levels)) {
    HUD_PlaySound(HUD_CUE_CONFIRM);
    // values[0] is the level number given to MENULIST_AddItem, not the row index.
    GAME_LevelExitRequest(item->values[0], 1);
  }
}
void SCRNLEVELS_Draw() {
  HUD_Begin2D();
  HUD_ResetClip();
  const HudRect title = Rect(464), move = Rect(667), back = Rect(669);
  HUD_DrawTextCentered(HUD_RectCenterX(title), title.bottom, LOCDBAS_GetString(362));
  MENULIST_Draw(&s_levels);
  HUD_DrawText(move.left, move.bottom, LOCDBAS_GetString(321));
  HUD_DrawTextRight(back.right, back.bottom, LOCDBAS_GetString(232));
}

void SCRNACTIONS_ModuleReset() {
  // Clearing built is enough: the next ListOf builds the rows again over the same storage.
  for (ActionMenu& m : s_menus) m.built = false, m.asked = 0;
  s_challengeBuilt = false;
  s_challengeSelected = SCRNCHALSELECT_NONE;
  s_boxItem = nullptr;
  // The level list has no built flag, so it is emptied here and stays so until
  // SCRNLEVELS_BuildList.
  s_levels = MenuList{};
}
