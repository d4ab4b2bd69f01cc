// Empty functions of the level objects, for the calls made before those types are built.
#pragma once
#include <cstdint>

void CowBell_ResetCount();

// Sets or clears a flag bit of member slot `slot` of an owner moby's member records (an enemy
// controller's private data).
struct Moby;
void EnemyController_SetMemberFlag(Moby* owner, uint8_t slot, uint8_t bit, uint8_t on);

// Level start: the level music's localised stream stops.
void LevelMusic_StopLocalized(int32_t flag);

// Avoid-trigger collections (answering no trigger, nothing moved) and the enemy controllers'
// arrival answer (0) that navigation asks of them.
struct TriggerVolume;
struct VEC3;
TriggerVolume* TriggerCollection_FindContaining(Moby* collection, const VEC3* point);
int32_t TriggerCollection_ClampOutsideXZ(Moby* collection, VEC3* point);
int32_t EnemyController_MemberArrived(Moby* controller, uint8_t member);
