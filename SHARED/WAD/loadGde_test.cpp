// test-labels: level faults
#include "SHARED/WAD/loadGde.h"

#include <functional>

#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/material.h"
#include "SHARED/WAD/level_test_support.h"
#include "SHARED/error_capture.h"
#include "tools/levelwriter/gdewriter.h"
#include "tools/gimwriter/gimwriter.h"

namespace {

using namespace leveltest;

// The archive holds a picture under this signature, so texture table entry 0 of the model is
// found.
constexpr uint32_t kTexture = 0x7E47;     // a texture asset of the archive
// In decimal this is 57005, the number the missing-texture report is compared with.
constexpr uint32_t kMissing = 0xDEAD;     // a texture that is not there

// Builds a small model of the given kind, with two textures and two materials shared by all kinds.
// The tests rely on its numbers: two materials make index 2 the first invalid one, and two boxes
// per tie row make 72 vertices. A change here shifts expected values in the tests below.
lvlw::GdeModel Model(uint32_t type) {
  lvlw::GdeModel m;
  m.meshType = type;
  m.textures = {kTexture, kMissing};
  lvlw::GdeMaterial a, b;
  a.layers.resize(1);
  // Frames are indices into the texture table. Listing them as {1, 0} puts the missing texture
  // first, so the slot test can tell a real lookup from slots that are merely filled in order.
  a.layers[0].frames = {1, 0};
  b.layers.resize(2);
  b.layers[0].frames = {0};
  b.layers[1].frames = {1};
  a.layers[0].uSpeed = 0.5f;  // both materials scroll
  b.layers[1].vSpeed = -0.25f;
  m.materials = {a, b};
  m.boundingSphere[3] = 2.0f;
  lvlw::GdeStrips box = lvlw::MakeBox(1, 2, 3);
  lvlw::GdePiece piece;
  piece.material = 1;
  piece.groupBit = 3;
  // Takes the first three vertices of the first two strips: k = 0 to 2 reads strip 0, k = 3 to 5
  // reads strip 1. That gives two separate triangles, as a draw record stores three full vertices
  // per triangle.
  for (int k = 0; k < 6; k++) piece.triangles.push_back(box.strips[k / 3][k % 3]);
  switch (type) {
    case lvlw::kMeshStatic: {
      lvlw::GdeGroup g;
      lvlw::GdeSection s;
      // The six sheets are moved 0, 10, up to 50 units along x. Lying apart, they make the
      // quadtree root get more than one child, which the static check expects.
      for (int i = 0; i < 6; i++) {
        lvlw::GdeItem it;
        it.geometry = lvlw::MakeSheet(4, 2, float(i));
        for (auto& strip : it.geometry.strips)
          for (auto& v : strip) v.x += 10.0f * float(i);
        s.items.push_back(it);
      }
      s.pieces = {piece};
      // Two equal sections let the tests look at the second one, which a loader that stops after
      // the first would leave unconverted. The broken-file cases also need a second section to
      // redirect.
      g.sections = {s, s};
      g.material = 1;
      m.groups = {g};
      break;
    }
    case lvlw::kMeshShrub:
      m.shrubMaterial = 1;
      m.shrubGeometry = box;
      break;
    case lvlw::kMeshTie: {
      // Each row gets two boxes of 36 vertices, so its second submesh starts at vertex 36 and its
      // vertex block ends at 72.
      for (int r = 0; r < 2; r++) {
        lvlw::GdeTieRow row;
        for (int k = 0; k < 2; k++) {
          lvlw::GdeSubmesh sub;
          sub.material = uint8_t(k);
          // Group bits 1 and 2 differ from the submesh's index.
          sub.groupBit = uint8_t(k + 1);
          sub.geometry = box;
          row.submeshes.push_back(sub);
        }
        row.pieces = {piece};
        row.debris = {{2, 0.5f}};
        m.rows.push_back(row);
      }
      break;
    }
    case lvlw::kMeshGrid: {
      // Exponents of 2 give level 0 four rows. Level 1 then has two, the count the reload test
      // looks for.
      lvlw::GdeGridPatch p;
      p.levels = 2;
      p.a = 2;
      p.b = 2;
      m.patches = {p};
      break;
    }
    // The deformable kind ends here: it adds nothing to the textures, materials and sphere set
    // above.
    default:
      break;
  }
  return m;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// write the test is marked as failed but still runs on with whatever bytes came out.
Bytes Write(const lvlw::GdeModel& m, lvlw::GdeLayout* layout = nullptr) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(lvlw::WriteGde(m, &out, &error, layout)) << error;
  return out;
}

// Puts a written model into an archive and offers helpers to look at the loaded bytes in place.
class GdeTest : public LevelTest {
 protected:
  // An archive with the model as "m.gde" and the one texture; gives the model's asset.
  WadAsset* Archive(const Bytes& gde) {
    // Nothing is stored under kMissing, so a first successful load brings one report about that
    // texture. Tests that count reports depend on this.
    UseArchive({lvlw::MakeAsset("m.gde", WAD_TYPE_MOBY_FORMS, gde), lvlw::MakeAsset("t.gim", WAD_TYPE_TEXTURES, gimw::GreyPicture(), kTexture)});
    return Find("m.gde", WAD_TYPE_MOBY_FORMS);
  }
  template <typename T>
  static T* At(WadAsset* a, uint32_t offset) {
    // The offset counts from the start of the asset's data, as the offsets in GdeLayout do. It is
    // not checked against the size.
    return reinterpret_cast<T*>(WAD_AssetData(a) + offset);
  }
  // Byte counts per memory category, taken just before a load so that a check can measure the
  // growth. It is static because the check lambdas capture nothing and so have no fixture object
  // to read it from.
  static inline uint32_t categories_[MEM_CATEGORY_COUNT];
  static bool InFile(WadAsset* a, const void* p) {
    // The end is exclusive: a pointer just past the last byte counts as outside.
    return Addr(p) >= Addr(WAD_AssetData(a)) && Addr(p) < Addr(WAD_AssetData(a)) + a->dataSize;
  }
};

// Loads one model of each kind through the same steps, then runs that kind's own check on the
// converted type data.
TEST_F(GdeTest, EveryKindLoadsConvertsAndPatches) {
  struct Case {
    uint32_t type;
    std::function<void(WadAsset*, GDE_Model*, const lvlw::GdeLayout&)> check;
  };
  const Case cases[] = {
      {lvlw::kMeshStatic,
       [](WadAsset* a, GDE_Model* m, const lvlw::GdeLayout& L) {
         GDE_StaticMesh* sm = static_cast<GDE_StaticMesh*>(m->typeData);
         ASSERT_EQ(sm->groupCount, 1u);
         // Looks at the second section on purpose, to see that conversion goes past the first.
         GDE_StaticSection& s = sm->groups[0].sections[1];
         ASSERT_EQ(s.itemCount, 6u);
         for (uint32_t i = 0; i < s.itemCount; i++) {
           GDE_StaticItem& it = s.items[i];
           // Without video memory both blocks stay where they are; each command block points at its data.
           EXPECT_EQ(it.commandsInUse, it.commands);
           EXPECT_EQ(it.dataInUse, it.data);
           EXPECT_TRUE(IsPair(it.commands));
           EXPECT_EQ(PairTarget(it.commands), Addr(it.data));
           EXPECT_TRUE(InFile(a, it.data));
         }
         // The file holds the index 1 here; after the load the field is a pointer to that
         // material.
         EXPECT_EQ(s.draws[0].material, &m->materials[1]);
         EXPECT_TRUE(InFile(a, s.draws[0].triangles));
         ASSERT_NE(sm->root, nullptr);
         EXPECT_TRUE(InFile(a, sm->root));
         int children = 0;
         for (GDE_QuadNode* c : sm->root->children) {
           // An empty quarter stays null. It must not turn into a pointer to the start of the
           // file, which is what adding the base to offset 0 would give.
           if (!c) continue;
           EXPECT_TRUE(InFile(a, c));
           children++;
         }
         EXPECT_GT(children, 1);
         // The growth must equal the file size exactly, so the file is counted once and under the
         // category of its kind: 2 for static, 5 for shrubs, 4 for ties.
         EXPECT_EQ(MEM_GetPool()->categoryBytes[2] - categories_[2], a->dataSize);
       }},
      {lvlw::kMeshShrub,
       [](WadAsset* a, GDE_Model* m, const lvlw::GdeLayout&) {
         GDE_ShrubData* sd = static_cast<GDE_ShrubData*>(m->typeData);
         EXPECT_EQ(sd->commandsInUse, sd->commands);
         EXPECT_EQ(sd->dataInUse, sd->data);
         EXPECT_EQ(PairTarget(sd->commands), Addr(sd->data));
         EXPECT_EQ(sd->vertexType, 0x13Au);
         EXPECT_EQ(MEM_GetPool()->categoryBytes[5] - categories_[5], a->dataSize);
       }},
      {lvlw::kMeshTie,
       [](WadAsset* a, GDE_Model* m, const lvlw::GdeLayout&) {
         GDE_TieData* td = static_cast<GDE_TieData*>(m->typeData);
         ASSERT_EQ(td->rowCount, 2u);
         EXPECT_EQ(m->self, m);
         // Row 1 rather than row 0, to see that each row in use is converted.
         GDE_TieRow& row = td->rows[1];
         EXPECT_EQ(row.verticesInUse, row.vertices);
         // The second submesh starts at vertex 36 (the first has 12 triangles).
         EXPECT_EQ(PairTarget(row.submeshes[1].commands), Addr(row.vertices) + 16 * 36);
         EXPECT_EQ(row.submeshes[1].commandsInUse, row.submeshes[1].commands);
         EXPECT_EQ(row.draws[0].material, &m->materials[1]);
         ASSERT_EQ(row.debrisCount, 1u);
         EXPECT_FLOAT_EQ(row.debris[0].radius, 0.5f);
         // The expected value is about 0.0091555, from a stored scale of about 300.
         EXPECT_NEAR(row.scale, 3.0f / 32767.0f * 100.0f, 1e-6f);  // stored scale x 1/32768
         // The model's radius of 2 appears as 200, since the sphere is kept at 100 times the
         // model's units.
         EXPECT_FLOAT_EQ(td->sphere.w, 200.0f);
         EXPECT_EQ(MEM_GetPool()->categoryBytes[4] - categories_[4], a->dataSize);
       }},
      {lvlw::kMeshDeformable,
       [](WadAsset* a, GDE_Model* m, const lvlw::GdeLayout&) {
         uint8_t* td = static_cast<uint8_t*>(m->typeData);
         // There is no struct for this header, so its pointer fields are read as 32-bit words by
         // offset. The words at 52 and 64 are not tested as pointers.
         for (uint32_t k : {40u, 44u, 48u, 56u, 60u, 68u}) {
           EXPECT_TRUE(InFile(a, reinterpret_cast<void*>(uintptr_t(Word(td, k))))) << k;
         }
       }},
      {lvlw::kMeshGrid,
       [](WadAsset* a, GDE_Model* m, const lvlw::GdeLayout&) {
         GDE_GridMesh* g = static_cast<GDE_GridMesh*>(m->typeData);
         ASSERT_EQ(g->patchCount, 1u);
         EXPECT_TRUE(InFile(a, g->patches[0].levelTable[0].vertices));
         // The file carries vertices for level 0 alone. The smaller levels are computed during the
         // load and need memory of their own.
         EXPECT_FALSE(InFile(a, g->patches[0].levelTable[1].vertices));  // built in the pool
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.type);
    // All three tables are emptied for each kind. Without this the expected model slot 0, texture
    // slot 1 and count of two scrolling materials would hold for the first kind only.
    MODEL_Reset();
    TEX_Reset();
    TEXANIM_Reset();
    Recorder::calls.clear();
    lvlw::GdeLayout L;
    WadAsset* a = Archive(Write(Model(c.type), &L));
    // Must come after the archive is built and before the load, so that the difference holds just
    // what the load itself adds.
    std::memcpy(categories_, MEM_GetPool()->categoryBytes, sizeof categories_);
    ErrCapture reports;
    ASSERT_EQ(LOADER_LoadGdeFile(a, 1), 0);
    // Both materials use the missing texture, yet there is one report, and the load still
    // succeeds.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.Text(0), "Unable to load texture file with Signature = 57005.");
    GDE_Model* m = MODEL_GetById(0);
    // The model table holds the file's own header, not a copy, so the asset's data has to stay in
    // place while the model is in use.
    ASSERT_EQ(m, reinterpret_cast<GDE_Model*>(WAD_AssetData(a)));
    EXPECT_EQ(a->convState, WAD_CONV_DONE);
    EXPECT_EQ(m->materials, At<GDE_Material>(a, L.materials));
    EXPECT_EQ(m->textures, At<GDE_TextureEntry>(a, L.textures));
    EXPECT_EQ(m->typeData, At<void>(a, L.typeData));
    // Layers take the slots of their textures: texture 0 was found (the first slot after the
    // built-in picture), texture 1 is missing (the built-in picture's slot).
    EXPECT_EQ(m->materials[0].layers[0].textureSlot[0], 0);
    EXPECT_EQ(m->materials[0].layers[0].textureSlot[1], 1);
    EXPECT_EQ(m->materials[1].layers[1].textureSlot[0], 0);
    EXPECT_EQ(TEXANIM_Count(), 2u);  // the scrolling materials
    // A failed ASSERT inside a check leaves that lambda only; the loop then goes on with the next
    // kind.
    c.check(a, m, L);
  }
}

// Tags each level 0 vertex with its own index and follows the tags through the two derived levels.
TEST_F(GdeTest, GridLevelsTakeEveryOtherVertexOfTheLevelBefore) {
  lvlw::GdeModel m = Model(lvlw::kMeshGrid);
  m.patches[0] = {3, 4, 4, {}};
  // With exponents of 4 there are 16 rows, and 34 columns because a row holds 17 pairs of
  // vertices: 2 x (16 + 1).
  const uint32_t rows0 = 16, cols0 = 34;
  m.patches[0].vertices.resize(rows0 * cols0 * 14);
  // The index goes into the first 4 of the 14 bytes. Vertices are copied to the smaller levels, so
  // the tag tells where each one came from.
  for (uint32_t i = 0; i < rows0 * cols0; i++) std::memcpy(&m.patches[0].vertices[i * 14], &i, 4);
  WadAsset* a = Archive(Write(m));
  ASSERT_EQ(LOADER_LoadGdeFile(a), 0);
  GDE_GridLevel* levels = static_cast<GDE_GridMesh*>(reinterpret_cast<GDE_Model*>(WAD_AssetData(a))->typeData)->patches[0].levelTable;
  // Rows halve at each level. Columns do not: the pairs go from 17 to 9 to 5, as the closing pair
  // of a row is kept, which gives 34, 18 and 10.
  struct Want {
    uint32_t rows, cols;
  } want[3] = {{16, 34}, {8, 18}, {4, 10}};
  for (uint32_t j = 0; j < 3; j++) {
    EXPECT_EQ(levels[j].rows, want[j].rows) << j;
    EXPECT_EQ(levels[j].columns, want[j].cols) << j;
  }
  // The index each vertex was taken from, through both levels.
  auto index = [](const GDE_GridLevel& l, uint32_t i) { return Word(l.vertices + i * 14); };
  for (uint32_t j = 1; j < 3; j++) {
    const GDE_GridLevel &l = levels[j], &p = levels[j - 1];
    for (uint32_t r = 0; r < l.rows; r++) {
      for (uint32_t k = 0; k < l.columns / 2; k++) {
        // The division gives two rows of the level before, for level 1 16 x 34 / 8 = 68. Pair k
        // starts at column 4k there, so every other pair is taken. With r = 1 and k = 2, target 22
        // comes from source 76.
        uint32_t s = r * (p.rows * p.columns / l.rows) + 4 * k, d = r * l.columns + 2 * k;
        ASSERT_EQ(index(l, d), index(p, s)) << j << " " << r << " " << k;
        // The second vertex of a pair comes from the next source row, one column on. For the last
        // pair of a level 1 row, k = 8, that is column 33, the last of the 34.
        ASSERT_EQ(index(l, d + 1), index(p, s + p.columns + 1)) << j << " " << r << " " << k;
      }
    }
  }
  // Index 9 is the second vertex of pair 4 in row 0, so its source in level 1 is 16 + 18 + 1 = 35.
  EXPECT_EQ(index(levels[2], 9), 135u);  // level 1 index 35, which is level 0 index 100 + 35
  // The two derived levels take 184 vertices, 2576 bytes. This is a lower bound because category 0
  // is not compared with an earlier count here.
  EXPECT_EQ(MEM_GetPool()->categoryBytes[0] >= (8 * 18 + 4 * 10) * 14u, true);
}

// Uses a tie because its scale is multiplied in place: a repeated conversion would change the
// bytes even if the pointers survived.
TEST_F(GdeTest, SecondLoadGivesTheFirstSlotWithoutWork) {
  WadAsset* a = Archive(Write(Model(lvlw::kMeshTie)));
  {
    // The inner scope ends this capture, which takes the missing-texture report of the first load,
    // before the second capture starts.
    ErrCapture reports;
    ASSERT_EQ(LOADER_LoadGdeFile(a), 0);
  }
  Bytes after(WAD_AssetData(a), WAD_AssetData(a) + a->dataSize);
  Recorder::calls.clear();
  ErrCapture reports;
  EXPECT_EQ(LOADER_LoadGdeFile(a), 0);
  EXPECT_EQ(MODEL_UsedSlots(), 1u);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(Recorder::calls.empty());
  EXPECT_EQ(std::memcmp(after.data(), WAD_AssetData(a), a->dataSize), 0);
}

// An archive that outlives the run (a global archive) keeps its models converted; in the next run
// they enter the new model table again without a second conversion.
TEST_F(GdeTest, ModelOfAnEarlierRunLoadsWithoutASecondConversion) {
  // These kinds differ in what a reload must keep or redo: ties have a scale that may be applied
  // once only, grids have levels that live in the pool.
  for (uint32_t type : {lvlw::kMeshStatic, lvlw::kMeshTie, lvlw::kMeshShrub, lvlw::kMeshGrid}) {
    SCOPED_TRACE(testing::Message() << std::hex << type);
    MODEL_Reset();
    WadAsset* a = Archive(Write(Model(type)));
    ErrCapture reports;
    ASSERT_EQ(LOADER_LoadGdeFile(a), 0);
    GDE_Model* m = reinterpret_cast<GDE_Model*>(WAD_AssetData(a));
    GDE_Material* materials = m->materials;
    void* typeData = m->typeData;
    // The next run: the archive's run state is reset, the model table is new.
    WAD_ResetRunState(LOADER_GetLevelWad());
    EXPECT_EQ(a->convState, WAD_CONV_DONE);
    MODEL_Reset();
    // Takes slot 0, so the model must come back in slot 1. A slot number remembered from the
    // earlier run would show up as a wrong result.
    MODEL_NextSlot();  // the new run loaded something else first
    ASSERT_EQ(LOADER_LoadGdeFile(a), 1);
    EXPECT_EQ(MODEL_GetById(1), m);
    // Adding the base a second time would move these pointers, so equal values show that the
    // conversion was skipped.
    EXPECT_EQ(m->materials, materials);
    EXPECT_EQ(m->typeData, typeData);
    if (type == lvlw::kMeshTie) {
      GDE_TieRow& row = static_cast<GDE_TieData*>(typeData)->rows[0];
      EXPECT_EQ(PairTarget(row.submeshes[1].commands), Addr(row.vertices) + 16 * 36);
      EXPECT_NEAR(row.scale, 3.0f / 32767.0f * 100.0f, 1e-6f);  // scaled once
    }
    if (type == lvlw::kMeshStatic) {
      GDE_StaticItem& it = static_cast<GDE_StaticMesh*>(typeData)->groups[0].sections[0].items[0];
      EXPECT_EQ(PairTarget(it.commands), Addr(it.data));
    }
    if (type == lvlw::kMeshGrid) {
      GDE_GridLevel& l = static_cast<GDE_GridMesh*>(typeData)->patches[0].levelTable[1];
      EXPECT_EQ(l.rows, 2u);  // built again in this run's pool
      EXPECT_NE(l.vertices, nullptr);
    }
  }
}

// An item with command size 0 is passed over in place, while its neighbours are converted as
// usual.
TEST_F(GdeTest, ItemWithoutACommandBlockIsLeftAlone) {
  lvlw::GdeLayout L;
  Bytes file = Write(Model(lvlw::kMeshStatic), &L);
  const uint32_t item = L.staticItems[0];
  // The size is a 16-bit field at +4, so clearing two bytes leaves the data size at +6 as it was.
  file[item + 4] = file[item + 5] = 0;  // command size 0
  WadAsset* a = Archive(file);
  // Both words are read before the load, while the field still holds a file offset that can be
  // used to find the block.
  const uint32_t commands = Word(WAD_AssetData(a), item + 8);
  const uint32_t first = Word(WAD_AssetData(a), commands);
  ASSERT_EQ(LOADER_LoadGdeFile(a), 0);
  EXPECT_EQ(Word(WAD_AssetData(a), item + 8), commands);  // still an offset
  EXPECT_EQ(Word(WAD_AssetData(a), item + 12), 0u);
  EXPECT_EQ(Word(WAD_AssetData(a), commands), first);    // no command pair
  // The next item was converted, so its field now holds an address. Taking off the address of the
  // data turns it back into an offset from the asset's start.
  EXPECT_TRUE(IsPair(WAD_AssetData(a) + Word(WAD_AssetData(a), L.staticItems[1] + 8) - Addr(WAD_AssetData(a))));
}

// Broken files: refused with one report before anything changes; no model slot is taken, and the
// asset is not tried again.
TEST_F(GdeTest, BrokenFilesAreRefusedWhole) {
  using Damage = std::function<void(Bytes&, const lvlw::GdeLayout&)>;
  // Overwrites one 32-bit word at a byte offset. It copies bytes because the offset need not be
  // aligned, and the caller must keep it inside the file.
  auto put = [](Bytes& b, uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  struct Case {
    const char* what;
    uint32_t type;
    Damage damage;
    const char* message;  // the report, up to its end or the first varying part
  };
  const Case cases[] = {
      {"GDE version", lvlw::kMeshTie, [&](Bytes& b, auto&) { put(b, 0, 0x10010); },
       "Game expects GDE file version 0x00010011, but GDE file \"m.gde\" is actually version 0x00010010."},
      {"unknown mesh type", lvlw::kMeshTie, [&](Bytes& b, auto&) { put(b, 4, 0x10000005); },
       "Unsupported mesh type 0x10000005 for GDE file \"m.gde\"."},
      {"skinned kind", lvlw::kMeshTie, [&](Bytes& b, auto&) { put(b, 4, 0x10000001); },
       "Unsupported mesh type 0x10000001 for GDE file \"m.gde\"."},
      {"static mesh version", lvlw::kMeshStatic, [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData, 3); },
       "Game expects STATICMESH version 0x00000004, but STATICMESH  \"m.gde\" is actually version 0x00000003."},
      {"shrub version", lvlw::kMeshShrub, [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData, 1); },
       "Game expects SHRUB version 0x00000002, but SHRUB \"m.gde\" is actually version 0x00000001."},
      {"tie version", lvlw::kMeshTie, [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData, 6); },
       "Game expects TIE version 0x00000005, but TIE  \"m.gde\" is actually version 0x00000006."},
      {"deformable version", lvlw::kMeshDeformable, [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData, 3); },
       "Game expects DEFORMABLE MESH version 0x00000002, but DEFORMABLE MESH \"m.gde\" is actually version 0x00000003."},
      {"file shorter than its header", lvlw::kMeshTie, [&](Bytes& b, auto&) { b.resize(40); },
       "GDE file \"m.gde\" is 40 bytes long, shorter than its header."},
      {"mesh header past the end", lvlw::kMeshTie, [&](Bytes& b, auto&) { put(b, 28, uint32_t(b.size())); },
       "GDE file \"m.gde\": its mesh header"},
      {"too many textures", lvlw::kMeshTie, [&](Bytes& b, auto&) { put(b, 16, 1025); },
       "GDE file \"m.gde\" has 1025 textures; at most 1024 are allowed."},
      {"texture table past the end", lvlw::kMeshTie, [&](Bytes& b, auto&) { put(b, 16, 1000); },
       "GDE file \"m.gde\": texture table"},
      {"materials past the end", lvlw::kMeshTie, [&](Bytes& b, auto&) { put(b, 8, 100000); },
       "GDE file \"m.gde\": materials"},
      {"three layers", lvlw::kMeshTie, [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.materials + 108, 3); },
       "GDE file \"m.gde\": the material at"},
      {"nine textures in a layer", lvlw::kMeshTie, [&](Bytes& b, const lvlw::GdeLayout& L) { b[L.materials + 112] = 9; },
       "GDE file \"m.gde\": the layer at"},
      {"layer names a texture past the table", lvlw::kMeshTie,
       [&](Bytes& b, const lvlw::GdeLayout& L) { b[L.materials + 116] = 2; }, "GDE file \"m.gde\": the record at"},
      {"draw record names a material past the table", lvlw::kMeshStatic,
       [&](Bytes& b, const lvlw::GdeLayout& L) {
         // Follows the file's offsets from the mesh header to the first group and on to its first
         // section. The word at +12 there leads to the draw records, whose material index is at
         // +20. With two materials, 2 is the first index past the table.
         uint32_t sec = Word(b.data(), Word(b.data(), L.typeData + 20) + 4);
         put(b, Word(b.data(), sec + 12) + 20, 2);
       },
       "GDE file \"m.gde\": the record at"},
      {"group names a material past the table", lvlw::kMeshStatic,
       [&](Bytes& b, const lvlw::GdeLayout& L) { b[Word(b.data(), L.typeData + 20)] = 5; }, "GDE file \"m.gde\": the record at"},
      {"sections shared by two groups", lvlw::kMeshStatic,
       [&](Bytes& b, const lvlw::GdeLayout& L) {
         // Group 0 names its own sections twice over: the second section is the first one again.
         uint32_t groups = Word(b.data(), L.typeData + 20), sec = Word(b.data(), groups + 4);
         // The second section starts 16 bytes after the first, and its items field is 4 bytes in.
         put(b, sec + 16 + 4, Word(b.data(), sec + 4));
       },
       "GDE file \"m.gde\": items at"},
      {"quadtree node that is its own child", lvlw::kMeshStatic,
       [&](Bytes& b, const lvlw::GdeLayout& L) {
         // The word at +28 is the first child. Pointing it at the root makes a loop, which a walk
         // without a test for repeated nodes would never leave.
         uint32_t root = Word(b.data(), L.typeData + 24);
         put(b, root + 28, root);
       },
       "GDE file \"m.gde\": quadtree node at"},
      {"item data past the end", lvlw::kMeshStatic,
       [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.staticItems[2] + 16, uint32_t(b.size()) - 8); },
       "GDE file \"m.gde\": item data"},
      {"item command block on the header", lvlw::kMeshStatic,
       [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.staticItems[2] + 8, 0); }, "GDE file \"m.gde\": item command pair at"},
      {"seven tie rows", lvlw::kMeshTie, [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData + 4, 7); },
       "GDE file \"m.gde\": the tie has 7 rows; its header holds 6."},
      {"tie vertex index past the vertices", lvlw::kMeshTie,
       [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.tieCommandBlocks[1], 72); }, "GDE file \"m.gde\": the record at"},
      {"tie strip one vertex past its row's vertex block", lvlw::kMeshTie,
       [&](Bytes& b, const lvlw::GdeLayout& L) {
         // The row's last submesh ends where the vertex block ends: its first strip one longer runs past.
         const uint32_t prim = L.tieCommandBlocks[1] + 8;
         // The low bits of this command word hold the strip's vertex count. One more makes the
         // submesh read 37 vertices from index 36, one past the row's 72.
         put(b, prim, Word(b.data(), prim) + 1);
       },
       "GDE file \"m.gde\": the submesh at"},
      {"tie vertices on the header", lvlw::kMeshTie,
       [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData + 8 + 16, 0); }, "GDE file \"m.gde\": tie vertices (offset 0x0,"},
      {"tie draw record triangles on the header", lvlw::kMeshTie,
       [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, Word(b.data(), L.typeData + 8 + 36) + 28, 16); },
       "GDE file \"m.gde\": draw record triangles (offset 0x10,"},
      {"static draw record centroids on the header", lvlw::kMeshStatic,
       [&](Bytes& b, const lvlw::GdeLayout& L) {
         uint32_t sec = Word(b.data(), Word(b.data(), L.typeData + 20) + 4);
         // The file header takes the first 64 bytes, so offset 32 lies inside the file but on top
         // of the header. A test against the file's end alone would let it through.
         put(b, Word(b.data(), sec + 12) + 24, 32);
       },
       "GDE file \"m.gde\": draw record centroids (offset 0x20,"},
      {"item data on the header", lvlw::kMeshStatic,
       [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.staticItems[2] + 16, 8); }, "GDE file \"m.gde\": item data (offset 0x8,"},
      {"materials on the header", lvlw::kMeshTie, [&](Bytes& b, auto&) { put(b, 12, 16); }, "GDE file \"m.gde\": materials at 0x10"},
      {"tie submeshes past the end", lvlw::kMeshTie,
       [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData + 8 + 24, 1u << 20); }, "GDE file \"m.gde\": tie submeshes"},
      {"tie vertices past the end", lvlw::kMeshTie,
       [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData + 8 + 12, uint32_t(b.size())); }, "GDE file \"m.gde\": tie vertices"},
      {"tie submesh material past the table", lvlw::kMeshTie,
       [&](Bytes& b, const lvlw::GdeLayout& L) { b[Word(b.data(), L.typeData + 8 + 28) + 2] = 2; }, "GDE file \"m.gde\": the record at"},
      {"two submeshes share a command block", lvlw::kMeshTie,
       [&](Bytes& b, const lvlw::GdeLayout& L) {
         // Reads the submesh table of row 0 and gives its second entry the command offset of the
         // first. Each submesh writes a command pair into its block, so two of them cannot share
         // one.
         uint32_t subs = Word(b.data(), L.typeData + 8 + 28);
         put(b, subs + 16 + 8, Word(b.data(), subs + 8));
       },
       "GDE file \"m.gde\": submesh command pair at"},
      {"debris past the end", lvlw::kMeshTie, [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData + 8 + 40, 1u << 20); },
       "GDE file \"m.gde\": debris pieces"},
      {"shrub material past the table", lvlw::kMeshShrub, [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData + 16, 2); },
       "GDE file \"m.gde\": the record at"},
      {"shrub command block too small", lvlw::kMeshShrub, [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData + 36, 4); },
       "GDE file \"m.gde\": the shrub has a command block of 4 bytes."},
      {"shrub data past the end", lvlw::kMeshShrub, [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData + 48, 1u << 24); },
       "GDE file \"m.gde\": shrub data"},
      {"deformable block past the end", lvlw::kMeshDeformable,
       [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData + 60, uint32_t(b.size()) + 4); },
       "GDE file \"m.gde\": deformable mesh block"},
      {"grid exponent below the levels", lvlw::kMeshGrid, [&](Bytes& b, const lvlw::GdeLayout& L) { b[L.gridPatches[0]] = 4; },
       "GDE file \"m.gde\": grid patch at"},
      {"grid patch without levels", lvlw::kMeshGrid, [&](Bytes& b, const lvlw::GdeLayout& L) { b[L.gridPatches[0]] = 0; },
       "GDE file \"m.gde\": grid patch at"},
      {"grid level 0 smaller than its exponents", lvlw::kMeshGrid,
       [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, Word(b.data(), L.gridPatches[0] + 24) + 4, 6); },
       "GDE file \"m.gde\": level 1 of the grid patch at"},
      {"grid vertices past the end", lvlw::kMeshGrid,
       [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, Word(b.data(), L.gridPatches[0] + 24), 1u << 20); },
       "GDE file \"m.gde\": grid vertices"},
      {"misaligned groups", lvlw::kMeshStatic, [&](Bytes& b, const lvlw::GdeLayout& L) { put(b, L.typeData + 20, Word(b.data(), L.typeData + 20) + 2); },
       "GDE file \"m.gde\": groups"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MODEL_Reset();
    lvlw::GdeLayout L;
    Bytes file = Write(Model(c.type), &L);
    // The damage is done after writing, so the offsets in the layout still match the file.
    c.damage(file, L);
    WadAsset* a = Archive(file);
    Bytes before(WAD_AssetData(a), WAD_AssetData(a) + a->dataSize);
    // The pool's cursor must not move, which shows that a refused file has allocated nothing.
    const uint8_t* cursor = MEM_GetPool()->cursor;
    ErrCapture reports;
    EXPECT_EQ(LOADER_LoadGdeFile(a), -1);
    // One report also means the textures were not reached: the missing one would have added a
    // second.
    ASSERT_EQ(reports.size(), 1u);
    // A match at position 0 means the report begins with the expected text; what follows it may
    // vary.
    EXPECT_EQ(reports.Text(0).rfind(c.message, 0), 0u) << reports.Text(0);
    EXPECT_EQ(reports.Severity(0), ERR_WARNING);
    EXPECT_EQ(MODEL_UsedSlots(), 0u);
    EXPECT_EQ(a->convState, WAD_CONV_FAILED);
    // Comparing all bytes shows that the checks ran before the first pointer was converted. A
    // half-converted file would differ here.
    EXPECT_EQ(std::memcmp(before.data(), WAD_AssetData(a), a->dataSize), 0);
    EXPECT_EQ(MEM_GetPool()->cursor, cursor);
    EXPECT_EQ(LOADER_LoadGdeFile(a), -1);  // not tried again, not reported again
    EXPECT_EQ(reports.size(), 1u);
  }
  // A null asset gives the same result as a refused file.
  EXPECT_EQ(LOADER_LoadGdeFile(nullptr), -1);
}

