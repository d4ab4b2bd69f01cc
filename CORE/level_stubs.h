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

// Weapon level-up presentation (game state 5).
void UPGRADE_Begin(int32_t weapon);
void UPGRADE_Update();
void UPGRADE_Draw();
