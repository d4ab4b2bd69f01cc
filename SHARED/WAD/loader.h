// Asset lookup across archives: the level archive first, then the launcher's global archives
// (the second before the first). Either may be missing; lookups then give null.
#pragma once
#include <cstdint>

#include "SHARED/WAD/wad.h"

struct GDE_Sound;

#define LOADER_LEVEL_WAD_PATH "ART/LEVELS/level06/DATA/level06.mb.wad"

enum {
  LOADER_ORIGIN_GLOBAL = 1,
  LOADER_ORIGIN_LEVEL = 3,
  LOADER_SOUND_TABLE_SIGNATURE = 0xAABBCC9Fu,  // the sound signature table of a global archive
  LOADER_MEM_CATEGORY_SOUNDS = 14,
};

// Loads the level archive under the launcher's power lock and charges its sounds to their memory
// category; 0 when it cannot be loaded (the level has no archive then).
int LOADER_LoadLevelWad(const char* path);
WadImage* LOADER_GetLevelWad(void);
// Forgets the level archive (its memory belongs to the pool of the run that loaded it).
void LOADER_Reset(void);

WadAsset* LOADER_FindAsset(Signature signature, int32_t type);
WadAsset* LOADER_FindByIndex(int32_t type);
WadAsset* GLOBALWAD_FindAsset(Signature signature, int32_t type);
WadAsset* GLOBALWAD_FindByIndex(int32_t type);
// originWanted 0 or 3 searches the level archive first (origin 3); otherwise, or when it is not
// there, the global archives (origin 1). *originOut is written only when a record is found.
WadAsset* LOADER_FindAssetWithOrigin(int32_t* originOut, Signature signature, int32_t type, int32_t originWanted);
// The fixed-up sound record of a sound in the global archives, or null.
GDE_Sound* GLOBALWAD_FindGlobalSound(Signature signature);
// At level boot: clears the per-run state of the global archives.
void GLOBALWAD_ResetRunState(void);
