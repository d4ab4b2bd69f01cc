/*
 * Loads a hero skin in two steps that share the launcher's block and a pending skin number. The
 * begin call checks the number, puts the mesh and optional texture files into the launcher's
 * buffer and leaves the number pending. Finish takes that number, has the character loader turn
 * the buffer into a model, and then writes the number to loadedSkin. Begin clears loadedSkin
 * first, so a failure at either step leaves no skin marked as loaded.
 */
#include "CORE/heroSkin.h"

#include <cstdio>

#include "CORE/launch.h"
#include "SHARED/IO/wobfile.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/error.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr const char* kPath = "CORE/heroSkin";
constexpr const char* kFunction = "HEROSKIN_BeginLoadSinglePlayerSkin";

// -1 while nothing waits to be finished; a begin that succeeds sets it and HEROSKIN_Finish
// consumes it.
int32_t s_PendingSkin = -1;
// 1 when the last begin read the files, 0 when it reused the buffer's contents; the character
// loader is told which.
uint8_t s_ReadFresh = 0;
uint8_t s_Flag = 0;

// Does no range check: callers compare n with skinCount first.
HeroSkinRecord* Record(const LauncherBlock* b, int32_t n) {
  return static_cast<HeroSkinRecord*>(plat::Ptr(b->skinList)) + n;
}
const char* Text(uint32_t address) { return static_cast<const char*>(plat::Ptr(address)); }

// With a path, the format must take a string and two integers; without one, it is printed as plain
// text. The constant false lets callers return the call directly.
bool Fail(LauncherBlock* b, const char* format, const char* path = nullptr, uint32_t size = 0,
          uint32_t capacity = 0) {
  ERR_SetContext(ERR_WARNING, kFunction, kPath, __LINE__, "");
  if (path)
    ERR_Report(format, path, int(size), int(capacity));
  else
    ERR_Report("%s", format);
  s_PendingSkin = -1;
  if (b) b->loadedSkin = -1;
  return false;
}

// Reads one file of the skin into its buffer; the size is measured once and cached.
bool ReadFile(LauncherBlock* b, const char* name, uint32_t* cachedSize, uint8_t* buffer, uint32_t capacity,
              const char* tooBig, const char* cannotOpen, const char* cannotRead) {
  char path[256];
  HEROSKIN_BuildPath(path, sizeof path, name);
  // The size is kept in the launcher's record, so a file found too big is refused again later
  // without being measured or opened.
  if (*cachedSize == 0) *cachedSize = WOB_GetFileSize(path);
  uint32_t size = *cachedSize;
  if (size > capacity) return Fail(b, tooBig, path, size, capacity);
  int f = WOB_fopen(path, "rb");
  if (!f) {
    ERR_SetContext(ERR_WARNING, kFunction, kPath, __LINE__, "");
    ERR_Report(cannotOpen, path);
    s_PendingSkin = -1;
    b->loadedSkin = -1;
    return false;
  }
  // Asks for one item of size bytes, so a partial read does not count as success. The file is
  // closed before the result is looked at, which covers the failure path too.
  bool ok = WOB_fread(buffer, size, 1, f) == 1;
  WOB_fclose(f);
  if (!ok) return Fail(b, cannotRead);
  return true;
}

}  // namespace

void HEROSKIN_BuildPath(char* out, uint32_t size, const char* name) {
  std::snprintf(out, size, "disc0:/PSP_GAME/USRDIR/ART/%s", name);
}

void HEROSKIN_ModuleReset() {
  s_PendingSkin = -1;
  s_ReadFresh = 0;
  s_Flag = 0;
}

