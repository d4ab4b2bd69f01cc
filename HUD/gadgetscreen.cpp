/*
 * Runs the gadget screen: a grid of two rows by four columns, with a turning model of the gadget
 * under the cursor. Entering finds the cell of the weapon to be held on leaving, each update
 * handles one button and looks up the model again, and drawing lays out the elements, texts and
 * icons before the model. All of these share one state, g, and one text box. Cursor, icon, marker
 * and model placement are all found from the same row and column, so the tables and element
 * numbers must stay in step.
 */
#include "HUD/gadgetscreen.h"

#include <cmath>
#include <cstring>

#include "CORE/Player/weapon.h"
#include "CORE/game_state.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/animation.h"
#include "ENGINE/controller.h"
#include "ENGINE/light.h"
#include "ENGINE/model_draw.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/skinned_draw.h"
#include "HUD/gearpreview.h"
#include "HUD/hud.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/quickselect.h"
#include "HUD/screen.h"
#include "HUD/w3d.h"
#include "SHARED/WAD/loadGde.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

// Gadget ids by row and column. The other functions treat id 0 as an empty cell. The placement
// table below is indexed the same way, so moving an id means moving its placement too.
const int32_t GADGET_GRID[GADGET_ROWS][GADGET_COLUMNS] = {{16, 17, 18, 19}, {20, 21, 24, 23}};
const GadgetPlacement GADGET_PLACEMENT[GADGET_ROWS][GADGET_COLUMNS] = {
    {{-0.08f, 0.005f, -11.0f, 0.0f, 0}, {0.1f, -0.005f, 9.0f, 0.05f, 1}, {0.115f, 0.005f, 8.0f, 0.005f, 1},
     {0.09f, -0.012f, 11.0f, 0.02f, 1}},
    {{0.08f, -0.011f, 12.0f, 0.02f, 1}, {0.12f, -0.025f, 7.5f, 0.0315f, 0}, {0.11f, 0.008f, 8.5f, 0.0f, 0},
     {0.11f, -0.025f, 8.0f, 0.0315f, 0}},
};

namespace {

constexpr uint32_t kMenuInput = 0x6B10, kStart = 0x8, kTriangle = 0x1000, kCircle = 0x2000, kCross = 0x4000,
                   kSquare = 0x8000, kUp = 0x10, kDown = 0x40, kLeft = 0x80, kRight = 0x20;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kGrey = 0xFF808080u, kBoxBack = 0x40602020u;
constexpr float kSpinStep = 0.02f, kDt = 1.0f / 30.0f, kQuarterTurn = 1.5707964f;
constexpr int32_t kRootScreen = 3, kSetupScreen = 10;

// The icon, cursor and equipped elements are each the first of eight consecutive numbers, one per
// cell, to which CellIndex is added.
enum : int32_t {
  kLayout = 45, kElIcon0 = 400, kElEquipHint = 408, kElPick = 410, kElEquip = 411, kElBackHint = 412,
  kElBack = 413, kElTitle = 414, kElName = 416, kElInfoRect = 662, kElInfo = 865, kElCursor0 = 868,
  kElEquipped0 = 877, kElFrame = 1193,
};

GadgetScreenState g;
HudBox s_box;

HudRect Rect(int32_t element) {
  HudRect r{};
  HUD_GetElementRect(element, &r, 0);
  return r;
}

// The range from 0 to 1 is five rise steps of 0.2 but twenty fall steps of 0.05, so the colour
// comes up much faster than it fades.
HudRamp Ramp(uint32_t a, uint32_t b) {
  HudRamp r{};
  r.colourA = a, r.colourB = b;
  r.minimum = 0.0f, r.maximum = 1.0f;
  r.riseStep = 0.2f, r.fallStep = 0.05f;
  r.rising = 1;
  return r;
}

int32_t CursorGadget() { return GADGET_GRID[g.row][g.column]; }
// Takes the column first, although the tables are indexed row first. Column 2 of row 1 gives 1 * 4
// + 2 = 6, the cell of gadget 24.
int32_t CellIndex(int32_t column, int32_t row) { return row * GADGET_COLUMNS + column; }

// Moves one coordinate with wrap-around: up from row 0 gives -1, which becomes row 1, and right
// from column 3 gives 4, which becomes column 0. Cells without a usable gadget are not skipped.
// The text box is set up afresh so that the next gadget's description does not start partly
// scrolled.
void Move(int32_t* v, int32_t by, int32_t count) {
  *v += by;
  if (*v < 0) *v = count - 1;
  if (*v >= count) *v = 0;
  HUD_PlaySound(HUD_CUE_NAV);
  SCRNGADGETS_ResetInfoBox();
}

void DrawIcons() {
  bool equippedDrawn = false;
  for (int32_t r = 0; r < GADGET_ROWS; ++r)
    for (int32_t c = 0; c < GADGET_COLUMNS; ++c) {
      const int32_t id = GADGET_GRID[r][c];
      // An unusable gadget, or one without level data, leaves its cell without an icon.
      const WeaponLevel* level = SCRNGADGETS_IsUsable(id) ? WEAPON_GetLevelInfo(uint32_t(id), -1) : nullptr;
      if (!level) continue;
      const bool equipped = c == g.equippedColumn && r == g.equippedRow;
      HUD_DrawSpriteInRect(level->icon, Rect(kElIcon0 + CellIndex(c, r)),
                           equipped ? HUD_LerpColour(g.equippedRamp) : kWhite);
      equippedDrawn = equippedDrawn || equipped;
    }
  if (equippedDrawn) {
    const HudRect h = Rect(kElEquipHint);
    HUD_DrawTextCentered(HUD_RectCenterX(h), h.bottom, LOCDBAS_GetString(g.row == 0 ? 541 : 542));
  }
  if (g.equippedColumn >= 0) {
    const int32_t e = kElEquipped0 + CellIndex(g.equippedColumn, g.equippedRow);
    // The marker element is made visible just for this call and hidden again, so that the layout
    // pass does not draw it a second time without the ramp's colour.
    HUD_SetElementVisible(e, 1);
    HUD_DrawElement(e, W3D_DRAW_NO_MODULATE, 0, 0, HUD_LerpColour(g.equippedRamp), 1.0f, 1.0f, 0.0f, 0.0f);
    HUD_SetElementVisible(e, 0);
  }
}

}  // namespace

