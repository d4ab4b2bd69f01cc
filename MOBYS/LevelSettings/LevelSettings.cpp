/*
 * Hands a level's bolt total from its type's default pvars to the breakables when the type loads;
 * the instance callbacks do no work of their own.
 */
#include "MOBYS/LevelSettings/LevelSettings.h"

#include "CORE/Breakable.h"

namespace {

int32_t KeepInit(Moby*) { return MOBY_INIT_CREATED; }
void Nothing(Moby*) {}
void NoUpdate(Moby*, float) {}

}  // namespace

const MobyClass LevelSettings_Class = {
    "LevelSettings", KeepInit, Nothing, NoUpdate, nullptr, "u32 breakableBolts; u32 pad[ 3 ];",
    sizeof(LevelSettingsPvars), 0, nullptr, nullptr, nullptr, nullptr, LevelSettings_TypeLoad,
};

void LevelSettings_TypeLoad(MobyType* type) {
  if (!type || !type->defaultPvars || type->pvarsSize < sizeof(LevelSettingsPvars)) return;
  const auto* p = static_cast<const LevelSettingsPvars*>(type->defaultPvars);
  // Zero, or a value past 0x7FFFFFFF that does not fit an int32_t, leaves BREAKABLE_BoltTotal as
  // it was.
  if (p->breakableBolts != 0 && p->breakableBolts <= 0x7FFFFFFFu) BREAKABLE_BoltTotal = int32_t(p->breakableBolts);
}
