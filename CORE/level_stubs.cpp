#include "CORE/level_stubs.h"

#include "CORE/stub_recorder.h"

void LEVEL_LoadLevel(const char*) { STUB_Call("LEVEL_LoadLevel"); }
void LEVEL_LoadHudText() { STUB_Call("LEVEL_LoadHudText"); }
void LEVEL_Start() { STUB_Call("LEVEL_Start"); }
void LEVEL_Reload() { STUB_Call("LEVEL_Reload"); }
void LEVEL_DrawSkyAndWorld() { STUB_Call("LEVEL_DrawSkyAndWorld"); }
void LEVEL_DrawWorldSecondPass() { STUB_Call("LEVEL_DrawWorldSecondPass"); }

int32_t LOADER_COLInit(uint32_t signature) { return STUB_Call("LOADER_COLInit", int32_t(signature)); }
GDE_Sound* LOADER_FixupSound(uint32_t signature) {
  return reinterpret_cast<GDE_Sound*>(intptr_t(STUB_Call("LOADER_FixupSound", int32_t(signature))));
}

void UPGRADE_Begin(int32_t weapon) { STUB_Call("UPGRADE_Begin", weapon); }
void UPGRADE_Update() { STUB_Call("UPGRADE_Update"); }
void UPGRADE_Draw() { STUB_Call("UPGRADE_Draw"); }
