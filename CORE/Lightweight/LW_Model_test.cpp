// test-labels: lightweight
// Lightweight models built from ties written by the level writer: submesh selection by group mask,
// forms, levels of detail, translucent pieces; the draw lists, instance blocks and instance pool;
// skinned command streams turned into runs of primitive commands.
#include "CORE/Lightweight/LW_Model.h"
#include "CORE/Lightweight/LW_Debris.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "ENGINE/anim_test_world.h"
#include "ENGINE/model.h"
#include "SHARED/WAD/level_test_support.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/mempool.h"
#include "platform/gu/gu.h"
#include "tools/levelwriter/gdewriter.h"
#include "tools/gimwriter/gimwriter.h"

namespace {

using namespace leveltest;

constexpr uint32_t kTexture = 0x7E47;

// Takes three vertices from each of the box's first two strips, so a piece holds six vertices,
// that is two separate triangles. The translucent test expects exactly that count in its primitive
// command.
lvlw::GdePiece Piece(float size, uint8_t group) {
  lvlw::GdePiece p;
  p.material = 1;
  p.groupBit = group;
  lvlw::GdeStrips box = lvlw::MakeBox(size, size * 0.5f, size * 0.25f);
  for (int k = 0; k < 6; ++k) p.triangles.push_back(box.strips[k / 3][k % 3]);
  return p;
}

// A tie of `rows` rows, each with five submeshes of group bits 0 to 4 (materials alternating),
// one translucent piece of group 3 and two forms (group bits 33 and 2).
lvlw::GdeModel Tie(int rows, float size) {
  // Submesh k carries group bit k, so a mask's bits map straight onto submesh indices: bits 2 to 4
  // mean submeshes 2 to 4.
  lvlw::GdeModel m;
  m.meshType = lvlw::kMeshTie;
  m.textures = {kTexture};
  lvlw::GdeMaterial mat;
  mat.layers.resize(1);
  mat.layers[0].frames = {0};
  m.materials = {mat, mat};
  m.boundingSphere[0] = 1.0f;  // stored x 100
  m.boundingSphere[3] = 2.5f;
  for (int r = 0; r < rows; ++r) {
    lvlw::GdeTieRow row;
    for (int k = 0; k < 5; ++k) {
      lvlw::GdeSubmesh sub;
      sub.material = uint8_t(k & 1);
      sub.groupBit = uint8_t(k);
      sub.geometry = lvlw::MakeBox(size / float(r + 1), size, size);
      row.submeshes.push_back(sub);
    }
    row.pieces = {Piece(size, 3)};
    // Group bit 33 is past the end of a 32-bit mask; the form test counts on it wrapping to 33 -
    // 32 = 1.
    row.debris = {{33, 0.75f}, {2, 0.5f}};
    m.rows.push_back(row);
  }
  return m;
}

class LightweightModel : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    LW_LevelReset();
  }
  // Loads a written model from a fresh archive.
  GDE_Model* Load(const lvlw::GdeModel& m, const char* name = "m.gde") {
    // Assets pile up in assets_, and the archive is rebuilt with the whole list at each call, so a
    // test can load several models in turn. A failed write or load is only recorded here and does
    // not end the test, which is why the callers assert on the returned pointer.
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(lvlw::WriteGde(m, &bytes, &error)) << error;
    assets_.push_back(lvlw::MakeAsset(name, WAD_TYPE_MOBY_FORMS, bytes));
    // True only on the first call, straight after its model was added: the second call already
    // finds three assets. The shared texture therefore enters the archive once.
    if (assets_.size() == 1) assets_.push_back(lvlw::MakeAsset("t.gim", WAD_TYPE_TEXTURES, gimw::GreyPicture(), kTexture));
    UseArchive(assets_);
    const int32_t slot = LOADER_LoadGdeFile(Find(name, WAD_TYPE_MOBY_FORMS));
    EXPECT_GE(slot, 0);
    return MODEL_GetById(uint32_t(slot));
  }
  static const GDE_TieData* Data(GDE_Model* g) { return static_cast<const GDE_TieData*>(g->typeData); }
  std::vector<wadw::Asset> assets_;
};

