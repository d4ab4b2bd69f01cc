/*
 * Snaps a new moby to animation 0 if it has any; the update and destroy hooks do nothing.
 */
#include "MOBYS/DemoChimer.h"

#include "ENGINE/moby_services.h"

namespace {

int32_t DemoChimer_Init(Moby* moby) {
  if (MOBY_GetAnimCount(moby) > 0) MOBY_SnapMobyAnim(moby, 0, 0.0f);
  return 1;
}

void DemoChimer_Destroy(Moby*) {}
void DemoChimer_Update(Moby*, float) {}

}  // namespace

const MobyClass DemoChimer_Class = {
    "DemoChimer", DemoChimer_Init, DemoChimer_Destroy, DemoChimer_Update, nullptr, nullptr, 0, 0,
};
