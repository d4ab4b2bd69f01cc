// Empty functions of the level objects, for the calls made before those types are built.
#pragma once
#include <cstdint>

void CowBell_ResetCount();

// Sets or clears a flag bit of member slot `slot` of an owner moby's member records (an enemy
// controller's private data).
struct Moby;
void EnemyController_SetMemberFlag(Moby* owner, uint8_t slot, uint8_t bit, uint8_t on);
