// test-labels: level faults
#include "SHARED/BOG/bog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ENGINE/moby.h"
#include "SHARED/error_capture.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/levelwriter/bogwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A level with something in every table.
lvlw::BogLevel FullLevel() {
  lvlw::BogLevel lv;
  // The top byte is left at zero so that the first test can see the loader force it: 0x00102030
  // must come out as 0xFF102030.
  lv.colour = 0x00102030;
  lv.pointLights.resize(2);
  lv.dirLights.resize(1);
  lvlw::BogShrubType st;
  st.modelSignature = 0x51;
  st.instances.resize(2);
  // Instance records grow with their light count, so these two differ in length and a test can't
  // reach the second by multiplying an index. It has to take the address from the layout's
  // shrubInstanceAt.
  st.instances[1].lights.resize(3);
  lv.shrubTypes.push_back(st);
  lvlw::BogTieType tt;
  tt.modelSignature = 0x71;
  tt.instances.resize(1);
  tt.instances[0].lights.resize(2);
  lv.tieTypes.push_back(tt);
  lvlw::BogMobyType a;
  a.nameSignature = 0xA;
  // Eight bytes of pvars hold exactly the two 4-byte links given further down, at offsets 0 and 4.
  a.pvarsSize = 8;
  a.defaultPvars = {1, 2, 3, 4, 5, 6, 7, 8};
  a.forms.resize(2);
  lvlw::BogMobyType b;
  b.nameSignature = 0xB;
  // This type declares no pvars and no defaults, so both its default block and the pvars of its
  // moby must stay null after loading.
  b.forms.resize(1);
  lv.mobyTypes = {a, b};
  lvlw::BogMoby m;
  m.type = 1;
  lv.mobys.push_back(m);  // written after the two of type 0
  m.type = 0;
  // Each entry gives the link's byte offset inside the pvars, the kind of thing linked to and its
  // index. The same moby object is reused for the next push, so the links are cleared there to
  // keep them on this one alone.
  m.links = {{0, lvlw::LinkKind::Moby, 0}, {4, lvlw::LinkKind::Trigger, 0}};
  lv.mobys.push_back(m);
  m.links.clear();
  lv.mobys.push_back(m);
  lv.curves.resize(2);
  // The points differ by 3 on each axis, which makes the one segment sqrt(9 + 9 + 9) = sqrt(27)
  // long. One value per point then gives the further block five floats.
  lv.curves[0].points = {{1, 2, 3, 1}, {4, 5, 6, 1}};
  lv.curves[0].values = {{7}, {8}};
  // Here the further block is given as raw bytes, not built from points and values, so the test
  // looks only at its first byte.
  lv.curves[1].extra = {9, 9, 9, 9};
  lv.triggers.resize(1);
  lv.table3.resize(1);
  lv.table3[0].target = {1, 2, 3, 4};
  lv.table1Count = 2;
  return lv;
}

// Each test runs with the user memory block attached as the pool and with the BOG globals cleared
// before and after. Those globals outlive a test, and a leftover BOG_Info would hide a load that
// built nothing.
class BogTest : public testing::Test {
 protected:
  void SetUp() override {
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
    BOG_Reset();
  }
  void TearDown() override { BOG_Reset(); }

  // The file in pool memory (the loader converts it in place).
  uint8_t* Place(const Bytes& file) {
    // The base is aligned to 64 so that an offset aligned within the file is still aligned once it
    // becomes a pointer. A loaded file holds pointers where its offsets were, so every load needs
    // a fresh copy from here.
    uint8_t* p = static_cast<uint8_t*>(MEM_AllocAligned(64, uint32_t(file.size()) + 64, 0, "test", __LINE__));
    std::memcpy(p, file.data(), file.size());
    return p;
  }
  Bytes Write(const lvlw::BogLevel& lv, lvlw::BogLayout* layout = nullptr) {
    Bytes out;
    std::string error;
    // EXPECT is used because a gtest ASSERT returns without a value and can't stand in a function
    // that returns Bytes. After a failed write the test goes on with whatever the writer left in
    // the buffer.
    EXPECT_TRUE(lvlw::WriteBog(lv, &out, &error, layout)) << error;
    return out;
  }
};

