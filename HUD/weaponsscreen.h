// The weapons screen (menu screen 4): the grid of the thirteen levelled weapons in five columns
// and three rows, each cell with its icon and a small experience bar, the cursor weapon's model
// spinning beside the grid (its upgraded form once upgraded), its name, ammunition, experience and
// mods, and a description box. CROSS chooses the weapon to hold when the menu closes; CIRCLE opens
// the quick-select setup, which shows weapon 4's placed model the same way.
// The companion challenge screen (11) lists what the challenge layer answers; this build has no
// such layer, so its list is built from the layer's empty answers.
#pragma once
#include <cstdint>

#include "HUD/hud2d.h"
#include "SHARED/signature.h"

struct MobyForm;

constexpr int32_t WEAPONS_SCREEN = 4, CHALLENGE_SCREEN = 11;
constexpr int32_t WEAPONS_ROWS = 3, WEAPONS_COLUMNS = 5;

// Where a cell's model stands: x and y in view space, its scale (0 counts as 1), the raise of its
// pivot and whether it lies on its side (a quarter turn about the depth axis).
struct WeaponModelPlacement {
  float x, y, scale, pivotHeight;
  uint8_t lie;
};

struct WeaponsScreenState {
  int32_t column, row;  // kept between visits
  int32_t equippedColumn, equippedRow;  // -1, -1: none
  uint8_t infoBox;
  Signature previewType, previewForm;  // 0, 0: no preview
  MobyForm* form;
  float spin;
  HudRamp cursorRamp, equippedRamp;
};
const WeaponsScreenState& SCRNWEAPONS_State();

// The weapon of a cell (0 for an empty cell or one outside the grid).
int32_t SCRNWEAPONS_GridWeapon(int32_t row, int32_t column);
// Usable here: a weapon that is owned and not withheld.
bool SCRNWEAPONS_IsUsable(int32_t weapon);
const WeaponModelPlacement& SCRNWEAPONS_Placement(int32_t row, int32_t column, bool upgraded);
// The first form named `form` of the level's first moby type named `type`; false (and no form)
// when the type is not loaded or has no such form.
bool SCRNWEAPONS_FindForm(Signature type, Signature form);
void SCRNWEAPONS_ResetInfoBox();
void SCRNWEAPONS_SetCursor(int32_t row, int32_t column);
// How the cursor weapon's name is drawn: smaller and in the level colour from level 4 on.
struct WeaponNameStyle {
  float scale;
  uint32_t colour;
};
WeaponNameStyle SCRNWEAPONS_NameStyle(int32_t weapon);
// The colour of mod slot 0 to 2's icon (sprites 59 to 61), its alpha cut while the mod is not
// installed; 0 when the weapon does not offer the slot's mod.
uint32_t SCRNWEAPONS_ModIconColour(int32_t weapon, int32_t slot);
// The preview of `weapon`, or of the cursor cell's weapon for 0.
void SCRNWEAPONS_RefreshPreview(int32_t weapon);
void SCRNWEAPONS_DrawPreview();
void SCRNWEAPONS_Enter();
void SCRNWEAPONS_Exit();
void SCRNWEAPONS_Update();
void SCRNWEAPONS_Draw();

// A model turned by `spin` at a placement, with the menu's preview render state and view, its
// part mask given; the matrices are put back afterwards. A null form, or one without a model,
// draws nothing.
void SCRNWEAPONS_DrawModel(const MobyForm* form, const WeaponModelPlacement& at, float spin, uint16_t hiddenParts);

// Quick-select setup's model: the placed moby named by weapon 4's current level record and its
// form named there, looked up when the setup opens and drawn last by its draw.
void SCRNWEAPONS_FindSetupModel();
const MobyForm* SCRNWEAPONS_SetupModel();
void SCRNWEAPONS_DrawSetupModel();

// ---- Companion challenges (11)
// The challenge layer's screen record: the challenges the level offers, in its order.
void SCRNCHALLENGE_SetChallenges(const int32_t* ids, int32_t count);
void SCRNCHALLENGE_InitCount();
int32_t SCRNCHALLENGE_EntryCount();
void SCRNCHALLENGE_BuildList();
struct MenuList;
MenuList* SCRNCHALLENGE_List();
void SCRNCHALLENGE_Enter();
void SCRNCHALLENGE_Exit();
void SCRNCHALLENGE_Update();
void SCRNCHALLENGE_Draw();

// Back to a freshly started module.
void SCRNWEAPONS_ModuleReset();
