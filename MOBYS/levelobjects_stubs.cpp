#include "MOBYS/levelobjects_stubs.h"

#include "CORE/stub_recorder.h"

void CowBell_ResetCount() {}

void LevelMusic_StopLocalized(int32_t flag) { STUB_Call("LevelMusic_StopLocalized", flag); }

TriggerVolume* TriggerCollection_FindContaining(Moby*, const VEC3*) { return nullptr; }
int32_t TriggerCollection_ClampOutsideXZ(Moby*, VEC3*) { return 0; }
void Splash_Spawn(const VEC3*, const VEC3*, float, float, float, float) { STUB_Call("Splash_Spawn"); }
void SwarmManager_ResetCount(Player*) { STUB_Call("SwarmManager_ResetCount"); }

void AgentController_DestroyAllAgents() { STUB_Call("AgentController_DestroyAllAgents"); }