const GadgetScreenState& SCRNGADGETS_State() { return g; }

void SCRNGADGETS_ModuleReset() {
  std::memset(static_cast<void*>(&g), 0, sizeof g);
  // Zeroing the state would mark the first cell as equipped; -1 stands for no cell.
  g.equippedColumn = g.equippedRow = -1;
  g.cursorRamp = Ramp(0xFF014B64u, 0xFFFFFFFFu);
  g.equippedRamp = Ramp(0x0009A5D0u, 0xFFFFFFFFu);
  ANIM_InitMixer(&g.mixer);
}

namespace {
// Runs the reset at program start, so the ramps, the mixer and the -1 markers are set before the
// screen is first entered. It must stay below g, because objects within one file are initialised
// in the order of their definition.
struct ModuleStart {
  ModuleStart() { SCRNGADGETS_ModuleReset(); }
} s_moduleStart;
}  // namespace

// The common test for showing an icon, opening the description and equipping. A gadget that is
// owned in full, as WEAPON_IsOwnedFull reports it, does not count as usable.
bool SCRNGADGETS_IsUsable(int32_t id) {
  return id != 0 && WEAPON_IsOwned(uint32_t(id), -1) && !WEAPON_IsOwnedFull(id, -1);
}

int32_t SCRNGADGETS_FindForm(Signature type, Signature form, MobyForm** found) {
  MobyForm* f = GEARPREVIEW_FindForm(type, form);
  // The caller may pass null to ask just whether the form exists. Otherwise the result is written
  // even on failure, as null, so no old form survives.
  if (found) *found = f;
  return f ? 1 : 0;
}

// Rebuilds the box from its layout element. The text is not set here; SCRNGADGETS_Draw supplies it
// on each frame the box is open.
void SCRNGADGETS_ResetInfoBox() {
  const HudRect r = Rect(kElInfoRect);
  HUD_InitBox(&s_box, HUD_RectCenterX(r), HUD_RectCenterY(r), HUD_RectWidth(r), HUD_RectHeight(r), kBoxBack);
  s_box.marginLeft = s_box.marginRight = 0;
  s_box.flags |= HUD_BOX_SCROLL_AUTO | HUD_BOX_NO_BACK;
  s_box.startHalfway = 0;
}

void SCRNGADGETS_RefreshPreview(int32_t id) {
  if (id == 0) id = CursorGadget();
  // Cleared before the checks, so each early return leaves no form and SCRNGADGETS_DrawPreview
  // then draws nothing instead of the previous gadget.
  g.previewType = g.previewForm = 0;
  g.form = nullptr;
  if (id == 0 || !WEAPON_IsOwned(uint32_t(id), -1)) return;
  const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(id), -1);
  if (!level) return;
  g.previewType = level->mobyClass;
  g.previewForm = level->mobyForm;
  SCRNGADGETS_FindForm(g.previewType, g.previewForm, &g.form);
}

