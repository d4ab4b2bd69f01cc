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

// The asset loader: turns assets of the archives into the objects the game uses, in place, each at
// most once (docs/formats/bog.md, gde.md, pcol.md, mgd0.md).
struct Moby;
struct MobyType;
struct MobyForm;
struct TieType;
struct ShrubType;
struct ColMesh;

enum : uint32_t {
  LOADER_SOUND_LIST_MAGIC = 0xAABBCCDDu,       // sound lists; a form's list: its name xor this
  LOADER_LEVEL_SOUND_LIST_SIGNATURE = 0xAA32989Du,
  LOADER_HERO_SKIN_SIGNATURE = 0x53F8C4BEu,    // a form model that is the launcher's hero skin
  LOADER_PCOL_VERSION = 2,
};

// The BOG file, every shrub, tie and moby type and every placed moby: 1 when the level is built (or
// was built already), 0 when there is no BOG asset or it does not load.
int LOADER_InitLevel(void);
void InitMobyType(MobyType* type);
void InitTieType(TieType* type);
void InitShrubType(ShrubType* type);
void InitMoby(Moby* moby);

void* LOADER_LoadMeshGameData(Signature signature, int32_t type);
int LOADER_LoadPCOL(MobyForm* form, WadAsset* asset);
ColMesh* LOADER_LoadCollisionAsset(WadAsset* asset);
int LOADER_LoadCollisionMesh(WadAsset* asset);
void LOADER_FreeWorldMesh(void);
int32_t LOADER_COLInit(Signature signature);
int32_t LOADER_LoadTexture(Signature signature, int32_t type);
GDE_Sound* LOADER_FixupSound(Signature signature);
void LOADER_FixupSoundTable(void* list);
void LOADER_SetUpSoundArray(GDE_Sound** out, const Signature* signatures, uint32_t count);
// The occlusion sample file of an archive: the path before its last '.', then ".occl.samp".
void LOADER_LoadOcclusionSamples(const char* wadPath);
void LOADER_OcclusionSamplePath(const char* wadPath, char* out, uint32_t outSize);

// Test and tool hook: the level archive.
void LOADER_SetLevelWad(WadImage* image);
