#include "CORE/Player/hero_stubs.h"


#include "CORE/stub_recorder.h"
#include "ENGINE/moby.h"






void PLAYER_InjectPadBit(uint32_t bit) { STUB_Call("PLAYER_InjectPadBit", int32_t(bit)); }
void LAUNCH_PoseStep(Player*) { STUB_Call("LAUNCH_PoseStep"); }
void LAUNCH_Enter(Player*) { STUB_Call("LAUNCH_Enter"); }
void LAUNCH_Update(Player*) { STUB_Call("LAUNCH_Update"); }
void HOOKSHOT_Enter(Player*, Moby*) { STUB_Call("HOOKSHOT_Enter"); }
void HOOKSHOT_Update(Player*) { STUB_Call("HOOKSHOT_Update"); }
void HOOKSHOT_Exit(Player*) { STUB_Call("HOOKSHOT_Exit"); }
Moby* HOOKSHOT_FindTarget(Player*, int32_t mode) {
  return reinterpret_cast<Moby*>(uintptr_t(uint32_t(STUB_Call("HOOKSHOT_FindTarget", mode))));
}
bool HOOKSHOT_StartRope(Player*, Moby*) { return STUB_Call("HOOKSHOT_StartRope") != 0; }



