// test-labels: moby
#include "ENGINE/moby.h"

#include "ENGINE/anim_types.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/build_level.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_fixture.h"
#include "CORE/hero_target.h"
#include "tests/call_recorder.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/level_backup.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_test_world.h"
#include "ENGINE/trigger.h"
#include "ENGINE/view_test_frusta.h"
#include "SHARED/error_capture.h"
#include "SHARED/mempool.h"

namespace {

// What the hooks saw.
struct Log {
  // Holds the hook names in the order they ran, so a test can compare a whole sequence. Update is
  // left out and counted per instance in updates instead.
  std::vector<std::string> calls;
  std::map<const Moby*, int> updates;
  // The value Init hands back. The tests use 1 for created, 0 for a failure that is reported and 2
  // for not created without a report.
  int32_t initResult = 1;
  std::vector<int32_t> experience;
  std::vector<Moby*> deaths;
} g;

// Keyed by call name. SetUp empties it, and a name without an entry answers 0.
std::map<std::string, int32_t> g_answers;
int32_t Answer(const char* name, int32_t, int32_t, int32_t) {
  auto it = g_answers.find(name);
  return it == g_answers.end() ? 0 : it->second;
}

int32_t Init(Moby*) {
  g.calls.push_back("init");
  return g.initResult;
}
void Destroy(Moby*) { g.calls.push_back("destroy"); }
void Update(Moby* m, float) { ++g.updates[m]; }
void FixLinks(Moby*) { g.calls.push_back("fix"); }
void PreInit(MobyType*) { g.calls.push_back("pre"); }
void PostInit(MobyType*) { g.calls.push_back("post"); }
void TypeFrame(MobyType*) { g.calls.push_back("frame"); }
void OnExperience(int32_t e) { g.experience.push_back(e); }
void OnDeath(Moby* m) { g.deaths.push_back(m); }

// All eleven shares are equal, so the expected payout does not depend on which entry is used.
const float kShares[11] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};

// Every hook set here is a recording one. Fields not set stay zero, so privateSize is 0 and
// instances need no private block unless a test asks for one.
MobyClass MakeClass(uint32_t flags = 0) {
  MobyClass c{};
  c.name = "Test";
  c.init = Init;
  c.destroy = Destroy;
  c.update = Update;
  c.fixLinks = FixLinks;
  c.preInit = PreInit;
  c.postInit = PostInit;
  c.typeFrame = TypeFrame;
  c.experienceShares = kShares;
  c.flags = flags;
  return c;
}

class MobyTest : public FreshGameState {
 protected:
  void SetUp() override {
    FreshGameState::SetUp();
    // The log, the answers and the registered callbacks are globals that outlive a test, so each
    // test starts by resetting them.
    g = Log{};
    g_answers.clear();
    CALL_Recorder = Answer;
    MOBY_SetAddExperienceCallback(nullptr);
    MOBY_SetDeathCallback(nullptr);
    MOBY_SetEnemyUpdate(1);
    VEC4 origin{0, 0, 0, 1};
    // With the hero at the origin, a moby moved to x along the first axis is exactly x away from
    // him, which keeps the distance cases readable.
    HERO_SetPosition(&origin);
    FRUSTUM_SetCurrent(TestFrustumNothing());  // tests that draw choose their view
  }
  void TearDown() override {
    CALL_Recorder = nullptr;
    FRUSTUM_SetCurrent(nullptr);
  }
  MobyClass cls = MakeClass();
  MobyClass instant = MakeClass(MOBY_CLASS_NO_UPDATE);
  // Room for 4 types and 16 mobys, which a test's AddType calls must not exceed. Declared after
  // the classes, it is destroyed before them, so its MOBY_SetLevel(nullptr) runs while the class
  // records still exist.
  MobyTestWorld world{4, 16};
};

