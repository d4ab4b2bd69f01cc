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
uint32_t FX_RegisterClassRec80(uint32_t) { return uint32_t(STUB_Call("FX_RegisterClassRec80")); }
uint32_t FX_RegisterHeroStripClass(uint32_t) { return uint32_t(STUB_Call("FX_RegisterHeroStripClass")); }
void FX_EmitAlongDirection(uint32_t, const VEC3*, const VEC3*) { STUB_Call("FX_EmitAlongDirection"); }
void FX_EmitRandomCount(uint32_t, const VEC3*, float, float) { STUB_Call("FX_EmitRandomCount"); }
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

FX_Particle* FX_SpawnStreak(int32_t kind, const VEC3*, const VEC3*, int32_t, uint32_t colour, uint32_t, int32_t,
                            int32_t, float, float, int32_t, int32_t, int32_t, int32_t) {
  STUB_Call("FX_SpawnStreak", kind, int32_t(colour));
  return nullptr;
}
FX_Particle* FX_SpawnBallisticSprite(int32_t kind, const VEC3*, const VEC3*, uint32_t colour, int32_t, int32_t,
                                     int32_t, int32_t, float, float, float, float, float, int32_t, int32_t, int32_t,
                                     int32_t) {
  STUB_Call("FX_SpawnBallisticSprite", kind, int32_t(colour));
  return nullptr;
}
void FX_UpdateBallisticSprite(FX_Particle*) { STUB_Call("FX_UpdateBallisticSprite"); }
void FX_UpdateStreak(FX_Particle*) { STUB_Call("FX_UpdateStreak"); }
void FX_SetUpdate(FX_Particle*, FX_FollowFn, float, float) { STUB_Call("FX_SetUpdate"); }
void FX_SetStreakFade(FX_Particle*, FX_FadeFn, float, int16_t) { STUB_Call("FX_SetStreakFade"); }
void FX_SetParticleXZ(FX_Particle*, float, float) { STUB_Call("FX_SetParticleXZ"); }
void FX_StepStreakByte(FX_Particle*, int16_t) { STUB_Call("FX_StepStreakByte"); }

void FX_SpawnGlowParticle(int32_t kind, const VEC3*, uint32_t, uint32_t, int32_t, const VEC3*, float, float, float) {
  STUB_Call("FX_SpawnGlowParticle", kind);
}
void FX_SpawnFadingSprite(int32_t kind, const VEC3*, const VEC3*, uint32_t, uint32_t, const MATRIX4*, int32_t, int32_t,
                          float, float size, float, float, float) {
  STUB_Call("FX_SpawnFadingSprite", kind, STUB_FloatBits(size));
}
// The colour is reported with the kind, so that a test can follow what was spawned.
void FX_SpawnParticle(int32_t kind, const VEC3*, const VEC3*, uint32_t colour, int32_t, int32_t, int32_t, uint8_t,
                      int16_t, float, float, float, float, float, float, float, float) {
  STUB_Call("FX_SpawnParticle", kind, int32_t(colour));
}
void FX_EmitTrail(const VEC3*, const VEC3*, const FX_TrailDesc*, float*) { STUB_Call("FX_EmitTrail"); }
void FX_SpawnBurstSprite(const VEC3*, const VEC3*, const FX_BurstDesc*, uint8_t) { STUB_Call("FX_SpawnBurstSprite"); }
void FX_SpawnSpriteBurst(const VEC3*, const FX_BurstDesc*, uint8_t) { STUB_Call("FX_SpawnSpriteBurst"); }
int32_t FX_SpawnGlowSprites(Sprite** handles, const FX_GlowSpriteDesc* desc, const VEC3*) {
  const int32_t made = STUB_Call("FX_SpawnGlowSprites");
  for (int32_t i = 0; handles && desc && i < made && uint32_t(i) < desc->count; ++i)
    handles[i] = reinterpret_cast<Sprite*>(uintptr_t(0x1000 + i));
  return made;
}
void PAR_Free(Sprite* sprite) { STUB_Call("PAR_Free", int32_t(reinterpret_cast<uintptr_t>(sprite))); }
Sprite* PAR_GlobalSprite() { return reinterpret_cast<Sprite*>(uintptr_t(STUB_Call("PAR_GlobalSprite"))); }
void PAR_ForgetGlobalSprite() { STUB_Call("PAR_ForgetGlobalSprite"); }
void BoltActorFx_Init() { STUB_Call("BoltActorFx_Init"); }
void BoltActorFx_Spawn(const VEC3*) { STUB_Call("BoltActorFx_Spawn"); }
void BoltActorFx_SpawnB(const VEC3*) { STUB_Call("BoltActorFx_SpawnB"); }
// Until the orbits are built: the rates as steps and the band's middle as the size.
void FX_RandomOrbit(FX_Orbit* o, float firstRate, float bandMin, float bandMax, float secondRate) {
  STUB_Call("FX_RandomOrbit");
  *o = FX_Orbit{0.0f, firstRate, 0.0f, secondRate, 0.5f * (bandMin + bandMax), 0.5f * (bandMax - bandMin), 0.0f};
}
void CrateShared_InitDebrisParams() { STUB_Call("CrateShared_InitDebrisParams"); }
int32_t CrateFx_Register(uint32_t key) { return STUB_Call("CrateFx_Register", int32_t(key)); }
int32_t CrateFx_RegisterB(uint32_t key) { return STUB_Call("CrateFx_RegisterB", int32_t(key)); }
void CrateFx_Spawn(int32_t particleClass, const void*, const VEC3*, int32_t count, float, float) {
  STUB_Call("CrateFx_Spawn", particleClass, count);
}
void CrateFx_SpawnB(int32_t particleClass, const void*, const VEC3*, const VEC3*, int32_t count, float, float) {
  STUB_Call("CrateFx_SpawnB", particleClass, count);
}
Sprite* FX_SpawnCameraSprite(int32_t kind, uint32_t colour, Moby*, const VEC3*, int32_t, int32_t, int32_t, int32_t,
                             float, float, float) {
  return reinterpret_cast<Sprite*>(uintptr_t(uint32_t(STUB_Call("FX_SpawnCameraSprite", kind, int32_t(colour)))));
}
void FX_UpdateCameraSprite(Sprite* sprite, const VEC3*, uint32_t colour, float) {
  STUB_Call("FX_UpdateCameraSprite", int32_t(reinterpret_cast<uintptr_t>(sprite)), int32_t(colour));
}
