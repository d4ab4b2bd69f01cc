// test-labels: levelflow
// The level backup, the gone masks and their restart policy, continue points and the tallies.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_fixture.h"
#include "CORE/level_backup.h"
#include "tests/call_recorder.h"
#include "ENGINE/moby.h"
#include "HUD/panels.h"
#include "HUD/save_test_support.h"
#include "MOBYS/LevelMusic/LevelMusic.h"
#include "SHARED/error_capture.h"
#include "SHARED/mempool.h"
#include "platform/kernel/kernel.h"

namespace {

std::vector<std::string> g_calls;
std::map<std::string, int32_t> g_answers;
// Notes the name, with the first argument when there is one, and answers 0 unless g_answers holds
// a value for that name.
int32_t Record(const char* name, int32_t argCount, int32_t a, int32_t) {
  g_calls.push_back(argCount ? std::string(name) + "(" + std::to_string(a) + ")" : std::string(name));
  auto it = g_answers.find(name);
  return it == g_answers.end() ? 0 : it->second;
}

// An identity matrix moved along x, so that the x value alone tells which placement ended up
// where.
MATRIX4 Placed(float x) {
  MATRIX4 m = {};
  m.row[0].x = m.row[1].y = m.row[2].z = m.row[3].w = 1.0f;
  m.row[3].x = x;
  return m;
}

// A small level: type A (8-byte pvars, 3 placed), type B (no pvars, 2 placed), two ties with 1
// and 0 lights, two shrubs with 0 and 2 lights.
class LevelBackupTest : public FreshGameState {
 protected:
  // The pool must be attached before a test creates a backup, since the block is allocated from
  // it. The level data is rebuilt for each test, so damage done by one does not reach the next.
  void SetUp() override {
    FreshGameState::SetUp();
    MEM_AttachBlock(pool_.data(), uint32_t(pool_.size()));
    LEVEL_BackupModuleReset();
    // An idle save worker with a slot takes the continue points' saves.
    MakeIdleWorker(&worker_);
    SAVE_ModuleReset();
    SAVE_SetWorkerRecord(&worker_);
    g_calls.clear();
    g_answers.clear();
    CALL_Recorder = Record;
    std::memset(mobys_, 0, sizeof mobys_);
    std::memset(types_, 0, sizeof types_);
    types_[0].instances = &mobys_[0];
    types_[0].instanceCount = 3;
    types_[0].pvarsSize = 8;
    // The two runs lie back to back and cover all five records; type B keeps the pvarsSize of 0
    // from the clearing above.
    types_[1].instances = &mobys_[3];
    types_[1].instanceCount = 2;
    for (int i = 0; i < 5; ++i) {
      mobys_[i].matrix = Placed(float(i));
      mobys_[i].uid = 0x100 + i;
      mobys_[i].flags = 0x1;
      // State, matrix and uid differ from moby to moby, so a record restored to the wrong one
      // would show.
      mobys_[i].state = uint8_t(i);
      mobys_[i].type = &types_[i < 3 ? 0 : 1];
      if (i < 3) {
        mobys_[i].pvars = pvars_[i];
        std::memset(pvars_[i], 0x10 + i, 8);
      }
    }
    mobys_[4].uid = 0;  // a reserve record: spawned mobys have no uid
    std::memset(ties_, 0, sizeof ties_);
    std::memset(shrubs_, 0, sizeof shrubs_);
    // The light makes this record 108 bytes long, which is where Tie(1) points.
    ties_[98] = 1;  // first tie: one light
    Tie(1)[97] = 1;
    // Shrub returns a reference to the pointer, so this sets shrub1_. It must come before the loop
    // below, which writes through it. The first shrub has no lights, hence the plain 84.
    Shrub(1) = shrubs_ + 84;
    shrubs_[84 + 81] = 2;  // second shrub: two lights
    for (int t = 0; t < 2; ++t) {
      MATRIX4 m = Placed(10.0f + t);
      std::memcpy(Tie(t), &m, 64);
      Tie(t)[92] = uint8_t(0x40 + t);
      // Deliberately not 0xFF, so that the value the restore writes can be told from the loaded
      // one.
      Tie(t)[99] = 0x0F;
      std::memcpy(Shrub(t), &m, 64);
      Shrub(t)[83] = 1;
    }
    source_ = {types_, 2, mobys_, 5, reinterpret_cast<TieInstance*>(ties_), 2,
               reinterpret_cast<ShrubInstance*>(shrubs_), 2};
  }
  // The recorder is a global hook and the mutex a kernel object, so both would outlast the fixture
  // if left alone.
  void TearDown() override {
    CALL_Recorder = nullptr;
    SAVE_ModuleReset();
    sceKernelDeleteMutex(int32_t(worker_.mutex));
  }

