// test-labels: sort faults
#include "ENGINE/sort.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "SHARED/WAD/loadCharacter.h"
#include "ENGINE/texture.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/gimwriter/gimwriter.h"
#include "CORE/launch.h"
#include "tools/levelwriter/levelfixture.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

// Exercises the per-frame sorting code by opening a GU command list in this buffer, calling the
// sort functions and then reading back the words they appended. The tests take the list cursor
// before and after a draw and scan the GE commands in between, so draw order is checked on the
// real output and no picture is rendered. Pools, buckets and the translucent queue are global
// state that outlives a test, which is why the fixture resets buckets and call list around its
// cases. The known-texture tests instead build small archives in memory, resolve the table against
// them and look at the slots that result.
alignas(16) uint32_t g_list[65536];

class SortTest : public testing::Test {
 protected:
  void SetUp() override {
    // With GU_CALL the list is only recorded, to be called from another one, so finishing it in
    // TearDown sends nothing to the GE. It has to be open before a test adds a matrix block,
    // because blocks are written into the list itself.
    sceGuStart(GU_CALL, g_list, sizeof g_list);
    SORT_ResetBuckets();
    SORT_DiscardCallList();
  }
  void TearDown() override {
    SORT_ResetBuckets();
    sceGuFinish();
  }
  // Adds an identity block, since elements 0, 5, 10 and 15 are the diagonal. The result is the
  // index the item functions expect, or -1 when the frame's blocks are used up.
  int32_t Block() {
    MATRIX4 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return SORT_AddWorldMatrix(&m);
  }
  // Leaves model and material null and passes a null display list by default, which is enough for
  // tests that only look at keys and chains. A test that draws its items has to supply a real list
  // and material.
  SORT_Item* Add(int32_t block, uint32_t bucket, uint32_t list, int32_t depth, const void* dl = nullptr) {
    return SORT_AddBucketItem(block, bucket, 0, 0xFFFFFFFFu, 0, list, 0, nullptr, 1.0f, dl, 0, 0, nullptr, nullptr, 0,
                              nullptr, depth);
  }
};

TEST(SortKey, FloatToKeyFollowsTheConsoleRule) {
  EXPECT_EQ(SORT_FloatToKey(5.9f), 5u);
  EXPECT_EQ(SORT_FloatToKey(2147483648.0f), 0x80000000u);
  EXPECT_EQ(SORT_FloatToKey(3221225472.0f), 0xC0000000u);
  EXPECT_EQ(SORT_FloatToKey(-1.0f), 0xFFFFFFFFu);
  // Far out of range the result sticks at the largest key and does not wrap to a small one, so a
  // huge value still sorts last.
  EXPECT_EQ(SORT_FloatToKey(1e20f), 0xFFFFFFFFu);
  // A centre behind the camera (negative w) gives a key above 2^31: it sorts last.
  EXPECT_GT(SORT_FloatToKey(2147483648.0f - 8192.0f * -3.0f), 0x80000000u);
  // 8192 * 3 is 24576, so this key is 0x7FFFA000, while w = -3 above gives 0x80006000. Subtracting
  // from 2^31 makes a larger w a smaller key, and an ascending sort therefore runs far to near.
  EXPECT_LT(SORT_FloatToKey(2147483648.0f - 8192.0f * 3.0f), 0x80000000u);
}

TEST_F(SortTest, FrameWordsTakeWholeWordsAndRefuseWhatWouldPassTheEnd) {
  uint8_t* a = static_cast<uint8_t*>(SORT_AllocFrameWords(1));
  uint8_t* b = static_cast<uint8_t*>(SORT_AllocFrameWords(4));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b - a, 4);
  EXPECT_EQ(SORT_FrameWordsUsed(), 2u);
  // The request is 8190 * 4 + 1 = 32761 bytes, which rounds up to 8191 words; with the 2 in use
  // that makes 8193 of 8192. One byte less, as requested below, fills the pool exactly.
  EXPECT_EQ(SORT_AllocFrameWords((SORT_POOL_WORDS - 2) * 4 + 1), nullptr) << "would reach word 8193";
  EXPECT_EQ(SORT_FrameWordsUsed(), 2u) << "the pool is as it was";
  EXPECT_NE(SORT_AllocFrameWords((SORT_POOL_WORDS - 2) * 4), nullptr);
  SORT_DiscardCallList();
  EXPECT_EQ(SORT_FrameWordsUsed(), 0u);
}

