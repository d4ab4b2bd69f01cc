// test-labels: breakables
// Breakable ties on level data built by the level writer: the load (types, records, the pseudo
// type, the grid entries, the bolt budget and its report), breaks with and without a broken look,
// bolts paid out of the budget, the bounce sound's cooldown, the restart, and the data faults (a
// piece list of another length, more than 256 breakable types).
#include "CORE/Breakable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/level_backup.h"
#include "ENGINE/actor.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/par.h"
#include "ENGINE/scenery_test_world.h"
#include "ENGINE/sound/sound.h"
#include "CORE/breakable_test_level.h"
#include "MOBYS/levelobject_harness.h"
#include "SHARED/error_capture.h"
#include "SHARED/WAD/loadGde.h"

namespace {

using breaktest::Level;

class Breakables : public lotest::LevelHarness {
 protected:
  void SetUp() override {
    LevelHarness::SetUp();
    BREAKABLE_BoltTotal = -1;
  }
  void TearDown() override {
    PAR_Shutdown();  // its blocks lie in this test's pool
    LevelHarness::TearDown();
  }
  void LoadDefault() {
    Load(Level());
    ACTOR_InitPools();
    PAR_AllocateMemory();  // the boot's, after the level load asked for it
  }
  static BreakableState& B() { return BREAKABLE_State; }
  static BreakRecord* Record(int32_t i) { return &B().records[i]; }
  static TieInstance* Tie(int32_t i) { return BREAKABLE_TieOf(Record(i)); }
  static int32_t Break(int32_t i) {
    return BREAKABLE_Break(reinterpret_cast<Moby*>(Record(i)), 0, 0, nullptr, nullptr, nullptr, 1.0f);
  }
  static int32_t Pieces() {
    int32_t n = 0;
    for (ActorBlock* b = B().debris.cls.actor.firstBlock; b; b = b->next) n += b->used;
    return n;
  }
  static int32_t Particles(int32_t cls) {
    PAR_Emitter* e = &PAR_GetClass(cls)->emitter;
    int32_t n = 0;
    for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) n += b->count;
    return n;
  }
  static uint16_t GridFlags(const TieInstance* t) {
    return DynaGrid.grids[t->grid.grid & 1].entries[t->grid.index].flags;
  }
};

TEST_F(Breakables, DefaultBoltTotals) {
  struct Case {
    int32_t level;
    bool challenge;
    int32_t total;
  };
  for (Case c : {Case{6, false, 6000}, Case{6, true, 12000}, Case{10, false, 10000}, Case{11, false, 10000},
                 Case{40, true, 20000}, Case{0, false, 0}, Case{-3, false, 0}, Case{1, true, 2000}}) {
    EXPECT_EQ(BREAKABLE_DefaultBoltTotal(c.level, c.challenge), c.total) << c.level << " " << c.challenge;
  }
}

