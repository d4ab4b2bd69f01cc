/*
 * Runs a grid screen for looking at the owned weapons and marking one for when the screen is left,
 * draws the turning weapon model of the quick-select setup, and runs a list screen of challenges.
 * The grid keeps its cursor, mark, colour ramps and preview in one state object: Enter prepares
 * it, Update turns button presses into changes and looks up the model's form, and Draw paints the
 * layout, then texts and icons, then the model. The challenge screen locks picture memory on
 * Enter, builds its list there, and has to give it back through Exit. SCRNWEAPONS_ModuleReset puts
 * the kept state of both back to its start.
 */
#include "HUD/weaponsscreen.h"

#include <cmath>
#include <cstring>

#include "CORE/Player/armor.h"
#include "SHARED/signature.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/build_level.h"
#include "CORE/game_state.h"
#include "CORE/system_callbacks.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/camera.h"
#include "ENGINE/controller.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/light.h"
#include "ENGINE/model_draw.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/skinned_draw.h"
#include "HUD/gearpreview.h"
#include "HUD/hud.h"
#include "HUD/hudmap.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/menulist.h"
#include "HUD/quickselect.h"
#include "HUD/screen.h"
#include "HUD/textformat.h"
#include "HUD/texturestreamer.h"
#include "HUD/w3d.h"
#include "HUD/widgets.h"
#include "SHARED/WAD/loadGde.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

// The button values are the PSP pad's own bits. Update tests them one after another, so when
// several are pressed at once the first match wins.
constexpr uint32_t kMenuInput = 0x6B10, kStart = 0x8, kTriangle = 0x1000, kCircle = 0x2000, kCross = 0x4000,
                   kSquare = 0x8000;
// Colours carry their alpha in the top byte.
constexpr uint32_t kWhite = 0xFFFFFFFFu, kGrey = 0xFF808080u, kLevelColour = 0xFFFFFF89u;
constexpr uint32_t kBarLeft = 0xFF09A5D0u, kBarRight = 0xFF1C35FFu, kBarFull = 0xFF60FFFFu;
constexpr uint32_t kBoxBack = 0x40602020u, kBoxFlags = HUD_BOX_SCROLL_AUTO | HUD_BOX_NO_BACK;
constexpr int32_t kBarWidth = 25;
constexpr float kExperienceScale = 0.8f, kSpinStep = 0.02f, kDt = 1.0f / 30.0f;
// The last three are the first of a run of elements, one for each cell. CellIndex is added to them
// to get a cell's frame, mark and icon rectangle.
constexpr int32_t kLayoutScreen = 66, kInfoElement = 993, kFrameBase = 996, kMarkBase = 1012, kCellBase = 647;
constexpr int32_t kCursorPlate = 1264;

// The weapon number in each cell. 0 is an empty place, and both lie at the end of row 2, where the
// column rules in SCRNWEAPONS_Update keep the cursor out.
constexpr int32_t kGrid[WEAPONS_ROWS][WEAPONS_COLUMNS] = {{2, 4, 3, 5, 10}, {6, 12, 9, 13, 8}, {7, 11, 15, 0, 0}};

// Per cell: the normal form's placement, then the upgraded form's.
constexpr WeaponModelPlacement kPlacements[WEAPONS_ROWS][WEAPONS_COLUMNS][2] = {
    {{{0.13f, -0.01f, 7.0f, 0.0445f, 1}, {0.14f, 0.01f, 6.5f, 0.0f, 1}},
     {{0.15f, 0.0f, 6.0f, 0.0f, 0}, {0.19f, 0.0f, 5.0f, 0.0f, 0}},
     {{0.158f, -0.005f, 6.0f, 0.07f, 1}, {0.158f, -0.005f, 6.0f, 0.07f, 1}},
     {{0.11f, -0.01f, 8.5f, -0.025f, 0}, {0.11f, -0.01f, 8.5f, -0.025f, 0}},
     {{0.16f, -0.01f, 6.0f, 0.08f, 1}, {0.16f, -0.025f, 6.0f, 0.08f, 1}}},
    {{{0.12f, -0.01f, 8.0f, 0.0f, 0}, {0.14f, -0.015f, 6.5f, 0.0f, 0}},
     {{0.1f, 0.005f, 8.9f, 0.05f, 1}, {0.12f, 0.005f, 7.5f, 0.06f, 1}},
     {{0.108f, -0.02f, 8.5f, 0.06f, 1}, {0.14f, -0.02f, 6.5f, 0.045f, 1}},
     {{0.11f, 0.01f, 8.0f, 0.07f, 1}, {0.13f, -0.005f, 7.0f, 0.07f, 1}},
     {{0.15f, -0.03f, 6.0f, 0.0315f, 1}, {0.19f, -0.018f, 5.0f, 0.02f, 1}}},
    {{{0.03f, 0.0f, 28.0f, 0.0f, 0}, {0.03f, 0.0f, 28.0f, 0.0f, 0}},
     {{0.135f, -0.027f, 7.0f, 0.05f, 1}, {0.16f, -0.027f, 6.0f, 0.0475f, 1}},
     {{0.15f, -0.03f, 6.0f, 0.0315f, 1}, {0.15f, -0.03f, 6.0f, 0.035f, 1}},
     {{}, {}},
     {{}, {}}},
};

