// Ties and shrubs. So far: the level's types and instances that the asset loader hands over.
#include "ENGINE/tie.h"

namespace {
SceneryLevel s_level;
bool s_hasLevel = false;
}  // namespace

void TIE_SetLevel(const SceneryLevel* level) {
  s_hasLevel = level != nullptr;
  if (level) s_level = *level;
}

const SceneryLevel* TIE_GetLevel() { return s_hasLevel ? &s_level : nullptr; }
