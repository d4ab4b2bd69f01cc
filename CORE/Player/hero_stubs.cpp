/*
 * Passes each call's name to STUB_Call, along with the integer argument in some cases, and leaves
 * the hero untouched. The Player and Moby pointers are dropped, so the recorder learns that a call
 * came but not for which hero or anchor; RIDE_Enter drops its number too. Functions with a result
 * return the recorder's answer converted to their own type, so that answer decides what the
 * callers do next.
 */
#include "CORE/Player/hero_stubs.h"


#include "CORE/stub_recorder.h"
#include "ENGINE/moby.h"





int8_t ALTCHAR_GetAnimEvent() { return int8_t(STUB_Call("ALTCHAR_GetAnimEvent")); }

void PLAYER_InjectPadBit(uint32_t bit) { STUB_Call("PLAYER_InjectPadBit", int32_t(bit)); }
void ALTCHAR_TakeDamage(Player*) { STUB_Call("ALTCHAR_TakeDamage"); }
void ALTCHAR_PlayDeathCry(Player*) { STUB_Call("ALTCHAR_PlayDeathCry"); }
void RIDE_Init(Player*) { STUB_Call("RIDE_Init"); }
void RIDE_Enter(Player*, int32_t) { STUB_Call("RIDE_Enter"); }
void RIDE_Update(Player*) { STUB_Call("RIDE_Update"); }
void RIDE_CheckStart(Player*) { STUB_Call("RIDE_CheckStart"); }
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
  // The cast to uint32_t widens the answer with zeros, so one with its top bit set does not become
  // a sign-extended 64-bit address. An answer of 0 gives null, meaning no anchor.
  return reinterpret_cast<Moby*>(uintptr_t(uint32_t(STUB_Call("HOOKSHOT_FindTarget", mode))));
}
bool HOOKSHOT_StartRope(Player*, Moby*) { return STUB_Call("HOOKSHOT_StartRope") != 0; }
void PLAYER_SetDoubleStep(int32_t on) { STUB_Call("PLAYER_SetDoubleStep", on); }