TEST_F(GdeTest, FullModelTableRefusesTheFile) {
  WadAsset* a = Archive(Write(Model(lvlw::kMeshShrub)));
  // Slots are handed out in rising order from 0, so this loop uses up the whole table.
  for (int i = 0; i < MODEL_SLOTS; i++) ASSERT_EQ(MODEL_NextSlot(), i);
  ErrCapture reports;
  EXPECT_EQ(LOADER_LoadGdeFile(a), -1);
  // This is the first report, so the full table is noticed before the missing texture is.
  EXPECT_EQ(reports.Text(0), "No model slot is left for GDE file \"m.gde\".");
  // The id one past the last slot gives null.
  EXPECT_EQ(MODEL_GetById(MODEL_SLOTS), nullptr);
}

// Runs last: video memory stays set up for the rest of the program.
TEST_F(GdeTest, TieCommandPlacePointsAtItsVertexAlsoAfterTheVramCopy) {
  lvlw::GdeModel m = Model(lvlw::kMeshTie);
  lvlw::GdeLayout L;
  // Starting at index 3 keeps the file valid: the submesh's 36 vertices then end at 38, well
  // inside the row's 72.
  Bytes file = Write(m, &L);
  // Submesh 0 of row 0 starts at vertex index 3.
  std::memcpy(file.data() + L.tieCommandBlocks[0], "\x03\0\0\0", 4);
  // The run without video memory has to come first, since the setup in the second run is not
  // undone.
  for (bool vram : {false, true}) {
    SCOPED_TRACE(vram ? "with video memory" : "without video memory");
    MODEL_Reset();
    if (vram) {
      PSP_InitGraphics(0x10000);
      PSP_SyncAndSendLast();
    }
    // Builds a new archive from the unconverted bytes, so the second pass does a full first load.
    WadAsset* a = Archive(file);
    ASSERT_EQ(LOADER_LoadGdeFile(a), 0);
    GDE_TieRow& row = static_cast<GDE_TieData*>(reinterpret_cast<GDE_Model*>(WAD_AssetData(a))->typeData)->rows[0];
    const uint32_t A = Addr(row.vertices);
    // The index word has been replaced by a command pair that points at 3 x 16 = 48 bytes into the
    // vertices.
    EXPECT_EQ(PairTarget(row.submeshes[0].commands), A + 48);
    EXPECT_TRUE(IsPair(row.submeshes[0].commands));
    if (vram) {
      EXPECT_TRUE(plat::IsConsoleMemory(Addr(row.verticesInUse), 16));
      EXPECT_LT(Addr(row.verticesInUse), plat::kVramBase + plat::kVramSize);
      EXPECT_NE(row.submeshes[0].commandsInUse, row.submeshes[0].commands);
      // The copied commands point at the copied vertices, while the file's own commands still
      // point at the file's vertices. Mixing the two would draw from the wrong block.
      EXPECT_EQ(PairTarget(row.submeshes[0].commandsInUse), Addr(row.verticesInUse) + 48);
      EXPECT_EQ(std::memcmp(row.verticesInUse, row.vertices, row.vertexSize), 0);
    } else {
      EXPECT_EQ(PairTarget(row.submeshes[0].commandsInUse), A + 48);
    }
  }
}

}  // namespace
