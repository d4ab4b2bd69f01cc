#include "MOBYS/levelobjects_stubs.h"

#include "CORE/stub_recorder.h"

void CowBell_ResetCount() {}

void EnemyController_SetMemberFlag(Moby*, uint8_t slot, uint8_t bit, uint8_t on) {
  STUB_Call("EnemyController_SetMemberFlag", slot, bit << 8 | on);
}

void LevelMusic_StopLocalized(int32_t flag) { STUB_Call("LevelMusic_StopLocalized", flag); }

TriggerVolume* TriggerCollection_FindContaining(Moby*, const VEC3*) { return nullptr; }
int32_t TriggerCollection_ClampOutsideXZ(Moby*, VEC3*) { return 0; }
int32_t EnemyController_MemberArrived(Moby*, uint8_t) { return 0; }
