/*
 * Runs five menu screens: a hub list, cheats, a skins shop with a turning hero preview, skill
 * points and movies already seen. Apart from the hub, whose list is built once, a screen's Enter
 * builds its MenuList from a constant table and the game state flags, Update turns button presses
 * into list movement or an action, Draw paints the layout, and Exit undoes what Enter set up.
 * Cheats, skill points and cinematics borrow the two map images for their list and pictures, so
 * those lists hold only between Enter and Exit. The shop keeps its list in static storage and
 * steps a small state machine on each update to swap the hero's skin.
 */
#include "HUD/extras.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/Player/firstperson.h"
#include "CORE/cheat.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/heroSkin.h"
#include "CORE/launch.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/animation.h"
#include "ENGINE/controller.h"
#include "ENGINE/light.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/rendereffect.h"
#include "ENGINE/skinned_draw.h"
#include "ENGINE/video.h"
#include "HUD/dialog.h"
#include "HUD/gearpreview.h"
#include "HUD/hud.h"
#include "HUD/hudmap.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/rootmenu.h"
#include "HUD/screen.h"
#include "HUD/textformat.h"
#include "HUD/texturestreamer.h"
#include "HUD/w3d.h"
#include "SHARED/WAD/loadGde.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

constexpr uint32_t kMenuInput = 0x6B10, kStart = 0x8, kTriangle = 0x1000, kCross = 0x4000, kL = 0x100, kR = 0x200;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kGrey = 0xFF808080u, kWorn = 0xFF0080FFu, kShort = 0xFF0000D0u;
constexpr uint32_t kRowFill = 0x40602020u, kSelectedRowFill = 0xFFB07050u;
constexpr uint32_t kListFlags = MENULIST_BACK_FILL | MENULIST_SELECTED_ROW_FILL;
constexpr uint32_t kListBytes = 131868;
constexpr uint32_t kBoxBack = 0x40602020u, kBoxFlags = HUD_BOX_SCROLL_AUTO | HUD_BOX_NO_BACK;
constexpr int32_t kBackText = 232;

const char kCheatsPak[] = "host0:C:/QEM/PROJECTS/DPX1/CODE/HUD/DATA/CHEATS.PAK";
const char kSkillsPak[] = "host0:C:/QEM/PROJECTS/DPX1/CODE/HUD/DATA/SKILLPOINTS.PAK";
const char kCinemaPak[] = "host0:C:/QEM/PROJECTS/DPX1/CODE/HUD/DATA/CINEMATICS.PAK";

constexpr MenuListFixedItem kExtrasItems[] = {
    {470, 977, 566, 982, CHEATS_SCREEN}, {488, 978, 567, 983, SKINS_SCREEN}, {489, 979, 568, 984, SKILLS_SCREEN},
    {490, 980, 569, 985, CINEMA_SCREEN}, {479, 981, 570, 986, 20}};
constexpr uint32_t kExtrasCount = sizeof kExtrasItems / sizeof *kExtrasItems;

constexpr CheatEntry kCheats[CHEAT_ENTRIES] = {
    {4002, 1, 2, 1},    {4001, 3, 1, 0},    {4003, 5, 3, 2},    {4010, 7, 9, 9},    {4013, 8, 12, 12},
    {4005, 10, 5, 4},   {4014, 12, 14, 13}, {4004, 14, 4, 3},   {4008, 16, 8, 7},   {4007, 20, 7, 6},
    {4006, 24, 6, 5},   {4011, 24, 10, 10}, {4012, 24, 11, 11}, {4015, 25, 16, 14}};
// CROSS on this toggle is refused while saving is disabled, even when enough skill points are
// earned.
constexpr int32_t kSaveToggle = 14;

constexpr SkinEntry kSkins[SKIN_ENTRIES] = {{0, 0, 4018, 0}, {4, 4, 4021, 3}, {1, 4, 4022, 4}, {3, 6, 4019, 1}, {2, 6, 4020, 2}};
// The entry with this skin gets no row in the shop, so a row number is not a table index; each row
// carries its table index in values[0].
constexpr int32_t kUnlistedSkin = 4;
// The owned flag is a set with one bit per skin entry. The worn flag is not a set: it holds the
// bit number of the one skin being worn.
constexpr uint32_t kOwnedFlag = 154, kWornFlag = 155;

constexpr SkillEntry kSkills[SKILL_ENTRIES] = {
    {0, 4025, 4051, 190, 1},  {1, 4026, 4052, 190, 1},  {2, 4027, 4053, 190, 1},  {4, 4028, 4054, 191, 2},
    {5, 4029, 4055, 191, 2},  {6, 4030, 4056, 191, 2},  {8, 4031, 4057, 192, 3},  {9, 4032, 4058, 192, 3},
    {10, 4033, 4059, 192, 3}, {12, 4034, 4060, 193, 4}, {13, 4035, 4061, 193, 4}, {14, 4048, 4074, 193, 4},
    {16, 4036, 4062, 194, 5}, {17, 4037, 4063, 194, 5}, {20, 4038, 4064, 195, 6}, {24, 4039, 4065, 196, 7},
    {25, 4040, 4066, 196, 7}, {26, 4041, 4067, 196, 7}, {28, 4048, 4074, 197, 8}, {29, 4042, 4068, 197, 8},
    {30, 4043, 4069, 197, 8}, {32, 4044, 4070, 198, 9}, {33, 4045, 4071, 198, 9}, {36, 4046, 4072, 199, 10},
    {37, 4047, 4073, 199, 10}};