// The layout filled in by the writer says where each table and record went, so the loader's
// pointers are compared with an independent source, as base plus offset.
TEST_F(BogTest, EveryTableGetsItsCountPointerAndConversions) {
  lvlw::BogLayout L;
  Bytes file = Write(FullLevel(), &L);
  uint8_t* base = Place(file);
  // The capture has to exist before the load to collect what the load reports.
  ErrCapture reports;
  ASSERT_EQ(BOG_LoadFile(base, uint32_t(file.size()), 0, 0), 1);
  EXPECT_TRUE(reports.empty());
  ASSERT_NE(BOG_Info, nullptr);
  EXPECT_EQ(BOG_DataBase, base);
  const BogInfo& i = *BOG_Info;
  EXPECT_EQ(i.colour, 0xFF102030u);  // the top byte forced
  EXPECT_EQ(i.pointLights, base + L.pointLights);
  EXPECT_EQ(i.pointLightCount, 2u);
  EXPECT_EQ(i.dirLights, base + L.dirLights);
  EXPECT_EQ(i.shrubTypes, reinterpret_cast<ShrubType*>(base + L.shrubTypes));
  EXPECT_EQ(i.shrubInstances, reinterpret_cast<ShrubInstance*>(base + L.shrubInstances));
  EXPECT_EQ(i.shrubInstanceCount, 2u);
  EXPECT_EQ(i.tieTypes, reinterpret_cast<TieType*>(base + L.tieTypes));
  EXPECT_EQ(i.tieInstanceCount, 1u);
  EXPECT_EQ(i.mobyTypes, reinterpret_cast<MobyType*>(base + L.mobyTypes));
  EXPECT_EQ(i.mobyTypeCount, 2u);
  EXPECT_EQ(i.mobys, reinterpret_cast<Moby*>(base + L.mobys));
  EXPECT_EQ(i.mobyCount, 3u);
  EXPECT_EQ(i.table1, base + L.table1);
  EXPECT_EQ(i.table1Count, 2u);
  // The triggers of the level are stored as table 2, which has no name of its own in the header.
  EXPECT_EQ(i.table2, base + L.triggers);
  EXPECT_EQ(i.table3, reinterpret_cast<BogTable3Record*>(base + L.table3));
  EXPECT_EQ(i.curves, reinterpret_cast<BogCurve*>(base + L.curves));
  EXPECT_EQ(i.curveCount, 2u);
  // Records that point elsewhere now hold pointers.
  EXPECT_EQ(static_cast<void*>(i.shrubTypes[0].instances), base + L.shrubInstanceAt[0]);
  EXPECT_EQ(i.tieTypes[0].instances, reinterpret_cast<TieInstance*>(base + L.tieInstanceAt[0]));
  const MobyType& t0 = i.mobyTypes[0];
  EXPECT_EQ(t0.forms, reinterpret_cast<MobyForm*>(base + L.formsAt[0]));
  ASSERT_NE(t0.defaultPvars, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(t0.defaultPvars)[7], 8);
  // Placed mobys are grouped by type, so a type needs just its first moby and a count: records 0
  // and 1 belong to type 0, record 2 to type 1.
  EXPECT_EQ(t0.instances, &i.mobys[0]);
  EXPECT_EQ(t0.instanceCount, 2u);
  EXPECT_EQ(i.mobyTypes[1].instances, &i.mobys[2]);
  EXPECT_EQ(i.mobyTypes[1].defaultPvars, nullptr);  // no block: stays 0
  // The layout's moby arrays follow the order of the level's list, not of the file. Entry 1 is the
  // moby with the links, although it is written before entry 0.
  Moby* m1 = reinterpret_cast<Moby*>(base + L.mobyAt[1]);
  EXPECT_EQ(m1->type, &i.mobyTypes[0]);
  EXPECT_EQ(m1->pvars, base + L.pvarsAt[1]);
  // Links stay offsets; the moby engine resolves them.
  uint32_t link;
  std::memcpy(&link, static_cast<uint8_t*>(m1->pvars) + 4, 4);
  EXPECT_EQ(link, L.triggerAt[0]);
  EXPECT_EQ(i.mobys[2].pvars, nullptr);  // a type without pvars
  EXPECT_FLOAT_EQ(i.curves[0].points[1].y, 5.0f);
  // The writer's further block: segment lengths, the total, then each point's values.
  ASSERT_NE(i.curves[0].extra, nullptr);
  // With two points and one value each, the block reads sqrt(27), 0, sqrt(27), 7, 8. The total
  // sits at index 2, and the value of point 1 at 2 + 1 + 1 * 1 = 4, which is 8. Point 2 is past
  // the count and gives null.
  EXPECT_EQ(i.curves[0].valuesPerPoint, 1);
  EXPECT_FLOAT_EQ(BOG_CurveLengths(&i.curves[0])[0], std::sqrt(27.0f));
  EXPECT_FLOAT_EQ(BOG_CurveLengths(&i.curves[0])[1], 0.0f);
  EXPECT_FLOAT_EQ(BOG_CurveTotal(&i.curves[0]), std::sqrt(27.0f));
  EXPECT_FLOAT_EQ(*BOG_CurvePointValues(&i.curves[0], 1), 8.0f);
  EXPECT_EQ(BOG_CurvePointValues(&i.curves[0], 2), nullptr);
  ASSERT_NE(i.curves[1].extra, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(i.curves[1].extra)[0], 9);
  ASSERT_NE(i.table3[0].target, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(i.table3[0].target)[3], 4);
  // The record is taken from the pool under the BOG category. The test asks for at least its 112
  // bytes, as other allocations may share the category.
  EXPECT_EQ(MEM_GetPool()->categoryBytes[BOG_MEM_CATEGORY] >= sizeof(BogInfo), true);
}

