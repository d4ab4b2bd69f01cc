// Calls of the game state into subsystems that are not built yet: empty functions, replaced by
// the subsystems' own files as they land. Temporary.
#pragma once
#include <cstdint>

// Hero and weapons.
void WEAPON_InitNewGame();
int WEAPON_IsOwned(uint32_t weapon, int32_t slot);
int ARMOR_IsPieceUnlocked(int32_t piece);
int32_t PLAYER_GetHeroLevel();

// HUD.
void HUDMAP_ResetAllMasks();
int HUD_ShowHelp(const char* speech, int32_t helpId, int32_t frames);
void HUD_ShowAmmoPanel(int32_t ticks);

// Audio.
void SND_SetListenerParam(float value);
void SND_SetMusicVolume(float value);

// Level flow.
int32_t GS_GetAssistLevel();
int32_t LEVEL_GetBuildLevel();
const void* WEAPON_GetIfKind3(uint32_t weapon, int32_t slot);

