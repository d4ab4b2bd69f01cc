// The camera's frame: CAM_Update (the follow camera with its obstacle stage, trail, push-out and
// near clip) and CAM_ShakeUpdate, reported as a share of the 33.3 ms frame on one core ("frame_%"):
// - BM_FollowCamera, a target running round the demo level over its collision mesh (goal under 1
//   percent);
// - BM_FollowCameraObstacles, a target weaving among obstacles near the arm: 2,000 world
//   triangles, 50 ties and 100 mobys with primitives (goal under 2 percent).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "ENGINE/camera.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/camera_test_world.h"
#include "ENGINE/coll_test_world.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/tie.h"

namespace {

std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/bench/"));
}

void StartCamera() {
  CAM_StaticInit();
  CAM_Reset();
  CAM_ShakeReset();
  CAM_InitFollow();
}

bool SetUpDemoCamera() {
  camtest::SetUpGameAndPad();
  if (!camtest::SetDemoWorld(SourceDir())) return false;
  StartCamera();
  return true;
}

// The frame share counter: the seconds of one iteration as a percentage of the 33.3 ms frame.
void CountFrameShare(benchmark::State& state) {
  state.counters["frame_%"] = benchmark::Counter(3.3333333e-4, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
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
    // A copy: handed the camera's own word, the barrier may write a register back into it.
    float x = CAM_GetViewCamera()->m[12];
    benchmark::DoNotOptimize(x);
    ++frame;
  }
  CountFrameShare(state);
  camtest::ClearWorld();
}
BENCHMARK(BM_FollowCamera);

// Ties of one type with a box collision mesh, entered in the DynaGrid built by the moby world.
class BenchTies {
 public:
  BenchTies(ColMesh* mesh, const std::vector<VEC3>& at) : storage_(at.size() * sizeof(TieInstance) / 4 + 1) {
    type_ = TieType{0, -1, mesh, nullptr, reinterpret_cast<TieInstance*>(storage_.data()), uint32_t(at.size())};
    for (size_t i = 0; i < at.size(); ++i) {
      TieInstance* t = &type_.instances[i];
      *t = TieInstance{};
      t->matrix.m[0] = t->matrix.m[5] = t->matrix.m[10] = t->matrix.m[15] = 1.0f;
      t->matrix.m[12] = at[i].x;
      t->matrix.m[13] = at[i].y;
      t->matrix.m[14] = at[i].z;
      t->type = &type_;
      t->scale = 1.0f;
      VEC3 lo = V3Add(at[i], mesh->boundsMin), hi = V3Add(at[i], mesh->boundsMax);
      const uint8_t g = DYNAGRID_GridFor(&lo, &hi);
      t->grid = GridHandle{GRID_NO_SLOT, OBJ_KIND_TIE, g, t};
      GRID_InsertBox(&DynaGrid.grids[g], &t->grid, &lo, &hi, 0);
    }
  }

 private:
  std::vector<uint32_t> storage_;
  TieType type_;
};

void BM_FollowCameraObstacles(benchmark::State& state) {
  camtest::SetUpGameAndPad();
  uint32_t seed = 12345;
  auto uni = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / 16777216.0f;
  };
  // The world: a bumpy ground of 1,800 triangles round the path and 17 crates of 12.
  colw::Mesh world;
  const uint32_t ground = colw::SurfaceId("Ground");
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 30; ++j) {
      const float x = -7.5f + 0.5f * float(i), z = -7.5f + 0.5f * float(j);
      auto h = [](float a, float b) { return 0.05f * std::sin(a * 1.7f) * std::cos(b * 1.3f); };
      world.AddQuad({x, h(x, z), z}, {x, h(x, z + 0.5f), z + 0.5f}, {x + 0.5f, h(x + 0.5f, z + 0.5f), z + 0.5f},
                    {x + 0.5f, h(x + 0.5f, z), z}, ground);
    }
  for (int i = 0; i < 17; ++i) {
    const float a = float(i) * 0.37f, r = uni(4.0f, 7.0f), x = r * std::cos(a * 2.0f), z = r * std::sin(a * 2.0f);
    world.AddBox({x, 0, z}, {x + uni(0.3f, 1.0f), uni(0.5f, 2.5f), z + uni(0.3f, 1.0f)}, ground);
  }
  if (world.triangles.size() != 2004 || !camtest::SetWorldMesh(world, colw::GridOptions{{2, 2, 2}})) {
    state.SkipWithError("the obstacle world did not load");
    return;
  }
  colw::Mesh post;
  post.AddBox({-0.2f, 0, -0.2f}, {0.2f, 2.5f, 0.2f}, ground);
  ColMesh* postMesh = camtest::LoadMesh(post);
  if (postMesh == nullptr) {
    state.SkipWithError("the tie mesh did not load");
    return;
  }
  // 100 mobys with spheres, boxes and capsules, and 50 ties, all within 10 of the path.
  colltest::World mobys(100);
  MobyType* type = mobys.Type(100, 0);
  for (uint32_t i = 0; i < 100; ++i) {
    Moby* m = &type->instances[i];
    const float a = uni(0.0f, 6.2831855f), r = uni(2.5f, 10.0f);
    MobyTestWorld::Place(m, 100 + i, r * std::cos(a), uni(0.0f, 1.5f), r * std::sin(a));
    const float size = uni(0.2f, 0.6f);
    switch (i % 3) {
      case 0: mobys.Shape(m, {colltest::World::Sphere({0, 0.5f, 0}, size)}); break;
      case 1: mobys.Shape(m, {colltest::World::Box({0, 0.5f, 0}, {size, size, size})}); break;
      default: mobys.Shape(m, {colltest::World::Capsule({0, 0, 0}, size, 1.5f), colltest::World::Sphere({0, 1, 0}, size)});
    }
  }
  mobys.Build();
  std::vector<VEC3> tieAt;
  for (int i = 0; i < 50; ++i) {
    const float a = uni(0.0f, 6.2831855f), r = uni(3.0f, 9.0f);
    tieAt.push_back(VEC3{r * std::cos(a), 0.0f, r * std::sin(a)});
  }
  BenchTies ties(postMesh, tieAt);
  StartCamera();
  uint32_t frame = 0;
  for (auto _ : state) {
    // A weave round the middle: radius 3 at about 3 units a second, the camera turned now and then.
    const float a = float(frame % 628) * 0.01f;
    const VEC3 target{3.0f * std::cos(a), 0.0f, 3.0f * std::sin(2.0f * a)};
    const VEC3 facing{-std::sin(a), 0.0f, 2.0f * std::cos(2.0f * a)};
    camtest::SamplePad((frame / 120) % 3 == 1 ? 0x200u : 0u);
    CAM_BeginFrame();
    CAM_SetTarget(&target, 0, 0.0f);
    CAM_SetTargetFacing(&facing);
    CAM_Update();
    CAM_ShakeUpdate();
    // A copy: handed the camera's own word, the barrier may write a register back into it.
    float x = CAM_GetViewCamera()->m[12];
    benchmark::DoNotOptimize(x);
    ++frame;
  }
  CountFrameShare(state);
  plat::CtrlSetLiveSource(nullptr);
  camtest::ClearWorld();
}
BENCHMARK(BM_FollowCameraObstacles);

}  // namespace