TEST_F(SortTest, BucketKeysOrderItemsAndEqualKeysPutTheNewestFirst) {
  const int32_t block = Block();
  ASSERT_EQ(block, 0);
  SORT_Item* older = Add(block, 7, 1, 100);
  SORT_Item* newer = Add(block, 7, 1, 100);
  SORT_Item* nearer = Add(block, 7, 1, 50);
  ASSERT_TRUE(older && newer && nearer);
  // The block index sits in the low 9 bits, depth starts at bit 9, bucket at bit 20 and list at
  // bit 30. Here that is 0xC800 + 0x700000 + 0x40000000 = 0x4070C800; depth 50 gives 0x40706400,
  // which goes to the front of the chain.
  EXPECT_EQ(older->key, 0u | 100u << 9 | 7u << 20 | 1u << 30);
  const SORT_Item* h = SORT_BucketHead(1, 7);
  ASSERT_EQ(h, nearer);
  EXPECT_EQ(h->next, newer);
  EXPECT_EQ(h->next->next, older);
  EXPECT_EQ(SORT_LowestBucket(1), 7);
  EXPECT_EQ(SORT_HighestBucket(1), 7);
  EXPECT_EQ(SORT_LowestBucket(0), SORT_EMPTY_BUCKET);
  EXPECT_EQ(Add(block, 1024, 0, 0), nullptr) << "bucket 1024";
  // Only block 0 exists, so index 1 is refused although it lies within the 9-bit range.
  EXPECT_EQ(Add(block + 1, 3, 0, 0), nullptr) << "a block not added";
}

TEST_F(SortTest, LimitsOfItemsBlocksAndFrustums) {
  for (int i = 0; i < SORT_MATRIX_BLOCKS; ++i) ASSERT_EQ(Block(), i);
  EXPECT_EQ(Block(), -1) << "513th block";
  // The modulo keeps every block index valid: 1024 items over 512 blocks use each block twice, so
  // the item limit is the one reached.
  for (int i = 0; i < SORT_ITEMS_MAX; ++i) ASSERT_NE(Add(i % SORT_MATRIX_BLOCKS, 2, 0, 0), nullptr);
  EXPECT_EQ(Add(0, 2, 0, 0), nullptr) << "1025th item";
  for (int i = 0; i < SORT_FRUSTUMS; ++i) ASSERT_NE(SORT_AllocFrustum(), nullptr);
  EXPECT_EQ(SORT_AllocFrustum(), nullptr);
  // One clear gives back items, matrix blocks and frustums together, and empties the bucket heads.
  // Item pointers and block indices taken before it must not be used afterwards.
  SORT_ClearBuckets();
  EXPECT_EQ(SORT_ItemCount(), 0u);
  EXPECT_EQ(SORT_MatrixBlockCount(), 0u);
  EXPECT_NE(SORT_AllocFrustum(), nullptr);
  EXPECT_EQ(SORT_BucketHead(0, 2), nullptr);
}

TEST_F(SortTest, WorldMatrixBlockIsTwelveDataWordsAndAReturn) {
  MATRIX4 m{};
  for (int i = 0; i < 16; ++i) m.m[i] = float(i + 1);
  ASSERT_EQ(SORT_AddWorldMatrix(&m), 0);
  // The cursor stands just past the block, so 14 words back is its start: the matrix-number
  // command, 12 data words and the return.
  const uint32_t* w = static_cast<const uint32_t*>(sceGuGetCursor()) - 14;
  EXPECT_EQ(w[0], 0x3A000000u);
  uint32_t two;
  const float f = 2.0f;
  std::memcpy(&two, &f, 4);
  // GE matrix data carries the top 24 bits of a float, so the low 8 are shifted out. 2.0f is
  // 0x40000000, which makes the word 0x3B400000.
  EXPECT_EQ(w[2], 0x3B000000u | two >> 8);
  EXPECT_EQ(w[13], 0x0B000000u);
}

