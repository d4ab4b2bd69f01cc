// Functions shared by the moby engine's own modules (life cycle, frame passes, services).
#pragma once
#include <cstdint>

struct Moby;

// Re-initialises an instance's mixer on animation 0 of its current form (the reset).
void MOBY_ResetMixer(Moby* moby);
// Empties the frame, draw and pre-draw callback lists.
void MOBY_ClearCallbacks();
// Stops the looping sounds that the instance's animation events started.
void MOBY_ReleaseSounds(Moby* moby);
// The enemy-update byte: 0 freezes the types of kinds 1, 6 and 9.
uint8_t MOBY_EnemyUpdateByte();

#include <cstring>

#include "SHARED/maths.h"

struct ColMesh;

// A collision mesh's model-space box: its minimum at byte 0x34 and maximum at byte 0x40.
inline void MOBY_MeshBox(const ColMesh* mesh, VEC3* min, VEC3* max) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(mesh);
  std::memcpy(min, bytes + 0x34, sizeof(VEC3));
  std::memcpy(max, bytes + 0x40, sizeof(VEC3));
}
