// The hero's own moby types: Gadwick (the hero moby of every level), the Rotorpack glider on its
// back and the two halves of the hero decoy the shield weapon leaves behind; with the services
// the hero code calls on them (Rotorpack folding, the armor loadout, the decoy spawn).
#pragma once
#include <cstdint>

#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct Moby;
struct MobyType;
struct MobyClass;
struct Player;
struct ANIM_Event;

extern const MobyClass Gadwick_Class;
extern const MobyClass Rotorpack_Class;
extern const MobyClass GadwickDecoyInner_Class;
extern const MobyClass GadwickDecoyOuter_Class;

// The level's type with that name signature, or null.
MobyType* Gadwick_FindLevelType(Signature name);

// Hooks.
int32_t Gadwick_Init(Moby* moby);
int32_t Gadwick_Damage(Moby* moby, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                       Moby* source, float amount);
void Gadwick_TypeLoad(MobyType* type);
int32_t Gadwick_AnimEvent(Moby* moby, ANIM_Event* event);
void Rotorpack_Update(Moby* moby, float dt);
// Whether the type-load work has run in this program run (tests).
bool Gadwick_TypeLoadDone();

// Rotorpack states: 0 folded, 1 unfolding, 2 open, 3 folding, 4 the alternate character's.
void Rotorpack_Deploy(Moby* rotorpack);
void Rotorpack_Retract(Moby* rotorpack);
void Rotorpack_SetState4(Moby* rotorpack);
void Rotorpack_ClearState(Moby* rotorpack);

// Armor loadout and the armor-set effects.
void Gadwick_ApplyLoadout(Player* p, uint8_t withSound, uint8_t hint);
void Gadwick_ApplyLoadoutGlobal(uint8_t withSound, uint8_t hint);
void Gadwick_ResetLoadout(Player* p);
void Gadwick_MarkLoadoutDirty(Player* p);
void Gadwick_DestroyAttachments(Player* p);
void Gadwick_SetScaledValue(float amount, float factor);
void Gadwick_UpdateSpecial(Player* p);

// Decoys.
struct GadwickDecoy;
bool GadwickDecoy_CheckSlot(Moby* weapon);
Moby* GadwickDecoy_Spawn(Moby* weapon, Moby* attacker, const VEC3* direction);
int32_t GadwickDecoyInner_Damage(Moby* moby, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                                 Moby* source, float amount);
void GadwickDecoyInner_Update(Moby* moby, float dt);
void GadwickDecoyInner_Destroy(Moby* moby);
void GadwickDecoyInner_TypeLoad(MobyType* type);
int32_t GadwickDecoyOuter_Init(Moby* moby);
void GadwickDecoyOuter_Update(Moby* moby, float dt);
// The decoy's private block size (tests build instances of it).
uint32_t GadwickDecoy_PrivateSize();