  uint8_t* Tie(int t) { return t == 0 ? ties_ : ties_ + 108; }
  uint8_t*& Shrub(int t) { return t == 0 ? shrub0_ : shrub1_; }

  // Damages everything the backup keeps.
  void Scramble() {
    // The light counts at bytes 98 and 81 are left alone, because the restore steps from record to
    // record by them.
    for (Moby& m : mobys_) {
      m.matrix = Placed(99.0f);
      m.flags = 0xDEAD;
      m.state = 77;
      if (m.pvars) std::memset(m.pvars, 0xEE, 8);
    }
    for (int t = 0; t < 2; ++t) {
      std::memset(Tie(t), 0x55, 64);
      Tie(t)[92] = 0;
      Tie(t)[97] = 9;
      std::memset(Shrub(t), 0x66, 64);
      Shrub(t)[83] = 9;
    }
  }

  std::vector<uint8_t> pool_ = std::vector<uint8_t>(1 << 16);
  MobyType types_[2];
  Moby mobys_[5];
  uint8_t pvars_[3][8];
  // One tie of 108 bytes and one of 100. The shrubs below are 84 bytes and 84 + 2 x 8 = 100.
  uint8_t ties_[108 + 100];
  uint8_t shrubs_[84 + 100];
  uint8_t* shrub0_ = shrubs_;
  uint8_t* shrub1_ = nullptr;
  LEVEL_BackupSource source_;
  SaveWorkerRecord worker_;
};

TEST_F(LevelBackupTest, RestorePutsPlacedObjectsBackAsLoaded) {
  // Header 32, mobys 5 x 80, pvars 3 x 8 padded to 32, ties 2 x 72, shrubs 2 x 68 padded to 144,
  // two one-word masks padded to 16.
  EXPECT_EQ(LEVEL_BackupSize(&source_), 32u + 400 + 32 + 144 + 144 + 16 + 16);
  ASSERT_TRUE(LEVEL_CreateBackupOf(&source_));
  // Moby 3 is the first of type B.
  EXPECT_EQ(LEVEL_GetMobyBackup(&mobys_[3])->pvars, nullptr) << "a moby without pvars has no copy";
  EXPECT_EQ(LEVEL_GetMobyBackup(&mobys_[2])->uid, 0x102u);
  Scramble();
  LEVEL_RestoreBogBackup();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const MATRIX4 placed = Placed(float(i));
    EXPECT_EQ(std::memcmp(&mobys_[i].matrix, &placed, 64), 0);
    EXPECT_EQ(mobys_[i].flags, 0x1u);
    EXPECT_EQ(mobys_[i].state, i);
    if (i < 3) {
      // The last of the eight bytes shows that the copy covered the whole pvars size.
      EXPECT_EQ(pvars_[i][7], 0x10 + i);
    }
  }
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    MATRIX4 m = Placed(10.0f + t);
    EXPECT_EQ(std::memcmp(Tie(t), &m, 64), 0);
    EXPECT_EQ(Tie(t)[92], 0x40 + t);
    // SetUp left the flag byte at 0 on the first tie and set it to 1 on the second, so the index
    // is also the expected value.
    EXPECT_EQ(Tie(t)[97], t);
    EXPECT_EQ(Tie(t)[99], 0xFF) << "every submesh group shown again";
    EXPECT_EQ(std::memcmp(Shrub(t), &m, 64), 0);
    EXPECT_EQ(Shrub(t)[83], 1);
  }
  EXPECT_EQ(LEVEL_GetMobyBackup(nullptr), nullptr);
  // A record on the stack is outside the placed array and so has no index.
  Moby spawned = {};
  EXPECT_EQ(LEVEL_GetMobyBackup(&spawned), nullptr);
}

