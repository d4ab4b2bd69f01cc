/*
 * Answers false for every state number, even 4, without reading any state.
 */
#include "CORE/game_pending.h"

bool GAME_IsState(int) { return false; }
