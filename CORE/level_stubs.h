// Empty functions of the Core modules that later work builds (level load and start, the world
// passes, the weapon level-up presentation), for the calls the game shell and the level boot
// make. Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing.
#pragma once
#include <cstdint>

// Level load, start and reload.
void LEVEL_LoadLevel(const char* archivePath);
void LEVEL_LoadHudText();
void LEVEL_Start();
void LEVEL_Reload();
void LEVEL_DrawSkyAndWorld();
void LEVEL_DrawWorldSecondPass();

// Asset loader: the surface type definitions of the data asset with that signature, and the
// sound definition of a signature (null when missing). The recorder's answer is the result.
struct GDE_Sound;
int32_t LOADER_COLInit(uint32_t signature);
GDE_Sound* LOADER_FixupSound(uint32_t signature);

// Weapon level-up presentation (game state 5).
void UPGRADE_Begin(int32_t weapon);
void UPGRADE_Update();
void UPGRADE_Draw();