// Which placed mobys come back on a restart, by when they were marked and by the policy.
TEST_F(LevelBackupTest, GoneMasksAcrossContinuePointsAndRestarts) {
  // When the moby is marked, relative to the continue point that freezes the mask.
  enum Mark { kBeforeContinue, kAfterContinue, kPermanentAfter };
  struct Case { Mark mark; uint8_t policy; bool reloadFirst; bool goneAfterRestart; };
  const Case cases[] = {
      {kBeforeContinue, 1, false, true},
      {kAfterContinue, 1, false, false},
      {kAfterContinue, 0, false, true},
      {kBeforeContinue, 0, false, true},
      {kPermanentAfter, 1, false, true},
      {kPermanentAfter, 0, false, true},
      {kBeforeContinue, 1, true, false},  // a reload clears the checkpoint mask first
  };
  const MATRIX4 here = Placed(5.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mark " << c.mark << " policy " << int(c.policy) << " reload " << c.reloadFirst);
    // Each case starts again with the pool attached anew and a fresh backup, so that no mask bit
    // carries over from the case before.
    MEM_AttachBlock(pool_.data(), uint32_t(pool_.size()));
    LEVEL_BackupModuleReset();
    ASSERT_TRUE(LEVEL_CreateBackupOf(&source_));
    LEVEL_SetResetGoneOnRestart(c.policy);
    Moby* m = &mobys_[1];
    if (c.mark == kBeforeContinue) LEVEL_SetMobyGone(m);
    LEVEL_SetContinuePoint(&here, 0, 0);
    if (c.mark == kAfterContinue) LEVEL_SetMobyGone(m);
    if (c.mark == kPermanentAfter) LEVEL_SetMobyGonePermanent(m);
    // A mark counts at once, whatever the policy; only the restore below tells the cases apart.
    EXPECT_EQ(LEVEL_IsMobyGone(m), 1);
    // In the reload case moby 1 has its bit, value 2, in both masks. Clearing the checkpoint mask
    // makes the restore copy 0 over the current one, so the moby returns although it was marked
    // before the continue point.
    if (c.reloadFirst) LEVEL_ClearCheckpointGoneMask();
    LEVEL_RestoreBogBackup();
    EXPECT_EQ(LEVEL_IsMobyGone(m), c.goneAfterRestart ? 1 : 0);
    EXPECT_EQ(LEVEL_IsMobyGone(&mobys_[0]), 0) << "only the marked moby";
  }
  // A spawned moby (uid 0) and one outside the placed array never get a bit.
  Moby outside = mobys_[0];
  LEVEL_SetMobyGonePermanent(&mobys_[4]);
  LEVEL_SetMobyGone(&outside);
  EXPECT_EQ(LEVEL_IsMobyGone(&mobys_[4]), 0);
  EXPECT_EQ(LEVEL_IsMobyGone(&outside), 0);
  // The last case ended with an empty current mask, so a zero word shows that neither call set a
  // bit.
  EXPECT_EQ(LEVEL_GetBackup()->currentGone[0], 0u);
}