TEST_F(LightweightModel, TheMaskTakesTheRowsRunOrACopy) {
  GDE_Model* g = Load(Tie(2, 1.0f));
  ASSERT_NE(g, nullptr);
  const GDE_TieRow& row0 = Data(g)->rows[0];
  LW_Model m;
  // Bits 2 and 4 leave submesh 3 out, and a pointer with a count cannot skip an element, so the
  // two chosen submeshes have to sit in an array of their own. Only the submesh records are
  // copied: the command list pointer stays the row's.
  LW_ModelCreate(&m, g, (1u << 2) | (1u << 4));
  ASSERT_EQ(m.lods[0].submeshCount, 2);
  EXPECT_TRUE(m.lods[0].submeshes < row0.submeshes || m.lods[0].submeshes >= row0.submeshes + 5) << "a copy";
  EXPECT_EQ(m.lods[0].submeshes[0].groupBit, 2);
  EXPECT_EQ(m.lods[0].submeshes[1].groupBit, 4);
  EXPECT_EQ(m.lods[0].submeshes[1].commandsInUse, row0.submeshes[4].commandsInUse);

  // Bits 2, 3 and 4 are neighbours, so the model can point into the row; bit 20 matches no submesh
  // and must not spoil the run.
  LW_ModelCreate(&m, g, (1u << 2) | (1u << 3) | (1u << 4) | (1u << 20));
  EXPECT_EQ(m.lods[0].submeshes, &row0.submeshes[2]) << "the row's own run 2..4";
  EXPECT_EQ(m.lods[0].submeshCount, 3);
  EXPECT_EQ(m.lods[0].translucentCount, 1) << "the piece of group 3";
  EXPECT_EQ(m.kind, uint32_t(LW_KIND_TIE));
  EXPECT_FLOAT_EQ(m.sphere.x, 1.0f);
  EXPECT_FLOAT_EQ(m.sphere.w, 2.5f);

  LW_ModelCreate(&m, g, 1u << 7);
  EXPECT_EQ(m.lods[0].submeshCount, 0);
  EXPECT_EQ(m.lods[0].translucentCount, 0);
  uint32_t block[16] = {};
  LW_QueueModel(0, block, 1, &m, 0, 0);
  EXPECT_EQ(LW_ListCount(0) + LW_ListCount(1), 0u) << "nothing in the mask queues nothing";
}

TEST_F(LightweightModel, FormsAndLevelsOfDetail) {
  GDE_Model* two = Load(Tie(2, 1.0f), "two.gde");
  GDE_Model* one = Load(Tie(1, 1.0f), "one.gde");
  ASSERT_TRUE(two && one);
  const GDE_TieData* d = Data(two);
  LW_Model m;
  LW_ModelFromForm(&m, two, &d->rows[0].debris[0]);  // group bit 33: bit 1
  ASSERT_EQ(m.lods[0].submeshCount, 1);
  EXPECT_EQ(m.lods[0].submeshes[0].groupBit, 1);
  EXPECT_FLOAT_EQ(m.sphere.w, 0.75f);
  EXPECT_EQ(m.sphere.x, 0.0f);
  EXPECT_EQ(m.sphere.y, 0.0f);
  EXPECT_EQ(m.sphere.z, 0.0f);

  LW_ModelCreate(&m, two, 0xFFFF);
  EXPECT_FLOAT_EQ(m.scale[0], d->rows[0].scale * 327.68f);
  EXPECT_FLOAT_EQ(m.scale[1], d->rows[1].scale * 327.68f);
  EXPECT_EQ(m.lods[1].submeshes, d->rows[1].submeshes);
  LW_ModelCreate(&m, one, 0xFFFF);
  EXPECT_EQ(m.lods[1].submeshes, Data(one)->rows[0].submeshes) << "a single row serves both";
  EXPECT_EQ(m.scale[1], m.scale[0]);

  // Debris descriptions: a form by index, the whole model for -1, nothing for a form not there.
  LW_DebrisDesc desc{};
  const VEC3 offset{0, 1, 0}, centre{0, 0, 0};
  LW_DebrisInitModel(&desc, nullptr, two, 1, &offset, &centre, 0.5f);
  ASSERT_EQ(desc.model.lods[0].submeshCount, 1);
  EXPECT_EQ(desc.model.lods[0].submeshes[0].groupBit, 2);
  LW_DebrisInitModel(&desc, nullptr, two, -1, &offset, &centre, 0.5f);
  EXPECT_EQ(desc.model.lods[0].submeshCount, 5);
  // The forms are numbered 0 and 1, so 2 is just past the end. The call before left five submeshes
  // in this same desc, so zeros here also prove that stale contents are cleared.
  LW_DebrisInitModel(&desc, nullptr, two, 2, &offset, &centre, 0.5f);
  EXPECT_EQ(desc.model.lods[0].submeshCount + desc.model.lods[1].submeshCount, 0) << "only two forms";
  EXPECT_EQ(desc.model.lods[0].translucentCount, 0);
}