WeaponsScreenState g;
// The description box. SCRNWEAPONS_ResetInfoBox sets its place and margins, and DrawCursorDetails
// gives it a text just before drawing it.
HudBox s_box;

void InitState() {
  g = WeaponsScreenState{};
  // -1 means that no cell is marked. Draw tests the row alone, so row and column must be set and
  // cleared together.
  g.equippedColumn = g.equippedRow = -1;
  // The cursor's two colours are opaque, while the first colour of the equipped ramp has alpha 0.
  g.cursorRamp = SCREEN_MakeRamp(0xFF666666u, 0xFFFFFFFFu);
  g.equippedRamp = SCREEN_MakeRamp(0x0009A5D0u, 0xFFFFFFFFu);
}
struct Init {
  // Gives the state its starting values before main runs. It has to stand below g, because objects
  // in one file are constructed in the order they are written.
  Init() { InitState(); }
} s_init;

// Gives an all-zero rectangle when the element is missing, hidden or not a rectangle, since
// HUD_GetElementRect then writes nothing.
HudRect Rect(int32_t element) {
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}
int32_t CursorWeapon() { return SCRNWEAPONS_GridWeapon(g.row, g.column); }
// Row 1, column 3 gives 1 * 5 + 3 = 8, which makes its icon rectangle element 655, its frame 1004
// and its mark 1020.
int32_t CellIndex(int32_t row, int32_t column) { return row * WEAPONS_COLUMNS + column; }
// Leaves 5 + 5 + 3 = 13 cells, the number of frames that SCRNWEAPONS_Draw switches on and off.
bool CellShown(int32_t row, int32_t column) { return row < 2 || column <= 2; }

// Shared by the four directions. The box is set up again so that the next weapon's description
// does not go on from the state the last one left.
void ResetCursorMove() {
  HUD_PlaySound(HUD_CUE_NAV);
  SCRNWEAPONS_ResetInfoBox();
  HUD_RampStop(g.cursorRamp);
}

// "%s %d/%d" of a label text and two numbers.
void NumberLine(char* out, uint32_t size, int32_t label, int32_t a, int32_t b) {
  const HudFormatArg args[] = {HudFormatArg::Text(LOCDBAS_GetString(label)), HudFormatArg::Int(a), HudFormatArg::Int(b)};
  HUD_FormatText(out, size, "%s %d/%d", args, 3);
}

// The small bar below a cell's icon. A weapon that cannot level up gets the full bar in its own
// colour, whatever its experience is.
void DrawExperienceBar(const HudRect& cell, int32_t weapon, const WeaponLevel& level) {
  const int32_t x = cell.left + 7, y = cell.top + 36;
  if (WEAPON_CanLevelUp(weapon, -1)) {
    const WeaponInfo* info = WEAPON_GetInfo(uint32_t(weapon), -1);
    // Some levels have no next step and store 0. Using 1 instead keeps the division below valid.
    const uint32_t needed = level.experienceToNext ? level.experienceToNext : 1;
    // The product is taken in 64 bits so that a large experience value cannot overflow. With 400
    // of 1000 points the bar is 400 * 25 / 1000 = 10 pixels wide.
    int32_t width = int32_t(uint64_t(info ? info->experience : 0) * kBarWidth / needed);
    width = width < 0 ? 0 : width > kBarWidth ? kBarWidth : width;
    HUD_DrawGradientRect(x, y, x + width, y + 2, kBarLeft, kBarRight, kBarLeft, kBarRight, 1.0f, 1.0f, 0);
  } else {
    HUD_DrawGradientRect(x, y, x + kBarWidth, y + 2, kBarFull, kBarFull, kBarFull, kBarFull, 1.0f, 1.0f, 0);
  }
}

