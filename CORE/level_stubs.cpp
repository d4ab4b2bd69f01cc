#include "CORE/level_stubs.h"

#include "CORE/stub_recorder.h"

void UPGRADE_Begin(int32_t weapon) { STUB_Call("UPGRADE_Begin", weapon); }
void UPGRADE_Update() { STUB_Call("UPGRADE_Update"); }
void UPGRADE_Draw() { STUB_Call("UPGRADE_Draw"); }
void UPGRADE_InitResources() { STUB_Call("UPGRADE_InitResources"); }

uint32_t LEVEL_SurfaceTypeSignature(uint16_t) { return uint32_t(STUB_Call("LEVEL_SurfaceTypeSignature")); }
uint32_t LEVEL_GetTextureWord(int32_t) { return uint32_t(STUB_Call("LEVEL_GetTextureWord")); }
bool GS_IsArmorHidden() { return STUB_Call("GS_IsArmorHidden") != 0; }
void LEVEL_SproutEnterHook(Moby*) { STUB_Call("LEVEL_SproutEnterHook"); }
void LEVEL_SproutBounceHook(Moby*) { STUB_Call("LEVEL_SproutBounceHook"); }