// Each model's pieces are converted with its own scale: the second model's positions come back
// after a first model of another scale was converted.
TEST_F(LightweightModel, TranslucentPiecesUseTheirOwnModelsScale) {
  GDE_Model* small = Load(Tie(1, 1.0f), "small.gde");
  GDE_Model* large = Load(Tie(1, 40.0f), "large.gde");
  ASSERT_TRUE(small && large);
  // With equal scales, a conversion that used the wrong model's scale would go unnoticed.
  ASSERT_NE(Data(small)->rows[0].scale, Data(large)->rows[0].scale);
  for (GDE_Model* g : {small, large}) {
    LW_Model m;
    LW_ModelCreate(&m, g, 0xFFFF);
    ASSERT_EQ(m.lods[0].translucentCount, 1);
    const GDE_TieSubmesh& e = m.lods[0].translucent[0];
    const GDE_DrawRecord& piece = Data(g)->rows[0].draws[0];
    EXPECT_EQ(e.groupBit, 3);
    EXPECT_EQ(e.material, 1);
    EXPECT_EQ(e.commandSize, 16u);
    EXPECT_EQ(e.commands, e.commandsInUse);
    const uint32_t* l = e.commandsInUse;
    ASSERT_TRUE(IsPair(l));
    EXPECT_EQ(l[2], 0x04030000u | 6u) << "triangles, three vertices each";
    EXPECT_EQ(l[3], 0x0B000000u);
    const auto* v = reinterpret_cast<const uint8_t*>(uintptr_t(PairTarget(l)));
    // A source vertex takes 24 bytes with float positions at offset 12; a converted one takes 16
    // with 16-bit positions at offset 10. The first nine bytes are the same in both.
    for (uint32_t i = 0; i < 6; ++i) {
      const uint8_t* src = piece.triangles + 24 * i;
      EXPECT_EQ(std::memcmp(v + 16 * i, src, 9), 0) << "texture, colour and normal kept";
      for (int k = 0; k < 3; ++k) {
        float f;
        int16_t s;
        std::memcpy(&f, src + 12 + 4 * k, 4);
        std::memcpy(&s, v + 16 * i + 10 + 2 * k, 2);
        // One step of the 16-bit value is worth scale / 327.67, so the tolerance allows about one
        // step of rounding plus 0.2 percent of the value.
        EXPECT_NEAR(float(s) * m.scale[0] / 327.66998f, f, std::fabs(f) * 0.002f + m.scale[0] / 327.0f) << i;
      }
    }
  }
}

TEST_F(LightweightModel, QueuingStopsAtTheListsEnd) {
  GDE_Material mats[2]{};
  mats[1].layerCount = 1;
  mats[1].layers[0].textureSlot[0] = 0x2AB;
  GDE_TieSubmesh subs[10]{};
  for (auto& s : subs) s.material = 1;
  uint32_t block[16] = {};
  LW_QueueSubmeshes(0, subs, 10, block, 4, 3, mats, 5);
  ASSERT_EQ(LW_ListCount(0), 10u);
  const LW_DrawEntry& e = LW_ListEntries(0)[7];
  // The key packs four fields: the entry's number from bit 0, the sixth argument from bit 13, the
  // last argument from bit 18 and the material's texture slot from bit 21. Here that gives
  // 0x55746007. Comparing keys as integers therefore orders by texture slot first.
  EXPECT_EQ(e.key, 7u | 3u << 13 | 5u << 18 | 0x2ABu << 21);
  EXPECT_EQ(e.firstBlock, block);
  EXPECT_EQ(e.blockCount, 4u);
  EXPECT_EQ(e.material, &mats[1]);
  for (int i = 0; i < 11; ++i) LW_QueueSubmeshes(0, subs, 10, block, 1, 0, mats, 0);
  ASSERT_EQ(LW_ListCount(0), 120u);
  LW_QueueSubmeshes(0, subs, 5, block, 1, 0, mats, 0);
  ASSERT_EQ(LW_ListCount(0), 125u);
  LW_QueueSubmeshes(0, subs, 10, block, 1, 0, mats, 0);
  EXPECT_EQ(LW_ListCount(0), 128u) << "three of ten fit";
  LW_QueueSubmeshes(0, subs, 10, block, 1, 0, mats, 0);
  EXPECT_EQ(LW_ListCount(0), 128u) << "none into a full list";
  EXPECT_EQ(LW_ListCount(1), 0u);
  LW_BeginFrame();
  EXPECT_EQ(LW_ListCount(0), 0u);
}