void DrawCursorDetails(int32_t weapon) {
  const WeaponInfo* info = WEAPON_GetInfo(uint32_t(weapon), -1);
  const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(weapon), -1);
  // Both records are needed from here on. Without either one, nothing at all is drawn for the
  // cursor's weapon.
  if (!info || !level) return;
  char text[256];
  text[0] = 0;
  const int32_t levelNumber = WEAPON_GetLevel(uint32_t(weapon), -1);
  // The size passed leaves one byte of the buffer over, and a level below 0 is asked for as level
  // 0. The buffer is filled again for the ammo and experience lines, so each text must be drawn
  // before the next is made.
  WEAPON_GetText(PLAYER_GetHero(), text, weapon, uint32_t(levelNumber < 0 ? 0 : levelNumber), int32_t(sizeof text) - 1);
  LOCDBAS_ToTitleCase(reinterpret_cast<uint8_t*>(text), 64);
  const HudRect name = Rect(674);
  const WeaponNameStyle style = SCRNWEAPONS_NameStyle(weapon);
  const bool codes = HUD_ColorCodesEnabled();
  // Colour codes are off while a tinted name is drawn. The former setting was read first and is
  // put back, so texts drawn later behave as before.
  if (style.colour != kWhite) HUD_EnableColorCodes(false);
  HUD_SetTextColor(style.colour);
  HUD_DrawTextScaled(name.left, name.bottom, text, style.scale, style.scale);
  HUD_SetTextColor(kWhite);
  HUD_EnableColorCodes(codes);
  // A maximum of 0 means that the weapon has no ammo to count, so the line is left out.
  if (level->maxAmmo != 0) {
    const HudRect ammo = Rect(671);
    NumberLine(text, sizeof text, 235, info->ammo, level->maxAmmo);
    HUD_DrawText(ammo.left, ammo.bottom, text);
  }
  const HudRect bar = Rect(672);
  HudRect inset = bar;
  inset.left += 2, inset.top += 2, inset.right -= 2, inset.bottom -= 2;
  // 0 means that there is no further level. The bar is then drawn full and no numbers are shown,
  // which also avoids a division by zero.
  if (level->experienceToNext != 0) {
    const float share = float(info->experience) / float(level->experienceToNext);
    // The share is held between 0 and 1, because experience may be past the mark and the bar must
    // not run out of its frame.
    const int32_t x = HUD_RectLerpX(inset, share < 0.0f ? 0.0f : share > 1.0f ? 1.0f : share);
    HUD_DrawGradientRect(bar.left, bar.top, x, bar.bottom, kBarLeft, kBarRight, kBarLeft, kBarRight, 1.0f, 1.0f, 0);
    NumberLine(text, sizeof text, 236, int32_t(info->experience), int32_t(level->experienceToNext));
    LOCDBAS_ToTitleCase(reinterpret_cast<uint8_t*>(text), 64);
    const HudRect line = Rect(675);
    HUD_DrawTextScaled(line.left, line.bottom, text, kExperienceScale, kExperienceScale);
  } else {
    HUD_DrawGradientRect(inset.left, inset.top, inset.right, inset.bottom, kBarFull, kBarFull, kBarFull, kBarFull, 1.0f,
                         1.0f, 0);
  }
  if (g.infoBox) {
    s_box.text = LOCDBAS_GetString(level->descriptionText);
    HUD_DrawTextBox(&s_box);
  }
  // A colour of 0 means that the weapon offers no mod in that slot, and its icon is skipped.
  for (int32_t slot = 0; slot < 3; ++slot)
    if (const uint32_t colour = SCRNWEAPONS_ModIconColour(weapon, slot))
      HUD_DrawSpriteInRect(59 + slot, Rect(663 + slot), colour);
}

// The form a moby type of the level offers under that name, or null.
// The setup screen's model: the placed moby of weapon 4's record and its form.
MobyForm* s_setupForm;
// Turned separately from the grid's preview, so drawing one does not move the other.
float s_setupSpin;

}  // namespace

const WeaponsScreenState& SCRNWEAPONS_State() { return g; }

int32_t SCRNWEAPONS_GridWeapon(int32_t row, int32_t column) {
  // Anything outside the grid counts as an empty cell, so callers need only test for 0.
  if (row < 0 || row >= WEAPONS_ROWS || column < 0 || column >= WEAPONS_COLUMNS) return 0;
  return kGrid[row][column];
}
bool SCRNWEAPONS_IsUsable(int32_t weapon) {
  // 0 is ruled out first because it stands for an empty cell, not for a weapon to be looked up.
  // Update, the texts and the icons all use this one test, so what can be chosen matches what is
  // shown.
  return weapon != 0 && WEAPON_IsOwned(uint32_t(weapon), -1) && !WEAPON_IsOwnedFull(weapon, -1);
}
const WeaponModelPlacement& SCRNWEAPONS_Placement(int32_t row, int32_t column, bool upgraded) {
  // Static because the function returns a reference, which must outlive the call.
  static constexpr WeaponModelPlacement kNone{};
  if (row < 0 || row >= WEAPONS_ROWS || column < 0 || column >= WEAPONS_COLUMNS) return kNone;
  return kPlacements[row][column][upgraded ? 1 : 0];
}

// Stores the cell unchecked. It has to lie inside the grid, because Draw adds it to element
// numbers. The preview follows at the next SCRNWEAPONS_RefreshPreview.
void SCRNWEAPONS_SetCursor(int32_t row, int32_t column) { g.row = row, g.column = column; }

WeaponNameStyle SCRNWEAPONS_NameStyle(int32_t weapon) {
  // From level 4 the name is smaller and tinted. DrawCursorDetails takes any colour but white as
  // the sign to turn colour codes off, so the colour decides more than the look.
  if (WEAPON_GetLevel(uint32_t(weapon), -1) >= 4) return {0.75f, kLevelColour};
  return {1.0f, kWhite};
}

uint32_t SCRNWEAPONS_ModIconColour(int32_t weapon, int32_t slot) {
  const int32_t mod = WEAPON_GetSlotModId(weapon, slot);
  if (!WEAPON_OffersMod(weapon, mod, -1)) return 0;
  const WeaponMod* record = WEAPON_GetMod(uint32_t(mod));
  uint32_t colour = record ? record->colour : kWhite;
  // A mod that is offered but not owned is faded: the mask cuts the alpha and keeps the colour, so
  // 0xFF09A5D0 becomes 0x3309A5D0.
  if (!WEAPON_HasMod(weapon, mod, -1)) colour &= 0x33FFFFFFu;
  return colour;
}

bool SCRNWEAPONS_FindForm(Signature type, Signature form) {
  // Stores the result even when nothing is found, so a failed search also takes the old model off
  // the screen.
  g.form = GEARPREVIEW_FindForm(type, form);
  return g.form != nullptr;
}