bool HEROSKIN_BeginLoadSinglePlayerSkin(int8_t n, int32_t option) {
  LauncherBlock* b = LAUNCH_GetBlock();
  if (!b) return Fail(nullptr, "No launcher block: no hero skin is loaded.");
  // Must be taken before the next line clears it, or the reuse test below could not match.
  int8_t remembered = b->loadedSkin;
  b->loadedSkin = -1;
  s_PendingSkin = -1;
  // The saved skin number comes from the game state: one outside the launcher's list loads
  // nothing.
  if (n < 0 || uint32_t(n) >= b->skinCount || !b->skinList) {
    ERR_SetContext(ERR_WARNING, kFunction, kPath, __LINE__, "");
    ERR_Report("Hero skin %d is not in the skin list (%u skins); no skin is loaded.", int(n), unsigned(b->skinCount));
    return false;
  }
  if (!b->skinBuffer) return Fail(b, "No hero skin buffer: no skin is loaded.");
  HeroSkinRecord* r = Record(b, n);
  // A match means the buffer still holds this skin's files. A begin that was not finished left -1
  // here, so its files are read again.
  if (remembered == n) {
    s_ReadFresh = 0;
  } else {
    s_ReadFresh = 1;
    uint8_t* mesh = static_cast<uint8_t*>(plat::Ptr(b->skinBuffer));
    if (!r->meshName ||
        !ReadFile(b, Text(r->meshName), &r->meshSize, mesh, HEROSKIN_MESH_CAPACITY,
                  "Single-player hero skin mesh file \"%s\" is %d bytes, which exceeds capacity of mesh buffer (%d "
                  "bytes).",
                  "Unable to open single-player hero skin mesh file \"%s\".",
                  "Unable to read single-player hero skin mesh."))
      return false;
    if (r->textureName &&
        !ReadFile(b, Text(r->textureName), &r->textureSize, mesh + HEROSKIN_MESH_CAPACITY,
                  HEROSKIN_TEXTURE_CAPACITY,
                  "Single-player hero skin texture file \"%s\" is %d bytes, which exceeds capacity of texture "
                  "buffer (%d bytes).",
                  "Unable to open single-player hero skin texture file \"%s\".",
                  "Unable to read single-player hero skin texture."))
      return false;
  }
  // Set after both reads, so a missing texture file cannot leave a half-read skin to finish.
  s_PendingSkin = n;
  // Keeps the low 8 bits of option: 256 becomes 0.
  s_Flag = uint8_t(option);
  return true;
}

bool HEROSKIN_Finish() {
  if (s_PendingSkin == -1) return false;
  int32_t n = s_PendingSkin;
  // Cleared before the checks, so a finish that fails needs a new begin.
  s_PendingSkin = -1;
  LauncherBlock* b = LAUNCH_GetBlock();
  if (!b || !b->skinBuffer || uint32_t(n) >= b->skinCount) return false;
  const HeroSkinRecord* r = Record(b, n);
  uint8_t* mesh = static_cast<uint8_t*>(plat::Ptr(b->skinBuffer));
  // The first two entries carry a signature without data; the skin's own texture, if it has one,
  // becomes the third and raises count from 2 to 3.
  LOAD_CHARACTER_Texture list[3] = {{nullptr, 0, 0xB9C25B73u}, {nullptr, 0, 0xB51670D1u}, {}};
  uint32_t count = 2;
  if (r->textureName) list[count++] = {mesh + HEROSKIN_MESH_CAPACITY, r->textureSize, r->textureSignature};
  if (!LOAD_CHARACTER_SkinGdeFile(Text(r->meshName), mesh, r->meshSize, count, list, s_ReadFresh != 0, s_Flag,
                                  false))
    return false;
  b->loadedSkin = int8_t(n);
  return true;
}

GDE_Model* HEROSKIN_GetMesh() {
  LauncherBlock* b = LAUNCH_GetBlock();
  // loadedSkin is -1 between begin and finish, so a mesh not yet converted is not handed out.
  if (!b || !b->skinBuffer || b->loadedSkin < 0) return nullptr;
  return static_cast<GDE_Model*>(plat::Ptr(b->skinBuffer));
}
