// test-labels: levelflow
// The level load, the HUD texts and the game state for the level, the restart in place (state 8)
// and the reload (state 9), on levels built with the level writer.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/view.h"

#include "CORE/DynaGrid.h"
#include "CORE/frame_timing.h"
#include "CORE/level.h"
#include "CORE/level_backup.h"
#include "CORE/level_load_test_support.h"
#include "CORE/Player/weapon.h"
#include "CORE/gamestate_block.h"
#include "HUD/fade.h"
#include "HUD/hud.h"
#include "CORE/shell_test_support.h"
#include "ENGINE/model.h"
#include "ENGINE/moby.h"
#include "ENGINE/tie.h"
#include "HUD/screen.h"
#include "SHARED/maths.h"
#include "HUD/locdb.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error_capture.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/colwriter/colwriter.h"
#include "tools/levelwriter/json.h"
#include "tools/levelwriter/leveldesc.h"
#include "tools/levelwriter/levelfixture.h"

namespace {

using shelltest::Calls;
using shelltest::Only;

// The Init hook of the test type: which mobys were created, and whether at the load.
struct Created {
  uint32_t uid;
  uint8_t firstInit;
};
std::vector<Created> g_created;
int32_t CrateInit(Moby* moby) {
  g_created.push_back({moby->uid, LEVEL_FirstInit});
  return 1;
}
void CrateDestroy(Moby*) {}

const MobyClass kCrate = [] {
  MobyClass c = {};
  c.name = "LevelTestCrate";
  c.init = CrateInit;
  c.destroy = CrateDestroy;
  c.pvarsText = "u32 hits; f32 height;";
  c.pvarsSize = 8;
  c.flags = MOBY_CLASS_NO_UPDATE | MOBY_CLASS_NO_ANIMATE | MOBY_CLASS_NO_DRAW;
  return c;
}();

// A level with a world mesh and collision, three sky layers, ties small enough for the fine grid,
// one for the coarse grid and one too large for either (twice), shrubs, and four crates.
const char kLevel[] = R"({
  "models": {
    "world": {"kind": "static", "tiles": {"size": 16, "count": 2, "divisions": 1}},
    "sky0": {"kind": "static", "quadtree": false, "shape": {"sheet": {"size": 100, "height": 50}}},
    "sky1": {"kind": "static", "quadtree": false, "shape": {"sheet": {"size": 100, "height": 60}}},
    "sky2": {"kind": "static", "quadtree": false, "shape": {"sheet": {"size": 100, "height": 70}}},
    "small": {"kind": "tie", "shape": {"box": [4, 1, 4]}},
    "wide": {"kind": "tie", "shape": {"box": [4, 1, 1]}},
    "huge": {"kind": "tie", "shape": {"box": [20, 1, 1]}},
    "bush": {"kind": "shrub", "shape": {"box": [0.5, 0.5, 0.5]}}
  },
  "world": "world",
  "sky": ["sky0", "sky1", "sky2"],
  "collision": {"text": "surface Ground flags=0x1\nuse Ground\nbox -40 -1 -40 40 0 40\n"},
  "ties": [
    {"model": "small", "collision": {"text": "box -4 -1 -4 4 1 4\n"}, "instances": [{"position": [-20, 1, -20]}]},
    {"model": "wide", "collision": {"text": "box -4.005 -1 -0.5 4.005 1 0.5\n"},
     "instances": [{"position": [20, 1, 20]}, {"position": [20, 1, -20], "visible": 0}]},
    {"model": "huge", "collision": {"text": "box -20 -1 -0.5 20 1 0.5\n"},
     "instances": [{"position": [0, 1, 30]}, {"position": [0, 1, -30]}]}
  ],
  "shrubs": [
    {"model": "bush", "collision": {"text": "box -0.5 -0.5 -0.5 0.5 0.5 0.5\n"},
     "instances": [{"position": [5, 0.5, 5]}, {"position": [-5, 0.5, 5], "visible": 0}]}
  ],
  "mobyTypes": [{"name": "LevelTestCrate", "pvars": "u32 hits; f32 height;"}],
  "mobys": [
    {"name": "crate 0", "type": "LevelTestCrate", "position": [1, 0, 1], "pvars": {"hits": 10}},
    {"name": "crate 1", "type": "LevelTestCrate", "position": [2, 0, 1], "pvars": {"hits": 11}},
    {"name": "crate 2", "type": "LevelTestCrate", "position": [3, 0, 1], "pvars": {"hits": 12}},
    {"name": "crate 3", "type": "LevelTestCrate", "position": [4, 0, 1], "pvars": {"hits": 13}}
  ]
})";

