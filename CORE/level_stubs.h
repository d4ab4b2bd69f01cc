// Empty functions of the Core modules that later work builds (level boot, load and start, draw
// groups, the weapon level-up presentation, the disc and file layer), for the calls the game
// shell makes. Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing; results
// are what the recorder answers (0 without one).
#pragma once
#include <cstdint>

// Level boot. Until the loaders exist it runs the steps this build has: the start handshake with
// the launcher, the pad, the launcher callbacks and the request for game state 1; its result is
// the recorder's answer, so without one the level archive counts as not loaded (0).
int32_t GAME_BootLevel();

// Level start and reload.
void LEVEL_Start();
void LEVEL_Reload();
void LEVEL_DrawSkyAndWorld();
void LEVEL_DrawWorldSecondPass();

// Draw groups.
void LEVEL_UpdateDrawGroups();
uint32_t LEVEL_GetDrawGroupMask();

// Weapon level-up presentation (game state 5).
void UPGRADE_Begin(int32_t weapon);
void UPGRADE_Update();
void UPGRADE_Draw();

// Disc and file layer.
void UMD_Activate();
void qemIoCreateLocks();
void qemIoDeleteLocks();
void qemIoCloseAll();
