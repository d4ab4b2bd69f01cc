#include "MOBYS/levelobjects_stubs.h"

#include "CORE/stub_recorder.h"

void CowBell_ResetCount() {}

void LevelMusic_StopLocalized(int32_t flag) { STUB_Call("LevelMusic_StopLocalized", flag); }

TriggerVolume* TriggerCollection_FindContaining(Moby*, const VEC3*) { return nullptr; }
int32_t TriggerCollection_ClampOutsideXZ(Moby*, VEC3*) { return 0; }