TEST_F(Breakables, LevelLoadReportsTheDefaultTotalOnceAndDoublesItInChallengeMode) {
  {
    ErrCapture reports;
    LoadDefault();
    int found = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
      if (reports.Text(i) == "No LevelSettings moby found.  Using default bolt total for breakables (6000).") {
        ++found;
        EXPECT_EQ(reports.Severity(i), ERR_WARNING);
      }
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(BREAKABLE_BoltTotal, 6000);
    EXPECT_FLOAT_EQ(B().boltsPerBreak, 6000.0f / 5.0f) << "five breakable instances";
    reports.clear();
    BREAKABLE_Init();
    for (size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(reports.Text(i).find("LevelSettings"), std::string::npos);
  }
  BREAKABLE_BoltTotal = -1;
  GS_GetBlock()->challengeMode = 1;
  ErrCapture reports;
  BREAKABLE_Init();
  GS_GetBlock()->challengeMode = 0;
  ASSERT_GE(reports.size(), 1u);
  EXPECT_EQ(reports.Text(0), "No LevelSettings moby found.  Using default bolt total for breakables (12000).");
}

TEST_F(Breakables, LoadMakesRecordsOfTheBreakableTypesAndPointsTheirGridEntriesAtThem) {
  LoadDefault();
  ASSERT_EQ(B().typeCount, 2) << "the rock has neither pieces nor a broken look";
  EXPECT_EQ(B().tieTypes[0], 1);
  EXPECT_EQ(B().tieTypes[1], 2);
  ASSERT_EQ(B().recordCount, 5);
  EXPECT_EQ(B().infos[0].brokenGroup, 1) << "groups 0 and 1; the debris groups 16 to 18 are left out";
  EXPECT_EQ(B().infos[1].brokenGroup, -1);
  EXPECT_EQ(B().infos[0].pieceCount, 3);
  EXPECT_EQ(B().infos[1].pieceCount, 2);
  EXPECT_EQ(B().infos[0].firstDesc, 0);
  EXPECT_EQ(B().infos[1].firstDesc, 3);
  EXPECT_FLOAT_EQ(B().descs[2].radius, 0.5f) << "the piece's scale";
  EXPECT_EQ(B().debris.cls.descCount, 5u);
  EXPECT_EQ(B().bounceCooldown, 0x7FFFFFFF) << "no bounce sound in this level";

  EXPECT_STREQ(BREAKABLE_Class.name, "Breakable Fake Moby Type Info");
  EXPECT_EQ(BREAKABLE_Class.flags, 0x802u);
  const MobyType* intact = BREAKABLE_IntactType();
  EXPECT_EQ(intact->kind, 5) << "no experience for a break";
  EXPECT_EQ(intact->damage, &BREAKABLE_Break);
  EXPECT_EQ(intact->formCount, 2);
  EXPECT_EQ(intact->mobyClass, &BREAKABLE_Class);
  EXPECT_EQ(BREAKABLE_BrokenType()->damage, nullptr);
  EXPECT_EQ(intact->forms[0].colMesh, TIE_GetLevel()->tieTypes[1].colMesh);

  for (int32_t i = 0; i < 5; ++i) {
    const BreakRecord* r = Record(i);
    const TieInstance* t = Tie(i);
    EXPECT_EQ(r->type, intact);
    EXPECT_EQ(r->form, i < 3 ? 0 : 1);
    EXPECT_EQ(std::memcmp(&r->matrix, &t->matrix, sizeof r->matrix), 0);
    EXPECT_EQ(t->grid.kind, OBJ_KIND_MOBY);
    EXPECT_EQ(t->grid.owner, r);
    ASSERT_NE(t->grid.index, GRID_NO_SLOT);
    EXPECT_EQ(GridFlags(t), i == 2 ? BREAKABLE_GRID_HIDDEN : BREAKABLE_GRID_VISIBLE) << i;
    EXPECT_EQ(t->groupMask, i < 3 ? 0xFD : 0xFF) << "all but the broken look";
  }
}

TEST_F(Breakables, ABreakShowsTheBrokenLookOrHidesTheTieThrowsThePiecesAndASecondHitDoesNothing) {
  LoadDefault();
  // A shot's line meets the crate as a moby: its record.
  const VEC3 from{0, 0.5f, 2}, dir{0, 0, 1};
  float distance = 0;
  CollisionResult hit{};
  ASSERT_TRUE(COLL_LineQueryEx(&distance, &hit, &from, &dir, 0x28, 0, nullptr, 5.0f));
  ASSERT_EQ(hit.kind, OBJ_KIND_MOBY);
  EXPECT_EQ(hit.object, Record(0));

  const int32_t sprites = B().spriteClass;
  const int32_t before = Particles(sprites);
  EXPECT_EQ(Break(0), MOBY_DAMAGE_KILLED);
  EXPECT_EQ(Tie(0)->groupMask, 0x02) << "only the broken look";
  EXPECT_EQ(Record(0)->type, BREAKABLE_BrokenType());
  EXPECT_TRUE(Tie(0)->flags & TIE_FLAG_VISIBLE);
  EXPECT_NE(Tie(0)->grid.index, GRID_NO_SLOT) << "still solid";
  EXPECT_EQ(Pieces(), 3);
  EXPECT_EQ(Particles(sprites) - before, 5 + 3 * 3) << "the dust and three puffs for each piece";
  EXPECT_EQ(Break(0), 1) << "already broken";
  EXPECT_EQ(Pieces(), 3);
  EXPECT_EQ(Record(0)->type->damage, nullptr) << "hits on the broken crate reach no hook";

  EXPECT_EQ(Break(3), MOBY_DAMAGE_KILLED);
  EXPECT_FALSE(Tie(3)->flags & TIE_FLAG_VISIBLE);
  EXPECT_EQ(Tie(3)->grid.index, GRID_NO_SLOT);
  EXPECT_EQ(Record(3)->type, BREAKABLE_IntactType());
  EXPECT_EQ(Pieces(), 5);
  const VEC3 potFrom{0, 0.5f, 7};
  EXPECT_FALSE(COLL_LineQueryEx(&distance, &hit, &potFrom, &dir, 0x28, 0, nullptr, 4.0f) &&
               hit.kind == OBJ_KIND_MOBY && hit.object == Record(3));
}

TEST_F(Breakables, BoltsComeOutOfTheBudgetTimesTheChallengeStage) {
  LoadDefault();
  B().boltsPerBreak = 1000.0f / 3000.0f;
  std::vector<uint32_t> paid;
  for (int32_t i = 0; i < 3; ++i) {
    const uint32_t was = LEVEL_GetBoltsSpawned();
    Break(i);
    paid.push_back(LEVEL_GetBoltsSpawned() - was);
  }
  EXPECT_EQ(paid, (std::vector<uint32_t>{0, 0, 1}));

  GS_GetBlock()->challengeMode = 1;
  GS_SetFlag(GS_FLAG_CHALLENGE_STAGE, 3, 0xFF);
  B().boltsPerBreak = 2.5f;
  B().boltRemainder = 0.0f;
  uint32_t was = LEVEL_GetBoltsSpawned();
  Break(3);
  EXPECT_EQ(LEVEL_GetBoltsSpawned() - was, 6u) << "2 bolts times stage 3";
  was = LEVEL_GetBoltsSpawned();
  Break(4);
  EXPECT_EQ(LEVEL_GetBoltsSpawned() - was, 9u) << "3 bolts (2.5 and the half left) times stage 3";
  GS_GetBlock()->challengeMode = 0;
}

TEST_F(Breakables, TheBounceSoundPlaysOnceAFrameForAFastFall) {
  LoadDefault();
  LWPHYS_Body body{};
  const VEC3 at{0, 0, 5};
  BREAKABLE_UpdateSoundTimer();
  EXPECT_EQ(B().bounceCooldown, 0x7FFFFFFF) << "without a bounce sound the cooldown never runs out";

  // With a sound (a stand-in record the positional pool takes without playing it).
  alignas(16) static uint8_t fake[64] = {};
  B().bounceSound = reinterpret_cast<GDE_Sound*>(fake);
  B().bounceCooldown = 0;
  body.velocity.y = BREAKABLE_BOUNCE_SPEED;
  BREAKABLE_DebrisBounceSound(&B().debris.cls, &at, &body);
  EXPECT_EQ(B().bounceCooldown, 0) << "not faster than the limit";
  body.velocity.y = -0.2f;
  BREAKABLE_DebrisBounceSound(&B().debris.cls, &at, &body);
  EXPECT_EQ(B().bounceCooldown, 1);
  BREAKABLE_DebrisBounceSound(&B().debris.cls, &at, &body);
  EXPECT_EQ(B().bounceCooldown, 1) << "a second piece landing in the same frame plays nothing";
  BREAKABLE_UpdateSoundTimer();
  EXPECT_EQ(B().bounceCooldown, 0);
  BREAKABLE_UpdateSoundTimer();
  EXPECT_EQ(B().bounceCooldown, 0);
  B().bounceSound = nullptr;
  SND_ClearPositionals();
}

TEST_F(Breakables, TheLevelStartBringsEveryTieBackAndEmptiesTheDebris) {
  LoadDefault();
  for (int32_t i = 0; i < 5; ++i) Break(i);
  B().boltRemainder = 0.5f;
  ASSERT_GT(Pieces(), 0);
  LEVEL_RestoreBogBackup();  // the level start's order
  DYNAGRID_Reset();
  ResetTieAndShrubCollision();
  BREAKABLE_Reset();
  EXPECT_EQ(Pieces(), 0);
  EXPECT_EQ(B().boltRemainder, 0.0f);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Record(i)->type, BREAKABLE_IntactType());
    EXPECT_EQ(Record(i)->flags, 0);
    EXPECT_EQ(Tie(i)->grid.owner, Record(i));
    ASSERT_NE(Tie(i)->grid.index, GRID_NO_SLOT) << i;
    EXPECT_EQ(GridFlags(Tie(i)), i == 2 ? BREAKABLE_GRID_HIDDEN : BREAKABLE_GRID_VISIBLE) << i;
    EXPECT_EQ(Tie(i)->groupMask, i < 3 ? 0xFD : 0xFF);
    EXPECT_EQ(bool(Tie(i)->flags & TIE_FLAG_VISIBLE), i != 2);
  }
  EXPECT_EQ(Break(0), MOBY_DAMAGE_KILLED) << "breakable again";
}

