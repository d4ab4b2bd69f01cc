// test-labels: level
// The level description: the JSON reader, the demo level built into a disc folder and loaded by the
// game from it, pvars written by field name, and descriptions that are refused.
#include "tools/levelwriter/leveldesc.h"

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "CORE/launch.h"
#include "ENGINE/UTIL/PSPGIM.h"
#include "ENGINE/moby.h"
#include "ENGINE/trigger.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/level_test_support.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/error_capture.h"
#include "platform/io/io.h"
#include "platform/umd/umd.h"
#include "tools/avwriter/avwriter.h"
#include "tools/colwriter/colwriter.h"
#include "tools/levelwriter/gdewriter.h"
#include "tools/levelwriter/json.h"
#include "tools/levelwriter/pvars.h"

namespace {

using namespace leveltest;
using lvlw::Json;

// Valid text is read back value by value first, then faulty texts must each fail with a message
// that begins with line:column, both counted from 1. The same Json and error string are reused
// throughout, so nothing is read from v once a parse has failed.
TEST(JsonReader, ValuesAndFaults) {
  Json v;
  std::string error;
  ASSERT_TRUE(Json::Parse(R"( {"a": [1, -2.5e2, true, false, null], "s": "x\"\\\/\n\u00e9\ud83d\ude00", "o": {}} )", &v, &error))
      << error;
  ASSERT_TRUE(v.IsObject());
  const Json& a = *v.Get("a");
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[1].number(), -250.0);
  EXPECT_TRUE(a[2].boolean());
  EXPECT_TRUE(a[4].IsNull());
  EXPECT_EQ(v.Get("s")->str(), "x\"\\/\n\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(v.Get("o")->size(), 0u);
  // A member that is absent gives a null pointer, which differs from a member that is present with
  // the value null.
  EXPECT_EQ(v.Get("missing"), nullptr);

  struct Bad {
    const char* text;
    const char* where;  // start of the message
  };
  // The column is where the reader stands when it notices the fault, not always where the fault
  // begins. In {"a": 1, "a": 2} the second key ends at column 12, so the duplicate is reported at
  // 13; after the bad escape in "\x" it is column 4, past the x. A misspelt word such as tru is
  // reported at its first letter.
  const Bad bad[] = {
      {"", "1:1"},
      {"{\"a\": 1,}", "1:9"},
      {"[1 2]", "1:4"},
      {"{\"a\": 1, \"a\": 2}", "1:13"},
      {"\"\\x\"", "1:4"},
      {"\"\\ud800\"", "1:8"},
      {"01", "1:2"},
      {"1.", "1:3"},
      {"{\"a\"\n: tru}", "2:3"},
      {"\"tab\tinside\"", "1:6"},
      {"[1] 2", "1:5"},
      {"1e999", "1:6"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(Json::Parse(b.text, &v, &error)) << b.text;
    // rfind with position 0 can only match at the very start, so this is a prefix test: the place
    // has to open the message.
    EXPECT_EQ(error.rfind(b.where, 0), 0u) << b.text << ": " << error;
  }
  // A thousand open brackets must come back as an ordinary refusal. The text of the depth message,
  // and the column where the limit is met, are checked with a file further down.
  std::string deep(1000, '[');
  EXPECT_FALSE(Json::Parse(deep, &v, &error));
}

// Fixture that stands in for the game's moby classes. A test builds a level, registers the classes
// with UseClasses before the level is initialised, and afterwards finds a placed moby's loaded
// data by its name in the description through Pvars.
class LevelFileTest : public LevelTest {
 protected:
  // Test classes for the demo level's types, with the declaration texts the level gives.
  void UseClasses(const lvlw::LevelBuild& level) {
    // Both vectors are emptied together because the entries of table_ point into classes_; old
    // entries must not outlive the classes they refer to.
    classes_.clear();
    table_.clear();
    // The texts fix the field offsets the tests read by hand. For LevelMusic they are songNumber
    // 0, trigger 4, continuePointMin 8, continuePointMax 12, levelNumber 16 and priority 20, and
    // the padding takes the block to 28 bytes. A null text stands for a type without a
    // declaration.
    static const struct {
      const char* name;
      const char* text;
    } kTypes[] = {
        {"BoltController", "u32 boltAmnt; u32 boltAmountReplay; u32 pad[ 2 ];"},
        {"ContinuePoint", "TriggerLink activateTrigger; u8 index;"},
        {"LevelMusic",
         "u32 songNumber; TriggerLink trigger; s32 continuePointMin; s32 continuePointMax; s32 levelNumber; u8 priority; u8 "
         "pad[ 7 ];"},
        {"Crate", "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen;"},
        {"DemoRobot", nullptr},
    };
    // The table below keeps addresses of elements of classes_, so the vector must not reallocate
    // while it fills. Five types fit in the eight reserved; a list of more than eight needs a
    // larger reserve, or the earlier entries would dangle.
    classes_.reserve(8);
    for (const auto& t : kTypes) {
      MobyClass c = {};
      c.name = t.name;
      c.init = [](Moby*) { return 1; };
      c.destroy = [](Moby*) {};
      c.pvarsText = t.text;
      // The size comes from parsing the declaration, not from a number kept beside it, so text and
      // size cannot drift apart. BoltController, for example, gives 4 + 4 + 2 * 4 = 16 bytes.
      lvlw::PvarsLayout layout;
      std::string error;
      EXPECT_TRUE(lvlw::ParsePvars(t.text ? t.text : "", &layout, &error)) << error;
      c.pvarsSize = layout.size;
      classes_.push_back(c);
      // Entries are keyed by the signature of the type's name, so a name here has to match the
      // type name in the description exactly.
      table_.push_back({wadw::NameSignature(t.name), &classes_.back()});
    }
    (void)level;
    MOBY_UseTable(table_.data(), uint32_t(table_.size()));
  }
  // Usable only once BOG_Info describes the loaded level. The index in mobyIndex counts mobys in
  // the order of the description, so it goes through MobyOrder before it can index the loaded
  // records. An unknown name throws from at().
  uint8_t* Pvars(const lvlw::LevelBuild& level, const char* name) {
    return static_cast<uint8_t*>(BOG_Info->mobys[MobyOrder(level, name)].pvars);
  }
  // The record of a placed moby in the archive (the writer puts each type's mobys together).
  static uint32_t MobyOrder(const lvlw::LevelBuild& level, const char* name) {
    // Walks the types in order and, within a type, the mobys in description order, counting until
    // the wanted one. With mobys of types 1, 0, 1 the archive order is moby 1, then 0, then 2, so
    // the moby at index 0 has record 1.
    uint32_t want = level.mobyIndex.at(name), order = 0;
    for (size_t t = 0; t < level.bog.mobyTypes.size(); t++) {
      for (size_t m = 0; m < level.bog.mobys.size(); m++) {
        if (level.bog.mobys[m].type != int32_t(t)) continue;
        if (m == want) return order;
        order++;
      }
    }
    // Reached only when the moby's type is not an index into mobyTypes; the result is then the
    // number of mobys that do have a listed type.
    return order;
  }
  std::vector<MobyClass> classes_;
  std::vector<MobyTableEntry> table_;
};

// Runs the whole path: description file to LevelBuild, LevelBuild to a temporary disc folder, and
// that folder back through the game's loader. The later checks read the game's globals, not the
// LevelBuild, which serves only to translate moby names into records.
TEST_F(LevelFileTest, SampleLevelBuildsIntoADiscTheGameLoads) {
  lvlw::LevelBuild level;
  std::string error, wad;
  ASSERT_TRUE(lvlw::BuildLevelFile(DPX_SOURCE_DIR "/tools/levelwriter/testdata/sample_level.json", &level, &error)) << error;
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/dpx_level_XXXXXX";
  std::string disc = mkdtemp(tmpl);
  ASSERT_TRUE(lvlw::WriteLevelDisc(level, disc, &wad, &error)) << error;
  EXPECT_EQ(wad, disc + "/PSP_GAME/USRDIR/ART/LEVELS/LEVEL06/DATA/LEVEL06.MB.WAD");

  // The game opens the archive by its own name, through the file layer.
  ASSERT_TRUE(plat::IoSetRoots(disc.c_str(), nullptr));
  plat::UmdReset();
  LAUNCH_SetBlock(nullptr);
  ASSERT_EQ(LOADER_LoadLevelWad(LOADER_LEVEL_WAD_PATH), 1);
  // The class table is put in place before LOADER_InitLevel, after which each moby of the level is
  // expected to carry the active flag.
  UseClasses(level);
  // Reports are collected from here on. They are looked at twice: after the level is initialised,
  // and again at the end, when the world and sky models have been loaded too.
  ErrCapture reports;
  COL_Reset();
  ASSERT_EQ(LOADER_COLInit(colw::kSurfaceAssetSignature), 1);  // at level boot, before the level loads
  ASSERT_EQ(LOADER_LoadCollisionMesh(LOADER_FindByIndex(WAD_TYPE_WORLD_COLLISION)), 1);
  ASSERT_NE(COL_GetWorldMesh(), nullptr);
  // A box has 6 faces of 2 triangles, which is 12. The ramp is a wedge with 3 four-sided faces and
  // 2 triangular ends, so 3 * 2 + 2 = 8. The whole mesh therefore has 32 triangles, and a change
  // to the collision shapes in the sample level has to change this sum.
  EXPECT_EQ(COL_GetWorldMesh()->triangleCount, 12 + 8 + 12);  // slab, ramp (two of its faces are triangles) and ledge
  ASSERT_EQ(LOADER_InitLevel(), 1);
  // Each report becomes a failure of its own and the test goes on, so a single run shows all of
  // them together with the counts below.
  for (size_t i = 0; i < reports.size(); i++) ADD_FAILURE() << reports.Text(i);
  const BogInfo& i = *BOG_Info;
  EXPECT_EQ(i.colour, 0xFF806040u);
  EXPECT_EQ(i.mobyTypeCount, 5u);
  EXPECT_EQ(i.mobyCount, 7u);
  EXPECT_EQ(i.tieInstanceCount, 3u);
  EXPECT_EQ(i.shrubInstanceCount, 3u);
  EXPECT_EQ(i.table2Count, 2u);  // the trigger volumes
  EXPECT_EQ(i.curveCount, 1u);
  EXPECT_EQ(i.pointLightCount, 1u);
  for (uint32_t k = 0; k < i.mobyCount; k++) EXPECT_TRUE(i.mobys[k].flags & MOBY_FLAG_ACTIVE) << k;
  EXPECT_NE(i.tieTypes[0].meshGameData, nullptr);
  EXPECT_NE(i.tieTypes[0].colMesh, nullptr);

  // pvars by field name; links are offsets of their targets in the BOG data.
  uint32_t word;
  // The value is copied out of a byte block, which avoids any demand on its alignment. boltAmnt is
  // the first field of BoltController, hence offset 0.
  std::memcpy(&word, Pvars(level, "bolts"), 4);
  EXPECT_EQ(word, 500u);
  std::memcpy(&word, Pvars(level, "start point"), 4);
  const uint8_t* trigger = static_cast<uint8_t*>(i.table2);
  // activateTrigger is the first field of ContinuePoint. After loading it still holds a distance
  // from BOG_DataBase and not an address, and here that distance leads to the first trigger
  // volume.
  EXPECT_EQ(word, uint32_t(trigger - BOG_DataBase));
  int32_t min;
  // continuePointMin lies after songNumber and trigger, 4 bytes each, so at 8. The byte read at 20
  // two lines on is priority, after three further words.
  std::memcpy(&min, Pvars(level, "music") + 8, 4);
  EXPECT_EQ(min, -1);  // from the type's defaults
  EXPECT_EQ(Pvars(level, "music")[20], 2);
  // The trigger volume: the unit box scaled by its half extents, and its inverse.
  const TriggerVolume* tv = reinterpret_cast<const TriggerVolume*>(trigger);
  // For a box that is not turned, the inverse scales by one over the half extent, so 4 becomes
  // 0.25. Its translation is minus the centre divided by the half extent: -0.5 in y means that the
  // centre lies half a half-height above the origin.
  EXPECT_FLOAT_EQ(tv->world.m[0], 4.0f);
  EXPECT_FLOAT_EQ(tv->toUnit.m[0], 0.25f);
  EXPECT_FLOAT_EQ(tv->toUnit.m[13], -0.5f);
  EXPECT_EQ(tv->name, wadw::NameSignature("start area"));

  // The world and sky meshes load as models.
  WadAsset* world = LOADER_FindByIndex(WAD_TYPE_WORLD_MESH);
  ASSERT_NE(world, nullptr);
  EXPECT_GE(LOADER_LoadGdeFile(world, 1), 0);
  EXPECT_GE(LOADER_LoadGdeFile(LOADER_FindByIndex(WAD_TYPE_SKY_MESHES), 1), 0);
  // The message is evaluated only when the check fails, so Text(0) is not asked for while the list
  // is empty.
  EXPECT_TRUE(reports.empty()) << reports.Text(0);
  // Loader and collision mesh are global to the process, so they are put back before the folder
  // they were loaded from is removed.
  LOADER_Reset();
  COL_Reset();
  EXPECT_EQ(system(("rm -rf '" + disc + "'").c_str()), 0);
}

// Descriptions with a fault are refused with a message that names the place.
TEST(LevelDescription, FaultsNameTheirPlace) {
  // PVARS is a placeholder and not JSON; the text can be parsed only after with() has filled it
  // in. The search is case-sensitive, so the lower-case "pvars" of the type's declaration, which
  // comes earlier, is not hit.
  const std::string base = R"({
    "textures": [{"name": "t"}],
    "models": {"box": {"kind": "tie", "materials": [{"layers": [{"textures": ["t"]}]}], "shape": {"box": [1, 1, 1]}}},
    "triggers": [{"name": "zone"}],
    "mobyTypes": [{"name": "Door", "pvars": "MobyLink other; TriggerLink area; u8 count; u8 pad[ 3 ];",
                   "forms": [{"name": "DoorForm", "model": "box"}]}],
    "mobys": [{"name": "d1", "type": "Door", "pvars": PVARS}]
  })";
  auto with = [&](const std::string& pvars) {
    std::string s = base;
    s.replace(s.find("PVARS"), 5, pvars);
    return s;
  };
  struct Case {
    const char* what;
    std::string text;
    const char* message;  // a part of the message
  };
  // The first case is the control: it uses a moby link, a trigger link and a plain number and must
  // build. The others each change one thing, so a refusal can be put down to that change. A null
  // message marks a case that has to succeed.
  const Case cases[] = {
      {"good", with(R"({"other": {"moby": "d1"}, "area": {"trigger": "zone"}, "count": 3})"), nullptr},
      {"unknown field", with(R"({"others": null})"), "mobys[0] \"d1\" pvars \"others\": is not a field of the declaration"},
      {"link of the wrong kind", with(R"({"area": {"moby": "d1"}})"), "pvars \"area\": must be null or {\"trigger\": ...}"},
      {"link to nothing", with(R"({"other": {"moby": "nobody"}})"), "there is no moby \"nobody\""},
      {"trigger that is not there", with(R"({"area": {"trigger": "elsewhere"}})"), "there is no trigger \"elsewhere\""},
      {"byte out of range", with(R"({"count": 256})"), "pvars \"count\": must be a whole number that fits its type"},
      {"list past its array", with(R"({"pad": [1, 2, 3, 4]})"), "must be a list of at most 3 elements"},
      {"wrong size", [&] {
         std::string s = with("{}");
         // A replacement of length 0 is an insertion, here just before "forms" in the Door type.
         // The declaration lays out 4 + 4 + 1 + 3 = 12 bytes, so a stated size of 16 contradicts
         // it.
         s.replace(s.find("\"forms\""), 0, "\"pvarsSize\": 16, ");
         return s;
       }(),
       "mobyTypes[0] \"Door\": the declaration lays out 12 bytes, not 16"},
      {"unknown texture", [&] {
         std::string s = with("{}");
         // The five characters ["t"] occur first in the material's layer. The list that defines
         // the textures holds an object and does not match, so only the reference is changed and
         // it now leads nowhere.
         s.replace(s.find("[\"t\"]"), 5, "[\"u\"]");
         return s;
       }(),
       "the texture \"u\" is not in \"textures\""},
      {"unknown model", [&] {
         std::string s = with("{}");
         // The 14 characters cover both key and value, so the form's reference is altered while
         // the model keeps its name "box".
         s.replace(s.find("\"model\": \"box\""), 14, "\"model\": \"cube\"");
         return s;
       }(),
       "the model \"cube\" is not in \"models\""},
      {"unknown member", [&] {
         std::string s = with("{}");
         // The misspelling is intended: an unknown member has to be refused by name, otherwise a
         // typing error would silently leave the default in force. The quotes in the search keep
         // "mobyTypes" from matching, so the insertion lands in the placed moby.
         s.replace(s.find("\"type\""), 0, "\"postion\": [0, 0, 0], ");
         return s;
       }(),
       "mobys[0]: unknown member \"postion\""},
      {"bad declaration", [&] {
         std::string s = with("{}");
         s.replace(s.find("u8 count;"), 9, "u9 count;");
         return s;
       }(),
       "mobyTypes[0] \"Door\": pvars: unknown type \"u9\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json root;
    std::string error;
    // The edited texts must still be valid JSON. Only then does a refusal below come from
    // BuildLevel and not from the reader.
    ASSERT_TRUE(Json::Parse(c.text, &root, &error)) << error;
    lvlw::LevelBuild level;
    bool ok = lvlw::BuildLevel(root, ".", &level, &error);
    if (!c.message) {
      EXPECT_TRUE(ok) << error;
      continue;
    }
    EXPECT_FALSE(ok);
    // The message is searched for the expected part and not compared whole, so a case may give
    // just the end of a long place.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// A breakable tie: rows of several submeshes, and as many mesh game data pieces as the model has
// debris pieces; a sound definition may carry a signature of its own.
TEST(LevelDescription, BreakableTieRowsAndPieceCounts) {
  // Both arguments are spliced in as raw JSON list contents, without their brackets. The model
  // always declares two debris entries, for groups 16 and 17, and the second leaves out its
  // radius, which must be accepted.
  auto level = [](const std::string& rows, const std::string& pieces) {
    return R"({"models": {"crate": {"kind": "tie", "rows": [)" + rows + R"(],
                                    "debris": [{"group": 16, "radius": 0.3}, {"group": 17}]}},
               "ties": [{"model": "crate", "meshGameData": {"pieces": [)" + pieces + R"(]},
                         "instances": [{"position": [0, 0, 0]}]}],
               "sounds": [{"name": "thud", "signature": "0x03EB6DAE", "vag": {"tone": 200, "seconds": 0.1}}]})";
  };
  // Groups 16 and 17 are the ones the debris list refers to, while 0 and 1 belong to the tie
  // itself. One row thus holds both the standing crate and its pieces.
  const std::string two = R"({"submeshes": [{"box": [1, 1, 1], "group": 0}, {"box": [1, 0.2, 1], "group": 1},
                                             {"box": [0.2, 0.2, 0.2], "group": 16}, {"box": [0.2, 0.2, 0.2], "group": 17}]})";
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  // Two rows with two pieces are right because pieces are counted against the debris list and not
  // against rows or submeshes. The cases with faulty rows pass two empty pieces, so the piece
  // count is correct and the refusal has to come from the row.
  const Case cases[] = {
      {"good", level(two + "," + two, R"({"offset": [0.3, 0.5, 0]}, {"offset": [-0.3, 0.5, 0]})"), nullptr},
      {"one piece short", level(two, R"({"offset": [0.3, 0.5, 0]})"),
       "ties[0]: the model \"crate\" has 2 debris pieces and its \"meshGameData\" 1"},
      {"no submeshes", level(R"({"submeshes": []})", "{}, {}"), "rows[0]: \"submeshes\" must be a list of shapes"},
      {"a submesh without a shape", level(R"({"submeshes": [{"group": 1}]})", "{}, {}"), "rows[0] submeshes[0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json root;
    std::string error;
    ASSERT_TRUE(Json::Parse(c.text, &root, &error)) << error;
    lvlw::LevelBuild level;
    const bool ok = lvlw::BuildLevel(root, ".", &level, &error);
    if (c.message) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    bool found = false;
    // Name and signature must match on the same asset. The comparison binds tighter than |=, so
    // found collects the result over all assets.
    for (const wadw::Asset& a : level.assets) found |= a.name == "thud" && a.signature == 0x03EB6DAEu;
    EXPECT_TRUE(found) << "the sound under its own signature";
  }
}

