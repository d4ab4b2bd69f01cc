// The ammunition pickup: thrown out of a crate, it falls, bounces and lies; when the hero comes
// within 6 units and can use it, it flies to the hero and fills the weapon's ammunition. Next to
// a hero that cannot take it, it fades to half transparency.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct Player;
struct WeaponInfo;

struct PowerupAmmoPvars {
  VEC4 velocity;  // falling: units per second; flying: direction and speed per frame (w)
  float fallDistance;
  float fadeAmnt;  // the fade's alpha, 96 to 255
  uint8_t ammoType;
  uint8_t ammoAmnt;
  uint8_t pad[2];
  uint32_t priority;  // the spawn counter when it was collected
  uint8_t gain;       // the ammunition actually added
  uint8_t needSync;
  uint8_t pad2[2];
};
static_assert(sizeof(PowerupAmmoPvars) == 36);

enum : uint8_t { AMMO_NEW = 0, AMMO_FALLING = 1, AMMO_RESTING = 2, AMMO_FLYING = 3, AMMO_COLLECTED = 4 };
enum : uint8_t { AMMO_FADE_OUT = 0, AMMO_FADE_IN = 1, AMMO_FADED = 2, AMMO_SHOWN = 3 };

extern const MobyClass PowerupAmmo_Class;

int32_t PowerupAmmo_Init(Moby* moby);
void PowerupAmmo_Update(Moby* moby, float dt);
void PowerupAmmo_Launch(Moby* pickup, Player* owner);
int32_t PowerupAmmo_Place(Moby* moby, bool throwIt);
int32_t PowerupAmmo_CheckPickup(Moby* moby);
void PowerupAmmo_Collect(Moby* moby, Player* owner, WeaponInfo* info);
// The last collection's message (for tests).
const char* PowerupAmmo_LastText();