// One description has an amount to fill in before it is shown. The other text stands in for the
// description of a skill point not yet earned and for the place of a level not yet visited.
constexpr int32_t kFormattedDescription = 4061, kUnknownText = 481;

// The rows do not run strictly by text number (4089 comes before 4087), so the screen sorts them
// by walking the numbers.
constexpr CinemaEntry kCinema[CINEMA_ENTRIES] = {
    {4077, 1, 0, 1},   {4078, 1, 1, 42},  {4079, 1, 2, 2},   {4080, 2, 0, 3},   {4081, 2, 1, 4},   {4082, 2, 2, 5},
    {4083, 2, 3, 6},   {4084, 2, 4, 7},   {4085, 3, 0, 8},   {4089, 3, 2, 9},   {4087, 3, 3, 10},  {4088, 3, 4, 11},
    {4090, 4, 0, 12},  {4091, 4, 1, 13},  {4096, 5, 0, 14},  {4097, 5, 1, 15},  {4098, 5, 2, 16},  {4099, 6, 0, 18},
    {4100, 6, 1, 19},  {4101, 6, 2, 20},  {4102, 6, 3, 21},  {4103, 6, 4, 22},  {4104, 7, 0, 23},  {4106, 7, 2, 24},
    {4110, 8, 1, 26},  {4111, 8, 2, 27},  {4114, 8, 5, 32},  {4112, 9, 0, 30},  {4113, 9, 1, 31},  {4115, 10, 0, 33},
    {4116, 10, 1, 34}, {4117, 10, 2, 35}, {4118, 10, 3, 36}, {4119, 10, 4, 37}, {4120, 10, 5, 38}, {4121, 10, 6, 39},
    {4122, 10, 8, 43}};
constexpr int32_t kFirstMovieText = 4077, kLastMovieText = 4122;

MenuList s_extras, s_cheats, s_skins, s_skills, s_cinema;
alignas(16) uint8_t s_extrasStorage[MENULIST_FixedStorage(kExtrasCount)];
alignas(16) uint8_t s_skinsStorage[4096];
bool s_extrasBuilt;
// One buffer per row, because the cells are given the buffer's address as their text. Four bytes
// hold three digits and the terminator; the highest requirement in the table is 25.
char s_needed[CHEAT_ENTRIES][4];

SkinsShopState s_shop;
HudBox s_box;
// The row whose description was drawn last. It is only compared, to notice that the selection
// moved and the text box must scroll from its start.
const MenuListItem* s_boxItem;
int32_t s_shownSkillPoints;
char s_description[512];

HudRect Rect(int32_t element) {
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}
// Passes a string where a text number is expected, by giving its address as the number. This
// relies on addresses fitting in 32 bits.
int32_t LiteralText(const char* text) { return int32_t(uintptr_t(text)); }
void ToPlay() { GAME_SetState(GAME_STATE_PLAY, 0); }
void BackOrPlay() {
  // With no earlier screen to return to, leaving the menu means going back to play.
  if (!SCREEN_Back()) ToPlay();
}
void DrawBack(int32_t element) {
  const HudRect r = Rect(element);
  HUD_DrawTextRight(r.right, r.bottom, LOCDBAS_GetString(kBackText));
}
void DrawCentredBottom(int32_t element, int32_t text) {
  const HudRect r = Rect(element);
  HUD_DrawTextCentered(HUD_RectCenterX(r), r.bottom, LOCDBAS_GetString(text));
}
void DrawLeft(int32_t element, int32_t text) {
  const HudRect r = Rect(element);
  HUD_DrawText(r.left, r.bottom, LOCDBAS_GetString(text));
}
void DrawListPlain(MenuList* list) {
  // Colour codes are switched off so that the cell colours decide how a row looks. The earlier
  // setting is put back for whatever is drawn next.
  const bool codes = HUD_ColorCodesEnabled();
  HUD_EnableColorCodes(false);
  MENULIST_Draw(list);
  HUD_EnableColorCodes(codes);
}
void DrawSlot(int32_t slot, int32_t element) {
  const HudRect r = Rect(element);
  BACKG_TEXTSTREAMER_DrawSlot(slot, &r, 0xFFFFFFFFu);
}

// The scrolling list of screens 30, 32 and 33 over the map's second buffer, its pictures
// streamed from `package` into the first.
void BeginStreamedList(MenuList* list, const char* package, int32_t rectElement, int32_t cellRect) {
  // The list lives inside a locked map image, so it must not be read after GiveBackImages has
  // unlocked it.
  MENULIST_Create(list, HUDMAP_LockImage(1), kListBytes);
  const HudRect r = Rect(rectElement);
  MENULIST_SetRect(list, int16_t(r.left), int16_t(r.top), int16_t(r.right), int16_t(r.bottom));
  MENULIST_SetDefaultRects(list, cellRect, -1);
  MENULIST_SetColours(list, kRowFill, kSelectedRowFill);
  MENULIST_SetDefaultFlags(list, 1, 1);
  BACKG_TEXTSTREAMER_RegisterTarget(0, package, HUDMAP_LockImage(0), HUDMAP_PICTURE_BYTES);
}
void EndList(MenuList* list) {
  list->flags |= kListFlags;
  MENULIST_Finish(list);
}
void GiveBackImages() {
  // The streamer's target is one of the locked images, so it is unregistered before the lock goes.
  BACKG_TEXTSTREAMER_UnregisterAll();
  HUDMAP_Unlock();
}
// START and TRIANGLE of the list screens, each after its own cues; true when either was pressed.
bool CloseOrBack(uint32_t pressed, bool closeCue) {
  if (!(pressed & (kStart | kTriangle))) return false;
  if (closeCue) HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
  HUD_PlaySound(HUD_CUE_CANCEL);
  // START wins when both buttons are pressed in the same frame.
  if (pressed & kStart) ToPlay();
  else BackOrPlay();
  return true;
}