// When the backup cannot be allocated nothing reads through it: every moby is present, marks are
// ignored, the restore does nothing, and the level says that a restart must load it afresh.
TEST_F(LevelBackupTest, FailedAllocationLeavesSafeEmptyMasks) {
  // Too small for the 32 + 400 + 32 + 144 + 144 + 16 + 16 = 784 bytes that the report names.
  std::vector<uint8_t> tiny(256);
  MEM_AttachBlock(tiny.data(), uint32_t(tiny.size()));
  ErrCapture reports;
  EXPECT_FALSE(LEVEL_CreateBackupOf(&source_));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Text(0), "Unable to allocate 784 bytes for backup BOG data.");
  EXPECT_EQ(LEVEL_GetBackup(), nullptr);
  // The source was recorded although the allocation failed, so its counts are still known here.
  EXPECT_TRUE(LEVEL_BackupMissing());
  LEVEL_SetMobyGone(&mobys_[0]);
  LEVEL_SetMobyGonePermanent(&mobys_[1]);
  LEVEL_ClearCheckpointGoneMask();
  const MATRIX4 here = Placed(1.0f);
  // Without a backup this still stores the placement; only the freezing of the mask is skipped.
  LEVEL_SetContinuePoint(&here, 0, 0);
  EXPECT_EQ(LEVEL_IsMobyGone(&mobys_[0]), 0);
  EXPECT_EQ(LEVEL_GetMobyBackup(&mobys_[0]), nullptr);
  Scramble();
  LEVEL_RestoreBogBackup();
  EXPECT_EQ(mobys_[0].state, 77) << "nothing restored";

  // A level without placed objects needs no backup to restart.
  LEVEL_BackupModuleReset();
  const LEVEL_BackupSource empty = {};
  MEM_AttachBlock(pool_.data(), uint32_t(pool_.size()));
  // With all counts at 0 the block is the bare header, and nothing placed means nothing can be
  // missing.
  EXPECT_TRUE(LEVEL_CreateBackupOf(&empty));
  EXPECT_FALSE(LEVEL_BackupMissing());
}

TEST_F(LevelBackupTest, ContinuePointStoresThePlacementAndAsksForASave) {
  // The x values identify the source of each stored matrix: 3 is the new point, 7 the hero's saved
  // placement and 8 the alternate one.
  const MATRIX4 point = Placed(3.0f), saved = Placed(7.0f), alt = Placed(8.0f);
  struct Case {
    int32_t alt, level, showMessage;
    uint8_t flag, flag161;
    float a, b;
    uint16_t altWord;
    std::vector<std::string> calls;
    uint8_t flag161After;
  };
  // In the second row the alternate character is active, so slot A takes the saved placement, 7,
  // and slot B the new point, 3.
  const Case cases[] = {
      {0, 6, 1, 4, 0, 3.0f, 8.0f, 0, {"LevelMusic_PlayLocalized"}, 0},
      {1, 6, 1, 4, 0, 7.0f, 3.0f, 1, {"LevelMusic_PlayLocalized"}, 0},
      {0, 6, 0, 0, 0, 3.0f, 8.0f, 0, {}, 0},
      // Level 1: the first flagless continue point only sets flag 161, later ones show the message.
      {0, 1, 1, 0, 0, 3.0f, 8.0f, 0, {}, 1},
      {0, 1, 1, 0, 1, 3.0f, 8.0f, 0, {"LevelMusic_PlayLocalized"}, 1},
      {0, 1, 1, 2, 0, 3.0f, 8.0f, 0, {"LevelMusic_PlayLocalized"}, 0},
  };
  // These point at locals, which is why the end of the test sets them back to null.
  heroObject.savedPlacement = &saved;
  heroObject.altPlacement = &alt;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alt " << c.alt << " level " << c.level << " flag " << int(c.flag));
    GameStateBlock* gs = GS_GetBlock();
    gs->currentLevel = c.level;
    gs->flags[161] = c.flag161;
    // State 33 puts the hero in the alternate character state; state 0 does not.
    heroObject.state = c.alt ? 33 : 0;
    g_calls.clear();
    LevelMusic_Reset();
    const int32_t requested = worker_.number;
    EXPECT_TRUE(LEVEL_SetContinuePoint(&point, c.flag, c.showMessage));
    std::vector<std::string> calls;
    // The message is observed through the speech it leaves pending, entered here under the name
    // the table uses. The resets around it keep one row's speech out of the next.
    if (LevelMusic_PendingSpeech()[0]) calls.push_back("LevelMusic_PlayLocalized");
    LevelMusic_Reset();
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(worker_.number, requested + 1) << "the continue point saves";
    EXPECT_EQ(worker_.code, SAVE_CODE_SAVE);
    // Marks the request as served, so that the next row finds the worker idle again.
    worker_.lastNumber = worker_.number;
    EXPECT_EQ(gs->flags[161], c.flag161After);
    MATRIX4 a, b;
    // Starts at a value that no row expects, so an output left unwritten would fail the check.
    uint16_t altWord = 9;
    uint8_t flag = 0;
    ASSERT_TRUE(LEVEL_GetSavedContinue(&a, &b, &altWord, &flag));
    EXPECT_EQ(a.row[3].x, c.a);
    EXPECT_EQ(b.row[3].x, c.b);
    EXPECT_EQ(altWord, c.altWord);
    EXPECT_EQ(flag, c.flag);
  }
  // Entering the level (every boot) takes the continue point away.
  LEVEL_EnterLevel();
  // The last row left level 1 in the block, so the 6 must come from LEVEL_EnterLevel.
  EXPECT_EQ(GS_GetBlock()->currentLevel, 6);
  EXPECT_FALSE(LEVEL_GetSavedContinue(nullptr, nullptr, nullptr, nullptr));
  heroObject.savedPlacement = heroObject.altPlacement = nullptr;
  heroObject.state = 0;
}

