// test-labels: gamestate faults
#include "CORE/challenges.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "CORE/gamestate_fixture.h"

#include "CORE/gamestate_accessors.h"
#include "SHARED/error_capture.h"

namespace {

// Gives the tests the raw flag bytes, so that they can set up and check the stored layout without
// going through the accessors.
class Challenges : public FreshGameState {
 protected:
  uint8_t* flags() { return block->flags; }
};

TEST_F(Challenges, SelectionIsKeptModuloSix) {
  struct Case { uint8_t flag; int32_t selected; };
  // Only the low four bits count: 0x15 holds 5, 0xF3 holds 3, and 0x0F holds 15, which folds to 3.
  for (Case c : {Case{0x07, 1}, Case{0x15, 5}, Case{0xF3, 3}, Case{0x0F, 3}}) {
    flags()[75] = c.flag;
    EXPECT_EQ(CHALLENGE_GetSelected(), c.selected) << int(c.flag);
  }
  flags()[75] = 0xA0;
  // 8 % 6 is 2, which replaces only the low four bits of 0xA0.
  CHALLENGE_Select(8);
  EXPECT_EQ(flags()[75], 0xA2);  // bits 4-7 untouched
  CHALLENGE_SetFlag(0);
  EXPECT_EQ(flags()[75], 0x22);
  // 3 << 7 is 0x180; the byte keeps 0x80, so any odd value sets the mark.
  CHALLENGE_SetFlag(3);
  EXPECT_EQ(flags()[75], 0xA2);
}

TEST_F(Challenges, ANegativeSelectionIsRefusedAndTouchesNoBit) {
  // -6 has remainder 0 and would fit the field, yet it is refused too, because the sign of the
  // value is tested and not that of its remainder.
  for (int32_t value : {-1, -5, -6, -7, INT32_MIN}) {
    flags()[75] = 0x82;
    ErrCapture reports;
    CHALLENGE_Select(value);
    EXPECT_EQ(flags()[75], 0x82) << value;
    ASSERT_EQ(reports.size(), 1u) << value;
    EXPECT_EQ(reports.Severity(0), ERR_WARNING);
  }
  // A valid selection still works after the refusals and keeps the mark in bit 7.
  CHALLENGE_Select(3);
  EXPECT_EQ(flags()[75], 0x83);
}

TEST_F(Challenges, Resolve) {
  flags()[75] = 0x02;
  int32_t index = -1;
  uint32_t level = CHALLENGE_THIS_LEVEL;
  EXPECT_TRUE(CHALLENGE_Resolve(&index, &level));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(level, 6u);  // this build plays level 6
  // With both pointers null there is nothing to refuse.
  EXPECT_TRUE(CHALLENGE_Resolve(nullptr, nullptr));
  level = 25;
  EXPECT_FALSE(CHALLENGE_Resolve(nullptr, &level));
  for (int32_t bad : {4, 5}) {
    index = bad;
    EXPECT_FALSE(CHALLENGE_Resolve(&index, nullptr));
  }
}

TEST_F(Challenges, WinCountsPrizesTextsAndRecords) {
  // Challenge 0 is the lowest pair of bits, so the counts of challenges 0 to 3 are 3, 0, 1 and 2.
  flags()[73] = 0x93;  // 10 01 00 11 from the top
  flags()[71] = 0x04;  // one win of challenge 1 of levels 3/22
  struct Wins { int32_t index; uint32_t level; int32_t wins; };
  // Level 7 belongs to neither pair and reads the byte of levels 3/22, hence one win for challenge
  // 1; level 25 is refused.
  for (Wins c : {Wins{0, 6, 3}, Wins{1, 23, 0}, Wins{2, 6, 1}, Wins{3, 23, 2}, Wins{1, 3, 1}, Wins{1, 7, 1},
                 Wins{0, 25, 0}}) {
    EXPECT_EQ(CHALLENGE_GetWinCount(c.index, c.level), c.wins) << c.index << "@" << c.level;
  }

  struct Prize { int32_t index; uint32_t level; int32_t wins; uint32_t prize; };
  // A count of -1 takes the stored wins: challenge 1 of level 3 has one, so 2500 * 0.5 is 1250.
  // Level 7 pays by the 3/22 table: 5000 * 0.25 is also 1250.
  for (Prize c : {Prize{0, 3, 0, 1500}, Prize{3, 23, 1, 4250}, Prize{1, 3, -1, 1250}, Prize{2, 6, 3, 875},
                  Prize{2, 6, -1, 3500}, Prize{3, 7, 2, 1250}, Prize{0, 25, 0, 0}, Prize{4, 3, 0, 0},
                  // Past the four-entry tables: nothing rather than a stray read.
                  Prize{7, 3, 0, 0}, Prize{0, 3, 4, 0}, Prize{0, 3, 1000, 0}}) {
    EXPECT_EQ(CHALLENGE_GetPrize(c.index, c.level, c.wins), c.prize) << c.index << "@" << c.level << " " << c.wins;
  }
  // Now challenge 1 of levels 6/23 has one win: 5500 * 0.5 is 2750.
  flags()[73] = 0x04;
  EXPECT_EQ(CHALLENGE_GetPrize(1, 6, -1), 2750u);

  struct Text { int32_t index; uint32_t level; int32_t name, info; };
  // Unlike prizes and win counts, texts have no fallback for level 7. Index 6 gets through
  // CHALLENGE_Resolve and is stopped by the table check.
  for (Text c : {Text{0, 3, 432, 436}, Text{3, 22, 435, 439}, Text{1, 6, 442, 443}, Text{3, 23, 446, 447},
                 Text{0, 7, 0, 0}, Text{6, 3, 0, 0}, Text{5, 3, 0, 0}, Text{0, 30, 0, 0}}) {
    EXPECT_EQ(CHALLENGE_GetNameTextId(c.index, c.level), c.name) << c.index << "@" << c.level;
    EXPECT_EQ(CHALLENGE_GetInfoTextId(c.index, c.level), c.info) << c.index << "@" << c.level;
  }

  // The eight words fill flags 80 to 111: 1000 to 1003 for levels 3/22, then 1004 to 1007 for
  // levels 6/23.
  for (uint32_t i = 0; i < 8; ++i) {
    uint32_t word = 1000 + i;
    std::memcpy(&flags()[80 + 4 * i], &word, 4);
  }
  struct Record { int32_t index; uint32_t level; uint32_t record; };
  // Level 7 and index 9 fall back to the first word, 1000, while index 5 and level 99 are refused
  // and give 0.
  for (Record c : {Record{0, 3, 1000}, Record{3, 22, 1003}, Record{0, 6, 1004}, Record{3, 23, 1007},
                   Record{2, 7, 1000}, Record{9, 6, 1000}, Record{5, 6, 0}, Record{0, 99, 0}}) {
    EXPECT_EQ(CHALLENGE_GetRecord(c.index, c.level), c.record) << c.index << "@" << c.level;
  }

  // The selection 5 ("none") makes every query of the selected challenge answer 0.
  flags()[75] = 0x15;
  // Level 6 is valid, so the zeros here come from the selection alone.
  EXPECT_EQ(CHALLENGE_GetWinCount(-1, 6), 0);
  EXPECT_EQ(CHALLENGE_GetPrize(-1, 6, 0), 0u);
  EXPECT_EQ(CHALLENGE_GetNameTextId(-1, 6), 0);
  EXPECT_EQ(CHALLENGE_GetRecord(-1, 6), 0u);
}

}  // namespace
