// The vendor (menu screens 9 and 18): new weapons, ammunition, one item that fills every weapon
// and, in challenge mode, the next level of a weapon, listed in the vendor wheel. Screen 18 is the
// same vendor with ammunition at five times the price and none for weapon 7. A purchase changes
// the weapon records and the bolts; leaving after one asks the launcher to save.
#pragma once
#include <cstdint>

#include "HUD/vendorlist.h"
#include "SHARED/signature.h"

struct MobyForm;

constexpr int32_t VENDOR_SCREEN = 9, VENDOR_DEAR_SCREEN = 18;
enum : int32_t { VENDOR_ITEM_WEAPON = 0, VENDOR_ITEM_AMMO = 1, VENDOR_ITEM_NEXT_LEVEL = 2 };
enum : int32_t { VENDOR_CLOSED = 0, VENDOR_SLIDING_IN = 1, VENDOR_OPEN = 2, VENDOR_SLIDING_OUT = 3 };
enum : int32_t { VENDOR_BROWSE = 0, VENDOR_CHOSEN = 1, VENDOR_AMOUNT = 2 };
constexpr int32_t VENDOR_MAX_ITEMS = 146;
constexpr int32_t VENDOR_MAXIMISE_ICON = 13, VENDOR_AMMO_OVERLAY = 12;

struct VendorState {
  int32_t phase, step;
  float slide, panelX;
  int32_t selectedPrice;
  int32_t amount;
  uint8_t canBuy, hasItems, affordable, bought;
  uint8_t sellWeapons;
  int32_t screen;  // 9 or 18, the screen the list was built for
  Signature previewType, previewForm;
  uint8_t previewIsAmmo;
  float spin;
  MobyForm* previewModel;  // the level's form of the preview signatures, null when not loaded
};

struct VendorModelPlacement {
  int32_t weapon;
  float x, y, scale, lift;
  uint8_t roll;
};

void SCRNVENDOR_SetSellWeapons(uint8_t flag);
void SCRNVENDOR_Enter();
void SCRNVENDOR_Exit();
void SCRNVENDOR_Update();
void SCRNVENDOR_Draw();
void SCRNVENDOR_UpdateListData();
// The spinning 3-D model of the selected item, drawn once the panel is in.
void SCRNVENDOR_DrawModel();
// The price rule the list is built with: screen 9's or 18's (entry takes the current screen's).
void SCRNVENDOR_SetPriceScreen(int32_t screen);

const VendorState& SCRNVENDOR_State();
VendorList* SCRNVENDOR_List();
// The entry that places the preview of `item` (the default one when no table has it).
const VendorModelPlacement& SCRNVENDOR_Placement(const VendorItem& item);
// Back to a freshly started module.
void SCRNVENDOR_ModuleReset();
