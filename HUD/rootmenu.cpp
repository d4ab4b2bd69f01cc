/*
 * Runs the pause menu screens as sets of enter, update and draw functions, mostly over list
 * widgets. The root and help menus are built once in static storage and keep their state between
 * openings, while the moves, topics and missions lists are rebuilt on each entry inside the map's
 * two images. Those images are locked on entry and handed back on exit, so such a list and its
 * streamed pictures may be used only in between. Updates turn pressed buttons into a screen
 * request, a return to play or a list movement, and draws read the selected item to choose text
 * and picture. The last part saves the state of a running movie, stops it and later requests it
 * again.
 */
#include "HUD/rootmenu.h"

#include <cstring>

#include "CORE/Player/armor.h"
#include "CORE/Player/player.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/missions.h"
#include "ENGINE/controller.h"
#include "ENGINE/video.h"
#include "HUD/dialog.h"
#include "HUD/helpbox.h"
#include "HUD/hudmap.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/screen.h"
#include "HUD/textformat.h"
#include "HUD/texturestreamer.h"
#include "HUD/w3d.h"

namespace {

// kMenuInput names the input to query and is not a mask of the buttons: 0x6B10 & kStart and 0x6B10
// & kTriangle are both 0. The other three are bits tested in the result.
constexpr uint32_t kMenuInput = 0x6B10, kStart = 0x8, kTriangle = 0x1000, kCross = 0x4000;
constexpr uint32_t kListFlags = MENULIST_BACK_FILL | MENULIST_SELECTED_ROW_FILL;
constexpr uint32_t kRowFill = 0x40602020u, kSelectedRowFill = 0xFFB07050u;
constexpr uint32_t kBoxBack = 0x40602020u, kBoxFlags = HUD_BOX_SCROLL_AUTO | HUD_BOX_OWN_BACK | HUD_BOX_NO_BACK;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kBackText = 232, kMoveText = 485;
// The picture buffers are the map's two images; the second picture of the missions screen sits in
// the upper part of the first, so each picture slot has half of it.
constexpr uint32_t kHalfImage = 0x10000;

const char kControlsPak[] = "host0:C:/QEM/PROJECTS/DPX1/CODE/HUD/DATA/HELPCONTROLS.PAK";
const char kMovesPak[] = "host0:C:/QEM/PROJECTS/DPX1/CODE/HUD/DATA/HELPMOVES.PAK";
const char kBannerPak[] = "host0:C:/QEM/PROJECTS/DPX1/ART/HUD/DATA/MAINGAME/GM_BANNER.PAK";
const char kMissionsPak[] = "host0:C:/QEM/PROJECTS/DPX1/CODE/HUD/DATA/MISSIONS.PAK";

// The fixed-layout menus: text, cell element, cell rectangle element, item element, target screen.
constexpr MenuListFixedItem kRootItems[] = {
    {365, 781, 246, 788, 2}, {221, 782, 247, 789, 4},  {222, 783, 248, 790, 5},  {223, 784, 249, 791, 12},
    {225, 785, 250, 792, 26}, {226, 786, 251, 793, 6}, {227, 787, 252, 794, 29},
};
constexpr MenuListFixedItem kHelpItems[] = {{482, 890, 438, 893, 27}, {483, 891, 439, 894, 13}, {484, 892, 440, 895, 28}};
// The counts follow the tables (7 and 3) and size the storage below. ROOTMENU_Enter and
// ROOTMENU_PresetSelection address root rows by number, so a row inserted in the middle must be
// matched there.
constexpr uint32_t kRootCount = sizeof kRootItems / sizeof *kRootItems, kHelpCount = sizeof kHelpItems / sizeof *kHelpItems;
// Indexed by level row minus one: row 1 gives 8, row 10 gives 9.
constexpr int32_t kBanners[] = {8, 10, 5, 7, 4, 6, 1, 3, 2, 9};

MenuList s_root, s_help, s_moves, s_topics, s_missions;
alignas(16) uint8_t s_rootStorage[MENULIST_FixedStorage(kRootCount)];
alignas(16) uint8_t s_helpStorage[MENULIST_FixedStorage(kHelpCount)];
// Never cleared, so the selection and the enabled marks of both fixed menus last from one opening
// to the next.
bool s_fixedBuilt;

// One box serves the moves, topics and missions screens; each of them sets it up again on entry.
HudBox s_box;
// The item whose text was drawn last, used only to notice a change of selection by comparing
// addresses.
const MenuListItem* s_boxItem;
char s_topicText[1024];

// Room for 2048 pointers. The assertion holds only with four-byte pointers, which LiteralText
// relies on as well.
MissionRecord* s_missionBuffer[2048];
static_assert(sizeof s_missionBuffer == 8192);

// The interrupted movie.
struct MovieRequest {
  // A copy of the name, since the player is stopped right after it is taken.
  char name[96];
  int32_t level, letterIndex;
  uint8_t fadeFirst, skipAtOnce, markSeen;
  VID_Callback done, ready;
  void* data;
  int32_t handle;
} s_movie;
// Set by SCREEN_MovieReady and polled by MOVIERESUME_Update, which leaves the screen once it is
// true.
bool s_movieFinished;

// Called by both list accessors, so a caller can ask for either menu first. A second build would
// lose the selection and the enabled marks.
void BuildFixedMenus() {
  if (s_fixedBuilt) return;
  s_fixedBuilt = true;
  MENULIST_BuildFixed(&s_root, s_rootStorage, sizeof s_rootStorage, kRootItems, kRootCount, 0.9f);
  MENULIST_BuildFixed(&s_help, s_helpStorage, sizeof s_helpStorage, kHelpItems, kHelpCount, 1.0f);
}

HudRect Rect(int32_t element) {
  // Zeroed first, so any field the lookup leaves unwritten reads as 0.
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}
int32_t CentreX(const HudRect& r) { return (r.left + r.right) / 2; }

void ToPlay() { GAME_SetState(GAME_STATE_PLAY, 0); }
// Back to the screen this one came from, else to play.
void BackOrPlay() {
  if (!SCREEN_Back()) ToPlay();
}

// The list-menu pattern of the root and help menus.
void UpdateListMenu(MenuList* list, uint32_t closeButtons, uint32_t backButtons) {
  // One action is taken per update, tested in the order close, back, CROSS, movement. The root
  // menu passes no back buttons, so START and TRIANGLE both close it; the help menu's TRIANGLE
  // asks for the root screen by number and does not use the screen history.
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  if (pressed & closeButtons) {
    HUD_PlaySound(HUD_CUE_CANCEL), HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    ToPlay();
  } else if (pressed & backButtons) {
    HUD_PlaySound(HUD_CUE_CANCEL), HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    SCREEN_Request(ROOTMENU_SCREEN);
  } else if (!(pressed & kCross)) {
    // Movement is handled only when CROSS is not pressed, so the item confirmed is the one that
    // was selected when the button went down. CROSS on a disabled item does nothing.
    MENULIST_HandleInput(list, pressed);
  } else if (MenuListItem* item = MENULIST_Selected(list); item && item->enabled) {
    HUD_PlaySound(HUD_CUE_CONFIRM);
    // values[0] is the target screen from the item table. Zero means back to play; no row of the
    // two tables has it at present.
    if (item->values[0] != 0) {
      HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
      SCREEN_Request(uint32_t(item->values[0]));
    } else {
      HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
      ToPlay();
    }
  }
  // Recomputed on each update, whichever branch was taken, so the highlight follows its ramp.
  list->itemElementColour = HUD_LerpColour(*SCREEN_HighlightRamp(0));
}

// The flags are added after HUD_InitBox, to those it set. Clearing s_boxItem matters because a
// rebuilt list can place a new item at an old address, which DrawBox would take for the same
// selection.
void InitBox(int32_t element) {
  const HudRect r = Rect(element);
  HUD_InitBox(&s_box, CentreX(r), (r.top + r.bottom) / 2, HUD_RectWidth(r), HUD_RectHeight(r), kBoxBack);
  s_box.flags |= kBoxFlags;
  s_boxItem = nullptr;
}
// Shows `text` in the box, its scroll restarted when the selection moved to another item.
void DrawBox(const MenuListItem* item, const char* text) {
  // A string lookup that gives null is shown as an empty box.
  s_box.text = text ? text : "";
  if (item != s_boxItem) {
    HUD_BoxRestartScroll(&s_box);
    s_boxItem = item;
  }
  HUD_DrawTextBox(&s_box);
}

// A scrolling list in the storage given, placed by the window file's rectangles.
void InitScrollingList(MenuList* list, void* storage, uint32_t size, int32_t rectElement, int32_t cellRect,
                       int32_t spriteRect) {
  // The list is initialised before anything is set on it, and the flags are ORed in at the end to
  // keep the bits already there. Callers then add their items and call MENULIST_Finish.
  MENULIST_Init(list, storage, size);
  const HudRect r = Rect(rectElement);
  MENULIST_SetRect(list, int16_t(r.left), int16_t(r.top), int16_t(r.right), int16_t(r.bottom));
  MENULIST_SetDefaultRects(list, cellRect, spriteRect);
  MENULIST_SetColours(list, kRowFill, kSelectedRowFill);
  list->flags |= kListFlags;
}
// Turns colour codes off for this one draw, then restores the previous setting, which may itself
// have been off.
void DrawListPlain(MenuList* list) {
  const bool codes = HUD_ColorCodesEnabled();
  HUD_EnableColorCodes(false);
  MENULIST_Draw(list);
  HUD_EnableColorCodes(codes);
}
void DrawBackText(int32_t element) {
  const HudRect r = Rect(element);
  HUD_DrawTextRight(r.right, r.bottom, LOCDBAS_GetString(kBackText));
}
// START closes (close sound first), TRIANGLE goes back (or to play); true when either was pressed.
bool CloseOrBack(uint32_t pressed) {
  // START is tested first and wins when both buttons are down. Callers use the result to skip list
  // movement in the same update.
  if (pressed & kStart) {
    HUD_PlaySound(HUD_CUE_SCREEN_CLOSE), HUD_PlaySound(HUD_CUE_CANCEL);
    ToPlay();
    return true;
  }
  if (pressed & kTriangle) {
    HUD_PlaySound(HUD_CUE_SCREEN_CLOSE), HUD_PlaySound(HUD_CUE_CANCEL);
    BackOrPlay();
    return true;
  }
  return false;
}
// The frame of the two help lists: layout screen, title, the back and move button texts.
void DrawHelpFrame(int32_t screen, int32_t titleRect, bool titleAtBottom, int32_t titleText, int32_t backRect,
                   int32_t moveRect) {
  HUD_DrawLayoutScreen(screen, kWhite, 0);
  const HudRect title = Rect(titleRect), move = Rect(moveRect);
  HUD_DrawTextCentered(CentreX(title), titleAtBottom ? title.bottom : title.top, LOCDBAS_GetString(titleText));
  DrawBackText(backRect);
  HUD_DrawText(move.left, move.bottom, LOCDBAS_GetString(kMoveText));
}
// The streamer's targets lie inside the locked images, so they are unregistered before the lock is
// released. In the other order the streamer would still hold memory the map may use again.
void GiveBackImages() {
  BACKG_TEXTSTREAMER_UnregisterAll();
  HUDMAP_Unlock();
}
// Carries a string's address in the list's integer text field. The item must be added with its
// literal argument set to 1, or the number is taken for a text id, and the string must stay valid
// as long as the list is used.
int32_t LiteralText(const char* text) { return int32_t(uintptr_t(text)); }

}  // namespace

