// test-labels: model
#include "ENGINE/model_draw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/model.h"
#include "ENGINE/shadow.h"
#include "ENGINE/sort.h"
#include "ENGINE/view.h"
#include "ENGINE/view_test_frusta.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/WAD/loadGde.h"
#include "platform/gu/gu.h"

namespace {

// Each fixture test records its commands here, and the tests then read the words back. No test in
// these fixtures runs the list, so the submesh lists it calls can be empty.
alignas(16) uint32_t g_list[65536];

// A tie model of one row with three submeshes (group bits 0, 1, 2; the third's material has flag
// bit 2) and one translucent piece in group 1.
struct TieFixture {
  GDE_Model model{};
  GDE_TieData data{};
  GDE_Material materials[2]{};
  GDE_TieSubmesh submeshes[3]{};
  GDE_DrawRecord piece{};
  alignas(16) uint32_t lists[3][2];
  // The model, its data and its lists point at one another inside this object, so a TieFixture
  // must stay where it was built; a copy would still point into the first one.
  TieFixture() {
    model.version = 0x10011;
    model.meshType = MODEL_TAG_TIE_MESH;
    model.materialCount = 2;
    model.materials = materials;
    model.typeData = &data;
    data.version = 5;
    data.rowCount = 1;
    data.rows[0].scale = 2.0f;
    data.rows[0].submeshCount = 3;
    data.rows[0].submeshes = submeshes;
    data.rows[0].drawCount = 1;
    data.rows[0].draws = &piece;
    // The piece shares group 1 with submesh 1, so mask 0x2 selects one submesh and one piece,
    // while mask 0x5 selects neither.
    piece.groupBit = 1;
    for (GDE_Material& m : materials) {
      m.layerCount = 1;
      m.layers[0].textureCount = 1;
      m.layers[0].textureSlot[0] = 9;  // also the sort bucket
    }
    materials[1].flags = 0x4 | 0x1;  // out of the shadow pass; second list of the pair
    for (int i = 0; i < 3; ++i) {
      // A NOP and a return: callable without drawing, yet each list has its own address, and that
      // address is how a test recognises its submesh.
      lists[i][0] = 0;
      lists[i][1] = 0x0B000000u;
      submeshes[i].groupBit = uint8_t(i);
      submeshes[i].material = i == 2 ? 1 : 0;
      submeshes[i].commandsInUse = lists[i];
    }
  }
  // Counts the CALL words that name submesh i's list. A CALL word has room for the low 24 address
  // bits alone, so those are what is compared.
  uint32_t Calls(int i, const uint32_t* from, const uint32_t* to) const {
    const uint32_t low = uint32_t(reinterpret_cast<uintptr_t>(lists[i])) & 0x00FFFFFFu;
    uint32_t n = 0;
    for (const uint32_t* w = from; w < to; ++w) n += *w == (0x0A000000u | low);
    return n;
  }
};

MATRIX4 Identity() {
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

class ModelDrawTest : public testing::Test {
 protected:
  // The list has to be open before anything is drawn, and the buckets are emptied so that item and
  // block counts start from zero in each test.
  void SetUp() override {
    sceGuStart(GU_CALL, g_list, sizeof g_list);
    SORT_ResetBuckets();
  }
  // The current frustum is global state, so it is cleared here for whatever test runs next.
  void TearDown() override {
    SORT_ResetBuckets();
    sceGuFinish();
    FRUSTUM_SetCurrent(nullptr);
  }
  // Taken before and after a call, two cursors bracket exactly the words that the call wrote.
  const uint32_t* Cursor() { return static_cast<const uint32_t*>(sceGuGetCursor()); }
  TieFixture tie;
};

TEST_F(ModelDrawTest, QueueRigidRowsMasksAndLists) {
  MATRIX4 m = Identity();
  MODEL_QueueRigid(&m, &tie.model, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1, 0, nullptr, 0, 0, 0, nullptr, 0);
  EXPECT_EQ(SORT_MatrixBlockCount(), 0u) << "row equal to the row count draws nothing";
  EXPECT_EQ(SORT_QueuedCount(), 0u);

  MODEL_QueueRigid(&m, &tie.model, 0, 0, 0xFFFFFFFFu, 0, 1, 0, nullptr, 0, 0, 0, nullptr, 0);
  EXPECT_EQ(SORT_MatrixBlockCount(), 1u) << "mask 0 still adds the block";
  EXPECT_EQ(SORT_ItemCount(), 0u);

  MODEL_QueueRigid(&m, &tie.model, 0, 0x5, 0x80FFFFFFu, 0, 1, 0, nullptr, 0, 0, 0, nullptr, 0);
  ASSERT_EQ(SORT_ItemCount(), 2u) << "submeshes of groups 0 and 2";
  // As read here, the key holds the list in bits 30 and 31, the sort bucket in bits 20 to 29 and
  // the matrix block in bits 0 to 8. The block is 1 because the call with mask 0 already took
  // block 0.
  EXPECT_EQ(SORT_GetItem(0)->key >> 30, 0u);
  EXPECT_EQ(SORT_GetItem(1)->key >> 30, 1u) << "first lists plus the material's bit 0";
  EXPECT_EQ((SORT_GetItem(0)->key >> 20) & 0x3FF, 9u);
  EXPECT_EQ(SORT_GetItem(0)->key & 0x1FF, 1u) << "the second block";
  EXPECT_EQ(SORT_QueuedCount(), 0u) << "the piece's group is not in the mask";

  // The seventh argument is now 0, which selects lists 2 and 3. Material 0 has flag bit 0 clear,
  // so the result is 2 + 0. The item has index 2 because the two from the call before are still
  // queued.
  MODEL_QueueRigid(&m, &tie.model, 0, 0x2, 0xFFFFFFFFu, 0, 0, 0, nullptr, 0, 0, 0, nullptr, 0);
  EXPECT_EQ(SORT_GetItem(2)->key >> 30, 2u) << "the second pair of lists";
  EXPECT_EQ(SORT_QueuedCount(), 1u);
  SORT_DrawTranslucentQueue(&m);
}

TEST(ModelDepthKey, IsEightThousandLessFourW) {
  EXPECT_EQ(MODEL_DepthKey(0.0f), 8192);
  EXPECT_EQ(MODEL_DepthKey(10.0f), 8152);
  // 8192 - 12000 is -3808, so a distant object gets a negative key instead of being held at zero.
  EXPECT_EQ(MODEL_DepthKey(3000.0f), int16_t(8192 - 12000));
}

TEST_F(ModelDrawTest, FullBlockTableQueuesNothing) {
  MATRIX4 m = Identity();
  // Uses up the block table first. The mask then lets every group through, so a full table is what
  // keeps the submeshes out.
  for (int i = 0; i < SORT_MATRIX_BLOCKS; ++i) ASSERT_GE(SORT_AddWorldMatrix(&m), 0);
  MODEL_QueueRigid(&m, &tie.model, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1, 0, nullptr, 0, 0, 0, nullptr, 0);
  EXPECT_EQ(SORT_ItemCount(), 0u);
}

TEST_F(ModelDrawTest, DrawRigidWordsAndShadowReceiverSkipsFlaggedMaterials) {
  MATRIX4 m = Identity();
  const uint32_t* from = Cursor();
  MODEL_DrawRigid(&m, &tie.model, 0, 0x7, false);
  const uint32_t* to = Cursor();
  // Guards the two reads below: the vertex type word and its NOP must exist before they are
  // compared.
  ASSERT_GE(to - from, 2);
  EXPECT_EQ(from[0], 0x1200013Au);
  EXPECT_EQ(from[1], 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tie.Calls(i, from, to), 1u) << i;
  from = Cursor();
  MODEL_DrawRigid(&m, &tie.model, 1, 0x7, false);
  // An unmoved cursor means that not even the vertex type word was written.
  EXPECT_EQ(Cursor(), from) << "no row 1";
  from = Cursor();
  // Mask 0x7 admits group 2 as well, so submesh 2 is missing because of its material's flag 0x4
  // and not because of the mask.
  MODEL_DrawShadowReceiver(&m, &tie.model, 0x7);
  to = Cursor();
  EXPECT_EQ(tie.Calls(0, from, to), 1u);
  EXPECT_EQ(tie.Calls(2, from, to), 0u) << "flag bit 2";
}

TEST(ModelUnpack, ColourExpansions) {
  // Of the 16 bytes, this test fills the colour at 4, the first normal byte at 6 and the first
  // position component at 10.
  uint8_t v[16] = {};
  auto colour = [&](uint16_t c, bool c5551) {
    std::memcpy(v + 4, &c, 2);
    MODEL_ClipVertex out;
    MODEL_UnpackVertex(v, &out, c5551);
    return out.colour;
  };
  EXPECT_EQ(colour(0xF8A1, false), 0xFF88AA11u);  // nibbles x 17, a b g r from high to low
  EXPECT_EQ(colour(0x801F, true), 0xFF0000FFu);   // red 31 -> 255, alpha bit set
  EXPECT_EQ(colour(0x0001, true), 0x00000008u);   // 1 -> (1 << 3) | 0, alpha 0
  EXPECT_EQ(colour(0x0010, true), 0x00000084u);   // 16 -> 128 | 4
  // Positions are fractions of 32768: -16384 / 32768 = -0.5.
  const int16_t x = -16384;
  std::memcpy(v + 10, &x, 2);
  // The tolerance below tells a divisor of 127 from one of 128, which would give about 0.992.
  v[6] = 127;
  MODEL_ClipVertex out;
  MODEL_UnpackVertex(v, &out, true);
  EXPECT_FLOAT_EQ(out.x, -0.5f);
  EXPECT_NEAR(out.nx, 1.0f, 1e-6f);
}

TEST(ModelQuadtree, InsideNodeClassesItsSubtreeWithoutTests) {
  // The nodes form a chain, 0 to 1 to 2, so a class has to travel two levels down to reach the
  // last one.
  GDE_QuadNode nodes[3]{};
  nodes[0].children[0] = &nodes[1];
  nodes[1].children[0] = &nodes[2];
  // A marker value, so that a node the cull fails to reach shows up in the comparisons.
  for (GDE_QuadNode& n : nodes) n.cls = 77;
  for (int k = 0; k < 3; ++k) {
    nodes[0].min[k] = -1;
    nodes[0].max[k] = 1;
  }
  // The children's boxes are nonsense: they are classed, not tested.
  FRUSTUM_SetCurrent(TestFrustumEverything());
  MODEL_CullQuadtree(&nodes[0]);
  EXPECT_EQ(nodes[0].cls, uint32_t(FRUSTUM_INSIDE));
  EXPECT_EQ(nodes[1].cls, uint32_t(FRUSTUM_INSIDE));
  EXPECT_EQ(nodes[2].cls, uint32_t(FRUSTUM_INSIDE));
  // Starting at the middle node shows that setting a class covers the descendants too.
  MODEL_SetNodeClass(&nodes[1], 0);
  EXPECT_EQ(nodes[2].cls, 0u);
  FRUSTUM_SetCurrent(nullptr);
}

TEST(ModelClip, PolygonAgainstAPlane) {
  MATRIX4 m = Identity();
  MODEL_ClipVertex tri[3] = {};
  tri[0].x = -1;
  tri[1].x = -2;
  tri[2].x = -1;
  tri[2].y = 1;
  MODEL_ClipVertex out[8];
  // Keeps points with x >= 0; the fourth component is the plane's offset.
  const VEC4 keepPositiveX{1, 0, 0, 0};
  EXPECT_EQ(MODEL_ClipPolygon(tri, 3, out, keepPositiveX, &m), 0u) << "wholly outside";
  // Now one corner is inside and two are outside. Both edges at the inside corner are cut, so the
  // result is again a triangle: that corner and two new points.
  tri[0].x = 1;
  tri[0].colour = 0xFF0000FFu;
  tri[1].colour = 0xFF000000u;
  const uint32_t n = MODEL_ClipPolygon(tri, 3, out, keepPositiveX, &m);
  EXPECT_EQ(n, 3u);
  for (uint32_t i = 0; i < n; ++i) EXPECT_GE(out[i].x, -1e-6f);
  // The edge runs from x = 1 to x = -2 and meets x = 0 after 1/3 of its length, so red is 255 *
  // 2/3 = 170, or 0xAA.
  EXPECT_EQ(out[1].colour, 0xFF0000AAu) << "a third of the way from 255 to 0: 170";
}

TEST(ModelTable, TheTwoHundredFiftySeventhLoadGetsNoSlot) {
  // The table is global, so it is emptied before the count and again afterwards for the tests that
  // follow.
  MODEL_Reset();
  for (int i = 0; i < MODEL_SLOTS; ++i) ASSERT_EQ(MODEL_NextSlot(), i);
  EXPECT_EQ(MODEL_NextSlot(), -1);
  MODEL_Reset();
}

}  // namespace

namespace {

// Three vertices of one strip at x = -1, 1, 1 (model matrix: stored value = world unit).
struct ClipFixture {
  alignas(16) uint8_t vertices[48] = {};
  alignas(16) uint32_t list[5];
  FRUSTUM frustum;
  MATRIX4 model{};
  ClipFixture() {
    const int16_t pos[3][3] = {{-1, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    for (int i = 0; i < 3; ++i) std::memcpy(vertices + 16 * i + 10, pos[i], 6);
    const uint32_t a = uint32_t(reinterpret_cast<uintptr_t>(vertices));
    // The address is split over two words: BASE takes bits 24 to 28, moved down to bits 16 to 20,
    // and VADDR takes the low 24 bits.
    list[0] = 0x10000000u | ((a >> 8) & 0x001F0000u);
    list[1] = 0x01000000u | (a & 0x00FFFFFFu);
    // One triangle strip of three vertices, followed by the return.
    list[2] = 0x04040003u;
    list[3] = 0x0B000000u;
    list[4] = 0;
    // With a zero normal and offset 1, each point is at distance 1 inside, so these planes cut
    // nothing until a test replaces some.
    for (VEC4& p : frustum.plane) p = VEC4{0, 0, 0, 1};
    // Unpacking divides a stored position by 32768; this scale multiplies it back, so a stored 1
    // is world unit 1.
    model.m[0] = model.m[5] = model.m[10] = 32768.0f;
    model.m[15] = 1.0f;
  }
};

TEST(ModelClipList, UnclippedStripsKeepTheOwnListClippedOnesAreCopiedAndFullListsFallBack) {
  alignas(16) static uint32_t big[4096];
  static ClipFixture f;  // in the console's memory: list addresses are 29 bits
  bool clipped = true;
  sceGuStart(GU_CALL, big, sizeof big);
  EXPECT_EQ(MODEL_ClipList(f.list, &f.frustum, &clipped, &f.model), f.list) << "nothing to clip";
  EXPECT_FALSE(clipped);

  // The plane is x + 0.5 >= 0: the vertex at x = -1 gives -0.5 and is outside, the two at x = 1
  // give 1.5 and are inside. Cutting off one corner leaves four vertices.
  f.frustum.plane[FRUSTUM_VIEW_LEFT] = VEC4{1, 0, 0, 0.5f};   // crossing the view side
  f.frustum.plane[FRUSTUM_WIDE_LEFT] = VEC4{1, 0, 0, 0.5f};   // and the wide guard band
  f.frustum.plane[FRUSTUM_GE_LEFT] = VEC4{1, 0, 0, 0.5f};     // cut at x = -0.5
  const uint32_t* out = MODEL_ClipList(f.list, &f.frustum, &clipped, &f.model);
  ASSERT_TRUE(clipped);
  ASSERT_NE(out, f.list);
  EXPECT_EQ(out[0], 0x120001FFu) << "clipped vertices are floats";
  EXPECT_EQ(out[3], 0x04050004u) << "the triangle became a fan of four";
  EXPECT_EQ(out[4], 0x12000136u) << "the world's vertex type is restored";
  // The clipped vertices sit in the display list itself, from its eighth word on. They keep the
  // 1/32768 scale, hence the multiplication in the check.
  const auto* v = reinterpret_cast<const MODEL_ClipVertex*>(out + 7);
  for (int i = 0; i < 4; ++i) EXPECT_GE(v[i].x * 32768.0f, -0.5f - 1e-3f) << i;
  sceGuFinish();

  // Only 96 bytes of list, too few for the clipped copy. The caller must then get its own list
  // back with the flag false.
  alignas(16) static uint32_t tiny[24];
  sceGuStart(GU_CALL, tiny, sizeof tiny);
  EXPECT_EQ(MODEL_ClipList(f.list, &f.frustum, &clipped, &f.model), f.list) << "no room: drawn unclipped";
  EXPECT_FALSE(clipped);
  sceGuFinish();

  // The plane is x - 5 >= 0, and the largest x is 1, so every vertex is outside.
  f.frustum.plane[FRUSTUM_VIEW_LEFT] = VEC4{1, 0, 0, -5.0f};  // wholly outside a side plane
  sceGuStart(GU_CALL, big, sizeof big);
  EXPECT_EQ(MODEL_ClipList(f.list, &f.frustum, &clipped, &f.model), f.list) << "nothing left to clip";
  sceGuFinish();
}

}  // namespace

namespace {

// A static mesh of two material groups, the first of blend kind 0 (opaque), the second of blend
// kind 2, each with one section of items whose lists are a bare return.
struct StaticFixture {
  // More than the shadow list limit of 32, so the shadow test can see items on both sides of it.
  static constexpr uint32_t kItems = 40;
  GDE_Model model{};
  GDE_StaticMesh mesh{};
  GDE_Material materials[2]{};
  GDE_StaticGroup groups[2]{};
  GDE_StaticSection sections[2]{};
  GDE_StaticItem items[2][kItems]{};
  alignas(16) uint32_t lists[2][kItems][2];
  int32_t slot = -1;
  // Builds the model and enters it in the global model table. The table then refers to a member of
  // this object, so the object must outlive its slot.
  StaticFixture() {
    model.version = 0x10011;
    model.meshType = MODEL_TAG_STATIC_MESH;
    model.materialCount = 2;
    model.materials = materials;
    model.typeData = &mesh;
    mesh.version = 4;
    mesh.scale = 1.0f / 32768.0f;
    mesh.groupCount = 2;
    mesh.groups = groups;
    for (uint32_t g = 0; g < 2; ++g) {
      materials[g].layerCount = 1;
      reinterpret_cast<uint8_t*>(&materials[g].layers[0])[53] = uint8_t(g ? 2 : 0);  // blend kind
      groups[g].material = uint16_t(g);
      groups[g].sectionCount = 1;
      groups[g].sections = &sections[g];
      // Group 0 answers to mask 0x1 and group 1 to mask 0x2, so a mask can select either alone.
      sections[g].groupBit = uint16_t(g);
      sections[g].itemCount = kItems;
      sections[g].items = items[g];
      for (uint32_t i = 0; i < kItems; ++i) {
        lists[g][i][0] = 0;
        lists[g][i][1] = 0x0B000000u;
        GDE_StaticItem& it = items[g][i];
        it.commandSize = 8;
        it.dataSize = 16;
        it.commandsInUse = lists[g][i];
        // The same centre that the shadow light is aimed at in WorldDrawTest, so no item is
        // dropped from the shadow for its position.
        it.sphere = VEC4{0, 0, -5, 0.5f};
      }
    }
    MODEL_Reset();
    slot = MODEL_NextSlot();
    MODEL_SetSlot(slot, &model);
  }
  // Empties the table before the model it points to goes away.
  ~StaticFixture() { MODEL_Reset(); }
  uint32_t Calls(uint32_t g, uint32_t i, const uint32_t* from, const uint32_t* to) const {
    const uint32_t low = uint32_t(reinterpret_cast<uintptr_t>(lists[g][i])) & 0x00FFFFFFu;
    uint32_t n = 0;
    for (const uint32_t* w = from; w < to; ++w) n += *w == (0x0A000000u | low);
    return n;
  }
  // A total over the group's items; use Calls where it matters which item was drawn.
  uint32_t GroupCalls(uint32_t g, const uint32_t* from, const uint32_t* to) const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < kItems; ++i) n += Calls(g, i, from, to);
    return n;
  }
};

// Matches the whole word, command and parameter together, so a state set to another value does not
// count.
bool Has(const uint32_t* from, const uint32_t* to, uint32_t word) { return std::find(from, to, word) != to; }

class WorldDrawTest : public ModelDrawTest {
 protected:
  void SetUp() override {
    // The base opens the display list. The frustum has to be set again for each test because
    // TearDown clears it.
    ModelDrawTest::SetUp();
    FRUSTUM_SetCurrent(TestFrustumEverything());
    const VEC3 above{0, 0, -5};
    SHADOW_SetupProjection(&above, 50.0f);  // every item's sphere in the shadow light's view
  }
  // One world serves the whole suite, so a test that changes a material must put it back before it
  // ends.
  static inline StaticFixture* world = nullptr;
  static void SetUpTestSuite() { world = new StaticFixture; }
  static void TearDownTestSuite() {
    delete world;
    world = nullptr;
  }
};

TEST_F(WorldDrawTest, EachPassDrawsItsBlendKindsWithItsVertexType) {
  const MATRIX4 m = Identity();
  struct Pass {
    // Opaque 1 expects group 0 (blend kind 0), opaque 0 expects group 1 (blend kind 2). Each pass
    // must also leave out the other's vertex type and items.
    uint8_t opaque;
    uint32_t vertexType, group;
  } passes[] = {{1, 0x12000136u, 0}, {0, 0x1200013Au, 1}};
  for (const Pass& p : passes) {
    const uint32_t* from = Cursor();
    MODEL_DrawWorld(&m, world->slot, 0xFFFFFFFFu, 0, 0, p.opaque, -1);
    const uint32_t* to = Cursor();
    const uint32_t* vt = std::find(from, to, p.vertexType);
    ASSERT_NE(vt, to) << int(p.opaque);
    EXPECT_EQ(vt[1], 0u) << "a NOP after the vertex type";
    EXPECT_FALSE(Has(from, to, p.opaque ? 0x1200013Au : 0x12000136u)) << int(p.opaque);
    EXPECT_EQ(world->GroupCalls(p.group, from, to), StaticFixture::kItems) << int(p.opaque);
    EXPECT_EQ(world->GroupCalls(1 - p.group, from, to), 0u) << int(p.opaque);
    for (uint32_t w : {0xDBFF0F06u /* alpha test greater 15 */, 0xC7000000u /* repeat */,
                       0x48418000u, 0x49418000u /* texture scale 16 */, 0xDF000032u /* source alpha blend */})
      EXPECT_TRUE(Has(from, to, w)) << std::hex << w;
  }
  const uint32_t* from = Cursor();
  MODEL_DrawWorld(&m, world->slot, 0x2u, 0, 0, 0, -1);
  EXPECT_EQ(world->GroupCalls(1, from, Cursor()), StaticFixture::kItems) << "group bit 1 in the mask";
  from = Cursor();
  // Mask 0x1 leaves group 0, which belongs to the opaque pass, so this pass has no items of group
  // 1 to draw.
  MODEL_DrawWorld(&m, world->slot, 0x1u, 0, 0, 0, -1);
  EXPECT_EQ(world->GroupCalls(1, from, Cursor()), 0u) << "group bit 1 not in the mask";
}

TEST_F(WorldDrawTest, SkyDrawsEveryGroupWithTheVertexTypeOfItsBlendKind) {
  const MATRIX4 m = Identity();
  const uint32_t* from = Cursor();
  MODEL_DrawSky(&m, world->slot, 0xFFFFFFFFu);
  const uint32_t* to = Cursor();
  // The sky's own type first, then per material pass the type its blend kind asks for.
  std::vector<uint32_t> types;
  // The high byte of a word is its command, and 0x12 sets the vertex type. Collecting them in
  // order checks the sequence as well as the values.
  for (const uint32_t* w = from; w < to; ++w)
    if ((*w >> 24) == 0x12) types.push_back(*w);
  EXPECT_EQ(types, (std::vector<uint32_t>{0x1200013Au, 0x12000136u, 0x1200013Au}));
  EXPECT_EQ(world->GroupCalls(0, from, to), StaticFixture::kItems);
  EXPECT_EQ(world->GroupCalls(1, from, to), StaticFixture::kItems);
  EXPECT_TRUE(Has(from, to, 0x23000001u)) << "depth test on";
  EXPECT_TRUE(Has(from, to, 0xDBFF0F06u));
  from = Cursor();
  MODEL_DrawSky(&m, -1, 0xFFFFFFFFu);
  EXPECT_FALSE(Has(from, Cursor(), 0x1200013Au)) << "no sky in slot -1";
}

TEST_F(WorldDrawTest, OnlyThirtyTwoListsReceiveTheShadow) {
  const MATRIX4 m = Identity();
  const uint32_t* from = Cursor();
  // The fifth argument turns shadow receiving on. A recorded list is called a second time for the
  // shadow, so of 40 items the first 32 appear twice and the last 8 once.
  MODEL_DrawWorld(&m, world->slot, 0xFFFFFFFFu, 0, 1, 1, -1);
  const uint32_t* to = Cursor();
  EXPECT_EQ(MODEL_ShadowListCount(), uint32_t(MODEL_SHADOW_LISTS));
  for (uint32_t i = 0; i < StaticFixture::kItems; ++i)
    EXPECT_EQ(world->Calls(0, i, from, to), i < MODEL_SHADOW_LISTS ? 2u : 1u) << "item " << i;
  // A material with a flag of bits 2 to 4 records nothing.
  world->materials[0].flags = 0x10;
  from = Cursor();
  MODEL_DrawWorld(&m, world->slot, 0xFFFFFFFFu, 0, 1, 1, -1);
  // The count is per call: the 32 lists recorded before are gone, although the group itself is
  // still drawn in full.
  EXPECT_EQ(MODEL_ShadowListCount(), 0u);
  EXPECT_EQ(world->GroupCalls(0, from, Cursor()), StaticFixture::kItems);
  world->materials[0].flags = 0;
}

}  // namespace
