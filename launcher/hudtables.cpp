/*
 * Fills the launcher block with the addresses of the HUD tables, in memory taken from the caller's
 * allocator. A glyph file is checked in full before its entries are copied; a font that fails
 * leaves its field at 0 and loading goes on. Only a failed allocation makes the load return false.
 */
#include "launcher/hudtables.h"

#include <cstring>
#include <vector>

#include "platform/io/io.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr uint32_t kGlyphFileBytes = 16 + 256 * 4;

// A glyph table file: "HUDGLYPH", version 1, 256 entries {0, 0, width, drop}.
bool ReadGlyphs(const char* name, uint8_t* out) {
  const int fd = sceIoOpen(name, IO_O_RDONLY, 0);
  if (fd < 0) return false;
  // One byte more than a valid file, so a longer one reads as 1041 bytes instead of 1040 and fails
  // the size check.
  uint8_t b[kGlyphFileBytes + 1];
  const int got = sceIoRead(fd, b, sizeof b);
  sceIoClose(fd);
  uint32_t version, count;
  if (got != int(kGlyphFileBytes) || std::memcmp(b, "HUDGLYPH", 8) != 0) return false;
  std::memcpy(&version, b + 8, 4);
  std::memcpy(&count, b + 12, 4);
  if (version != 1 || count != 256) return false;
  std::memcpy(out, b + 16, 256 * 4);
  return true;
}

void* Cleared(const WadHostMemory& m, uint32_t size) {
  void* p = m.alloc(size, 16, m.user);
  if (p) std::memset(p, 0, size);
  return p;
}

}  // namespace

bool LAUNCHER_LoadHudTables(LauncherBlock* block, const WadHostMemory& memory, std::string* why) {
  why->clear();
  const char* files[2] = {LAUNCHER_GLYPH_FILE0, LAUNCHER_GLYPH_FILE1};
  uint32_t* fields[2] = {&block->font0Glyphs, &block->font1Glyphs};
  for (int i = 0; i < 2; ++i) {
    *fields[i] = 0;
    void* table = memory.alloc(256 * 4, 16, memory.user);
    if (!table) return *why = "no memory for the glyph tables", false;
    if (ReadGlyphs(files[i], static_cast<uint8_t*>(table))) {
      *fields[i] = plat::Addr(table);
    } else {
      // The launcher's heap takes back only its latest block, so the table is released before
      // anything else is allocated.
      memory.release(table, memory.user);
      *why += std::string(why->empty() ? "" : "; ") + files[i] + " missing or damaged";
    }
  }
  void* names1 = Cleared(memory, LAUNCHER_NAME_TABLE_BYTES);
  void* names2 = Cleared(memory, LAUNCHER_NAME_TABLE_BYTES);
  void* dialog = Cleared(memory, LAUNCHER_DIALOG_BYTES);
  // The block gets these three addresses only when all three allocations succeeded; otherwise this
  // text replaces any font message.
  if (!names1 || !names2 || !dialog) return *why = "no memory for the name tables", false;
  block->levelNames1 = plat::Addr(names1);
  block->levelNames2 = plat::Addr(names2);
  block->systemDialog = plat::Addr(dialog);
  return true;
}
