// test-labels: level faults
// The asset loader: a whole written level against test moby classes, the pvars checks, the forms
// and their assets, tie and shrub types, and the small asset kinds ("PCOL", "MGD0").
#include "SHARED/WAD/loader.h"

#include <functional>
#include <memory>

#include "CORE/launch.h"
#include "ENGINE/moby.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/level_test_support.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/error_capture.h"
#include "tools/animwriter/animwriter.h"
#include "tools/colwriter/colwriter.h"
#include "tools/levelwriter/bogwriter.h"
#include "tools/levelwriter/gdewriter.h"
#include "tools/levelwriter/mgdwriter.h"
#include "tools/levelwriter/pcolwriter.h"
#include "tools/gimwriter/gimwriter.h"

namespace {

using namespace leveltest;

// Eight bytes: speed at 0 and target at 4. The Rigid class in SetUp and the Rigid type in
// TestLevel both use this text and size 8, so they match; change one side alone and the loader
// refuses the type.
constexpr const char* kRigidPvars = "f32 speed; MobyLink target;";
// Four bytes, one for kind and three of padding. The mismatch cases below edit this declaration's
// text or its size in the class while the BOG file keeps these values.
constexpr const char* kPickupPvars = "u8 kind; u8 pad[3];";

// Counts runs of the typeLoad hook. SetUp puts it back to 0, so a test can tell a level that was
// built once from one whose types were set up again.
int g_typeLoads = 0;
// The hooks are near empty on purpose of comparison: tests check that a type holds these very
// addresses after loading, and null when its class was refused.
int32_t Init(Moby*) { return 1; }
void Destroy(Moby*) {}
void Update(Moby*, float) {}
void TypeLoad(MobyType*) { g_typeLoads++; }

// Builds a class from the shared hooks; fields not set here stay zero. A null text stands for a
// class without pvars, whose signature is then not compared with the BOG file.
MobyClass Class(const char* name, const char* text, uint32_t pvarsSize, uint32_t privateSize) {
  MobyClass c = {};
  c.name = name;
  c.init = Init;
  c.destroy = Destroy;
  c.update = Update;
  c.pvarsText = text;
  c.pvarsSize = pvarsSize;
  c.privateSize = privateSize;
  c.typeLoad = TypeLoad;
  return c;
}

// Must agree with the signature MakeAsset gives an asset made without an explicit one, because
// tests store assets by name and look them up through this value.
uint32_t Sig(const char* name) { return wadw::NameSignature(name); }

// Gives the bytes of a model file holding a unit box and one material. The box goes into the field
// that belongs to the mesh type: a shrub has a single geometry, a tie has rows of submeshes. Moby
// forms that are not animated use the tie kind too.
Bytes Gde(uint32_t type) {
  lvlw::GdeModel m;
  m.meshType = type;
  m.materials.resize(1);
  lvlw::GdeStrips box = lvlw::MakeBox(1, 1, 1);
  if (type == lvlw::kMeshShrub) m.shrubGeometry = box;
  if (type == lvlw::kMeshTie) {
    m.rows.resize(2);
    for (auto& r : m.rows) r.submeshes = {{0, 0, box}};
  }
  Bytes out;
  std::string error;
  EXPECT_TRUE(lvlw::WriteGde(m, &out, &error)) << error;
  return out;
}

// A two-joint character with one animation: the animated form's skinned mesh and animation set.
constexpr const char* kRobot = R"(character robot hardware
joint root - trans 0 0 0
joint top root trans 0 400 0
material 1 tex robot_skin
lod 0
part 0
strip root material 0
v -1 0 0  0 1 0  0 0
v  1 0 0  0 1 0  255 0
v -1 1 0  0 1 0  0 255
anim idle 1.0 loop radius 1.5
channel root rot
key 0   rot 0 0 0 1
key 0.5 rot 0 0 0 1
)";

// Skin and animation set are written from one parsed character, so their joints agree. The skin
// also tells which texture signature it refers to, which TestLevel needs to supply that texture.
struct RobotFiles {
  animw::SkinFile skin;
  animw::AnimFile anim;
  RobotFiles() {
    animw::Character c;
    std::string error;
    EXPECT_TRUE(animw::ParseCharacter(kRobot, &c, &error)) << error;
    EXPECT_TRUE(animw::WriteSkin(c, &skin, &error)) << error;
    EXPECT_TRUE(animw::WriteAnimSet(c, &anim, &error)) << error;
  }
};

// Layout: the magic word, a count word with its top bit set, then one signature per sound. Three
// sounds give 20 bytes and the count word 0x80000003; the loaded form must still show a count of
// 3, so the top bit is no part of the number.
Bytes SoundList(std::vector<uint32_t> sounds) {
  Bytes b(8 + 4 * sounds.size());
  uint32_t words[2] = {0xAABBCCDD, uint32_t(sounds.size()) | 0x80000000u};
  std::memcpy(b.data(), words, 8);
  std::memcpy(b.data() + 8, sounds.data(), 4 * sounds.size());
  return b;
}

// The test level: one shrub type, one tie type and three moby types: "Rigid" (three mobys),
// "Pickup" (one moby) and "Animated" (one moby).
struct TestLevel {
  // Tests edit bog and assets after construction and before Use, which writes them out. Edits made
  // after Use do not reach the archive.
  lvlw::BogLevel bog;
  std::vector<wadw::Asset> assets;

