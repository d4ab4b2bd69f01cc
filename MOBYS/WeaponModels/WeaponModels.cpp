/*
 * Defines weapon classes that are mostly a model with empty callbacks, all built by one macro from
 * an init, an update and a private size. The shared stubs report successful creation and otherwise
 * do nothing, so behaviour comes only from the two callbacks written out here.
 */
#include "MOBYS/WeaponModels/WeaponModels.h"

#include "CORE/Player/player.h"
#include "CORE/Player/weapon_select.h"
#include "ENGINE/controller.h"
#include "HUD/screen.h"

namespace {

constexpr uint32_t kFireButton = 0x2000;
constexpr int32_t kVendorSecondEntry = 18;

int32_t Stays(Moby*) { return MOBY_INIT_CREATED; }
void Nothing(Moby*) {}
void NoUpdate(Moby*, float) {}

}  // namespace

int32_t StaticBarrierBelt_Init(Moby* moby) {
  WEAPON_SetPartFlags(&moby->groupMask, 9, heroObject.playerSlot, -1);
  return MOBY_INIT_CREATED;
}

void PDA_Update(Moby*, float) {
  // Tests the button's latched edges rather than its held state, so holding fire doesn't ask for
  // the screen again on every update.
  if (CONTROLLER_GetLatchEdges(2) & kFireButton) SCREEN_Open(kVendorSecondEntry, 0);
}

// The class name string is made from the macro argument, so renaming an entry changes both the
// symbol and the name.
#define MODEL_ONLY(NAME, INIT, UPDATE, PRIVATE)                                                             \
  const MobyClass NAME##_Class = {                                                                           \
      .name = #NAME, .init = INIT, .destroy = Nothing, .update = UPDATE, .privateSize = PRIVATE}

MODEL_ONLY(DualBlasterHUD, Stays, NoUpdate, 0);
MODEL_ONLY(AcidGloveHUD, Stays, NoUpdate, 0);
MODEL_ONLY(HiveMineGloveHUD, Stays, NoUpdate, 0);
MODEL_ONLY(StaticBarrierBelt, StaticBarrierBelt_Init, NoUpdate, 0);
MODEL_ONLY(PDA, Stays, PDA_Update, sizeof(GadgetPrivate));
MODEL_ONLY(ShrinkRayGadwick, Stays, NoUpdate, sizeof(GadgetPrivate));
// Held like the other gadgets, so it takes the owner WEAPON_Update writes into every held weapon.
MODEL_ONLY(MapScannerGadget, Stays, NoUpdate, sizeof(GadgetPrivate));
