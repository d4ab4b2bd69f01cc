// test-labels: gamestate
#include "CORE/missions.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/gamestate_fixture.h"

#include "CORE/gamestate_accessors.h"

namespace {

class Missions : public FreshGameState {
 protected:
  void SetUp() override {
    FreshGameState::SetUp();
    MISSION_Reset();
  }
  // Sets bit `bit` of the 16-bit flag that condition type 1 reads for (a, bit).
  void SetStoryBit(uint32_t a, uint32_t bit) { GS_SetFlagBit16(2 * a + 2, 1, bit); }
  uint32_t State(uint32_t row, uint32_t index) { return MISSION_GetRow(row).records[index].state; }
};

TEST_F(Missions, TableShape) {
  const uint32_t counts[MISSION_ROW_COUNT] = {0, 8, 8, 11, 5, 5, 6, 8, 8, 6, 4};
  uint32_t mains = 0;
  for (uint32_t row = 0; row < MISSION_ROW_COUNT; ++row) {
    MissionRow r = MISSION_GetRow(row);
    ASSERT_EQ(r.count, counts[row]) << row;
    for (uint32_t i = 0; i < r.count; ++i) {
      EXPECT_EQ(r.records[i].level, row) << row << "/" << i;
      mains += r.records[i].kind == MISSION_MAIN;
    }
  }
  EXPECT_EQ(mains, 24u);
  EXPECT_EQ(MISSION_GetRow(11).count, 0u);
  EXPECT_EQ(MISSION_GetRow(3).records[2].completion.fn, &MISSION_IsFirstChallengeWon);
}

TEST_F(Missions, ListSizes) {
  struct Case { int32_t row; uint8_t kind; bool excludeCompleted; uint32_t bytes; };
  for (Case c : {Case{-1, 2, false, 4 * 69}, Case{-1, 0, false, 4 * 24}, Case{-1, 1, false, 4 * 45},
                 Case{3, 2, false, 4 * 11}, Case{3, 0, false, 4 * 3}, Case{0, 2, false, 0}, Case{11, 2, false, 0},
                 Case{-2, 2, false, 0}, Case{-1, 2, true, 4 * 69}}) {
    EXPECT_EQ(MISSION_GetListSize(c.row, c.kind, c.excludeCompleted), c.bytes) << c.row << " " << int(c.kind);
  }
  // Completed missions drop out of the excluding count.
  SetStoryBit(1, 0);
  SetStoryBit(1, 1);
  MISSION_UpdateRow(1);
  EXPECT_EQ(State(1, 0), MISSION_COMPLETED);
  EXPECT_EQ(MISSION_GetListSize(-1, 2, true), 4u * 68);
  EXPECT_EQ(MISSION_GetListSize(1, 0, true), 4u * 1);
}

TEST_F(Missions, ConditionTypes) {
  block->flags[47] = 0x10;
  block->flags[50] = 0x08;
  block->levelBytes[15] = 0x1;
  block->levelBytes[10] = 0x2;
  SetStoryBit(4, 1);
  GS_CollectTitaniumBolt(1, 2);
  struct Case { uint32_t type, a, b; bool holds; };
  for (Case c : {Case{0, 47, 0xFF, true}, Case{0, 47, 0x0F, false}, Case{0, 47, 0x110, true},
                 Case{1, 4, 1, true}, Case{1, 4, 0, false}, Case{4, 15, 0, true}, Case{4, 10, 0, false},
                 Case{5, 10, 0, true}, Case{5, 15, 0, false}, Case{6, 50, 3, true}, Case{6, 50, 2, false},
                 Case{10, 1, 2, true}, Case{10, 1, 1, false}, Case{10, 0, 2, false}, Case{9, 28, 0, false},
                 Case{3, 0, 0, false}, Case{8, 0, 0, false}, Case{7, 0, 0, false}, Case{99, 47, 0xFF, false},
                 Case{0, 5000, 0xFF, false}}) {
    EXPECT_EQ(MISSION_TestCondition(c.type, c.a, c.b), c.holds) << c.type << " " << c.a << " " << c.b;
  }
}

TEST_F(Missions, UpdateRowAdvancesStates) {
  EXPECT_FALSE(MISSION_UpdateRow(0));
  EXPECT_FALSE(MISSION_UpdateRow(11));

  // Start and completion both hold: waiting to completed in one update.
  SetStoryBit(1, 0);
  SetStoryBit(1, 1);
  EXPECT_FALSE(MISSION_UpdateRow(1));
  EXPECT_EQ(State(1, 0), MISSION_COMPLETED);
  EXPECT_EQ(State(1, 1), MISSION_ACTIVE);
  SetStoryBit(1, 2);
  // All main missions done; the everlasting secondary entry stays active and does not count.
  EXPECT_TRUE(MISSION_UpdateRow(1));
  EXPECT_EQ(State(1, 1), MISSION_COMPLETED);
  EXPECT_EQ(State(1, 2), MISSION_ACTIVE);
  EXPECT_EQ(State(1, 3), MISSION_WAITING);

  // States only move forward.
  block->flags[4] = 0;
  MISSION_UpdateRow(1);
  EXPECT_EQ(State(1, 0), MISSION_COMPLETED);

  // The challenge callback of level 3 and the counter callback of level 4.
  SetStoryBit(3, 3);
  block->flags[71] = 0x01;  // one win of challenge 0 of levels 3/22
  MISSION_UpdateRow(3);
  EXPECT_EQ(State(3, 2), MISSION_COMPLETED);
  SetStoryBit(4, 0);
  block->flags[27] = 4;
  MISSION_UpdateRow(4);
  EXPECT_EQ(State(4, 1), MISSION_ACTIVE);
  block->flags[27] = 5;
  MISSION_UpdateRow(4);
  EXPECT_EQ(State(4, 1), MISSION_COMPLETED);
}

TEST_F(Missions, FrameCheckUpdatesOneRowEveryOtherFrame) {
  // Row n's first main mission starts once bit 0 of its story flag is set; the frame check visits
  // rows 0, 1, ..., 10, 11 (which resets the counter), 1, 2, ... on odd calls only.
  struct Start { uint32_t a, bit; };
  const Start starts[11] = {{}, {1, 0}, {2, 0}, {2, 4}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {7, 2}, {9, 0}, {8, 5}};
  for (uint32_t row = 1; row <= 10; ++row) SetStoryBit(starts[row].a, starts[row].bit);
  std::vector<uint32_t> startedAt(11, 0);
  for (uint32_t call = 1; call <= 60; ++call) {
    MISSION_FrameCheck();
    for (uint32_t row = 1; row <= 10; ++row)
      if (!startedAt[row] && State(row, 0) == MISSION_ACTIVE) startedAt[row] = call;
  }
  for (uint32_t row = 1; row <= 10; ++row) EXPECT_EQ(startedAt[row], 2 * row + 1) << row;

  // Row 11 (call 23) sends the counter back: the next row visited is row 1, at call 25.
  MISSION_Reset();
  std::memset(block->flags, 0, sizeof block->flags);
  for (uint32_t call = 1; call <= 23; ++call) MISSION_FrameCheck();
  SetStoryBit(1, 0);
  MISSION_FrameCheck();
  EXPECT_EQ(State(1, 0), MISSION_WAITING);
  MISSION_FrameCheck();
  EXPECT_EQ(State(1, 0), MISSION_ACTIVE);
}

TEST_F(Missions, FinishedRowAnnouncesOnceThroughItsFlagBit) {
  SetStoryBit(5, 0);
  SetStoryBit(5, 2);
  GS_SetFlagBit16(128, 1, 5);
  GS_SetFlagBit16(128, 1, 6);
  for (uint32_t call = 1; call <= 24; ++call) MISSION_FrameCheck();
  EXPECT_EQ(GS_GetFlagBit16(128, 5), 0);  // row 5 complete: announced and cleared
  EXPECT_NE(GS_GetFlagBit16(128, 6), 0);  // row 6 not complete
}

TEST_F(Missions, ListsSortActiveFirstThenByOrder) {
  SetStoryBit(1, 0);
  SetStoryBit(1, 1);
  MISSION_UpdateRow(1);  // mission 0 completed, 1 active, secondary 2 active
  MissionRecord* out[69];
  uint32_t n = MISSION_GetList(out, 1, 2, false);
  ASSERT_EQ(n, 3u);
  MissionRow row1 = MISSION_GetRow(1);
  EXPECT_EQ(out[0], &row1.records[1]);
  EXPECT_EQ(out[1], &row1.records[2]);
  EXPECT_EQ(out[2], &row1.records[0]);
  EXPECT_EQ(MISSION_GetList(out, 1, 2, true), 2u);
  EXPECT_EQ(MISSION_GetList(out, 1, 0, true), 1u);
  EXPECT_EQ(out[0], &row1.records[1]);

  // A higher order value comes first among missions of the same state; ties keep table order.
  row1.records[2].order = 5;
  n = MISSION_GetList(out, -1, 2, false);
  EXPECT_EQ(out[0], &row1.records[2]);
  EXPECT_EQ(out[1], &row1.records[1]);
  EXPECT_EQ(out[n - 1], &row1.records[0]);
  EXPECT_EQ(MISSION_GetList(out, 12, 2, false), 0u);
}

TEST_F(Missions, DisplayEntry) {
  MissionRow row6 = MISSION_GetRow(6);
  EXPECT_EQ(MISSION_PickDisplayEntry(6), &row6.records[2]);  // none active: the last waiting main
  SetStoryBit(6, 0);
  MISSION_UpdateRow(6);  // missions 0 and 1 become active
  EXPECT_EQ(MISSION_PickDisplayEntry(6), &row6.records[0]);
  row6.records[1].order = 3;
  EXPECT_EQ(MISSION_PickDisplayEntry(6), &row6.records[1]);
  for (uint32_t i = 0; i < 3; ++i) row6.records[i].state = MISSION_COMPLETED;
  EXPECT_EQ(MISSION_PickDisplayEntry(6), &row6.records[2]);  // the last completed
  EXPECT_EQ(MISSION_PickDisplayEntry(0), nullptr);
  EXPECT_EQ(MISSION_PickDisplayEntry(40), nullptr);
}

}  // namespace