TEST_F(MobyTest, SpawnFindsTheFormAndTheFirstFreeInstance) {
  // Three instances and two forms. AddType names the forms 1 and 2, so the name 7 matches none and
  // is refused before any hook runs.
  MobyType* type = world.AddType(&cls, 3, 0, 2);
  world.Install();
  EXPECT_EQ(MOBY_SpawnMoby(type, 7, nullptr, 255), nullptr) << "a form the type lacks";
  EXPECT_TRUE(g.calls.empty());
  MATRIX4 at{};
  at.m[12] = 5.0f;
  type->defaultState = 9;
  // A byte pattern in the type's defaults shows up in the instance only if the spawn copies them.
  std::memset(type->defaultPvars, 0xAB, type->pvarsSize);
  Moby* a = MOBY_SpawnMoby(type, 2, &at, 255);
  ASSERT_EQ(a, &type->instances[0]);
  // Forms are asked for by name but stored by index: name 2 is index 1.
  EXPECT_EQ(a->form, 1);
  // A state argument of 255 takes the type's default state, here 9. Another value, such as the 4
  // passed for b, is used as given.
  EXPECT_EQ(a->state, 9);
  EXPECT_EQ(a->matrix.m[12], 5.0f);
  EXPECT_EQ(static_cast<uint8_t*>(a->pvars)[3], 0xAB);
  EXPECT_EQ(a->flags, MOBY_FLAG_ACTIVE);
  // A spawned instance has uid 0, which sets it apart from one placed by the level data.
  EXPECT_EQ(a->uid, 0u);
  // The links are fixed before Init runs, so Init can already follow them.
  EXPECT_EQ(g.calls, (std::vector<std::string>{"fix", "init"}));
  Moby* b = MOBY_SpawnMoby(type, 1, nullptr, 4);
  EXPECT_EQ(b, &type->instances[1]);
  EXPECT_EQ(b->state, 4);
  EXPECT_EQ(type->alive, 2);
}

TEST_F(MobyTest, AnimatedFormReusesOnlyInstancesAlreadyOnIt) {
  MobyType* type = world.AddType(&cls, 3, 0, 2);
  static ANIM_AnimationSet anims{};
  // Only form index 1 gets an animation set. The previous test shows that a form without one may
  // take over an instance that stood on another form.
  type->forms[1].animSet = &anims;
  type->instances[0].form = 0;
  type->instances[1].form = 0;
  type->instances[2].form = 1;
  world.Install();
  // Instances 0 and 1 are free too, but they are on form 0 and are passed over for the animated
  // form.
  EXPECT_EQ(MOBY_SpawnMoby(type, 2, nullptr, 0), &type->instances[2]);
  EXPECT_EQ(MOBY_SpawnMoby(type, 2, nullptr, 0), nullptr) << "free instances are all on form 0";
  EXPECT_EQ(MOBY_SpawnMoby(type, 1, nullptr, 0), &type->instances[0]);
}

TEST_F(MobyTest, RefusedInitLeavesTheRecordFree) {
  MobyType* type = world.AddType(&cls, 2);
  world.Install();
  g.initResult = 0;
  EXPECT_EQ(MOBY_SpawnMoby(type, 1, nullptr, 0), nullptr);
  EXPECT_EQ(type->alive, 0);
  // Neither bit may remain: a leftover active bit would keep the record taken, and a dying count
  // would hold it back for several update passes.
  EXPECT_EQ(type->instances[0].flags & (MOBY_FLAG_ACTIVE | MOBY_FLAG_DYING), 0u);
  EXPECT_EQ(g.calls, (std::vector<std::string>{"fix", "init"})) << "no other record is tried";
  g.initResult = 1;
  // The same record is handed out at the next attempt, with no update pass in between.
  EXPECT_EQ(MOBY_SpawnMoby(type, 1, nullptr, 0), &type->instances[0]);
}

TEST_F(MobyTest, FormWithoutModelSpawnsHiddenAndTypesWithoutHooksSpawnNothing) {
  MobyType* type = world.AddType(&cls, 1);
  MobyType* hookless = world.AddType(nullptr, 1);
  // AddType gives every form a model, so it has to be taken away here.
  type->forms[0].model = nullptr;
  world.Install();
  Moby* m = MOBY_SpawnMoby(type, 1, nullptr, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->flags, MOBY_FLAG_ACTIVE | MOBY_FLAG_HIDDEN);
  EXPECT_EQ(MOBY_SpawnMoby(hookless, 1, nullptr, 0), nullptr);
}

