// The moby engine. So far: the built-in registry of classes and the level data that the asset
// loader hands over.
#include "ENGINE/moby.h"

namespace {

// The built-in registry: {name signature, class} pairs in ascending order of the upper-cased type
// name. Each moby type adds its entry here when it is built.
const MobyTableEntry kMobyTable[] = {
    {0, nullptr},  // no moby type is built yet; the count below keeps this entry out of the search
};
constexpr uint32_t kMobyTableCount = 0;

MobyTableView s_table = {nullptr, 0};  // null entries: the built-in table
MobyLevel s_level;
bool s_hasLevel = false;

}  // namespace

MobyTableView MOBY_GetTable() { return s_table.entries ? s_table : MobyTableView{kMobyTable, kMobyTableCount}; }

const MobyClass* MOBY_FindClass(Signature name) {
  MobyTableView t = MOBY_GetTable();
  for (uint32_t i = 0; i < t.count; i++) {
    if (t.entries[i].name == name) return t.entries[i].mobyClass;
  }
  return nullptr;
}

void MOBY_UseTable(const MobyTableEntry* entries, uint32_t count) { s_table = {entries, entries ? count : 0}; }

void MOBY_SetLevel(const MobyLevel* level) {
  s_hasLevel = level != nullptr;
  if (level) s_level = *level;
}

const MobyLevel* MOBY_GetLevel() { return s_hasLevel ? &s_level : nullptr; }