// Global sounds go into an archive of their own at GLOBAL/GLOBAL.WAD, not into the level's; the
// level's own sound list is written unresolved (bit 31 of its count clear) under its signature,
// its entries by number, "0x..." text or name; a text that is not a signature is refused.
TEST(LevelDescription, GlobalSoundsAndTheLevelSoundList) {
  auto level = [](const std::string& list) {
    return R"({"globalSounds": [{"name": "tick.vag", "vag": {"tone": 300, "seconds": 0.1}},
                                {"name": "tick", "signature": "0xBD506DCC", "sample": "tick.vag"}],
               "levelSounds": )" + list + "}";
  };
  Json root;
  std::string error;
  // One list mixes the three ways to name a sound, and the words checked below have to keep this
  // order.
  ASSERT_TRUE(Json::Parse(level(R"(["0xBD506DCC", 7, "tick"])"), &root, &error)) << error;
  lvlw::LevelBuild built;
  ASSERT_TRUE(lvlw::BuildLevel(root, ".", &built, &error)) << error;
  const wadw::Asset* list = nullptr;
  for (const wadw::Asset& a : built.assets) {
    // The pointer leads into built.assets, so it holds only as long as built is left alone; the
    // refused builds further down use a LevelBuild of their own for that reason too.
    EXPECT_NE(a.name, "tick") << "a global sound in the level's archive";
    if (a.signature == 0xAA32989Du) list = &a;
  }
  ASSERT_NE(list, nullptr);
  // Two header words and three entries of 4 bytes make 20 bytes. The size is asserted before the
  // copy, which reads exactly that many.
  ASSERT_EQ(list->data.size(), 20u);
  uint32_t words[5];
  std::memcpy(words, list->data.data(), sizeof words);
  EXPECT_EQ(words[0], 0xAABBCCDDu);
  EXPECT_EQ(words[1], 3u) << "unresolved";
  EXPECT_EQ(words[2], 0xBD506DCCu);
  EXPECT_EQ(words[3], 7u);
  EXPECT_EQ(words[4], wadw::NameSignature("tick"));
  ASSERT_EQ(built.discFiles.size(), 1u);
  EXPECT_EQ(built.discFiles[0].first, "disc0:/PSP_GAME/USRDIR/GLOBAL/GLOBAL.WAD");
  wadw::Image image;
  ASSERT_TRUE(wadw::UnpackFile(built.discFiles[0].second, &image));
  EXPECT_EQ(image.recordOffsets.size(), 2u) << "the sample and the definition";
  // In turn: a prefix without digits, a character that is not hexadecimal, nine digits where 32
  // bits hold eight, and an object in place of the list.
  for (const char* bad : {R"(["0x"])", R"(["0x12G4"])", R"(["0x123456789"])", R"({"a": 1})"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(Json::Parse(level(bad), &root, &error)) << error;
    lvlw::LevelBuild refused;
    EXPECT_FALSE(lvlw::BuildLevel(root, ".", &refused, &error));
    EXPECT_NE(error.find("levelSounds"), std::string::npos) << error;
  }
}

