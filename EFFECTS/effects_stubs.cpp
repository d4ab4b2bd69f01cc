#include "EFFECTS/effects_stubs.h"

#include "CORE/stub_recorder.h"
#include "EFFECTS/parfx.h"

// The ramp particles and napalm blobs (EFFECTS/parfx), not built yet: registrations fail (-1), so
// their owners place nothing.
void PARFX_InitRamp(PARFX_Ramp*) { STUB_Call("PARFX_InitRamp"); }
void PARFX_InitScale(PARFX_Scale*) { STUB_Call("PARFX_InitScale"); }
int32_t PARFX_RegisterA(uint32_t key, PAR_UpdateCallback) {
  STUB_Call("PARFX_RegisterA", int32_t(key));
  return -1;
}
int32_t PARFX_RegisterB(uint32_t key, PAR_UpdateCallback) {
  STUB_Call("PARFX_RegisterB", int32_t(key));
  return -1;
}
void PARFX_SpawnA(int32_t particleClass, const PARFX_SpawnDesc*, int32_t n, float, float) {
  STUB_Call("PARFX_SpawnA", particleClass, n);
}
void PARFX_SpawnB(int32_t particleClass, const PARFX_SpawnDescB*, int32_t n, float, float) {
  STUB_Call("PARFX_SpawnB", particleClass, n);
}
void NapalmFx_Register(int32_t* blobClass, uint32_t, int32_t* splatClass, uint32_t, PAR_UpdateCallback) {
  STUB_Call("NapalmFx_Register");
  *blobClass = *splatClass = -1;
}
int32_t NapalmFx_Spawn(int32_t blobClass, int32_t, const NapalmFx_SpawnDesc*, int32_t n, float, float) {
  STUB_Call("NapalmFx_Spawn", blobClass, n);
  return 0;
}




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
void BoltActorFx_Init() { STUB_Call("BoltActorFx_Init"); }
void BoltActorFx_Spawn(const VEC3*) { STUB_Call("BoltActorFx_Spawn"); }
void BoltActorFx_SpawnB(const VEC3*) { STUB_Call("BoltActorFx_SpawnB"); }
void CrateShared_InitDebrisParams() { STUB_Call("CrateShared_InitDebrisParams"); }
int32_t CrateFx_Register(uint32_t key) { return STUB_Call("CrateFx_Register", int32_t(key)); }
int32_t CrateFx_RegisterB(uint32_t key) { return STUB_Call("CrateFx_RegisterB", int32_t(key)); }
void CrateFx_Spawn(int32_t particleClass, const void*, const VEC3*, int32_t count, float, float) {
  STUB_Call("CrateFx_Spawn", particleClass, count);
}
void CrateFx_SpawnB(int32_t particleClass, const void*, const VEC3*, const VEC3*, int32_t count, float, float) {
  STUB_Call("CrateFx_SpawnB", particleClass, count);
}
int32_t ShrinkFx_Register(int32_t layer, int32_t texture, int32_t, int32_t, int32_t, int32_t) {
  return STUB_Call("ShrinkFx_Register", layer, texture);
}
void ShrinkFx_ReleaseEmitter(FX_RibbonEmitter*) { STUB_Call("ShrinkFx_ReleaseEmitter"); }
void ShrinkFx_Spawn(FX_RibbonEmitter*, const float* fraction, int32_t) {
  STUB_Call("ShrinkFx_Spawn", STUB_FloatBits(*fraction));
}
void ShrinkFx_StartBeam(int32_t particleClass, FX_RibbonEmitter*, const float*, const VEC3*, const VEC3*,
                        uint32_t colour, float) {
  STUB_Call("ShrinkFx_StartBeam", particleClass, int32_t(colour));
}
