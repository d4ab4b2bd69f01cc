// test-labels: levelflow
// Draw groups: regions around the camera, forced groups, and the mask that stays.
#include <vector>

#include <gtest/gtest.h>

#include "CORE/draw_groups.h"
#include "ENGINE/trigger.h"

namespace {

// An axis-aligned box trigger volume from (lo.x, lo.z) to (hi.x, hi.z), 10 units high.
TriggerVolume Box(float loX, float loZ, float hiX, float hiZ) {
  TriggerVolume v = {};
  v.kind = TRIGGER_BOX;
  const float hx = (hiX - loX) / 2, hz = (hiZ - loZ) / 2, cx = (hiX + loX) / 2, cz = (hiZ + loZ) / 2;
  v.world.row[0].x = hx;
  v.world.row[1].y = 5;
  v.world.row[2].z = hz;
  v.world.row[3] = {cx, 5, cz, 1};
  v.toUnit.row[0].x = 1 / hx;
  v.toUnit.row[1].y = 1 / 5.0f;
  v.toUnit.row[2].z = 1 / hz;
  v.toUnit.row[3] = {-cx / hx, -1, -cz / hz, 1};
  return v;
}

class DrawGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override { LEVEL_DrawGroupsModuleReset(); }
  void TearDown() override { LEVEL_DrawGroupsModuleReset(); }
};

TEST_F(DrawGroupsTest, RegionsAroundTheViewpointMakeTheMask) {
  // Two overlapping regions along x, masks 0x3 and 0x6, and a far one with 0x100.
  const TriggerVolume a = Box(0, 0, 10, 10), b = Box(5, 0, 15, 10), far = Box(100, 100, 110, 110);
  ASSERT_TRUE(LEVEL_AddDrawGroupRegion(&a, 0x3));
  ASSERT_TRUE(LEVEL_AddDrawGroupRegion(&b, 0x6));
  ASSERT_TRUE(LEVEL_AddDrawGroupRegion(&far, 0x100));
  EXPECT_EQ(LEVEL_GetDrawGroupMask(), 0xFFFFFFFFu) << "everything is drawn until a region holds the camera";

  struct Step { VEC3 at; bool noCamera; uint32_t mask; };
  const Step steps[] = {
      {{50, 1, 50}, false, 0xFFFFFFFF},  // in no region yet: all groups
      {{2, 1, 5}, false, 0x3},
      {{7, 1, 5}, false, 0x7},           // both: 0x3 | 0x6
      {{12, 1, 5}, false, 0x6},
      {{50, 1, 50}, false, 0x6},         // left every region: the last mask stays
      {{105, 1, 105}, false, 0x100},
      {{}, true, 0x100},                 // no camera yet: no region holds it
  };
  for (const Step& s : steps) {
    LEVEL_UpdateDrawGroupsAt(s.noCamera ? nullptr : &s.at);
    EXPECT_EQ(LEVEL_GetDrawGroupMask(), s.mask) << s.at.x << "," << s.at.z;
  }
}

TEST_F(DrawGroupsTest, ForcedGroupsLastOneEvaluation) {
  const TriggerVolume a = Box(0, 0, 10, 10);
  ASSERT_TRUE(LEVEL_AddDrawGroupRegion(&a, 0x7));
  const VEC3 inside = {5, 1, 5};
  struct Force { int32_t group, on; };
  struct Case { std::vector<Force> forces; uint32_t mask; };
  const Case cases[] = {
      {{{1, 0}}, 0x5},                    // hidden for this frame only...
      {{}, 0x7},                          // ...and back on the next
      {{{4, 1}}, 0x17},
      {{{4, 1}, {4, 0}}, 0x7},            // on then off in one frame: the later call wins
      {{{3, 0}, {3, 1}}, 0xF},
      {{{33, 0}}, 0x5},                   // group 33 acts on group 1
      {{{0, 0}, {1, 0}, {2, 0}}, 0x5},    // nothing left: the previous mask stays
  };
  for (const Case& c : cases) {
    for (const Force& f : c.forces) LEVEL_ForceDrawGroup(f.group, f.on);
    LEVEL_UpdateDrawGroupsAt(&inside);
    EXPECT_EQ(LEVEL_GetDrawGroupMask(), c.mask) << "case with " << c.forces.size() << " forces";
  }
}

TEST_F(DrawGroupsTest, TheThirtyThirdRegionAndNullVolumesAreRefused) {
  static TriggerVolume volumes[33];
  EXPECT_FALSE(LEVEL_AddDrawGroupRegion(nullptr, 1));
  for (int i = 0; i < 32; ++i) {
    volumes[i] = Box(float(i) * 20, 0, float(i) * 20 + 10, 10);
    EXPECT_TRUE(LEVEL_AddDrawGroupRegion(&volumes[i], 1u << i)) << i;
  }
  volumes[32] = volumes[31];  // were it taken, the point below would also add group 0
  EXPECT_FALSE(LEVEL_AddDrawGroupRegion(&volumes[32], 0x1));
  const VEC3 inLast = {31 * 20 + 5, 1, 5};
  LEVEL_UpdateDrawGroupsAt(&inLast);
  EXPECT_EQ(LEVEL_GetDrawGroupMask(), 0x80000000u) << "the 32nd region counts";
}

}  // namespace
