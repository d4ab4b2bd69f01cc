// test-labels: wad
#include "tools/wadhost/wadhost.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <memory>
#include <string>

#include "platform/io/io.h"
#include "tools/wadtool/wadwriter.h"

namespace {

// The launcher's memory: blocks live until the test ends.
struct Blocks {
  std::vector<void*> live;
  // Frees the images that loaded, since the loader hands those over and never releases them.
  ~Blocks() {
    for (void* b : live) std::free(b);
  }
};
void* Alloc(uint32_t size, uint32_t alignment, void* user) {
  // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes at 64 become 128.
  void* b = std::aligned_alloc(alignment, (size + alignment - 1) & ~(alignment - 1));
  static_cast<Blocks*>(user)->live.push_back(b);
  return b;
}
void Release(void* block, void* user) {
  auto& live = static_cast<Blocks*>(user)->live;
  // Taken off the list before it is freed, or the destructor would free it again.
  live.erase(std::find(live.begin(), live.end(), block));
  std::free(block);
}

// Packs an archive with one asset of type 11, whose first data byte is the given value so that a
// test can recognise it.
std::vector<uint8_t> Archive(const char* name, uint8_t value) {
  wadw::Asset a;
  a.name = name;
  a.type = 11;
  a.data = {value, 1, 2, 3};
  wadw::Image image;
  std::string error;
  EXPECT_TRUE(wadw::BuildImage({a}, &image, &error));
  return wadw::PackImage(image);
}

// Runs the loader four times on a growing disc folder: no archive, the first one, both, and then a
// damaged second one. The images of earlier runs stay allocated, which the count at the end
// depends on.
TEST(WadHost, TheLauncherPassesTheGlobalArchivesTheDiscHas) {
  // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
  char tmpl[] = "/tmp/dpx_wadhost_XXXXXX";
  std::string base = mkdtemp(tmpl);
  std::string dir = base + "/PSP_GAME/USRDIR/GLOBAL";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  ASSERT_TRUE(plat::IoSetRoots(base.c_str(), nullptr));
  Blocks blocks;
  WadHostMemory memory = {Alloc, Release, &blocks};
  std::unique_ptr<LauncherBlock> block(new LauncherBlock());
  char why[256];

  EXPECT_EQ(WADHOST_LoadGlobalWads(block.get(), memory, why, sizeof why), 0);  // none on the disc
  EXPECT_EQ(block->globalWad, nullptr);
  EXPECT_EQ(block->secondGlobalWadPresent, 0u);

  ASSERT_TRUE(wadw::WriteFile(dir + "/GLOBAL.WAD", Archive("one", 1)));
  EXPECT_EQ(WADHOST_LoadGlobalWads(block.get(), memory, why, sizeof why), 1);
  ASSERT_NE(block->globalWad, nullptr);
  EXPECT_EQ(block->secondGlobalWadPresent, 0u);
  // Looking the asset up and reading its byte shows that the image was fixed up, not just loaded.
  WadAsset* one = WAD_FindAsset(wadw::NameSignature("one"), 11, static_cast<WadImage*>(block->globalWad));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(WAD_AssetData(one)[0], 1);

  ASSERT_TRUE(wadw::WriteFile(dir + "/global2.wad", Archive("two", 2)));  // found case-insensitively
  EXPECT_EQ(WADHOST_LoadGlobalWads(block.get(), memory, why, sizeof why), 2);
  EXPECT_EQ(block->secondGlobalWadPresent, 1u);
  EXPECT_NE(WAD_FindAsset(wadw::NameSignature("two"), 11, static_cast<WadImage*>(block->secondGlobalWad)), nullptr);

  // A broken archive is left out, its memory given back, with the reason.
  std::vector<uint8_t> bad = Archive("two", 2);
  bad[52] ^= 1;  // the CRC
  ASSERT_TRUE(wadw::WriteFile(dir + "/global2.wad", bad));
  // The damaged second archive must not cost the first one, and its pointer from the previous run
  // must be cleared.
  EXPECT_EQ(WADHOST_LoadGlobalWads(block.get(), memory, why, sizeof why), 1);
  EXPECT_EQ(block->secondGlobalWad, nullptr);
  EXPECT_EQ(block->secondGlobalWadPresent, 0u);
  EXPECT_NE(std::string(why).find("GLOBAL2.WAD: signature failure"), std::string::npos) << why;
  // One image from the second run, two from the third and one from the fourth make four.
  EXPECT_EQ(blocks.live.size(), 4u);  // the broken image alone was given back
  ASSERT_EQ(std::system(("rm -rf '" + base + "'").c_str()), 0);
}

}  // namespace
