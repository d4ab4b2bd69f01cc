#include "MOBYS/levelobjects_stubs.h"

#include "CORE/stub_recorder.h"

void CowBell_ResetCount() {}

void RIDE_ForceKind5() { STUB_Call("RIDE_ForceKind5"); }
void Splash_Spawn(const VEC3*, const VEC3*, float, float, float, float) { STUB_Call("Splash_Spawn"); }
void Splash_Start(Moby*, const VEC3*, const VEC3*, uint8_t, float, float, float, float) { STUB_Call("Splash_Start"); }

Moby* MutantShared_Update(Moby*, Moby*, int32_t level, int32_t retry) {
  STUB_Call("MutantShared_Update", level, retry);
  return nullptr;
}

// The crystals of the wrench's armor sets.
Moby* CrystalGroundShard_Spawn(Player*, const VEC3*, const VEC3*, Moby*, uint32_t delay, float, float) {
  STUB_Call("CrystalGroundShard_Spawn", int32_t(delay));
  return nullptr;
}
Moby* GravityCrystal_Spawn(Player*, const VEC3*, Moby*) {
  STUB_Call("GravityCrystal_Spawn");
  return nullptr;
}

void SCRNVENDOR_SetSellWeapons(int32_t flag) { STUB_Call("SCRNVENDOR_SetSellWeapons", flag); }