TEST_F(LightweightModel, InstanceBlockWords) {
  MATRIX3 r;
  for (int i = 0; i < 9; ++i) r.m[i] = float(i) - 3.5f;
  const VEC3 p{1.0f, -2.0f, 1000.0f};
  uint32_t b[16];
  // The last argument is split: its top byte 0x80 goes to the low bits of word 0 and the other 24
  // bits, 0x123456, to word 1.
  LW_BuildInstanceBlock(b, nullptr, &r, &p, 0x80123456u);
  EXPECT_EQ(b[0], 0x5D000080u);
  EXPECT_EQ(b[1], 0x5C123456u);
  EXPECT_EQ(b[2], 0x3A000000u);
  const float want[12] = {r.m[0], r.m[1], r.m[2], r.m[3], r.m[4], r.m[5], r.m[6], r.m[7], r.m[8], p.x, p.y, p.z};
  // A command word has 8 bits of opcode and 24 of argument, so a float loses its lowest mantissa
  // byte: 1.0 is 0x3F800000 and becomes 0x3B3F8000. Three leading words, twelve values and the
  // return fill the sixteen words exactly.
  for (int i = 0; i < 12; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &want[i], 4);
    EXPECT_EQ(b[3 + i], 0x3B000000u | bits >> 8) << i;
  }
  EXPECT_EQ(b[15], 0x0B000000u);
}

TEST_F(LightweightModel, TheInstancePoolAlternatesHalvesAndTakesFromBothEnds) {
  // The pool keeps the larger request, 3, not the sum. A block is 64 bytes, so a half spans 192:
  // front blocks start at 0 and 64 and the back one at 128.
  LW_ReserveInstances(3);
  LW_ReserveInstances(2);  // the largest request holds
  LW_AllocInstanceBlocks();
  LW_ReserveInstances(50);  // too late
  const uint8_t* first = LW_CurrentHalf();
  ASSERT_NE(first, nullptr);
  uint32_t* a = LW_TakeFrontBlock();
  uint32_t* z = LW_TakeBackBlock();
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a), first);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(z), first + 128);
  EXPECT_NE(LW_TakeFrontBlock(), nullptr);
  EXPECT_TRUE(LW_InstancesUsedUp());
  EXPECT_EQ(LW_TakeFrontBlock(), nullptr);
  EXPECT_EQ(LW_TakeBackBlock(), nullptr);
  // A new frame switches halves and makes the blocks available again, so those written for one
  // frame stay untouched during the next.
  LW_BeginFrame();
  EXPECT_EQ(LW_CurrentHalf(), first + 192) << "the other half, behind the first";
  EXPECT_FALSE(LW_InstancesUsedUp());
  LW_BeginFrame();
  EXPECT_EQ(LW_CurrentHalf(), first);

  // Without a reservation nothing is taken from the pool, and later reservations are refused.
  LW_LevelReset();
  const uint8_t* before = MEM_GetMark().cursor;
  LW_AllocInstanceBlocks();
  EXPECT_EQ(MEM_GetMark().cursor, before);
  // The allocation step has already run for this level, even though it took nothing, so this
  // request comes too late and the pool's cursor must not move.
  LW_ReserveInstances(10);
  LW_AllocInstanceBlocks();
  EXPECT_EQ(MEM_GetMark().cursor, before);
  EXPECT_EQ(LW_CurrentHalf(), nullptr);
  EXPECT_EQ(LW_TakeFrontBlock(), nullptr);
}

