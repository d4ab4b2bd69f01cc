#include "MOBYS/levelobjects_stubs.h"

#include "CORE/stub_recorder.h"

void CowBell_ResetCount() {}

void EnemyController_SetMemberFlag(Moby*, uint8_t slot, uint8_t bit, uint8_t on) {
  STUB_Call("EnemyController_SetMemberFlag", slot, bit << 8 | on);
}

void LevelMusic_StopLocalized(int32_t flag) { STUB_Call("LevelMusic_StopLocalized", flag); }

void Splash_Spawn(const VEC3*, const VEC3*, float, float, float, float) { STUB_Call("Splash_Spawn"); }
void BoltActor_SetCollectPoint2(VEC3) { STUB_Call("BoltActor_SetCollectPoint2"); }
void BoltActor_SetCollectRadius(float) { STUB_Call("BoltActor_SetCollectRadius"); }
bool Wrench_CanThrow(Moby*) { return STUB_Call("Wrench_CanThrow") != 0; }
float Tethershot_GetParam(Moby*) { return 0.0f; }
void SwarmManager_ResetCount(Player*) { STUB_Call("SwarmManager_ResetCount"); }

void AgentController_DestroyAllAgents() { STUB_Call("AgentController_DestroyAllAgents"); }