void SCRNWEAPONS_ResetInfoBox() {
  const HudRect r = Rect(662);
  HUD_InitBox(&s_box, HUD_RectCenterX(r), HUD_RectCenterY(r), HUD_RectWidth(r), HUD_RectHeight(r), kBoxBack);
  s_box.marginLeft = s_box.marginRight = 0;
  s_box.flags |= kBoxFlags;
  s_box.startHalfway = 0;
}

void SCRNWEAPONS_RefreshPreview(int32_t weapon) {
  // 0 asks for the weapon under the cursor. It may still be 0 afterwards, on an empty cell, and
  // the preview is then cleared.
  if (weapon == 0) weapon = CursorWeapon();
  g.previewType = g.previewForm = 0;
  // Tests ownership alone, a wider test than SCRNWEAPONS_IsUsable, so a weapon can have a model
  // here while its cell shows no icon.
  if (weapon == 0 || !WEAPON_IsOwned(uint32_t(weapon), -1)) {
    g.form = nullptr;
    return;
  }
  if (const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(weapon), -1)) {
    // A level may name a separate model for the preview. Only if it names none is the model used
    // in play taken.
    if (level->previewClass != 0)
      g.previewType = level->previewClass, g.previewForm = level->previewForm;
    else
      g.previewType = level->mobyClass, g.previewForm = level->mobyForm;
  }
  if (!SCRNWEAPONS_FindForm(g.previewType, g.previewForm)) g.form = nullptr;
}

void SCRNWEAPONS_DrawModel(const MobyForm* form, const WeaponModelPlacement& at, float spin, uint16_t hiddenParts) {
  GDE_Model* model = form ? form->model : nullptr;
  // Returns before GEARPREVIEW_Begin, so that a Begin is never left without its End.
  if (!model) return;
  const bool skinned = MODEL_IsSkinned(model);
  if (skinned) {
    // The joint matrices must be ready before MODEL_DrawSkinned, which reads them through
    // ANIM_CurrentBoneBlocks. A rigid model has no use for them.
    ANIM_BeginFrame();
    ANIM_SetSkeleton(model->skeletons[0]);
    ANIM_BuildJointMatrices();
  }
  GEARPREVIEW_Begin();
  // Applied to the model in this order: the pivot's raise, lying down, the spin, the place.
  const float place[3] = {at.x, at.y, 0.0f}, raise[3] = {0.0f, at.pivotHeight, 0.0f};
  sceGumTranslate(place);
  sceGumRotateY(spin);
  if (at.lie) sceGumRotateZ(float(M_PI) / 2.0f);
  sceGumTranslate(raise);
  LIGHT_Apply();
  // A skinned mesh's own scale goes with it, as wherever it is drawn (a rigid one's drawer
  // applies its own).
  const float s = (at.scale == 0.0f ? 1.0f : at.scale) * (skinned ? MODEL_Scale(model) : 1.0f);
  const float scale[3] = {s, s, s};
  // The last call is the first to act on a vertex. The model is therefore scaled before it is
  // raised, and pivotHeight is not multiplied by the scale.
  sceGumScale(scale);
  const float texScale = MODEL_TextureScale(model);
  sceGuTexScale(texScale, texScale);
  if (skinned) {
    MODEL_DrawSkinned(reinterpret_cast<const GDE_SkinModel*>(model), ANIM_CurrentBoneBlocks, 0, hiddenParts, true, 0,
                      0.0f, 0.0f);
  } else if (MODEL_Tag(model) == MODEL_TAG_TIE_MESH) {
    float m[16];
    // The rigid drawer takes its matrix as an argument, so it is read back here, after all the
    // steps above have gone into it.
    sceGumStoreMatrix(m);
    MODEL_DrawRigid(m, model, 0, 0xFFFFFFFFu, true);
  }
  GEARPREVIEW_End();
}

void SCRNWEAPONS_DrawPreview() {
  if (!g.form || (g.previewType == 0 && g.previewForm == 0)) return;
  const int32_t weapon = CursorWeapon();
  uint16_t parts = 0;
  WEAPON_SetPartFlags(&parts, weapon, -1, -1);
  // The turn grows by 0.02 radians a draw, so a full circle takes about 314 draws.
  g.spin += kSpinStep;
  SCRNWEAPONS_DrawModel(g.form, SCRNWEAPONS_Placement(g.row, g.column, WEAPON_IsUpgraded(weapon, -1) != 0), g.spin,
                        parts);
}

void SCRNWEAPONS_Enter() {
  g.form = nullptr;
  g.equippedColumn = g.equippedRow = -1;
  // Looks for the cell of the weapon already set for leaving. A value of 0 skips the search, which
  // would otherwise match the empty cells. A weapon that is not in the grid leaves both fields at
  // -1.
  if (const int32_t leave = SCREEN_WeaponOnLeave(); leave != 0) {
    for (int32_t row = 0; row < WEAPONS_ROWS; ++row)
      for (int32_t column = 0; column < WEAPONS_COLUMNS; ++column)
        if (kGrid[row][column] == leave) g.equippedRow = row, g.equippedColumn = column;
    // Hides the marks of all 15 places. Draw shows the one it needs just for the moment of drawing
    // it.
    for (int32_t e = kMarkBase; e <= kMarkBase + 14; ++e) HUD_SetElementVisible(e, 0);
  }
  g.infoBox = 0;
  HUD_SetElementVisible(kInfoElement, 0);
  SCRNWEAPONS_ResetInfoBox();
  // Comes last so that the first Draw already has a model, without waiting for an Update.
  SCRNWEAPONS_RefreshPreview(0);
}
void SCRNWEAPONS_Exit() {}

