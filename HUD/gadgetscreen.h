// The gadget screen (menu screen 5): a 4 x 2 grid of gadgets with the model of the one under the
// cursor spinning beside it. CROSS chooses the gadget the hero holds when the menu closes, SQUARE
// shows its description.
#pragma once
#include <cstdint>

#include "ENGINE/anim_types.h"
#include "HUD/hud2d.h"
#include "SHARED/signature.h"

struct MobyForm;

constexpr int32_t GADGET_SCREEN = 5;
constexpr int32_t GADGET_COLUMNS = 4, GADGET_ROWS = 2;

struct GadgetPlacement {
  float x, y, scale, pivot;
  uint8_t lie;
};

struct alignas(16) GadgetScreenState {
  ANIM_Mixer mixer;  // holds no animation: the model keeps its rest pose
  int32_t column, row;
  int32_t equippedColumn, equippedRow;  // -1, -1: none
  uint8_t infoBox;
  Signature previewType, previewForm;
  MobyForm* form;
  float spin;
  HudRamp cursorRamp, equippedRamp;
};

extern const int32_t GADGET_GRID[GADGET_ROWS][GADGET_COLUMNS];
extern const GadgetPlacement GADGET_PLACEMENT[GADGET_ROWS][GADGET_COLUMNS];

void SCRNGADGETS_Enter();
void SCRNGADGETS_Exit();
void SCRNGADGETS_Update();
void SCRNGADGETS_Draw();
// 1 with the form found, else 0 (a type signature of 0 finds nothing).
int32_t SCRNGADGETS_FindForm(Signature type, Signature form, MobyForm** found);
void SCRNGADGETS_ResetInfoBox();
// id 0: the gadget of the cursor cell.
void SCRNGADGETS_RefreshPreview(int32_t id);
void SCRNGADGETS_DrawPreview();
// Not 0, owned and not withheld (owned state 2).
bool SCRNGADGETS_IsUsable(int32_t id);

const GadgetScreenState& SCRNGADGETS_State();
// Back to a freshly started module.
void SCRNGADGETS_ModuleReset();