TEST_F(SortTest, EmptyListsDrawNothingAndARunOfOneModelBindsOnce) {
  const void* before = sceGuGetCursor();
  SORT_DrawBuckets(0, 3);
  EXPECT_EQ(sceGuGetCursor(), before) << "no item: not even the state";
  SORT_ClearBuckets();
  EXPECT_EQ(SORT_LowestBucket(2), SORT_EMPTY_BUCKET);

  static GDE_Material material{};
  material.layerCount = 1;
  material.layers[0].textureCount = 1;
  material.layers[0].textureSlot[0] = 2044;
  // A minimal display list, a no-op and a return, whose address is easy to recognise among the
  // call commands.
  alignas(16) static uint32_t sub[2] = {0, 0x0B000000u};
  const int32_t block = Block();
  for (int i = 0; i < 3; ++i)
    SORT_AddBucketItem(block, 4, 0, 0xFFFFFFFFu, 0, 0, 0, nullptr, 1.0f, sub, 0, 0, nullptr, &material, 0, nullptr,
                       i);
  const uint32_t* from = static_cast<const uint32_t*>(sceGuGetCursor());
  SORT_DrawBuckets(0, 1);
  const uint32_t* to = static_cast<const uint32_t*>(sceGuGetCursor());
  const uint32_t subLow = uint32_t(reinterpret_cast<uintptr_t>(sub)) & 0x00FFFFFFu;
  int calls = 0, blockCalls = 0;
  const uint32_t blockLow = uint32_t(reinterpret_cast<uintptr_t>(g_list)) & 0x00FF0000u;
  for (const uint32_t* w = from; w < to; ++w) {
    // A GE call is command 0x0A with the low 24 bits of the target, so the address is masked the
    // same way before comparing.
    calls += *w == (0x0A000000u | subLow);
    // Matrix blocks live inside g_list, so any other call whose target shares bits 16-23 with the
    // buffer's start counts as a block call.
    blockCalls += (*w >> 24) == 0x0A && (*w & 0x00FFFFFFu) != subLow && (*w & 0x00FF0000u) == blockLow;
  }
  EXPECT_EQ(calls, 3) << "each item's list";
  EXPECT_GE(blockCalls, 1);
  EXPECT_LE(blockCalls, 2) << "one matrix block call for the run (and at most the material's block)";
}

TEST(SortRadix, AgreesWithAStableSortOnBits12To31) {
  std::mt19937 rng(7);
  std::vector<uint32_t> keys(SORT_TRIANGLES_MAX);
  // The low 10 bits hold the index, which fits as 455 is below 1024, and makes each key unique.
  // Bits 10 and 11 stay random and must not influence the order, so a sort that looked below bit
  // 12 would show up.
  for (uint32_t i = 0; i < keys.size(); ++i) keys[i] = (rng() & ~0x3FFu) | i;
  std::vector<uint32_t> want = keys;
  std::stable_sort(want.begin(), want.end(), [](uint32_t a, uint32_t b) { return (a >> 12) < (b >> 12); });
  SORT_RadixTriangles(keys.data(), uint32_t(keys.size()));
  EXPECT_EQ(keys, want);
}