void SCRNWEAPONS_Update() {
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  // Read before any movement, so Square and Cross act on the cell that was under the cursor when
  // the button was pressed.
  const int32_t weapon = CursorWeapon();
  if (pressed & kStart) {
    HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    GAME_SetState(GAME_STATE_PLAY, 0);
  } else if (pressed & kTriangle) {
    HUD_PlaySound(HUD_CUE_CANCEL), HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    SCREEN_Request(3);
  } else if (pressed & kCircle) {
    QUICKSELECT_SetSetupReturn(WEAPONS_SCREEN);
    SCREEN_Request(10);
  } else if (pressed & kSquare) {
    if (SCRNWEAPONS_IsUsable(weapon)) {
      g.infoBox = !g.infoBox;
      HUD_PlaySound(HUD_CUE_CONFIRM);
    }
  } else if (pressed & kCross) {
    if (SCRNWEAPONS_IsUsable(weapon)) {
      SCREEN_SetWeaponOnLeave(weapon);
      // Row and column are kept besides the weapon, so Draw can place the mark without searching
      // the grid.
      g.equippedRow = g.row, g.equippedColumn = g.column;
      HUD_PlaySound(HUD_CUE_CONFIRM);
      HUD_RampStop(g.equippedRamp);
    }
  } else if (!g.infoBox) {
    if (pressed & PAD_UP) {
      ResetCursorMove();
      if (--g.row < 0) g.row = 2;
    } else if (pressed & PAD_DOWN) {
      ResetCursorMove();
      // Columns 0 to 2 run through all three rows and wrap. From columns 3 and 4 there is nothing
      // below row 1, so the cursor goes to the last cell of row 2.
      if (g.column <= 2) {
        if (++g.row > 2) g.row = 0;
      } else if (++g.row >= 2) {
        g.row = 2, g.column = 2;
      }
    } else if (pressed & PAD_LEFT) {
      ResetCursorMove();
      // In row 2 this gives column 4, which the rule after the chain turns into 2, the last cell
      // there.
      if (--g.column < 0) g.column = 4;
    } else if (pressed & PAD_RIGHT) {
      ResetCursorMove();
      if (++g.column > (g.row == 2 ? 2 : 4)) g.column = 0;
    }
  }
  // Row 2 has three cells: a column beyond them moves two to the left.
  if (g.row == 2 && g.column > 2) g.column -= 2;
  HUD_RampUpdate(g.cursorRamp);
  HUD_RampUpdate(g.equippedRamp);
  // Done on each update, so the model follows the cursor and any change in ownership or level.
  SCRNWEAPONS_RefreshPreview(0);
}

void SCRNWEAPONS_Draw() {
  const int32_t cursorFrame = kFrameBase + CellIndex(g.row, g.column);
  HUD_SetElementVisible(kInfoElement, g.infoBox ? 1 : 0);
  for (int32_t i = 0; i <= 12; ++i) HUD_SetElementVisible(kFrameBase + i, g.infoBox ? 0 : 1);
  // The cursor's frame is left out of the layout pass and drawn by itself below, because the
  // highlight flag must apply to it alone.
  HUD_SetElementVisible(cursorFrame, 0);
  HUD_SetElementVisible(kCursorPlate, 0);
  HUD_DrawLayoutScreen(kLayoutScreen, kWhite, 0);
  // Switched back on before HUD_DrawElement, which draws nothing for a hidden element.
  HUD_SetElementVisible(cursorFrame, 1);
  HUD_SetElementVisible(kCursorPlate, 1);
  if (!g.infoBox) {
    HUD_SetHighlightColor(HUD_LerpColour(g.cursorRamp));
    HUD_DrawElement(cursorFrame, W3D_DRAW_HIGHLIGHT, 0, 0, kWhite, 1.0f, 1.0f, 0.0f, 0);
  }

  const int32_t weapon = CursorWeapon();
  const bool usable = SCRNWEAPONS_IsUsable(weapon);
  HUD_SetTextColor(kWhite);
  const HudRect title = Rect(670), setup = Rect(668), back = Rect(669), equip = Rect(667), info = Rect(666);
  HUD_DrawTextCentered(HUD_RectCenterX(title), title.bottom, LOCDBAS_GetString(221));
  HUD_DrawText(setup.left, setup.bottom, LOCDBAS_GetString(229));
  HUD_DrawTextRight(back.right, back.bottom, LOCDBAS_GetString(232));
  // Only the two actions that need a usable weapon turn grey. White is set again afterwards,
  // because the text colour stays in force for what is drawn next.
  HUD_SetTextColor(usable ? kWhite : kGrey);
  HUD_DrawText(equip.left, equip.bottom, LOCDBAS_GetString(228));
  HUD_DrawTextCentered(HUD_RectCenterX(info), info.bottom, LOCDBAS_GetString(230));
  HUD_SetTextColor(kWhite);
  if (usable) DrawCursorDetails(weapon);

  // The open description takes the place of the icons, bars and mark.
  if (!g.infoBox) {
    for (int32_t row = 0; row < WEAPONS_ROWS; ++row)
      for (int32_t column = 0; column < WEAPONS_COLUMNS; ++column) {
        const int32_t w = kGrid[row][column];
        if (!CellShown(row, column) || !SCRNWEAPONS_IsUsable(w)) continue;
        const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(w), -1);
        if (!level) continue;
        const HudRect cell = Rect(kCellBase + CellIndex(row, column));
        DrawExperienceBar(cell, w, *level);
        const bool cursor = row == g.row && column == g.column;
        HUD_DrawSpriteInRect(level->icon, cell, cursor ? HUD_LerpColour(g.cursorRamp) : kWhite);
      }
    if (g.equippedRow >= 0) {
      const int32_t mark = kMarkBase + CellIndex(g.equippedRow, g.equippedColumn);
      HUD_SetElementVisible(mark, 1);
      // W3D_DRAW_NO_MODULATE uses the ramp's colour as it is, not multiplied with the colour
      // stored in the element.
      HUD_DrawElement(mark, W3D_DRAW_NO_MODULATE, 0, 0, HUD_LerpColour(g.equippedRamp), 1.0f, 1.0f, 0.0f, 0);
      HUD_SetElementVisible(mark, 0);
    }
  }
  // The model comes last, on top of the flat parts, and it is drawn with the description open as
  // well.
  SCRNWEAPONS_DrawPreview();
}

