// A short-lived crystal the wrench raises out of the floor. It grows to full size in a few frames,
// glows with slowly growing purple puffs and pulls in enemy shots of six known kinds that come
// within 2 units (an arc runs from its top to each, three at a time). It lasts 450 frames; an
// enemy touching its top, the hero touching its body or the loss of its platform shatters it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/grid.h"
#include "ENGINE/moby.h"
#include "MOBYS/crystal_common.h"

struct Player;
struct SpawnerNode;
struct SpawnerDesc;

constexpr Signature GRAVITYCRYSTAL_SIG = 0x850FA0B4;  // "GravityCrystal"
constexpr Signature GRAVITYCRYSTAL_FORMS[2] = {0xD65CC638, 0x4F559782};
constexpr uint32_t GRAVITYCRYSTAL_ARCS = 3;
// The shots it absorbs, in the order they are tried.
constexpr Signature GRAVITYCRYSTAL_SHOTS[6] = {0x82396476, 0xB7E306B3, 0xB5E76E00,
                                               0xBF15E7AB, 0x702BF650, 0x769C0619};

struct GravityCrystalState {
  Player* owner;
  GridNode grid;
  float size;        // of the three matrix rows; 0.1 at Init
  float targetSize;  // in [2.5, 3.0)
  CrystalRide ride;
  VEC3 glowPoint;  // the top: where the arcs start and enemies touch it
  VEC3 arcEnd[GRAVITYCRYSTAL_ARCS];
  SpawnerNode* arc[GRAVITYCRYSTAL_ARCS];
  uint8_t inUse[GRAVITYCRYSTAL_ARCS];
};
static_assert(sizeof(GravityCrystalState) <= 200);

extern const MobyClass GravityCrystal_Class;
extern SpawnerDesc GravityCrystal_Arc;

// Null when the level has no crystal type or no free instance.
Moby* GravityCrystal_Spawn(Player* owner, const VEC3* position, Moby* platform);
int32_t GravityCrystal_Init(Moby* crystal);
void GravityCrystal_Update(Moby* crystal, float dt);
void GravityCrystal_Destroy(Moby* crystal);
void GravityCrystal_TypeLoad(MobyType* type);
void GravityCrystal_ScaleAndLink(Moby* crystal);
int32_t GravityCrystal_FirstFreeSlot(Moby* crystal);
int32_t GravityCrystal_HasFreeSlot(Moby* crystal);
void GravityCrystal_Absorb(Moby* crystal, Moby* shot);
void GravityCrystal_AbsorbShots(Moby* crystal);