bool CheatUnlocked(const CheatEntry& c) { return SCRNEXTRAS_SkillPointCount() >= c.needed; }
// Gives -1 for an empty list or a selection outside it, so callers need only test for a negative
// number.
int32_t SelectedIndex(const MenuList& list) {
  return list.selected >= 0 && uint32_t(list.selected) < list.count ? list.selected : -1;
}

bool SkinOwned(const SkinEntry& s) { return GS_GetFlagBit(kOwnedFlag, uint32_t(s.bit)) != 0; }
int32_t WornBit() { return GS_GetFlag(kWornFlag, 0xFF); }
const SkinEntry* SelectedSkin() {
  const MenuListItem* item = MENULIST_Selected(&s_skins);
  // The unsigned comparison turns a negative index into a huge one, so one test rejects both ends.
  return item && uint32_t(item->values[0]) < SKIN_ENTRIES ? &kSkins[item->values[0]] : nullptr;
}
int8_t LoadedSkin() {
  const LauncherBlock* b = LAUNCH_GetBlock();
  // Without a launcher block the answer is -1, which matches no skin in the table: the preview
  // then goes without armor, and leaving the shop loads the worn skin again.
  return b ? b->loadedSkin : -1;
}
void SetHeroSkin(int32_t skin) {
  if (GameStateBlock* b = GS_GetBlock()) b->heroSkin = uint8_t(skin);
}
void LoadSkin(int32_t skin) {
  HEROSKIN_BeginLoadSinglePlayerSkin(int8_t(skin), 1);
  HEROSKIN_Finish();
}
// Eases from 0 to 1 with no speed at either end: 0 gives 0, 0.5 gives 0.5, 1 gives 1.
float Smooth(float t) { return 3.0f * t * t - 2.0f * t * t * t; }
float ScaleAt(float t, float base) {
  if (t <= 0.0001f) return base;
  if (t >= 0.999f) return 0.0f;
  return base * (1.0f - Smooth(t));
}

// The hero preview, with a mixer and two tracks of its own.
HeroPreview s_preview;
constexpr float kPreviewScaleBase = 8.0f, kTurnStep = 0.1f, kShrinkStep = 1.0f / 6.0f;
// Counted in steps of the loading state: the skin is loaded on the fifth and the preview starts to
// grow after the tenth.
constexpr int32_t kLoadFrame = 5, kDoneFrame = 10;
constexpr uint32_t kFreeControl = 0x40000;

const CinemaEntry* SelectedMovie() {
  const MenuListItem* item = MENULIST_Selected(&s_cinema);
  return item && uint32_t(item->values[1]) < CINEMA_ENTRIES ? &kCinema[item->values[1]] : nullptr;
}
// Each level has 16 bits spread over two flags from 160 on, one bit per movie. Level 5, movie 2 is
// bit 2 of the pair starting at flag 170.
bool MovieSeen(const CinemaEntry& e) { return GS_GetFlagBit16(160 + 2 * uint32_t(e.level), uint32_t(e.movie)) != 0; }

}  // namespace

const CheatEntry& SCRNCHEATS_Entry(uint32_t n) { return kCheats[n < CHEAT_ENTRIES ? n : 0]; }
const SkinEntry& SCRNSKINS_Entry(uint32_t n) { return kSkins[n < SKIN_ENTRIES ? n : 0]; }
// Skill entries are numbered from 1, unlike the other tables, because 0 marks an unearned row in
// the list. Anything out of range, 0 included, gives the first entry.
const SkillEntry& SCRNSKILL_Entry(uint32_t n) { return kSkills[n >= 1 && n <= SKILL_ENTRIES ? n - 1 : 0]; }
const CinemaEntry& SCRNCINEMA_Entry(uint32_t n) { return kCinema[n < CINEMA_ENTRIES ? n : 0]; }

int32_t SCRNEXTRAS_SkillPointCount() {
  int32_t count = 0;
  // Six flags of eight bits each, one bit per skill point. The same bits are tested one by one in
  // SCRNSKILL_BuildList.
  for (uint32_t n = 119; n <= 124; ++n) count += std::popcount(uint32_t(GS_GetFlag(n, 0xFF)));
  return count;
}