// ---- Quick-select setup's model
void SCRNWEAPONS_FindSetupModel() {
  // Cleared first, so each early return leaves no model. The pointer found below leads into the
  // moby type's own forms and is good only as long as they stay loaded.
  s_setupForm = nullptr;
  const WeaponLevel* level = WEAPON_GetLevelInfo(4, -1);
  if (!level || level->mobyClass == 0) return;
  Moby* moby = MOBY_FindByUid(level->mobyClass);
  if (!moby || !moby->type || !moby->type->forms) return;
  for (uint32_t f = 0; f < moby->type->formCount; ++f)
    if (moby->type->forms[f].name == level->mobyForm) {
      s_setupForm = &moby->type->forms[f];
      return;
    }
}
const MobyForm* SCRNWEAPONS_SetupModel() { return s_setupForm; }
void SCRNWEAPONS_DrawSetupModel() {
  if (!s_setupForm) return;
  s_setupSpin += kSpinStep;
  // Cell (0, 1) of the grid holds weapon 4, so the setup model shares that cell's placement.
  SCRNWEAPONS_DrawModel(s_setupForm, SCRNWEAPONS_Placement(0, 1, WEAPON_IsUpgraded(4, -1) != 0), s_setupSpin, 0);
}

// ---- Companion challenges (11)
namespace {

constexpr uint32_t kRowFill = 0x40602020u, kSelectedRowFill = 0xFFB07050u;
constexpr uint32_t kHalfImage = 0x10000, kListBytes = 131868;
constexpr int32_t kDoneSprite = 14, kSecondPicture = 31;
const char kChallengePak[] = "host0:C:/QEM/PROJECTS/DPX1/CODE/HUD/DATA/COGSYCHALLENGE.PAK";

// The challenge layer's screen record: how many challenges the level offers and their ids. No
// layer of this build fills it, so the list holds what the layer's empty answers give.
struct ChallengeScreenRecord {
  // Not above 8, the size of ids. SCRNCHALLENGE_SetChallenges limits it, and
  // SCRNCHALLENGE_BuildList limits it once more when reading.
  int32_t count;
  int32_t ids[8];
};
ChallengeScreenRecord s_record;
struct PrizeRecord {
  // The kind decides how the rest is read: 1 prints the number, 2 takes id as an armour piece and
  // 4 as a weapon. Other kinds print an empty line.
  int32_t kind, number, id;
};
PrizeRecord s_prize;

int32_t s_entryCount = 5;
MenuList s_list;
HudBox s_challengeBox;
const MenuListItem* s_boxItem;
int32_t s_currentText, s_textBase, s_shownNumber;
bool s_secondPicture;
char s_line[256];

struct CountInit {
  CountInit() { SCRNCHALLENGE_InitCount(); }
} s_countInit;

// On level 24 the list starts at the third id, so five stored ids give three challenges.
int32_t FirstChallenge() { return GAME_LEVEL_NUMBER == 24 ? 2 : 0; }

// Items are reachable once the list is finished: the greyed ones and the selection wait till then.
constexpr uint32_t kMaxItems = 8 * 5;
// Indexed by the order of adding, which must also be the item's place in the list. Anything that
// sorted or dropped items would grey the wrong rows.
bool s_grey[kMaxItems];
int32_t s_select;
uint32_t s_added;

void AddEntry(int32_t challenge, int32_t entry, int32_t selectable, int32_t sprite, bool grey) {
  if (s_added >= kMaxItems) return;
  // The item carries its entry, its challenge and whether it can be started. SCRNCHALLENGE_Update
  // reads them back as values[0], values[1] and values[2].
  MENULIST_AddItem(&s_list, NULLHOOK_CogsyChallengeFirstEntry(challenge) + entry, entry, challenge, selectable, 0, 0,
                   sprite, -1);
  s_grey[s_added] = grey;
  // If several entries match, the last one added becomes the selection.
  if (NULLHOOK_CogsyChallengeScreenQuery(&s_record, NULLHOOK_CogsyChallengeKind(challenge), entry))
    s_select = int32_t(s_added);
  ++s_added;
}

}  // namespace

