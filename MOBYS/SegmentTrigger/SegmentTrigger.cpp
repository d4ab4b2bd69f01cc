/*
 * Sets the level switch under the moby's uid once the hero's point is inside its trigger, then
 * destroys the moby, so it acts once. Init fails a moby that starts in the checking state without
 * a trigger, because the update passes the link on with no null test. In any other state the
 * update does nothing.
 */
#include "MOBYS/SegmentTrigger/SegmentTrigger.h"

#include "CORE/gamestate_accessors.h"
#include "CORE/hero_target.h"
#include "ENGINE/trigger.h"
#include "MOBYS/level_switch.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"

namespace {

SegmentTriggerPvars* Pv(Moby* m) { return static_cast<SegmentTriggerPvars*>(m->pvars); }
void Nothing(Moby*) {}
const float kNoShares[11] = {};

}  // namespace

const MobyClass SegmentTrigger_Class = {
    "SegmentTrigger", SegmentTrigger_Init, Nothing, SegmentTrigger_Update, nullptr,
    "TriggerLink trigger; u32 pad[ 3 ];", sizeof(SegmentTriggerPvars), 0, nullptr, nullptr, nullptr, nullptr,
    nullptr, kNoShares, kNoShares, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int32_t SegmentTrigger_Init(Moby* m) {
  SegmentTriggerPvars* p = Pv(m);
  MOBY_FixTriggerLink(&p->trigger);
  // Tested after the link has been fixed up, so it judges the value the update will use.
  if (m->state == SEGMENTTRIGGER_CHECK_TRIGGER && !p->trigger) {
    ERR_SetContext(ERR_WARNING, "SegmentTrigger_Init", "MOBYS/SegmentTrigger/SegmentTrigger", __LINE__, "");
    ERR_Report("SegmentTrigger \"%s\" is a CHECK_TRIGGER type, but has no trigger!", BOG_SignatureName(m->uid));
    return MOBY_INIT_FAILED;
  }
  return MOBY_INIT_CREATED;
}

void SegmentTrigger_Update(Moby* m, float) {
  if (m->state != SEGMENTTRIGGER_CHECK_TRIGGER) return;
  const VEC3 hero = HERO_GetPoint();
  if (!TRIGGER_IsPointInside(Pv(m)->trigger, &hero)) return;
  // The switch is set first, while the moby that supplies the uid still exists.
  LEVEL_SetSwitchOrWarn(m->uid, 1, "SegmentTrigger_Update", "MOBYS/SegmentTrigger/SegmentTrigger", __LINE__);
  MOBY_DestroyMoby(m, 1);
}
