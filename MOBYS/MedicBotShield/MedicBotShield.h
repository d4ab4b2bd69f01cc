// The medic bot's shield: the bubble a MedicBot raises round its patient. It stays hidden and
// idle until the medic has reached its place, then follows the patient, hums with a looped sound
// and draws a layered shield effect. The medic destroys it when it lets the patient go or dies.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct SND_Positional;

// The shield's private block.
struct MedicBotShieldState {
  Moby* patient;
  Moby* medic;
  float radius;
  SND_Positional* sound;
  // The shield effect's phases (a ShieldState): kept opaque here, because the shield caster's
  // header names its own mesh record the same as the effect's and both meet in the moby table.
  float effect[8];
};

constexpr Signature MEDICBOT_SHIELD_TYPE = 0xE45D493Au;
constexpr Signature MEDICBOT_SHIELD_SOUND = 0x10060735u;
extern const MobyClass MedicBotShield_Class;

MedicBotShieldState* MedicBotShield_State(Moby* shield);
int32_t MedicBotShield_Init(Moby* shield);
void MedicBotShield_Destroy(Moby* shield);
void MedicBotShield_Update(Moby* shield, float dt);
int32_t MedicBotShield_Damage(Moby* shield, int32_t kind, int32_t strength, const VEC4* point, const VEC4* direction,
                              Moby* source, float amount);
void MedicBotShield_TypeLoad(MobyType* type);
