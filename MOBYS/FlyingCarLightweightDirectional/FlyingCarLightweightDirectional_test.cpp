// test-labels: levelmedia levelobjects
// The flying-car lane: its form list, the emission once in state 1 (by count, by spacing, the
// warnings), lanes across, the wrap at both ends, the fade near the ends, the reversed frame and
// the culling of a lane out of view.
#include "MOBYS/FlyingCarLightweightDirectional/FlyingCarLightweightDirectional.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/game_main.h"
#include "MOBYS/FlyingCarLightweightDirectional/traffic_test_world.h"
#include "SHARED/error_capture.h"

namespace {

using traffictest::EachCar;
using traffictest::World;

// Sorted, so the expected lists don't depend on which actor block or form class a car landed in.
std::vector<float> Positions() {
  std::vector<float> out;
  EachCar([&](FlyingCar* c, int32_t) { out.push_back(c->along); });
  std::sort(out.begin(), out.end());
  return out;
}

int32_t Cars() { return int32_t(Positions().size()); }

// Fields not set here, such as the fade width and the wobble, stay as the world left them. Scale
// is overwritten, so a test that wants another scale sets it after this call.
void Lane(FlyingCarPvars* pv, float speed, float distance, uint32_t ships, float rate = 0) {
  pv->speed = speed;
  pv->distance = distance;
  pv->numShips = ships;
  pv->spawnRate = rate;
  pv->scale = 1.0f;
}

TEST(FlyingCars, TheToggledFormsTheTypeHasAreListedInToggleOrderAndTheLaneIsHidden) {
  World w(1, {traffictest::kDragonfly, traffictest::kDistantShip1, traffictest::kShuttleCruiser});
  FlyingCarPvars* pv = w.Pv(0);
  // Entries 0, 1, 4 and 5 ask for DistantShip1, DistantShip2, ShuttleCruiser and Dragonfly. The
  // type holds Dragonfly as form 0, DistantShip1 as 1 and ShuttleCruiser as 2, so the list becomes
  // 1, 2, 0 and the absent ship takes no slot.
  pv->forms[0] = pv->forms[1] = pv->forms[4] = pv->forms[5] = 1;  // DistantShip2: no such form
  ASSERT_EQ(FlyingCarLightweightDirectional_Init(w.Lane(0)), 1);
  const auto* s = static_cast<const FlyingCarState*>(w.Lane(0)->privateData);
  ASSERT_EQ(s->formCount, 3u);
  EXPECT_EQ(s->formList[0], 1) << "DistantShip1";
  EXPECT_EQ(s->formList[1], 2) << "ShuttleCruiser";
  EXPECT_EQ(s->formList[2], 0) << "Dragonfly";
  EXPECT_EQ(s->testedFrame, -1);
  EXPECT_EQ(s->laneVisible, 1);
  EXPECT_NE(w.Lane(0)->flags & MOBY_FLAG_HIDDEN, 0u);
  EXPECT_EQ(w.Lane(0)->drawDistance, 0);
}

TEST(FlyingCars, StateOneEmitsOnceByCountOrBySpacing) {
  struct Case {
    float speed, distance;
    uint32_t ships;
    float rate;
    uint8_t state;
    std::vector<float> at;
  } cases[] = {
      {10, 100, 4, 0, 1, {0, 25, 50, 75}},
      {30, 100, 0, 10, 1, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},  // 1 unit a frame, a car each 10 frames
      {10, 0, 4, 0, 1, {}},
      {10, 100, 4, 0, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ships);
    World w(1, {traffictest::kDistantShip1});
    Lane(w.Pv(0), c.speed, c.distance, c.ships, c.rate);
    w.Lane(0)->state = c.state;
    ASSERT_EQ(FlyingCarLightweightDirectional_Init(w.Lane(0)), 1);
    ErrCapture errs;
    FlyingCarLightweightDirectional_Update(w.Lane(0), 1.0f / 30);
    EXPECT_EQ(w.Lane(0)->state, c.state == 1 ? 0 : c.state);
    // The second update finds state 0 and must add no cars. It also brings unk70 to 2, in the
    // lanes that emitted nothing as well.
    FlyingCarLightweightDirectional_Update(w.Lane(0), 1.0f / 30);
    const std::vector<float> got = Positions();
    ASSERT_EQ(got.size(), c.at.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.at[i], 1e-4f);
    EXPECT_EQ(errs.size(), 0u);
    EXPECT_FLOAT_EQ(w.Lane(0)->unk70, 2.0f) << "the timer counts updates";
  }
}

TEST(FlyingCars, ManyCarsAreReportedAndAFullPoolEndsTheEmission) {
  // 0.1 units apart on 100: 1000 cars, one block of room for 10.
  World w(1, {traffictest::kDistantShip1}, 1, 10 * int32_t(sizeof(FlyingCar)));
  Lane(w.Pv(0), 3, 100, 0, 1);
  w.Lane(0)->state = 1;
  FlyingCarLightweightDirectional_Init(w.Lane(0));
  ErrCapture errs;
  FlyingCarLightweightDirectional_Update(w.Lane(0), 1.0f / 30);
  EXPECT_EQ(Cars(), 10);
  // The order matters: first the planned number, 1000, which is above FLYINGCAR_WARN_CARS, then
  // the warning of the one failed Emit, then the summary with the 10 cars that found room. A
  // single failure ends the loop, or there would be far more than three messages.
  ASSERT_EQ(errs.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(errs.Severity(i), ERR_WARNING);
  EXPECT_NE(errs.Text(0).find("1000 flying cars"), std::string::npos) << errs.Text(0);
  EXPECT_EQ(errs.Text(1), "Could not create actor in FlyingCarLightweightDirectional_Emit... maybe too many?");
  EXPECT_EQ(errs.Text(2), "FlyingCarLightweightDirectional_Emit failed after emitting 10 flying cars!\n");
}

TEST(FlyingCars, LanesAcrossAreTwoUnitsApartFromTheLeftEdge) {
  World w(1, {traffictest::kDistantShip1});
  FlyingCarPvars* pv = w.Pv(0);
  // Sixty cars give each of the three lanes ample chance to be used; the set comparison at the end
  // fails if one stays empty.
  Lane(pv, 10, 100, 60);
  pv->lanes = 3;
  pv->spawnXMod = 10;
  pv->spawnYMod = 2;
  w.Lane(0)->state = 1;
  FlyingCarLightweightDirectional_Init(w.Lane(0));
  FlyingCarLightweightDirectional_Update(w.Lane(0), 1.0f / 30);
  std::set<float> across;
  EachCar([&](FlyingCar* c, int32_t) {
    across.insert(c->lateral);
    EXPECT_GE(c->vertical, -2.0f);
    EXPECT_LT(c->vertical, 2.0f);
    for (uint8_t b : c->random) EXPECT_LT(b, 255);
  });
  // With a half-width of 10 the left edge is -10, and steps of 2 give -8 and -6. The lanes are not
  // spread over the full width up to +10.
  EXPECT_EQ(across, (std::set<float>{-10, -8, -6}));
}

TEST(FlyingCars, CarsWrapAtTheEndOfTheirDirection) {
  for (uint8_t reverse : {0, 1}) {
    SCOPED_TRACE(int(reverse));
    World w(1, {traffictest::kDistantShip1});
    Lane(w.Pv(0), 30, 100, 1);  // 1 unit a frame
    w.Pv(0)->reverse = reverse;
    FlyingCarLightweightDirectional_Init(w.Lane(0));
    // The lane never gets an update here, so this is its only car. Forward, 99.5 + 1 passes 100
    // and the car restarts at exactly 0, not at 0.5: the overshoot is dropped. In reverse, 0.5 - 1
    // falls below 0 and the car restarts at 100, then moves to 99.
    ASSERT_EQ(FlyingCarLightweightDirectional_Emit(w.Lane(0), reverse ? 0.5f : 99.5f), 1);
    FlyingCarClass* cls = FlyingCarLightweightDirectional_FormClass(0);
    FlyingCarLightweightDirectional_MoveCars(&cls->actors);
    EXPECT_FLOAT_EQ(Positions()[0], reverse ? 100.0f : 0.0f);
    FlyingCarLightweightDirectional_MoveCars(&cls->actors);
    EXPECT_FLOAT_EQ(Positions()[0], reverse ? 99.0f : 1.0f);
  }
}

TEST(FlyingCars, ACarNearTheEndFadesAndAReversedLaneTurnsItRound) {
  World w(1, {traffictest::kDistantShip1});
  FlyingCarPvars* pv = w.Pv(0);
  Lane(pv, 10, 100, 1);
  pv->fadeDist = 0.1f;
  pv->scale = 2.0f;
  Moby* lane = w.Lane(0);
  lane->matrix.m[12] = 5, lane->matrix.m[13] = 50, lane->matrix.m[14] = -3;
  FlyingCarLightweightDirectional_Init(lane);
  for (uint8_t reverse : {0, 1}) {
    SCOPED_TRACE(int(reverse));
    pv->reverse = reverse;
    // The car is built on the stack with lateral 3, vertical 1 and along 2; CarMatrix needs no
    // pool actor, just the owner lane. The fade zone is 0.1 x 100 = 10 units, so 2 units in gives
    // 2 / 10 = 0.2, and with scale 2 the rows have length 0.4.
    FlyingCar car{lane, 10, 3, 1, 2, {}};
    MATRIX4 m;
    EXPECT_NEAR(FlyingCarLightweightDirectional_CarMatrix(&car, &m), 0.2f, 1e-5f);
    const float sign = reverse ? -1.0f : 1.0f;
    EXPECT_NEAR(m.m[0], sign * 0.4f, 1e-5f) << "20 percent of the scale";
    EXPECT_NEAR(m.m[5], 0.4f, 1e-5f);
    // Reversing negates rows 0 and 2 but not row 1, a half turn about the vertical axis. The
    // position is the same both ways: 5 + 3, 50 + 1 and -3 + 2.
    EXPECT_NEAR(m.m[10], sign * 0.4f, 1e-5f);
    EXPECT_NEAR(m.m[12], 8.0f, 1e-5f);
    EXPECT_NEAR(m.m[13], 51.0f, 1e-5f);
    EXPECT_NEAR(m.m[14], -1.0f, 1e-5f);
    car.along = 50;
    EXPECT_FLOAT_EQ(FlyingCarLightweightDirectional_CarMatrix(&car, &m), 1.0f);
  }
}

TEST(FlyingCars, TheWobbleStaysWithinItsAmplitudesAndNeedsRateAndAmplitude) {
  World w(1, {traffictest::kDistantShip1});
  FlyingCarPvars* pv = w.Pv(0);
  Lane(pv, 10, 100, 1);
  FlyingCarLightweightDirectional_Init(w.Lane(0));
  // The last two random bytes scale the x and z amplitudes: 127 / 255 is about 0.5 for x and 254 /
  // 255 nearly 1 for z. The y axis has no such byte, so it can reach its full amplitude.
  FlyingCar car{w.Lane(0), 10, 0, 0, 50, {254, 0, 127, 10, 200, 90, 127, 254}};
  MATRIX4 m;
  pv->posVariAmp = {1, 1, 1};
  FlyingCarLightweightDirectional_CarMatrix(&car, &m);
  EXPECT_EQ(m.m[12], 0.0f) << "no rate, no wobble";
  pv->posVariRate = {90, 45, 30};
  float most[3] = {};
  for (int frame = 0; frame < 300; ++frame) {
    // Advancing the lane's timer by hand plays 300 updates without moving the car, so z can be
    // measured against a fixed 50.
    w.Lane(0)->unk70 = float(frame);
    FlyingCarLightweightDirectional_CarMatrix(&car, &m);
    for (int k = 0; k < 3; ++k) most[k] = std::max(most[k], std::fabs(m.m[12 + k] - (k == 2 ? 50.0f : 0.0f)));
  }
  EXPECT_LE(most[0], 127.0f / 255.0f + 1e-5f);
  EXPECT_GT(most[0], 0.4f);
  EXPECT_LE(most[1], 1.0f + 1e-5f);
  EXPECT_GT(most[1], 0.9f);
  EXPECT_LE(most[2], 1.0f + 1e-4f);
}

TEST(FlyingCars, ALaneOutOfViewDrawsNothingAndALaneInViewItsVisibleCars) {
  World w(2, {traffictest::kDistantShip1});
  World::LookAlongZ();
  for (uint32_t i = 0; i < 2; ++i) {
    Lane(w.Pv(i), 10, 100, 4);
    w.Lane(i)->state = 1;
  }
  w.Lane(1)->matrix.m[14] = -500;  // behind the camera
  for (uint32_t i = 0; i < 2; ++i) {
    FlyingCarLightweightDirectional_Init(w.Lane(i));
    FlyingCarLightweightDirectional_Update(w.Lane(i), 1.0f / 30);
  }
  // Both lanes emit their four cars, in view or not; only drawing depends on visibility.
  ASSERT_EQ(Cars(), 8);
  LW_BeginFrame();
  // The two takes bracket the draw. The words between them, divided by the size of an instance,
  // give the records used, and one of those is discounted because it is not a car.
  const uint32_t* before = LW_TakeFrontBlock();
  // A new frame number makes the visibility cached in testedFrame out of date, so the draw has to
  // test both lanes again.
  ++GAME_FrameCounter;
  FlyingCarLightweightDirectional_DrawCars(&FlyingCarLightweightDirectional_FormClass(0)->actors);
  const uint32_t* after = LW_TakeFrontBlock();
  // The lane ahead: its car at 0 stands in the camera's plane, behind the near plane.
  EXPECT_EQ((after - before) / (LW_INSTANCE_BYTES / 4) - 1, 3);
  EXPECT_EQ(static_cast<const FlyingCarState*>(w.Lane(1)->privateData)->laneVisible, 0);
  EXPECT_EQ(static_cast<const FlyingCarState*>(w.Lane(0)->privateData)->testedFrame, int32_t(GAME_FrameCounter));
}

}  // namespace
