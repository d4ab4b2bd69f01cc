// The level's settings object: its type's default pvars give the bolt total the level's breakable
// ties share out (read when the type loads, before the breakables are set up). A level without it
// uses the breakables' default total and reports so.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

// Level data: "u32 breakableBolts; u32 pad[ 3 ];" (16 bytes); 0 keeps the default total.
struct LevelSettingsPvars {
  uint32_t breakableBolts;
  uint32_t pad[3];
};
static_assert(sizeof(LevelSettingsPvars) == 16);

extern const MobyClass LevelSettings_Class;

void LevelSettings_TypeLoad(MobyType* type);