TEST_F(MobyTest, DyingRecordIsFreeAfterExactlyThreeUpdatePasses) {
  MobyType* type = world.AddType(&cls, 1);
  world.Install();
  Moby* m = MOBY_SpawnMoby(type, 1, nullptr, 0);
  MOBY_DestroyMoby(m, 0);
  EXPECT_EQ(type->alive, 0);
  EXPECT_EQ(type->dying, 1);
  // The dying field is a small counter starting at bit 1. It is set to 3, so the flags hold 3 << 1
  // = 6, and each update pass takes one off: 3, 2, 1, 0.
  EXPECT_EQ(m->flags & MOBY_FLAG_DYING, 3u << 1);
  MOBY_DestroyMoby(m, 0);  // inactive: nothing happens
  EXPECT_EQ(type->dying, 1);
  EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "destroy"), 1);
  // The type has a single instance, so a spawn can succeed only once that record is free again. It
  // is tried before each of the three passes.
  for (int pass = 1; pass <= 3; ++pass) {
    EXPECT_EQ(MOBY_SpawnMoby(type, 1, nullptr, 0), nullptr) << "still dying before pass " << pass;
    MOBY_UpdateAll(1.0f / 30);
  }
  EXPECT_EQ(type->dying, 0);
  EXPECT_EQ(m->flags & MOBY_FLAG_DYING, 0u);
  EXPECT_EQ(MOBY_SpawnMoby(type, 1, nullptr, 0), m);
}

TEST_F(MobyTest, ClassWithoutUpdatePassRespawnsInTheSameFrame) {
  MobyType* type = world.AddType(&instant, 1);
  world.Install();
  Moby* m = MOBY_SpawnMoby(type, 1, nullptr, 0);
  MOBY_DestroyMoby(m, 0);
  // No update pass visits this class, so nothing would count a dying record down. It is therefore
  // free as soon as it is destroyed.
  EXPECT_EQ(type->dying, 0);
  EXPECT_EQ(MOBY_SpawnMoby(type, 1, nullptr, 0), m);
  MOBY_UpdateAll(1.0f / 30);
  EXPECT_TRUE(g.updates.empty()) << "no update pass for the class";
}

TEST_F(MobyTest, DeathTableAndExperiencePayouts) {
  MobyType* type = world.AddType(&cls, 4, MOBY_KIND_ENEMY);
  world.Install();
  // Level 6's budget: share 16500 x 0.5 / 4 instances = 2062.
  MOBY_SetAddExperienceCallback(OnExperience);
  MOBY_SetDeathCallback(OnDeath);
  Moby* enemy = &type->instances[0];
  const uint32_t uid = 0xBEEF;
  for (int kill = 1; kill <= 6; ++kill) {
    // Clearing the flags also wipes the dying count left by the previous kill, so the record can
    // be placed again without three update passes.
    enemy->flags = 0;
    MobyTestWorld::Place(enemy, uid);  // the restart puts the placed enemy back
    MOBY_InitMobys();
    ASSERT_TRUE(enemy->flags & MOBY_FLAG_ACTIVE);
    MOBY_DestroyMoby(enemy, 1);
    if (kill == 1) {
      // The first kill puts the uid into the first entry of this level's row, and the count starts
      // with the second kill.
      EXPECT_EQ(block->deathUids[GAME_LEVEL_NUMBER][0], uid);
      EXPECT_EQ(MOBY_GetDeathCount(enemy, nullptr), 0) << "the first death only enters the uid";
    }
  }
  // Kills 1 to 4 pay the full 2062. From the fifth on, 75 % of 2062.5 is 1546.875, expected as
  // 1547.
  EXPECT_EQ(g.experience, (std::vector<int32_t>{2062, 2062, 2062, 2062, 1547, 1547})) << "the fifth kill pays 75 %";
  // Starts at a value that is not the expected 0, so the check proves that the slot was written.
  uint32_t slot = 99;
  // Six kills, less the first that only entered the uid, give a count of 5. The low four bits of
  // the stored counter hold the same number.
  EXPECT_EQ(MOBY_GetDeathCount(enemy, &slot), 5);
  EXPECT_EQ(slot, 0u);
  EXPECT_EQ(block->deathCounters[GAME_LEVEL_NUMBER][0] & 0xF, 5);
  EXPECT_EQ(g.deaths.size(), 6u) << "each level run calls the death callback once";
  EXPECT_EQ(MOBY_GetKillExperience(enemy, 2), 0.0f);
  EXPECT_EQ(MOBY_GetKillExperience(enemy, 3), 1547.0f);
  // This statistic ends at 1 although the same enemy was killed six times.
  EXPECT_EQ(PLAYER_GetStatistics()[6], 1);
}