// ---- Extras menu (29)
MenuList* SCRNEXTRAS_List() {
  // Built on first use and then kept, since its rows do not depend on the game's progress. Keeping
  // it also keeps the selected row between visits.
  if (!s_extrasBuilt) {
    s_extrasBuilt = true;
    MENULIST_BuildFixed(&s_extras, s_extrasStorage, sizeof s_extrasStorage, kExtrasItems, kExtrasCount, 1.0f);
  }
  return &s_extras;
}
void SCRNEXTRAS_Enter() {}
void SCRNEXTRAS_Exit() {}
void SCRNEXTRAS_Update() {
  MenuList* list = SCRNEXTRAS_List();
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  if (pressed & (kStart | kTriangle)) {
    HUD_PlaySound(HUD_CUE_CANCEL), HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    if (pressed & kStart) ToPlay();
    else SCREEN_Request(ROOTMENU_SCREEN);
  } else if (!(pressed & kCross)) {
    // The list sees the buttons only when neither a leave button nor CROSS was pressed, so a frame
    // never both moves the selection and acts on it.
    MENULIST_HandleInput(list, pressed);
  } else if (MenuListItem* item = MENULIST_Selected(list); item && item->enabled) {
    HUD_PlaySound(HUD_CUE_CONFIRM), HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
    SCREEN_Request(uint32_t(item->values[0]));
  }
  list->itemElementColour = HUD_LerpColour(*SCREEN_HighlightRamp(0));
}
void SCRNEXTRAS_Draw() { MENULIST_Draw(SCRNEXTRAS_List()); }

// ---- Cheats (30)
MenuList* SCRNCHEATS_List() { return &s_cheats; }
void SCRNCHEATS_BuildList() {
  // The count is read once here. A locked cheat shows text 520 instead of its name until the list
  // is built again at the next Enter.
  const int32_t points = SCRNEXTRAS_SkillPointCount();
  for (uint32_t i = 0; i < CHEAT_ENTRIES; ++i) {
    const CheatEntry& c = kCheats[i];
    std::snprintf(s_needed[i], sizeof s_needed[i], "%d", int(c.needed));
    MENULIST_BeginItem(&s_cheats, 0, 0, 0, 0);
    MENULIST_AddCell(&s_cheats, points < c.needed ? 520 : c.text, 0, 0, 370, -1, 0, -1);
    MENULIST_AddCell(&s_cheats, LiteralText(s_needed[i]), 1, 0, 369, -1, 2, -1);
    MENULIST_EndItem(&s_cheats);
  }
}
void SCRNCHEATS_RefreshColours() {
  for (uint32_t i = 0; i < s_cheats.count && i < CHEAT_ENTRIES; ++i) {
    const CheatEntry& c = kCheats[i];
    // White means unlocked and switched on. A cheat that is locked and one that is merely off are
    // both grey; the text and the picture tell them apart.
    const uint32_t colour = CheatUnlocked(c) && CHEAT_IsOn(c.toggle) ? kWhite : kGrey;
    for (uint32_t cell = 0; cell < 2; ++cell) MENULIST_SetCellColours(&s_cheats, i, cell, colour, colour, kGrey);
  }
}
int32_t SCRNCHEATS_Picture(uint32_t n) {
  const CheatEntry& c = SCRNCHEATS_Entry(n);
  return CheatUnlocked(c) ? c.picture : CHEAT_LOCKED_PICTURE;
}
void SCRNCHEATS_Enter() {
  BeginStreamedList(&s_cheats, kCheatsPak, 368, 370);
  SCRNCHEATS_BuildList();
  EndList(&s_cheats);
  // Must follow the build, because it walks the rows that exist and does nothing on an empty list.
  SCRNCHEATS_RefreshColours();
}
void SCRNCHEATS_Exit() {
  GiveBackImages();
  HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
}
void SCRNCHEATS_Update() {
  const int32_t n = SelectedIndex(s_cheats);
  // Requested before the dialog check, so the picture still follows the selected row while a
  // dialog holds the input.
  if (n >= 0)
    BACKG_TEXTSTREAMER_SetImage(0, SCRNCHEATS_Picture(uint32_t(n)));
  // The buttons belong to an open dialog. Without this, the press that answers it would also
  // toggle a cheat or leave the screen.
  if (HUD_DialogActive()) return;
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  if (CloseOrBack(pressed, false)) return;
  if (!(pressed & kCross)) {
    MENULIST_HandleInput(&s_cheats, pressed);
  } else if (n >= 0) {
    const CheatEntry& c = kCheats[n];
    if (!CheatUnlocked(c) || (c.toggle == kSaveToggle && GS_IsSaveDisabled())) {
      HUD_PlaySound(HUD_CUE_WRONG);
    } else {
      HUD_PlaySound(HUD_CUE_TOGGLE);
      CHEAT_Toggle(c.toggle);
    }
  }
  // Runs after the toggle so the row changes colour in the same frame.
  SCRNCHEATS_RefreshColours();
}
void SCRNCHEATS_Draw() {
  HUD_DrawLayoutScreen(41, -1, 0);
  DrawCentredBottom(371, 470);
  DrawBack(374);
  DrawLeft(367, 313);
  DrawListPlain(&s_cheats);
  HUD_SetTextColor(kWhite);
  DrawCentredBottom(366, 470);
  DrawCentredBottom(372, 489);
  const HudRect picture = Rect(373);
  BACKG_TEXTSTREAMER_DrawSlot(0, &picture, uint32_t(-1));
}