// Builds the menus on first use, so it also works before any screen was entered. The moves, topics
// and missions accessors below do not: their lists are filled only on entry or by
// MISSIONS_FillList.
MenuList* ROOTMENU_List() {
  BuildFixedMenus();
  return &s_root;
}
MenuList* HELPMENU_List() {
  BuildFixedMenus();
  return &s_help;
}
MenuList* HELPMOVES_List() { return &s_moves; }
MenuList* HELPTOPICS_List() { return &s_topics; }
MenuList* MISSIONS_List() { return &s_missions; }
MissionRecord* const* MISSIONS_Buffer() { return s_missionBuffer; }
// Rows 0 and 11 fall outside the table and give 0; the range test comes first because row - 1
// would wrap for row 0.
int32_t MISSIONS_BannerOf(uint32_t row) { return row >= 1 && row <= 10 ? kBanners[row - 1] : 0; }

void ROOTMENU_PresetSelection() {
  // Row 0 is the item that leads to screen 2. Without a map the row selected last is kept.
  if (HUDMAP_IsActive()) ROOTMENU_List()->selected = 0;
}

// ---- Root menu (3)
void ROOTMENU_Enter() {
  // The list outlives the screen, so row 6 gets its text and enabled mark again on each entry.
  MenuList* list = ROOTMENU_List();
  MENULIST_SetItemText(list, 6, 0, 227, 0);
  MENULIST_EnableItem(list, 6, 1, 1);
  // Another character (or the hero in state 57) has no weapons, gadgets, armor or help of its own.
  const uint8_t own = PLAYER_InState33Or57(&heroObject) ? 0 : 1;
  // Rows 1 to 4 lead to screens 4, 5, 12 and 26. They are written both ways on each entry, so they
  // come back once the hero leaves states 33 and 57.
  for (uint32_t i = 1; i <= 4; ++i) MENULIST_EnableItem(list, i, own, 1);
}
void ROOTMENU_Update() { UpdateListMenu(ROOTMENU_List(), kStart | kTriangle, 0); }
void ROOTMENU_Draw() { MENULIST_Draw(ROOTMENU_List()); }

