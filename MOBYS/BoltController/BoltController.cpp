/*
 * Works out what crates and enemies are worth in bolts and pays it out when one of them dies.
 * BoltController_Init computes the shares from the level's budget, keeps them in the controller's
 * private data and registers BoltController_SpewBolts as the death callback. That callback finds
 * the shares again through s_Controller, which Controller() checks at each use, and hands the
 * final amount to BoltActor_SpewAmount. Hooks in the class table also set up and reset the bolt
 * actors and drive their sleep pass.
 */
#include "MOBYS/BoltController/BoltController.h"

#include <cstdlib>

#include "CORE/build_level.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/moby_passes.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "MOBYS/BoltController/BoltStore.h"
#include "SHARED/error.h"

namespace {

constexpr char kPath[] = "MOBYS/BoltController/BoltController";
constexpr Signature kCrate = 0x114CD815u;
constexpr Signature kCrateExplosive = 0x4109ABC7u;
constexpr Signature kBoltType = 0x5B5510B3u;

Moby* s_Controller = nullptr;

// The controller of the loaded level: a pointer left from another level, or one whose moby is
// no longer an active controller, counts as none.
Moby* Controller() {
  const MobyLevel* level = MOBY_GetLevel();
  Moby* c = s_Controller;
  if (!c || !level || c < level->mobys || c >= level->mobys + level->mobyCount) return nullptr;
  if (!(c->flags & MOBY_FLAG_ACTIVE) || !c->type || c->type->mobyClass != &BoltController_Class) return nullptr;
  return c;
}

BoltControllerState* State(Moby* m) { return static_cast<BoltControllerState*>(m->privateData); }
bool IsCrate(const MobyType* t) { return t && (t->name == kCrate || t->name == kCrateExplosive); }

void TypeLoad(MobyType*) { BoltActor_Init(); }
void PreInit(MobyType*) { BoltActor_Reset(); }
// The area update may switch the sleep pass on; the callback queued after it switches the pass off
// again, so that a request does not linger.
void Frame(MobyType*) {
  BoltActor_FrameArea();
  MOBY_AddFrameCallback(nullptr, BoltActor_ClearSleepPass);
}
void Update(Moby*, float) {}
int32_t Created(Moby*) { return 1; }
void Nothing(Moby*) {}

}  // namespace

const MobyClass BoltController_Class = {
    "BoltController", BoltController_Init, BoltController_Destroy, Update, nullptr,
    "u32 boltAmnt; u32 boltAmountReplay; u32 pad[ 2 ];", sizeof(BoltControllerPvars), sizeof(BoltControllerState),
    nullptr, nullptr, nullptr, nullptr, TypeLoad, nullptr, nullptr, 0, nullptr, nullptr, Frame, nullptr,
    BoltActor_SetAreaCentre, nullptr, PreInit, nullptr};

const MobyClass Bolt_Class = {"Bolt", Created, Nothing, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, 0x380, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr};

const MobyClass BoltGrabber_Class = {"BoltGrabber", Created, Nothing, Update, nullptr, nullptr, 0, 0, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int32_t BoltController_Init(Moby* moby) {
  const auto* p = static_cast<const BoltControllerPvars*>(moby->pvars);
  BoltControllerState* s = State(moby);
  const float amount = float(GS_IsChallengeMode() ? p->boltAmountReplay : p->boltAmnt);
  const MobyLevel* level = MOBY_GetLevel();
  uint32_t crates = 0;
  bool hasBolt = false;
  for (uint32_t i = 0; level && i < level->mobyCount; ++i)
    if (IsCrate(level->mobys[i].type)) ++crates;
  for (uint32_t t = 0; level && t < level->typeCount; ++t) hasBolt |= level->types[t].name == kBoltType;
  // With an amount of 1000 and 10 crates, crateTotal is 300, perCrate 30 and spread 6, so a crate
  // later rolls 24 to 35. The integer division drops its remainder, and a level without crates
  // gets 0 instead of a division by zero.
  const uint32_t crateTotal = uint32_t(amount * 0.3f);
  s->enemyShare = amount * 0.7f;
  const uint32_t perCrate = crates ? crateTotal / crates : 0;
  const uint32_t spread = uint32_t(float(perCrate) * 0.2f);
  s->crateMinimum = perCrate - spread;
  s->crateRange = 2 * spread;
  s_Controller = moby;
  MOBY_SetDeathCallback(BoltController_SpewBolts);
  // Tells whether the level has the Bolt type; the controller pointer and the callback are set
  // either way.
  return hasBolt ? 1 : 0;
}

void BoltController_Destroy(Moby* moby) {
  // If a later Init has already replaced this controller, the newer pointer stays.
  if (s_Controller == moby) s_Controller = nullptr;
  MOBY_SetDeathCallback(nullptr);
}

void BoltController_SpewBolts(Moby* moby) {
  Moby* controller = Controller();
  if (!controller) {
    ERR_SetContext(ERR_WARNING, "BoltController_SpewBolts", kPath, __LINE__, "");
    ERR_Report("Trying to spew bolts without having placed a BoltController moby type in the level.");
    return;
  }
  int32_t shift = 0;
  // Repeated kills pay less: an enemy worth 40 gives 40 at a death count of 0, 20 at 1 and 10
  // beyond that. Enemies with uid 0 pay in full.
  if (moby->type && moby->type->kind == MOBY_KIND_ENEMY && moby->uid != 0) {
    const int32_t deaths = MOBY_PeekDeathCount(moby);
    shift = deaths == 0 ? 0 : deaths == 1 ? 1 : 2;
  }
  uint32_t amount;
  if (IsCrate(moby->type)) {
    const BoltControllerState* s = State(controller);
    // crateRange is 0 when perCrate is below 5, and the modulo must then be skipped because it
    // would divide by zero.
    amount = (s->crateRange ? s->crateMinimum + uint32_t(std::rand()) % s->crateRange : s->crateMinimum) *
             GS_GetChallengeStage();
  } else {
    amount = BoltController_BoltsForMoby(moby);
  }
  BoltActor_SpewAmount(moby, amount >> shift);
}

uint32_t BoltController_BoltsForMoby(Moby* moby) {
  const MobyType* type = moby->type;
  const MobyClass* cls = type ? type->mobyClass : nullptr;
  Moby* controller = Controller();
  if (!cls || !cls->boltShares || !controller || type->instanceCount == 0) return 0;
  // The type's share is split evenly over its instances: 0.5 of an enemyShare of 700 over 8
  // instances at stage 1 is 43.75, cut to 43 for each. boltShares needs an entry for the current
  // level number.
  const float share = cls->boltShares[GAME_LEVEL_NUMBER] * State(controller)->enemyShare /
                      float(type->instanceCount) * float(GS_GetChallengeStage());
  return uint32_t(share);
}

Moby* BoltController_Get() { return Controller(); }