TEST_F(Breakables, BreakSoundTable) {
  struct Case {
    Signature model, sound;
  };
  for (Case c : {Case{0x9AD5F7D8, 0x3CF5510C}, Case{0x892EF108, 0x3CF5510C}, Case{0xB4936744, 0x3CF5510C},
                 Case{0x2FC3F8A5, 0xE130031D}, Case{0xBC37A964, 0x4C41081B}, Case{0x12345678, 0x9A914C5A},
                 Case{0, 0x9A914C5A}}) {
    EXPECT_EQ(BREAKABLE_FindSoundEntry(c.model)->sound, c.sound) << std::hex << c.model;
  }
}

// The model's debris count sizes the descriptions, the mesh game data's list fills them: a list
// of another length is reported and never fills more than was made room for.
TEST_F(Breakables, APieceListOfAnotherLengthIsReportedAndFillsOnlyWhatBothHave) {
  LoadDefault();
  auto** list = reinterpret_cast<int32_t**>(static_cast<uint8_t*>(TIE_GetLevel()->tieTypes[1].meshGameData) + 4);
  int32_t& count = (*list)[1];
  for (int32_t listed : {2, 7}) {
    count = listed;
    ErrCapture reports;
    BREAKABLE_Init();
    ASSERT_EQ(reports.size(), 1u) << listed;
    EXPECT_NE(reports.Text(0).find("has 3 debris pieces in its model and " + std::to_string(listed)), std::string::npos)
        << reports.Text(0);
    EXPECT_EQ(B().infos[0].pieceCount, listed < 3 ? listed : 3);
    EXPECT_EQ(B().infos[1].firstDesc, 3) << "the room stays the model's";
    EXPECT_EQ(Break(0), MOBY_DAMAGE_KILLED);
    EXPECT_EQ(Pieces(), listed < 3 ? listed : 3);
    BREAKABLE_Reset();
  }
  count = 3;
}