// Broken description files: each message names the file, the line and column, and for a value
// of the wrong kind also the member's place.
TEST(LevelDescription, BrokenFilesNameLineAndColumn) {
  // The line and column numbers of the cases are counted in this text, so a change in its spacing
  // or order means counting them again.
  const std::string good =
      "{\n"
      "  \"textures\": [{\"name\": \"t\"}],\n"
      "  \"triggers\": [{\"name\": \"zone\"}]\n"
      "}\n";
  auto edit = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    const char* what;
    std::string text;
    const char* place;    // line:column in the message
    const char* message;  // a part of the message
  };
  // The missing bracket shows up only on the next line: the array is still open, "triggers" is
  // read as its next element, and the colon after it at 3:13 cannot follow there. In the nesting
  // case the array starts at column 15, so column 215 is the 201st bracket.
  const Case cases[] = {
      {"a missing bracket", edit("\"t\"}],", "\"t\"},"), "3:13", "expected"},
      {"a bad escape", edit("\"zone\"", "\"zo\\qne\""), "3:30", "after backslash"},
      {"a duplicated member", edit("\"t\"}", "\"t\", \"name\": \"u\"}"), "2:36", "the member \"name\" appears twice"},
      {"a number where text is wanted", edit("\"zone\"", "12"), "3:25", "triggers[0]: \"name\" must be a string"},
      {"a very deep nesting", edit("[{\"name\": \"t\"}]", std::string(300, '[') + std::string(300, ']')), "2:215",
       "nested too deep"},
  };
  char tmpl[] = "/tmp/dpx_leveljson_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/level.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    { std::ofstream(path) << c.text; }
    // The stream that wrote the file was a temporary and is closed by now, so the text is complete
    // on disk before it is read back.
    lvlw::LevelBuild level;
    std::string error;
    EXPECT_FALSE(lvlw::BuildLevelFile(path, &level, &error));
    // A message for a file begins with its path, so the place is searched for behind it and not at
    // the start, unlike in the tests of the reader alone.
    EXPECT_EQ(error.rfind(path, 0), 0u) << error;
    EXPECT_NE(error.find(c.place), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  { std::ofstream(path) << good; }
  lvlw::LevelBuild level;
  std::string error;
  // The unedited text must build; this shows that the refusals above came from the edits and not
  // from the base text.
  EXPECT_TRUE(lvlw::BuildLevelFile(path, &level, &error)) << error;
  std::system(("rm -rf " + dir).c_str());
}

