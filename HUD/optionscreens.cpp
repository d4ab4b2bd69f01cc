/*
 * Runs three screens over one shared game state block, with Enter, Update, Draw and Exit as the
 * entry points of each. The two option lists are built on first use with empty value cells; a
 * refresh turns the block's words into texts on entry and again after the input of a frame, so an
 * edit shows at once. Enter clears a changed flag, edit keys set it and Exit reads it, so a visit
 * has to begin with Enter for the save to concern that visit alone. The language screen instead
 * moves a cursor over two parallel tables, and a move stores the new code and then reloads the
 * texts. The static state outlives a visit and is set up by SCRNOPTIONS_ModuleReset.
 */
#include "HUD/optionscreens.h"

#include <cstring>

#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/controller.h"
#include "HUD/hud.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/saverequest.h"
#include "HUD/screen.h"
#include "HUD/w3d.h"

namespace {

constexpr uint32_t kMenuInput = 0x6B10, kStart = 0x8, kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80;
constexpr uint32_t kTriangle = 0x1000, kCross = 0x4000;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kGameMenu = 6;
constexpr int32_t kOn = 245, kOff = 246, kInverted = 255, kNormal = 254;
constexpr int32_t kVolumeStep = 5;
constexpr uint16_t kTickHold = 8;

// A row of the option lists: its name and value cells, each placed by a window-file element and
// rectangle (a value element of 0: no value cell), and the element lit under the selection.
struct OptionRow {
  int32_t text, element, rect, valueElement, valueRect, itemElement;
};
// A row's index here is its number in the refresh, the update and list->selected, so moving a row
// means changing those too. Rows 1 and 2 are the volumes; they have no value cell and Draw shows
// them as bars.
constexpr OptionRow kSoundRows[] = {{240, 826, 344, 837, 345, 829},
                                    {241, 833, 341, 0, 0, 835},
                                    {242, 834, 335, 0, 0, 836},
                                    {243, 827, 337, 838, 338, 830},
                                    {244, 828, 339, 839, 340, 831}};
constexpr OptionRow kControlRows[] = {{320, 840, 348, 853, 356, 846}, {257, 842, 352, 855, 359, 848},
                                      {256, 841, 364, 854, 362, 847}, {258, 843, 353, 856, 360, 849},
                                      {411, 844, 350, 857, 357, 850}, {319, 845, 351, 858, 358, 851},
                                      {459, 1179, 355, 1181, 361, 1178}};
constexpr uint32_t kSoundCount = sizeof kSoundRows / sizeof *kSoundRows;
constexpr uint32_t kControlCount = sizeof kControlRows / sizeof *kControlRows;

MenuList s_sound, s_control;
alignas(16) uint8_t s_soundStorage[MENULIST_FixedStorage(kSoundCount)];
alignas(16) uint8_t s_controlStorage[MENULIST_FixedStorage(kControlCount)];
bool s_soundBuilt, s_controlBuilt;
// Set by an edit key, not by comparing values: flipping a switch twice still counts as a change
// until the next Enter.
uint8_t s_soundChanged, s_controlChanged;
uint16_t s_hold;
int32_t s_controlSet;

// The language grid, row-major over 3 rows of 4 columns.
constexpr int32_t kColumns = 4, kRows = 3;
// Both tables share the index row * 4 + column. Codes run down the columns, so column 2, row 1
// holds 2 * 3 + 1 = 7. The empty last cell repeats the first cell's code 0, so emptiness must be
// told by the picture.
constexpr int32_t kPictures[kRows * kColumns] = {11, 5, 6, 2, 9, 4, 7, 1, 3, 8, 10, 0};
constexpr int32_t kCodes[kRows * kColumns] = {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 0};
constexpr int32_t kLanguageNames = 347;
int32_t s_column, s_row;
HudRamp s_blink;

GameStateBlock& Block() { return *GS_GetBlock(); }

// Puts a row's name in cell 0 and its value in cell 1, where SetValue writes. Value cells start
// with text 0, so a new list needs a refresh before it is drawn.
void BuildOptionList(MenuList* list, void* storage, uint32_t size, const OptionRow* rows, uint32_t count,
                     uint32_t flags, float scale) {
  MENULIST_Init(list, storage, size);
  list->flags = flags;
  list->textScale = list->selectedTextScale = scale;
  list->elementColour = 0xFF09A5D0u;
  list->selectedTextColour = kWhite;
  for (uint32_t i = 0; i < count; ++i) {
    const OptionRow& r = rows[i];
    MENULIST_BeginItem(list, 0, 0, 0, 0);
    MENULIST_SetDefaultElement(list, r.element);
    MENULIST_AddCell(list, r.text, 0, 0, r.rect, -1, 0, -1);
    if (r.valueElement != 0) {
      MENULIST_SetDefaultElement(list, r.valueElement);
      MENULIST_AddCell(list, 0, 0, 0, r.valueRect, -1, 0, -1);
    }
    MENULIST_EndItem(list);
  }
  MENULIST_Finish(list);
  // The second bound keeps this within the items the list holds, should it have taken fewer than
  // the table has.
  for (uint32_t i = 0; i < count && i < list->count; ++i) list->items[i]->element = rows[i].itemElement;
}

int32_t Toggle(uint32_t word) { return word != 0 ? kOn : kOff; }
// Exactly -1.0f reads as inverted; -0.5f would show as normal.
int32_t Sign(float word) { return word == -1.0f ? kInverted : kNormal; }
// Swaps 0 and 1, so the word has to hold one of these.
void Flip(uint32_t& word) { word = 1 - word; }
// Flips the sign bit and leaves the magnitude alone: 1.0f is 0x3F800000 and becomes 0xBF800000,
// which is -1.0f. Copying through memcpy keeps to the aliasing rules.
void Negate(float& word) {
  uint32_t bits;
  std::memcpy(&bits, &word, 4);
  bits ^= 0x80000000u;
  std::memcpy(&word, &bits, 4);
}
void SetValue(MenuList* list, uint32_t row, int32_t text) { MENULIST_SetItemText(list, row, 1, text, 0); }

HudRect Rect(int32_t element) {
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}
void DrawInPlace(int32_t element) { HUD_DrawElement(element, 0, 0, 0, kWhite, 1.0f, 1.0f, 0, 0); }
// The texts below the option lists: back, move and the option hint, whose left edge moves right in
// the languages whose words for it are longer.
void DrawFooter(int32_t backRect, bool backAtBottom, int32_t moveRect, bool moveAtBottom, int32_t hintRect,
                bool shiftHint) {
  const HudRect back = Rect(backRect), move = Rect(moveRect);
  HUD_DrawTextRightScaled(back.right, backAtBottom ? back.bottom : back.top, LOCDBAS_GetString(232), 0.75f, 0.75f);
  HUD_DrawTextScaled(move.left, moveAtBottom ? move.bottom : move.top, LOCDBAS_GetString(313), 0.75f, 0.75f);
  HudRect hint = Rect(hintRect);
  if (shiftHint) hint.left += 48;
  HUD_DrawTextScaledCentered(HUD_RectCenterX(hint), hint.bottom, LOCDBAS_GetString(540), 0.75f, 0.75f);
}
void DrawVolumeBar(int32_t element, int32_t volume) {
  const VolumeBar b = SCRNOPTIONS_VolumeBar(Rect(element), volume);
  HUD_DrawGradientRect(b.x0, b.y0, b.x1, b.y1, b.leftColour, b.rightColour, b.leftColour, b.rightColour, 1.0f, 1.0f,
                       0);
}

// START goes straight back to play and wins if TRIANGLE came with it; otherwise the game menu is
// requested. The save is not made here but in the screen's Exit.
void Leave(uint32_t pressed) {
  HUD_PlaySound(HUD_CUE_CANCEL), HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
  if (pressed & kStart) {
    GAME_SetState(GAME_STATE_PLAY, 0);
  } else {
    SCREEN_Request(kGameMenu);
  }
}

// Meant for steps of one: a value past either end lands on the opposite end, with no remainder
// carried. With top 3, 4 gives 0 and -1 gives 3.
int32_t Wrap(int32_t v, int32_t top) { return v > top ? 0 : v < 0 ? top : v; }

}  // namespace

