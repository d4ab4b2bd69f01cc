#include "CORE/level_stubs.h"

#include "CORE/stub_recorder.h"

void LEVEL_LoadLevel(const char*) { STUB_Call("LEVEL_LoadLevel"); }
void LEVEL_LoadHudText() { STUB_Call("LEVEL_LoadHudText"); }
void LEVEL_Start() { STUB_Call("LEVEL_Start"); }
void LEVEL_Reload() { STUB_Call("LEVEL_Reload"); }
void LEVEL_DrawSkyAndWorld() { STUB_Call("LEVEL_DrawSkyAndWorld"); }
void LEVEL_DrawWorldSecondPass() { STUB_Call("LEVEL_DrawWorldSecondPass"); }

void UPGRADE_Begin(int32_t weapon) { STUB_Call("UPGRADE_Begin", weapon); }
void UPGRADE_Update() { STUB_Call("UPGRADE_Update"); }
void UPGRADE_Draw() { STUB_Call("UPGRADE_Draw"); }
