// The occlusion debug record: the path of the level's occlusion sample file and its folder, kept
// in the pool for a debugging view. Nothing reads them in play.
#include <cstring>

#include "ENGINE/view.h"
#include "SHARED/mempool.h"

namespace {

constexpr const char* kSource = "ENGINE/occlDebug";

struct OcclDebugRecord {
  uint32_t word;
  float values[6];
  uint8_t bytes[3];
};

char* s_Path = nullptr;
char* s_Folder = nullptr;
OcclDebugRecord s_Record;

char* Copy(const char* text, size_t length) {
  char* out = static_cast<char*>(MEM_Alloc(uint32_t(length + 1), 0, kSource, __LINE__));
  if (!out) return nullptr;
  std::memcpy(out, text, length);
  out[length] = 0;
  return out;
}

}  // namespace

void OCCL_SetDebugPath(const char* path) {
  if (!path) path = "";
  const size_t length = std::strlen(path);
  size_t folder = 0;  // everything before the last separator
  for (size_t i = 0; i < length; ++i)
    if (path[i] == '/' || path[i] == '\\') folder = i;
  s_Path = Copy(path, length);
  s_Folder = Copy(path, folder);
  s_Record = OcclDebugRecord{};
}

const char* OCCL_GetDebugPath() { return s_Path ? s_Path : ""; }
const char* OCCL_GetDebugFolder() { return s_Folder ? s_Folder : ""; }
