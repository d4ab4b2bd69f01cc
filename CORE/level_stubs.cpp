#include "CORE/level_stubs.h"

#include "CORE/stub_recorder.h"


bool GS_IsArmorHidden() { return STUB_Call("GS_IsArmorHidden") != 0; }
void LEVEL_SproutEnterHook(Moby*) { STUB_Call("LEVEL_SproutEnterHook"); }
void LEVEL_SproutBounceHook(Moby*) { STUB_Call("LEVEL_SproutBounceHook"); }
