// test-labels: shell
#include "CORE/defer.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// A deferred function gets only a number, so the callbacks reach the log and the list through
// these globals.
std::vector<uint32_t> calls;
DeferredCallList list;

void Record(uint32_t argument) { calls.push_back(argument); }
void AddsAnother(uint32_t argument) {
  calls.push_back(argument);
  DEFER_Add(&list, Record, argument + 1);
}

class DeferredCalls : public testing::Test {
 protected:
  // The globals outlive each test and must be emptied before the next.
  void SetUp() override {
    calls.clear();
    DEFER_Clear(&list);
  }
};

TEST_F(DeferredCalls, ThirtyThirdAddIsRefusedAndTheFirst32RunInOrder) {
  for (uint32_t i = 0; i < 32; ++i) ASSERT_TRUE(DEFER_Add(&list, Record, i));
  // The refused 99 must not show up among the recorded calls.
  EXPECT_FALSE(DEFER_Add(&list, Record, 99));
  EXPECT_EQ(list.count, 32u);
  DEFER_RunAll(&list);
  ASSERT_EQ(calls.size(), 32u);
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(calls[i], i);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.functions[0], &Record);  // running empties the list but leaves the pairs
}

TEST_F(DeferredCalls, CallAddedWhileRunningRunsInTheSamePass) {
  DEFER_Add(&list, AddsAnother, 10);
  DEFER_Add(&list, Record, 20);
  DEFER_RunAll(&list);
  // AddsAnother queues 11 behind the waiting 20, so it runs last although it was queued while the
  // first call ran.
  EXPECT_EQ(calls, (std::vector<uint32_t>{10, 20, 11}));
  EXPECT_EQ(list.count, 0u);
  DEFER_RunAll(&list);  // an empty list calls nothing
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(DeferredCalls, ClearZeroesEveryPair) {
  DEFER_Add(&list, Record, 5);
  DEFER_Clear(&list);
  EXPECT_EQ(list.count, 0u);
  // Unlike running, clearing also wipes the stored pairs.
  EXPECT_EQ(list.functions[0], nullptr);
  EXPECT_EQ(list.arguments[0], 0u);
}

}  // namespace
