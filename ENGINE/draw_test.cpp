// test-labels: draw faults
#include "ENGINE/draw.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/draw_internal.h"
#include "ENGINE/material.h"
#include "ENGINE/texture.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "platform/gu/gu.h"
#include "platform/memmap/memmap.h"
#include "tools/gimwriter/gimwriter.h"

namespace {

using Words = std::vector<uint32_t>;

// The main display list that Boot opens. Tests measure it in words to see whether an emission
// added a call to it.
alignas(64) uint32_t g_list[16384];
constexpr uint32_t kPoolAddr = 0x09000000u;
constexpr uint32_t kPoolSize = 0x00400000u;

// Packs a sort key from its fields: layer from bit 27, texture from bit 16, state bits below that,
// blend from bit 6, format from bit 2, kind lowest. The layer is on top, so sorting by key groups
// items by layer first.
uint32_t Key(uint32_t layer, uint32_t blend = 1, uint32_t texture = DRAW_TEXTURE_NONE, uint32_t kind = 0,
             uint32_t format = 1, uint32_t bits = 0x3000) {
  return layer << 27 | texture << 16 | bits | blend << 6 | format << 2 | kind;
}

int g_reports = 0;
// Counts the report, then returns 0 through the comma operator.
int CountReport(int, const char*) { return ++g_reports, 0; }

// Boots the queue with small known sizes and reads back what it writes. Tests push items, sort
// them, then either draw layers or emit an index range and compare the command words. Two lists
// matter: g_list, the main list, and the sub-list in the queue's command buffer, which the main
// list calls.
class DrawTest : public testing::Test {
 protected:
  void SetUp() override { Boot(512, 0x40000, 0x10000); }
  void TearDown() override {
    // Closes the main list that Boot opened before the queue is shut down.
    sceGuFinish();
    DRAW_Shutdown();
  }
  // The order matters: the pool must be attached and the sizes reserved before DRAW_AllocBuffers
  // can take its memory, and the frame and main list must be open before a test pushes or draws. A
  // test can pass a small pool to make the allocation fail.
  void Boot(uint32_t items, uint32_t data, uint32_t command, uint32_t pool = kPoolSize) {
    DRAW_Shutdown();
    MEM_AttachBlock(plat::Ptr(kPoolAddr), pool);
    DRAW_ResetReservations();
    DRAW_Reserve(items, data, command);
    DRAW_AllocBuffers();
    DRAW_BeginFrame();
    // GU_CALL only records into g_list, so the words can be inspected afterwards.
    sceGuStart(GU_CALL, g_list, sizeof g_list);
    DRAW_FlipVertexBuffers();
  }
  // Pushes count vertices of the key's format; the data pointer, or null when refused.
  void* Push(uint32_t key, uint32_t count = 2, uint32_t vpp = 0, const DRAW_StateRecord* state = nullptr) {
    // Two steps can refuse: the vertex data may not fit, or the item array or state block may have
    // no room. Both give null here, so tests that must tell them apart call the two functions
    // directly.
    void* v = DRAW_ReserveVertices(count, DRAW_KeyFormat(key));
    if (!v) return nullptr;
    return DRAW_PushItem(v, count, key, vpp, 0, state) ? v : nullptr;
  }
  // The words of the sub-list the last emission wrote.
  Words Emit(uint32_t first, uint32_t end) {
    // The cursor is taken before the emission, so the words between it and the new cursor are
    // exactly what was written. A refused range gives an empty vector.
    uint32_t* from = DRAW_CommandCursor();
    DRAW_EmitItems(first, end);
    return Words(from, DRAW_CommandCursor());
  }
  static uint32_t MainListWords() { return uint32_t(static_cast<uint32_t*>(sceGuGetCursor()) - g_list); }
};

uint32_t VAddr(const void* p) { return 0x01000000u | (uint32_t(reinterpret_cast<uintptr_t>(p)) & 0xFFFFFFu); }
// An address word holds only 24 bits, so bits 24..27 travel in a separate base word. For
// 0x09001240 this gives 0x10090000, and VAddr gives 0x01001240.
uint32_t BaseOf(const void* p) { return 0x10000000u | ((uint32_t(reinterpret_cast<uintptr_t>(p)) >> 24 & 0xFu) << 16); }
// The two words that call a block: its base, then the low 24 bits. A block at 0x09001240 gives
// 0x10090000, 0x0A001240.
Words Calls(const void* block) {
  const uint32_t a = uint32_t(reinterpret_cast<uintptr_t>(block));
  return {0x10000000u | ((a >> 24 & 0xFu) << 16), 0x0A000000u | (a & 0xFFFFFFu)};
}
// The end sequence after a last key equal to the start key in everything but texturing.
const Words kTail = {0x21000001u, 0xDF0000A2u, 0, 0x0B000000u};

Words Cat(std::initializer_list<Words> parts) {
  Words out;
  for (const Words& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

size_t Find(const Words& w, const Words& part, size_t from = 0) {
  // Adding on the left avoids an unsigned wrap when the part is longer than the list; the loop
  // then does not run and npos is returned.
  for (size_t i = from; i + part.size() <= w.size(); ++i)
    if (std::equal(part.begin(), part.end(), w.begin() + long(i))) return i;
  return std::string::npos;
}

// ---- Queue ----------------------------------------------------------------------------------------

TEST_F(DrawTest, AnEmptyFrameSortsToNothingAndItsRangesOnlyRunHooks) {
  int calls = 0;
  // Adds 1 for the right layer and 100 for a wrong one, so the final value 1 proves both that the
  // hook ran once and that it was given layer 3, although the range drawn was 2..3.
  DRAW_AddLayerHook(3, [](int32_t layer, void* a) { *static_cast<int*>(a) += layer == 3 ? 1 : 100; }, &calls);
  DRAW_SortItems();
  EXPECT_EQ(DRAW_ItemCount(), 0u);
  for (int l = 0; l <= DRAW_LAYERS; ++l) EXPECT_EQ(DRAW_LayerIndex()[l], 0) << l;
  const uint32_t before = MainListWords();
  uint32_t* cursor = DRAW_CommandCursor();
  for (int l = 0; l < DRAW_LAYERS; l += 2) DRAW_DrawLayers(l, l + 1);
  EXPECT_EQ(MainListWords(), before) << "nothing written to the main list";
  EXPECT_EQ(DRAW_CommandCursor(), cursor);
  EXPECT_EQ(calls, 1);
}

TEST_F(DrawTest, ItemsSortByUnsignedKeyThenPushOrderAndTheLayerIndexFollows) {
  // Layer 17 sets bit 31 of the key, so a signed comparison would place it before layer 2. Equal
  // keys keep push order: b before e, a before c.
  void* a = Push(Key(17));
  void* b = Push(Key(2));
  void* c = Push(Key(17));
  void* d = Push(Key(15, 3));
  void* e = Push(Key(2));
  DRAW_SortItems();
  ASSERT_EQ(DRAW_ItemCount(), 5u);
  const DRAW_Item* it = DRAW_Items();
  const void* order[5] = {b, e, d, a, c};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(it[i].data, order[i]) << i;
  // Entry n is the number of items in layers below n, so layer n owns the items from index[n] up
  // to index[n + 1]. Layer 2 holds 0..1, layer 15 item 2, layer 17 items 3..4; entry 32 closes the
  // last layer.
  const uint16_t* index = DRAW_LayerIndex();
  EXPECT_EQ(index[0], 0);
  EXPECT_EQ(index[2], 0);
  EXPECT_EQ(index[3], 2);
  EXPECT_EQ(index[15], 2);
  EXPECT_EQ(index[16], 3);
  EXPECT_EQ(index[17], 3);
  EXPECT_EQ(index[18], 5);
  EXPECT_EQ(index[32], 5);
  EXPECT_EQ(DRAW_CountLayerItems(0, 15), 3u);
  EXPECT_EQ(DRAW_CountLayerItems(17, 31), 2u);
}

TEST_F(DrawTest, OnlyRangesStartingInLayers20To23DrawAtLowResolution) {
  struct Case {
    int first, last;
    bool lowRes;
  } cases[] = {{20, 23}, {15, 19}, {24, 27}};
  // The initialisers leave lowRes false, so this is the one case expected to switch.
  cases[0].lowRes = true;
  for (const Case& c : cases) {
    DRAW_BeginFrame();
    Push(Key(uint32_t(c.first)));
    DRAW_SortItems();
    // A width that is not 160, set anew for each case, so a value left by the previous case cannot
    // pass for a switch.
    VRAM_EffectTarget.width = 256;
    DRAW_DrawLayers(c.first, c.last);
    EXPECT_EQ(VRAM_EffectTarget.width == 160, c.lowRes) << c.first;
  }
}

TEST_F(DrawTest, CallbacksRunAtSortTimeWithTheViewOfTheirLayer) {
  struct Seen {
    DRAW_View* view = nullptr;
    int runs = 0;
  } low, full, inner;
  auto record = [](DRAW_View* v, void* u) {
    auto* s = static_cast<Seen*>(u);
    s->view = v, ++s->runs;
  };
  // Layer 21 must receive the low-resolution view 1, layer 19 the full view 0. The middle callback
  // registers another while the sort is running the list, and inner.runs counts only that nested
  // one.
  DRAW_AddLayerCallback(record, &low, Key(21));
  DRAW_AddLayerCallback(
      [](DRAW_View*, void* u) {
        // Registered from inside a callback: not run this frame.
        DRAW_AddLayerCallback([](DRAW_View*, void* v) { ++static_cast<Seen*>(v)->runs; }, u, Key(0));
      },
      &inner, Key(19));
  DRAW_AddLayerCallback(record, &full, Key(19));
  DRAW_SortItems();
  EXPECT_EQ(low.view, DRAW_GetView(1));
  EXPECT_EQ(full.view, DRAW_GetView(0));
  EXPECT_EQ(inner.runs, 0);
  DRAW_BeginFrame();
  // Two more than the limit; the surplus is refused and the count stays at 128.
  for (int i = 0; i < 130; ++i) DRAW_AddLayerCallback(record, &full, Key(1));
  EXPECT_EQ(DRAW_CallbackCount(), 128u);
}

TEST_F(DrawTest, TheArrayRefusesThePushAfterTheReservedCount) {
  for (int i = 0; i < 512; ++i) ASSERT_NE(Push(Key(1)), nullptr) << i;
  // Vertex space is still available, so the refusal below comes from the item array alone.
  void* v = DRAW_ReserveVertices(2, 1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(DRAW_PushItem(v, 2, Key(1), 0, 0, nullptr), 0);
}

TEST_F(DrawTest, ABatchTheFullArrayRefusesLeavesTheBufferAsItWas) {
  const uint32_t key = Key(4);
  for (int i = 0; i < 511; ++i) ASSERT_NE(Push(Key(1)), nullptr) << i;
  // Takes the last of the 512 items.
  ASSERT_NE(DRAW_AppendBatch(2, key, 7, 0), nullptr);
  const uint32_t left = DRAW_DataRemaining();
  EXPECT_EQ(DRAW_AppendBatch(4, key, 8, 0), nullptr) << "no item for another subKey";
  EXPECT_EQ(DRAW_DataRemaining(), left);
  // The signature still belongs to the last batch, which goes on growing behind it.
  ASSERT_NE(DRAW_AppendBatch(4, key, 7, 0), nullptr);
  EXPECT_EQ(DRAW_ItemCount(), 512u);
  EXPECT_EQ(DRAW_Items()[511].count, 6);
}

TEST_F(DrawTest, BatchesBehindTheSignatureMergeUntilTheFrameOrTheCacheBreaksIt) {
  // A batch grows only while key and subKey match and its vertices stay adjacent. The item count
  // runs 1, 1, 2 for the new subKey, 3 for the plain push, 4 because that push lies in between,
  // and 5 after the cache is invalidated.
  const uint32_t key = Key(4);
  ASSERT_NE(DRAW_AppendBatch(2, key, 7, 0), nullptr);
  ASSERT_NE(DRAW_AppendBatch(4, key, 7, 0), nullptr);
  EXPECT_EQ(DRAW_ItemCount(), 1u);
  EXPECT_EQ(DRAW_Items()[0].count, 6);
  DRAW_AppendBatch(2, key, 8, 0);
  EXPECT_EQ(DRAW_ItemCount(), 2u) << "another subKey";
  Push(key);  // an unrelated reservation breaks the signature
  DRAW_AppendBatch(2, key, 8, 0);
  EXPECT_EQ(DRAW_ItemCount(), 4u);
  MATERIAL_InvalidateCache();
  DRAW_AppendBatch(2, key, 8, 0);
  EXPECT_EQ(DRAW_ItemCount(), 5u);
  DRAW_BeginFrame();
  DRAW_AppendBatch(2, key, 8, 0);
  EXPECT_EQ(DRAW_ItemCount(), 1u);
  EXPECT_EQ(DRAW_Items()[0].count, 2);
}

TEST_F(DrawTest, HooksRunNewestFirstAndLiveForOneFrame) {
  std::string order;
  auto add = [](int32_t, void* a) { *static_cast<std::string*>(a) += 'a'; };
  auto add2 = [](int32_t, void* a) { *static_cast<std::string*>(a) += 'b'; };
  DRAW_AddLayerHook(5, add, &order);
  DRAW_AddLayerHook(5, add2, &order);
  DRAW_SortItems();
  DRAW_DrawLayers(4, 5);
  EXPECT_EQ(order, "ba");
  DRAW_BeginFrame();
  DRAW_SortItems();
  DRAW_DrawLayers(4, 5);
  EXPECT_EQ(order, "ba") << "gone the next frame";
  int runs = 0;
  // Eight more than are kept: 32 hooks run and the rest are refused. They run without another
  // sort, since hooks do not depend on items.
  for (int i = 0; i < 40; ++i) DRAW_AddLayerHook(6, [](int32_t, void* a) { ++*static_cast<int*>(a); }, &runs);
  DRAW_DrawLayers(6, 6);
  EXPECT_EQ(runs, 32);
}

TEST_F(DrawTest, StateBlocksHoldTheirWordsAndDefaultsRestoreMissingFlags) {
  const MATRIX34 m = {{2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 2, 3}};
  struct Case {
    uint32_t flags;
    size_t words;
  } cases[] = {{1, 14}, {2, 3}, {4, 3}, {8, 4}, {15, 21}};
  // Each size includes the closing word. World takes 13 words, the next two flags 2 each and
  // ambient 3, so all four give 13 + 2 + 2 + 3 + 1 = 21.
  for (const Case& c : cases) {
    const DRAW_StateRecord r = {c.flags, &m, 0.5f, 0.25f, 2.0f, 4.0f, 0x80112233u};
    uint32_t* b = DRAW_BuildStateBlock(&r);
    ASSERT_NE(b, nullptr);
    size_t n = 0;
    while (b[n] != 0x0B000000u) ++n;
    EXPECT_EQ(n + 1, c.words) << c.flags;
    if (c.flags == 8) {
      // The colour 0x80112233 is split: the low 24 bits go into one word and the alpha 0x80 into
      // the next.
      EXPECT_EQ(Words(b, b + 3), (Words{0x17000001u, 0x5C112233u, 0x5D000080u}));
    }
  }
  // The defaults: identity, offsets 0, scales 1, lighting off.
  const uint32_t* d = DRAW_DefaultStateBlock(15);
  EXPECT_EQ(d[0], 0x3A000000u);
  // A matrix word keeps the top 24 bits of a float: 1.0f is 0x3F800000, so 0x3F8000 follows the
  // command byte.
  EXPECT_EQ(d[1], 0x3B3F8000u);
  EXPECT_EQ(d[2], 0x3B000000u);
  EXPECT_EQ(Words(d + 13, d + 21), (Words{0x4A000000u, 0x4B000000u, 0x483F8000u, 0x493F8000u, 0x17000000u,
                                          0x5CFFFFFFu, 0x5D0000FFu, 0x0B000000u}));
  // An item with world and ambient, then one with ambient only: the world default is called.
  const DRAW_StateRecord both = {9, &m, 0, 0, 1, 1, 0xFF000000u};
  // The matrix pointer may be null because flag 1 is not set. The first item's world matrix would
  // otherwise stay active for this one, so the default must be called between the two blocks.
  const DRAW_StateRecord ambient = {8, nullptr, 0, 0, 1, 1, 0xFF000000u};
  ASSERT_NE(Push(Key(1), 2, 0, &both), nullptr);
  ASSERT_NE(Push(Key(2), 2, 0, &ambient), nullptr);
  DRAW_SortItems();
  const DRAW_Item* it = DRAW_Items();
  const Words w = Emit(0, 2);
  const size_t first = Find(w, Calls(it[0].stateBlock));
  const size_t restore = Find(w, Calls(DRAW_DefaultStateBlock(1)));
  const size_t second = Find(w, Calls(it[1].stateBlock));
  const size_t last = Find(w, Calls(DRAW_DefaultStateBlock(8)));
  EXPECT_LT(first, restore);
  EXPECT_LT(restore, second);
  EXPECT_LT(second, last) << "the end restores the last item's flags";
}

TEST_F(DrawTest, AnItemWhoseStateBlockDoesNotFitIsNotPushed) {
  const MATRIX34 m = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  const DRAW_StateRecord r = {1, &m, 0, 0, 1, 1, 0xFFFFFFFFu};
  // Leave room for the vertices but not for the 56-byte block.
  while (DRAW_DataRemaining() >= 64 + 32) ASSERT_NE(DRAW_ReserveVertices(1, 0), nullptr);
  while (DRAW_DataRemaining() > 40) ASSERT_NE(DRAW_ReserveVertices(1, 2), nullptr);
  // At most 40 bytes are left: enough for these two vertices, too few for the 14 words = 56 bytes
  // of a world block. The push must then fail as a whole, or an item would be drawn without its
  // state.
  void* v = DRAW_ReserveVertices(2, 1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(DRAW_PushItem(v, 2, Key(1), 0, 0, &r), 0);
  EXPECT_EQ(DRAW_ItemCount(), 0u);
}

TEST_F(DrawTest, SetCameraDerivesTheScreenAndTheLowResolutionViews) {
  // The viewport centre minus the offset is the screen centre: 2048 - 1808 = 240 and 2048 - 1912 =
  // 136. The scales multiply the projection by these: 2 * 240 = 480, 3 * 136 = 408.
  VRAM_SetViewport(2048, 2048, 480, 272);
  VRAM_SetOffset(1808, 1912);
  MATRIX4 proj{}, clip{};
  proj.m[0] = 2.0f;
  proj.m[5] = 3.0f;
  // Distinct values in every cell, so a swapped row or column shows. Cells 4..7 hold 5, 6, 7, 8,
  // one for each of the four columns.
  for (int i = 0; i < 16; ++i) clip.m[i] = float(i + 1);
  DRAW_SetCamera(nullptr, &proj, &clip);
  const DRAW_View* v0 = DRAW_GetView(0);
  const DRAW_View* v1 = DRAW_GetView(1);
  EXPECT_EQ(v0->centreX, 240.0f);
  EXPECT_EQ(v0->centreY, 136.0f);
  EXPECT_EQ(v0->depthCentre, 32767.5f);
  EXPECT_EQ(v0->scaleX, 480.0f);
  EXPECT_EQ(v0->scaleY, 408.0f);
  EXPECT_EQ(v1->centreX, 80.0f);
  EXPECT_EQ(v1->centreY, 46.0f);
  EXPECT_EQ(v1->halfWidth, 80.0f);
  EXPECT_EQ(v1->halfHeight, 46.0f);
  EXPECT_EQ(v1->depthCentre, 32767.5f + 64.0f);
  // Columns 0..2 scaled by the half width, minus the half height and -32767.5; column 3 kept.
  EXPECT_EQ(v1->screen.m[4], 5.0f * 80.0f);
  EXPECT_EQ(v1->screen.m[5], 6.0f * -46.0f);
  EXPECT_EQ(v1->screen.m[6], 7.0f * -32767.5f);
  EXPECT_EQ(v1->screen.m[7], 8.0f);
  EXPECT_EQ(v0->camera.m[0], 1.0f) << "no camera: identity";
  EXPECT_EQ(DRAW_GetView(256), v0);
}

TEST_F(DrawTest, WithoutPoolMemoryTheQueueReportsOnceAndRunsOnlyHooks) {
  g_reports = 0;
  ErrReportSink old = ERR_SetReportSink(CountReport);
  sceGuFinish();
  // The pool is 0x20000 bytes while the vertex data alone asks for 0x40000, so the allocation has
  // to fail. The main list was finished first because Boot starts it again.
  Boot(512, 0x40000, 0x10000, 0x20000);
  ERR_SetReportSink(old);
  EXPECT_EQ(g_reports, 1);
  EXPECT_FALSE(DRAW_BuffersReady());
  EXPECT_EQ(Push(Key(1)), nullptr);
  const VEC3 at = {0, 0, 5};
  DRAW_AllocQuad(&at, Key(1), 0, 0, 1, 1);  // the record is taken, the sort draws nothing
  int hooks = 0;
  DRAW_AddLayerHook(1, [](int32_t, void* a) { ++*static_cast<int*>(a); }, &hooks);
  const uint32_t before = MainListWords();
  DRAW_SortItems();
  DRAW_DrawLayers(0, 1);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(MainListWords(), before);
  DRAW_AllocBuffers();
  EXPECT_EQ(g_reports, 1) << "reported once";
}

// ---- Emission ---------------------------------------------------------------------------------------

TEST_F(DrawTest, ARangeOfOneKeyWritesItsStateOnceThenAddressesAndPrimitives) {
  const uint32_t key = Key(3, 3, DRAW_TEXTURE_NONE, 1, 4, 0x3000);
  void* a = Push(key, 4);
  void* b = Push(key, 3);
  DRAW_SortItems();
  const uint32_t main = MainListWords();
  const Words w = Emit(0, 2);
  // The second item has the same key, so it adds only its address and primitive. A primitive word
  // holds the strip type 4 in its third byte and the vertex count below: 0x04040004, then
  // 0x04040003. The texturing restore and the end sequence follow.
  const Words want = Words{0xDF000032u, 0x1E000000u, BaseOf(a), 0x1200011Eu, VAddr(a), 0x04040004u, VAddr(b),
                           0x04040003u, 0x1E000001u, 0x21000001u, 0xDF0000A2u, 0, 0x0B000000u};
  EXPECT_EQ(w, want);
  EXPECT_EQ(MainListWords(), main + 2) << "one call of the sub-list";
}

TEST_F(DrawTest, TextureNoneThenASlotTurnsTexturingOffThenOnWithTheSlotsBlock) {
  TEX_Reset();
  std::vector<uint8_t> gim;
  std::string error;
  ASSERT_TRUE(gimw::Build(gimw::Desc{}, &gim, &error)) << error;
  // Six separate copies, one more than needed; the loop stops as soon as slot 5 has been given
  // out.
  std::vector<std::vector<uint8_t>> pictures(6, gim);
  int32_t slot = 0;
  for (size_t i = 0; i < pictures.size() && slot < 5; ++i)
    slot = TEX_RegisterData(pictures[i].data(), uint32_t(pictures[i].size()), false, false, false);
  ASSERT_EQ(slot, 5) << "slots 1..5 after the grey picture";
  Push(Key(1, 1, DRAW_TEXTURE_NONE));
  Push(Key(2, 1, 5));
  DRAW_SortItems();
  const Words w = Emit(0, 2);
  const size_t off = Find(w, {0x1E000000u});
  // The word that turns texturing on must be followed directly by the call of slot 5's block, so
  // both are searched as one sequence.
  const size_t on = Find(w, Cat({{0x1E000001u}, Calls(TEX_GetCommands(5))}));
  ASSERT_NE(off, std::string::npos);
  ASSERT_NE(on, std::string::npos);
  EXPECT_LT(off, on);
  TEX_Reset();
}

TEST_F(DrawTest, ATwoPassItemAlternatesItsBlendsFromASixteenByteBoundary) {
  const uint32_t key = Key(1, 8, DRAW_TEXTURE_KEEP, 1, 4);
  // 12 vertices at 3 per primitive make four strips. Blend 8 draws them in pairs, the first of
  // each with one blend word and the second with the other, so the four-word block appears twice.
  Push(key, 12, 3);
  DRAW_SortItems();
  // Emit is not used here because the alignment check needs the address of the words, not only
  // their values.
  uint32_t* from = DRAW_CommandCursor();
  DRAW_EmitItems(0, 1);
  const Words w(from, DRAW_CommandCursor());
  const Words block = {0xDF0000A2u, 0x04040003u, 0xDF000032u, 0x04040003u};
  const size_t at = Find(w, Cat({block, block}));
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(from + at) % 16, 0u);
  EXPECT_EQ(Find(w, block, at + 8), std::string::npos) << "two pairs, four strips";
}

TEST_F(DrawTest, FansAndPairsWithoutAPrimitiveSizeAreSkipped) {
  Push(Key(1, 1, DRAW_TEXTURE_KEEP, 2, 4), 6, 0);
  Push(Key(1, 8, DRAW_TEXTURE_KEEP, 1, 4), 6, 0);
  // Six vertices at three each become two fans. The address is written once, as drawing moves it
  // past the vertices used. The two items before have size 0 and cannot be divided, so only these
  // two primitives may appear.
  void* good = Push(Key(1, 1, DRAW_TEXTURE_KEEP, 2, 4), 6, 3);
  DRAW_SortItems();
  const Words w = Emit(0, 3);
  EXPECT_EQ(Find(w, {VAddr(good), 0x04050003u, 0x04050003u}) != std::string::npos, true);
  size_t prims = 0;
  for (uint32_t x : w) prims += (x >> 24) == 0x04;
  EXPECT_EQ(prims, 2u);
}

TEST_F(DrawTest, ARangeBegunAtTheCommandLimitWritesAndCallsNothing) {
  // Half of this is 256 bytes, or 64 words, too little for the 40 items below, whose eight
  // distinct keys keep changing blend and texturing.
  Boot(512, 0x40000, 2 * 256);
  for (int i = 0; i < 40; ++i) Push(Key(1, uint32_t(i % 8), uint32_t(i % 2 ? DRAW_TEXTURE_NONE : DRAW_TEXTURE_KEEP)));
  DRAW_SortItems();
  DRAW_DrawLayers(1, 1);  // fills the half past its limit
  EXPECT_GE(DRAW_CommandCursor(), DRAW_CommandLimit());
  // The limit is not a hard stop: a range that reaches it still writes its closing words, and the
  // margin bounds that overrun. The margin is in bytes, the cursor in words, hence the division by
  // 4.
  EXPECT_LE(DRAW_CommandCursor(), DRAW_CommandLimit() + DRAW_COMMAND_MARGIN / 4);
  const uint32_t main = MainListWords();
  uint32_t* cursor = DRAW_CommandCursor();
  DRAW_EmitItems(0, 40);
  EXPECT_EQ(DRAW_CommandCursor(), cursor);
  EXPECT_EQ(MainListWords(), main);
}

TEST_F(DrawTest, TheEndSequenceRestoresWhatTheLastKeyChangedFromTheStartKey) {
  // Depth writes on, colour test on, alpha test off, repeat, stencil on, texturing off.
  const uint32_t key = Key(1, 1, DRAW_TEXTURE_NONE, 0, 1, 0xC400);
  RENDER_StencilMarked = 0;
  void* v = Push(key);
  DRAW_SortItems();
  const Words w = Emit(0, 1);
  // Blend 1 is already the start key's blend, so no blend word precedes the draw, yet the end
  // sequence writes 0xDF0000A2 regardless. The restores follow the same order as the six changes.
  const Words want = {0xE7000000u, 0x27000001u, 0x22000000u, 0xC7000000u, 0x24000001u, 0x1E000000u, BaseOf(v),
                      0x1280011Eu, VAddr(v), 0x04060002u,
                      // the restores
                      0xE7000001u, 0x27000000u, 0x22000001u, 0xC7000101u, 0x24000000u, 0x1E000001u, 0x21000001u,
                      0xDF0000A2u, 0, 0x0B000000u};
  EXPECT_EQ(w, want);
  EXPECT_EQ(RENDER_StencilMarked, 1);
}

TEST_F(DrawTest, LowResolutionLayersMultiplyOnlyForItemsThatAreNotAdditive) {
  // Counts the base and call pairs in the main list whose target lies in the current half of the
  // command buffer, leaving out calls to state or texture blocks. It rebuilds the 28-bit address
  // from both words.
  auto subLists = [&] {
    uint32_t calls = 0;
    const uint32_t* half = reinterpret_cast<uint32_t*>(g_draw.command[g_draw.commandIndex]);
    for (uint32_t i = 0; i + 1 < MainListWords(); ++i) {
      const uint32_t a = (g_list[i] & 0xF0000u) << 8 | (g_list[i + 1] & 0xFFFFFFu);
      if ((g_list[i] >> 24) == 0x10 && (g_list[i + 1] >> 24) == 0x0A &&
          a >= (uint32_t(reinterpret_cast<uintptr_t>(half)) & 0x0FFFFFFFu) &&
          a < (uint32_t(reinterpret_cast<uintptr_t>(half)) & 0x0FFFFFFFu) + g_draw.commandHalf)
        ++calls;
    }
    return calls;
  };
  // Blends 1 and 2 are the additive ones and need no multiply pass; blend 3, used in the second
  // half of the test, does.
  Push(Key(20, 1));
  Push(Key(23, 2));
  DRAW_SortItems();
  EXPECT_FALSE(DRAW_MultiplyPassNeeded());
  uint32_t before = subLists();
  DRAW_DrawLayers(20, 23);
  EXPECT_EQ(subLists() - before, 1u) << "the items only";
  DRAW_BeginFrame();
  DRAW_FlipVertexBuffers();
  Push(Key(20, 1));
  Push(Key(22, 3));
  DRAW_SortItems();
  EXPECT_TRUE(DRAW_MultiplyPassNeeded());
  // Taken again because the frame change can select the other command half, and the counter looks
  // only at the current one.
  before = subLists();
  DRAW_DrawLayers(20, 23);
  EXPECT_EQ(subLists() - before, 2u) << "the multiply pass, then the items";
  // Items drawn only by the multiply pass: the alpha-blended one, in mode 3's multiply word.
  uint32_t* from = DRAW_CommandCursor();
  DRAW_EmitMultiplyPass(0, 2);
  const Words w(from, DRAW_CommandCursor());
  EXPECT_EQ(Words(w.begin(), w.begin() + 3), (Words{0xDF00003Au, 0xE0000000u, 0xE1000000u}));
  size_t prims = 0;
  for (uint32_t x : w) prims += (x >> 24) == 0x04;
  EXPECT_EQ(prims, 1u);
}

TEST(DrawCopyLists, TilesCoverTheSourceScaledToTheDestination) {
  // Tiles per axis are rounded up and each takes two vertices: 480 / 120 = 4 tiles give 8, while
  // 160 / 92 needs 2 and gives 4.
  EXPECT_EQ(DRAW_TileSpriteVertexCount(480, 276, 120, 276), 8u);
  EXPECT_EQ(DRAW_TileSpriteVertexCount(160, 92, 92, 92), 4u);
  EXPECT_EQ(DRAW_TileSpriteVertexCount(10, 10, 64, 64), 2u) << "tiles clamped to the source";
  DrawCopyVertex v[4];
  // The scale is 480 / 160 = 3 on both axes, so 92 becomes 276. The second tile is cut at the
  // source edge: it spans 92..160 and ends at 480.
  ASSERT_EQ(DRAW_BuildTileSprites(v, 480, 160, 92, 92, 92), 4u);
  EXPECT_EQ(v[1].u, 92);
  EXPECT_EQ(v[1].x, 276);
  EXPECT_EQ(v[1].y, 276);
  EXPECT_EQ(v[3].u, 160);
  EXPECT_EQ(v[3].x, 480);
  uint32_t block[7];
  const VRAM_Target t = {0x154000, 0, 160, 92, 256, 0};
  ASSERT_EQ(DRAW_BuildTargetTextureBlock(block, &t), 7u);
  // Texture sizes are stored as powers of two that cover the target: 160 needs 256 = 2^8, in the
  // low byte, and 92 needs 128 = 2^7, in the byte above.
  EXPECT_EQ(block[2], 0xB8000708u);
  EXPECT_EQ(block[1] & 0xFFFFu, 256u);
  EXPECT_EQ(block[6], 0x0B000000u);
}

}  // namespace
