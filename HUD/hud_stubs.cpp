#include "HUD/hud_stubs.h"

#include "CORE/launch.h"
#include "CORE/stub_recorder.h"
#include "CORE/system_callbacks.h"

void BACKG_TEXTSTREAMER_SetRequestBlock(void*) { STUB_Call("BACKG_TEXTSTREAMER_SetRequestBlock"); }
void BACKG_TEXTSTREAMER_Start() { STUB_Call("BACKG_TEXTSTREAMER_Start"); }
void BACKG_TEXTSTREAMER_Stop() { STUB_Call("BACKG_TEXTSTREAMER_Stop"); }
void BACKG_TEXTSTREAMER_Update() { STUB_Call("BACKG_TEXTSTREAMER_Update"); }
// Without the streamer nothing is ever being read: the menu may be left (a test's recorder decides
// otherwise).
bool BACKG_TEXTSTREAMER_IsBusy() { return STUB_Call("BACKG_TEXTSTREAMER_IsBusy") != 0; }

void SAVEMENU_SetOpenedBySaveSystem(uint8_t value) { STUB_Call("SAVEMENU_SetOpenedBySaveSystem", value); }
void ROOTMENU_PresetSelection() { STUB_Call("ROOTMENU_PresetSelection"); }