// ---- Help menu (26)
void HELPMENU_Enter() {}
void HELPMENU_Exit() {}
void HELPMENU_Update() { UpdateListMenu(HELPMENU_List(), kStart, kTriangle); }
void HELPMENU_Draw() { MENULIST_Draw(HELPMENU_List()); }

// ---- Controls help (13)
void HELPCONTROLS_Enter() {
  // The slot must have its file and memory before a picture is asked of it.
  BACKG_TEXTSTREAMER_RegisterTarget(0, kControlsPak, HUDMAP_LockImage(0), HUDMAP_PICTURE_BYTES);
  // Pictures count from 1, so language 0 takes picture 1.
  BACKG_TEXTSTREAMER_SetImage(0, int32_t(GS_GetLanguage()) + 1);
}
void HELPCONTROLS_Exit() { GiveBackImages(); }
void HELPCONTROLS_Update() { CloseOrBack(CONTROLLER_GetPressed(kMenuInput)); }
void HELPCONTROLS_Draw() {
  const HudRect whole{0, 0, 480, 272};
  // The back text waits until the slot reports its picture drawn.
  if (BACKG_TEXTSTREAMER_DrawSlot(0, &whole, kWhite)) DrawBackText(346);
}

// ---- Moves help (28)
void HELPMOVES_Enter() {
  // Image 1 holds the list and image 0 the streamed picture, so neither overwrites the other.
  InitBox(443);
  InitScrollingList(&s_moves, HUDMAP_LockImage(1), HUDMAP_PICTURE_BYTES, 435, 434, -1);
  BACKG_TEXTSTREAMER_RegisterTarget(0, kMovesPak, HUDMAP_LockImage(0), HUDMAP_PICTURE_BYTES);
  // Name, description and picture all follow from i: 3001 has description 3016 and picture 1, and
  // 3013 has 3028 and 13.
  for (int32_t i = 3001; i <= 3013; ++i)
    MENULIST_AddItem(&s_moves, LiteralText(LOCDBAS_GetString(i)), i + 15, i - 3000, 0, 0, 1, 0, -1);
  MENULIST_Finish(&s_moves);
}
void HELPMOVES_Exit() { GiveBackImages(); }
void HELPMOVES_Update() {
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  if (!CloseOrBack(pressed)) MENULIST_HandleInput(&s_moves, pressed);
  // Asked after the input was handled, so the picture follows a selection moved in this same
  // update.
  if (const MenuListItem* item = MENULIST_Selected(&s_moves); item && item->values[1] != 0)
    BACKG_TEXTSTREAMER_SetImage(0, item->values[1]);
}
void HELPMOVES_Draw() {
  DrawHelpFrame(50, 445, true, 484, 447, 441);
  DrawListPlain(&s_moves);
  const MenuListItem* item = MENULIST_Selected(&s_moves);
  DrawBox(item, item ? LOCDBAS_GetString(item->values[0]) : "");
  if (item && item->values[1] != 0) {
    const HudRect picture = Rect(446);
    BACKG_TEXTSTREAMER_DrawSlot(0, &picture, kWhite);
  }
}

