// test-labels: weapons electric
// The electric types on level data: reserved and placed by a level description, loaded without a
// report (the burst's pvars laid out as its class declares them), and a placed beacon sends its
// rings from its reserve.
#include <string>

#include "MOBYS/ElectroBall/ElectroBall.h"
#include "MOBYS/ElectroshockWave/ElectroshockWave.h"
#include "MOBYS/TripleWaveBeacon/TripleWaveBeacon.h"
#include "MOBYS/electricXplo/electricXplo.h"
#include "MOBYS/levelobject_harness.h"
#include "SHARED/error_capture.h"

namespace {

class ElectricLevel : public lotest::LevelHarness {};

// The beacon is placed by the level data, not planted through its Spawn function, so it has
// neither owner nor platform and must send its rings all the same.
TEST_F(ElectricLevel, ReservedTypesLoadQuietlyAndAPlacedBeaconSendsItsRings) {
  ErrCapture reports;
  // The ball module keeps state outside the level, so it is reset before the load and again at the
  // end.
  ElectroBall_ModuleReset();
  Load(R"({
    "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 2, "divisions": 1}},
               "orb": {"kind": "static", "shape": {"box": [0.2, 0.2, 0.2]}}},
    "world": "ground",
    "collision": {"text": "surface Ground flags=0x1\nuse Ground\nbox -16 -1 -16 16 0 16\n"},
    "mobyTypes": [
      {"name": "electricXplo", "reserve": 2, "pvars": "f32 lengths[24]; VEC3 normals[18]; f32 timer; s32 scroll;"},
      {"name": "ElectroBall", "reserve": 2},
      {"name": "ElectroshockWave", "reserve": 2},
      {"name": "TripleWaveBeacon", "reserve": 1,
       "forms": [{"name": "TripleWaveBeacon", "model": "orb",
                  "primitives": [[{"kind": "sphere", "position": [0, 0.3, 0], "size": [0.3, 0, 0]}]]}]}
    ],
    "mobys": [{"name": "beacon", "type": "TripleWaveBeacon", "position": [4, 0, 4]}]})");
  // Fragments that tie a report to the types under test. Reports without any of them are let
  // through.
  const char* names[] = {"electri", "Electro", "TripleWave", "pvars"};
  auto quiet = [&] {
    for (size_t i = 0; i < reports.size(); ++i)
      for (const char* n : names) EXPECT_EQ(reports.all()[i].second.find(n), std::string::npos) << reports.all()[i].second;
  };
  quiet();
  Moby* beacon = MobyNamed("beacon");
  ASSERT_NE(beacon, nullptr);
  ASSERT_TRUE(beacon->flags & MOBY_FLAG_ACTIVE);
  const VEC3 at{0, 1, 0};
  // The burst and the ball come out of the reserved instances; a null here would mean that the
  // level description failed to provide them.
  Moby* burst = electricXplo_Spawn(nullptr, &at);
  ASSERT_NE(burst, nullptr);
  EXPECT_NE(burst->pvars, nullptr);
  EXPECT_FLOAT_EQ(static_cast<electricXploPvars*>(burst->pvars)->timer, 12.50025f);
  EXPECT_NE(ElectroBall_Spawn(&at, 101, nullptr, 10.0f, 1.0f, 0.0f), nullptr);
  // A ring counts only while its radius is below 0.2, which holds when it has just started, so one
  // that lives on for many frames is not counted again.
  int waves = 0;
  // 70 frames cover the first two waves; the third would come at 113.
  for (uint32_t f = 1; f <= 70; ++f) {
    Step(1, [](uint32_t) { return VEC3{-10, 0, -10}; });
    const MobyLevel* level = MOBY_GetLevel();
    // The harness hands out no pointer to the wave type, so it is looked up by signature in each
    // frame.
    for (uint32_t t = 0; t < level->typeCount; ++t) {
      const MobyType& type = level->types[t];
      if (type.name != ELECTROSHOCK_WAVE_SIG) continue;
      for (uint32_t i = 0; i < type.instanceCount; ++i)
        waves += (type.instances[i].flags & MOBY_FLAG_ACTIVE) && type.instances[i].state == ELECTROSHOCK_STARTED &&
                 static_cast<ElectroshockWavePrivate*>(type.instances[i].privateData)->radius < 0.2f;
    }
  }
  EXPECT_EQ(waves, 2) << "at frames 23 and 68";
  // Checked a second time, because spawning and updating can report problems that loading does
  // not.
  quiet();
  ElectroBall_ModuleReset();
}

}  // namespace
