// A weapon lying in the level: a spinning model with two pulsing glows. Walking into it gives the
// hero the weapon; in regain mode (moby state 1) it gives back every weapon held in reserve.
#pragma once
#include <cstdint>

#include "EFFECTS/beams.h"
#include "ENGINE/moby.h"

struct WeaponPickupPvars {
  Toggle bRegainPickup;  // carried; not read
  uint8_t formId;        // written by Init: the form's index in the form table
  Toggle bEquipOnPickup;
  Toggle bFullAmmo;
  uint8_t pad[12];
};
static_assert(sizeof(WeaponPickupPvars) == 16);

// A pulsing glow: its random orbit (angle and pulse with their steps, size centre and half-band)
// and one more word the record carries.
struct WeaponPickupGlow {
  OrbitParams orbit;
  uint32_t spare;
};
static_assert(sizeof(WeaponPickupGlow) == 28);

struct WeaponPickupState {
  WeaponPickupGlow glow[2];
};
static_assert(sizeof(WeaponPickupState) == 56);

struct WeaponPickupForm {
  uint32_t weapon;
  float glowHeight;
  float collectRadiusSq;
  Signature form;
};
static_assert(sizeof(WeaponPickupForm) == 16);
extern const WeaponPickupForm WeaponPickupForms[5];

enum { WEAPONPICKUP_REGAIN = 1 };

extern const MobyClass WeaponPickup_Class;

int32_t WeaponPickup_Init(Moby* moby);
void WeaponPickup_Update(Moby* moby, float dt);
void WeaponPickup_TypeLoad(MobyType* type);
// The last message shown (for tests).
const char* WeaponPickup_LastText();
