// One frame of the effect-list sprites and the transient particles: 1,000 effect-list records
// (fading sprites, ballistic sprites, streaks and camera sprites, 250 each) and 1,000 transient
// particles (500 rotated quads, 250 screen sprites, 250 flat quads), each running its per-frame
// step and drawn into the draw queue by PAR_DrawAll. Records that ended are spawned again between
// iterations, outside the measurement. "frame_%" is the pass as a share of the 33.3 ms frame on
// one core (goal: under 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "EFFECTS/fx_test_support.h"
#include "EFFECTS/sprites.h"
#include "EFFECTS/streaks.h"
#include "EFFECTS/transient.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby.h"

namespace {

constexpr int kEach = 250;

int Live(PAR_DrawCallback draw) { return int(fxtest::Live<uint8_t>(draw).size()); }

VEC3 Spot(int i) { return {-3.0f + 0.006f * float(i), -1.5f + 0.003f * float(i % 1000), 8.0f + 0.002f * float(i)}; }

void BM_SpriteFrame(benchmark::State& state) {
  DRAW_Shutdown();
  fxtest::ParticleMemory(0x60000);
  DRAW_ResetReservations();
  DRAW_Reserve(1024, 0x100000, 0x10000);
  DRAW_AllocBuffers();
  // w = z, the camera at the origin looking down z; both views alike.
  DRAW_View* view = DRAW_GetView(0);
  *view = fxtest::StraightView();
  view->centreX = view->centreY = 2048;
  *DRAW_GetView(1) = *view;
  Moby anchor{};
  anchor.matrix.m[0] = anchor.matrix.m[5] = anchor.matrix.m[10] = anchor.matrix.m[15] = 1.0f;
  anchor.matrix.m[14] = 8.0f;
  const VEC3 up{0.0f, 1.0f, 0.0f}, drift{0.0005f, 0.0f, 0.0f};

  auto refill = [&] {
    for (int i = Live(FX_DrawQuadPrimitives); i < 3 * kEach; i += 3) {
      const VEC3 at = Spot(i);
      FX_SpawnFadingSprite(1, &at, &up, 0xFF80C0FFu, 0x0080C0FFu, nullptr, 1, 3, 0.0001f, 0.05f, 1000.0f, 0, 0.02f);
      FX_SpawnBallisticSprite(1, &at, &drift, 0xFFFFFFFFu, 3, 3, 0, 0, 0.04f, 0.0f, 30000, 10, 0.01f, 0, 1, 0, 0);
      const VEC3 offset = {0.002f * float(i), 0.0f, 0.0f};
      FX_SpawnCameraSprite(0, 0xFF4080FFu, &anchor, &offset, 0, 7, 1, 0, 0.05f, 0.01f, -1);
    }
    for (int i = Live(FX_DrawBeams); i < kEach; ++i) {
      const VEC3 a = Spot(i), b = {a.x + 0.1f, a.y, a.z};
      FX_SpawnStreak(0, &a, &b, &drift, 0xFFFFFFFFu, 0x40FFFFFFu, 0, 1, 0.02f, 30000, 1, 3, 0, 0);
    }
    for (int i = Live(FX_DrawParticles); i < 2 * kEach; ++i) {
      const VEC3 at = Spot(i);
      FX_SpawnParticle(0, &at, &drift, 0xFFFFFFFFu, 1, 3, 0, 0, 0, 0.04f, 0, 30000, 10, 0.02f, 0, 1, 1);
    }
    for (int i = Live(FX_DrawGlowParticles); i < kEach; ++i) {
      const VEC3 at = Spot(i);
      FX_SpawnGlowParticle(1, &at, 0xFFFFFFFFu, 0, 3, nullptr, 0.05f, 0, 1000.0f);
    }
    for (int i = Live(FX_DrawFlatParticles); i < kEach; ++i) {
      const VEC3 at = Spot(i);
      FX_SpawnParticleB(1, &at, &up, 0xFFFFFFFFu, 3, nullptr, 1, 0, 0.05f, 1000.0f, 999.0f, 0.1f * float(i));
    }
  };

  double seconds = 0;
  for (auto _ : state) {
    refill();
    DRAW_BeginFrame();
    const auto start = std::chrono::steady_clock::now();
    PAR_DrawAll(0, 29);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(DRAW_ItemCount());
  }
  state.counters["records"] = double(Live(FX_DrawQuadPrimitives) + Live(FX_DrawBeams));
  state.counters["particles"] =
      double(Live(FX_DrawParticles) + Live(FX_DrawGlowParticles) + Live(FX_DrawFlatParticles));
  state.counters["items"] = double(DRAW_ItemCount());
  state.counters["frame_%"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
  PAR_Shutdown();
  DRAW_Shutdown();
}
BENCHMARK(BM_SpriteFrame);

}  // namespace
