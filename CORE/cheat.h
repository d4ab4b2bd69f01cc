// Feature toggles: 15 optional modes the player switches on and off (big heads, mirror mode,
// random weapons, doubled bolts, a few one-shot actions). Each is a bit of a word of the persistent
// game state, so the choice is saved with the game; some run a handler when switched.
// Without an attached game state every toggle is off and none can be switched.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

enum : int {
  CHEAT_MIRROR = 4,
  CHEAT_DOUBLE_BOLTS = 6,
  CHEAT_RANDOM_WEAPONS = 7,
  CHEAT_RESET_GAME = 11,
  CHEAT_COW_BELLS = 12,
  CHEAT_LEAVE_LEVEL = 14,
  CHEAT_COUNT = 15,
};

constexpr int32_t CHEAT_RANDOM_WEAPON_FRAMES = 150;

bool CHEAT_IsOn(int n);
void CHEAT_Enable(int n);   // the handler with 1, then the bit
void CHEAT_Disable(int n);  // the handler with 0, then the bit
void CHEAT_Toggle(int n);
// Per-frame work of the random-weapon toggle and of the reset question.
void CHEAT_Update();
// Whether the player may choose a weapon (quick select and the weapon screens).
bool CHEAT_AllowsWeaponSelect();
// The camera's view and projection for this frame: the global view and projection, each followed
// by the left-right mirror while toggle 4 is on, else plain copies.
void CHEAT_CameraMirror(MATRIX4* view, MATRIX4* projection);
// Clears the 64 12-byte records of the slot table (when quick select opens).
void CHEAT_ClearSlotTable();
uint8_t* CHEAT_GetSlotTable();

// The random-weapon step of one frame, given the weapon in hand and its kind, and the weapons 2
// to 15 that may be picked (bit n: owned, with ammunition, not in hand). Gives the weapon to switch
// to, or -1.
int32_t CHEAT_RandomWeaponStep(int32_t current, int32_t currentKind, uint32_t candidates);
// Acts on an answer to the reset question: 1 resets the game and restarts at level 1, 2 withdraws
// the question and toggle 11, anything else keeps it open.
void CHEAT_AnswerResetQuestion(int32_t answer);
bool CHEAT_IsResetQuestionOpen();
// The per-run state (countdown, question) as a run of the module starts.
void CHEAT_Reset();