uint32_t Uid(const char* name) { return wadw::NameSignature(name); }

// The weapon state that the level set-up leaves: the owned weapons, the vendor's weapon list in
// order and the mods marked on sale as "weapon,mod".
std::vector<int32_t> OwnedWeapons() {
  std::vector<int32_t> ids;
  for (uint32_t id = 0; id < WEAPON_COUNT; ++id)
    if (WEAPON_IsOwned(id, -1)) ids.push_back(int32_t(id));
  return ids;
}
std::vector<int32_t> VendorWeapons() {
  const GameStateBlock* b = GS_GetBlock();
  return std::vector<int32_t>(b->vendorList, b->vendorList + b->vendorCount);
}
std::vector<std::string> ModsOnSale() {
  std::vector<std::string> mods;
  for (uint32_t id = 0; id < WEAPON_COUNT; ++id)
    for (int32_t s = 0; s < 3; ++s)
      if (WEAPON_GetInfo(id, -1)->modOffered[s])
        mods.push_back(std::to_string(id) + "," + std::to_string(WEAPON_GetSlotModId(int32_t(id), s)));
  return mods;
}
void ClearWeaponSetUp() {
  for (uint32_t id = 0; id < WEAPON_COUNT; ++id) {
    WeaponInfo* w = WEAPON_GetInfo(id, -1);
    w->owned = 0;
    std::memset(w->modOffered, 0, sizeof w->modOffered);
  }
  GS_GetBlock()->vendorCount = 0;
  std::memset(GS_GetBlock()->vendorList, 0, sizeof GS_GetBlock()->vendorList);
}


class LevelTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    shelltest::FreshLevelData();
    table_[0] = {wadw::NameSignature(kCrate.name), &kCrate};
    MOBY_UseTable(table_, 1);
    g_created.clear();
  }
  void TearDown() override {
    MOBY_UseTable(nullptr, 0);
    shelltest::ClearLevelData();
    ShellTest::TearDown();
  }

  // Builds the description into the level archive, with `edit` applied to its assets first.
  void UseLevel(const char* json, void (*edit)(std::vector<wadw::Asset>*) = nullptr) {
    lvlw::Json root;
    std::string error;
    ASSERT_TRUE(lvlw::Json::Parse(json, &root, &error)) << error;
    lvlw::LevelBuild level;
    ASSERT_TRUE(lvlw::BuildLevel(root, ".", &level, &error)) << error;
    if (edit) edit(&level.assets);
    WadImage* image = lvlw::MakePoolImage(level.assets, &error);
    ASSERT_NE(image, nullptr) << error;
    LOADER_SetLevelWad(image);
    LOADER_COLInit(colw::kSurfaceAssetSignature);  // as the boot does before the load
  }

  Moby* MobyNamed(const char* name) {
    const MobyLevel* level = MOBY_GetLevel();
    for (uint32_t i = 0; level && i < level->mobyCount; ++i)
      if (level->mobys[i].uid == Uid(name)) return &level->mobys[i];
    return nullptr;
  }
  TieInstance* Tie(uint32_t type, uint32_t n) {
    TieInstance* t = TIE_GetLevel()->tieTypes[type].instances;
    while (n--) t = TIE_NextInstance(t);
    return t;
  }
  ShrubInstance* Shrub(uint32_t n) {
    ShrubInstance* s = TIE_GetLevel()->shrubTypes[0].instances;
    while (n--) s = SHRUB_NextInstance(s);
    return s;
  }
  std::vector<uint32_t> CreatedUids() const {
    std::vector<uint32_t> uids;
    for (const Created& c : g_created) uids.push_back(c.uid);
    return uids;
  }

  MobyTableEntry table_[1];
};

