/*
 * Compares the hero's point in an update with a height limit and two optional collections of
 * volumes, and forces the hurt state for the case that applies. Init resolves both links first,
 * because the update hands them to the collection search. A hit in the ignore areas ends the
 * update before the height and kill tests. The height death is fixed, while an area death goes
 * through Kill, which reads the moby's state byte.
 */
#include "MOBYS/DeathTrigger/DeathTrigger.h"

#include "CORE/Player/player.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/hero_target.h"
#include "MOBYS/TriggerCollection/TriggerCollection.h"
#include "CORE/Player/ride.h"

namespace {

constexpr int32_t kRidingState = 13;
constexpr int32_t kRideLevel = 23;

DeathTriggerPvars* Pv(Moby* m) { return static_cast<DeathTriggerPvars*>(m->pvars); }
void Nothing(Moby*) {}
const float kNoShares[11] = {};

// A state byte outside the three listed values kills nobody.
void Kill(Moby* m) {
  switch (m->state) {
    case DEATHTRIGGER_NORMAL:
      if (GS_GetCurrentLevel() == kRideLevel && PLAYER_GetState(&heroObject) == kRidingState)
        RIDE_ForceKind5();
      else
        PLAYER_ForceHeroHurtState(44);
      break;
    case DEATHTRIGGER_STATE46: PLAYER_ForceHeroHurtState(46); break;
    case DEATHTRIGGER_STATE43: PLAYER_ForceHeroHurtState(43); break;
    default: break;
  }
}

}  // namespace

const MobyClass DeathTrigger_Class = {
    "DeathTrigger", DeathTrigger_Init, Nothing, DeathTrigger_Update, nullptr,
    "MobyLink killAreas; MobyLink ignoreAreas; Toggle killHeroInTriggers; f32 minYHeight; u8 pad[3];",
    sizeof(DeathTriggerPvars), 0, nullptr, nullptr, nullptr, nullptr, nullptr, kNoShares, kNoShares, 0, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int32_t DeathTrigger_Init(Moby* m) {
  DeathTriggerPvars* p = Pv(m);
  // The areas must be collections: any other type (or a dangling link) counts as no area.
  MOBY_FixMobyLink(&p->killAreas);
  p->killAreas = MOBY_LinkedAs(p->killAreas, &TriggerCollection_Class);
  MOBY_FixMobyLink(&p->ignoreAreas);
  p->ignoreAreas = MOBY_LinkedAs(p->ignoreAreas, &TriggerCollection_Class);
  m->unk46 = 0;
  return MOBY_INIT_CREATED;
}

void DeathTrigger_Update(Moby* m, float) {
  if (m->unk46) {  // skip one update
    m->unk46 = 0;
    return;
  }
  DeathTriggerPvars* p = Pv(m);
  const VEC3 hero = HERO_GetPoint();
  if (p->ignoreAreas && TriggerCollection_FindContaining(p->ignoreAreas, &hero)) return;
  if (hero.y < p->minYHeight) PLAYER_ForceHeroHurtState(44);
  // Without this return a missing area would count as "outside" and kill everywhere when the
  // toggle is 0.
  if (!p->killAreas) return;
  const bool inside = TriggerCollection_FindContaining(p->killAreas, &hero) != nullptr;
  // One comparison serves both modes: toggle 1 kills when inside, toggle 0 when not.
  if (inside == (p->killHeroInTriggers != 0)) Kill(m);
}