MenuList* SCRNOPTIONS_SoundList() {
  if (!s_soundBuilt) {
    s_soundBuilt = true;
    BuildOptionList(&s_sound, s_soundStorage, sizeof s_soundStorage, kSoundRows, kSoundCount, 0, 0.9f);
  }
  return &s_sound;
}
MenuList* SCRNOPTIONS_ControlList() {
  if (!s_controlBuilt) {
    s_controlBuilt = true;
    BuildOptionList(&s_control, s_controlStorage, sizeof s_controlStorage, kControlRows, kControlCount,
                    MENULIST_MARKED_HIGHLIGHT, 0.8f);
    // Row 1's elements show in the edited set's colour.
    s_control.items[1]->highlight = 1;
    s_control.items[6]->scaleX = s_control.items[6]->scaleY = 0.9f;
  }
  return &s_control;
}
bool SCRNOPTIONS_SoundChanged() { return s_soundChanged != 0; }
bool SCRNOPTIONS_ControlChanged() { return s_controlChanged != 0; }
uint16_t SCRNOPTIONS_HoldCounter() { return s_hold; }
int32_t SCRNOPTIONS_ControlSet() { return s_controlSet; }

VolumeBar SCRNOPTIONS_VolumeBar(const HudRect& rect, int32_t volume) {
  HudRect r = rect;
  HUD_RectInset(r, 1, 1);
  // The width is cut to whole pixels: with 100 pixels inside the border, volume 128 gives 50.2 and
  // so 50. Volume 0 leaves x1 equal to x0. The volume must already be within 0 to 255, because a
  // negative width has no defined conversion to an unsigned type.
  const uint16_t w = uint16_t(float(HUD_RectWidth(r)) * (float(volume) / 255.0f));
  return {r.left + 1, r.top, r.left + w + 1, r.bottom, 0xFF00FF40u, 0xFFB0FFE0u};
}

