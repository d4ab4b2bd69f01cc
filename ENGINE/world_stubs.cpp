/*
 * Each breakables entry point here only reports its own name to STUB_Call.
 */
#include "ENGINE/world_stubs.h"

#include "CORE/stub_recorder.h"


void BREAKABLE_UpdateSoundTimer() { STUB_Call("BREAKABLE_UpdateSoundTimer"); }

void BREAKABLE_Init() { STUB_Call("BREAKABLE_Init"); }
void BREAKABLE_Reset() { STUB_Call("BREAKABLE_Reset"); }