// ---- Skins shop (31)
const SkinsShopState& SCRNSKINS_State() { return s_shop; }
MenuList* SCRNSKINS_List() { return &s_skins; }
void SCRNSKINS_ResetScale() { s_shop.baseScale = kPreviewScaleBase, s_shop.scale = s_shop.baseScale; }
void SCRNSKINS_BuildList() {
  // This list has storage of its own and does not lock the map images, so leaving the shop has no
  // images to give back.
  MENULIST_Init(&s_skins, s_skinsStorage, sizeof s_skinsStorage);
  const HudRect r = Rect(559);
  MENULIST_SetRect(&s_skins, int16_t(r.left), int16_t(r.top), int16_t(r.right), int16_t(r.bottom));
  MENULIST_SetDefaultRects(&s_skins, 558, -1);
  MENULIST_SetColours(&s_skins, kRowFill, kSelectedRowFill);
  for (uint32_t i = 0; i < SKIN_ENTRIES; ++i)
    if (kSkins[i].skin != kUnlistedSkin) MENULIST_AddItem(&s_skins, kSkins[i].text, int32_t(i), 0, 0, 0, 0, 0, -1);
  EndList(&s_skins);
}
void SCRNSKINS_RefreshColours() {
  for (uint32_t i = 0; i < s_skins.count; ++i) {
    const SkinEntry& s = kSkins[uint32_t(s_skins.items[i]->values[0]) % SKIN_ENTRIES];
    // Worn is tested before owned, since a worn skin would otherwise look like any other owned
    // one.
    const uint32_t colour = s.bit == WornBit() ? kWorn : SkinOwned(s) ? kWhite : kGrey;
    MENULIST_SetCellColours(&s_skins, i, 0, colour, colour, kGrey);
  }
}

void SCRNSKINS_PreviewInit() { GEARPREVIEW_HeroInit(&s_preview, GEARPREVIEW_HeroMoby(PLAYER_GetHero())); }
const HeroPreview& SCRNSKINS_Preview() { return s_preview; }
bool SCRNSKINS_PreviewHasForm() { return s_preview.form != nullptr; }
bool SCRNSKINS_PreviewAnimated() { return s_preview.animated != 0; }

// Swaps the previewed skin while it cannot be seen. A new selection shrinks the hero over about
// six steps, waits ten steps around the load, then grows it back over about six. One call is one
// step, made once per update, and the state moves on only here. Nothing happens while no row is
// selected.
void SCRNSKINS_PreviewStep() {
  SkinsShopState& s = s_shop;
  if (!MENULIST_Selected(&s_skins)) return;
  const int32_t selected = s_skins.selected;
  switch (s.previewState) {
    case SKINS_PREVIEW_SHOWN:
      // Resting at full size. The scale is not recomputed in this state, so it stays as the last
      // growing step or SCRNSKINS_ResetScale left it.
      if (selected != s.shownItem) {
        SCRNSKINS_RefreshColours();
        s.previewState = SKINS_PREVIEW_SHRINKING;
        s.t = 0.0f;
      }
      break;
    case SKINS_PREVIEW_SHRINKING:
      s.t = std::min(1.0f, s.t + kShrinkStep);
      s.scale = ScaleAt(s.t, s.baseScale);
      // Adding 1/6 six times may not land exactly on 1, hence the tolerance.
      if (std::fabs(s.t - 1.0f) <= 0.00001f) {
        s.loadFrame = 0;
        s.previewState = SKINS_PREVIEW_LOADING;
        // The enabled mask stays 0 through the loading state. SCRNSKINS_Exit sets it to 0x200 as
        // well, so leaving in the middle of a load does not leave it at 0.
        CONTROLLER_SetEnabledMask(0);
      }
      break;
    case SKINS_PREVIEW_LOADING:
      // Equality with the counter makes the load happen once. It takes the row selected now, so
      // moves made during the shrink end in a single load of the last one.
      if (++s.loadFrame == kLoadFrame) {
        if (const SkinEntry* e = SelectedSkin()) {
          LoadSkin(e->skin);
          SetHeroSkin(e->skin);
        }
      }
      if (s.loadFrame >= kDoneFrame) {
        s.shownItem = selected;
        // The form was taken from the hero before the new skin came in, so it is fetched again
        // before anything is drawn.
        SCRNSKINS_PreviewInit();
        s.previewState = SKINS_PREVIEW_GROWING;
        CONTROLLER_SetEnabledMask(0x200);
      }
      break;
    case SKINS_PREVIEW_GROWING:
      // A change during growth turns back from the current size, because t is not reset to 0. This
      // call still takes one growing step; if that step reaches full size, the state becomes SHOWN
      // and the next call starts the shrink there.
      if (selected != s.shownItem) {
        SCRNSKINS_RefreshColours();
        s.previewState = SKINS_PREVIEW_SHRINKING;
      }
      s.t = std::max(0.0f, s.t - kShrinkStep);
      s.scale = ScaleAt(s.t, s.baseScale);
      if (std::fabs(s.t) <= 0.00001f) s.previewState = SKINS_PREVIEW_SHOWN;
      break;
    default:
      break;
  }
}

void SCRNSKINS_DrawPreview(float angle) {
  HeroPreview& p = s_preview;
  // Nothing is drawn during loading, when the skin behind the form is being replaced.
  if (!p.form || !p.form->model || s_shop.previewState == SKINS_PREVIEW_LOADING) return;
  Player* hero = PLAYER_GetHero();
  // A loaded skin is drawn bare; otherwise the hero wears the armor it has on.
  const bool armor = LoadedSkin() == 0 && hero && p.moby;
  uint16_t armorMask = 0;
  if (armor) {
    // These changes to the hero outlast the draw. SCRNSKINS_Exit sets the flag, the group mask and
    // the hidden armor again to suit the skin that is finally worn.
    hero->flags &= ~kFreeControl;
    armorMask = hero->armorDrawFlags;
    p.moby->groupMask = armorMask;
    PLAYER_SetArmorHidden(true);
  }
  GEARPREVIEW_DrawHero(&p, hero, {angle, {0.125f, -0.09f, 0.0f}, s_shop.scale, armorMask, armor});
}

