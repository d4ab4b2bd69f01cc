// Trigger volumes: boxes, spheres and vertical cylinders placed in the level. Each stores its
// placement twice (the world matrix of the unit shape and its inverse), so every test is a test
// against the unit shape in unit space. The records are level data and never change at run time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "SHARED/maths.h"
#include "SHARED/signature.h"

enum { TRIGGER_BOX = 0, TRIGGER_SPHERE = 1, TRIGGER_CYLINDER = 2 };

struct TriggerVolume {
  uint32_t unk00;     // 0x00
  MATRIX4 world;      // 0x04 maps the unit shape into the world (axes = half extents, row 3 centre)
  MATRIX4 toUnit;     // 0x44 the inverse: world points into unit space
  Signature name;     // 0x84
  uint8_t kind;       // 0x88 TRIGGER_*
  uint8_t pad[3];
};
static_assert(offsetof(TriggerVolume, world) == 0x04 && offsetof(TriggerVolume, toUnit) == 0x44);
static_assert(offsetof(TriggerVolume, name) == 0x84 && offsetof(TriggerVolume, kind) == 0x88);

// 1 when the point lies in the volume, boundaries included; 0 otherwise and for unknown kinds.
int32_t TRIGGER_IsPointInside(const TriggerVolume* volume, const VEC3* point);
// World axis-aligned box of the volume.
void TRIGGER_GetBounds(const TriggerVolume* volume, VEC3* min, VEC3* max);
// 1 when the point was inside already (unchanged); else moves it to the nearest point of the
// shape and gives 0. An unknown kind reports and leaves the point.
int32_t TRIGGER_ClampPointInside(const TriggerVolume* volume, VEC3* point);
// Pushes a point inside a box or cylinder out through its side in the horizontal plane: 0 when
// it was not inside (unchanged), else the side's code (box: 1 -x, 2 +x, 5 -z, 6 +z; cylinder 1)
// and the moved x and z.
uint8_t TRIGGER_ClampPointOutsideXZ(const TriggerVolume* volume, float* x, float* z);