TEST_F(MobyTest, SpawnedEnemyHasNoDeathCountAndNoDeathCallback) {
  MobyType* type = world.AddType(&cls, 1, MOBY_KIND_ENEMY);
  // Gives the type experience to pay out while no experience callback is registered, which is what
  // triggers the report below.
  type->experienceA = 10;
  world.Install();
  MOBY_SetDeathCallback(OnDeath);
  ErrCapture reports;
  Moby* m = MOBY_SpawnMoby(type, 1, nullptr, 0);
  MOBY_DestroyMoby(m, 1);
  // The instance was spawned and has uid 0, so its death is neither entered in the table nor
  // passed to the callback, even though it is destroyed with the same argument as a real kill.
  EXPECT_TRUE(g.deaths.empty());
  EXPECT_EQ(block->deathUids[GAME_LEVEL_NUMBER][0], 0u);
  ASSERT_EQ(reports.size(), 1u);
  // Finding the text at position 0 means that the report starts with it. The moby's name in the
  // middle of the message is not compared.
  EXPECT_EQ(reports.Text(0).rfind("pMoby of name ", 0), 0u);
  EXPECT_NE(reports.Text(0).find("has exp to give but the add experience callback is not registered."),
            std::string::npos);
}

TEST_F(MobyTest, FullDeathTableReportsAndCountsNothing) {
  MobyType* type = world.AddType(&cls, 1, MOBY_KIND_ENEMY);
  world.Install();
  // Fills all 1024 entries with the uids 1000 to 2023. The uid 7 used below is not among them, so
  // it finds neither its own entry nor a free one.
  for (uint32_t i = 0; i < 1024; ++i) block->deathUids[GAME_LEVEL_NUMBER][i] = 1000 + i;
  Moby* m = &type->instances[0];
  MobyTestWorld::Place(m, 7);
  ErrCapture reports;
  uint32_t slot = 1024;
  EXPECT_EQ(MOBY_GetDeathCount(m, &slot), 0);
  EXPECT_EQ(slot, 1024u);
  EXPECT_EQ(reports.Text(0), "Limit of 1024 moby deaths per level exceeded.");
}

