// Empty functions of the Core modules that later work builds (level boot, load and start, draw
// groups, the weapon level-up presentation), for the calls the game shell makes. Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing; results
// are what the recorder answers (0 without one).
#pragma once
#include <cstdint>

// Level boot, as far as this build has it: the memory manager, the level archive, the start
// handshake with the launcher, graphics, the pad, the launcher callbacks and the request for game
// state 1.
// 1 when the level archive was loaded, else 0; a test's recorder answers in its place.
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

int32_t GS_GetAssistLevel();

// Level tallies, as the moby engine reads them: whether a placed moby is gone for good in this
// level run, and the level's experience budget. The recorder's answer is the result.
struct Moby;
int32_t LEVEL_IsMobyGone(const Moby* moby);
uint32_t LEVEL_GetExperienceBudget();
