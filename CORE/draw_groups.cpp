/*
 * Works out which draw groups are visible from where the camera stands. Regions pair a trigger
 * volume with a mask; each update merges the masks of the regions holding the camera, then applies
 * the forced groups. Forcing must come before the update it should affect, as each update uses it
 * up.
 */
#include "CORE/draw_groups.h"

#include "ENGINE/trigger.h"
#include "ENGINE/camera.h"
#include "SHARED/maths.h"

namespace {

struct Region {
  const TriggerVolume* volume;
  uint32_t mask;
};

struct State {
  Region regions[LEVEL_MAX_DRAW_GROUP_REGIONS] = {};
  uint32_t regionCount = 0;
  uint32_t mask = 0xFFFFFFFFu;
  uint32_t forcedOn = 0;
  uint32_t forcedOff = 0;
};
State s;

}  // namespace

bool LEVEL_AddDrawGroupRegion(const TriggerVolume* volume, uint32_t mask) {
  if (!volume || s.regionCount >= LEVEL_MAX_DRAW_GROUP_REGIONS) return false;
  s.regions[s.regionCount++] = Region{volume, mask};
  return true;
}

void LEVEL_ForceDrawGroup(int32_t group, int32_t on) {
  // Groups wrap modulo 32; the unsigned cast turns -1 into 31.
  const uint32_t bit = 1u << (uint32_t(group) % 32u);
  if (on) {
    s.forcedOn |= bit;
    s.forcedOff &= ~bit;
  } else {
    s.forcedOff |= bit;
    s.forcedOn &= ~bit;
  }
}

void LEVEL_UpdateDrawGroups() { LEVEL_UpdateDrawGroupsAt(LEVEL_GetCameraPosition()); }

void LEVEL_UpdateDrawGroupsAt(const VEC3* camera) {
  uint32_t bits = 0;
  // Before the camera has run no region can hold it; the forced groups still apply.
  for (uint32_t i = 0; camera && i < s.regionCount; ++i)
    if (s.regions[i].volume && TRIGGER_IsPointInside(s.regions[i].volume, camera)) bits |= s.regions[i].mask;
  bits = (bits & ~s.forcedOff) | s.forcedOn;
  // With no group left the previous mask stays, so the mask never becomes 0.
  if (bits != 0) s.mask = bits;
  s.forcedOn = s.forcedOff = 0;
}

uint32_t LEVEL_GetDrawGroupMask() { return s.mask; }

const VEC3* LEVEL_GetCameraPosition() {
  const MATRIX4* camera = CAM_GetViewCamera();
  // Row 3 holds the translation; its first three floats are read as the position.
  return camera ? reinterpret_cast<const VEC3*>(&camera->row[3]) : nullptr;
}

void LEVEL_DrawGroupsModuleReset() { s = State{}; }
