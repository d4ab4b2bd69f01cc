#include "CORE/Player/hero_stubs.h"

#include <cstring>

#include "CORE/stub_recorder.h"
#include "ENGINE/moby.h"





int8_t ALTCHAR_GetAnimEvent() { return int8_t(STUB_Call("ALTCHAR_GetAnimEvent")); }

int32_t PLAYER_IsFreeControl(const Player*) { return STUB_Call("PLAYER_IsFreeControl"); }
void PLAYER_InjectPadBit(uint32_t bit) { STUB_Call("PLAYER_InjectPadBit", int32_t(bit)); }
// The recorder's answer is the height's bits.
float PLAYER_AimHeightAboveGround(const Player*) {
  const int32_t bits = STUB_Call("PLAYER_AimHeightAboveGround");
  float height;
  std::memcpy(&height, &bits, sizeof height);
  return height;
}

bool PLAYER_InFirstPersonView(const Player*) { return STUB_Call("PLAYER_InFirstPersonView") != 0; }
void PLAYER_EnterFirstPerson(Player*) { STUB_Call("PLAYER_EnterFirstPerson"); }
void PLAYER_ExitFirstPerson(Player*, int32_t) { STUB_Call("PLAYER_ExitFirstPerson"); }
bool PLAYER_CheckFirstPersonButton(Player*, uint32_t) { return STUB_Call("PLAYER_CheckFirstPersonButton") != 0; }
void FIRSTPERSON_Init(Player*) { STUB_Call("FIRSTPERSON_Init"); }
void FIRSTPERSON_ResetFov(Player*) { STUB_Call("FIRSTPERSON_ResetFov"); }
void FIRSTPERSON_UpdateState(Player*) { STUB_Call("FIRSTPERSON_UpdateState"); }
void FIRSTPERSON_DrawCrosshairSprite(Player*) { STUB_Call("FIRSTPERSON_DrawCrosshairSprite"); }
void FIRSTPERSON_DrawTint(Player*) { STUB_Call("FIRSTPERSON_DrawTint"); }
void PLAYER_StartHitFlash(Player*) { STUB_Call("PLAYER_StartHitFlash"); }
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
  return reinterpret_cast<Moby*>(uintptr_t(uint32_t(STUB_Call("HOOKSHOT_FindTarget", mode))));
}
bool HOOKSHOT_StartRope(Player*, Moby*) { return STUB_Call("HOOKSHOT_StartRope") != 0; }

void PLAYER_SetWeaponHold(Player*, const VEC3*, const VEC3*, uint8_t aim, float, float, float) {
  STUB_Call("PLAYER_SetWeaponHold", aim);
}
void PLAYER_FlashCrosshair(Player*) { STUB_Call("PLAYER_FlashCrosshair"); }
void PLAYER_SetAimFlag(Player*, int32_t on) { STUB_Call("PLAYER_SetAimFlag", on); }
// Reports whether a callback was handed (1) or taken away (0).
void PLAYER_SetFirstPersonParam(Player*, PlayerLookRateFn lookRate) {
  STUB_Call("PLAYER_SetFirstPersonParam", lookRate != nullptr);
}
void PLAYER_SetAimFloat(Player*, float fov) { STUB_Call("PLAYER_SetAimFloat", STUB_FloatBits(fov)); }