// Textures from pictures the GIM writer makes, under a name or a signature.
TEST(LevelDescription, PictureTexturesByNameOrSignature) {
  // A text that does not parse is recorded as a test failure here, while the return value speaks
  // only for BuildLevel. A false result can therefore be read as a refused description.
  auto build = [](const std::string& textures, lvlw::LevelBuild* level, std::string* error) {
    Json root;
    EXPECT_TRUE(Json::Parse(R"({"textures": )" + textures + "}", &root, error)) << *error;
    return lvlw::BuildLevel(root, ".", level, error);
  };
  lvlw::LevelBuild level;
  std::string error;
  // The entries cover the ways to identify a texture: a name, a signature, one known index and a
  // list of them. "blank" shows that a name alone is enough, and the list yields one texture per
  // index from a single picture.
  ASSERT_TRUE(build(R"([{"name": "ground", "picture": {"width": 64, "height": 32, "format": "clut8", "pattern": "noise"}},
                        {"signature": "0x00C0FFEE", "picture": {"format": "5551", "swizzled": true}},
                        {"name": "blank"},
                        {"known": 7, "picture": {"width": 32, "format": "4444"}},
                        {"known": [9, 130], "picture": {"width": 64, "format": "8888"}}])",
                    &level, &error))
      << error;
  struct Want { const char* name; uint32_t type, signature, width, height, format; };
  // The sizes not given in the description show the default of 16: no size gives 16 x 16, and a
  // width of 32 alone gives 32 x 16. A texture given by signature gets a name made from it, and
  // known indices are padded to three digits.
  const Want want[] = {{"ground", 8, wadw::NameSignature("ground"), 64, 32, 5},
                       {"texture 0x00C0FFEE", 8, 0xC0FFEE, 16, 16, 1},
                       {"known_007", 9, wadw::NameSignature("known_007"), 32, 16, 2},
                       {"known_009", 9, wadw::NameSignature("known_009"), 64, 16, 3},
                       {"known_130", 9, wadw::NameSignature("known_130"), 64, 16, 3}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    const wadw::Asset* a = nullptr;
    for (const wadw::Asset& x : level.assets)
      if (x.name == w.name) a = &x;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, w.type);
    // A signature of 0 in an asset means that none was given, and the one derived from its name
    // applies.
    EXPECT_EQ(a->signature ? a->signature : wadw::NameSignature(a->name), w.signature);
    // The picture is copied into 32-bit words so that the loader gets aligned data. Dividing by 4
    // and adding 1 leaves room for a partial last word: 10 bytes need 3 words, and a size that
    // divides evenly gets one spare.
    std::vector<uint32_t> words(a->data.size() / 4 + 1);
    std::memcpy(words.data(), a->data.data(), a->data.size());
    GIM_Picture p{};
    ASSERT_TRUE(sceGimPictureLoadFile(&p, words.data(), int32_t(a->data.size()), 0));
    EXPECT_EQ(p.image->width, w.width);
    EXPECT_EQ(p.image->height, w.height);
    EXPECT_EQ(p.image->format, w.format);
  }
  // Duplicates are found by what the entry stands for and not by how it is written: 7 and "0x7"
  // are the same signature, and index 3 clashes whether it stands alone or in a list. The message
  // names the later of the two entries.
  const struct { const char* textures; const char* message; } faults[] = {
      {R"([{"name": "a", "signature": 5}])", "textures[0]: needs either \"name\" or \"signature\""},
      {R"([{"file": "x.gim"}])", "textures[0]: needs either \"name\" or \"signature\""},
      {R"([{"signature": 7}, {"signature": "0x7"}])", "textures[1]: the signature 7 is given twice"},
      {R"([{"name": "a", "file": "a.gim", "picture": {}}])", "textures[0]: has both \"file\" and \"picture\""},
      {R"([{"name": "a", "picture": {"format": "clut2"}}])", "textures[0] picture: \"format\" must be 565, 5551"},
      {R"([{"name": "a", "picture": {"width": 20, "height": 12, "swizzled": true}}])",
       "textures[0] picture: a swizzled picture needs rows of a multiple of 16 bytes"},
      {R"([{"known": 3, "name": "a"}])", "textures[0]: \"known\" stands in place of \"name\" and \"signature\""},
      {R"([{"known": 202}])", "textures[0]"},
      {R"([{"known": 3}, {"known": 3}])", "textures[1]: the texture \"known_003\" is given twice"},
      {R"([{"known": 3}, {"known": [4, 3]}])", "textures[1]: the texture \"known_003\" is given twice"},
      {R"([{"known": []}])", "textures[0]: \"known\" lists no index"},
      {R"([{"known": [5, 202]}])", "textures[0]: \"known\" must be a whole number from 0 to 201"},
      {R"([{"known": [5, "x"]}])", "\"known\" must be a whole number"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.textures);
    lvlw::LevelBuild bad;
    EXPECT_FALSE(build(f.textures, &bad, &error));
    EXPECT_NE(error.find(f.message), std::string::npos) << error;
  }
}

