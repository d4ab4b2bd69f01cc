// The flying-car traffic: one frame of 200 cars in 6 lanes (3 ahead of the camera, 3 behind it),
// moved along their lanes and culled and written as lightweight instances. Goal: under 1 percent
// of the 33.3 ms frame (counter frame_%).
#include <benchmark/benchmark.h>

#include "CORE/game_main.h"
#include "ENGINE/actor.h"
#include "MOBYS/FlyingCarLightweightDirectional/traffic_test_world.h"
#include "bench/frame_share.h"

namespace {

void BM_Traffic(benchmark::State& state) {
  constexpr uint32_t kLanes = 6, kCarsPerLane = 200 / kLanes + 1;
  traffictest::World w(kLanes, {traffictest::kDistantShip1, traffictest::kDistantShip2});
  traffictest::World::LookAlongZ();
  for (uint32_t i = 0; i < kLanes; ++i) {
    FlyingCarPvars* pv = w.Pv(i);
    pv->speed = 12;
    pv->distance = 150;
    pv->fadeDist = 0.1f;
    pv->lanes = 3;
    pv->spawnXMod = 10;
    pv->spawnYMod = 2;
    pv->posVariAmp = {1, 1, 1};
    pv->posVariRate = {40, 30, 20};
    pv->scale = 1;
    pv->numShips = i + 1 < kLanes ? kCarsPerLane : 200 - (kLanes - 1) * kCarsPerLane;
    pv->forms[0] = pv->forms[1] = 1;
    Moby* lane = w.Lane(i);
    lane->matrix.m[12] = -40.0f + 16.0f * float(i);
    lane->matrix.m[13] = 20;
    lane->matrix.m[14] = i % 2 ? -400.0f : 10.0f;  // every other lane behind the camera
    lane->state = 1;
    FlyingCarLightweightDirectional_Init(lane);
    FlyingCarLightweightDirectional_Update(lane, 1.0f / 30);
  }
  int32_t cars = 0;
  traffictest::EachCar([&](FlyingCar*, int32_t) { ++cars; });
  BENCH_MeasureFrameShare(state, [&] {
    ++GAME_FrameCounter;
    LW_BeginFrame();
    ACTOR_UpdateAll();
    ACTOR_LateDrawAll();
  });
  state.counters["cars"] = double(cars);
}
BENCHMARK(BM_Traffic);

}  // namespace