TEST_F(LevelBackupTest, BoltTalliesAssistLevelsAndBudgets) {
  struct Bolts { uint32_t spawned, collected; int32_t paid; bool counterShown; };
  // The middle row collects more than was spawned: nothing is paid, the counter stays hidden, and
  // the tallies are cleared all the same.
  for (Bolts c : {Bolts{10, 4, 6, true}, Bolts{10, 20, 0, false}, Bolts{0, 0, 0, false}}) {
    GS_GetBlock()->bolts = 100;
    HUD_PanelsReset();
    LEVEL_CountBoltsSpawned(c.spawned);
    LEVEL_CountBoltsCollected(c.collected);
    LEVEL_AwardUncollectedBolts();
    EXPECT_EQ(GS_GetBlock()->bolts, 100 + c.paid) << c.spawned << "/" << c.collected;
    EXPECT_EQ(HUD_GetPanel(HUD_PANEL_BOLTS).request, c.counterShown ? 2 : 0) << "the bolt counter shown";
    EXPECT_EQ(LEVEL_GetBoltsSpawned() + LEVEL_GetBoltsCollected(), 0u) << "both tallies cleared";
  }

  struct Assist { uint8_t deaths; int32_t level; };
  // The counts sit on both sides of each multiple of four, where the level steps up.
  for (Assist c : {Assist{0, 0}, Assist{3, 0}, Assist{4, 1}, Assist{7, 1}, Assist{8, 2}, Assist{11, 2}, Assist{12, 3}}) {
    GS_GetBlock()->deathCount = c.deaths;
    GS_UpdateAssistLevel();
    EXPECT_EQ(GS_GetAssistLevel(), c.level) << int(c.deaths);
  }

  // Level 6 in the normal column; challenge mode then picks the other column of the same row.
  EXPECT_EQ(LEVEL_GetExperienceBudget(), 16500);
  GS_GetBlock()->challengeMode = 1;
  EXPECT_EQ(LEVEL_GetExperienceBudget(), 102000);
  EXPECT_EQ(LEVEL_GetExperienceBudgetFor(10, true), 415100);
  // Level 11 is the first one past the table.
  EXPECT_EQ(LEVEL_GetExperienceBudgetFor(11, false), 0);

  // The death counter decays once per run, however often the level end asks.
  GS_GetBlock()->deathCount = 12;
  GS_DecayDeathCountOnce();
  GS_DecayDeathCountOnce();
  EXPECT_EQ(GS_GetBlock()->deathCount, 8);
  // Clears the once-per-run flag, so the next call decays again: 12 went to 8 despite two calls,
  // and now 8 goes to 4.
  LEVEL_ResetTallies();
  GS_DecayDeathCountOnce();
  EXPECT_EQ(GS_GetBlock()->deathCount, 4);

  EXPECT_TRUE(LEVEL_IsSpecialLevel(15));
  EXPECT_TRUE(LEVEL_IsSpecialLevel(21));
  EXPECT_FALSE(LEVEL_IsSpecialLevel(6));
}

}  // namespace
