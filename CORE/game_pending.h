// Calls into the game shell's state machine made before it is built. Each is an empty function
// here until the shell's own code replaces this file.
#pragma once

// True when the game state is the current one (4 is play). Until the shell exists: never.
bool GAME_IsState(int state);