void SCRNSKINS_Enter() {
  // Bit 0 is granted on every visit, so the skin with that bit never has to be bought.
  GS_SetFlagBit(kOwnedFlag, 1, 0);
  SCRNSKINS_BuildList();
  SCRNSKINS_RefreshColours();
  for (uint32_t i = 0; i < s_skins.count; ++i)
    if (kSkins[uint32_t(s_skins.items[i]->values[0]) % SKIN_ENTRIES].bit == WornBit()) {
      MENULIST_Select(&s_skins, i);
      // Marks the worn row as already shown, so opening the shop does not start a shrink and a
      // load.
      s_shop.shownItem = int32_t(i);
      break;
    }
  s_shop.purchase = 0;
  SCRNSKINS_ResetScale();
  s_shop.previewState = SKINS_PREVIEW_SHOWN;
  s_shop.t = 1.0f;
  SCRNSKINS_PreviewInit();
  SCRNSKINS_PreviewStep();
}

void SCRNSKINS_Exit() {
  HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
  CONTROLLER_SetEnabledMask(0x200);
  // The preview's tracks stay with this screen: their key caches go back now.
  GEARPREVIEW_ReleaseTracks(s_preview.tracks, 2);
  // Browsing loads skins that may not be worn or even owned. The worn one is put back here, and
  // loaded again only if another is in memory.
  for (const SkinEntry& e : kSkins) {
    if (e.bit != WornBit()) continue;
    if (e.skin != LoadedSkin()) LoadSkin(e.skin);
    SetHeroSkin(e.skin);
    break;
  }
  Player* hero = PLAYER_GetHero();
  if (!hero) return;
  Moby* moby = hero->heroMoby;
  // Under free control the hero shows all its groups and no hidden armor. Otherwise, with skin 0,
  // the groups follow the armor being worn. For any other skin the hero is left as it is.
  if (PLAYER_IsFreeControl(hero)) {
    hero->flags |= kFreeControl;
    if (moby) moby->groupMask = 0xFFFF;
    PLAYER_SetArmorHidden(false);
  } else if (GS_GetBlock() && GS_GetBlock()->heroSkin == 0) {
    hero->flags &= ~kFreeControl;
    if (moby) moby->groupMask = hero->armorDrawFlags;
    PLAYER_SetArmorHidden(true);
  }
}

void SCRNSKINS_Update() {
  SkinsShopState& s = s_shop;
  // Purchase 0 is browsing and 1 is the question on screen. While the question is up the list gets
  // no input, so the selected skin is still the one whose price was checked.
  if (s.purchase == 0) {
    const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput), held = CONTROLLER_GetButtonsWithStick(kMenuInput);
    if (pressed & kStart) {
      HUD_PlaySound(HUD_CUE_CANCEL);
      ToPlay();
      return;
    }
    if (pressed & kTriangle) {
      HUD_PlaySound(HUD_CUE_CANCEL);
      BackOrPlay();
      return;
    }
    // Turning takes the frame: while R or L is held, CROSS and list movement are ignored, and R
    // wins over L.
    if (held & kR) {
      s.angle += kTurnStep;
    } else if (held & kL) {
      s.angle -= kTurnStep;
    } else if (pressed & kCross) {
      if (const SkinEntry* e = SelectedSkin()) {
        if (SkinOwned(*e)) {
          GS_SetFlag(kWornFlag, uint8_t(e->bit), 0xFF);
          SCRNSKINS_RefreshColours();
          HUD_PlaySound(HUD_CUE_TOGGLE);
        } else if (GS_GetTitaniumBolts() < uint32_t(e->price)) {
          HUD_PlaySound(HUD_CUE_WRONG);
        } else {
          // Only records the wish. The dialog first appears in the next update, with the question
          // formatted just below.
          s.purchase = 1;
        }
        const HudFormatArg name = HudFormatArg::Text(LOCDBAS_GetString(e->text));
        HUD_FormatText(s.question, sizeof s.question, LOCDBAS_GetString(277), &name, 1);
      }
    } else {
      MENULIST_HandleInput(&s_skins, pressed);
    }
    // One correction is enough because the angle moves by 0.1 per update: 3.2 becomes about -3.08.
    if (s.angle > float(M_PI)) s.angle -= 2.0f * float(M_PI);
    if (s.angle < -float(M_PI)) s.angle += 2.0f * float(M_PI);
  } else {
    // Shown again on every update, because the dialog closes by itself once its caller stops
    // showing it.
    HUD_ShowDialog(HUD_DIALOG_YES_NO, s.question, LOCDBAS_GetString(548), LOCDBAS_GetString(311));
    const int32_t answer = HUD_DialogResult();
    if (answer == 1) {
      if (const SkinEntry* e = SelectedSkin()) {
        // The bolts were checked when the question was raised. Buying only sets the owned bit;
        // wearing the skin takes another CROSS on the same row.
        GS_SpendTitaniumBolts(uint32_t(e->price));
        GS_SetFlagBit(kOwnedFlag, 1, uint32_t(e->bit));
      }
      SCRNSKINS_RefreshColours();
      HUD_PlaySound(HUD_CUE_CONFIRM);
      // Closed silently, since the answer has just played its own cue.
      HUD_CloseDialog(1);
      s.purchase = 0;
    } else if (answer == 2) {
      HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
      HUD_CloseDialog(1);
      s.purchase = 0;
    }
  }
  // Also runs while the question is up, so a shrink or load already under way is finished behind
  // it.
  SCRNSKINS_PreviewStep();
}