// ---- Help topics (27)
void HELPTOPICS_Enter() {
  InitBox(433);
  // This screen streams no picture, so the list may take image 0 and the exit only has to unlock.
  InitScrollingList(&s_topics, HUDMAP_LockImage(0), HUDMAP_PICTURE_BYTES, 435, 434, -1);
  // Topic 137 is never listed.
  for (int32_t n = 148; n >= 3; --n)
    if (n != 137 && HUD_HelpWasShown(-n))
      MENULIST_AddItem(&s_topics, LiteralText(LOCDBAS_GetString(n + 1999)), -n, 0, 0, 0, 1, 0, -1);
  MENULIST_Finish(&s_topics);
}
void HELPTOPICS_Exit() { HUDMAP_Unlock(); }
void HELPTOPICS_Update() {
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  if (!CloseOrBack(pressed)) MENULIST_HandleInput(&s_topics, pressed);
}
const char* HELPTOPICS_SelectedText() {
  const MenuListItem* item = MENULIST_Selected(&s_topics);
  if (!item) return "";
  // The body is looked up by the id in values[0] on each call. It may be null, which DrawBox
  // accepts.
  const char* text = LOCDBAS_GetHelpString(item->values[0]);
  if (item->values[0] != -136 || !text) return text;
  // This topic names the armor set the game flag holds; the text is a format with its %s.
  const ArmorSetInfo* set = ARMOR_GetSetInfo(GS_GetFlag(182, 0xFF));
  // With no set for the flag's value the text is shown with its %s left in.
  if (!set) return text;
  const HudFormatArg name = HudFormatArg::Text(LOCDBAS_GetString(set->nameText));
  // Written to a static buffer, so the result lasts only until the next call that formats this
  // topic.
  HUD_FormatText(s_topicText, sizeof s_topicText, text, &name, 1);
  return s_topicText;
}
void HELPTOPICS_Draw() {
  DrawHelpFrame(48, 436, false, 482, 437, 432);
  DrawListPlain(&s_topics);
  DrawBox(MENULIST_Selected(&s_topics), HELPTOPICS_SelectedText());
}