// Tables that the loader leaves without a pointer (their counts are still copied).
TEST_F(BogTest, TablesThatAreNotBuilt) {
  // A case starts from an empty level, so a table exists only if the case adds it. An empty patch
  // is skipped.
  struct Case {
    const char* what;
    std::function<void(lvlw::BogLevel&)> level;
    std::function<void(uint8_t*)> patch;  // applied to the written file
    std::function<void(const BogInfo&)> expect;
  };
  const Case cases[] = {
      {"tie types without instances",
       [](lvlw::BogLevel& lv) { lv.tieTypes.resize(1); },
       nullptr,
       [](const BogInfo& i) {
         EXPECT_EQ(i.tieTypeCount, 1u);
         EXPECT_EQ(i.tieInstanceCount, 0u);
         EXPECT_NE(i.tieTypes, nullptr);
       }},
      {"tie instances without tie types",
       [](lvlw::BogLevel&) {},
       [](uint8_t* b) { uint32_t n = 5; std::memcpy(b + 0x60, &n, 4); },
       [](const BogInfo& i) {
         EXPECT_EQ(i.tieTypeCount, 0u);
         // The patch wrote 5 to the header's tieInstanceCount at 0x60, yet the record says 0:
         // without tie types the instance count is not taken over.
         EXPECT_EQ(i.tieInstanceCount, 0u);
         EXPECT_EQ(i.tieInstances, nullptr);
       }},
      {"moby types without placed mobys",
       [](lvlw::BogLevel& lv) {
         lv.mobyTypes.resize(2);
         lv.table1Count = 3;
       },
       nullptr,
       [](const BogInfo& i) {
         EXPECT_EQ(i.mobyTypeCount, 2u);
         EXPECT_EQ(i.table1Count, 3u);
         // A count of 2 goes with a null table here, so code that walks these tables must test the
         // pointer and not rely on the count.
         EXPECT_EQ(i.mobyTypes, nullptr);
         EXPECT_EQ(i.table1, nullptr);
         EXPECT_EQ(i.mobys, nullptr);
       }},
      {"table 3 without curves",
       [](lvlw::BogLevel& lv) { lv.table3.resize(2); },
       nullptr,
       [](const BogInfo& i) {
         EXPECT_EQ(i.table3Count, 2u);
         // Table 3 gets its pointer only along with the curves, though its count of 2 is still
         // reported.
         EXPECT_EQ(i.table3, nullptr);
         EXPECT_EQ(i.curves, nullptr);
       }},
      {"a moby of no type",
       [](lvlw::BogLevel& lv) {
         lv.mobyTypes.resize(1);
         lv.mobys.resize(1);
         lv.mobys[0].type = -1;
         lv.mobys[0].hasPvars = false;
       },
       nullptr,
       [](const BogInfo& i) {
         ASSERT_EQ(i.mobyCount, 1u);
         EXPECT_EQ(i.mobys[0].type, nullptr);  // not the start of the file
         EXPECT_EQ(i.mobys[0].pvars, nullptr);
       }},
      {"no lights, colour with alpha",
       [](lvlw::BogLevel& lv) { lv.colour = 0x80FFFFFF; lv.shrubTypes.resize(1); },
       nullptr,
       [](const BogInfo& i) {
         // The alpha of 0x80 is replaced, not kept or blended. The absent light tables must come
         // out null and not as a pointer into the file.
         EXPECT_EQ(i.colour, 0xFFFFFFFFu);
         EXPECT_EQ(i.pointLights, nullptr);
         EXPECT_EQ(i.dirLights, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a record built by the previous case could satisfy the null check below.
    BOG_Reset();
    lvlw::BogLevel lv;
    c.level(lv);
    Bytes file = Write(lv);
    uint8_t* base = Place(file);
    if (c.patch) c.patch(base);
    // A failed ASSERT leaves the whole test, so later cases don't run. The trace above names the
    // case that stopped it.
    ASSERT_EQ(BOG_LoadFile(base, uint32_t(file.size()), 0, 0), 1);
    ASSERT_NE(BOG_Info, nullptr);
    c.expect(*BOG_Info);
  }
}

TEST_F(BogTest, ShortFileBuildsNothingAndNogIsCheckedOnlyWhenAsked) {
  lvlw::BogLevel lv;
  lv.nogSignature = 0x1234;
  // A size word of 116 covers the header alone. Such a file loads with result 1 but leaves
  // BOG_Info null, so callers can't take success to mean that a record exists.
  lv.overrides.sizeWord = 116;
  Bytes file = Write(lv);
  ErrCapture reports;
  EXPECT_EQ(BOG_LoadFile(Place(file), uint32_t(file.size()), 0, 0), 1);
  EXPECT_EQ(BOG_Info, nullptr);
  EXPECT_TRUE(reports.empty());

  // Minus one lifts the override, and the writer stores the real size again.
  lv.overrides.sizeWord = -1;
  lv.mobyTypes.resize(1);
  file = Write(lv);
  EXPECT_EQ(BOG_LoadFile(Place(file), uint32_t(file.size()), 0x1234, 1), 1);
  EXPECT_TRUE(reports.empty());
  // A signature mismatch is only a warning: the result is still 1. The first load above passed a
  // different signature too, but with check at 0, and reported nothing.
  EXPECT_EQ(BOG_LoadFile(Place(file), uint32_t(file.size()), 0x9999, 1), 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Text(0), "Signature of NOG file does not match BOG file.");
  EXPECT_EQ(reports.Severity(0), ERR_WARNING);
}

// Broken files are refused with a report, and nothing in them changes.
TEST_F(BogTest, BrokenFilesAreRefusedWhole) {
  struct Case {
    const char* what;
    std::function<void(uint8_t* base, const lvlw::BogLayout& L)> damage;
    const char* message;  // start of the report
    uint32_t available = 0;  // 0: the file's size
  };
  // Copying the bytes lets a case write a word at any offset, aligned or not.
  auto put = [](uint8_t* b, uint32_t at, uint32_t v) { std::memcpy(b + at, &v, 4); };
  // Each case spoils one thing in a full level, often by a narrow margin. Type records are 80
  // bytes, so mobyTypes + 40 falls inside the first and + 160 just past the second. Tie instances
  // at size - 52 leave less than the 100-byte base, and a curve block at size - 8 has 8 bytes
  // where 20 are needed. Counts go one too far: 4 mobys where 3 exist, 3 shrub instances where 2
  // exist.
  const Case cases[] = {
      {"tag", [&](uint8_t* b, const lvlw::BogLayout&) { b[0] = 'X'; },
       "BOG file has incorrect tag.  The file is probably not a valid BOG file."},
      {"version", [&](uint8_t* b, const lvlw::BogLayout&) { put(b, 4, 57); },
       "Game expects BOG file version 58, but BOG file is actually version 57."},
      {"size word past the asset", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, 8, L.size + 4); },
       "BOG file claims"},
      {"too short for a header", [&](uint8_t*, const lvlw::BogLayout&) {}, "BOG file of 8 bytes is too short", 8},
      {"moby table past the end", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, 0x34, L.size - 64); },
       "BOG table \"mobys\""},
      {"moby count past the end", [&](uint8_t* b, const lvlw::BogLayout&) { put(b, 0x38, 0x01000000); },
       "BOG table \"mobys\""},
      {"misaligned type table", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, 0x2C, L.mobyTypes + 2); },
       "BOG table \"moby types\""},
      {"point lights past the end", [&](uint8_t* b, const lvlw::BogLayout&) { put(b, 0x18, 0x40000000); },
       "BOG table \"point lights\""},
      {"table overlaps the header", [&](uint8_t* b, const lvlw::BogLayout&) { put(b, 0x4C, 64); },
       "BOG table \"curves\""},
      {"forms inside the moby table", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.mobyTypes + 0x04, L.mobys); },
       "BOG tables"},
      {"moby names no type record", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.mobyAt[1] + 0x40, L.mobyTypes + 40); },
       "The moby at"},
      {"moby type past the type table", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.mobyAt[1] + 0x40, L.mobyTypes + 80 * 2); },
       "The moby at"},
      {"pvars past the end", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.mobyAt[1] + 0x54, L.size - 4); },
       "The pvars of the BOG record"},
      {"moby without the pvars its type declares", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.mobyAt[1] + 0x54, 0); },
       "The moby at"},
      {"pvars inside a table", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.mobyAt[1] + 0x54, L.mobys); },
       "The pvars of the BOG record"},
      {"type's instances run past the mobys", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.mobyTypes + 0x3C, 4); },
       "The moby type at"},
      {"type's first moby between records", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.mobyTypes + 0x0C, L.mobys + 64); },
       "The moby type at"},
      {"forms past the end", [&](uint8_t* b, const lvlw::BogLayout& L) { b[L.mobyTypes + 0x48] = 200; },
       "BOG table \"moby forms\""},
      {"forms without a table", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.mobyTypes + 0x04, 0); },
       "The moby type at"},
      {"default pvars past the end", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.mobyTypes + 0x08, L.size - 2); },
       "The default pvars of the BOG record"},
      {"shrub instance light count runs past", [&](uint8_t* b, const lvlw::BogLayout& L) { b[L.shrubInstanceAt[1] + 0x51] = 255; },
       "BOG table \"shrub\""},
      {"shrub type's first instance between records",
       [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.shrubTypes + 16, L.shrubInstanceAt[0] + 4); }, "The shrub type at"},
      {"shrub type names too many instances", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.shrubTypes + 20, 3); },
       "The shrub type at"},
      {"tie instances past the end", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, 0x5C, L.size - 52); },
       "BOG table \"tie\""},
      {"curve points past the end", [&](uint8_t* b, const lvlw::BogLayout& L) { b[L.curveAt[0] + 20] = 0xFF; b[L.curveAt[0] + 21] = 0xFF; },
       "The points of the BOG record"},
      {"curve's further block past the end", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.curveAt[0] + 8, L.size - 8); },
       "The further block of the BOG record"},
      {"empty table 3 whose offset lies past the end",
       [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, 0x48, 0); put(b, 0x44, L.size + 64); },
       "BOG table \"table 3\" (offset"},
      {"table 3 target past the end", [&](uint8_t* b, const lvlw::BogLayout& L) { put(b, L.table3 + 12, L.size + 16); },
       "The target of the BOG record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BOG_Reset();
    lvlw::BogLayout L;
    Bytes file = Write(FullLevel(), &L);
    uint8_t* base = Place(file);
    c.damage(base, L);
    // The snapshot is taken after the damage, so the comparison below shows only what the loader
    // changed.
    Bytes before(base, base + file.size());
    // The mark comes after the file's own allocation, which therefore doesn't count as memory kept
    // by the check.
    const MemMark mark = MEM_GetMark();
    ErrCapture reports;
    EXPECT_EQ(BOG_LoadFile(base, c.available ? c.available : uint32_t(file.size()), 0, 0), 0);
    // Exactly one report means that checking stops at the first fault. ASSERT guards the reads of
    // report 0 that follow.
    ASSERT_EQ(reports.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of a message may carry offsets that vary with the layout.
    EXPECT_EQ(reports.Text(0).rfind(c.message, 0), 0u) << reports.Text(0);
    EXPECT_EQ(reports.Severity(0), ERR_WARNING);
    EXPECT_EQ(BOG_Info, nullptr);
    EXPECT_EQ(std::memcmp(before.data(), base, file.size()), 0) << "the refused file changed";
    // The loader may borrow pool memory while checking, but a refusal must put the cursor back
    // where it was.
    EXPECT_EQ(MEM_GetPool()->cursor, mark.cursor) << "the check kept pool memory";
  }
}

}  // namespace
