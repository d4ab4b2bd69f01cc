#include "MOBYS/levelobjects_stubs.h"

#include "CORE/stub_recorder.h"

void LevelMusic_StopLocalized(int32_t flag) { STUB_Call("LevelMusic_StopLocalized", flag); }
void LevelMusic_PlayLocalized(const char*) { STUB_Call("LevelMusic_PlayLocalized"); }

void RIDE_ForceKind5() { STUB_Call("RIDE_ForceKind5"); }
void CrateCrusherHelp_Spawn() { STUB_Call("CrateCrusherHelp_Spawn"); }
