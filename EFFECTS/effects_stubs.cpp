#include "EFFECTS/effects_stubs.h"

#include "CORE/stub_recorder.h"

void WEAPONFX_Clear(WeaponGlow*) { STUB_Call("WEAPONFX_Clear"); }
void WEAPONFX_InitLight(MuzzleFlash*) { STUB_Call("WEAPONFX_InitLight"); }
void WEAPONFX_StartFire(Moby*, int32_t* fireState, MuzzleFlash*, int32_t count) {
  *fireState = 3;
  STUB_Call("WEAPONFX_StartFire", count);
}
void WEAPONFX_Update(Moby*, MuzzleFlash*) { STUB_Call("WEAPONFX_Update"); }
void WEAPONFX_UpdateFlash(Moby*, WeaponGlow*, float spread) { STUB_Call("WEAPONFX_UpdateFlash", STUB_FloatBits(spread)); }
void WEAPONFX_UpdateLight(MuzzleFlash*) { STUB_Call("WEAPONFX_UpdateLight"); }
void WEAPONFX_ReleaseSprites(WeaponGlow*) { STUB_Call("WEAPONFX_ReleaseSprites"); }
void WEAPONFX_BindTextures() { STUB_Call("WEAPONFX_BindTextures"); }
