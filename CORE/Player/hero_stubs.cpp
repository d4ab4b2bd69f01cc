#include "CORE/Player/hero_stubs.h"


#include "CORE/stub_recorder.h"
#include "ENGINE/moby.h"





// Asked every frame of play by the map reveal: answered without a report, so the frame-order
// recordings stay as they are.
bool HUDMAP_IsSuspended() { return false; }
int8_t ALTCHAR_GetAnimEvent() { return int8_t(STUB_Call("ALTCHAR_GetAnimEvent")); }

void MAGNA_OnDamage(Player*) { STUB_Call("MAGNA_OnDamage"); }
void ALTCHAR_TakeDamage(Player*) { STUB_Call("ALTCHAR_TakeDamage"); }
void ALTCHAR_PlayDeathCry(Player*) { STUB_Call("ALTCHAR_PlayDeathCry"); }
void GRIND_OnDamage(Player*) { STUB_Call("GRIND_OnDamage"); }
void WATER_OnDamage(Player*) { STUB_Call("WATER_OnDamage"); }
void CRANK_Init(Player*) { STUB_Call("CRANK_Init"); }
bool CRANK_FindTarget(Player*) { return STUB_Call("CRANK_FindTarget") != 0; }
void CRANK_EnterState(Player*) { STUB_Call("CRANK_EnterState"); }
void CRANK_UpdateState(Player*) { STUB_Call("CRANK_UpdateState"); }
void CRANK_ExitState(Player*) { STUB_Call("CRANK_ExitState"); }
void ZIPLINE_Init(Player*) { STUB_Call("ZIPLINE_Init"); }
bool ZIPLINE_FindController(Player*) { return STUB_Call("ZIPLINE_FindController") != 0; }
void ZIPLINE_EnterState(Player*) { STUB_Call("ZIPLINE_EnterState"); }
void ZIPLINE_UpdateState(Player*) { STUB_Call("ZIPLINE_UpdateState"); }
void RIDE_Init(Player*) { STUB_Call("RIDE_Init"); }
void RIDE_Enter(Player*, int32_t) { STUB_Call("RIDE_Enter"); }
void RIDE_Update(Player*) { STUB_Call("RIDE_Update"); }
void RIDE_CheckStart(Player*) { STUB_Call("RIDE_CheckStart"); }
void LEDGE_Init(Player*) { STUB_Call("LEDGE_Init"); }
void LEDGE_TryGrab(Player*) { STUB_Call("LEDGE_TryGrab"); }
void LEDGE_EnterState(Player*) { STUB_Call("LEDGE_EnterState"); }
void LEDGE_UpdateState(Player*) { STUB_Call("LEDGE_UpdateState"); }
void SLIDE_Init(Player*) { STUB_Call("SLIDE_Init"); }
void SLIDE_LevelStart() { STUB_Call("SLIDE_LevelStart"); }
void SLIDE_CheckStart(Player*) { STUB_Call("SLIDE_CheckStart"); }
void SLIDE_EnterState(Player*) { STUB_Call("SLIDE_EnterState"); }
void SLIDE_UpdateState(Player*) { STUB_Call("SLIDE_UpdateState"); }
void WATER_CreateEmitters() { STUB_Call("WATER_CreateEmitters"); }
void WATER_EnterState(Player*, float) { STUB_Call("WATER_EnterState"); }
void WATER_UpdateState(Player*) { STUB_Call("WATER_UpdateState"); }
void MAGNA_EnterState(Player*) { STUB_Call("MAGNA_EnterState"); }
void MAGNA_UpdateState(Player*) { STUB_Call("MAGNA_UpdateState"); }
void MAGNA_ExitState(Player*) { STUB_Call("MAGNA_ExitState"); }
void GRIND_Init(Player*) { STUB_Call("GRIND_Init"); }
void GRIND_Reset(Player*) { STUB_Call("GRIND_Reset"); }
void GRIND_FindRailToGrab(Player*) { STUB_Call("GRIND_FindRailToGrab"); }
void GRIND_EnterState(Player*) { STUB_Call("GRIND_EnterState"); }
void GRIND_UpdateState(Player*) { STUB_Call("GRIND_UpdateState"); }
void GRIND_ExitState(Player*) { STUB_Call("GRIND_ExitState"); }
bool GRIND_CameraFrozen() { return STUB_Call("GRIND_CameraFrozen") != 0; }
void GRINDLOCK_Enter(Player*, int32_t) { STUB_Call("GRINDLOCK_Enter"); }
void GRINDLOCK_Update(Player*, int32_t) { STUB_Call("GRINDLOCK_Update"); }
void GRINDLOCK_Exit(Player*, int32_t) { STUB_Call("GRINDLOCK_Exit"); }
void ALTCHAR_Init(Player*) { STUB_Call("ALTCHAR_Init"); }
void ALTCHAR_Enter(Player*) { STUB_Call("ALTCHAR_Enter"); }
void ALTCHAR_Update(Player*) { STUB_Call("ALTCHAR_Update"); }
void ALTCHAR_CheckRequest(Player*) { STUB_Call("ALTCHAR_CheckRequest"); }
void ALTCHAR_Takeover(Player*) { STUB_Call("ALTCHAR_Takeover"); }
void ALTCHAR_Hide(Player*) { STUB_Call("ALTCHAR_Hide"); }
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


