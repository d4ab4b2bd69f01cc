#include "MOBYS/levelobjects_stubs.h"

#include "CORE/stub_recorder.h"

void CowBell_ResetCount() {}

void EnemyController_SetMemberFlag(Moby*, uint8_t slot, uint8_t bit, uint8_t on) {
  STUB_Call("EnemyController_SetMemberFlag", slot, bit << 8 | on);
}