  TestLevel() {
    // The top byte is 0 here, while the loaded level must show 0xFF102030: the loader sets that
    // byte to 0xFF and keeps the other three.
    bog.colour = 0x00102030;
    lvlw::BogShrubType st;
    st.modelSignature = 0x5555;
    st.gdeSignature = Sig("bush.gde");
    st.instances.resize(2);
    // Only the first shrub instance has a light, and only the second tie instance has lights
    // (two), so instances with and without lights stand side by side in the file.
    st.instances[0].lights.resize(1);
    bog.shrubTypes.push_back(st);
    lvlw::BogTieType tt;
    tt.modelSignature = 0x7777;
    tt.gdeSignature = Sig("rock.gde");
    tt.meshGameDataSignature = Sig("rock.mgd");
    tt.instances.resize(2);
    tt.instances[1].lights.resize(2);
    bog.tieTypes.push_back(tt);

    lvlw::BogMobyType rigid;
    rigid.nameSignature = Sig("Rigid");
    // Size and signature must equal those of the Rigid class in SetUp. Both are compared at load,
    // and a difference in either keeps the type without hooks.
    rigid.pvarsSize = 8;
    rigid.pvarsSignature = SIG_CalcCaseSensitiveSignature(kRigidPvars);
    rigid.defaultPvars.assign(8, 0);
    lvlw::BogForm f;
    // This form names a model, collision primitives and mesh game data, so it is the one the
    // missing-asset cases damage. Its name also matters: the sound list is found through it.
    f.modelSignature = Sig("crate.gde");
    f.pcolSignature = Sig("crate.pcol");
    f.meshGameDataSignature = Sig("crate.mgd");
    f.nameSignature = Sig("CrateForm");
    rigid.forms = {f};
    lvlw::BogMobyType pickup;
    pickup.nameSignature = Sig("Pickup");
    pickup.pvarsSize = 4;
    pickup.pvarsSignature = SIG_CalcCaseSensitiveSignature(kPickupPvars);
    f = {};
    f.modelSignature = Sig("crate.gde");  // one model for two types
    f.nameSignature = Sig("PickupForm");
    pickup.forms = {f};
    lvlw::BogMobyType animated;
    animated.nameSignature = Sig("Animated");
    f = {};
    f.modelSignature = Sig("robot.skin");
    // The animation signature is what makes this form an animated one: its model is then loaded as
    // a skinned mesh, not put in a model slot.
    f.animSignature = Sig("robot.anim");
    f.nameSignature = Sig("RobotForm");
    animated.forms = {f};
    // The order is fixed: mobys refer to their type by index, and the tests read Rigid as 0,
    // Pickup as 1 and Animated as 2.
    bog.mobyTypes = {rigid, pickup, animated};
    for (int i = 0; i < 3; i++) {
      lvlw::BogMoby m;
      m.type = 0;
      // The uids run from 100 to 102. The second moby has 101, which is 0x65 in the report about a
      // form index past the forms.
      m.uid = 100 + uint32_t(i);
      // The link lies at byte 4 of the pvars, which is the target field behind the four-byte
      // speed.
      m.links = {{4, lvlw::LinkKind::Moby, 3}};
      bog.mobys.push_back(m);
    }
    // Pickup becomes moby 3 and Animated moby 4; tests use these indices. The variable is reused,
    // so a field not set again carries over from the Pickup moby to the animated one.
    lvlw::BogMoby m;
    m.type = 1;
    m.uid = 200;
    bog.mobys.push_back(m);
    m.type = 2;
    m.uid = 300;
    // The Animated class has a null pvars text and size 0, so its moby carries no pvars block.
    m.hasPvars = false;
    bog.mobys.push_back(m);

    lvlw::PcolFile pcol;
    // The two sets differ in length, one box against a sphere and a capsule, so the count byte of
    // 2 checked later can only come from the second set.
    pcol.sets[0] = {{lvlw::kPrimBox, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}}};
    pcol.present[1] = true;
    pcol.sets[1] = {{lvlw::kPrimSphere, {0, 1, 0}, {1, 0, 0}}, {lvlw::kPrimCapsule, {0, 0, 0}, {0.3f, 2, 0}}};
    RobotFiles robot;
    lvlw::MgdFile mgd;
    mgd.hasPieces = true;
    mgd.pieces.resize(3);
    mgd.hasRecord[0] = true;
    // Positions count here: the broken primitives case reaches crate.pcol as assets[4], so insert
    // new assets behind it. The texture is stored under the signature the skin asks for, not under
    // its own name. The sound list is stored under the form's name xor the sound list magic;
    // PickupForm has no such asset and so ends with no sounds.
    assets = {lvlw::MakeAsset("bush.gde", WAD_TYPE_SHRUBS, Gde(lvlw::kMeshShrub)),
              lvlw::MakeAsset("rock.gde", WAD_TYPE_TIES, Gde(lvlw::kMeshTie)),
              lvlw::MakeAsset("rock.mgd", WAD_TYPE_TIES, lvlw::WriteMgd(mgd)),
              lvlw::MakeAsset("crate.gde", WAD_TYPE_MOBY_FORMS, Gde(lvlw::kMeshTie)),
              lvlw::MakeAsset("crate.pcol", WAD_TYPE_MOBY_FORMS, lvlw::WritePcol(pcol)),
              lvlw::MakeAsset("crate.mgd", WAD_TYPE_MOBY_FORMS, lvlw::WriteMgd(mgd)),
              lvlw::MakeAsset("robot.skin", WAD_TYPE_MOBY_FORMS, robot.skin.bytes),
              lvlw::MakeAsset("robot.anim", WAD_TYPE_MOBY_FORMS, robot.anim.bytes),
              lvlw::MakeAsset("robot skin texture", WAD_TYPE_TEXTURES, gimw::GreyPicture(), robot.skin.textureSignatures.at(0)),
              lvlw::MakeAsset("crate sounds", WAD_TYPE_SOUNDS, SoundList({0x11, 0x22, 0x33}),
                              Sig("CrateForm") ^ 0xAABBCCDDu)};
  }
  // The file is written from bog at the time of the call. When a layout is passed, it receives the
  // offsets of the records, which tests add to the data's base address to find instances.
  Bytes Bog(lvlw::BogLayout* layout = nullptr) const {
    Bytes out;
    std::string error;
    EXPECT_TRUE(lvlw::WriteBog(bog, &out, &error, layout)) << error;
    return out;
  }
};

class LoaderTest : public LevelTest {
 protected:
  // Tests with several cases call this again before each case. LOADER_InitLevel remembers a level
  // it has built or failed to build, so without a fresh start a later case would see the result of
  // the earlier one. It also undoes changes a case made to the classes and the table.
  void SetUp() override {
    LevelTest::SetUp();
    g_typeLoads = 0;
    // The private sizes are chosen for the layout check in the first test: 6 needs rounding, 0
    // needs no block at all, and 20 belongs to the type whose block must start on a new 16-byte
    // step.
    classes_ = {Class("Rigid", kRigidPvars, 8, 6), Class("Pickup", kPickupPvars, 4, 0), Class("Animated", nullptr, 0, 20)};
    // The entries point into classes_, so that vector must not grow or be reassigned without
    // building the table again. Pickup is entry 1, which the case without a class erases.
    table_ = {{Sig("Animated"), &classes_[2]}, {Sig("Pickup"), &classes_[1]}, {Sig("Rigid"), &classes_[0]}};
    // The table is handed over as pointer and count. A test that changes the vector must call this
    // again, or the old count stays in use.
    MOBY_UseTable(table_.data(), uint32_t(table_.size()));
  }
  // Builds the archive of the level with its BOG file; gives the BOG data.
  uint8_t* Use(const TestLevel& t, lvlw::BogLayout* layout = nullptr) {
    // Works on a copy, so the level keeps its own asset list and can be used for a second archive,
    // as the hero skin test does.
    std::vector<wadw::Asset> assets = t.assets;
    assets.push_back(lvlw::MakeAsset("level.bog", WAD_TYPE_BOG, t.Bog(layout)));
    UseArchive(assets);
    // Loading converts the file in place, so this address stays the base of the BOG records after
    // LOADER_InitLevel as well.
    return WAD_AssetData(Find("level.bog", WAD_TYPE_BOG));
  }

