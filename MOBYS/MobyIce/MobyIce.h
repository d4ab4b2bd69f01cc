// MobyIce: one type with two uses. Mode 0 is an ice block that encases an enemy for 45 frames,
// telling it every frame that it is frozen, then releases it, shatters and thaws its tint back to
// white. Modes 1 and 2 are ice crystals grown on the ground by the wrench slam: part of the
// collision world while they live, riding what they stand on, freezing the enemies within their
// scale and shattering after 105 frames or when the hero touches them.
#pragma once
#include <cstdint>

#include "ENGINE/grid.h"
#include "ENGINE/moby.h"

struct Player;

constexpr Signature MOBY_ICE_SIG = 0x702127E9;       // "MOBYICE", also its first form
constexpr Signature MOBY_ICE_FORM_B = 0xC373C5F6;    // its second form
enum { MOBY_ICE_BLOCK = 0, MOBY_ICE_SLOW_CRYSTAL = 1, MOBY_ICE_FAST_CRYSTAL = 2 };
// The type state byte.
enum { MOBY_ICE_ACTING = 0, MOBY_ICE_THAWING = 1 };

struct MobyIcePrivate {
  Player* owner;
  GridNode gridLink;  // a crystal's entry in the collision grid
  float scale;
  float targetScale;
  int32_t mode;
  Moby* target;  // the encased enemy, or the moby a crystal rides; null when none
  MATRIX34 relMatrix;
};

extern const MobyClass MobyIce_Class;

// A block on the enemy, or null when it may not be frozen or no instance is free.
Moby* MobyIce_Spawn(Player* owner, Moby* enemy);
// A crystal on the matrix growing to the target scale, riding the carrier when it may.
Moby* MobyIce_SpawnCrystal(Player* owner, const MATRIX4* matrix, Moby* carrier, float targetScale);
// Whether an active crystal exists.
bool MobyIce_AnyCrystal();
// Whether the moby may be encased: an enemy with a mixer and a Damage hook, of no exempt type,
// neither dying nor hidden from this, and not named by any ice instance.
bool MobyIce_CanFreeze(const Moby* moby);

int32_t MobyIce_Init(Moby* moby);
void MobyIce_Destroy(Moby* moby);
void MobyIce_Update(Moby* moby, float dt);
void MobyIce_TypeLoad(MobyType* type);
void MobyIce_Shatter(Moby* moby);
void MobyIce_Mist(Moby* moby);
