// The camera's frame: CAM_Update (the follow camera with its trail, push-out and near clip) and
// CAM_ShakeUpdate, with a target running round the demo level over its collision mesh, reported as
// a share of the 33.3 ms frame on one core ("frame_%"); the goal is under 1 percent.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "ENGINE/camera.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/camera_test_world.h"
#include "ENGINE/follow_camera.h"

namespace {

std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/bench/"));
}

bool SetUpDemoCamera() {
  camtest::SetUpGameAndPad();
  if (!camtest::SetDemoWorld(SourceDir())) return false;
  CAM_StaticInit();
  CAM_Reset();
  CAM_ShakeReset();
  CAM_InitFollow();
  return true;
}

void BM_FollowCamera(benchmark::State& state) {
  if (!SetUpDemoCamera()) {
    state.SkipWithError("the demo level's collision did not load");
    return;
  }
  uint32_t frame = 0;
  for (auto _ : state) {
    // A run round the level: a circle of radius 20 at 6 units a second, with a shake now and then.
    const float a = float(frame % 628) * 0.01f;
    const VEC3 target{20.0f * std::cos(a), 0.0f, 20.0f * std::sin(a)};
    const VEC3 facing{-std::sin(a), 0.0f, std::cos(a)};
    CAM_BeginFrame();
    CAM_SetTarget(&target, 0, 0.0f);
    CAM_SetTargetFacing(&facing);
    if (frame % 90 == 0) CAM_ShakeAddSource(&target, 4.0f, 400.0f, 0.2f, 0.0f, 0.5f, 1.0f);
    CAM_Update();
    CAM_ShakeUpdate();
    benchmark::DoNotOptimize(CAM_GetViewCamera()->m[12]);
    ++frame;
  }
  state.counters["frame_%"] = benchmark::Counter(3.3333333e-4, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
  camtest::ClearWorld();
}
BENCHMARK(BM_FollowCamera);

}  // namespace