TEST_F(MobyTest, LevelStartCreatesPlacedInstancesBySwitchAndGoneMask) {
  MobyType* type = world.AddType(&cls, 6);
  Moby* untyped = world.AddUntyped();
  untyped->uid = 0x1234;
  untyped->flags = MOBY_FLAG_ACTIVE;
  world.Install();
  Moby* m = type->instances;
  // Place sets the active flag along with the uid, as the level file does. Level start must then
  // clear that flag on the instances it refuses.
  for (int i = 0; i < 6; ++i) MobyTestWorld::Place(&m[i], 100 + i);
  GS_SetLevelSwitch(GAME_LEVEL_NUMBER, 55, 1);
  m[1].switchKey = 55;
  m[1].flags |= MOBY_FLAG_EXISTS_SWITCH_ON;   // exists: the switch is set
  m[2].switchKey = 55;
  m[2].flags |= MOBY_FLAG_EXISTS_SWITCH_OFF;  // refused
  m[3].switchKey = 55;                         // neither bit: never created
  m[4].switchKey = 66;
  m[4].flags |= MOBY_FLAG_EXISTS_SWITCH_OFF;  // absent switch: exists
  m[5].uid = 0;                                // not placed: left alone
  g.calls.clear();
  ErrCapture reports;
  MOBY_InitMobys();
  // The type hooks run once each around the instances, and init runs for m[0], m[1] and m[4]. No
  // "fix" appears, because level start does not fix links itself; MOBY_FixAllLinks does that.
  EXPECT_EQ(g.calls, (std::vector<std::string>{"pre", "init", "init", "init", "post"}));
  EXPECT_TRUE(m[0].flags & MOBY_FLAG_ACTIVE);
  EXPECT_TRUE(m[1].flags & MOBY_FLAG_ACTIVE);
  EXPECT_FALSE(m[2].flags & MOBY_FLAG_ACTIVE);
  EXPECT_FALSE(m[3].flags & MOBY_FLAG_ACTIVE);
  EXPECT_TRUE(m[4].flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(type->alive, 4) << "three created and the unplaced active one";
  EXPECT_FALSE(untyped->flags & MOBY_FLAG_ACTIVE);
  // Only the record without a type is reported. The two instances refused by their switch are not
  // errors.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Text(0), "Unable to create moby \"<0x00001234>\" (0x00001234).");
}

TEST_F(MobyTest, LevelStartReportsOnlyAFailedInit) {
  MobyType* type = world.AddType(&cls, 2);
  world.Install();
  MobyTestWorld::Place(&type->instances[0], 1);
  MobyTestWorld::Place(&type->instances[1], 2);
  ErrCapture reports;
  g.initResult = 2;  // silently not created
  MOBY_InitMobys();
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(type->alive, 0);
  // Only the first record is made active again. The second lost its flag in the pass above but
  // kept its uid, and is still initialised.
  MobyTestWorld::Place(&type->instances[0], 1);
  g.initResult = 0;
  MOBY_InitMobys();
  EXPECT_EQ(reports.size(), 2u) << "every placed record is initialised, active or not";
  // Marked gone for good in the level backup: not created.
  std::vector<uint8_t> pool(1 << 16);
  MEM_AttachBlock(pool.data(), uint32_t(pool.size()));
  const MobyLevel* level = MOBY_GetLevel();
  // Only the types and mobys are handed over; the remaining lists are empty.
  const LEVEL_BackupSource source = {level->types, level->typeCount, level->mobys, level->mobyCount, nullptr, 0, nullptr, 0};
  ASSERT_TRUE(LEVEL_CreateBackupOf(&source));
  MobyTestWorld::Place(&type->instances[0], 1);
  LEVEL_SetMobyGone(&type->instances[0]);
  LEVEL_SetMobyGone(&type->instances[1]);
  // Init would still return 0 here, so the test looks at the number of init calls rather than at
  // the active flags.
  g.calls.clear();
  MOBY_InitMobys();
  EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "init"), 0) << "gone for good: not created";
  // Both instances are marked gone in this backup and the pool is local to the test, so the backup
  // is dropped before the test ends.
  LEVEL_BackupModuleReset();
}

TEST_F(MobyTest, UpdatePassHonoursDistanceFreezeAndOwnerFlag) {
  MobyType* enemies = world.AddType(&cls, 4, MOBY_KIND_ENEMY);
  world.Install();
  Moby* m = enemies->instances;
  for (int i = 0; i < 4; ++i) MOBY_SpawnMoby(enemies, 1, nullptr, 0);
  m[0].updateDistance = 0;
  m[0].matrix.m[12] = 500.0f;  // unlimited
  m[1].updateDistance = 10;
  m[1].matrix.m[12] = 10.0f;   // exactly at the distance: updated
  m[2].updateDistance = 10;
  m[2].matrix.m[12] = 10.01f;  // just beyond
  // This instance stays at the origin, so distance cannot be what keeps it out of the pass.
  m[3].flags |= MOBY_FLAG_OWNER_UPDATES;
  MOBY_UpdateAll(1.0f / 30);
  EXPECT_EQ(g.updates[&m[0]], 1);
  EXPECT_EQ(g.updates[&m[1]], 1);
  EXPECT_EQ(g.updates[&m[2]], 0);
  EXPECT_EQ(g.updates[&m[3]], 0);
  // Destroying it sets the dying count to 3. The one frozen pass that follows takes it to 2.
  MOBY_DestroyMoby(&m[0], 0);
  MOBY_SetEnemyUpdate(0);
  MOBY_UpdateAll(1.0f / 30);
  EXPECT_EQ(g.updates[&m[1]], 1) << "frozen";
  EXPECT_EQ(m[0].flags & MOBY_FLAG_DYING, 2u << 1) << "frozen types count down";
  EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "frame"), 2) << "the type frame hook runs every pass";
}

