// Empty functions of the level objects, for the calls made before those types are built.
#pragma once
#include <cstdint>

void CowBell_ResetCount();

struct Moby;

// Level start: the level music's localised stream stops.
void LevelMusic_StopLocalized(int32_t flag);

// Avoid-trigger collections (answering no trigger, nothing moved) that navigation asks.
struct TriggerVolume;
struct VEC3;
TriggerVolume* TriggerCollection_FindContaining(Moby* collection, const VEC3* point);
int32_t TriggerCollection_ClampOutsideXZ(Moby* collection, VEC3* point);
