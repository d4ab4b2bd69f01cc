// Three of the breakable crate types: Crate (drops bolts), CrateAmmo (drops ammunition for a
// weapon the hero owns) and CrateHealth (holds a health pickup that shows through glass panels).
// Stacking, breaking and drawing are the shared crate behaviour (CORE/behaviors/CrateShared).
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct Player;
struct CrateGroup;

constexpr uint32_t CRATE_CLASS_FLAGS = 0x2B95;

struct CratePvars {
  Moby* pCrateBelow;  // these four travel in the level data and are not read
  float velocityY;
  float fallDistance;
  float distFallen;
};
static_assert(sizeof(CratePvars) == 16);

struct CrateAmmoPvars {
  CratePvars base;
  Toggle major, minor;
  uint8_t noAmmoType1, noAmmoType2;  // weapon ids never chosen, 0 none
  uint8_t onlyAmmoType;              // tried first, 0 none
  Toggle validIM, validDM, validCTF;
  uint8_t pad[8];
};
static_assert(sizeof(CrateAmmoPvars) == 32);

struct CrateHealthPvars {
  CratePvars base;
  Moby* pPowerup;  // the health pickup shown inside, run time
  Toggle validIM, validDM, validCTF;
  uint8_t pad[9];
};
static_assert(sizeof(CrateHealthPvars) == 32);

extern const MobyClass Crate_Class;
extern const MobyClass CrateAmmo_Class;
extern const MobyClass CrateHealth_Class;

int32_t Crate_Damage(Moby* crate, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                     Moby* source, float amount);
int32_t CrateAmmo_Damage(Moby* crate, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                         Moby* source, float amount);
int32_t CrateHealth_Damage(Moby* crate, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                           Moby* source, float amount);
int32_t CrateAmmo_Break(Moby* crate, uint8_t ignored, uint8_t silent, uint8_t keepBatch);
Moby* CrateAmmo_SpawnPickup(Moby* crate, uint8_t* ammoType, Player* player);
uint8_t CrateAmmo_PickAmmoType(Moby* crate, Player* player, const uint8_t* excluded, uint8_t excludedCount);
int32_t CrateHealth_Init(Moby* crate);
void CrateHealth_Destroy(Moby* crate);
void CrateHealth_ClearPowerup(Moby* crate);
void CrateHealth_Frame(MobyType* type);
void CrateHealth_ShowPowerup(Moby* crate);
void CrateHealth_QueueGlass(Moby* crate);
void CrateHealth_Break(Moby* crate, uint8_t ignored, uint8_t silent, uint8_t keepBatch);
void CrateHealth_Remove(Moby* crate, uint8_t keepBatch);

// The groups of the three types (for tests).
CrateGroup* Crate_Group();
CrateGroup* CrateAmmo_Group();
CrateGroup* CrateHealth_Group();
