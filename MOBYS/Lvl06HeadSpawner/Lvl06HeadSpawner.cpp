/*
 * Sends robot heads along up to six paths while a turret fights. State 0 waits for the turret to
 * start fighting; state 1 runs a clock and spawns each head once its time is reached, storing it
 * in a free slot of the turret's own pvars. A turret reset rearms the heads and returns to state
 * 0, and the turret's death destroys the spawner.
 */
#include "MOBYS/Lvl06HeadSpawner/Lvl06HeadSpawner.h"

#include "MOBYS/TMRobotHeadC/TMRobotHeadC.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kPath = "MOBYS/Lvl06HeadSpawner/Lvl06HeadSpawner";
const float kNoShares[11] = {};

Lvl06HeadSpawnerPvars* Pv(Moby* m) { return static_cast<Lvl06HeadSpawnerPvars*>(m->pvars); }
Lvl06TurretHeadSlots* Slots(Moby* turret) { return static_cast<Lvl06TurretHeadSlots*>(turret->pvars); }
void Nothing(Moby*) {}
float& Clock(Moby* m) { return m->unk70; }

// Gives null when no level is loaded or the level does not hold the head's type.
MobyType* HeadType() {
  const MobyLevel* level = MOBY_GetLevel();
  for (uint32_t i = 0; level && i < level->typeCount; ++i)
    if (level->types[i].name == LVL06_HEAD_TYPE) return &level->types[i];
  return nullptr;
}

// Only rearms the heads; callers reset the clock and, where needed, the state themselves.
void Restart(Moby* m) {
  for (Toggle& h : Pv(m)->headStates) h = 1;
}

}  // namespace

const MobyClass Lvl06HeadSpawner_Class = {
    "Lvl06HeadSpawner", Lvl06HeadSpawner_Init, Nothing, Lvl06HeadSpawner_Update, nullptr,
    "f32 spawnTimes[6]; CurveLink paths[6]; MobyLink turret; f32 speedModifier; Toggle headStates[6]; u8 pad[2];",
    sizeof(Lvl06HeadSpawnerPvars), 0, nullptr, nullptr, nullptr, nullptr, nullptr, kNoShares, kNoShares,
    MOBY_CLASS_NO_ANIMATE | MOBY_CLASS_NO_DRAW, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

Moby* Lvl06HeadSpawner_ResolveTurret(Moby* link) {
  // Computed on the first call and kept for later ones.
  static const Signature kTurret = SIG_CalcCaseInsensitiveSignature("Lvl06MedicTurret");
  return link && link->type && link->type->name == kTurret && link->pvars ? link : nullptr;
}

int32_t Lvl06HeadSpawner_Init(Moby* m) {
  Lvl06HeadSpawnerPvars* p = Pv(m);
  Clock(m) = 0;
  // A null path is allowed and leaves its slot unused, whereas a missing turret fails the
  // creation.
  for (CurveLink& path : p->paths)
    if (path) MOBY_FixCurveLink(&path);
  Restart(m);
  // The head slots are written through the turret's pvars: another type is no turret.
  MOBY_FixMobyLink(&p->turret);
  p->turret = Lvl06HeadSpawner_ResolveTurret(p->turret);
  if (!p->turret) {
    ERR_SetContext(ERR_WARNING, "Lvl06HeadSpawner_Init", kPath, __LINE__, "");
    ERR_Report("Could not create HeadSpawner \"%s\", No valid turret given.", BOG_SignatureName(m->uid));
    return MOBY_INIT_FAILED;
  }
  return MOBY_INIT_CREATED;
}

void Lvl06HeadSpawner_Update(Moby* m, float) {
  Lvl06HeadSpawnerPvars* p = Pv(m);
  Moby* turret = p->turret;
  const uint8_t t = turret->state;
  // The update that sees the fight begin only changes state, so the clock first advances in the
  // next one.
  if (m->state == 0) {
    if (t == LVL06TURRET_FIGHTING) m->state = 1;
    return;
  }
  if (t == LVL06TURRET_RESET) {
    Restart(m);
    m->state = 0;
    Clock(m) = 0;
    return;
  }
  if (t == LVL06TURRET_DEAD) {
    MOBY_DestroyMoby(m, 1);
    return;
  }
  // Advances by a fixed thirtieth of a second, not by the dt parameter. With a speedModifier of 2,
  // a spawn time of 3 is reached after about 45 updates.
  Clock(m) += p->speedModifier * (1.0f / 30.0f);
  Lvl06TurretHeadSlots* slots = Slots(turret);
  for (uint32_t i = 0; i < 6; ++i) {
    if (!p->paths[i] || Clock(m) < p->spawnTimes[i] || p->headStates[i] != 1) continue;
    int32_t free = -1;
    for (int32_t k = 0; k < 8 && free < 0; ++k)
      if (!slots->pHeads[k]) free = k;
    // Cleared before the outcome is known, so a head that finds no slot or fails to spawn is not
    // retried until a reset.
    p->headStates[i] = 0;
    // Leaves the loop as well: later heads that are due stay armed and are tried in the next
    // update.
    if (free < 0) return;  // every slot taken: this head is dropped
    if (Moby* head = MOBY_SpawnMoby(HeadType(), LVL06_HEAD_FORM, &m->matrix, 255)) {
      const BogCurve* path = static_cast<const BogCurve*>(p->paths[i]);
      // A nonzero w in the first point selects the ceiling start; the count is tested first so
      // that an empty path is not read.
      const bool fromCeiling = path->pointCount && path->points[0].w != 0.0f;
      TMRobotHeadC_StartFromSpawner(head, slots->controller, slots->detect, slots->restrict, p->paths[i], fromCeiling);
      // Filled within the loop, so another head due in the same update searches on to the next
      // free slot.
      slots->pHeads[free] = head;
    }
  }
}
