// test-labels: weapons agents
#include "MOBYS/AgentController/AgentController.h"

#include <gtest/gtest.h>

#include <string>

#include "ENGINE/collision_result.h"
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"
#include "MOBYS/weapon_test_rig.h"
#include "SHARED/error_capture.h"

namespace {

// Ready adds the wanted types first and builds the level last. A type left out keeps a null
// pointer here, so C() may be called only after Ready has reserved a controller.
class AgentControllerTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    weaponrig::Rig::SetUp();
    AgentController_Reset();
  }
  // A level with the controller (when wanted) and `drones` reserved drones.
  void Ready(uint32_t drones, bool controller = true) {
    if (controller) controllerType_ = AddWeaponType(AgentController_Class, 1, AGENT_CONTROLLER_SIG);
    if (drones) droneType_ = AddWeaponType(VaduvUdUzov_Class, drones, VADUV_SIG);
    Build();
  }
  AgentControllerPrivate* C() { return static_cast<AgentControllerPrivate*>(controllerType_->instances[0].privateData); }
  int32_t Release(VEC3 at = {0, 0, 6}) {
    CollisionResult hit{};
    hit.normal = V3(0, 1, 0);
    return AgentController_ReleaseAgents(&at, &hit, nullptr);
  }
  MobyType* controllerType_ = nullptr;
  MobyType* droneType_ = nullptr;
};

TEST_F(AgentControllerTest, ClassRecord) {
  EXPECT_EQ(AgentController_Class.privateSize, 40u);
  EXPECT_EQ(AGENT_CONTROLLER_SIG, SIG_CalcCaseInsensitiveSignature("AgentController"));
  EXPECT_EQ(MOBY_FindClass(AGENT_CONTROLLER_SIG), &AgentController_Class);
}

TEST_F(AgentControllerTest, MaxAgentsIsTheReserveUpToEight) {
  for (uint32_t reserve : {3u, 20u}) {
    SCOPED_TRACE(reserve);
    // The framework sets the fixture up once per test, so each round ends the previous level by
    // hand and starts a new one; without this the second Ready would add its types to those of the
    // first.
    TearDown();
    SetUp();
    Ready(reserve);
    // This call has to come before the reads below, because it is what starts the controller. A
    // reserve of 3 then gives 3 agents, and one of 20 is cut to 8.
    ASSERT_EQ(AgentController_HasRoom(), 1) << "started on first use";
    EXPECT_EQ(C()->maxAgents, reserve == 3 ? 3 : 8);
    EXPECT_EQ(C()->count, 0);
  }
}

// At most four drones a strike; the rest of the room goes to the next strike.
TEST_F(AgentControllerTest, StrikesReleaseAtMostFourAndFillTheRoom) {
  Ready(6);
  EXPECT_EQ(Release(), 4);
  EXPECT_EQ(Release(), 2);
  EXPECT_EQ(Release(), 0);
  EXPECT_EQ(AgentController_HasRoom(), 0);
  ASSERT_EQ(C()->count, 6);
  for (int i = 0; i < 6; ++i) {
    Moby* d = C()->agents[i];
    EXPECT_EQ(d->state, VADUV_HIDDEN) << "waits hidden for the bomb";
    EXPECT_TRUE(d->flags & MOBY_FLAG_HIDDEN);
    EXPECT_TRUE(d->flags & MOBY_FLAG_OWNER_UPDATES);
    // The index restarts with each strike: agents 0 to 3 carry 0 to 3, and agents 4 and 5, from
    // the second strike, carry 0 and 1.
    EXPECT_EQ(VaduvUdUzov_State(d)->releaseIndex, i < 4 ? i : i - 4);
  }
}

struct ReportCase {
  const char* name;
  bool controller;
  uint32_t drones;
  std::vector<std::pair<const char*, const char*>> reports;  // text, context
};

// Every report is fatal, word for word with its place, and the asking operation answers 0.
TEST_F(AgentControllerTest, ReportsWordForWord) {
  // With no drone reserved one request reports twice, first from inside AgentController_Init and
  // then from AgentController_ValidPointer. The pairs are compared by position, so they must stay
  // in that order.
  const ReportCase cases[] = {
      {"no controller", false, 2,
       {{"1 AgentController must be reserved per scene",
         "[AgentController_ValidPointer - MOBYS/AgentController/AgentController:374"}}},
      {"no drones", true, 0,
       {{"Some AgentDrones must be reserved", "[AgentController_Init - MOBYS/AgentController/AgentController:123"},
        {"AgentController initialization failed",
         "[AgentController_ValidPointer - MOBYS/AgentController/AgentController:384"}}},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Ready(c.drones, c.controller);
    ErrCapture reports;
    EXPECT_EQ(AgentController_HasRoom(), 0);
    ASSERT_EQ(reports.size(), c.reports.size());
    for (size_t i = 0; i < c.reports.size(); ++i) {
      EXPECT_EQ(reports.Severity(i), ERR_FATAL);
      EXPECT_EQ(reports.Text(i), c.reports[i].first);
      // The text has to match exactly, but the place is searched for as a substring, so whatever
      // follows the number is not checked.
      EXPECT_NE(reports.all()[i].second.find(c.reports[i].second), std::string::npos) << reports.all()[i].second;
    }
    // Asking again after the failure still answers 0; what these two calls report is not compared.
    reports.clear();
    EXPECT_EQ(Release(), 0);
    EXPECT_EQ(AgentController_ValidPointer(), 0);
  }
}