void SCRNSKINS_Draw() {
  HUD_DrawLayoutScreen(59, -1, 0);
  HUD_SetTextColor(kWhite);
  if (const SkinEntry* e = SelectedSkin()) {
    const bool owned = SkinOwned(*e);
    DrawCentredBottom(560, 488);
    DrawBack(565);
    DrawLeft(557, owned ? 228 : 233);
    DrawLeft(554, 268);
    char text[64];
    if (!owned) {
      const HudRect price = Rect(555);
      std::snprintf(text, sizeof text, "%u", unsigned(e->price));
      HUD_DrawTextRight(price.right, price.bottom, text);
      HUD_DrawSpriteInRect(7, Rect(556), kWhite);
    }
    const bool codes = HUD_ColorCodesEnabled();
    HUD_EnableColorCodes(false);
    const HudRect label = Rect(562);
    std::snprintf(text, sizeof text, "%s:", LOCDBAS_GetString(492));
    HUD_DrawText(label.left, label.bottom, text);
    HUD_EnableColorCodes(codes);
    const uint32_t bolts = GS_GetTitaniumBolts();
    const HudRect count = Rect(564);
    std::snprintf(text, sizeof text, "%u", unsigned(bolts));
    // The balance turns to the kShort colour only when it matters: the skin is not owned and costs
    // more than the player has.
    HUD_SetTextColor(bolts >= uint32_t(e->price) || owned ? kWhite : kShort);
    HUD_DrawTextRight(count.right, count.bottom, text);
    HUD_DrawSpriteInRect(7, Rect(563), kWhite);
  }
  HUD_SetTextColor(kWhite);
  DrawListPlain(&s_skins);
  SCRNSKINS_DrawPreview(s_shop.angle);
}

// ---- Skill points (32)
MenuList* SCRNSKILL_List() { return &s_skills; }
void SCRNSKILL_BuildList() {
  for (uint32_t n = 1; n <= SKILL_ENTRIES; ++n) {
    const SkillEntry& e = kSkills[n - 1];
    // Eight skill points share a flag: bit number 13 is bit 5 of flag 120.
    const bool earned = GS_GetFlagBit(119 + uint32_t(e.bit) / 8, uint32_t(e.bit) % 8) != 0;
    const int32_t place = GS_IsLevelVisited(e.level) ? e.place : kUnknownText;
    if (earned)
      MENULIST_AddItem(&s_skills, LiteralText(LOCDBAS_GetString(e.name)), 0, e.description, e.place, int32_t(n), 1, 0, -1);
    else
      MENULIST_AddItem(&s_skills, LiteralText(LOCDBAS_GetString(e.name)), 0, kUnknownText, place, 0, 1, 0, -1);
  }
}
void SCRNSKILL_RefreshColours() {
  for (uint32_t i = 0; i < s_skills.count; ++i) {
    const uint32_t colour = s_skills.items[i]->values[3] != 0 ? kWhite : kGrey;
    MENULIST_SetCellColours(&s_skills, i, 0, colour, colour, kGrey);
  }
}
const char* SCRNSKILL_Description(int32_t text) {
  const char* format = LOCDBAS_GetString(text);
  if (text != kFormattedDescription || !format) return format;
  // The amount depends on the mode, 950 in challenge mode and 600 otherwise, so the text is
  // formatted on each call. The result sits in one static buffer and lasts until the next such
  // call. Other texts, and a missing one, are returned as they are.
  const HudFormatArg amount = HudFormatArg::Int(GS_IsChallengeMode() ? 950 : 600);
  HUD_FormatText(s_description, sizeof s_description, format, &amount, 1);
  return s_description;
}
void SCRNSKILL_Enter() {
  const HudRect r = Rect(545);
  HUD_InitBox(&s_box, HUD_RectCenterX(r), HUD_RectCenterY(r), HUD_RectWidth(r), HUD_RectHeight(r), kBoxBack);
  s_box.flags |= kBoxFlags;
  s_box.startHalfway = 0;
  // No row counts as drawn yet, so the first draw starts the description from its beginning.
  s_boxItem = nullptr;
  // Taken once on entry; the "n/total" line in the draw shows this number and does not recount.
  s_shownSkillPoints = SCRNEXTRAS_SkillPointCount();
  BeginStreamedList(&s_skills, kSkillsPak, 549, 547);
  SCRNSKILL_BuildList();
  EndList(&s_skills);
  SCRNSKILL_RefreshColours();
}
void SCRNSKILL_Exit() { GiveBackImages(); }
void SCRNSKILL_Update() {
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  if (!CloseOrBack(pressed, true)) MENULIST_HandleInput(&s_skills, pressed);
  // An unearned row requests nothing, and the draw leaves the picture slot out for it as well.
  if (const MenuListItem* item = MENULIST_Selected(&s_skills); item && item->values[3] != 0)
    BACKG_TEXTSTREAMER_SetImage(0, item->values[3]);
}
void SCRNSKILL_Draw() {
  HUD_DrawLayoutScreen(58, -1, 0);
  DrawCentredBottom(551, 489);
  DrawBack(553);
  DrawLeft(546, 485);
  DrawListPlain(&s_skills);
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", int(s_shownSkillPoints), int(SKILL_ENTRIES));
  const HudRect count = Rect(550);
  HUD_DrawText(count.left, count.bottom, text);
  const MenuListItem* item = MENULIST_Selected(&s_skills);
  if (!item) return;
  s_box.text = SCRNSKILL_Description(item->values[1]);
  if (!s_box.text) s_box.text = "";
  // The text is set on every draw, but the scroll restarts only when the row changes; restarting
  // each frame would hold a long description at its first lines.
  if (item != s_boxItem) {
    HUD_BoxRestartScroll(&s_box);
    s_boxItem = item;
  }
  HUD_SetTextColor(kWhite);
  HUD_DrawTextBox(&s_box);
  const HudRect place = Rect(548);
  HUD_DrawTextRight(place.right, place.bottom, LOCDBAS_GetString(item->values[2]));
  if (item->values[3] != 0) DrawSlot(0, 552);
}