// Translucent panes on a static mesh's entry: draw records of two triangles each, in the entry's
// section, their positions x 100 about the pane's place.
TEST(LevelDescription, StaticMeshPanesBecomeTheEntrysDrawRecords) {
  // The written mesh is read back as raw bytes by following its offsets, so the layout is checked
  // independently of the writer's own structures.
  Json root;
  std::string error;
  ASSERT_TRUE(Json::Parse(R"({"textures": [{"name": "t", "picture": {}}],
    "models": {"w": {"kind": "static", "quadtree": false,
      "materials": [{"layers": [{"textures": ["t"]}]}, {"layers": [{"textures": ["t"], "blendKind": 2}]}],
      "items": [{"box": [1, 1, 1]}],
      "panes": [{"size": [2, 1], "material": 1, "position": [1, 2, 3]}, {"position": [-4, 0, 0]}]}},
    "world": "w"})",
                          &root, &error))
      << error;
  lvlw::LevelBuild level;
  ASSERT_TRUE(lvlw::BuildLevel(root, ".", &level, &error)) << error;
  const wadw::Asset* world = nullptr;
  for (const wadw::Asset& a : level.assets)
    if (a.type == 0) world = &a;
  ASSERT_NE(world, nullptr);
  const std::vector<uint8_t>& b = world->data;
  auto u32 = [&](uint32_t at) {
    uint32_t v;
    // at() checks the last of the four bytes before the address is taken back by 3, so an offset
    // that leads past the end throws instead of reading beyond the data.
    std::memcpy(&v, &b.at(at + 3) - 3, 4);
    return v;
  };
  auto u16 = [&](uint32_t at) { return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8; };
  auto f32 = [&](uint32_t at) {
    float v;
    const uint32_t w = u32(at);
    std::memcpy(&v, &w, 4);
    return v;
  };
  // Each value is an offset from the start of the asset: the mesh is found through the word at 28,
  // its group through mesh + 20, and the section through group + 4. The section keeps the number
  // of draw records at 8 and their offset at 12.
  const uint32_t mesh = u32(28), group = u32(mesh + 20), section = u32(group + 4);
  ASSERT_EQ(u16(section + 8), 2u) << "two draw records";
  const uint32_t draws = u32(section + 12);
  // Centres are the positions times 100 and half extents are half the size times 100, so a size of
  // [2, 1] gives 100 and 50. The second pane names neither size nor material and has to come out
  // as 1 x 1 with material 0.
  struct Want { uint32_t material; float cx, cy, cz, halfX, halfY; } want[] = {{1, 100, 200, 300, 100, 50},
                                                                            {0, -400, 0, 0, 50, 50}};
  for (uint32_t d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    const uint32_t r = draws + 32 * d;
    EXPECT_EQ(u16(r + 16), 2u) << "two triangles";
    EXPECT_EQ(u32(r + 20), want[d].material);
    const uint32_t tris = u32(r + 28);
    // The six corners are folded into a bounding box, so the test does not depend on the order of
    // the vertices or on which diagonal splits the pane. The limits start inverted and far out, so
    // the first vertex replaces them all.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (uint32_t k = 0; k < 6; ++k)
      for (int c = 0; c < 3; ++c) {
        // Vertices are 24 bytes apart and the position is the last 12 of them. In z the lowest and
        // highest value must both equal the centre, as a pane is flat and faces along z.
        lo[c] = std::min(lo[c], f32(tris + 24 * k + 12 + 4 * c));
        hi[c] = std::max(hi[c], f32(tris + 24 * k + 12 + 4 * c));
      }
    EXPECT_FLOAT_EQ(lo[0], want[d].cx - want[d].halfX);
    EXPECT_FLOAT_EQ(hi[0], want[d].cx + want[d].halfX);
    EXPECT_FLOAT_EQ(lo[1], want[d].cy - want[d].halfY);
    EXPECT_FLOAT_EQ(hi[1], want[d].cy + want[d].halfY);
    EXPECT_FLOAT_EQ(lo[2], want[d].cz);
    EXPECT_FLOAT_EQ(hi[2], want[d].cz);
  }
}

