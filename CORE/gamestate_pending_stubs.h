// Temporary empty functions of the game-state block, its accessors, the feature toggles and the
// missions, for the calls the game shell makes until that work is merged (this file then goes).
// Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct GameStateBlock;

void GS_Attach(GameStateBlock* block, int32_t force);
void GS_AttachAux(void* block, int32_t force);
void GS_VolumeRestoreTick();
void GS_SetFlag(uint32_t flag, uint8_t value, uint8_t mask);
void GS_SetDestinationLevel(int32_t level);
void GS_StoreWeaponState();

// Fields of the block that the shell reads and writes.
int32_t GS_GetCurrentLevel();          // current-level word
void GS_SetLevelLeft(int32_t level);   // level-left word
void GS_ClearContinuePoint();          // the continue point's valid byte
void GS_CountPlayFrame();              // frames played + 1

void CHEAT_CameraMirror(MATRIX4* view, MATRIX4* projection);
void CHEAT_Update();

void MISSION_FrameCheck();
