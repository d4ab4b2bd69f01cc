// The view and lighting work of one frame: 5,000 spheres and 1,000 boxes classed against the
// view, and 500 lighting blocks of the general mode (two directional lights, 200 level point
// lights and 128 dynamic lights) written into a display list.
// "frame_pct" is the share of the 33.3 ms frame that it costs on one core (goal: below 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ENGINE/light.h"
#include "ENGINE/view.h"
#include "SHARED/BOG/bog.h"
#include "platform/gu/gu.h"

namespace {

constexpr int kSpheres = 5000, kBoxes = 1000, kBlocks = 500, kPointLights = 200;

float Rand(float lo, float hi) { return lo + (hi - lo) * float(rand()) / float(RAND_MAX); }

struct Scene {
  std::vector<VEC4> spheres;
  std::vector<VEC3> boxMin, boxMax, lit;
  std::vector<PointLight> points;
  DirectionalLight dirs[2] = {{{0.3f, 0.9f, 0.2f}, 0, 0xC0D0E0}, {{-0.5f, 0.5f, 0.7f}, 0, 0x403020}};
  BogInfo info{};
  std::vector<uint32_t> list = std::vector<uint32_t>(kBlocks * LIGHT_BLOCK_MAX_WORDS + 1024);

  Scene() {
    srand(3);
    // A camera 2 above the ground, turned and looking a little down, over a 200 x 200 level.
    const float yaw = 0.6f, c = std::cos(yaw), s = std::sin(yaw);
    const MATRIX4 camera = {{c, 0, -s, 0, 0.1f * s, 0.995f, 0.1f * c, 0, s, -0.1f, c, 0, 0, 2, 0, 1}};
    VIEW_SetCamera(&camera);
    VIEW_SetPerspective(VIEW_HorizontalFov(VIEW_BOOT_FOV), VIEW_BOOT_FOV, 1.0f, 10000.0f);
    VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
    FRUSTUM_SetCurrent(nullptr);
    for (int i = 0; i < kSpheres; ++i) spheres.push_back({Rand(-100, 100), Rand(-2, 10), Rand(-100, 100), Rand(0.3f, 6)});
    for (int i = 0; i < kBoxes; ++i) {
      const VEC3 lo{Rand(-100, 100), Rand(-2, 10), Rand(-100, 100)};
      boxMin.push_back(lo);
      boxMax.push_back(VEC3{lo.x + Rand(0.5f, 8), lo.y + Rand(0.5f, 4), lo.z + Rand(0.5f, 8)});
    }
    for (int i = 0; i < kPointLights; ++i)
      points.push_back({{Rand(-100, 100), Rand(0, 6), Rand(-100, 100)}, 0, uint32_t(rand()) & 0xFFFFFF, Rand(2, 10)});
    for (int i = 0; i < kBlocks; ++i) lit.push_back({Rand(-100, 100), Rand(0, 3), Rand(-100, 100)});
    info.pointLights = points.data();
    info.pointLightCount = kPointLights;
    info.dirLights = dirs;
    info.dirLightCount = 2;
    BOG_Info = &info;
    LIGHT_ClearDynamic();
    for (int i = 0; i < LIGHT_DYNAMIC_MAX; ++i) {
      const VEC3 p{Rand(-100, 100), Rand(0, 4), Rand(-100, 100)};
      LIGHT_AddDynamic(&p, uint32_t(rand()) & 0xFFFFFF, Rand(1, 6));
    }
  }
};

void BM_ClassAndLightAFrame(benchmark::State& state) {
  static Scene scene;
  int32_t classes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const VEC4& s : scene.spheres) classes += FRUSTUM_SphereClass(&s);
    for (int i = 0; i < kBoxes; ++i) {
      const VEC3& lo = scene.boxMin[i];
      const VEC3& hi = scene.boxMax[i];
      classes += FRUSTUM_BoxClassMinMax(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
    }
    sceGuStart(GU_CALL, scene.list.data(), int(scene.list.size() * 4));
    for (const VEC3& p : scene.lit) LIGHT_SetupAtPoint(&p, LIGHT_MODE_ALL, 0, nullptr);
    benchmark::DoNotOptimize(sceGuGetCursor());
    sceGuFinish();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["frame_pct"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
  state.counters["mean_class"] =
      state.iterations() ? double(classes) / double(state.iterations()) / double(kSpheres + kBoxes) : 0.0;
}
BENCHMARK(BM_ClassAndLightAFrame);

}  // namespace