void SCRNOPTIONS_RefreshSoundTexts() {
  MenuList* list = SCRNOPTIONS_SoundList();
  const GameStateBlock& b = Block();
  SetValue(list, 0, Toggle(b.option3));
  SetValue(list, 3, Toggle(b.option4));
  SetValue(list, 4, Toggle(b.option5));
}

void SCRNOPTIONS_RefreshControlTexts() {
  MenuList* list = SCRNOPTIONS_ControlList();
  const GameStateBlock& b = Block();
  if (s_controlSet == 0) {
    SetValue(list, 0, 263);
    SetValue(list, 1, Sign(b.cameraYawScale));
    // Set 0 opens row 5 and shuts row 2, set 1 does the reverse, and the last argument keeps the
    // shut row visible. The update changes the set only while row 0 is selected, so the switch
    // cannot shut the row under the cursor.
    MENULIST_EnableItem(list, 5, 1, 1);
    SetValue(list, 5, b.cameraSwing != 0 ? 261 : 262);
    MENULIST_EnableItem(list, 2, 0, 1);
  } else {
    SetValue(list, 0, 264);
    SetValue(list, 1, Sign(b.option11));
    MENULIST_EnableItem(list, 5, 0, 1);
    MENULIST_EnableItem(list, 2, 1, 1);
  }
  SetValue(list, 2, Sign(b.option12));
  SetValue(list, 3, Toggle(b.option13));
  SetValue(list, 4, (b.option2 & 1) ? kInverted : kNormal);
  SetValue(list, 6, b.option15 != 0 ? 461 : 460);
  // The set is used as an index, so it must stay 0 or 1; Wrap with top 1 sees to that.
  HUD_SetHighlightColor(SCRNOPTIONS_SET_COLOURS[s_controlSet]);
}

