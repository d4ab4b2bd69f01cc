// test-labels: mapreveal faults
// The map reveal over map files made by the map writer on a test disc and a game state of its
// own: the map table, the reveal disc within its region, sub-map changes through the save slots,
// the shown image, and the faults of a mask that does not pack and of a picture of the wrong kind.
#include "HUD/hudmap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/texture.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "HUD/rle.h"
#include "SHARED/IO/test_disc.h"
#include "SHARED/error_capture.h"
#include "tools/gimwriter/gimwriter.h"
#include "tools/hudtool/mapwriter.h"

namespace {

GameStateBlock g_block;

VEC4 At(float x, float z) { return VEC4{x, 0.0f, z, 1.0f}; }

int CountMask() {
  int n = 0;
  for (uint32_t i = 0; i < HUDMAP_MASK_BYTES; ++i) n += __builtin_popcount(HUDMAP_WorkingMask()[i]);
  return n;
}

class MapReveal : public testing::Test {
 protected:
  void SetUp() override {
    VRAM_Init();
    TEX_Reset();
    HUDMAP_ModuleReset();
    GS_Attach(&g_block, 1);
    ASSERT_TRUE(disc_.Make({"ART/HUD/TEXTURES/MAPS"}));
  }
  void TearDown() override {
    HUDMAP_ModuleReset();
    GS_Attach(nullptr, 0);
    EXPECT_TRUE(disc_.Remove());
  }
  // Map files of `name`: region 1 over the whole map but region 2 right of x = 104 and a hole of
  // region 0 at the bottom-left corner.
  void Files(const std::string& name, bool pictures = true) {
    hudw::MapDesc d;
    d.name = name;
    d.regions = {{1, {0, 0, 511, 511}, 3}, {2, {105, 0, 511, 511}, 5}, {1, {0, 500, 11, 511}, 0}};
    hudw::MapFiles f;
    std::string error;
    ASSERT_TRUE(hudw::BuildMap(d, &f, &error)) << error;
    for (uint32_t y = 500; y <= 511; ++y)
      for (uint32_t x = 0; x <= 11; ++x) hudw::SetMapNibble(f.control.data(), x, y, 0);
    const std::string base = "ART/HUD/TEXTURES/MAPS/" + name;
    ASSERT_TRUE(disc_.Write(base + "_ctrlfile.4bt", f.control));
    if (!pictures) return;
    ASSERT_LE(f.obscure.size(), hudw::MAP_PICTURE_LIMIT);
    ASSERT_TRUE(disc_.Write(base + "_Obscure.gim", f.obscure));
    ASSERT_TRUE(disc_.Write(base + "_Reveal.gim", f.reveal));
  }
  void Start(int32_t level, VEC4 pos) {
    ASSERT_EQ(HUDMAP_InitForLevel(level, &pos), 1);
    HUDMAP_LoadCurrentImages();
  }
  TestDisc disc_;
};

TEST_F(MapReveal, TableSlotsAndSubMaps) {
  EXPECT_EQ(HUDMAP_SaveSlot(4, 0), 4);
  EXPECT_EQ(HUDMAP_SaveSlot(4, 1), 4);
  EXPECT_STREQ(HUDMAP_GetMapName(4, 1), "Map04a");
  EXPECT_EQ(HUDMAP_SaveSlot(7, 0), 7);
  EXPECT_EQ(HUDMAP_SaveSlot(7, 1), 9);
  EXPECT_EQ(HUDMAP_SaveSlot(7, 2), 8);
  EXPECT_EQ(HUDMAP_SaveSlot(0, 0), 0);
  EXPECT_EQ(HUDMAP_GetMapName(6, 1), nullptr);
  EXPECT_FALSE(HUDMAP_IsValidLevel(11));
  EXPECT_FALSE(HUDMAP_IsValidLevel(-1));
  // Both ends of a world rectangle belong to it; a point outside all is sub-map 0.
  const VEC4 edge = At(-12.938f, 115.029f), inside = At(100.0f, 0.0f), outside = At(500.0f, 500.0f);
  EXPECT_EQ(HUDMAP_FindSubMap(4, &edge), 1);
  EXPECT_EQ(HUDMAP_FindSubMap(4, &inside), 1);
  EXPECT_EQ(HUDMAP_FindSubMap(4, &outside), 0);
  EXPECT_EQ(HUDMAP_FindSubMap(12, &inside), 0);
  EXPECT_EQ(HUDMAP_SelectMap(6, 1), 0);
  EXPECT_EQ(HUDMAP_SelectMap(11, 0), 0);
}

TEST_F(MapReveal, WorldToMapAndTheRevealDisc) {
  Files("Map06");
  Start(6, At(0, 0));
  EXPECT_TRUE(HUDMAP_ImagesLoaded());
  EXPECT_FALSE(HUDMAP_NeedsReload());
  float x = 0, y = 0;
  HUDMAP_WorldToMap(&x, &y, -111.022f, -107.755f);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(y, 1.0f);
  HUDMAP_WorldToMap(&x, &y, 104.488f, 107.755f);
  EXPECT_NEAR(x, 512.0f, 1e-3);

  // A full disc: every offset of i*i + j*j < 50.
  int disc = 0, quarter = 0;
  for (int i = -8; i <= 8; ++i)
    for (int j = -8; j <= 8; ++j) {
      disc += i * i + j * j < 50;
      quarter += i >= 0 && j >= 0 && i * i + j * j < 50;
    }
  HUDMAP_RevealAround(50, 50);
  EXPECT_EQ(CountMask(), disc);
  EXPECT_TRUE(HUDMAP_IsRevealed(57, 50));
  EXPECT_FALSE(HUDMAP_IsRevealed(58, 50));
  EXPECT_FALSE(HUDMAP_IsRevealed(55, 55));  // 25 + 25 is not below 50

  std::memset(HUDMAP_WorkingMask(), 0, HUDMAP_MASK_BYTES);
  HUDMAP_RevealAround(3, 3);  // near the corner only offsets down and right
  EXPECT_EQ(CountMask(), quarter);
  EXPECT_FALSE(HUDMAP_IsRevealed(2, 3));
  EXPECT_TRUE(HUDMAP_IsRevealed(10, 3));

  // The disc stops at the region border (x = 105 starts region 2); region 0 reveals nothing.
  std::memset(HUDMAP_WorkingMask(), 0, HUDMAP_MASK_BYTES);
  HUDMAP_RevealAround(102, 200);
  EXPECT_TRUE(HUDMAP_IsRevealed(104, 200));
  EXPECT_FALSE(HUDMAP_IsRevealed(105, 200));
  std::memset(HUDMAP_WorkingMask(), 0, HUDMAP_MASK_BYTES);
  HUDMAP_RevealAround(5, 505);
  HUDMAP_RevealAround(512, 3);
  EXPECT_EQ(CountMask(), 0);

  // A lent picture buffer suspends the reveal until it comes back.
  EXPECT_EQ(HUDMAP_LockImage(2), nullptr);
  ASSERT_NE(HUDMAP_LockImage(0), nullptr);
  EXPECT_TRUE(HUDMAP_NeedsReload());
  const VEC4 hero = At(0, 0);
  HUDMAP_Update(&hero);
  EXPECT_EQ(CountMask(), 0);
  EXPECT_EQ(HUDMAP_GetCurrentLevel(), -1);
  HUDMAP_Unlock();
  HUDMAP_Update(&hero);
  EXPECT_EQ(CountMask(), disc);
  EXPECT_EQ(HUDMAP_GetCurrentLevel(), 6);
}

TEST_F(MapReveal, SubMapChangesGoThroughTheirSlots) {
  Files("Map02");
  Files("Map02a");
  Start(2, At(0, 0));
  const VEC4 first = At(0, 0), second = At(100, -100);
  HUDMAP_Update(&first);
  const int seen = CountMask();
  ASSERT_GT(seen, 0);
  HUDMAP_Update(&second);  // sub-map 1: slot 1 keeps the mask, slot 2 is loaded
  EXPECT_EQ(HUDMAP_GetCurrentSubMap(), 1);
  EXPECT_EQ(CountMask(), seen);  // its own disc, from an empty slot
  HUDMAP_Update(&first);
  EXPECT_EQ(HUDMAP_GetCurrentSubMap(), 0);
  EXPECT_EQ(CountMask(), seen);  // slot 1 came back as it was left
  EXPECT_EQ(HUDMAP_SaveCurrent(), 1);
  uint8_t out[HUDMAP_MASK_BYTES];
  RleState r;
  RLE_InitDecoder(&r, GS_GetBlock()->mapSlots[2], out, 0, sizeof out, 0);
  while (RLE_DecodeStep(&r, 1) != RLE_FINISHED) {
  }
  int inSlot2 = 0;
  for (uint8_t b : out) inSlot2 += __builtin_popcount(b);
  EXPECT_EQ(inSlot2, seen);
}

TEST_F(MapReveal, LevelFourSubMapsShareTheirSlot) {
  Files("Map04a");
  Start(4, At(-100, 50));
  const VEC4 a = At(-100, 50), b = At(100, 50);
  HUDMAP_Update(&a);
  const int seen = CountMask();
  HUDMAP_Update(&b);
  EXPECT_EQ(HUDMAP_GetCurrentSubMap(), 1);
  EXPECT_GT(CountMask(), seen);  // the same slot: both discs
}

TEST_F(MapReveal, ResetMasksAndSlotFaults) {
  GameStateBlock* block = GS_GetBlock();
  std::memset(block->mapSlots, 0x5A, sizeof block->mapSlots);
  EXPECT_EQ(HUDMAP_ResetAllMasks(), 1);
  for (uint32_t s = 0; s < HUDMAP_SLOTS; ++s) {
    uint8_t out[HUDMAP_MASK_BYTES];
    std::memset(out, 1, sizeof out);
    RleState r;
    RLE_InitDecoder(&r, block->mapSlots[s], out, 0, sizeof out, 0);
    while (RLE_DecodeStep(&r, 1) != RLE_FINISHED) {
    }
    EXPECT_EQ(r.error, 0);
    for (uint8_t b : out) ASSERT_EQ(b, 0) << "slot " << s;
  }

  // A mask that does not pack into its slot leaves the slot's stream as it was.
  Files("Map06");
  Start(6, At(0, 0));
  for (uint32_t i = 0; i < HUDMAP_MASK_BYTES; ++i) HUDMAP_WorkingMask()[i] = uint8_t(i * 37 + (i >> 5));
  std::vector<uint8_t> before(block->mapSlots[6], block->mapSlots[6] + HUDMAP_SLOT_BYTES);
  {
    ErrCapture reports;
    EXPECT_EQ(HUDMAP_SaveCurrent(), 0);
    EXPECT_EQ(reports.size(), 1u);
  }
  EXPECT_EQ(std::vector<uint8_t>(block->mapSlots[6], block->mapSlots[6] + HUDMAP_SLOT_BYTES), before);
  EXPECT_EQ(HUDMAP_LoadCurrentMask(), 1);
  EXPECT_EQ(CountMask(), 0);

  // A slot whose runs never end stops at the slot's end.
  std::memset(block->mapSlots[6] + 12, 0x7F, HUDMAP_SLOT_BYTES - 12);
  block->mapSlots[6][4] = 0x00, block->mapSlots[6][5] = 0x80;
  EXPECT_EQ(HUDMAP_LoadCurrentMask(), 0);
  // A damaged slot leaves the map unloaded for the level.
  HUDMAP_ModuleReset();
  block->mapSlots[6][0] = 'X';
  const VEC4 hero = At(0, 0);
  EXPECT_EQ(HUDMAP_InitForLevel(6, &hero), 0);
  EXPECT_FALSE(HUDMAP_IsActive());
}

// A save without a loaded map (a level without one, or one whose slot does not decode) writes no
// slot: the working mask belongs to none, and slot 0 is level 1's. A slot that does not decode is
// reported once and kept as it is, also when the hero walks into its sub-map.
TEST_F(MapReveal, SaveWithoutALoadedMapWritesNoSlot) {
  Files("Map02");
  Files("Map02a");
  GameStateBlock* block = GS_GetBlock();
  struct Case {
    int32_t level;
    int32_t damagedSlot;  // -1: none
    size_t reports;
  };
  const Case cases[] = {{0, -1, 0}, {11, -1, 0}, {12, -1, 0}, {6, 6, 1}, {1, 0, 1}};
  for (const Case& c : cases) {
    HUDMAP_ModuleReset();
    ASSERT_EQ(HUDMAP_ResetAllMasks(), 1);
    if (c.damagedSlot >= 0) block->mapSlots[c.damagedSlot][0] = 'X';
    // A working mask with something in it, as a reveal or a damaged slot's partial decode leaves.
    std::memset(HUDMAP_WorkingMask(), 0xA5, HUDMAP_MASK_BYTES);
    const uint8_t* slots = &block->mapSlots[0][0];
    const std::vector<uint8_t> before(slots, slots + sizeof block->mapSlots);
    ErrCapture reports;
    const VEC4 hero = At(0, 0);
    EXPECT_EQ(HUDMAP_InitForLevel(c.level, &hero), 0) << "level " << c.level;
    EXPECT_EQ(HUDMAP_SaveCurrent(), 0) << "level " << c.level;
    EXPECT_EQ(HUDMAP_SaveCurrent(), 0) << "level " << c.level;
    EXPECT_EQ(reports.size(), c.reports) << "level " << c.level;
    EXPECT_TRUE(std::vector<uint8_t>(slots, slots + sizeof block->mapSlots) == before)
        << "level " << c.level;
  }

  // Level 2 loads; its second sub-map's slot is damaged: walking in reports it (the first time
  // only), and neither the walks back nor a save write into it.
  HUDMAP_ModuleReset();
  ASSERT_EQ(HUDMAP_ResetAllMasks(), 1);
  block->mapSlots[2][0] = 'X';
  const std::vector<uint8_t> slot2(block->mapSlots[2], block->mapSlots[2] + HUDMAP_SLOT_BYTES);
  Start(2, At(0, 0));
  const VEC4 first = At(0, 0), second = At(100, -100);
  ErrCapture reports;
  HUDMAP_Update(&first);
  HUDMAP_Update(&second);
  EXPECT_EQ(HUDMAP_SaveCurrent(), 0);
  HUDMAP_Update(&second);
  HUDMAP_Update(&first);
  HUDMAP_Update(&second);
  HUDMAP_Update(&first);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_TRUE(std::vector<uint8_t>(block->mapSlots[2], block->mapSlots[2] + HUDMAP_SLOT_BYTES) == slot2);
  // Back on sub-map 0, whose slot decoded, the save writes again.
  EXPECT_EQ(HUDMAP_SaveCurrent(), 1);
}

TEST_F(MapReveal, ShownImageRules) {
  Files("Map04a");
  Start(4, At(-100, 50));
  uint8_t* obscure = HUDMAP_PicturePixels(0);
  uint8_t* reveal = HUDMAP_PicturePixels(1);
  ASSERT_NE(obscure, nullptr);
  ASSERT_NE(reveal, nullptr);
  // Reveal picture values 3, 5, 4 and 9 in a row; the first two and the fourth revealed.
  const uint32_t values[4] = {3, 5, 4, 9};
  for (uint32_t i = 0; i < 4; ++i) {
    hudw::SetMapNibble(reveal, 200 + i, 300, values[i]);
    hudw::SetMapNibble(reveal, 200 + i, 301, values[i]);
    HUDMAP_SetPixel(200 + i, 300, i != 2, 3);
  }
  GS_SetFlag(156, 0, 0xFF);
  ASSERT_EQ(HUDMAP_BuildShownImage(), 1);
  EXPECT_EQ(HUDMAP_Nibble(obscure, 200, 300), 3u);
  EXPECT_EQ(HUDMAP_Nibble(obscure, 201, 300), 14u);
  EXPECT_EQ(HUDMAP_Nibble(obscure, 202, 300), 0u);
  EXPECT_EQ(HUDMAP_Nibble(obscure, 203, 300), 9u);
  EXPECT_EQ(HUDMAP_Nibble(obscure, 201, 301), 0u);
  // Flag 156 on level 4: 4 and 9 become 2 and 3 revealed or not, an unseen 5 becomes 13.
  GS_SetFlag(156, 1, 0xFF);
  ASSERT_EQ(HUDMAP_BuildShownImage(), 1);
  EXPECT_EQ(HUDMAP_Nibble(obscure, 202, 300), 2u);
  EXPECT_EQ(HUDMAP_Nibble(obscure, 203, 301), 3u);
  EXPECT_EQ(HUDMAP_Nibble(obscure, 201, 301), 13u);
  EXPECT_EQ(HUDMAP_Nibble(obscure, 201, 300), 14u);
}

TEST_F(MapReveal, ShownImageRefusesAPictureOfTheWrongKind) {
  Files("Map06", false);
  gimw::Desc small;
  small.width = small.height = 64;
  small.format = gimw::CLUT4;
  std::vector<uint8_t> gim;
  std::string error;
  ASSERT_TRUE(gimw::Build(small, &gim, &error)) << error;
  ASSERT_TRUE(disc_.Write("ART/HUD/TEXTURES/MAPS/Map06_Obscure.gim", gim));
  ASSERT_TRUE(disc_.Write("ART/HUD/TEXTURES/MAPS/Map06_Reveal.gim", gim));
  Start(6, At(0, 0));
  ErrCapture reports;
  EXPECT_EQ(HUDMAP_BuildShownImage(), 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports.Text(0).find("512 x 512"), std::string::npos);
}

}  // namespace