void SCRNGADGETS_DrawPreview() {
  if (!g.form || (g.previewType == 0 && g.previewForm == 0)) return;
  GDE_Model* model = g.form->model;
  if (!model) return;
  const GadgetPlacement& at = GADGET_PLACEMENT[g.row][g.column];
  ANIM_UpdateMixer(&g.mixer, nullptr, nullptr, kDt);
  ANIM_BeginFrame();
  const bool skinned = MODEL_IsSkinned(model);
  // The skeleton must be chosen and its joint matrices built before the skinned draw below, which
  // reads the resulting bone blocks.
  if (skinned) {
    ANIM_SetSkeleton(model->skeletons[0]);
    ANIM_BuildJointMatrices();
  }
  // The early returns all come before this point, so each Begin is matched by the End below.
  GEARPREVIEW_Begin();
  // The angle grows by 0.02 radians per drawn frame, so a full turn takes about 314 frames. It
  // does not restart when the cursor moves.
  g.spin += kSpinStep;
  // Raised by the pivot, laid down when the cell says so, spun, then moved to the cell's place.
  const float up[3] = {0.0f, at.pivot, 0.0f}, to[3] = {at.x, at.y, 0.0f};
  // Each call multiplies on the right, so the last one acts on the vertices first: they are
  // scaled, raised, laid down, spun and then moved. The pivot is therefore measured in scaled
  // size, and spinning before the move keeps the gadget turning in its own place.
  sceGumMatrixMode(GU_MODEL);
  sceGumLoadIdentity();
  sceGumTranslate(to);
  sceGumRotateY(g.spin);
  if (at.lie) sceGumRotateZ(kQuarterTurn);
  sceGumTranslate(up);
  LIGHT_Apply();
  const float k = at.scale == 0.0f ? 1.0f : at.scale;
  const float scale[3] = {k, k, k};
  sceGumScale(scale);
  const float ts = MODEL_TextureScale(model);
  sceGuTexScale(ts, ts);
  if (skinned) {
    MODEL_DrawSkinned(reinterpret_cast<const GDE_SkinModel*>(model), ANIM_CurrentBoneBlocks, 0, 0, true, 0, 0.0f,
                      0.0f);
  } else if (MODEL_Tag(model) == MODEL_TAG_TIE_MESH) {
    // The rigid draw takes its matrix as an argument, so the one just built is copied out. A model
    // that is neither skinned nor a tie mesh draws nothing.
    MATRIX4 m;
    sceGumStoreMatrix(m.m);
    MODEL_DrawRigid(&m, model, 0, 0xFFFFFFFFu, true);
  }
  GEARPREVIEW_End();
}

void SCRNGADGETS_Enter() {
  g.equippedColumn = g.equippedRow = -1;
  const int32_t onLeave = SCREEN_WeaponOnLeave();
  // If the weapon is not in the grid, the search finds nothing and both markers stay at -1, so no
  // cell is shown as equipped.
  if (onLeave != 0) {
    for (int32_t r = 0; r < GADGET_ROWS; ++r)
      for (int32_t c = 0; c < GADGET_COLUMNS; ++c)
        if (GADGET_GRID[r][c] == onLeave) g.equippedColumn = c, g.equippedRow = r;
    for (int32_t e = 0; e < GADGET_ROWS * GADGET_COLUMNS; ++e) HUD_SetElementVisible(kElEquipped0 + e, 0);
  }
  HUD_SetElementVisible(kElInfo, 0);
  g.infoBox = 0;
  SCRNGADGETS_ResetInfoBox();
  SCRNGADGETS_RefreshPreview(0);
}

void SCRNGADGETS_Exit() {}

void SCRNGADGETS_Update() {
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  const int32_t id = CursorGadget();
  // The chain handles one button per update, and the earlier test wins when several are pressed
  // together: Start, Triangle, Circle, Square, Cross, then the directions.
  if (pressed & kStart) {
    HUD_PlaySound(HUD_CUE_CANCEL);
    HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    GAME_SetState(GAME_STATE_PLAY, 0);
  } else if (pressed & kTriangle) {
    HUD_PlaySound(HUD_CUE_CANCEL);
    HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
    SCREEN_Request(kRootScreen);
  } else if (pressed & kCircle) {
    // The screen to come back to is recorded along with the request for the setup screen.
    QUICKSELECT_SetSetupReturn(GADGET_SCREEN);
    SCREEN_Request(kSetupScreen);
  } else if (pressed & kSquare) {
    if (SCRNGADGETS_IsUsable(id)) {
      g.infoBox = !g.infoBox;
      HUD_PlaySound(HUD_CUE_CONFIRM);
    }
  } else if (pressed & kCross) {
    if (SCRNGADGETS_IsUsable(id)) {
      // Such a gadget can be viewed and its description read, but not equipped: it plays the wrong
      // cue and the marker stays where it was.
      if (WEAPON_GetIfKind3(uint32_t(id), -1)) {
        HUD_PlaySound(HUD_CUE_WRONG);
      } else {
        // The choice is recorded as the weapon for leaving the screens. Entering this screen again
        // reads it back to find the cell to mark.
        SCREEN_SetWeaponOnLeave(id);
        g.equippedColumn = g.column, g.equippedRow = g.row;
        HUD_PlaySound(HUD_CUE_CONFIRM);
      }
    }
  } else if (!g.infoBox) {
    // Reached only while the description is closed, so the cursor cannot move away from the gadget
    // being described.
    if (pressed & kUp)
      Move(&g.row, -1, GADGET_ROWS);
    else if (pressed & kDown)
      Move(&g.row, 1, GADGET_ROWS);
    else if (pressed & kLeft)
      Move(&g.column, -1, GADGET_COLUMNS);
    else if (pressed & kRight)
      Move(&g.column, 1, GADGET_COLUMNS);
  }
  HUD_RampUpdate(g.cursorRamp);
  HUD_RampUpdate(g.equippedRamp);
  // Done on every update, after any move, so that the model drawn next belongs to the cell now
  // under the cursor.
  SCRNGADGETS_RefreshPreview(0);
}

