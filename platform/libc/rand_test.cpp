// test-labels: maths
#include "platform/libc/rand.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The first values of the sequence a fresh process sees. Were the C library's rand linked in
// place of the platform's, these would differ.
const int kFirst[5] = {908834774, 1093944153, 1392341196, 822192870, 1708211034};

TEST(PlatformRand, PlatformDefinitionWinsAndReplaysAfterReset) {
  plat::ResetRand();
  for (int v : kFirst) EXPECT_EQ(std::rand(), v);
  plat::ResetRand();
  EXPECT_EQ(rand(), kFirst[0]);
  srand(1);  // the same start as a process that never seeds
  EXPECT_EQ(rand(), kFirst[0]);
  srand(2);
  EXPECT_NE(rand(), kFirst[0]);
}

TEST(PlatformRand, ValuesCoverTheWholeRangeAndBothParities) {
  plat::ResetRand();
  int odd = 0, high = 0;
  for (int i = 0; i < 4000; i++) {
    int v = rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, RAND_MAX);
    odd += v & 1;
    high += v >= (1 << 30);
  }
  EXPECT_NEAR(odd, 2000, 200);
  EXPECT_NEAR(high, 2000, 200);
}

}  // namespace
