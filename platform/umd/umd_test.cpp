// test-labels: platform
#include "platform/umd/umd.h"

#include <gtest/gtest.h>

namespace {

TEST(Umd, ReadyUnlessAnEventIsInjected) {
  // The drive state and counters are global to the process, so the counts below need a clean
  // start.
  plat::UmdReset();
  EXPECT_EQ(sceUmdGetDriveStat(), UMD_STAT_PRESENT | UMD_STAT_INITED | UMD_STAT_READY);
  EXPECT_EQ(sceUmdActivate(1, "disc0:"), 0);
  EXPECT_EQ(sceUmdActivate(1, "host0:"), UMD_ERROR_ILLEGAL_DRIVE);
  EXPECT_EQ(sceUmdActivate(2, "disc0:"), UMD_ERROR_ILLEGAL_DRIVE);
  // The two refused calls are not counted.
  EXPECT_EQ(plat::UmdActivateCount(), 1);
  EXPECT_EQ(sceUmdWaitDriveStat(UMD_STAT_READY), 0);

  struct Case {
    int32_t state;
    int reads;
  } cases[] = {
      {UMD_STAT_NOT_PRESENT, 2},
      {UMD_STAT_PRESENT | UMD_STAT_CHANGED, 1},
      {UMD_STAT_PRESENT | UMD_STAT_INITING, 3},
  };
  for (const Case& c : cases) {
    plat::UmdInjectEvent(c.state, c.reads);
    for (int i = 0; i < c.reads; ++i) EXPECT_EQ(sceUmdGetDriveStat(), c.state);
    EXPECT_EQ(sceUmdGetDriveStat(), UMD_STAT_USABLE);
  }

  // A wait for "ready" lasts through the event and ends when the drive is back.
  plat::UmdInjectEvent(UMD_STAT_NOT_PRESENT, 3);
  // Takes the first of the three injected reads. The wait then sees the other two and ends on the
  // first usable one, which makes the 3 reads expected below.
  EXPECT_EQ(sceUmdCheckMedium(), 0);
  const int before = plat::UmdDriveStatReads();
  EXPECT_EQ(sceUmdWaitDriveStatCB(UMD_STAT_READY, 0), 0);
  EXPECT_EQ(plat::UmdDriveStatReads() - before, 3);
  EXPECT_EQ(sceUmdCheckMedium(), 1);
  // Far more reads than the wait can use in one microsecond, so the timeout ends it; the reset
  // then drops the rest.
  plat::UmdInjectEvent(UMD_STAT_NOT_PRESENT, 1000000);
  EXPECT_EQ(sceUmdWaitDriveStatWithTimer(UMD_STAT_READY, 1), UMD_ERROR_TIMEOUT);
  plat::UmdReset();
  EXPECT_EQ(plat::UmdActivateCount(), 0);
  EXPECT_EQ(sceUmdGetDriveStat(), UMD_STAT_USABLE);
}

}  // namespace
