#include "MOBYS/levelobjects_stubs.h"

#include "CORE/stub_recorder.h"

void CowBell_ResetCount() {}

void LevelMusic_StopLocalized(int32_t flag) { STUB_Call("LevelMusic_StopLocalized", flag); }
void LevelMusic_PlayLocalized(const char*) { STUB_Call("LevelMusic_PlayLocalized"); }

void RIDE_ForceKind5() { STUB_Call("RIDE_ForceKind5"); }
void Splash_Spawn(const VEC3*, const VEC3*, float, float, float, float) { STUB_Call("Splash_Spawn"); }
void Splash_Start(Moby*, const VEC3*, const VEC3*, uint8_t, float, float, float, float) { STUB_Call("Splash_Start"); }
void SwarmManager_ResetCount(Player*) { STUB_Call("SwarmManager_ResetCount"); }

void AgentController_DestroyAllAgents() { STUB_Call("AgentController_DestroyAllAgents"); }

void TMRobotHeadC_StartFromSpawner(Moby*, Moby*, TriggerVolume*, TriggerVolume*, void*, bool fromCeiling) {
  STUB_Call("TMRobotHeadC_StartFromSpawner", fromCeiling);
}
