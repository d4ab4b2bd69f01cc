// The mod vendor (menu screen 14): for every owned weapon the mods its slots offer, that have been
// made available and that it does not have yet, in the cell strip; beside it the selected mod's
// description and its picture, streamed from the mod vendor's package. While open it borrows
// both image buffers of the map: one for the picture, one as the strip's items.
#pragma once
#include <cstdint>

#include "HUD/modstrip.h"

constexpr int32_t MODVENDOR_SCREEN = 14;

struct ModVendorState {
  int32_t phase;
  float open;
  int32_t step;
  int32_t selectedPrice;
  uint8_t canBuy, hasItems, affordable, bought;
};

void SCRNMODVENDOR_Enter();
void SCRNMODVENDOR_Exit();
void SCRNMODVENDOR_Update();
void SCRNMODVENDOR_Draw();
void SCRNMODVENDOR_Build();
const ModVendorState& SCRNMODVENDOR_State();
ModStrip* SCRNMODVENDOR_Strip();