TEST_F(MobyTest, DrawColourFadesOverTheLastUnitOfTheDrawDistance) {
  MobyType* type = world.AddType(&cls, 1);
  world.Install();
  Moby* m = MOBY_SpawnMoby(type, 1, nullptr, 0);
  // Distances are measured from this point, so each case's x is the distance itself.
  VEC3 ref{0, 0, 0};
  struct Case {
    uint8_t d;
    float x;
    uint32_t flags, colour;
    int32_t drawn;
    uint32_t alpha;
    uint8_t faded;
  } cases[] = {
      {0, 900, 0, 0, 1, 255, 0},                    // unlimited, white
      {20, 19.5f, 0, 0, 1, 127, 1},                 // d - 0.5: half alpha, depth writes off
      {20, 20.1f, 0, 0, 0, 0, 0},                   // beyond: not drawn
      {20, 18.0f, 0, 0, 1, 255, 0},
      {20, 19.5f, MOBY_FLAG_FADE, 0x80112233u, 1, 64, 1},  // the colour's alpha is faded too
      {0, 0, MOBY_FLAG_ADDITIVE, 0xFF010203u, 1, 255, 0},
  };
  // The alpha falls from full to nothing over the last unit. At 19.5 of 20 half a unit is left, so
  // 255 becomes 127 and a colour alpha of 0x80 = 128 becomes 64. At 18 the fade has not begun.
  for (const Case& c : cases) {
    m->drawDistance = c.d;
    m->matrix.m[12] = c.x;
    m->flags = MOBY_FLAG_ACTIVE | c.flags;
    m->colour = c.colour;
    uint32_t colour = 0;
    // Starts at a value that is neither 0 nor 1, so a drawn case passes only if the function
    // writes it.
    uint8_t faded = 9;
    ASSERT_EQ(MOBY_GetDrawColour(m, &ref, &colour, &faded), c.drawn) << c.x;
    if (!c.drawn) continue;
    EXPECT_EQ(colour >> 24, c.alpha) << c.x;
    EXPECT_EQ(faded, c.faded) << c.x;
    // Only the cases with a flag set their own colour, so only there are the lower three bytes
    // compared.
    if (c.flags) { EXPECT_EQ(colour & 0xFFFFFF, c.colour & 0xFFFFFF); }
  }
}

int g_callbackRuns = 0;
void CountRun(void*) { ++g_callbackRuns; }

TEST_F(MobyTest, CallbackListsHoldSixteenEntries) {
  world.AddType(&cls, 1);
  world.Install();
  // The lists belong to the engine and may hold entries from an earlier test. An update pass
  // empties them first.
  MOBY_UpdateAll(1.0f / 30);
  ErrCapture reports;
  for (int i = 0; i < 16; ++i) {
    // The numbers run from 0 to 4, yet all sixteen entries count against one limit; there is no
    // separate limit per number.
    ASSERT_EQ(MOBY_RegisterDrawCallback(nullptr, CountRun, i % 5), 1);
    ASSERT_EQ(MOBY_RegisterPreDrawCallback(nullptr, CountRun, 0), 1);
    MOBY_AddFrameCallback(nullptr, CountRun);
  }
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(MOBY_RegisterDrawCallback(nullptr, CountRun, 0), 0);
  EXPECT_EQ(MOBY_RegisterPreDrawCallback(nullptr, CountRun, 1), 0);
  MOBY_AddFrameCallback(nullptr, CountRun);  // dropped without a word
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports.Text(0), "Limit of 16 moby draw callbacks exceeded.");
  g_callbackRuns = 0;
  MOBY_RunFrameCallbacks();
  EXPECT_EQ(g_callbackRuns, 16);
  g_callbackRuns = 0;
  MOBY_RunDrawCallbacks(4);
  EXPECT_EQ(g_callbackRuns, 3);  // entries 4, 9, 14
  MOBY_UpdateAll(1.0f / 30);     // the next update pass empties the lists
  g_callbackRuns = 0;
  MOBY_RunFrameCallbacks();
  MOBY_RunDrawCallbacks(4);
  EXPECT_EQ(g_callbackRuns, 0);
}