void SCRNCHALLENGE_SetChallenges(const int32_t* ids, int32_t count) {
  // Cleared first, so ids past the given count are 0. A count of 12 is cut to 8 and a negative one
  // becomes 0, in which case ids is not read.
  s_record = {};
  for (int32_t i = 0; i < count && i < 8; ++i) s_record.ids[i] = ids[i];
  s_record.count = count < 0 ? 0 : count > 8 ? 8 : count;
}
// Reads the level number at the time of the call. SCRNCHALLENGE_Enter does not call it, so it has
// to run again after a level change.
void SCRNCHALLENGE_InitCount() { s_entryCount = GAME_LEVEL_NUMBER == 24 ? 4 : 5; }
int32_t SCRNCHALLENGE_EntryCount() { return s_entryCount; }
MenuList* SCRNCHALLENGE_List() { return &s_list; }

// Adds the entries in three passes: open ones not yet done, open ones done, with a sprite, and
// last those past the challenge's open count, which cannot be started. The first two go entry by
// entry across the challenges, the third challenge by challenge.
void SCRNCHALLENGE_BuildList() {
  MENULIST_Create(&s_list, HUDMAP_LockImage(1), kListBytes);
  const HudRect r = Rect(389);
  MENULIST_SetRect(&s_list, int16_t(r.left), int16_t(r.top), int16_t(r.right), int16_t(r.bottom));
  MENULIST_SetDefaultRects(&s_list, 396, 395);
  MENULIST_SetColours(&s_list, kRowFill, kSelectedRowFill);
  MENULIST_SetDefaultFlags(&s_list, 1, 1);
  s_added = 0, s_select = -1;
  const int32_t first = FirstChallenge(), count = s_record.count < 8 ? s_record.count : 8;
  for (int32_t entry = 0; entry < s_entryCount; ++entry)
    for (int32_t i = first; i < count; ++i) {
      const int32_t c = s_record.ids[i];
      if (NULLHOOK_HudCount(c) > entry && !NULLHOOK_CogsyChallengeIsDone(c, entry)) AddEntry(c, entry, 1, 0, false);
    }
  for (int32_t entry = 0; entry < s_entryCount; ++entry)
    for (int32_t i = first; i < count; ++i) {
      const int32_t c = s_record.ids[i];
      if (NULLHOOK_HudCount(c) > entry && NULLHOOK_CogsyChallengeIsDone(c, entry)) AddEntry(c, entry, 1, kDoneSprite, false);
    }
  for (int32_t i = first; i < count; ++i) {
    const int32_t c = s_record.ids[i];
    for (int32_t entry = NULLHOOK_HudCount(c); entry < s_entryCount; ++entry)
      AddEntry(c, entry, 0, 0, !NULLHOOK_CogsyChallengeIsDone(c, entry));
  }
  s_list.flags |= MENULIST_SELECTED_ROW_FILL;
  MENULIST_Finish(&s_list);
  // Cells are coloured only after the list is finished. The second limit covers a list that took
  // in fewer items than were offered to it.
  for (uint32_t n = 0; n < s_added && n < s_list.count; ++n)
    if (s_grey[n]) {
      MENULIST_SetCellColours(&s_list, n, 0, kGrey, kGrey, kGrey);
      MENULIST_SetCellOwnColours(&s_list, n, 0, 1);
    }
  if (s_select >= 0) MENULIST_Select(&s_list, uint32_t(s_select));
}

void SCRNCHALLENGE_Enter() {
  HUD_ResetPopup(0);
  HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
  const HudRect r = Rect(388);
  HUD_InitBox(&s_challengeBox, HUD_RectCenterX(r), HUD_RectCenterY(r), HUD_RectWidth(r), HUD_RectHeight(r), kBoxBack);
  s_challengeBox.flags |= kBoxFlags;
  s_challengeBox.startHalfway = 0;
  // The list is built again in the same memory, so a new item can have the old one's address.
  // Forgetting the old pointer makes Draw restart the text's scrolling.
  s_boxItem = nullptr;
  uint8_t* pictures = HUDMAP_LockImage(0);
  uint8_t* list = HUDMAP_LockImage(1);
  // The first locked image is split for the two streamed pictures: slot 0 gets the first 0x10000
  // bytes and slot 1 the rest. The second image holds the list.
  BACKG_TEXTSTREAMER_RegisterTarget(0, kChallengePak, pictures, kHalfImage);
  BACKG_TEXTSTREAMER_RegisterTarget(1, kChallengePak, pictures + kHalfImage, HUDMAP_PICTURE_BYTES - kHalfImage);
  std::memset(list, 0, 0x20000);
  SCRNCHALLENGE_BuildList();
}

void SCRNCHALLENGE_Exit() {
  // The streaming targets point into the locked images, so they are removed before the memory is
  // unlocked.
  BACKG_TEXTSTREAMER_UnregisterAll();
  HUDMAP_Unlock();
  CAM_SetBaseMode(0, CAM_FollowMode, nullptr);
  PLAYER_SetDoubleStep(1);
  HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
}