TEST_F(LevelTest, LoadBuildsEveryPartInOrder) {
  UseLevel(kLevel);
  ErrCapture reports;
  recording_.calls.clear();
  LEVEL_LoadLevel(LOADER_LEVEL_WAD_PATH);

  EXPECT_STRNE(OCCL_GetDebugPath(), "") << "the occlusion sample path is kept";

  // The one oversized tie type is reported once, for its first instance; then the breakables'
  // default bolt total.
  ASSERT_EQ(reports.size(), 2u) << reports.Text(0) << " / " << reports.Text(1);
  EXPECT_EQ(reports.Text(1), "No LevelSettings moby found.  Using default bolt total for breakables (6000).");
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "Dimensions of collision geometry (40.000x1.000) for tie model with signature 0x%08X exceed dimensions of "
                "Dynagrid coarse grid cell (38.000x38.000).  Please either reduce the size of the tie collision geometry "
                "or contact a programmer to discuss adjusting the dimensions of the collision grid.",
                Uid("huge"));
  EXPECT_EQ(reports.Text(0), expected);

  // Ties and shrubs by size in the fine or the coarse grid; the oversized ones in neither.
  struct Entry { GridHandle* grid; uint8_t kind; bool inserted; uint8_t gridIndex; };
  const Entry entries[] = {
      {&Tie(0, 0)->grid, OBJ_KIND_TIE, true, 0},   // 8.0 x 8.0
      {&Tie(1, 0)->grid, OBJ_KIND_TIE, true, 1},   // 8.01 x 1.0
      {&Tie(1, 1)->grid, OBJ_KIND_TIE, true, 1},   // hidden, inserted all the same
      {&Tie(2, 0)->grid, OBJ_KIND_TIE, false, 0},
      {&Tie(2, 1)->grid, OBJ_KIND_TIE, false, 0},
      {&Shrub(0)->grid, OBJ_KIND_SHRUB, true, 0},
      {&Shrub(1)->grid, OBJ_KIND_SHRUB, true, 0},
  };
  for (size_t i = 0; i < std::size(entries); ++i) {
    const Entry& e = entries[i];
    EXPECT_EQ(e.grid->kind, e.kind) << i;
    EXPECT_EQ(e.grid->index != GRID_NO_SLOT, e.inserted) << i;
    if (e.inserted) { EXPECT_EQ(e.grid->grid, e.gridIndex) << i; }
  }
  // The hidden ones carry the hidden flag in their grid entry.
  const GridEntry* hidden = &DynaGrid.grids[1].entries[Tie(1, 1)->grid.index];
  EXPECT_EQ(hidden->flags, 0x4202 | 0x20);
  EXPECT_EQ(DynaGrid.grids[0].entries[Shrub(1)->grid.index].flags, 0x4204 | 0x20);
  EXPECT_EQ(DynaGrid.grids[0].entries[Shrub(0)->grid.index].flags, 0x4204);

  // The mobys were created once, at the load, and the level keeps a backup of them.
  EXPECT_EQ(CreatedUids(), (std::vector<uint32_t>{Uid("crate 0"), Uid("crate 1"), Uid("crate 2"), Uid("crate 3")}));
  for (const Created& c : g_created) EXPECT_EQ(c.firstInit, 1);
  EXPECT_EQ(LEVEL_FirstInit, 0);
  EXPECT_NE(LEVEL_GetBackup(), nullptr);
  EXPECT_TRUE(GS_IsLevelVisited(6));

  const LEVEL_World* world = LEVEL_GetWorld();
  EXPECT_GE(world->worldModelId, 0);
  ASSERT_EQ(world->skyCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_GE(world->sky[i].modelId, 0) << i;
}

