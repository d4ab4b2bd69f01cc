/*
 * Lets a group of up to 14 trigger volumes be queried through one moby. FixLinks has to run first:
 * it resolves the links and stores their count in the moby's state, which bounds both queries.
 */
#include "MOBYS/TriggerCollection/TriggerCollection.h"

#include "ENGINE/trigger.h"

namespace {

TriggerCollectionPvars* Pv(Moby* m) { return static_cast<TriggerCollectionPvars*>(m->pvars); }
void Nothing(Moby*) {}
void NoUpdate(Moby*, float) {}
const float kNoShares[11] = {};

}  // namespace

const MobyClass TriggerCollection_Class = {
    "TriggerCollection", TriggerCollection_Init, Nothing, NoUpdate, nullptr, "TriggerLink triggers[ 14 ];",
    sizeof(TriggerCollectionPvars), 0, nullptr, TriggerCollection_FixLinks, nullptr, nullptr, nullptr, kNoShares,
    kNoShares, MOBY_CLASS_NO_UPDATE | MOBY_CLASS_NO_ANIMATE | MOBY_CLASS_NO_DRAW, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr};

int32_t TriggerCollection_Init(Moby*) { return MOBY_INIT_CREATED; }

// Only the leading run of links counts: the first empty one ends the collection.
void TriggerCollection_FixLinks(Moby* m) {
  TriggerCollectionPvars* p = Pv(m);
  uint8_t count = 0;
  while (count < 14 && p->triggers[count]) {
    MOBY_FixTriggerLink(&p->triggers[count]);
    // A link that resolves to null ends the run too, so every index below state holds a usable
    // pointer. Links A, B, null, D give a state of 2.
    if (!p->triggers[count]) break;
    ++count;
  }
  m->state = count;
}

// Where volumes overlap, the lowest index wins.
TriggerVolume* TriggerCollection_FindContaining(Moby* m, const VEC3* point) {
  if (!m || !m->pvars) return nullptr;
  TriggerCollectionPvars* p = Pv(m);
  for (uint8_t i = 0; i < m->state && i < 14; ++i)
    if (TRIGGER_IsPointInside(p->triggers[i], point)) return p->triggers[i];
  return nullptr;
}

int32_t TriggerCollection_ClampOutsideXZ(Moby* m, VEC3* point) {
  if (!m || !m->pvars) return 0;
  TriggerCollectionPvars* p = Pv(m);
  int32_t moved = 0;
  // Each trigger works on the point as the earlier ones left it, so link order can matter; y is
  // not passed.
  for (uint8_t i = 0; i < m->state && i < 14; ++i)
    if (TRIGGER_ClampPointOutsideXZ(p->triggers[i], &point->x, &point->z)) moved = 1;
  return moved;
}
