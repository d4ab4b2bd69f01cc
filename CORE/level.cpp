#include "CORE/level.h"

#include <cstring>

#include "platform/gum/gum.h"

namespace {

constexpr float kWorldScale = 0.01f;

LEVEL_World NewWorld() {
  LEVEL_World w = {};
  w.worldModelId = -1;
  w.skyMask = 0xFFFFFFFFu;
  for (LEVEL_SkyLayer& layer : w.sky) {
    layer.modelId = -1;
    layer.colour = 0xFFFFFFFFu;
  }
  return w;
}

LEVEL_World s_world = NewWorld();

}  // namespace

void LEVEL_InitWorldMatrices() {
  const float scale[3] = {kWorldScale, kWorldScale, kWorldScale};
  sceGumMatrixMode(GUM_MODEL);
  sceGumLoadIdentity();
  sceGumScale(scale);
  sceGumStoreMatrix(&s_world.worldMatrix.row[0].x);
  for (LEVEL_SkyLayer& layer : s_world.sky) sceGumStoreMatrix(&layer.matrix.row[0].x);
}

const LEVEL_World* LEVEL_GetWorld() { return &s_world; }

void LEVEL_ModuleReset() { s_world = NewWorld(); }