// The example character's skin with its first stream rewritten: weights and a 0xFD offset between
// runs of primitives, a new vertex type before the last, then the end token.
TEST_F(LightweightModel, SkinnedStreamsBecomeRunsOfPrimitiveCommands) {
  animw::Character ch = animtest::ExampleCharacter();
  ch.scale = 2.5f;
  animw::SkinFile skin;
  std::string error;
  ASSERT_TRUE(animw::WriteSkin(ch, &skin, &error)) << error;
  const uint32_t weights = GU_WEIGHT_8BIT | GuWeights(3) | GU_VERTEX_16BIT;  // 10 bytes a vertex
  const uint32_t stream[] = {0x12000000u | weights, 0x04040003u, 0x04040004u, 0xFD000040u, 0x04040005u,
                             0x120007E0u, 0x04040003u, 0xFE000000u};
  ASSERT_GT(skin.commandList[0], 0u);
  ASSERT_LE(skin.commandList[0] + sizeof(stream), skin.vertices) << "room for the rewritten stream";
  std::memcpy(skin.bytes.data() + skin.commandList[0], stream, sizeof(stream));
  auto* file = static_cast<uint8_t*>(MEM_AllocAligned(64, uint32_t(skin.bytes.size()), 0, __FILE__, __LINE__));
  std::memcpy(file, skin.bytes.data(), skin.bytes.size());
  ASSERT_EQ(ConvertMeshOffsets(file, uint32_t(skin.bytes.size()), "skin"), 1);
  auto* gde = reinterpret_cast<GDE_Model*>(file);
  const auto* mesh = static_cast<const GDE_SkinMesh*>(gde->typeData);
  const uint32_t v = leveltest::Addr(mesh->drawVertices ? mesh->drawVertices : mesh->vertices);

  LW_Model m;
  LW_ModelCreate(&m, gde, 0xFFFF);
  EXPECT_EQ(m.kind, uint32_t(LW_KIND_SKINNED));
  EXPECT_EQ(m.skin, mesh);
  EXPECT_EQ(m.scale[0], 2.5f);
  EXPECT_EQ(m.scale[1], 2.5f);
  // A new run starts at the 0xFD offset and at the change of vertex type. Each run's list has two
  // address words, its primitives and a return: 5 + 4 + 4 = 13 words, or 52 bytes.
  EXPECT_EQ(m.measures[0].runCount, 3u);
  EXPECT_EQ(m.measures[0].referenceBytes, 8u) << "three u16 counts, rounded up to 4";
  EXPECT_EQ(m.measures[0].listBytes, 52u);
  const LW_StreamCalls& c = m.streams[0];
  // The offset 64 counts from the start of the vertex block, not from the 70 bytes the first seven
  // vertices used; the third run then begins 5 x 10 bytes later, at 114.
  const uint16_t counts[3] = {2, 1, 1};
  // Run 1 from the block's start; 3 + 4 vertices later the offset is set to 64; 5 vertices
  // later the vertex type grows to 28 bytes.
  const uint32_t starts[3] = {v, v + 64, v + 64 + 50};
  const uint32_t* list = nullptr;
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(c.primitiveCounts[r], counts[r]);
    EXPECT_EQ(c.calls[r] >> 24, 0x0Au);
    // The call word carries the low 24 bits of the list's address, and bits 16 to 19 of the base
    // word supply bits 24 to 27.
    list = reinterpret_cast<const uint32_t*>(uintptr_t(((c.base & 0x000F0000u) << 8) | (c.calls[r] & 0x00FFFFFFu)));
    ASSERT_TRUE(IsPair(list)) << r;
    EXPECT_EQ(PairTarget(list), starts[r]) << r;
    EXPECT_EQ(list[2 + counts[r]], 0x0B000000u);
  }
  EXPECT_EQ(list[2], 0x04040003u);
  for (int s = 1; s < 6; ++s) {
    if (!mesh->commandLists[s]) {
      EXPECT_EQ(m.measures[s].runCount, 0u) << "absent streams give zero records";
      EXPECT_EQ(m.streams[s].calls, nullptr);
    }
  }
}

TEST(LightweightVertexSize, FollowsTheEnginesRules) {
  struct Case { uint32_t vtype, size; };
  // Each field starts at a multiple of its own component size, which can leave gaps: in the first
  // case 4 + 2 + 3 = 9 bytes, then one of padding before the 6-byte position, 16 in all.
  const Case cases[] = {
      {0x13A, 16},                                    // u16 uv, 4444, s8 normal, s16 position
      {0x7E0, 28},                                    // f32 weight, f32 normal, f32 position
      {GU_WEIGHT_8BIT | GuWeights(3) | GU_VERTEX_16BIT, 10},  // 3 bytes, aligned to 2, 6
      {GU_WEIGHT_8BIT | GuWeights(1) | GU_VERTEX_8BIT, 4},
      {GU_WEIGHT_16BIT | GuWeights(2) | GU_COLOR_8888 | GU_VERTEX_32BITF, 20},
      {GU_TEXTURE_8BIT | GU_NORMAL_8BIT | GU_VERTEX_8BIT, 8},   // 2 + 3 + 3
      {GU_TEXTURE_8BIT | GU_COLOR_5650 | GU_VERTEX_16BIT, 10},  // 2, 2, 6
  };
  for (const Case& c : cases) EXPECT_EQ(LW_VertexSize(c.vtype), c.size) << std::hex << c.vtype;
}

}  // namespace