// ---- Sound options (7)
void SCRNSOUND_Enter() {
  s_soundChanged = 0;
  SCRNOPTIONS_RefreshSoundTexts();
}
void SCRNSOUND_Exit() {
  if (s_soundChanged) SAVE_RequestSave(GS_GetCurrentLevel());
}
void SCRNSOUND_Update() {
  MenuList* list = SCRNOPTIONS_SoundList();
  GameStateBlock& b = Block();
  // On the first frame of a press the key is in both words. Testing pressed before held is what
  // keeps a volume still in that frame.
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  const uint32_t held = CONTROLLER_GetButtonsWithStick(kMenuInput);
  const int32_t music = b.musicVolume, effects = b.effectsVolume;
  const int32_t row = list->selected;
  bool tick = false;
  if (pressed & (kStart | kTriangle)) {
    Leave(pressed);
  } else if (pressed & (kCross | kLeft | kRight)) {
    // The first frame of a press edits a switch; a volume only moves while the key stays down.
    s_soundChanged = 1;
    // The volume rows give no word, so nothing flips and no cue plays, though the visit is already
    // marked as changed.
    uint32_t* word = row == 0 ? &b.option3 : row == 3 ? &b.option4 : row == 4 ? &b.option5 : nullptr;
    if (word) {
      Flip(*word);
      HUD_PlaySound(HUD_CUE_TOGGLE);
    }
  } else if (held & (kLeft | kRight)) {
    s_soundChanged = 1;
    ++s_hold;
    const int32_t step = (held & kLeft) ? -kVolumeStep : kVolumeStep;
    if (row == 1 || row == 2) {
      (row == 1 ? b.musicVolume : b.effectsVolume) += step;
      GS_ApplyVolumes();
      tick = s_hold >= kTickHold;
    }
  } else {
    MENULIST_HandleInput(list, pressed);
  }
  list->itemElementColour = HUD_LerpColour(*SCREEN_HighlightRamp(0));
  SCRNOPTIONS_RefreshSoundTexts();
  // Clamping has to come before the comparison with the volumes taken at the top. At 0 a step left
  // gives -5, which is clamped to 0 and equals the old value, so no tick sounds and s_hold counts
  // on.
  GS_ClampVolumes();
  if (tick && (b.musicVolume != music || b.effectsVolume != effects)) {
    HUD_PlaySound(HUD_CUE_TOGGLE);
    s_hold = 0;
  }
  GS_RefreshVolumes();
}
void SCRNSOUND_Draw() {
  const GameStateBlock& b = Block();
  MENULIST_Draw(SCRNOPTIONS_SoundList());
  DrawInPlace(832);
  HUD_SetTextColor(kWhite);
  const HudRect title = Rect(343);
  HUD_DrawTextCentered(HUD_RectCenterX(title), title.bottom, LOCDBAS_GetString(250));
  DrawInPlace(825);
  DrawVolumeBar(336, b.effectsVolume);
  DrawFooter(346, true, 347, true, 334, b.language == 4);
  DrawVolumeBar(342, b.musicVolume);
}

// ---- Control options (8)
void SCRNCONTROL_Enter() {
  s_controlChanged = 0;
  SCRNOPTIONS_RefreshControlTexts();
}
void SCRNCONTROL_Exit() {
  if (s_controlChanged) SAVE_RequestSave(GS_GetCurrentLevel());
}
void SCRNCONTROL_Update() {
  MenuList* list = SCRNOPTIONS_ControlList();
  GameStateBlock& b = Block();
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  const int32_t row = list->selected;
  if (pressed & (kStart | kTriangle)) {
    Leave(pressed);
  } else if ((pressed & (kCross | kLeft | kRight)) && row == 0) {
    s_controlChanged = 1;
    HUD_PlaySound(HUD_CUE_TOGGLE);
    // CROSS counts as RIGHT. With two sets either direction reaches the other: 1 + 1 wraps to 0
    // and 0 - 1 wraps to 1.
    s_controlSet = Wrap(s_controlSet + ((pressed & kLeft) ? -1 : 1), 1);
  } else if (pressed & (kCross | kLeft | kRight)) {
    s_controlChanged = 1;
    switch (row) {
      case 1:
        Negate(s_controlSet == 0 ? b.cameraYawScale : b.option11);
        break;
      case 2:
        Negate(s_controlSet == 0 ? b.cameraPitchScale : b.option12);
        break;
      case 3:
        Flip(b.option13);
        break;
      case 4:
        b.option2 ^= 1;
        break;
      case 5:
        Flip(b.cameraSwing);
        break;
      case 6:
        Flip(b.option15);
        break;
      default:
        break;
    }
    HUD_PlaySound(HUD_CUE_TOGGLE);
  } else {
    MENULIST_HandleInput(list, pressed);
  }
  list->itemElementColour = HUD_LerpColour(*SCREEN_HighlightRamp(0));
  SCRNOPTIONS_RefreshControlTexts();
  GS_ClampVolumes();
  GS_RefreshVolumes();
  GS_ClampVolumesAfterEdit();
}
void SCRNCONTROL_Draw() {
  const GameStateBlock& b = Block();
  DrawInPlace(852);
  HUD_SetTextColor(kWhite);
  const HudRect title = Rect(354);
  HUD_DrawTextCentered(HUD_RectCenterX(title), title.bottom, LOCDBAS_GetString(249));
  DrawInPlace(1180);
  DrawFooter(363, true, 365, true, 349, b.language == 4 || b.language == 1);
  MENULIST_Draw(SCRNOPTIONS_ControlList());
}

// ---- Language (25)
int32_t SCRNLANGUAGE_Picture(int32_t column, int32_t row) { return kPictures[row * kColumns + column]; }
int32_t SCRNLANGUAGE_Code(int32_t column, int32_t row) { return kCodes[row * kColumns + column]; }
int32_t SCRNLANGUAGE_NameId(int32_t column, int32_t row) { return kLanguageNames + SCRNLANGUAGE_Code(column, row); }
void SCRNLANGUAGE_Apply() { LOCDBAS_LoadLanguage(); }
int32_t SCRNLANGUAGE_Column() { return s_column; }
int32_t SCRNLANGUAGE_Row() { return s_row; }