void SCRNGADGETS_Draw() {
  const int32_t cursor = kElCursor0 + CellIndex(g.column, g.row);
  HUD_SetElementVisible(kElInfo, g.infoBox);
  // The selected cell's cursor element is taken out of the layout pass and drawn alone afterwards
  // with the pulsing highlight. With the description open, the elements of the other cells are
  // hidden too and no highlight is drawn.
  for (int32_t e = 0; e < GADGET_ROWS * GADGET_COLUMNS; ++e) HUD_SetElementVisible(kElCursor0 + e, !g.infoBox);
  HUD_SetElementVisible(cursor, 0);
  if (g.infoBox) HUD_SetElementVisible(kElFrame, 0);
  HUD_DrawLayoutScreen(kLayout, kWhite, 0.0f);
  HUD_SetElementVisible(kElFrame, 1);
  HUD_SetElementVisible(cursor, 1);
  if (!g.infoBox) {
    HUD_SetHighlightColor(HUD_LerpColour(g.cursorRamp));
    HUD_DrawElement(cursor, W3D_DRAW_HIGHLIGHT, 0, 0, kWhite, 1.0f, 1.0f, 0.0f, 0.0f);
  }

  const int32_t id = CursorGadget();
  const bool usable = SCRNGADGETS_IsUsable(id);
  // Dims just the equip prompt for a gadget that can be viewed but not equipped; the description
  // prompt depends on usable alone.
  const bool equips = usable && !WEAPON_GetIfKind3(uint32_t(id), -1);
  HUD_SetTextColor(kWhite);
  const HudRect title = Rect(kElTitle), back = Rect(kElBack), backHint = Rect(kElBackHint), pick = Rect(kElPick),
                equip = Rect(kElEquip);
  HUD_DrawTextCentered(HUD_RectCenterX(title), title.bottom, LOCDBAS_GetString(222));
  HUD_DrawTextRight(back.right, back.bottom, LOCDBAS_GetString(232));
  HUD_DrawText(backHint.left, backHint.bottom, LOCDBAS_GetString(229));
  HUD_SetTextColor(usable ? kWhite : kGrey);
  HUD_DrawTextCentered(HUD_RectCenterX(pick), pick.bottom, LOCDBAS_GetString(230));
  HUD_SetTextColor(equips ? kWhite : kGrey);
  HUD_DrawText(equip.left, equip.bottom, LOCDBAS_GetString(228));
  HUD_SetTextColor(kWhite);

  const WeaponLevel* level = usable ? WEAPON_GetLevelInfo(uint32_t(id), -1) : nullptr;
  if (level && WEAPON_GetInfo(uint32_t(id), -1)) {
    // Title case is applied in place, so it works on a copy and leaves the stored text alone. The
    // buffer starts zeroed and the copy stops one byte short of its end, so the name is terminated
    // even when it is cut off.
    uint8_t name[256] = {};
    if (const char* text = LOCDBAS_GetString(level->nameText))
      std::strncpy(reinterpret_cast<char*>(name), text, sizeof name - 1);
    LOCDBAS_ToTitleCase(name, 64);
    const HudRect n = Rect(kElName);
    HUD_DrawText(n.left, n.bottom, reinterpret_cast<const char*>(name));
    if (g.infoBox) {
      s_box.text = LOCDBAS_GetString(level->descriptionText);
      HUD_DrawTextBox(&s_box);
    }
  }
  // Icons make way for the description, while the turning model is drawn in both cases and comes
  // last, after the 2D elements.
  if (!g.infoBox) DrawIcons();
  SCRNGADGETS_DrawPreview();
}
