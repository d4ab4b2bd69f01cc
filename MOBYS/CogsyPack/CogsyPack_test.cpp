// test-labels: hero level6
// The companion pack's colour pulse (the alternate character's triangle wave) and the level
// settings type, which gives the breakables' bolt total from its default pvars.
#include "MOBYS/CogsyPack/CogsyPack.h"

#include <gtest/gtest.h>

#include "CORE/Breakable.h"
#include "CORE/Player/altchar_colour.h"
#include "MOBYS/LevelSettings/LevelSettings.h"

namespace {

TEST(CogsyPack, ThePulseRisesFallsAndWraps) {
  struct Case {
    float phase, step;
    uint32_t colour;
    float next;
  } cases[] = {
      {0.0f, 0.0f, 0xFF007000u, 0.0f},   // green 112 at the start
      {0.5f, 0.25f, 0xFF009C00u, 0.75f},  // 156 half way up
      {1.0f, 0.5f, 0xFF00C800u, 1.5f},   // 200 at the top
      {1.5f, 0.25f, 0xFF009C00u, 1.75f},  // and down again
      {1.9f, 0.2f, 0xFF007800u, 0.1f},   // wrapped at 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    uint32_t colour = 0;
    float phase = c.phase;
    ALTCHAR_PulseColour(&colour, &phase, c.step);
    EXPECT_EQ(colour, c.colour);
    EXPECT_NEAR(phase, c.next, 1e-5f);
  }
  CogsyPackState state{7, 1.5f};
  Moby pack{};
  pack.privateData = &state;
  EXPECT_EQ(CogsyPack_Init(&pack), MOBY_INIT_CREATED);
  EXPECT_EQ(state.phase, 0.0f);
  EXPECT_EQ(pack.colour, 0xFF007000u);
  CogsyPack_Update(&pack, 1.0f);
  EXPECT_EQ(pack.colour, 0xFF007000u) << "the colour of phase 0, then the step";
  CogsyPack_Update(&pack, 1.0f);
  EXPECT_EQ(pack.colour, 0xFF00C800u);
  EXPECT_EQ(state.phase, 0.0f);
}

TEST(LevelSettings, TheTypesDefaultsGiveTheBreakablesBoltTotal) {
  LevelSettingsPvars defaults{1234, {}};
  MobyType type{};
  type.defaultPvars = &defaults;
  type.pvarsSize = sizeof defaults;
  const int32_t before = BREAKABLE_BoltTotal;
  BREAKABLE_BoltTotal = -1;
  LevelSettings_TypeLoad(&type);
  EXPECT_EQ(BREAKABLE_BoltTotal, 1234);
  defaults.breakableBolts = 0;  // keeps what there is
  LevelSettings_TypeLoad(&type);
  EXPECT_EQ(BREAKABLE_BoltTotal, 1234);
  type.pvarsSize = 4;  // a block too small for the settings is not read
  defaults.breakableBolts = 99;
  LevelSettings_TypeLoad(&type);
  EXPECT_EQ(BREAKABLE_BoltTotal, 1234);
  BREAKABLE_BoltTotal = before;
}

}  // namespace
