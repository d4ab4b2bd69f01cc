/*
 * Each function except the statistics getter returns STUB_Call's integer answer for its own name,
 * converted to its return type.
 */
#include "ENGINE/moby_deps_pending.h"

#include "CORE/stub_recorder.h"

int32_t LEVEL_IsMobyGone(const Moby*) { return STUB_Call("LEVEL_IsMobyGone"); }
uint32_t LEVEL_GetExperienceBudget() { return uint32_t(STUB_Call("LEVEL_GetExperienceBudget")); }

uint8_t* PLAYER_GetStatistics() {
  // Static, so it starts zeroed and counts written through the pointer last between calls.
  static uint8_t record[16];
  return record;
}

GDE_Sound* LOADER_FixupSound(uint32_t signature) {
  // An answer of 0 becomes null, a missing sound.
  return reinterpret_cast<GDE_Sound*>(intptr_t(STUB_Call("LOADER_FixupSound", int32_t(signature))));
}

Moby* PLAYER_GetCogsyPack() { return reinterpret_cast<Moby*>(intptr_t(STUB_Call("PLAYER_GetCogsyPack"))); }
int8_t ALTCHAR_GetAnimEvent() { return int8_t(STUB_Call("ALTCHAR_GetAnimEvent")); }
