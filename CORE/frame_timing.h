// The frame timer, which measures the real length of each frame for the few timers that want it
// (the simulation itself always steps 1/30 s), and the arming of the weapon level-up
// presentation (game state 5), which play enters a fixed number of frames after a weapon has
// gained a level.
#pragma once
#include <cstdint>

// First step of every play update: measures the time since the previous call.
void TIMER_Update();
// The measured length of the last frame, in seconds.
float TIMER_GetFrameSeconds();
// The last frame's length times 30 (1.0 at 30 frames per second).
float TIMER_GetFrameRatio();
// The next TIMER_Update reports a frame of length 0.
void TIMER_SkipNextFrame();

// Arms the presentation for the weapon: it starts 15 play frames later.
void GAME_ArmWeaponLevelUpMode(int32_t weapon);
// True while the countdown runs.
bool GAME_IsLevelUpArmed();
// The armed weapon id, 0 when nothing is armed.
int32_t GAME_GetArmedLevelUpWeapon();
void GAME_DisarmLevelUp();
// Last step of every play update: counts down and, once it has run out with a weapon armed,
// requests game state 5.
void GAME_UpdateLevelUpCountdown();

// Back to the state of a freshly loaded module (each run of the module starts there).
void TIMER_ModuleReset();