TEST_F(SortTest, TranslucentQueueHoldsFiveHundredTwelveAndDrawsFarFirstInQueueOrder) {
  alignas(16) static uint8_t tris[3][72] = {};
  static VEC4 centroid[1] = {{0, 0, 0, 1}};
  static GDE_DrawRecord piece[3];
  const float z[3] = {-5.0f, -5.0f, -20.0f};  // two at one depth, one farther
  for (int i = 0; i < 3; ++i) {
    piece[i] = GDE_DrawRecord{};
    piece[i].centre = VEC4{0, 0, z[i], 1};
    piece[i].triangleCount = 1;
    // A small number in the material pointer is taken as a texture id and never dereferenced, so
    // no material record is needed.
    piece[i].material = reinterpret_cast<GDE_Material*>(uintptr_t(5));
    piece[i].centroids = centroid;
    piece[i].triangles = tris[i];
  }
  MATRIX4 world{};
  world.m[0] = world.m[5] = world.m[10] = world.m[15] = 1.0f;
  for (int i = 0; i < 3; ++i) ASSERT_NE(SORT_QueueTranslucent(&world, &piece[i], 0, 0), nullptr);
  // View identity; a projection whose w is -z, so the farther centre has the larger w.
  MATRIX4 projection{};
  projection.m[0] = projection.m[5] = 1.0f;
  projection.m[10] = -1.0f;
  projection.m[11] = -1.0f;
  sceGuSetMatrix(GU_PROJECTION, projection.m);
  sceGumMatrixMode(0);
  sceGumLoadMatrix(projection.m);
  const uint32_t* from = static_cast<const uint32_t*>(sceGuGetCursor());
  SORT_DrawTranslucentQueue(&world);
  const uint32_t* to = static_cast<const uint32_t*>(sceGuGetCursor());
  std::vector<int> order;
  // Looks for the three words of one triangle's draw: base address (0x10), vertex address (0x01)
  // and a primitive command for 3 vertices as triangles. The bound w + 2 < to keeps the look-ahead
  // inside the written words.
  for (const uint32_t* w = from; w + 2 < to; ++w)
    if ((w[0] >> 24) == 0x10 && (w[1] >> 24) == 0x01 && w[2] == 0x04030003u)
      for (int i = 0; i < 3; ++i)
        if ((w[1] & 0x00FFFFFFu) == (uint32_t(reinterpret_cast<uintptr_t>(tris[i])) & 0x00FFFFFFu)) order.push_back(i);
  EXPECT_EQ(order, (std::vector<int>{2, 0, 1})) << "farthest first, equal depths in queue order";
  EXPECT_EQ(SORT_QueuedCount(), 0u);
  // The draw has emptied the queue, so all 512 entries are free again. Queuing the same piece
  // repeatedly takes a new entry each time.
  for (int i = 0; i < SORT_QUEUE_MAX; ++i) ASSERT_NE(SORT_QueueTranslucent(&world, &piece[0], 0, 0), nullptr);
  EXPECT_EQ(SORT_QueueTranslucent(&world, &piece[0], 0, 0), nullptr) << "513th";
}

TEST_F(SortTest, KnownTexturesNoArchiveHoldsKeepTexturingOff) {
  TEXSIG_ResolveAll();
  for (uint32_t i = 0; i < TEXSIG_COUNT; ++i) EXPECT_EQ(TEXSIG_Slot(i), TEXSIG_NONE) << i;
  EXPECT_STREQ(TEXSIG_Name(0), "known_000");
  EXPECT_STREQ(TEXSIG_Name(201), "known_201");
  EXPECT_EQ(TEXSIG_Name(202), nullptr);
}

TEST(KnownTextures, ALevelPictureOfAKnownNameTakesItsIndex) {
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
  // Starts the texture registry afresh, so that the slot count checked below does not depend on
  // earlier tests.
  TEX_Reset();
  std::string error;
  WadImage* image = lvlw::MakePoolImage({lvlw::MakeAsset("known_003", 9, gimw::GreyPicture()),
                                         lvlw::MakeAsset("not_known", 9, gimw::GreyPicture())},
                                        &error);
  ASSERT_NE(image, nullptr) << error;
  LOADER_SetLevelWad(image);
  TEXSIG_ResolveAll();
  // The archive is needed only while resolving. Detaching it keeps the global loader state from
  // leaking into later tests; the resolved slots stay readable.
  LOADER_SetLevelWad(nullptr);
  EXPECT_NE(TEXSIG_Slot(3), TEXSIG_NONE);
  EXPECT_EQ(TEX_SlotCount(), 1u + 1u) << "the grey slot and the one known picture";
  EXPECT_EQ(TEXSIG_Slot(2), TEXSIG_NONE);
  EXPECT_EQ(TEXSIG_Slot(4), TEXSIG_NONE);
}

