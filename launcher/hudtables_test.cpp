// test-labels: hudtext
// The launcher's HUD tables: glyph tables read from the disc (a damaged or missing one left out
// and named), the name tables and dialogue block allocated and cleared.
#include "launcher/hudtables.h"

#include <gtest/gtest.h>

#include <cstring>

#include "SHARED/IO/test_disc.h"
#include "tools/hudtool/fontwriter.h"

namespace {

// A bump allocator. One load takes 2 * 1024 + 2 * 704 + 17920 = 21376 bytes, well within the 64
// KiB.
struct Arena {
  alignas(16) uint8_t bytes[64 * 1024];
  uint32_t used = 0;
};
void* ArenaAlloc(uint32_t size, uint32_t alignment, void* user) {
  auto* a = static_cast<Arena*>(user);
  // Rounds up to the alignment, which must be a power of two: 20 with alignment 16 gives 32.
  const uint32_t start = (a->used + alignment - 1) & ~(alignment - 1);
  if (start + size > sizeof a->bytes) return nullptr;
  a->used = start + size;
  // Filled with a non-zero byte, so the zeros checked below can only come from the loader's
  // clearing.
  std::memset(a->bytes + start, 0xEE, size);
  return a->bytes + start;
}
void ArenaRelease(void*, void*) {}

TEST(LauncherHudTables, GlyphTablesAndNameTables) {
  TestDisc disc;
  ASSERT_TRUE(disc.Make({"CODE/HUD/DATA"}));
  uint32_t entries[256];
  // Byte 2 holds the width and byte 3 the drop, 0xFD being -3 as a signed byte.
  for (int i = 0; i < 256; ++i) entries[i] = uint32_t(i % 16) << 16 | 0xFDu << 24;
  ASSERT_TRUE(disc.Write("CODE/HUD/DATA/FONT0.GLY", hudw::GlyphFile(entries)));
  std::vector<uint8_t> damaged = hudw::GlyphFile(entries);
  // The count 256 is stored as bytes 00 01 00 00, so this turns it into 263; size and magic still
  // match, and the count check refuses the file.
  damaged[12] = 7;  // 7 entries
  ASSERT_TRUE(disc.Write("CODE/HUD/DATA/FONT1.GLY", damaged));
  static Arena arena;
  static LauncherBlock block;
  std::string why;
  ASSERT_TRUE(LAUNCHER_LoadHudTables(&block, WadHostMemory{ArenaAlloc, ArenaRelease, &arena}, &why));
  ASSERT_NE(block.font0Glyphs, 0u);
  const auto* table = reinterpret_cast<const uint8_t*>(uintptr_t(block.font0Glyphs));
  // 'A' is 65, so its width is 1.
  EXPECT_EQ(table[4 * 'A' + 2], 'A' % 16);
  EXPECT_EQ(int8_t(table[4 * 'A' + 3]), -3);
  EXPECT_EQ(block.font1Glyphs, 0u);
  EXPECT_NE(why.find("FONT1.GLY"), std::string::npos) << why;
  EXPECT_EQ(why.find("FONT0.GLY"), std::string::npos) << why;
  const auto* dialog = reinterpret_cast<const uint8_t*>(uintptr_t(block.systemDialog));
  ASSERT_NE(dialog, nullptr);
  // The last byte of the 0x4600, showing that the clearing reaches the end.
  EXPECT_EQ(dialog[0x45FF], 0);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(uintptr_t(block.levelNames2))[11 * 64 - 1], 0);
  ASSERT_TRUE(disc.Remove());
}

}  // namespace