// ---- Missions (15)
namespace {
const MissionRecord* SelectedMission() {
  const MenuListItem* item = MENULIST_Selected(&s_missions);
  // values[1] is the record's index in the buffer. The row number would not do, as the list runs
  // backwards and skips null records: with four records row 0 holds index 3.
  return item ? s_missionBuffer[item->values[1]] : nullptr;
}
// The record's level row (the word at byte 48) and picture (the word at byte 52).
uint32_t PictureOf(const MissionRecord* m) { return m->number; }
}  // namespace

void MISSIONS_Enter() {
  HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
  InitBox(462);
  // The banner takes the first 0x10000 bytes of image 0 and the mission picture the rest; image 1
  // is left for the list.
  uint8_t* image = HUDMAP_LockImage(0);
  BACKG_TEXTSTREAMER_RegisterTarget(0, kBannerPak, image, kHalfImage);
  BACKG_TEXTSTREAMER_RegisterTarget(1, kMissionsPak, image + kHalfImage, HUDMAP_PICTURE_BYTES - kHalfImage);
  const uint32_t bytes = MISSION_GetListSize(-1, MISSION_MAIN, false);
  if (bytes < sizeof s_missionBuffer) MISSION_UpdateAll();
  MISSIONS_FillList(bytes);
}
void MISSIONS_FillList(uint32_t pointerBytes) {
  // Cleared first, so pointers from an earlier fill do not remain when this one is shorter or
  // refused.
  std::memset(s_missionBuffer, 0, sizeof s_missionBuffer);
  InitScrollingList(&s_missions, HUDMAP_LockImage(1), HUDMAP_PICTURE_BYTES, 461, 468, 466);
  uint32_t count = 0;
  // The test is strict: 2048 pointers make 8192 bytes and are refused, while 2047 make 8188 and
  // fit.
  if (pointerBytes < sizeof s_missionBuffer) count = MISSION_GetList(s_missionBuffer, -1, MISSION_MAIN, false);
  // Walks from count - 1 down to 0. The test comes before the decrement, so a count of 0 runs no
  // pass and the unsigned index cannot wrap inside the loop.
  for (uint32_t i = count; i-- > 0;) {
    const MissionRecord* m = s_missionBuffer[i];
    if (!m) continue;
    // The title goes in as a text id, so the literal argument is 0 here. Sprite 14 marks a
    // completed mission.
    MENULIST_AddItem(&s_missions, int32_t(m->titleText), int32_t(m->descriptionText), int32_t(i), 0, 0, 0,
                     m->state == MISSION_COMPLETED ? 14 : 0, -1);
  }
  MENULIST_Finish(&s_missions);
}
void MISSIONS_Exit() {
  GiveBackImages();
  HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
}
void MISSIONS_Update() {
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  if (pressed & kStart) {
    // Only the cancel sound is played here, because MISSIONS_Exit plays the closing one.
    HUD_PlaySound(HUD_CUE_CANCEL);
    ToPlay();
  } else if (pressed & kTriangle) {
    HUD_PlaySound(HUD_CUE_CANCEL);
    if (!SCREEN_Back()) {
      HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
      ToPlay();
    }
  } else {
    MENULIST_HandleInput(&s_missions, pressed);
  }
  if (const MissionRecord* m = SelectedMission(); m && PictureOf(m) != 0) {
    BACKG_TEXTSTREAMER_SetImage(0, MISSIONS_BannerOf(m->level));
    BACKG_TEXTSTREAMER_SetImage(1, int32_t(PictureOf(m)));
  }
}
void MISSIONS_Draw() {
  HUD_DrawLayoutScreen(52, kWhite, 0);
  const HudRect title = Rect(464);
  HUD_DrawTextCentered(CentreX(title), title.top, LOCDBAS_GetString(361));
  const MissionRecord* m = SelectedMission();
  if (m) {
    const HudRect banner = Rect(459);
    BACKG_TEXTSTREAMER_DrawSlot(0, &banner, kWhite);
    // The same test as in the update: a mission without a picture must not show the one slot 1
    // still holds from another.
    if (PictureOf(m) != 0) {
      const HudRect picture = Rect(463);
      BACKG_TEXTSTREAMER_DrawSlot(1, &picture, kWhite);
    }
  }
  const MenuListItem* item = MENULIST_Selected(&s_missions);
  DrawBox(item, item ? LOCDBAS_GetString(item->values[0]) : "");
  // Drawn without DrawListPlain, so the current colour code setting applies to mission titles.
  MENULIST_Draw(&s_missions);
  DrawBackText(454);
  if (m) {
    const HudRect level = Rect(460);
    HUD_DrawTextRight(level.right, level.top, LOCDBAS_GetIndexedString(int32_t(m->level), false));
  }
}

