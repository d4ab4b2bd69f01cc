#include "CORE/gamestate_deps_pending.h"

void WEAPON_InitNewGame() {}
int WEAPON_IsOwned(uint32_t, int32_t) { return 0; }
int ARMOR_IsPieceUnlocked(int32_t) { return 0; }
int32_t PLAYER_GetHeroLevel() { return 0; }
const void* WEAPON_GetIfKind3(uint32_t, int32_t) { return nullptr; }
void HUDMAP_ResetAllMasks() {}
int HUD_ShowHelp(const char*, int32_t, int32_t) { return 0; }
void HUD_ShowAmmoPanel(int32_t) {}
void SND_SetListenerParam(float) {}
void SND_SetMusicVolume(float) {}
int32_t GS_GetAssistLevel() { return 0; }
int32_t LEVEL_GetBuildLevel() { return 6; }