 public:
  // Public because the case lambdas reach these through a LoaderTest reference. Each test is a
  // class derived from LoaderTest, and C++ refuses access to protected members through a reference
  // to the base.
  std::vector<MobyClass> classes_;
  std::vector<MobyTableEntry> table_;
};

TEST_F(LoaderTest, WholeLevelLoads) {
  TestLevel t;
  lvlw::BogLayout L;
  uint8_t* base = Use(t, &L);
  ErrCapture reports;
  ASSERT_EQ(LOADER_InitLevel(), 1);
  // An intact level must load without a report of whatever severity; the loop puts the text of
  // each unexpected one into the test output.
  for (size_t i = 0; i < reports.size(); i++) ADD_FAILURE() << reports.Text(i);
  EXPECT_EQ(Find("level.bog", WAD_TYPE_BOG)->convState, WAD_CONV_DONE);
  ASSERT_NE(BOG_Info, nullptr);
  const BogInfo& i = *BOG_Info;
  EXPECT_EQ(i.colour, 0xFF102030u);
  EXPECT_EQ(i.shrubTypeCount, 1u);
  EXPECT_EQ(i.shrubInstanceCount, 2u);
  EXPECT_EQ(i.tieTypeCount, 1u);
  EXPECT_EQ(i.tieInstanceCount, 2u);
  EXPECT_EQ(i.mobyTypeCount, 3u);
  EXPECT_EQ(i.mobyCount, 5u);

  // Ties and shrubs: every instance knows its type; the types hold their model slots.
  const ShrubType& shrub = i.shrubTypes[0];
  const TieType& tie = i.tieTypes[0];
  for (uint32_t k = 0; k < 2; k++) {
    // The instance is found by its offset in the written file, and its type field must now be the
    // address of the loaded type, not the value the file held.
    EXPECT_EQ(reinterpret_cast<ShrubInstance*>(base + L.shrubInstanceAt[k])->type, &shrub);
    EXPECT_EQ(reinterpret_cast<TieInstance*>(base + L.tieInstanceAt[k])->type, &tie);
  }
  ASSERT_GE(shrub.modelId, 0);
  ASSERT_GE(tie.modelId, 0);
  EXPECT_EQ(MODEL_GetById(uint32_t(shrub.modelId))->meshType, GDE_MESH_SHRUB);
  EXPECT_EQ(MODEL_GetById(uint32_t(tie.modelId))->meshType, GDE_MESH_TIE);
  // Mesh game data is used where it lies: the pointer is the asset's own data, not a copy.
  EXPECT_EQ(tie.meshGameData, WAD_AssetData(Find("rock.mgd", WAD_TYPE_TIES)));

  // Moby types: class, hooks and forms.
  MobyType& rigid = i.mobyTypes[0];
  MobyType& pickup = i.mobyTypes[1];
  MobyType& animated = i.mobyTypes[2];
  EXPECT_EQ(rigid.mobyClass, &classes_[0]);
  EXPECT_EQ(rigid.init, Init);
  EXPECT_EQ(rigid.update, Update);
  // One call of the hook for each of the three moby types, although five mobys are placed.
  EXPECT_EQ(g_typeLoads, 3);
  const MobyForm& f = rigid.forms[0];
  ASSERT_NE(f.model, nullptr);
  EXPECT_EQ(f.model, pickup.forms[0].model);  // one model slot for both types
  // The three slots are the bush, the rock and the crate. The crate is used by two types but takes
  // one slot, and the robot's skinned mesh takes none.
  EXPECT_EQ(MODEL_UsedSlots(), 3u);
  EXPECT_EQ(f.animSet, nullptr);
  EXPECT_EQ(f.name, Sig("CrateForm"));
  EXPECT_EQ(f.soundCount, 3);
  ASSERT_NE(f.soundList, nullptr);
  EXPECT_EQ(f.soundList[2], 0x33u);
  EXPECT_EQ(pickup.forms[0].soundCount, 0);
  EXPECT_EQ(pickup.forms[0].soundList, nullptr);
  ASSERT_NE(f.prims[0], nullptr);
  ASSERT_NE(f.prims[1], nullptr);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(f.prims[1])[0], 2);  // count byte
  EXPECT_EQ(f.meshGameData, WAD_AssetData(Find("crate.mgd", WAD_TYPE_MOBY_FORMS)));
  // The skinned mesh and the animation set are converted in place too, so both pointers equal the
  // asset data.
  EXPECT_EQ(static_cast<void*>(animated.forms[0].model), WAD_AssetData(Find("robot.skin", WAD_TYPE_MOBY_FORMS)));
  EXPECT_EQ(static_cast<void*>(animated.forms[0].animSet), WAD_AssetData(Find("robot.anim", WAD_TYPE_MOBY_FORMS)));

  // Placed mobys: active, with private blocks 8 bytes apart (6 rounded up to 4) and the next type
  // 32 bytes on (24 rounded up to 16).
  for (uint32_t k = 0; k < 3; k++) {
    EXPECT_EQ(i.mobys[k].type, &rigid);
    EXPECT_TRUE(i.mobys[k].flags & MOBY_FLAG_ACTIVE);
  }
  ASSERT_NE(i.mobys[0].privateData, nullptr);
  EXPECT_EQ(i.mobys[1].privateData, static_cast<uint8_t*>(i.mobys[0].privateData) + 8);
  EXPECT_EQ(i.mobys[2].privateData, static_cast<uint8_t*>(i.mobys[0].privateData) + 16);
  EXPECT_EQ(i.mobys[3].privateData, nullptr);  // Pickup has no private block
  // Pickup lies between the two types but takes no space: the three Rigid blocks fill 24 bytes,
  // and the Animated block follows at 32.
  EXPECT_EQ(i.mobys[4].privateData, static_cast<uint8_t*>(i.mobys[0].privateData) + 32);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(i.mobys[0].privateData) % 16, 0u);
  // The animated moby has its mixer, bound to the form's skeletons, with a saved pose per joint.
  const Moby& robot = i.mobys[4];
  EXPECT_EQ(robot.type, &animated);
  EXPECT_TRUE(robot.flags & MOBY_FLAG_ACTIVE);
  ASSERT_NE(robot.mixer, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(robot.mixer) % 16, 0u);
  const GDE_SkinModel* skin = reinterpret_cast<const GDE_SkinModel*>(animated.forms[0].model);
  EXPECT_EQ(robot.mixer->trackSlots[0].skeletons, skin->skeletons);
  EXPECT_EQ(robot.mixer->trackSlots[1].skeletons, skin->skeletons);
  ASSERT_NE(robot.mixer->savedPose, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(robot.mixer->savedPose) % 16, 0u);
  // The moby engine and the tie and shrub code have the level.
  ASSERT_NE(MOBY_GetLevel(), nullptr);
  EXPECT_EQ(MOBY_GetLevel()->bogBase, base);
  EXPECT_EQ(MOBY_GetLevel()->types, i.mobyTypes);
  EXPECT_EQ(MOBY_GetLevel()->mobyCount, 5u);
  EXPECT_EQ(MOBY_GetLevel()->ambient, 0xFF102030u);
  ASSERT_NE(TIE_GetLevel(), nullptr);
  EXPECT_EQ(TIE_GetLevel()->tieCount, 2u);
  EXPECT_EQ(TIE_GetLevel()->shrubTypes, i.shrubTypes);

  // The second call must report success without running the type hooks again; converting the file
  // twice would treat finished pointers as file offsets.
  EXPECT_EQ(LOADER_InitLevel(), 1);  // built already
  EXPECT_EQ(g_typeLoads, 3);
}