// Pictures of a given width, so the slot a known texture resolved to tells which archive it came from.
std::vector<uint8_t> PictureOfWidth(uint32_t width) {
  gimw::Desc d;
  d.width = width;
  std::vector<uint8_t> out;
  std::string error;
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns one.
  EXPECT_TRUE(gimw::Build(d, &out, &error)) << error;
  return out;
}

TEST(KnownTextures, ALaterArchiveOverridesAnEarlierOne) {
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
  TEX_Reset();
  std::string error;
  // The common archive, the second global one and the level's, in the order they are searched.
  WadImage* common = lvlw::MakePoolImage({lvlw::MakeAsset("known_003", 9, PictureOfWidth(8)),
                                          lvlw::MakeAsset("known_005", 9, PictureOfWidth(8))},
                                         &error);
  WadImage* second = lvlw::MakePoolImage({lvlw::MakeAsset("known_003", 9, PictureOfWidth(32)),
                                          lvlw::MakeAsset("known_004", 9, PictureOfWidth(32))},
                                         &error);
  WadImage* level = lvlw::MakePoolImage({lvlw::MakeAsset("known_004", 9, PictureOfWidth(64))}, &error);
  ASSERT_TRUE(common && second && level) << error;
  static LauncherBlock block;
  block = LauncherBlock{};
  block.globalWad = common;
  block.secondGlobalWad = second;
  // The second archive's pointer stays set in both rounds and only the flag changes, so the flag
  // decides whether it is searched. In the second round known_003 falls back from width 32 to 8,
  // which shows that resolving again replaces earlier results.
  for (uint32_t present : {1u, 0u}) {
    block.secondGlobalWadPresent = present;
    LAUNCH_SetBlock(&block);
    LOADER_SetLevelWad(level);
    TEXSIG_ResolveAll();
    LOADER_SetLevelWad(nullptr);
    LAUNCH_SetBlock(nullptr);
    EXPECT_EQ(TEX_GetWidth(TEXSIG_Slot(3)), present ? 32 : 8) << "the second global archive over the common one";
    EXPECT_EQ(TEX_GetWidth(TEXSIG_Slot(4)), 64) << "the level's over both";
    EXPECT_EQ(TEX_GetWidth(TEXSIG_Slot(5)), 8) << "the common archive is searched too";
    EXPECT_EQ(TEXSIG_Slot(6), TEXSIG_NONE);
  }
}

// A piece of more triangles than are sorted: the first 455 are sorted far to near and drawn, the
// rest never.
TEST_F(SortTest, APieceDrawsOnlyItsFirstFourHundredFiftyFiveTrianglesSorted) {
  constexpr uint32_t kTriangles = SORT_TRIANGLES_MAX + 5;
  alignas(16) static uint8_t tris[kTriangles][72] = {};
  static VEC4 centroids[kTriangles];
  std::mt19937 rng(11);
  // Depths run from -1 to -40.99 in steps of 0.01. With 460 picks from 4000 values repeats are
  // likely, so the order of equal keys is tested too.
  for (VEC4& c : centroids) c = VEC4{0, 0, -1.0f - float(rng() % 4000) * 0.01f, 1};
  static GDE_DrawRecord piece;
  piece = GDE_DrawRecord{};
  piece.centre = VEC4{0, 0, -5, 1};
  piece.triangleCount = kTriangles;
  piece.material = reinterpret_cast<GDE_Material*>(uintptr_t(5));
  piece.centroids = centroids;
  piece.triangles = &tris[0][0];
  MATRIX4 world{};
  world.m[0] = world.m[5] = world.m[10] = world.m[15] = 1.0f;
  ASSERT_NE(SORT_QueueTranslucent(&world, &piece, 0, 0), nullptr);
  MATRIX4 projection{};  // w = -z: the farther, the larger
  projection.m[0] = projection.m[5] = 1.0f;
  projection.m[10] = -1.0f;
  projection.m[11] = -1.0f;
  sceGumMatrixMode(0);
  sceGumLoadMatrix(projection.m);
  const uint32_t* from = static_cast<const uint32_t*>(sceGuGetCursor());
  SORT_DrawTranslucentQueue(&world);
  const uint32_t* to = static_cast<const uint32_t*>(sceGuGetCursor());
  const uint32_t first = uint32_t(reinterpret_cast<uintptr_t>(tris)) & 0x00FFFFFFu;
  std::vector<uint32_t> drawn;
  for (const uint32_t* w = from; w + 2 < to; ++w)
    if ((w[0] >> 24) == 0x10 && (w[1] >> 24) == 0x01 && w[2] == 0x04030003u) drawn.push_back(((w[1] & 0xFFFFFFu) - first) / 72);
  ASSERT_EQ(drawn.size(), size_t(SORT_TRIANGLES_MAX));
  for (uint32_t t : drawn) EXPECT_LT(t, uint32_t(SORT_TRIANGLES_MAX));
  std::vector<uint32_t> want(SORT_TRIANGLES_MAX);
  for (uint32_t i = 0; i < want.size(); ++i) want[i] = i;
  // Far first; the key keeps w to 1/65536 of its bits 12-31, and equal keys keep index order.
  std::stable_sort(want.begin(), want.end(), [](uint32_t a, uint32_t b) {
    // Dropping 12 bits of w * 65536 leaves steps of 1/16 in w. For example w = 5.01 and w = 5.05
    // both give 524207 and keep index order, while w = 5.00 gives 524208 and is drawn after them.
    auto key = [](uint32_t i) { return SORT_FloatToKey(2147483648.0f - 65536.0f * -centroids[i].z) >> 12; };
    return key(a) < key(b);
  });
  EXPECT_EQ(drawn, want);
}