TEST(LevelDescription, PlacementTurnsAboutY) {
  // With scale 2 and a quarter turn, row 2 is (sin 90, 0, cos 90) * 2 = (2, 0, 0) and row 0 is (0,
  // 0, -2). A tolerance is needed because the cosine of 90 degrees is not exactly zero in floating
  // point. The position is not scaled, so it is compared exactly.
  lvlw::Matrix m = lvlw::Placement(1, 2, 3, 90, 2);
  // Forward (row 2) points along +x after a quarter turn; rows carry the scale.
  EXPECT_NEAR(m[8], 2.0f, 1e-6f);
  EXPECT_NEAR(m[10], 0.0f, 1e-6f);
  EXPECT_NEAR(m[0], 0.0f, 1e-6f);
  EXPECT_NEAR(m[2], -2.0f, 1e-6f);
  EXPECT_EQ(m[12], 1.0f);
  EXPECT_EQ(m[14], 3.0f);
}

// A type's reserve becomes that many inactive, nameless instances after the placed mobys; a
// reserve out of range is refused with its place.
TEST(LevelDescription, ReserveWritesInactiveInstances) {
  auto build = [](const std::string& reserve, lvlw::LevelBuild* level, std::string* error) {
    const std::string s = R"({"mobyTypes": [{"name": "Shot", "defaultState": 4, "reserve": )" + reserve +
                          R"(}, {"name": "Gun"}], "mobys": [{"name": "g", "type": "Gun"}, {"name": "s", "type": "Shot"}]})";
    lvlw::Json root;
    return lvlw::Json::Parse(s, &root, error) && lvlw::BuildLevel(root, ".", level, error);
  };
  lvlw::LevelBuild level;
  std::string error;
  ASSERT_TRUE(build("3", &level, &error)) << error;
  // Two placed mobys and three in reserve. "Shot" is type 0 but its reserve still comes after the
  // placed "Gun", so the indices that mobyIndex holds for placed mobys are not shifted.
  ASSERT_EQ(level.bog.mobys.size(), 5u);
  for (size_t i = 2; i < 5; ++i) {
    const lvlw::BogMoby& m = level.bog.mobys[i];
    EXPECT_EQ(m.type, 0);
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(m.uid, 0u);
    // The reserved instances take the type's default state although their flags and uid are 0.
    EXPECT_EQ(m.state, 4);
  }
  // From here on level is only a place to write to; the checks look at the result and the message,
  // not at what a refused build left in it.
  EXPECT_FALSE(build("1025", &level, &error));
  EXPECT_NE(error.find("mobyTypes[0] \"Shot\""), std::string::npos) << error;
  EXPECT_FALSE(build("-1", &level, &error));
}

// Navigate and Launch records by their fields' names: values at their offsets in the record,
// links at their place in the pvars block, and unknown fields refused.
TEST(LevelDescription, EmbeddedRecordsByFieldName) {
  // The declaration puts first at 0, nav at 4, other at 48 and launch at 52, so the Navigate
  // record takes 44 bytes. The checks below add a field's offset within its record to these
  // starts.
  const std::string base = R"({
    "triggers": [{"name": "pen"}, {"name": "zone"}],
    "curves": [{"name": "gate", "points": [[0, 0, 0, 1], [1, 0, 0, 1]]}],
    "mobyTypes": [{"name": "Walker", "pvars": "u32 first; Navigate nav; MobyLink other; Launch launch;"}],
    "mobys": [{"name": "w1", "type": "Walker", "pvars": PVARS}, {"name": "w2", "type": "Walker"}]
  })";
  auto build = [&](const std::string& pvars, lvlw::LevelBuild* level, std::string* error) {
    std::string s = base;
    s.replace(s.find("PVARS"), 5, pvars);
    lvlw::Json root;
    return lvlw::Json::Parse(s, &root, error) && lvlw::BuildLevel(root, ".", level, error);
  };
  lvlw::LevelBuild level;
  std::string error;
  // "w1" links to "w2", which comes later in the list, so a link must be resolvable whatever the
  // order of the mobys.
  ASSERT_TRUE(build(R"({"nav": {"target": [1.5, -2], "bounds": {"trigger": "zone"}, "bend": {"curve": "gate"},
                              "avoid": {"moby": "w2"}, "jumpAllowed": 1},
                       "other": {"moby": "w2"}, "launch": {"velocity": [0, 0.25, 0], "facingFactor": -10}})",
                    &level, &error))
      << error;
  // This refers into level.bog.mobys. The builds at the end of the test write to the same level,
  // so m is not to be used after them.
  const lvlw::BogMoby& m = level.bog.mobys[level.mobyIndex.at("w1")];
  auto f32 = [&](uint32_t at) {
    float v;
    std::memcpy(&v, m.pvars.data() + at, 4);
    return v;
  };
  EXPECT_EQ(f32(4), 1.5f);       // nav.target x, the record at 4
  EXPECT_EQ(f32(8), -2.0f);
  EXPECT_EQ(m.pvars[4 + 42], 1);  // jumpAllowed
  EXPECT_EQ(f32(52 + 4), 0.25f);  // launch.velocity y, the record at 52
  EXPECT_EQ(f32(52 + 24), -10.0f);
  // Links are collected by their offset in the whole pvars block, not in the embedded record,
  // since that is where the address has to be found later. at() throws for an offset without a
  // link, so a missing one fails the test.
  std::map<uint32_t, lvlw::LinkKind> links;
  for (const lvlw::BogLink& l : m.links) links[l.offset] = l.kind;
  EXPECT_EQ(links.at(4 + 16), lvlw::LinkKind::Trigger);
  EXPECT_EQ(links.at(4 + 20), lvlw::LinkKind::Curve);
  EXPECT_EQ(links.at(4 + 24), lvlw::LinkKind::Moby);
  EXPECT_EQ(links.at(48), lvlw::LinkKind::Moby);
  EXPECT_FALSE(build(R"({"nav": {"targets": [1, 2]}})", &level, &error));
  // The place names the record and then the field inside it, so the same field name in two records
  // can be told apart.
  EXPECT_NE(error.find("pvars \"nav\" pvars \"targets\": is not a field"), std::string::npos) << error;
  EXPECT_TRUE(build(R"({"nav": [1, 2, 3]})", &level, &error)) << error;  // raw bytes still do
}

}  // namespace

