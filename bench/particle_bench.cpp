// One busy frame of the particle system: 2,000 live particles of the effect classes (streaks,
// glow pairs, effect sprites and flashes, 500 each) aged, moved and drawn into the draw queue by
// PAR_DrawAll. Bursts that died are spawned again between iterations, outside the measurement.
// "frame_%" is the draw pass as a share of the 33.3 ms frame on one core (goal: under 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "EFFECTS/fx_classes.h"
#include "ENGINE/draw.h"
#include "bench/particle_frame.h"

namespace {

constexpr int kEach = 500;

void BM_BusyFrame(benchmark::State& state) {
  benchfx::ParticleFrame(1024);  // the particles about 10 units away

  const int32_t sprites = int32_t(FX_RegisterEffectSpriteClass(24u << 27 | benchfx::kNoTexture | 4u << 6));
  const int32_t streaks = FX_RegisterClassRec44(24u << 27 | benchfx::kNoTexture | 4u << 6);
  const int32_t pairs = FX_RegisterClassRec56(16u << 27 | benchfx::kNoTexture | 8u << 6);
  const int32_t flashes = FX_RegisterClassRec20(21u << 27 | benchfx::kNoTexture | 4u << 6 | 1u << 2);
  const VEC3 centre = {0.5f, 0.2f, 10.0f};
  const FX_BurstDesc2 burst = {0.15f, 0.2f, 20, 40, 0.06f, 0.12f, 0.8f, 1, 0.004f, 0xFF60C0FFu};
  const FX_EffectSpriteSource spriteSrc = {centre, 0.15f, 0.2f, &burst};
  const FX_StreakParams streak = {0.04f, 0.06f, 20, 40, 0.1f, 0.2f, 0.8f, 1, 0.005f, 2, 0x00FFFFFFu};
  const FX_StreakSource streakSrc = {centre, 0.5f, 0.5f, &streak};
  const FX_GlowPairParams pair = {0.5f, 0.8f, 20, 50, 0.05f, 0.2f, 0.8f, 0.6f, 0.3f, 0.5f, 0xFF3080FFu, {0, 1, 0}};
  const FX_GlowPairMotion motion = {0.004f, 0.35f, 1, 0.5f, 1, 1.5f, 2.5f};
  const FX_GlowPairSource pairSrc = {centre, 0, 0.1f, &pair, &motion};
  FX_FlashDesc flash = {40, 2, 5, 0xFFFFFFFFu, 0xFF000000u, 0, 0};
  FX_ColourSetup(&flash);

  double seconds = 0;
  for (auto _ : state) {
    FX_EmitEffectSprites(uint32_t(sprites), &spriteSrc, kEach - benchfx::Live(sprites), 0, 0.1f);
    FX_EmitA(streaks, &streakSrc, kEach - benchfx::Live(streaks), 0, 0.1f);
    FX_EmitFromBlock(pairs, &pairSrc, kEach - benchfx::Live(pairs), 0, 0.1f);
    for (int n = benchfx::Live(flashes); n < kEach; ++n) {
      int32_t got = 0;
      if (auto* p = static_cast<FX_FlashParticle*>(PAR_Spawn(&got, flashes, 1)))
        *p = {1.0f, {centre.x + 0.001f * float(n), centre.y, centre.z}, &flash};
    }
    DRAW_BeginFrame();
    const auto start = std::chrono::steady_clock::now();
    PAR_DrawAll(0, 29);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(DRAW_ItemCount());
  }
  state.counters["vertices"] = double(DRAW_ItemCount() ? DRAW_Items()[0].count : 0);
  benchfx::EndParticleFrame(state, seconds);
}
BENCHMARK(BM_BusyFrame);

}  // namespace
