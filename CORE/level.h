// The level: the world and sky meshes with their model matrices, and the passes that draw them.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

enum { LEVEL_MAX_SKY_LAYERS = 8 };

struct LEVEL_SkyLayer {
  int32_t modelId;  // GDE model slot, -1 when its mesh did not load
  MATRIX4 matrix;
  uint32_t colour;  // ambient colour word
};

// The world mesh and the sky layers as the level holds them.
struct LEVEL_World {
  int32_t worldModelId;  // -1 when none
  MATRIX4 worldMatrix;
  uint8_t skyCount;
  uint32_t skyMask;      // bit i draws layer i
  LEVEL_SkyLayer sky[LEVEL_MAX_SKY_LAYERS];
};

// Boot: the world mesh and every sky layer are drawn at one hundredth of their stored size.
void LEVEL_InitWorldMatrices();
const LEVEL_World* LEVEL_GetWorld();

// Back to the state of a freshly loaded module.
void LEVEL_ModuleReset();