namespace {

// Baked lights of tie and shrub instances become 8-byte records: a unit direction in 1/127 units
// and the colour; faulty ones are refused with their place.
TEST(LevelDescription, InstanceLightsBecomeLightRecords) {
  // TIE in capitals is the placeholder for the tie's lights; the "tie" and "ties" in the text do
  // not match it. The shrub's light is fixed and leaves out its direction to show the default.
  const std::string base = R"({
    "textures": [{"name": "t"}],
    "models": {"rock": {"kind": "tie", "materials": [{"layers": [{"textures": ["t"]}]}], "shape": {"box": [1, 1, 1]}},
               "bush": {"kind": "shrub", "materials": [{"layers": [{"textures": ["t"]}]}], "shape": {"box": [1, 1, 1]}}},
    "ties": [{"model": "rock", "instances": [{"position": [1, 0, 0], "lights": TIE}]}],
    "shrubs": [{"model": "bush", "instances": [{"position": [2, 0, 0], "lights": [{"colour": "0x00102030"}]}]}]
  })";
  auto with = [&](const std::string& lights) {
    std::string s = base;
    s.replace(s.find("TIE"), 3, lights);
    return s;
  };
  Json root;
  std::string error;
  // Neither direction has length 1, so they must be normalised: [0, 0, 2] becomes (0, 0, 1), and
  // [-3, 4, 0] has length 5. The second light gives no colour and has to come out white.
  ASSERT_TRUE(Json::Parse(with(R"([{"direction": [0, 0, 2], "colour": "0x00C0D0E0"}, {"direction": [-3, 4, 0]}])"), &root,
                          &error))
      << error;
  lvlw::LevelBuild level;
  ASSERT_TRUE(lvlw::BuildLevel(root, ".", &level, &error)) << error;
  const auto& tie = level.bog.tieTypes[0].instances[0].lights;
  ASSERT_EQ(tie.size(), 2u);
  const uint8_t first[8] = {0, 0, 127, 0, 0xE0, 0xD0, 0xC0, 0x00};
  // The scaled values are rounded to the nearest whole number and not cut off: -76.2 becomes -76
  // and 101.6 becomes 102. The colour is stored with its lowest byte first, so 0x00C0D0E0 above
  // reads E0, D0, C0, 00.
  const uint8_t second[8] = {uint8_t(int8_t(-76)), 102, 0, 0, 0xFF, 0xFF, 0xFF, 0x00};  // (-0.6, 0.8, 0) x 127
  EXPECT_EQ(std::memcmp(tie[0].bytes, first, 8), 0);
  EXPECT_EQ(std::memcmp(tie[1].bytes, second, 8), 0);
  const auto& shrub = level.bog.shrubTypes[0].instances[0].lights;
  ASSERT_EQ(shrub.size(), 1u);
  const uint8_t down[8] = {0, uint8_t(int8_t(-127)), 0, 0, 0x30, 0x20, 0x10, 0x00};  // straight down by default
  EXPECT_EQ(std::memcmp(shrub[0].bytes, down, 8), 0);

  // A colour may use 24 bits: 0x01000000 is 16777216, one more than the highest value allowed. A
  // direction of zero length is refused because it cannot be normalised.
  struct Case {
    const char* lights;
    const char* message;
  } cases[] = {
      {R"({"direction": [0, 1, 0]})", "ties[0] instances[0]: \"lights\" must be a list"},
      {R"([{"direction": [0, 0, 0]}])", "ties[0] instances[0] lights[0]: the direction has no length"},
      {R"([{"direction": [0, 1]}])", "ties[0] instances[0] lights[0]: \"direction\" must be 3 numbers"},
      {R"([{"colour": "0x01000000"}])", "lights[0]: \"colour\" must be a whole number from 0 to 16777215"},
      {R"([{"dir": [0, 1, 0]}])", "lights[0]: unknown member \"dir\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lights);
    ASSERT_TRUE(Json::Parse(with(c.lights), &root, &error)) << error;
    lvlw::LevelBuild refused;
    EXPECT_FALSE(lvlw::BuildLevel(root, ".", &refused, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace

// The demo's song and movie go on the disc; a bad stream description names its item.
TEST(LevelDescription, StreamsBecomeStreamFilesOnTheDisc) {
  lvlw::LevelBuild level;
  std::string error;
  ASSERT_TRUE(lvlw::BuildLevelFile(DPX_SOURCE_DIR "/tools/levels/demo/level.json", &level, &error)) << error;
  // The sizes stay 0 when no file has the expected path, so the checks on size also show that the
  // file is there.
  size_t songBytes = 0, movieBytes = 0;
  for (const auto& f : level.discFiles) {
    if (f.first == "STREAMING/06A.AT3") songBytes = f.second.size();
    if (f.first == "CLIPS/06a.pmf") movieBytes = f.second.size();
  }
  EXPECT_GT(songBytes, 65536u);  // longer than the first read, so it streams
  EXPECT_GT(movieBytes, 2048u);
  avw::StreamDesc desc;
  // The first item is valid, so the message has to name the second; it is quoted without the rest
  // of the description.
  EXPECT_FALSE(avw::ParseStreamDesc("tone=220,loud", &desc, &error));
  EXPECT_NE(error.find("'loud'"), std::string::npos) << error;
}

// The demo's HUD data: both text databases, the glyph tables and the menus' picture packages as
// disc files, the fonts as data assets 124 and 125 at their registered size; assets by signature.
TEST(LevelDescription, HudMemberAndAssetsBySignature) {
  lvlw::LevelBuild level;
  std::string error;
  ASSERT_TRUE(lvlw::BuildLevelFile(DPX_SOURCE_DIR "/tools/levels/demo/level.json", &level, &error)) << error;
  // Only paths under the HUD folder are gathered, and the comparison that follows fixes their
  // order as well as their names, so adding a HUD file to the demo level means extending that list
  // at the right place.
  std::vector<std::string> files;
  for (const auto& f : level.discFiles)
    if (f.first.rfind("CODE\\HUD", 0) == 0) files.push_back(f.first);
  // The map's save icons come first, beside the map pictures.
  EXPECT_EQ(files, (std::vector<std::string>{"CODE\\HUD\\DATA\\save0.png", "CODE\\HUD\\DATA\\hsave0.png",
                                             "CODE\\HUD\\DATA\\rsave0.png", "CODE\\HUD\\DATA\\mpsave0.png",
                                             "CODE\\HUD\\DATA\\localdat_e.bin", "CODE\\HUD\\DATA\\helplocaldat_e.bin",
                                             "CODE\\HUD\\DATA\\FONT0.GLY", "CODE\\HUD\\DATA\\FONT1.GLY",
                                             "CODE\\HUD\\DATA\\MainHud.w3d", "CODE\\HUD\\DATA\\HELPCONTROLS.PAK",
                                             "CODE\\HUD\\DATA\\HELPMOVES.PAK", "CODE\\HUD\\DATA\\MISSIONS.PAK",
                                             "CODE\\HUD\\DATA\\MODVENDOR.PAK", "CODE\\HUD\\DATA\\CHEATS.PAK",
                                             "CODE\\HUD\\DATA\\SKILLPOINTS.PAK", "CODE\\HUD\\DATA\\CINEMATICS.PAK",
                                             "CODE\\HUD\\DATA\\COGSYCHALLENGE.PAK"}));
  for (const char* map : {"Obscure.gim", "Reveal.gim", "ctrlfile.4bt"}) {
    size_t size = 0;
    for (const auto& f : level.discFiles)
      if (f.first == std::string("ART\\HUD\\TEXTURES\\MAPS\\Map06_") + map) size = f.second.size();
    EXPECT_GT(size, 0u) << map;
    EXPECT_LE(size, 131868u) << map;
  }
  int fonts = 0;
  for (const wadw::Asset& a : level.assets) {
    if (a.signature == 124 || a.signature == 125) {
      ++fonts;
      EXPECT_EQ(a.type, 11u);
      EXPECT_EQ(a.data.size(), 0x10420u);
    }
  }
  EXPECT_EQ(fonts, 2);
  int sprites = 0;
  // The whole condition is a bool added as 0 or 1, so this counts matches. Exactly one is wanted,
  // which also catches a package that was written twice.
  for (const wadw::Asset& a : level.assets) sprites += a.signature == 123 && a.type == 11 && a.data.size() > 16;
  EXPECT_EQ(sprites, 1) << "the sprite package";
  // An asset takes a name or a signature, not both and not neither, and a signature of 0 counts as
  // none. /dev/null serves as a file that can be opened and has no bytes, so the accepted case
  // also shows that an empty asset is allowed.
  const struct { const char* assets; const char* message; } cases[] = {
      {R"([{"signature": 7, "type": 11, "file": "/dev/null"}])", nullptr},
      {R"([{"name": "a", "signature": 7, "type": 11, "file": "/dev/null"}])", "assets[0]: needs either"},
      {R"([{"signature": 0, "type": 11, "file": "/dev/null"}])", "assets[0]: needs either"},
      {R"([{"type": 11, "file": "/dev/null"}])", "assets[0]: needs either"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assets);
    Json root;
    ASSERT_TRUE(Json::Parse(std::string(R"({"assets": )") + c.assets + "}", &root, &error)) << error;
    const bool ok = lvlw::BuildLevel(root, ".", &level, &error);
    EXPECT_EQ(ok, c.message == nullptr) << error;
    if (c.message) { EXPECT_NE(error.find(c.message), std::string::npos) << error; }
  }
  Json root;
  ASSERT_TRUE(Json::Parse(R"({"hud": {"texts": "missing.json"}})", &root, &error));
  // A file named inside the description that cannot be read has to fail the whole build, with the
  // file's name in the message.
  EXPECT_FALSE(lvlw::BuildLevel(root, ".", &level, &error));
  EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
}

// A curve's points may carry data values in place of their fourth word: the same count for
// every point, or none at all.
TEST(LevelDescription, CurvePointValues) {
  auto build = [](const std::string& points, lvlw::LevelBuild* level, std::string* error) {
    lvlw::Json root;
    const std::string s = R"({"curves": [{"name": "path", "points": )" + points + "}]}";
    return lvlw::Json::Parse(s, &root, error) && lvlw::BuildLevel(root, ".", level, error);
  };
  lvlw::LevelBuild level;
  std::string error;
  // Each point carries its values in an object where the fourth number would stand. They come out
  // in a list with one entry per point, beside the points, and the fourth word itself is left at
  // 0.
  ASSERT_TRUE(build(R"([[0, 0, 0, {"values": [1.5, 2]}], [3, 0, 4, {"values": [2.5, 3]}]])", &level, &error))
      << error;
  ASSERT_EQ(level.bog.curves.size(), 1u);
  const lvlw::BogCurve& c = level.bog.curves[0];
  ASSERT_EQ(c.values.size(), 2u);
  EXPECT_EQ(c.values[1], (std::vector<float>{2.5f, 3.0f}));
  EXPECT_EQ(c.points[1][3], 0.0f);
  // In turn: values on only some of the points, a different count per point, an empty list, and a
  // misspelt member name.
  for (const char* bad : {R"([[0, 0, 0, {"values": [1]}], [1, 0, 0, 1]])",
                          R"([[0, 0, 0, {"values": [1]}], [1, 0, 0, {"values": [1, 2]}]])",
                          R"([[0, 0, 0, {"values": []}]])", R"([[0, 0, 0, {"value": [1]}]])"}) {
    lvlw::LevelBuild other;
    EXPECT_FALSE(build(bad, &other, &error)) << bad;
  }
}
namespace {

// The patch-mesh writer: nodes linked by offsets, control points inline; wrong counts refused.
TEST(PatchMeshWriter, NodesLinkByOffsetAndBadCountsAreRefused) {
  // Patch a keeps the default uCount of 4 with 16 points, and b has 5 by 4, which is 20. Two
  // patches are needed to see a link that leads on and one that ends the list.
  lvlw::GdePatch a, b;
  a.flags = 1;
  a.material = 2;
  a.points.resize(16);
  a.points[5] = lvlw::GdePatchPoint{7, 9, -3, 4, 5};
  b.uCount = 5;
  b.points.resize(20);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(lvlw::WritePatchMesh({a, b}, &bytes, &error)) << error;
  auto u32 = [&](uint32_t at) {
    uint32_t v;
    // As with any read by offset here, the last byte is checked first, so a wrong link throws
    // instead of reading outside the buffer.
    std::memcpy(&v, &bytes.at(at + 3) - 3, 4);
    return v;
  };
  EXPECT_EQ(u32(0), 2u);
  // The file starts with the number of patches and the offset of the first node; the word at 16 of
  // a node holds the offset of the next one, and 0 there ends the chain.
  const uint32_t first = u32(4), second = u32(first + 16);
  EXPECT_EQ(u32(first), 1u);
  EXPECT_EQ(u32(first + 4), 2u);
  EXPECT_EQ(u32(first + 8), 4u);
  // A node is a header of 20 bytes followed directly by its points of 8 bytes each, so the second
  // node starts 20 + 128 = 148 bytes after the first.
  EXPECT_EQ(second, first + 20 + 16 * 8);
  EXPECT_EQ(u32(second + 8), 5u);
  EXPECT_EQ(u32(second + 16), 0u) << "the last node";
  // Point 5 lies 40 bytes into the points. It holds two single bytes and then three signed 16-bit
  // coordinates from byte 2 on, which is why the negative value is part of the test.
  const uint8_t* p = &bytes.at(first + 20 + 5 * 8);
  int16_t xyz[3];
  std::memcpy(xyz, p + 2, 6);
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(p[1], 9);
  EXPECT_EQ(xyz[0], -3);
  EXPECT_EQ(xyz[2], 5);
  // Two kinds of bad count: 3 by 4 points agree with each other but 3 is too few in one direction,
  // while 15 points cannot fill rows of 4.
  lvlw::GdePatch small;
  small.uCount = 3;
  small.points.resize(12);
  lvlw::GdePatch uneven;
  uneven.points.resize(15);
  for (const lvlw::GdePatch& bad : {small, uneven}) {
    EXPECT_FALSE(lvlw::WritePatchMesh({a, bad}, &bytes, &error));
    // Patches are numbered from 0, so "patch 1" is the second one. The good patch in front shows
    // that the message gives the position of the faulty patch and not just the first.
    EXPECT_NE(error.find("patch 1"), std::string::npos) << error;
  }
}

}  // namespace