// A type whose class does not match the level data keeps no hooks and its mobys stay out of the
// level; every other type loads.
TEST_F(LoaderTest, TypesThatDoNotMatchTheirClass) {
  // The message is a printf format whose signatures are filled in by the loop. keepsClass tells
  // the two kinds of failure apart: a mismatch leaves the class on the type but no hooks, while a
  // missing table entry leaves no class.
  struct Case {
    const char* what;
    std::function<void(LoaderTest&, TestLevel&)> change;
    const char* message;
    bool keepsClass;
  };
  // In the first case only the size differs, 8 in the class against 4 in the file. In the second
  // the size still agrees and only pad became Pad, which changes the case-sensitive signature. In
  // the third the erased entry 1 is Pickup.
  const Case cases[] = {
      {"pvars size", [](LoaderTest& f, TestLevel&) { f.classes_[1].pvarsSize = 8; },
       "Actual pvars struct size (8 bytes) does not match pvars struct size in BOG file (4 bytes) for moby type "
       "\"<0x%08X>\".  Perhaps the BOG file needs to be re-exported.",
       true},
      {"one character of the declaration", [](LoaderTest& f, TestLevel&) { f.classes_[1].pvarsText = "u8 kind; u8 Pad[3];"; },
       "Signature of actual pvars struct (0x%08X) does not match signature of pvars struct in BOG file (0x%08X) for moby "
       "type \"<0x%08X>\".  Perhaps the BOG file needs to be re-exported.",
       true},
      {"no class", [](LoaderTest& f, TestLevel&) { f.table_.erase(f.table_.begin() + 1); },
       "No entry for moby type \"<0x%08X>\" (0x%08X) in moby table.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores classes_ and table_ after the change made by the case before.
    SetUp();
    TestLevel t;
    c.change(*this, t);
    // Has to follow the change: erasing an entry shortens the table, and the count given in SetUp
    // would be one too high.
    MOBY_UseTable(table_.data(), uint32_t(table_.size()));
    Use(t);
    ErrCapture reports;
    ASSERT_EQ(LOADER_InitLevel(), 1);
    ASSERT_GE(reports.size(), 1u);
    char want[400];
    const uint32_t name = Sig("Pickup");
    // The three formats take different arguments: the signature report wants the class's
    // signature, then the one in the file, then the type; the missing entry names the type twice;
    // the size report names it once.
    if (std::strstr(c.message, "Signature of actual")) {
      std::snprintf(want, sizeof want, c.message, SIG_CalcCaseSensitiveSignature(classes_[1].pvarsText),
                    SIG_CalcCaseSensitiveSignature(kPickupPvars), name);
    } else if (std::strstr(c.message, "No entry")) {
      std::snprintf(want, sizeof want, c.message, name, name);
    } else {
      std::snprintf(want, sizeof want, c.message, name);
    }
    EXPECT_EQ(reports.Text(0), want);
    EXPECT_EQ(reports.Severity(0), ERR_WARNING);
    const BogInfo& i = *BOG_Info;
    MobyType& pickup = i.mobyTypes[1];
    EXPECT_EQ(pickup.mobyClass != nullptr, c.keepsClass);
    EXPECT_EQ(pickup.init, nullptr);
    // Before a form is loaded, the word of its model pointer still holds the model's signature
    // from the file. Finding it unchanged shows that the loader stopped before the forms.
    EXPECT_EQ(Word(&pickup.forms[0].model), Sig("crate.gde"));  // no form was loaded
    EXPECT_EQ(i.mobys[3].type, nullptr);
    EXPECT_FALSE(i.mobys[3].flags & MOBY_FLAG_ACTIVE);
    // The rest of the level is there.
    EXPECT_EQ(i.mobyTypes[0].init, Init);
    EXPECT_NE(i.mobyTypes[0].forms[0].model, nullptr);
    EXPECT_TRUE(i.mobys[0].flags & MOBY_FLAG_ACTIVE);
    EXPECT_GE(i.tieTypes[0].modelId, 0);
  }
}

TEST_F(LoaderTest, ClassWithoutPvarsIsNotCompared) {
  TestLevel t;
  // A signature that fits no declaration here. The load must still be silent, because the class
  // has no pvars text to compare it with.
  t.bog.mobyTypes[1].pvarsSignature = 0x12345678;
  t.bog.mobyTypes[1].pvarsSize = 0;
  t.bog.mobys[3].hasPvars = false;
  classes_[1].pvarsText = nullptr;
  classes_[1].pvarsSize = 0;
  Use(t);
  ErrCapture reports;
  ASSERT_EQ(LOADER_InitLevel(), 1);
  // The streamed text is evaluated only when the check fails, so Text(0) is not asked for while
  // the capture is empty.
  EXPECT_TRUE(reports.empty()) << reports.Text(0);
  EXPECT_EQ(BOG_Info->mobyTypes[1].init, Init);
}

// Forms whose assets are missing or broken are disabled, with the form's own report; the level
// goes on.
TEST_F(LoaderTest, FormsWithoutTheirAssets) {
  struct Case {
    const char* what;
    std::function<void(TestLevel&)> change;
    std::string message;
    bool disabled;
  };
  // The common tail of the form reports. Form and type appear in it as eight hex digits, whereas
  // the asset's signature in front of it is printed in decimal.
  const std::string where = " for form \"<0x" + [] {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", Sig("CrateForm"));
    return std::string(b);
  }() + ">\" of moby type \"<0x" + [] {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", Sig("Rigid"));
    return std::string(b);
  }() + ">\".";
  // Removes an asset by name, which leaves the BOG file's signature pointing at nothing. After an
  // erase the loop skips the next element; that does no harm because asset names in the level are
  // unique.
  auto erase = [](TestLevel& t, const char* name) {
    for (size_t k = 0; k < t.assets.size(); k++) {
      if (t.assets[k].name == name) t.assets.erase(t.assets.begin() + long(k));
    }
  };
  // Four cases disable the form. Missing mesh game data is reported but the form stays in use, and
  // a form index past the end concerns one moby, not the form. The broken primitives case
  // overwrites the first tag byte of assets[4], crate.pcol.
  const Case cases[] = {
      {"model missing", [&](TestLevel& t) { erase(t, "crate.gde"); },
       "Unable to load GDE file with signature " + std::to_string(Sig("crate.gde")) + where, true},
      {"collision mesh missing", [](TestLevel& t) { t.bog.mobyTypes[0].forms[0].collisionSignature = 0xC011; },
       "Unable to load collision mesh file with signature " + std::to_string(0xC011) + where, true},
      {"primitives missing", [&](TestLevel& t) { erase(t, "crate.pcol"); },
       "Unable to load collision primitive file with signature " + std::to_string(Sig("crate.pcol")) + where, true},
      {"primitives broken", [](TestLevel& t) { t.assets[4].data[0] = 'X'; },
       "PCOL file \"crate.pcol\" has incorrect tag.  The file is probably not a valid PCOL file.", true},
      {"mesh game data missing", [&](TestLevel& t) { erase(t, "crate.mgd"); },
       "Cannot find mesh game data (MGD) (signature = 0x" + [] {
         char b[16];
         std::snprintf(b, sizeof b, "%x", Sig("crate.mgd"));
         return std::string(b);
       }() + ")",
       false},
      {"form index past the forms", [](TestLevel& t) { t.bog.mobys[1].form = 1; }, "Moby \"<0x00000065>\" uses form 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    TestLevel t;
    c.change(t);
    Use(t);
    ErrCapture reports;
    ASSERT_EQ(LOADER_InitLevel(), 1);
    ASSERT_GE(reports.size(), 1u);
    // Tests only that the report starts with the message, since some of the messages above give
    // just its beginning.
    EXPECT_EQ(reports.Text(0).rfind(c.message, 0), 0u) << reports.Text(0);
    const MobyForm& f = BOG_Info->mobyTypes[0].forms[0];
    EXPECT_EQ(f.model == nullptr, c.disabled);
    // A disabled form must be cleared as a whole, including parts whose own assets were present:
    // with the model missing, the primitives and the mesh game data are there but must still be
    // null.
    if (c.disabled) {
      // Nothing of the form is left pointing anywhere, and its mobys are out.
      EXPECT_EQ(f.prims[0], nullptr);
      EXPECT_EQ(f.colMesh, nullptr);
      EXPECT_EQ(f.meshGameData, nullptr);
      EXPECT_EQ(BOG_Info->mobys[0].type, nullptr);
    }
    // Pickup shares the model, and only loses its form when that is missing.
    const bool pickupLoses = c.what == std::string("model missing");
    EXPECT_EQ(BOG_Info->mobyTypes[1].forms[0].model == nullptr, pickupLoses);
    EXPECT_EQ((BOG_Info->mobys[3].flags & MOBY_FLAG_ACTIVE) != 0, !pickupLoses);
  }
}

TEST_F(LoaderTest, HeroSkinSignatureOnARigidFormIsAnOrdinaryModel) {
  TestLevel t;
  // Pickup's form has no animation, so this signature must be looked up in the archive like
  // another model, although it is the value that stands for the launcher's skin on animated forms.
  t.bog.mobyTypes[1].forms[0].modelSignature = LOADER_HERO_SKIN_SIGNATURE;
  t.assets.push_back(lvlw::MakeAsset("hero as file", WAD_TYPE_MOBY_FORMS, Gde(lvlw::kMeshTie), LOADER_HERO_SKIN_SIGNATURE));
  t.bog.mobyTypes[2].forms[0].modelSignature = LOADER_HERO_SKIN_SIGNATURE;  // animated: the launcher's skin
  Use(t);
  // The launcher's skin: here the robot's mesh, converted as the launcher would have it.
  GDE_SkinModel* heroSkin = nullptr;
  // Must come after Use, since the robot's mesh is taken from the archive. No form names
  // robot.skin any more, so the animated form can get this mesh only through the launcher block.
  ASSERT_EQ(LOAD_CHARACTER_SkinGdeFile(Find("robot.skin", WAD_TYPE_MOBY_FORMS), &heroSkin), 1);
  auto launcher = std::make_unique<LauncherBlock>();
  // The block stores the skin as a 32-bit address. A loadedSkin of 0 means that a skin is there,
  // and -1 that there is none.
  launcher->skinBuffer = uint32_t(reinterpret_cast<uintptr_t>(heroSkin));
  launcher->loadedSkin = 0;
  LAUNCH_SetBlock(launcher.get());
  ErrCapture reports;
  ASSERT_EQ(LOADER_InitLevel(), 1);
  EXPECT_TRUE(reports.empty()) << reports.Text(0);
  EXPECT_EQ(BOG_Info->mobyTypes[1].forms[0].model,
            reinterpret_cast<GDE_Model*>(WAD_AssetData(LOADER_FindAsset(LOADER_HERO_SKIN_SIGNATURE, WAD_TYPE_MOBY_FORMS))));
  EXPECT_EQ(static_cast<void*>(BOG_Info->mobyTypes[2].forms[0].model), heroSkin);
  EXPECT_NE(BOG_Info->mobys[4].mixer, nullptr);
  launcher->loadedSkin = -1;  // no skin: the form is disabled without a report
  // A fresh start is needed because the level is already built. The capture is the same one as
  // before, so the check below covers both loads.
  SetUp();
  Use(t);
  ASSERT_EQ(LOADER_InitLevel(), 1);
  EXPECT_TRUE(reports.empty()) << reports.Text(0);
  EXPECT_EQ(BOG_Info->mobyTypes[2].forms[0].model, nullptr);
  // The launcher code keeps the pointer, so it is cleared before the unique_ptr frees the block at
  // the end of the test.
  LAUNCH_SetBlock(nullptr);
}

TEST_F(LoaderTest, TieAndShrubModelsThatFail) {
  TestLevel t;
  t.bog.tieTypes[0].gdeSignature = 0xBAD;
  t.bog.tieTypes[0].collisionSignature = 0xC0;
  t.bog.shrubTypes[0].gdeSignature = 0xBAD2;
  Use(t);
  ErrCapture reports;
  ASSERT_EQ(LOADER_InitLevel(), 1);
  // Shrubs are handled before ties, so the shrub's report comes first. The tie's missing model
  // does not stop the loader from trying its collision mesh, which gives the third report.
  // Signatures are printed in decimal: 0xBAD2 is 47826, 0xBAD is 2989 and 0xC0 is 192.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports.Text(0), "Unable to load GDE file with signature 47826 for shrub with model signature 0x00005555.");
  EXPECT_EQ(reports.Text(1), "Unable to load GDE file with signature 2989 for tie with model signature 0x00007777.");
  EXPECT_EQ(reports.Text(2), "Unable to load tie collision mesh with signature 192 for tie with model signature 0x00007777.");
  // -1 marks a type without a model. Slot 0 is a valid id, so code that uses modelId has to test
  // for a negative value, not for zero.
  EXPECT_EQ(BOG_Info->tieTypes[0].modelId, -1);
  EXPECT_EQ(BOG_Info->shrubTypes[0].modelId, -1);
  EXPECT_EQ(BOG_Info->tieTypes[0].colMesh, nullptr);
}

TEST_F(LoaderTest, BrokenOrMissingBogBuildsNothing) {
  // A call without an archive is not remembered as a failed load: the call after Use below does
  // read the file and reports its version.
  EXPECT_EQ(LOADER_InitLevel(), 0);  // no archive at all
  TestLevel t;
  lvlw::BogLayout L;
  t.bog.overrides.version = 57;
  Use(t, &L);
  ErrCapture reports;
  EXPECT_EQ(LOADER_InitLevel(), 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Text(0), "Game expects BOG file version 58, but BOG file is actually version 57.");
  EXPECT_EQ(BOG_Info, nullptr);
  EXPECT_EQ(MODEL_UsedSlots(), 0u);
  // A file that was refused is not read again; the count of reports stays at 1.
  EXPECT_EQ(LOADER_InitLevel(), 0);  // not tried again
  EXPECT_EQ(reports.size(), 1u);
  // A file without tables is an empty level.
  SetUp();
  // A new level drops the version override of the first part, so only the size word is out of the
  // ordinary.
  t = TestLevel();
  // The size word claims 100 bytes, which ends the file before its tables. The loader takes that
  // as a level with nothing placed, yet still reads the colour from the header.
  t.bog.overrides.sizeWord = 100;
  Use(t);
  EXPECT_EQ(LOADER_InitLevel(), 1);
  ASSERT_NE(BOG_Info, nullptr);
  EXPECT_EQ(BOG_Info->colour, 0xFF102030u);
  EXPECT_EQ(BOG_Info->mobyCount, 0u);
}

// "PCOL" collision primitive files.
TEST_F(LoaderTest, BrokenPrimitiveFiles) {
  using Damage = std::function<void(lvlw::PcolFile&, Bytes&, const lvlw::PcolLayout&)>;
  // Overwrites one 32-bit word of the written file; memcpy keeps this valid at unaligned offsets.
  auto put = [](Bytes& b, uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  struct Case {
    const char* what;
    Damage damage;
    const char* message;
  };
  // The header takes 20 bytes, with the size word at 8 and the second set's offset at 16. A set
  // record takes 8: its count in the first byte, the offset of its primitives at 4. So a set at
  // size - 4 runs out of the file, primitives at 16 still touch the header's last word, and a
  // second set 4 bytes behind the first overlaps it.
  const Case cases[] = {
      {"tag", [](lvlw::PcolFile& f, Bytes&, auto&) { f.tag = "PCOX"; },
       "PCOL file \"p\" has incorrect tag.  The file is probably not a valid PCOL file."},
      {"version", [](lvlw::PcolFile& f, Bytes&, auto&) { f.version = 3; },
       "Game expects PCOL file version 2, but PCOL file \"p\" is actually version 3."},
      {"size word past the asset", [&](lvlw::PcolFile&, Bytes& b, auto&) { put(b, 8, uint32_t(b.size()) + 4); },
       "PCOL file \"p\" is damaged: its size word passes the end of the asset."},
      {"set past the end", [&](lvlw::PcolFile&, Bytes& b, auto&) { put(b, 16, uint32_t(b.size()) - 4); },
       "PCOL file \"p\" is damaged: a primitive set lies outside the file."},
      {"primitives past the end", [&](lvlw::PcolFile&, Bytes& b, const lvlw::PcolLayout& L) { b[L.sets[1]] = 200; },
       "PCOL file \"p\" is damaged: its primitives lie outside the file."},
      {"primitives inside the header", [&](lvlw::PcolFile&, Bytes& b, const lvlw::PcolLayout& L) { put(b, L.sets[1] + 4, 0); },
       "PCOL file \"p\" is damaged: its primitives start inside its header."},
      {"primitives on the header's last word", [&](lvlw::PcolFile&, Bytes& b, const lvlw::PcolLayout& L) { put(b, L.sets[0] + 4, 16); },
       "PCOL file \"p\" is damaged: its primitives start inside its header."},
      {"sets overlap", [&](lvlw::PcolFile&, Bytes& b, const lvlw::PcolLayout& L) { put(b, 16, L.sets[0] + 4); },
       "PCOL file \"p\" is damaged: its two primitive sets overlap."},
      {"shorter than the header", [&](lvlw::PcolFile&, Bytes& b, auto&) { b.resize(16); },
       "PCOL file \"p\" is damaged: it is shorter than its header."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lvlw::PcolFile f;
    f.present[1] = true;
    f.sets[0].resize(1);
    f.sets[1].resize(2);
    lvlw::PcolLayout L;
    Bytes b = lvlw::WritePcol(f, &L);
    c.damage(f, b, L);
    // The tag and version cases change the description, not the bytes, so the file is written
    // again for them. In the other cases the description is untouched, and writing again would
    // wipe out the damage.
    if (f.tag || f.version >= 0) b = lvlw::WritePcol(f, &L);
    UseArchive({lvlw::MakeAsset("p", WAD_TYPE_MOBY_FORMS, b)});
    WadAsset* a = Find("p", WAD_TYPE_MOBY_FORMS);
    // The data as it was before loading. A refused file must stay byte for byte the same, so the
    // loader has to finish its checks before it converts the first offset.
    Bytes before(WAD_AssetData(a), WAD_AssetData(a) + a->dataSize);
    MobyForm form = {};
    // A pointer that is not null, so the check below proves that a failed load clears the form's
    // sets and does not merely leave them alone.
    form.prims[0] = reinterpret_cast<MobyPrimSet*>(1);
    ErrCapture reports;
    EXPECT_EQ(LOADER_LoadPCOL(&form, a), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.Text(0), c.message);
    EXPECT_EQ(form.prims[0], nullptr);
    EXPECT_EQ(std::memcmp(before.data(), WAD_AssetData(a), a->dataSize), 0);
  }
  // A file of 20 bytes has no sets: it loads, and stays unconverted.
  lvlw::PcolFile empty;
  empty.present[0] = false;
  UseArchive({lvlw::MakeAsset("p", WAD_TYPE_MOBY_FORMS, lvlw::WritePcol(empty))});
  WadAsset* a = Find("p", WAD_TYPE_MOBY_FORMS);
  MobyForm form = {};
  EXPECT_EQ(LOADER_LoadPCOL(&form, a), 1);
  // Without sets there is no offset to convert, so success does not imply WAD_CONV_DONE.
  EXPECT_EQ(a->convState, WAD_CONV_NONE);
  EXPECT_EQ(LOADER_LoadPCOL(&form, nullptr), 0);
}

TEST_F(LoaderTest, PrimitiveSetsAreConvertedOnce) {
  lvlw::PcolFile f;
  f.present[1] = true;
  f.sets[0].resize(1);
  f.sets[1].resize(3);
  lvlw::PcolLayout L;
  UseArchive({lvlw::MakeAsset("p", WAD_TYPE_MOBY_FORMS, lvlw::WritePcol(f, &L))});
  WadAsset* a = Find("p", WAD_TYPE_MOBY_FORMS);
  MobyForm x = {}, y = {};
  ASSERT_EQ(LOADER_LoadPCOL(&x, a), 1);
  // Two forms may share one file. The second load must hand out the sets as converted; adding the
  // base address again would ruin the pointers the first form already uses.
  ASSERT_EQ(LOADER_LoadPCOL(&y, a), 1);
  EXPECT_EQ(x.prims[1], y.prims[1]);
  // The word at 4 of a set was an offset from the start of the file and is now base plus that
  // offset.
  EXPECT_EQ(Word(x.prims[1], 4), Addr(WAD_AssetData(a)) + L.primitives[1]);
}

// "MGD0" mesh game data.
TEST_F(LoaderTest, MeshGameDataIsConvertedOnceAndBrokenFilesAreRefused) {
  lvlw::MgdFile m;
  m.hasPieces = true;
  m.pieces.resize(2);
  m.hasRecord[0] = m.hasRecord[1] = true;
  lvlw::MgdLayout L;
  UseArchive({lvlw::MakeAsset("good", WAD_TYPE_TIES, lvlw::WriteMgd(m, &L))});
  uint8_t* data = static_cast<uint8_t*>(LOADER_LoadMeshGameData(Sig("good"), WAD_TYPE_TIES));
  ASSERT_EQ(data, WAD_AssetData(Find("good", WAD_TYPE_TIES)));
  // Header word 4 leads to the piece list, and 8 and 12 to the two records. The offsets, in the
  // header and inside the records, become addresses, while the piece count at word 4 of the list
  // stays a plain number.
  EXPECT_EQ(Word(data, 4), Addr(data) + L.pieceList);
  EXPECT_EQ(Word(data + L.pieceList), Addr(data) + L.pieces);
  EXPECT_EQ(Word(data + L.pieceList, 4), 2u);
  EXPECT_EQ(Word(data, 12), Addr(data) + L.records[1]);
  EXPECT_GT(Word(data + L.records[1], 8), Addr(data));
  EXPECT_EQ(LOADER_LoadMeshGameData(Sig("good"), WAD_TYPE_TIES), data);
  EXPECT_EQ(Word(data, 4), Addr(data) + L.pieceList);  // not converted twice
  // Signature 0 means that no mesh game data is named, and gives null.
  EXPECT_EQ(LOADER_LoadMeshGameData(0, WAD_TYPE_TIES), nullptr);

  auto put = [](Bytes& b, uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* message;
  };
  // The layout L of the good file also fits these files, since they are written from the same
  // description. A count of 1000 and a count of 0xFFFFFFFF must both be refused, so the size check
  // may neither wrap nor take the count as a small negative number. A record at offset 4 lies on
  // the header, which counts as an overlap.
  const Case cases[] = {
      {"tag", [](Bytes& b) { b[3] = '1'; },
       "Version mismatch for mesh game data (MGD) (signature = 0x%x, file \"bad\").  File version is MGD1, game expects version MGD0"},
      {"piece list past the end", [&](Bytes& b) { put(b, 4, uint32_t(b.size()) - 8); },
       "Mesh game data (MGD) (signature = 0x%x, file \"bad\") is damaged: a record lies outside the file."},
      {"piece table past the end", [&](Bytes& b) { put(b, L.pieceList + 4, 1000); },
       "Mesh game data (MGD) (signature = 0x%x, file \"bad\") is damaged: its piece table lies outside the file."},
      {"negative piece count", [&](Bytes& b) { put(b, L.pieceList + 4, 0xFFFFFFFFu); },
       "Mesh game data (MGD) (signature = 0x%x, file \"bad\") is damaged: its piece table lies outside the file."},
      {"two records are one", [&](Bytes& b) { put(b, 12, L.records[0]); },
       "Mesh game data (MGD) (signature = 0x%x, file \"bad\") is damaged: two records overlap."},
      {"record on the header", [&](Bytes& b) { put(b, 8, 4); },
       "Mesh game data (MGD) (signature = 0x%x, file \"bad\") is damaged: two records overlap."},
      {"offset past the end", [&](Bytes& b) { put(b, L.records[0] + 8, uint32_t(b.size()) + 1); },
       "Mesh game data (MGD) (signature = 0x%x, file \"bad\") is damaged: an offset lies outside the file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = lvlw::WriteMgd(m);
    c.damage(b);
    UseArchive({lvlw::MakeAsset("bad", WAD_TYPE_TIES, b)});
    WadAsset* a = Find("bad", WAD_TYPE_TIES);
    Bytes before(WAD_AssetData(a), WAD_AssetData(a) + a->dataSize);
    ErrCapture reports;
    EXPECT_EQ(LOADER_LoadMeshGameData(Sig("bad"), WAD_TYPE_TIES), nullptr);
    ASSERT_EQ(reports.size(), 1u);
    char want[300];
    std::snprintf(want, sizeof want, c.message, Sig("bad"));
    EXPECT_EQ(reports.Text(0), want);
    // As with the primitive files, a refusal must leave the data unchanged, even when the damage
    // sits in a record behind others that are in order.
    EXPECT_EQ(std::memcmp(before.data(), WAD_AssetData(a), a->dataSize), 0);
  }
}

TEST_F(LoaderTest, WorldCollisionMeshAndItsFallback) {
  colw::Mesh mesh;
  mesh.AddBox({-8, -1, -8}, {8, 0, 8}, colw::SurfaceId("Ground"));
  Bytes col, noGrid, surfaces;
  std::string error;
  ASSERT_TRUE(colw::WriteCol(mesh, {}, &col, &error)) << error;
  ASSERT_TRUE(colw::WriteStd({{"Ground", 0, 1, 0, 0}}, &surfaces, &error)) << error;
  noGrid = col;
  std::memset(noGrid.data() + 20, 0, 16);  // no sectors: a mesh without a grid
  // The fallback counts as success: the result is 1 although the file was missing or had no grid.
  // Only the lack of surface types gives 0, and then not even the default mesh is made.
  struct Case {
    const char* what;
    const Bytes* file;  // null: no asset
    bool surfaceTable;
    int result;
    const char* message;  // the first report, null: none
    bool fallback;
  };
  const Case cases[] = {
      {"mesh with a grid", &col, true, 1, nullptr, false},
      {"mesh without a grid", &noGrid, true, 1, "Collision mesh \"world.col\" has no grid.  Using default collision mesh.", true},
      {"no asset", nullptr, true, 1, "Unable to load world collision mesh.  Using default collision mesh.", true},
      {"no surface types: no mesh at all", &col, false, 0, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The last case needs a start without surface types, but the cases before it have loaded them.
    COL_Reset();
    std::vector<wadw::Asset> assets;
    if (c.file) assets.push_back(lvlw::MakeAsset("world.col", WAD_TYPE_WORLD_COLLISION, *c.file));
    // The surface table is in the archive in all four cases; what differs is whether
    // LOADER_COLInit has loaded it.
    assets.push_back(colw::SurfaceAsset(surfaces));
    UseArchive(assets);
    WadAsset* a = c.file ? Find("world.col", WAD_TYPE_WORLD_COLLISION) : nullptr;
    ErrCapture reports;
    if (c.surfaceTable) { ASSERT_EQ(LOADER_COLInit(colw::kSurfaceAssetSignature), 1); }
    EXPECT_EQ(LOADER_LoadCollisionMesh(a), c.result);
    if (c.message) {
      ASSERT_GE(reports.size(), 1u);
      EXPECT_EQ(reports.Text(0), c.message);
    } else {
      EXPECT_TRUE(reports.empty()) << reports.Text(0);
    }
    ColMesh* world = COL_GetWorldMesh();
    if (c.result) {
      ASSERT_NE(world, nullptr);
      EXPECT_NE(world->grid, nullptr);
      EXPECT_EQ(world->triangleCount, c.fallback ? 2 : 12);  // the 50 x 50 square, or the box
    } else {
      EXPECT_EQ(world, nullptr);
    }
    if (a) {
      // With the fallback the asset still ends as done, not failed: the state follows the result
      // of the load, not whether the file's own mesh is in use.
      EXPECT_EQ(a->convState, c.result ? WAD_CONV_DONE : WAD_CONV_FAILED);
      if (c.fallback) { EXPECT_EQ(a->convResult, nullptr); }  // it does not keep the freed mesh
      EXPECT_EQ(LOADER_LoadCollisionMesh(a), c.result);  // an asset is converted once
    }
  }
  // Leaves no world mesh or surface types behind for the tests that follow.
  COL_Reset();
}

TEST_F(LoaderTest, SmallLookupsReportWhatIsMissing) {
  UseArchive({});
  ErrCapture reports;
  EXPECT_EQ(LOADER_COLInit(0), 0);
  EXPECT_EQ(LOADER_COLInit(0x1234), 0);
  EXPECT_EQ(LOADER_LoadTexture(0x99, 8), 0);  // the built-in picture
  // Both entries start as non-null, so the check shows that a missing sound is written as null and
  // not skipped.
  GDE_Sound* out[2] = {reinterpret_cast<GDE_Sound*>(1), reinterpret_cast<GDE_Sound*>(1)};
  const Signature sounds[2] = {0xAB, 0xCD};
  LOADER_SetUpSoundArray(out, sounds, 2);
  EXPECT_EQ(out[0], nullptr);
  // Two reports from the surface types, one from the texture and one for each sound. The first two
  // kinds print the signature in decimal: 0x1234 is 4660 and 0x99 is 153.
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports.Text(0), "No signature provided for surface type definitions file.");
  EXPECT_EQ(reports.Text(1), "Unable to open surface type definitions file 4660");
  EXPECT_EQ(reports.Text(2), "Could not load texture 153 from asset bank 8");
  EXPECT_EQ(reports.Text(3),
            "Sound asset with signature 0x000000ab is missing! This can cause crashes and sound not showing up problems! YOU "
            "HAVE BEEN WARNED!");
  // The severity is fatal, yet the call goes on: the second missing sound gets its own report as
  // well.
  EXPECT_EQ(reports.Severity(3), ERR_FATAL);
}

// Needs no level, since the function only works on the string. What follows the last dot is
// replaced, so level06.mb.wad keeps its .mb; a path without a dot gets the ending added, and a
// trailing dot is not doubled.
TEST(OcclusionSamples, PathFromTheArchiveName) {
  const char* cases[][2] = {
      {"ART/LEVELS/level06/DATA/level06.mb.wad", "ART/LEVELS/level06/DATA/level06.mb.occl.samp"},
      {"level06.mb.wad", "level06.mb.occl.samp"},
      {"disc0:/A/NODOT", "disc0:/A/NODOT.occl.samp"},
      {"x.", "x.occl.samp"},
  };
  for (auto& c : cases) {
    char out[128];
    LOADER_OcclusionSamplePath(c[0], out, sizeof out);
    EXPECT_STREQ(out, c[1]);
  }
  // Eight bytes hold seven characters and the terminating zero, so a path that is too long is cut
  // off but still ends properly.
  char small[8];
  LOADER_OcclusionSamplePath(cases[0][0], small, sizeof small);
  EXPECT_STREQ(small, "ART/LEV");
}

}  // namespace
