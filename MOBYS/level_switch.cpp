/*
 * Writes a switch through the game state and turns a refusal into a warning that carries the
 * caller's own function, path and line.
 */
#include "MOBYS/level_switch.h"

#include "CORE/gamestate_accessors.h"
#include "SHARED/error.h"
#include "SHARED/signature.h"

bool LEVEL_SetSwitchOrWarn(uint32_t key, uint8_t value, const char* function, const char* path, int line) {
  if (GS_SetLevelSwitch(uint32_t(GS_GetCurrentLevel()), key, value)) return true;
  ERR_SetContext(ERR_WARNING, function, path, line, "");
  ERR_Report("Level switch %s (0x%08X) was not set: the level's switch records are full.", BOG_SignatureName(key),
             key);
  return false;
}