TEST_F(MobyTest, LinkFixUpOfEveryLinkKind) {
  MobyType* type = world.AddType(&cls, 2);
  Moby* untyped = world.AddUntyped();
  world.Install();
  Moby* target = &type->instances[1];
  uint8_t* base = world.Base();
  // Builds a link as the level data stores it: the target's offset from the start of the block,
  // held in the pointer itself.
  auto offset = [&](const void* p) { return reinterpret_cast<Moby*>(uintptr_t(world.OffsetOf(p))); };
  struct MobyCase {
    Moby* stored;
    Moby* expected;
  } mobyCases[] = {
      {nullptr, nullptr},
      {offset(target), target},
      {offset(untyped), nullptr},                                       // a record of no type
      {reinterpret_cast<Moby*>(uintptr_t(world.OffsetOf(target) + 4)), nullptr},  // inside a record
      {offset(type), nullptr},                                           // not in the moby array
      {reinterpret_cast<Moby*>(uintptr_t(world.Size() + 128)), nullptr},   // beyond the data
  };
  for (const MobyCase& c : mobyCases) {
    MobyLink link = c.stored;
    MOBY_FixMobyLink(&link);
    EXPECT_EQ(link, c.expected) << reinterpret_cast<uintptr_t>(c.stored);
  }
  // The default pvars are no trigger, curve or tie, yet these links are accepted. They only have
  // to lie inside the level data, while a moby link must hit the start of a typed record.
  uint32_t inside = world.OffsetOf(type->defaultPvars);
  TriggerLink trigger = reinterpret_cast<TriggerLink>(uintptr_t(inside));
  CurveLink curve = reinterpret_cast<CurveLink>(uintptr_t(inside));
  TieLink tie = reinterpret_cast<TieLink>(uintptr_t(inside));
  ShrubLink shrub = reinterpret_cast<ShrubLink>(uintptr_t(world.Size() - 10));  // record would overrun
  // The links are captured by reference, so the second call further down receives links that are
  // already fixed and must leave them alone.
  const auto fixInside = [&] {
    MOBY_FixTriggerLink(&trigger);
    MOBY_FixCurveLink(&curve);
    MOBY_FixTieLink(&tie);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(trigger), base + inside);
    EXPECT_EQ(static_cast<uint8_t*>(curve), base + inside);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(tie), base + inside);
  };
  fixInside();
  MOBY_FixShrubLink(&shrub);
  EXPECT_EQ(shrub, nullptr);
  TriggerLink none = nullptr;
  MOBY_FixTriggerLink(&none);
  EXPECT_EQ(none, nullptr);
  // A second level start runs the Init hooks that fix their own links again: fixed links keep
  // their targets.
  MobyLink again = offset(target);
  MOBY_FixMobyLink(&again);
  MOBY_FixMobyLink(&again);
  EXPECT_EQ(again, target);
  fixInside();

  MobyClass other = MakeClass();
  EXPECT_EQ(MOBY_LinkedAs(target, &cls), target);
  // other has the same contents as cls but is a separate object, so the class is matched by
  // address and not by its name or hooks.
  EXPECT_EQ(MOBY_LinkedAs(target, &other), nullptr) << "a link read as another class";
  EXPECT_EQ(MOBY_LinkedAs(nullptr, &cls), nullptr);
}

TEST_F(MobyTest, FixAllLinksVisitsPlacedTypedInstancesAndFindByUidWantsActive) {
  MobyType* type = world.AddType(&cls, 3);
  world.Install();
  // Instance 0 has a uid but is not active, and instance 1 has no uid. Links are fixed for
  // instances 0 and 2, so the uid decides there, while the search by uid also wants the active
  // flag.
  type->instances[0].uid = 5;
  type->instances[2].uid = 6;
  type->instances[2].flags = MOBY_FLAG_ACTIVE;
  MOBY_FixAllLinks();
  EXPECT_EQ(g.calls, (std::vector<std::string>{"fix", "fix"}));
  EXPECT_EQ(MOBY_FindByUid(5), nullptr);
  EXPECT_EQ(MOBY_FindByUid(6), &type->instances[2]);
  // Form name 1 is index 0. The type has just one form, so the name 3 gives -1.
  EXPECT_EQ(MOBY_FindFormBySignature(&type->instances[0], 1), 0);
  EXPECT_EQ(MOBY_FindFormBySignature(&type->instances[0], 3), -1);
}

