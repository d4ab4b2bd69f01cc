/*
 * Defines five moby classes, four of which have an update that does nothing. The fifth is a
 * one-shot help object: once spawned, its update waits until no screen is current, shows one help
 * text and destroys its own moby.
 */
#include "MOBYS/Placeholders/Placeholders.h"

#include "HUD/helpbox.h"
#include "HUD/screen.h"
#include "MOBYS/plain_class.h"

namespace {

int32_t Created(Moby*) { return 1; }
void Nothing(Moby*) {}
void Still(Moby*, float) {}

constexpr MobyClass Plain(const char* name, MobyUpdateFn update, const char* pvars, uint32_t pvarsSize) {
  return MOBY_PlainClass(name, Created, Nothing, update, pvars, pvarsSize);
}

}  // namespace

const MobyClass MatrixMoby_Class = Plain("MatrixMoby", Still, nullptr, 0);
const MobyClass CogsyForShipAnim_Class = Plain("CogsyForShipAnim", Still, "u32 pad[ 4 ];", 16);
const MobyClass CogsyHead_Class = Plain("CogsyHead", Still, nullptr, 0);
const MobyClass CrateCrusher_Class = Plain("CrateCrusher", Still, nullptr, 0);
const MobyClass CrateCrusherHelp_Class = Plain("CrateCrusherHelp", CrateCrusherHelp_Update, nullptr, 0);

void CrateCrusherHelp_Spawn() {
  const MobyLevel* level = MOBY_GetLevel();
  if (!level) return;
  for (uint32_t t = 0; t < level->typeCount; ++t) {
    MobyType* type = &level->types[t];
    // The first type with this name is used and the search ends there, so one call spawns at most
    // one object.
    if (type->name != CRATECRUSHERHELP_NAME) continue;
    MOBY_SpawnMoby(type, type->formCount ? type->forms[0].name : 0, nullptr, 255);
    return;
  }
}

void CrateCrusherHelp_Update(Moby* m, float) {
  // Returning leaves the moby alive, so the next update tests again.
  if (SCREEN_Current() != 0) return;
  HUD_ShowHelp("ht_cratecrusher", CRATECRUSHERHELP_TEXT, -1);
  MOBY_DestroyMoby(m, 1);
}