// ---- Cinematics (33)
MenuList* SCRNCINEMA_List() { return &s_cinema; }
int32_t SCRNCINEMA_FindEntry(int32_t text) {
  for (uint32_t i = 0; i < CINEMA_ENTRIES; ++i)
    if (kCinema[i].text == text) return int32_t(i);
  // Some numbers between the first and last movie text have no entry, 4086 for one.
  return -1;
}
void SCRNCINEMA_BuildList() {
  // Walking the text numbers puts the rows in that order whatever the table's order. Unseen movies
  // are left out altogether, so the list can be empty.
  for (int32_t text = kFirstMovieText; text <= kLastMovieText; ++text) {
    const int32_t n = SCRNCINEMA_FindEntry(text);
    if (n >= 0 && MovieSeen(kCinema[n])) MENULIST_AddItem(&s_cinema, text, 0, n, 0, 0, 0, 0, -1);
  }
}
// Ends the distortion that the update may have switched on for the movie. It is passed with every
// request, and clearing it when it was never set does no harm.
void SCRNCINEMA_MovieDone(void*) { RENDEREFFECT_DistortionOn = 0; }
void SCRNCINEMA_Enter() {
  BeginStreamedList(&s_cinema, kCinemaPak, 377, 376);
  SCRNCINEMA_BuildList();
  EndList(&s_cinema);
  // The effect parameters are saved before they are cleared, and SCRNCINEMA_Exit restores them, so
  // the two calls must stay paired.
  RENDEREFFECT_SaveParams();
  RENDEREFFECT_ClearParams();
}
void SCRNCINEMA_Exit() {
  GiveBackImages();
  HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
  RENDEREFFECT_RestoreParams();
}
void SCRNCINEMA_Update() {
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  if (CloseOrBack(pressed, false)) return;
  const CinemaEntry* e = SelectedMovie();
  if (!(pressed & kCross)) {
    MENULIST_HandleInput(&s_cinema, pressed);
  } else if (e) {
    HUD_PlaySound(HUD_CUE_CONFIRM);
    // Only movies 0 and 2 of level 5 play with distortion; SCRNCINEMA_MovieDone turns it off
    // again.
    if (e->level == 5 && (e->movie == 0 || e->movie == 2)) RENDEREFFECT_DistortionOn = 1;
    // A movie still playing is interrupted before the next one is requested.
    if (VID_IsPlaying()) SCREEN_MovieInterrupt();
    VID_RequestOtherLevelMovie(e->level, e->movie, false, SCRNCINEMA_MovieDone, nullptr, nullptr, -1, false);
  } else {
    // Reached when CROSS is pressed with no movie selected, as in an empty list.
    HUD_PlaySound(HUD_CUE_WRONG);
  }
  // The selection is read again because the input above may have moved it, so the picture changes
  // in the same update.
  if (const CinemaEntry* shown = SelectedMovie(); shown && shown->picture != 0)
    BACKG_TEXTSTREAMER_SetImage(0, shown->picture);
}
void SCRNCINEMA_Draw() {
  HUD_DrawLayoutScreen(42, -1, 0);
  DrawCentredBottom(379, 490);
  DrawBack(380);
  DrawLeft(375, 536);
  DrawListPlain(&s_cinema);
  if (const CinemaEntry* e = SelectedMovie(); e && e->picture != 0) DrawSlot(0, 378);
}

// Returns the shop and the preview to their starting state. With no form set, the preview draws
// nothing until SCRNSKINS_PreviewInit runs again. The lists are left alone: the hub's stays built
// and the others are rebuilt on entry.
void SCRNEXTRAS_ModuleReset() {
  s_shop = SkinsShopState{};
  SCRNSKINS_ResetScale();
  GEARPREVIEW_ReleaseTracks(s_preview.tracks, 2);
  s_preview.moby = nullptr;
  s_preview.form = nullptr;
  s_preview.animated = 0;
  s_boxItem = nullptr;
  s_shownSkillPoints = 0;
}
