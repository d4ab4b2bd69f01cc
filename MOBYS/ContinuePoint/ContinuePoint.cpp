/*
 * Tracks which point is current in s_current, one pointer shared by all instances. Update turns
 * the hero's presence in the volume into the request flag, then serves that flag in the same call
 * through Activate, which stores the point's matrix and index in the level state.
 */
#include "MOBYS/ContinuePoint/ContinuePoint.h"

#include "CORE/hero_target.h"
#include "CORE/level_backup.h"
#include "ENGINE/trigger.h"
#include "MOBYS/level_switch.h"

namespace {

Moby* s_current = nullptr;

ContinuePointPvars* Pv(Moby* m) { return static_cast<ContinuePointPvars*>(m->pvars); }
void Nothing(Moby*) {}
const float kNoShares[11] = {};

}  // namespace

const MobyClass ContinuePoint_Class = {
    "ContinuePoint", ContinuePoint_Init, Nothing, ContinuePoint_Update, nullptr,
    "TriggerLink activateTrigger; u8 index;", sizeof(ContinuePointPvars), 0, nullptr, nullptr, nullptr, nullptr,
    nullptr, kNoShares, kNoShares, MOBY_CLASS_NO_ANIMATE | MOBY_CLASS_NO_DRAW, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr};

int32_t ContinuePoint_Init(Moby* m) {
  MOBY_FixTriggerLink(&Pv(m)->activateTrigger);
  return MOBY_INIT_CREATED;
}

void ContinuePoint_Activate(Moby* m) {
  s_current = m;
  if (m->switchKey)
    LEVEL_SetSwitchOrWarn(m->switchKey, 1, "ContinuePoint_Activate", "MOBYS/ContinuePoint/ContinuePoint", __LINE__);
  LEVEL_SetContinuePoint(&m->matrix, Pv(m)->index, 1);
  m->flags &= ~CONTINUEPOINT_REQUEST;
}

void ContinuePoint_Update(Moby* m, float) {
  // The current point does nothing, so a hero standing in its volume doesn't store it again each
  // frame.
  if (m == s_current) return;
  ContinuePointPvars* p = Pv(m);
  if (p->activateTrigger) {
    const VEC3 hero = HERO_GetPoint();
    if (TRIGGER_IsPointInside(p->activateTrigger, &hero)) m->flags |= CONTINUEPOINT_REQUEST;
  }
  // Checked outside the trigger branch, so a point without a volume can still be activated by
  // request.
  if (m->flags & CONTINUEPOINT_REQUEST) ContinuePoint_Activate(m);
}

Moby* ContinuePoint_Current() { return s_current; }
void ContinuePoint_ResetCurrent() { s_current = nullptr; }