// Pieces that carry a texture id above the registry's slots in place of a material record draw
// as ids: "texturing off" turns texturing off, another id binds nothing; neither is read as an
// address.
TEST_F(SortTest, TextureIdsAboveTheSlotsAreIdsNotMaterials) {
  alignas(16) static uint8_t tris[2][72] = {};
  static VEC4 centroids[2] = {{0, 0, -5, 1}, {0, 0, -5, 1}};
  static GDE_DrawRecord pieces[2];
  MATRIX4 world{};
  world.m[0] = world.m[5] = world.m[10] = world.m[15] = 1.0f;
  const uintptr_t ids[2] = {TEXSIG_NONE, 1500};
  for (int i = 0; i < 2; ++i) {
    pieces[i] = GDE_DrawRecord{};
    // Both pieces share one centre, so their keys are equal whatever projection is loaded, and
    // they are drawn in queue order.
    pieces[i].centre = VEC4{0, 0, -5, 1};
    pieces[i].triangleCount = 1;
    pieces[i].material = reinterpret_cast<GDE_Material*>(ids[i]);
    pieces[i].centroids = &centroids[i];
    pieces[i].triangles = tris[i];
    ASSERT_NE(SORT_QueueTranslucent(&world, &pieces[i], 0, 0), nullptr);
  }
  const uint32_t* from = static_cast<const uint32_t*>(sceGuGetCursor());
  SORT_DrawTranslucentQueue(&world);
  const uint32_t* to = static_cast<const uint32_t*>(sceGuGetCursor());
  // 0 texturing off, 1 on (the pass turns it on, then each bind), 10 + n piece n drawn.
  std::vector<uint32_t> order;
  for (const uint32_t* w = from; w < to; ++w) {
    if (*w == 0x1E000000u) order.push_back(0);
    if (*w == 0x1E000001u) order.push_back(1);
    for (uint32_t n = 0; n < 2; ++n)
      if (w + 2 < to && (w[0] >> 24) == 0x10 && w[1] == (0x01000000u | (uint32_t(uintptr_t(tris[n])) & 0xFFFFFFu)) &&
          w[2] == 0x04030003u)
        order.push_back(10 + n);
  }
  // Traced: the pass enables texturing (1), piece 0 enables it for its bind (1), its id 2044 turns
  // it off (0) and it is drawn (10). Piece 1 must enable it again (1) before it is drawn (11), or
  // it would inherit the disabled state.
  const std::vector<uint32_t> want{1, 1, 0, 10, 1, 11};
  EXPECT_EQ(order, want);
  EXPECT_EQ(SORT_QueuedCount(), 0u);
}

}  // namespace
