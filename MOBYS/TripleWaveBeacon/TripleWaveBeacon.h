// The TripleWaveBeacon: a small moby that the wrench slam of one armor set plants on the ground.
// For nine seconds it sends an electroshock wave every 45 frames, cycling through the damaging,
// burning and poisoning rings (kinds 1, 2, 3), then fades out over 15 frames and ends. Planted on
// a moving platform it rides along; it keeps its own box in the world's moby grid.
#pragma once
#include <cstdint>

#include "ENGINE/grid.h"
#include "ENGINE/moby.h"

struct Player;

constexpr Signature TRIPLE_WAVE_BEACON_SIG = 0xD0F68F21;  // "TRIPLEWAVEBEACON", also its form

// The state byte: the next wave's kind minus one while it lives, then fading.
enum { BEACON_NEXT_DAMAGE = 0, BEACON_NEXT_BURN = 1, BEACON_NEXT_POISON = 2, BEACON_FADING = 3 };

struct TripleWaveBeaconPrivate {
  Player* owner;
  GridNode gridEntry;
  float waveTimer;  // frames to the next wave
  float fadeAlpha;
  Moby* floor;  // the platform it rides, or null
  MATRIX34 floorMatrix;
  MATRIX34 localMatrix;  // its matrix relative to the platform
};
static_assert(sizeof(TripleWaveBeaconPrivate) == 136);

extern const MobyClass TripleWaveBeacon_Class;

// A beacon at the position with a random heading, riding the platform when it has class flag 8
// and unit rows; null when the level has no beacon type or no free instance.
Moby* TripleWaveBeacon_Spawn(Player* hero, const VEC3* position, Moby* platform);

int32_t TripleWaveBeacon_Init(Moby* moby);
void TripleWaveBeacon_Destroy(Moby* moby);
void TripleWaveBeacon_Update(Moby* moby, float dt);
