/*
 * Turns a placed region into one draw group registration: its init resolves the zone link, packs
 * the toggles into a bit mask and hands both to the level.
 */
#include "MOBYS/Region/Region.h"

#include "CORE/draw_groups.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"

namespace {

RegionPvars* Pv(Moby* m) { return static_cast<RegionPvars*>(m->pvars); }
void Nothing(Moby*) {}
void NoUpdate(Moby*, float) {}
const float kNoShares[11] = {};

}  // namespace

const MobyClass Region_Class = {
    "Region", Region_Init, Nothing, NoUpdate, nullptr, "Toggle groups[32]; TriggerLink zone; u32 pad[ 3 ];",
    sizeof(RegionPvars), 0, nullptr, nullptr, nullptr, nullptr, nullptr, kNoShares, kNoShares, 0, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int32_t Region_Init(Moby* m) {
  RegionPvars* p = Pv(m);
  MOBY_FixTriggerLink(&p->zone);
  if (!p->zone) {
    // A region without a zone fails at any time, not just during level load.
    ERR_SetContext(ERR_WARNING, "Region_Init", "MOBYS/Region/Region", __LINE__, "");
    ERR_Report("Failed to create region \"%s\". No zone was set!", BOG_SignatureName(m->uid));
    return MOBY_INIT_FAILED;
  }
  if (MOBY_IsLevelInit()) {
    // Toggle i becomes bit i: groups 0 and 3 give 9.
    uint32_t mask = 0;
    for (int i = 0; i < 32; ++i)
      if (p->groups[i]) mask |= 1u << i;
    LEVEL_AddDrawGroupRegion(p->zone, mask);
  }
  return MOBY_INIT_CREATED;
}
