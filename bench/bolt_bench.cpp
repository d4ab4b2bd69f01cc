// One frame of 500 bolts on the demo level's collision, as the play frame runs them: the actor
// update (bouncing bolts on the bounce physics, settling, resting and tumbling ones, bolts flying
// to the hero), then the glow pass and the model lists. Each iteration starts from a fresh mix of
// 125 bolts of each kind (made and stepped once outside the timing).
// The goal: under 2 percent of the 33.3 ms frame on one core (counter frame_pct).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>

#include "CORE/Player/player.h"
#include "ENGINE/actor.h"
#include "ENGINE/camera.h"
#include "ENGINE/demo_test_world.h"
#include "ENGINE/view.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "MOBYS/BoltController/BoltStore.h"

namespace {

constexpr int kEach = 125;

void Populate() {
  ACTOR_ClearClass(BoltActor_Class());
  const VEC3 r{1, 0, 0}, u{0, 1, 0}, f{0, 0, 1};
  for (int i = 0; i < kEach; ++i) {
    const float x = float(i % 25) * 0.6f - 7.5f, z = -4.0f - float(i / 25) * 1.5f;
    const VEC3 high{x, 2.0f + float(i % 7) * 0.3f, z}, up{0.02f * float(i % 5 - 2), 0.12f, 0.03f};
    BoltActor_SpawnWithVelocity(i % 5, &high, &up, &r, &u, &f);  // bouncing
    const VEC3 low{x, 0.125f, z - 0.4f};
    BoltActor_SpawnDropped(i % 5, &low);  // settles after its first frame
    const VEC3 lying{x + 0.3f, 0.12f, z - 0.8f};
    BoltActor_SpawnResting(i % 5, &lying, nullptr);
    const VEC3 flying{x, 0.5f, z + 12.0f};
    if (BoltActor* b = BoltActor_SpawnResting(i % 5, &flying, nullptr)) BoltActor_StartCollect(b);
  }
}

void BM_Bolts(benchmark::State& state) {
  demoworld::DemoWorld demo;
  std::string error;
  if (!demo.Load(&error)) return state.SkipWithError(error.c_str());
  ACTOR_Reset();
  ACTOR_Reserve(64, 0x1000);
  ACTOR_InitPools();
  BoltActor_Init();
  BoltActor_Reset();
  heroObject.matrix = MATRIX4{};
  heroObject.matrix.m[0] = heroObject.matrix.m[5] = heroObject.matrix.m[10] = heroObject.matrix.m[15] = 1.0f;
  heroObject.matrix.m[14] = 14.0f;  // the flying bolts' target, out of the others' collect range
  if (!CAM_GetViewCamera()) CAM_Update();  // no camera mode: the view camera stays as it is set
  MATRIX4* cam = CAM_GetViewCamera();
  *cam = heroObject.matrix;
  cam->m[13] = 3.0f;
  cam->m[14] = -18.0f;  // looking along +z at all of them
  VIEW_SetCamera(cam);
  VIEW_SetPerspective(VIEW_HorizontalFov(VIEW_BOOT_FOV), VIEW_BOOT_FOV, 1.0f, 10000.0f);
  VIEW_LoadMatrices();
  VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
  FRUSTUM_SetCurrent(nullptr);
  double seconds = 0.0;
  int64_t bolts = 0, glows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Populate();
    ACTOR_UpdateAll();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    ACTOR_UpdateAll();
    ACTOR_DrawAll();
    ACTOR_LateDrawAll();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bolts += BoltActor_Count();
    glows += BoltActor_GetDrawStats()->glowVertices / 2;
  }
  const double n = state.iterations() ? double(state.iterations()) : 1.0;
  state.counters["bolts"] = double(bolts) / n;
  state.counters["glows"] = double(glows) / n;
  const BoltDrawStats* d = BoltActor_GetDrawStats();
  state.counters["models"] = double(d->listed[0] + d->listed[1] + d->listed[2]);
  state.counters["frame_pct"] = state.iterations() ? 100.0 * seconds / n / (1.0 / 30.0) : 0.0;
  ACTOR_ClearClass(BoltActor_Class());
}
BENCHMARK(BM_Bolts);

}  // namespace