void SCRNCHALLENGE_Update() {
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  MenuListItem* item = MENULIST_Selected(&s_list);
  s_secondPicture = false;
  if (item) {
    const int32_t challenge = item->values[1], entry = item->values[0];
    s_currentText = NULLHOOK_CogsyChallengeCurrent();
    s_textBase = NULLHOOK_CogsyChallengeValue(challenge);
    s_shownNumber = item->values[3];
    // The same condition as the list's third pass: the second picture covers entries that are not
    // open yet.
    s_secondPicture = entry >= NULLHOOK_HudCount(challenge);
    NULLHOOK_CogsyChallengeSelect(challenge, entry, &s_prize);
  }
  if (pressed & kStart) {
    GAME_SetState(GAME_STATE_PLAY, 0);
  } else if (pressed & kTriangle) {
    if (!SCREEN_Back()) GAME_SetState(GAME_STATE_PLAY, 0);
  } else if (pressed & kCross) {
    // Entries of the third pass carry 0 here, so Cross does nothing on them, and it does nothing
    // on an empty list either.
    if (item && item->values[2] == 1) {
      HUD_PlaySound(HUD_CUE_CONFIRM);
      GAME_SetState(GAME_STATE_PLAY, 0);
      NULLHOOK_CogsyChallengeStart(item->values[1], item->values[0]);
      NULLHOOK_CogsyChallengeScreenSet(&s_record, NULLHOOK_CogsyChallengeKind(item->values[1]));
    }
  } else {
    MENULIST_HandleInput(&s_list, pressed);
  }
  // Asked for again because MENULIST_HandleInput may have moved the selection. The picture to
  // stream then belongs to the new item.
  item = MENULIST_Selected(&s_list);
  BACKG_TEXTSTREAMER_SetImage(0, item ? NULLHOOK_CogsyChallengeImage(item->values[1], item->values[0]) : 0);
  BACKG_TEXTSTREAMER_SetImage(1, kSecondPicture);
}

void SCRNCHALLENGE_Draw() {
  HUD_DrawLayoutScreen(43, kWhite, 0);
  const HudRect choose = Rect(394), back = Rect(381), title = Rect(392), picture = Rect(387);
  HUD_DrawText(choose.left, choose.bottom, LOCDBAS_GetString(321));
  HUD_DrawTextRight(back.right, back.bottom, LOCDBAS_GetString(1010));
  HUD_DrawTextCentered(HUD_RectCenterX(title), title.bottom, LOCDBAS_GetString(1001));
  BACKG_TEXTSTREAMER_DrawSlot(0, &picture, kWhite);
  // Drawn into the same rectangle after slot 0, so it lies on top.
  if (s_secondPicture) BACKG_TEXTSTREAMER_DrawSlot(1, &picture, kWhite);
  const HudRect prize = Rect(391);
  // Emptied first, so that a prize without a line does not show the text of the one before.
  s_line[0] = 0;
  if (s_prize.kind == 1) {
    const HudFormatArg n = HudFormatArg::Int(s_prize.number);
    HUD_FormatText(s_line, sizeof s_line, LOCDBAS_GetString(1005), &n, 1);
  } else if (s_prize.kind == 2) {
    const HudFormatArg names[] = {HudFormatArg::Text(LOCDBAS_GetString(ARMOR_GetPieceSetNameId(s_prize.id))),
                                  HudFormatArg::Text(LOCDBAS_GetString(ARMOR_GetPieceKindNameId(s_prize.id)))};
    HUD_FormatText(s_line, sizeof s_line, LOCDBAS_GetString(1007), names, 2);
  } else if (s_prize.kind == 4) {
    char name[WEAPON_TEXT_SIZE];
    name[0] = 0;
    WEAPON_GetCurrentText(PLAYER_GetHero(), name, s_prize.id, int32_t(sizeof name) - 1);
    const HudFormatArg n = HudFormatArg::Text(name);
    HUD_FormatText(s_line, sizeof s_line, LOCDBAS_GetString(1006), &n, 1);
  }
  HUD_DrawText(prize.left, prize.bottom, s_line);
  const MenuListItem* item = MENULIST_Selected(&s_list);
  if (item) {
    s_challengeBox.text = LOCDBAS_GetString(s_textBase + item->values[0]);
    // Scrolling restarts only when the selection changes. Doing it on every draw would hold the
    // text at its start.
    if (item != s_boxItem) {
      HUD_BoxRestartScroll(&s_challengeBox);
      s_boxItem = item;
    }
    HUD_DrawTextBox(&s_challengeBox);
  }
  char number[128];
  const HudFormatArg args[] = {HudFormatArg::Text(LOCDBAS_GetString(1008)), HudFormatArg::Int(s_shownNumber)};
  HUD_FormatText(number, sizeof number, "%s %d", args, 2);
  const HudRect shown = Rect(390), current = Rect(386);
  HUD_DrawText(shown.left, shown.bottom, number);
  HUD_DrawText(current.left, current.bottom, LOCDBAS_GetString(s_currentText));
  MENULIST_Draw(&s_list);
}

// Leaves the menu list and both boxes alone, as the two Enter functions set them up again before
// use.
void SCRNWEAPONS_ModuleReset() {
  InitState();
  s_setupForm = nullptr;
  s_setupSpin = 0.0f;
  s_record = {};
  s_prize = {};
  s_boxItem = nullptr;
  SCRNCHALLENGE_InitCount();
}
