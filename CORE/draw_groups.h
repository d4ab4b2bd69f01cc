// Draw groups: the level's static geometry (world mesh nodes, ties, shrubs) is split into up to
// 32 groups, one bit each of a mask, and only the groups in the current mask are drawn. The mask
// follows the camera: Region objects register a trigger volume with a group mask at level load,
// and every frame of play the mask becomes the union of the masks of the regions holding the
// camera. Level scripts force single groups on or off for one frame.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct TriggerVolume;

enum { LEVEL_MAX_DRAW_GROUP_REGIONS = 32 };

// Appends a region; false without change for a null volume or when 32 are registered.
bool LEVEL_AddDrawGroupRegion(const TriggerVolume* volume, uint32_t mask);
// Forces group (mod 32) on or off for the next evaluation; the later call wins.
void LEVEL_ForceDrawGroup(int32_t group, int32_t on);
// Once per frame of play, after the camera update: LEVEL_UpdateDrawGroupsAt the camera position.
void LEVEL_UpdateDrawGroups();
// One evaluation for a viewpoint (null: no region holds it).
void LEVEL_UpdateDrawGroupsAt(const VEC3* viewpoint);
// The current mask: all groups at module start; an evaluation that finds no group keeps it.
uint32_t LEVEL_GetDrawGroupMask();
// The camera position (its matrix's translation row) once the camera has run, else null.
const VEC3* LEVEL_GetCameraPosition();

// Back to the state of a freshly loaded module.
void LEVEL_DrawGroupsModuleReset();