// The resolution of shared enemies, as a table of candidate lists (squared distances).
struct SpreadCase {
  const char* name;
  std::vector<std::vector<std::pair<int, float>>> candidates;  // per drone: (enemy, distance squared)
  std::vector<int> expected;                                   // chosen enemy per drone, -1 none
};

TEST_F(AgentControllerTest, SpreadingTable) {
  Moby enemies[3]{};
  // Each list runs from nearest to farthest, and a drone that gives way moves on to its next
  // entry. In the third case drone 1 loses enemy 0 (4 against 1), then enemy 1 (9 against 1), has
  // no entry left and returns to enemy 0, shared with drone 0.
  const SpreadCase cases[] = {
      {"the nearer keeps a shared enemy", {{{0, 4}, {1, 9}}, {{0, 1}, {2, 16}}}, {1, 0}},
      {"on equal distances the later gives way", {{{0, 4}, {1, 9}}, {{0, 4}, {2, 16}}}, {0, 2}},
      {"without further candidates it settles on its nearest",
       {{{0, 1}}, {{0, 4}, {1, 9}}, {{1, 1}, {2, 4}}},
       {0, 0, 1}},
      {"both at their last candidate share it", {{{0, 1}}, {{0, 4}}}, {0, 0}},
      {"nothing in the radius gives null", {{}, {{2, 1}}}, {-1, 2}},
  };
  for (const SpreadCase& c : cases) {
    SCOPED_TRACE(c.name);
    AgentCandidates work[AGENT_CONTROLLER_MAX]{};
    for (size_t i = 0; i < c.candidates.size(); ++i) {
      for (const auto& [e, d] : c.candidates[i]) work[i].pairs[work[i].count++] = {&enemies[e], d};
    }
    const int32_t passes = AgentController_Spread(work, int32_t(c.candidates.size()));
    EXPECT_LE(passes, AGENT_SPREAD_PASSES);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      // A drone without candidates has no valid entry to read, so the count is tested before the
      // index is used.
      Moby* chosen = work[i].count ? work[i].pairs[work[i].index].enemy : nullptr;
      EXPECT_EQ(chosen, c.expected[i] < 0 ? nullptr : &enemies[c.expected[i]]) << "drone " << i;
    }
  }
}

// The update assigns the spread targets from the drones' own searches.
TEST_F(AgentControllerTest, UpdateGivesEachDroneItsOwnEnemy) {
  defaultGridFlags_ = 0x101;
  Moby* nearA = AddTarget({1, 0, 7});
  Moby* farB = AddTarget({4, 0, 7});
  Ready(4);
  ASSERT_EQ(Release({0, 0, 6}), 4);
  AgentController_Update(&controllerType_->instances[0], kDt);
  int onA = 0, onB = 0;
  for (int i = 0; i < 4; ++i) {
    Moby* t = VaduvUdUzov_State(C()->agents[i])->target;
    onA += t == nearA;
    onB += t == farB;
  }
  // The exact split is left open. At least one drone on each enemy and a sum of four together
  // prove that no drone is without a target.
  EXPECT_GE(onA, 1);
  EXPECT_GE(onB, 1) << "a drone that shares the nearer enemy moves on to the other";
  EXPECT_EQ(onA + onB, 4);
}

// A drone that starts dying leaves the list at the next update with its instance free again.
TEST_F(AgentControllerTest, DyingDroneLeavesTheListFreeingItsInstance) {
  // The reserve equals one full strike, so the single drone released at the end can only come from
  // the instance the update freed.
  Ready(4);
  ASSERT_EQ(Release(), 4);
  Moby* gone = C()->agents[1];
  MOBY_DestroyMoby(gone, 1);
  ASSERT_TRUE(gone->flags & MOBY_FLAG_DYING);
  AgentController_Update(&controllerType_->instances[0], kDt);
  EXPECT_EQ(C()->count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_NE(C()->agents[i], gone);
  EXPECT_FALSE(gone->flags & MOBY_FLAG_DYING);
  EXPECT_EQ(Release(), 1) << "the freed instance is spawned again";
}

TEST_F(AgentControllerTest, DestroyAllAgentsEndsEveryDrone) {
  Ready(4);
  ASSERT_EQ(Release(), 4);
  AgentController_DestroyAllAgents();
  EXPECT_EQ(Active(droneType_), 0);
  // The drones are inactive at once, but they leave the controller's list in its update, so the
  // count is read after one.
  AgentController_Update(&controllerType_->instances[0], kDt);
  EXPECT_EQ(C()->count, 0);
}

}  // namespace
