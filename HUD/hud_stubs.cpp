/*
 * Hands the call's name and value on to STUB_Call.
 */
#include "HUD/hud_stubs.h"

#include "CORE/launch.h"
#include "CORE/stub_recorder.h"
#include "CORE/system_callbacks.h"

void SAVEMENU_SetOpenedBySaveSystem(uint8_t value) { STUB_Call("SAVEMENU_SetOpenedBySaveSystem", value); }
