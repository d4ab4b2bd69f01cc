// The bell an exploding cow throws: a piece of shrapnel that flies off, spins, bounces with a
// sound and fades. One bell a cow, or eight once the cow-bells toggle has been switched on.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"
#include "ENGINE/shrapnel.h"

constexpr Signature COWBELL_SIG = 0xF858C9D7;  // the type's and its form's
static_assert(sizeof(ShrapnelPiece) == 36);

extern const MobyClass CowBell_Class;
extern const ShrapnelParams CowBell_Start;
extern ShrapnelPhysics CowBell_Physics;

// Throws the bells from the point (the cow's joint 42) with the cow's frame; fewer when the level
// has no CowBell type or no free instance.
void CowBell_Spawn(Moby* cow, const VEC3* point);
// Bells per cow: 8 from now on.
void CowBell_ResetCount();
uint32_t CowBell_Count();
int32_t CowBell_Init(Moby* bell);
void CowBell_Update(Moby* bell, float dt);
void CowBell_TypeLoad(MobyType* type);
