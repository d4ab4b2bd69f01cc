// The armor screens: the armor grid (menu screen 12) of the four armor groups by seven pieces,
// where CROSS puts a piece on or takes it off, and the armor-set list (screen 20) of the 13
// combinations, where CROSS equips a whole one; both with the hero model turning under R and L,
// wearing what is equipped.
#pragma once
#include <cstdint>

#include "ENGINE/anim_types.h"
#include "HUD/gearpreview.h"
#include "HUD/menulist.h"
#include "SHARED/signature.h"

struct ArmorSet;
struct Moby;
struct MobyForm;

constexpr int32_t ARMOR_SCREEN = 12, ARMORSETS_SCREEN = 20;
constexpr int32_t ARMOR_GRID_ROWS = 4, ARMOR_GRID_COLUMNS = 5, ARMOR_GRID_PIECES = 7;
constexpr int32_t ARMOR_COLUMN_PIXELS = 45;
enum : int32_t { ARMOR_SLIDE_UP = 0, ARMOR_SLIDE_DOWN = 1, ARMOR_IDLE = 2, ARMOR_SCROLL_LEFT = 3,
                 ARMOR_SCROLL_RIGHT = 4 };

struct ArmorScreenState {
  int32_t row, column, offset;
  int32_t scrollPixels, scrollStart, scrollTarget;
  int32_t rowSlide, columnScroll;
  float slide;
  float cursorY, slideStartY, slideEndY;
  int32_t protection;
  float angle;
};

struct ArmorSetsState {
  MenuList list;
  int32_t shownItem;  // the item whose description the box shows, -1 none
  int32_t protection;
  float angle;
};

void SCRNARMOR_Enter();
void SCRNARMOR_Exit();
void SCRNARMOR_Update();
void SCRNARMOR_Draw();
void SCRNARMORSETS_Enter();
void SCRNARMORSETS_Exit();
void SCRNARMORSETS_Update();
void SCRNARMORSETS_Draw();

void SCRNARMOR_PreviewInit();
void SCRNARMOR_PreviewRefresh();
// Nothing without a form or with nothing remembered; a height of 0 means -0.075.
void SCRNARMOR_DrawPreview(float angle, float height);
void SCRNARMOR_TogglePiece();
void SCRNARMOR_EquipSet(const ArmorSet* combination);
void SCRNARMOR_BuildSetList();

const ArmorScreenState& SCRNARMOR_State();
ArmorSetsState& SCRNARMORSETS_State();
const HeroPreview& SCRNARMOR_Preview();
// Back to a freshly started module.
void SCRNARMOR_ModuleReset();