// The list keeps 256 types by 8-bit index: the 257th breakable type is reported and stays scenery.
TEST_F(Breakables, TypesPastTheListAreReportedAndStayUnbreakable) {
  LoadDefault();
  const SceneryLevel saved = *TIE_GetLevel();
  FakeModel model(0x10000004u);
  GDE_TieSubmesh subs[2] = {};
  subs[1].groupBit = 2;
  auto* data = reinterpret_cast<GDE_TieData*>(model.data);
  data->rowCount = 1;
  data->rows[0].submeshCount = 2;
  data->rows[0].submeshes = subs;
  const int32_t slot = MODEL_NextSlot();
  ASSERT_GE(slot, 0);
  MODEL_SetSlot(slot, model.model());
  std::vector<TieType> types(258, TieType{0, slot, nullptr, nullptr, nullptr, 0});
  SceneryLevel many = saved;
  many.tieTypes = types.data();
  many.tieTypeCount = uint32_t(types.size());
  TIE_SetLevel(&many);
  ErrCapture reports;
  BREAKABLE_Init();
  EXPECT_EQ(B().typeCount, 256);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports.Text(0).find("tie type 256"), std::string::npos) << reports.Text(0);
  EXPECT_NE(reports.Text(1).find("tie type 257"), std::string::npos) << reports.Text(1);
  TIE_SetLevel(&saved);
  MODEL_ReleaseSlot(slot);
  BREAKABLE_Init();
}

}  // namespace
