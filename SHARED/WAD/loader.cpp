#include "SHARED/WAD/loader.h"

#include <cstring>

#include "CORE/launch.h"
#include "ENGINE/audio_stubs.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"

namespace {

constexpr const char* kSrc = "SHARED/WAD/loader";
constexpr float kGdeSoundVersion = 13.0f;
constexpr uint32_t kSoundFixedUp = 0x2;

WadImage* s_levelWad = nullptr;

WadImage* FirstGlobal() {
  LauncherBlock* b = LAUNCH_GetBlock();
  return b ? static_cast<WadImage*>(b->globalWad) : nullptr;
}

WadImage* SecondGlobal() {
  LauncherBlock* b = LAUNCH_GetBlock();
  return b && b->secondGlobalWadPresent ? static_cast<WadImage*>(b->secondGlobalWad) : nullptr;
}

}  // namespace

int LOADER_LoadLevelWad(const char* path) {
  LAUNCH_PowerLock();
  int ok = WAD_Load(path, &s_levelWad);
  LAUNCH_PowerUnlock();
  if (!ok) return 0;
  for (WadAsset* a = WAD_FindByIndex(WAD_TYPE_SOUNDS, s_levelWad); a; a = WAD_NextOfType(a)) {
    MEM_AddCategoryBytes(LOADER_MEM_CATEGORY_SOUNDS, a->dataSize);
  }
  return 1;
}

WadImage* LOADER_GetLevelWad(void) { return s_levelWad; }

void LOADER_Reset(void) { s_levelWad = nullptr; }

WadAsset* GLOBALWAD_FindAsset(Signature signature, int32_t type) {
  WadAsset* a = WAD_FindAsset(signature, type, SecondGlobal());
  return a ? a : WAD_FindAsset(signature, type, FirstGlobal());
}

WadAsset* GLOBALWAD_FindByIndex(int32_t type) {
  WadAsset* a = WAD_FindByIndex(type, SecondGlobal());
  return a ? a : WAD_FindByIndex(type, FirstGlobal());
}

WadAsset* LOADER_FindAsset(Signature signature, int32_t type) {
  WadAsset* a = WAD_FindAsset(signature, type, s_levelWad);
  return a ? a : GLOBALWAD_FindAsset(signature, type);
}

WadAsset* LOADER_FindByIndex(int32_t type) {
  WadAsset* a = WAD_FindByIndex(type, s_levelWad);
  return a ? a : GLOBALWAD_FindByIndex(type);
}

WadAsset* LOADER_FindAssetWithOrigin(int32_t* originOut, Signature signature, int32_t type, int32_t originWanted) {
  if (originWanted == 0 || originWanted == LOADER_ORIGIN_LEVEL) {
    if (WadAsset* a = WAD_FindAsset(signature, type, s_levelWad)) {
      if (originOut) *originOut = LOADER_ORIGIN_LEVEL;
      return a;
    }
  }
  WadAsset* a = GLOBALWAD_FindAsset(signature, type);
  if (a && originOut) *originOut = LOADER_ORIGIN_GLOBAL;
  return a;
}

GDE_Sound* GLOBALWAD_FindGlobalSound(Signature signature) {
  WadAsset* a = GLOBALWAD_FindAsset(signature, WAD_TYPE_SOUNDS);
  if (!a) return nullptr;
  uint8_t* data = WAD_AssetData(a);
  float version = 0.0f;
  if (a->dataSize >= 4) std::memcpy(&version, data, 4);
  if (version != kGdeSoundVersion) {
    ERR_SetContext(ERR_WARNING, __func__, kSrc, __LINE__, "");
    ERR_Report(".gdesound file with signature %x is an old version. Expected ver %f but found ver %f", signature,
               double(kGdeSoundVersion), double(version));
  }
  uint32_t flags = 0;
  if (a->dataSize >= 24) std::memcpy(&flags, data + 4 + 16, 4);
  if (flags & kSoundFixedUp) return reinterpret_cast<GDE_Sound*>(data + 4);
  ERR_SetContext(ERR_WARNING, __func__, kSrc, __LINE__, "");
  ERR_Report("Sound %x has not been fixed up, but someone is trying to play it!", signature);
  return nullptr;
}

void GLOBALWAD_ResetRunState(void) {
  WadImage* wads[2] = {FirstGlobal(), SecondGlobal()};
  for (WadImage* w : wads) {
    if (!w) continue;
    WAD_ResetRunState(w);
    if (WadAsset* table = WAD_FindAsset(LOADER_SOUND_TABLE_SIGNATURE, WAD_TYPE_SOUNDS, w)) {
      SND_ResetSoundSignatureTimes(WAD_AssetData(table));
    }
  }
}
