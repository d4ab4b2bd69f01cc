#include "EFFECTS/effects_stubs.h"

#include "CORE/stub_recorder.h"




void HeroFxA_Init() { STUB_Call("HeroFxA_Init"); }
void HeroFxA_Emit(const MATRIX4*, float) { STUB_Call("HeroFxA_Emit"); }
void HeroFxA_EmitRate(const MATRIX4*, float) { STUB_Call("HeroFxA_EmitRate"); }
void HeroFxB_Init() { STUB_Call("HeroFxB_Init"); }
void HeroFxB_Update(const MATRIX4*, const CollisionResult*, int32_t, float) { STUB_Call("HeroFxB_Update"); }
void HeroFxC_Emit(const MATRIX4*, float) { STUB_Call("HeroFxC_Emit"); }
void HeroFxC_Update(const MATRIX4*, const CollisionResult*, int32_t, float) { STUB_Call("HeroFxC_Update"); }
void HeroFxD_Init() { STUB_Call("HeroFxD_Init"); }
void HeroFxD_Update(const MATRIX4*, const CollisionResult*, int32_t, float) { STUB_Call("HeroFxD_Update"); }
void HeroGroundFx_Init() { STUB_Call("HeroGroundFx_Init"); }
void HeroGroundFx_Puff(const VEC3*, int32_t) { STUB_Call("HeroGroundFx_Puff"); }
void HeroLinks_Init() { STUB_Call("HeroLinks_Init"); }
void HeroLinks_Start(Moby*) { STUB_Call("HeroLinks_Start"); }
void HeroLinks_Stop() { STUB_Call("HeroLinks_Stop"); }
void HeroLinks_Update() { STUB_Call("HeroLinks_Update"); }
bool HeroLinks_IsActive() { return STUB_Call("HeroLinks_IsActive") != 0; }
void HeroGlow_Init() { STUB_Call("HeroGlow_Init"); }
void HeroGlow_Update() { STUB_Call("HeroGlow_Update"); }
void HeroSparks_Emit(Moby*) { STUB_Call("HeroSparks_Emit"); }
void ChargeFx_Add(float) { STUB_Call("ChargeFx_Add"); }
void ChargeFx_Reset() { STUB_Call("ChargeFx_Reset"); }
void ChargeFx_Update() { STUB_Call("ChargeFx_Update"); }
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
void WrenchLinks_Stop() { STUB_Call("WrenchLinks_Stop"); }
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