TEST(MobyTable, EntriesAreSortedByNameAndCarryTheirSignatures) {
  MobyTableView table = MOBY_GetTable();
  for (uint32_t i = 0; i < table.count; ++i) {
    const MobyClass* c = table.entries[i].mobyClass;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(table.entries[i].name, SIG_CalcCaseInsensitiveSignature(c->name)) << c->name;
    if (i) {
      std::string a = table.entries[i - 1].mobyClass->name, b = c->name;
      // The case matters for the order: '_' sorts after 'Z' but before 'a', so names compared as
      // written could come out differently. The strict comparison also rules out two equal names.
      for (char& ch : a) ch = char(toupper(ch));
      for (char& ch : b) ch = char(toupper(ch));
      EXPECT_LT(a, b);
    }
  }
  // Both are static because the engine is handed pointers to them and not to a temporary.
  static MobyClass test = MakeClass();
  static const MobyTableEntry entries[] = {{SIG_CalcCaseInsensitiveSignature("Test"), &test}};
  MOBY_UseTable(entries, 1);
  EXPECT_EQ(MOBY_FindClass(SIG_CalcCaseInsensitiveSignature("TEST")), &test);
  EXPECT_EQ(MOBY_FindClass(123), nullptr);
  // A null table brings the built-in one back, which later tests rely on.
  MOBY_UseTable(nullptr, 0);
  EXPECT_EQ(MOBY_GetTable().count, table.count);
}

}  // namespace

namespace {

TEST_F(MobyTest, VisibilityPassSortsInstancesIntoTheTwoLists) {
  MobyType* type = world.AddType(&cls, 5);
  world.Install();
  Moby* m[5];
  for (int i = 0; i < 5; ++i) m[i] = MOBY_SpawnMoby(type, 1, nullptr, 0);
  m[1]->flags |= MOBY_FLAG_ADDITIVE;                               // always translucent
  m[2]->flags |= MOBY_FLAG_FADE;
  m[2]->colour = 0x80FFFFFFu;                                      // a colour alpha below 255
  m[3]->flags |= MOBY_FLAG_HIDDEN | MOBY_FLAG_KEEP_PROCESSING;     // processed but not listed
  m[4]->drawDistance = 5;
  m[4]->matrix.m[12] = 5.5f;                                       // beyond its draw distance
  // With everything in view, only the flags, the colour and the draw distance decide where an
  // instance goes.
  FRUSTUM_SetCurrent(TestFrustumEverything());
  MOBY_BuildDrawLists();
  std::vector<Moby*> opaque, translucent;
  // The lists are chained through drawNext inside the moby itself, so an instance can be on only
  // one of them at a time.
  for (Moby* x = MOBY_GetOpaqueList(); x; x = x->drawNext) opaque.push_back(x);
  for (Moby* x = MOBY_GetTranslucentList(); x; x = x->drawNext) translucent.push_back(x);
  EXPECT_EQ(opaque, (std::vector<Moby*>{m[0]}));
  EXPECT_EQ(translucent, (std::vector<Moby*>{m[1], m[2]}));
  EXPECT_TRUE(m[0]->flags & MOBY_FLAG_LISTED);
  EXPECT_FALSE(m[3]->flags & MOBY_FLAG_LISTED);
  // With nothing in view both lists must come out empty, which shows that each build starts afresh
  // rather than adding to the last one.
  FRUSTUM_SetCurrent(TestFrustumNothing());
  MOBY_BuildDrawLists();
  EXPECT_EQ(MOBY_GetOpaqueList(), nullptr);
  EXPECT_EQ(MOBY_GetTranslucentList(), nullptr);
}

}  // namespace

namespace {

// A type whose class needs a private block that the loader could not hand out is treated as a
// type without hooks: nothing of it is created.
TEST_F(MobyTest, InstancesWithoutTheirPrivateBlockAreNeverCreated) {
  MobyClass needsPrivate = MakeClass();
  needsPrivate.privateSize = 8;
  MobyType* type = world.AddType(&needsPrivate, 2);
  world.Install();
  // AddType handed out private blocks, so they are taken away again to leave the instances as a
  // loader short of memory would.
  for (int i = 0; i < 2; ++i) type->instances[i].privateData = nullptr;
  EXPECT_EQ(MOBY_SpawnMoby(type, 1, nullptr, 0), nullptr);
  MobyTestWorld::Place(&type->instances[0], 42);
  g.calls.clear();
  ErrCapture reports;
  MOBY_InitMobys();
  EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "init"), 0);
  EXPECT_FALSE(type->instances[0].flags & MOBY_FLAG_ACTIVE);
  // Only the placed instance is reported. The other one has uid 0 and level start passes it by.
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