// ---- Movie interruption and resume (35)
void SCREEN_MovieInterrupt() {
  SCREEN_SetFlag(1);
  const VID_PlayerState* v = VID_GetPlayerState();
  std::memcpy(s_movie.name, v->name, sizeof s_movie.name);
  // Ends the name even when all 96 bytes were in use, cutting it to 95 characters.
  s_movie.name[sizeof s_movie.name - 1] = 0;
  s_movie.level = v->level, s_movie.letterIndex = v->letterIndex;
  s_movie.fadeFirst = v->fadeFirst, s_movie.skipAtOnce = v->skipAtOnce, s_movie.markSeen = v->markSeen;
  s_movie.done = v->done;
  // A ready callback that has run already is not run a second time.
  s_movie.ready = v->readyCalled ? nullptr : v->ready;
  s_movie.data = v->data;
  s_movie.handle = v->handle;
  // Stopping comes last, after everything needed was read from the player's own state.
  VID_Stop();
}
void SCREEN_MovieReady(void* data) {
  // Given to the player as the replay's ready callback. It passes the call on to the saved
  // callback first, and only then lets the resume screen end.
  if (s_movie.ready) s_movie.ready(data);
  s_movieFinished = true;
}
void MOVIERESUME_Enter() {
  // Cleared before the request, so a ready callback that runs at once is not lost.
  s_movieFinished = false;
  VID_SetLevelMovie(s_movie.level, s_movie.letterIndex);
  VID_MovieRequestDefaultSkip(s_movie.name, s_movie.fadeFirst, s_movie.done, SCREEN_MovieReady, s_movie.data,
                              s_movie.handle, s_movie.markSeen);
}
void MOVIERESUME_Exit() {}
void MOVIERESUME_Update() {
  HUD_ShowDialog(HUD_DIALOG_NONE, LOCDBAS_GetString(528), nullptr, nullptr);
  // Keeps the movie system running while the notice is up. The screen ends when the movie is
  // ready, then drops the dialog and the flag that SCREEN_MovieInterrupt raised.
  VID_Update();
  if (!s_movieFinished) return;
  HUD_PlaySound(HUD_CUE_CANCEL);
  HUD_CloseDialog(0);
  SCREEN_SetFlag(0);
  ToPlay();
}
void MOVIERESUME_Draw() {}