// A restart brings back every placed moby but those gone before the last continue point, and
// puts the data back as loaded; a reload starts afresh. Both run as the game states do.
TEST_F(LevelTest, RestartAndReloadPutTheLevelBack) {
  UseLevel(kLevel);
  LEVEL_LoadLevel(LOADER_LEVEL_WAD_PATH);
  LEVEL_LoadHudText();
  const uint32_t loads = HUD_LoadCount();
  Enter(GAME_STATE_PLAY);
  Moby* crate0 = MobyNamed("crate 0");
  ASSERT_NE(crate0, nullptr);
  LEVEL_SetMobyGone(MobyNamed("crate 1"));           // collected before the continue point
  const MATRIX4 here = crate0->matrix;
  LEVEL_SetContinuePoint(&here, 3, 0);
  LEVEL_SetMobyGone(MobyNamed("crate 2"));           // after it
  static_cast<uint32_t*>(crate0->pvars)[0] = 99;     // play changes the placed data
  crate0->matrix.row[3].x = 50;
  const uint16_t tieSlot = Tie(0, 0)->grid.index;

  struct Step { int32_t state; std::vector<const char*> created; bool continueValid; };
  const Step steps[] = {
      {GAME_STATE_RESTART_LEVEL, {"crate 0", "crate 2", "crate 3"}, true},
      {GAME_STATE_RESTART_LEVEL, {"crate 0", "crate 2", "crate 3"}, true},  // the same again
      {GAME_STATE_RELOAD_LEVEL, {"crate 0", "crate 1", "crate 2", "crate 3"}, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE("state " + std::to_string(s.state));
    g_created.clear();
    recording_.calls.clear();
    ClearWeaponSetUp();
    GAME_SetState(s.state, 0);
    Frame();  // enters the state
    Frame();  // runs it: back to play
    EXPECT_EQ(State(), GAME_STATE_PLAY);
    std::vector<uint32_t> uids;
    for (const char* n : s.created) uids.push_back(Uid(n));
    EXPECT_EQ(CreatedUids(), uids);
    for (const Created& c : g_created) EXPECT_EQ(c.firstInit, 0);
    EXPECT_EQ(static_cast<uint32_t*>(crate0->pvars)[0], 10u) << "pvars as loaded";
    EXPECT_EQ(crate0->matrix.row[3].x, 1.0f);
    EXPECT_EQ(Tie(0, 0)->grid.index, tieSlot) << "ties registered again";
    EXPECT_EQ(LEVEL_GetSavedContinue(nullptr, nullptr, nullptr, nullptr), s.continueValid);
    // A restart neither gives the starting weapons nor stocks the vendor again; a reload does.
    EXPECT_EQ(VendorWeapons().size(), s.state == GAME_STATE_RELOAD_LEVEL ? 6u : 0u) << "starting weapons and stock";
    EXPECT_EQ(HUD_LoadCount(), loads) << "the HUD is loaded once";
  }
}

// Without the world mesh, with a sky mesh that does not load and without the level data, the
// level still loads: warnings, empty slots, no mobys and no backup; a restart does not fail.
TEST_F(LevelTest, MissingMeshesAndLevelDataFallBack) {
  UseLevel(kLevel, [](std::vector<wadw::Asset>* assets) {
    std::vector<wadw::Asset> kept;
    for (wadw::Asset& a : *assets) {
      if (a.type == WAD_TYPE_WORLD_MESH || a.type == WAD_TYPE_BOG) continue;
      if (a.type == WAD_TYPE_SKY_MESHES && a.name == "sky1.gde") a.data.assign(64, 0xEE);
      kept.push_back(a);
    }
    *assets = kept;
  });
  ErrCapture reports;
  LEVEL_LoadLevel(LOADER_LEVEL_WAD_PATH);
  std::vector<std::string> texts;
  for (size_t i = 0; i < reports.size(); ++i)
    if (reports.Text(i).rfind("Unable to load GDE file", 0) == 0) texts.push_back(reports.Text(i));
  EXPECT_EQ(texts, (std::vector<std::string>{"Unable to load GDE file for world mesh.",
                                             "Unable to load GDE file \"sky1.gde\" for sky."}));
  const LEVEL_World* world = LEVEL_GetWorld();
  EXPECT_EQ(world->worldModelId, -1);
  EXPECT_EQ(world->skyCount, 3);
  EXPECT_EQ(world->sky[1].modelId, -1);
  EXPECT_GE(world->sky[2].modelId, 0);
  EXPECT_TRUE(g_created.empty());
  EXPECT_EQ(LEVEL_GetBackup(), nullptr);
  EXPECT_FALSE(LEVEL_RestartNeedsReload()) << "nothing placed, nothing to put back";
  Enter(GAME_STATE_RESTART_LEVEL);
  Frame();
  EXPECT_EQ(State(), GAME_STATE_PLAY);
}

// When the backup could not be made, a restart or a reload leaves the level towards itself,
// without saving, so that the next run loads it afresh.
TEST_F(LevelTest, RestartWithoutBackupLoadsTheLevelAfresh) {
  UseLevel(kLevel);
  LEVEL_LoadLevel(LOADER_LEVEL_WAD_PATH);
  LEVEL_BackupModuleReset();
  std::vector<uint8_t> tiny(64);
  MEM_AttachBlock(tiny.data(), uint32_t(tiny.size()));
  ErrCapture reports;
  ASSERT_FALSE(CreateBogBackup());
  ASSERT_TRUE(LEVEL_RestartNeedsReload());
  for (int32_t state : {GAME_STATE_RESTART_LEVEL, GAME_STATE_RELOAD_LEVEL}) {
    GAME_StateModuleReset();
    Enter(state);
    g_created.clear();
    Frame();
    EXPECT_EQ(State(), GAME_STATE_LEAVE_LEVEL) << state;
    EXPECT_TRUE(g_created.empty()) << state;
    EXPECT_EQ(TakeSaveRequests(), 0) << state;
    for (int frame = 0; frame < 20 && block_->result == -1; ++frame) Frame();  // the fade-out
    EXPECT_EQ(block_->result, 6) << "towards this level: " << state;
    block_->result = -1;
  }
}

// The game state for the level: starting weapons, the vendor's stock by level, the level's done
// bit, a parked level-up armed again.
TEST_F(LevelTest, HudTextsPrepareTheGameStateForTheLevel) {
  GS_SetFlag(144, 8, 0xFF);
  GAME_SetSaveOnExit(0);
  LEVEL_EnterLevel();  // as the boot does before
  LEVEL_LoadHudText();
  EXPECT_EQ(OwnedWeapons(), (std::vector<int32_t>{2, 4, 16}));
  EXPECT_EQ(VendorWeapons(), (std::vector<int32_t>{2, 4, 16, 6, 21, 24})) << "owned weapons join the vendor's list";
  // Both databases are set up on their files and buffers (the fixture has no text files).
  EXPECT_STREQ(LOCDBAS_MainDatabase()->fileName, LOC_MAIN_FILE);
  EXPECT_EQ(LOCDBAS_MainDatabase()->bufferSize, LOC_MAIN_BYTES);
  EXPECT_STREQ(LOCDBAS_HelpDatabase()->fileName, LOC_HELP_FILE);
  EXPECT_EQ(LOCDBAS_HelpDatabase()->bufferSize, LOC_HELP_BYTES);
  EXPECT_TRUE(GS_IsLevelDone(6));
  EXPECT_TRUE(GAME_GetSaveOnExit());
  EXPECT_EQ(GAME_GetArmedLevelUpWeapon(), 8) << "the level-up parked by the last level exit";
  GAME_DisarmLevelUp();

  // The vendor's stock of other levels, normal and challenge mode.
  struct Case { int32_t level; bool challenge; std::vector<int32_t> weapons; std::vector<std::string> mods; };
  const Case cases[] = {
      {1, false, {3}, {}},
      {1, true, {3, 15}, {}},
      {3, false, {10}, {"2,2", "3,4"}},
      {10, true, {11}, {"5,11", "7,17", "8,19", "8,21", "9,22", "10,26", "11,29"}},
      {4, true, {}, {}},
      {11, false, {}, {}},
  };
  for (const Case& c : cases) {
    ClearWeaponSetUp();
    GS_GetBlock()->currentLevel = c.level;
    GS_GetBlock()->challengeMode = c.challenge;
    LEVEL_StockVendor();
    EXPECT_EQ(VendorWeapons(), c.weapons) << c.level << (c.challenge ? " challenge" : "");
    EXPECT_EQ(ModsOnSale(), c.mods) << c.level << (c.challenge ? " challenge" : "");
  }
  // Levels 5 and 7 also give the second character's weapon.
  ClearWeaponSetUp();
  GS_GetBlock()->currentLevel = 7;
  LEVEL_GiveStartingWeapons();
  EXPECT_EQ(OwnedWeapons(), (std::vector<int32_t>{2, 4, 16, 17}));
}

}  // namespace