void SCRNLANGUAGE_Enter() {}
void SCRNLANGUAGE_Exit() {}
void SCRNLANGUAGE_Update() {
  HUD_RampUpdate(s_blink);
  const uint32_t pressed = CONTROLLER_GetPressed(1);
  if (pressed & kCross) {
    HUD_PlaySound(HUD_CUE_CONFIRM), HUD_PlaySound(HUD_CUE_HELP_CLOSE);
    GAME_SetState(GAME_STATE_PLAY, 0);
    return;
  }
  // Vertical keys win over horizontal ones, so a frame moves along one axis and the repeated step
  // below keeps the same direction.
  const int32_t dv = (pressed & kUp) ? -1 : (pressed & kDown) ? 1 : 0;
  const int32_t dh = dv != 0 ? 0 : (pressed & kLeft) ? -1 : (pressed & kRight) ? 1 : 0;
  s_row = Wrap(s_row + dv, kRows - 1);
  s_column = Wrap(s_column + dh, kColumns - 1);
  // The empty cell is stepped over.
  if (SCRNLANGUAGE_Picture(s_column, s_row) == 0) {
    // From column 3, row 1, DOWN lands on the empty row 2 and this second step wraps to row 0. One
    // repeat is enough because the grid has a single empty cell.
    s_row = Wrap(s_row + dv, kRows - 1);
    s_column = Wrap(s_column + dh, kColumns - 1);
  }
  if (dv == 0 && dh == 0) return;
  // Stored before Apply, which is given no code of its own. Without a move this is not reached, so
  // the texts are not reloaded on idle frames.
  Block().language = uint32_t(SCRNLANGUAGE_Code(s_column, s_row));
  HUD_PlaySound(HUD_CUE_NAV);
  SCRNLANGUAGE_Apply();
}
void SCRNLANGUAGE_Draw() {
  HUD_SetTextColor(kWhite);
  const HudRect title = Rect(585), help = Rect(583), move = Rect(586), name = Rect(582);
  HUD_DrawTextCentered(HUD_RectCenterX(title), title.bottom, LOCDBAS_GetString(407));
  HUD_DrawTextScaledCentered(HUD_RectCenterX(help), HUD_RectCenterY(help), LOCDBAS_GetString(408), 0.95f, 0.95f);
  HUD_DrawTextCentered(HUD_RectCenterX(move), move.bottom, LOCDBAS_GetString(321));
  HUD_DrawTextCentered(HUD_RectCenterX(name), name.bottom, LOCDBAS_GetString(SCRNLANGUAGE_NameId(s_column, s_row)));
  for (int32_t row = 0; row < kRows; ++row) {
    for (int32_t column = 0; column < kColumns; ++column) {
      const int32_t picture = SCRNLANGUAGE_Picture(column, row);
      if (picture == 0) continue;
      const bool cursor = row == s_row && column == s_column;
      // The rectangles run down the columns from 571: column 3, row 1 uses 571 + 1 + 9 = 581. The
      // empty cell would come to 582, where the language name is drawn, so skipping it keeps that
      // place free.
      HUD_DrawSpriteInRect(picture, Rect(571 + row + 3 * column), cursor ? HUD_LerpColour(s_blink) : kWhite);
    }
  }
}

// Clearing the built flags makes the next use of a list build it again in the same storage, so
// item pointers must not be kept across this call.
void SCRNOPTIONS_ModuleReset() {
  s_soundBuilt = s_controlBuilt = false;
  s_soundChanged = s_controlChanged = 0;
  s_hold = 0;
  s_controlSet = 0;
  s_column = s_row = 0;
  s_blink = HudRamp{};
  s_blink.colourA = 0x40FFFFFFu, s_blink.colourB = kWhite;
  s_blink.minimum = 0.0f, s_blink.maximum = 1.0f;
  s_blink.riseStep = 0.2f, s_blink.fallStep = 0.05f;
  s_blink.rising = 1;
}

namespace {
// Runs the reset during static initialisation, so the blink ramp has its colours and steps before
// the first visit. Statics of one source are initialised in order of definition; keep this after
// the state it writes.
struct Started {
  Started() { SCRNOPTIONS_ModuleReset(); }
} s_started;
}  // namespace
