// One frame of the particle-type modules: 1,500 live particles of the module classes (bolt
// sparkles and trails, crate quads and splinters, napalm splats and blobs, and a closed grind-rail
// gate's sparkles) aged, moved and drawn into the draw queue by PAR_DrawAll, and the gate's layers
// (its bands, which place the sparkles along the chords, and its discs) updated and drawn; the
// blobs test their path against collision. The gate's sparkles come as its chords make them; the
// six other classes share the rest of the 1,500 evenly. Particles that died are spawned again
// between iterations, outside the measurement. "frame_%" is the whole frame's draw work as a share
// of the 33.3 ms frame on one core (goal: under 2); "particles" the live particles drawn a frame,
// "gate_sparkles" the gate's share of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "EFFECTS/GrindGateFx.h"
#include "EFFECTS/particle_type_modules.h"
#include "EFFECTS/ramp_particles.h"
#include "ENGINE/collision_result.h"
#include "ENGINE/draw.h"
#include "ENGINE/grid_handle.h"
#include "bench/particle_frame.h"

namespace {

constexpr int kParticles = 1500;
constexpr int kModuleClasses = 6;  // beside the gate's sparkles

void BM_ModuleFrame(benchmark::State& state) {
  benchfx::ParticleFrame(1024);

  static BoltActorFxParams sparkle = {5.1f, 0.6f, 0.3f};
  static BoltActorFxParamsB trail = {15.0f, 0.35f, 0.15f, 0.1f, 0xFF00FFFFu, -0.0007f};
  static CrateFxParams quad = {20.0f, 0.5f, 0.7f, 1.1f, 0xFF909090u, 0.02327106f, 0.034906588f};
  static CrateFxParamsB splinter = {12.0f, 0.5f, 0.8f, 0.3f, 1.0f, 1.4f, 0xFF909090u, 0.02327106f, 0.034906588f, 0.9f};
  BoltActorFx_Init(&sparkle, 0);
  BoltActorFx_InitB(&trail, 0);
  CrateFx_Init(&quad, 0);
  CrateFx_InitB(&splinter, 0);
  const int32_t sparkles = BoltActorFx_Register(0x90001040u | benchfx::kNoTexture);
  const int32_t trails = BoltActorFx_RegisterB(0x90001044u | benchfx::kNoTexture);
  const uint32_t crateKey = 20u << 27 | benchfx::kNoTexture | 4u << 10 | 3u << 6 | 1u << 2 | 1u;
  const int32_t quads = CrateFx_Register(crateKey);
  const int32_t splinters = CrateFx_RegisterB(crateKey);
  int32_t blobs = -1, splats = -1;
  NapalmFx_Register(&blobs, 10u << 27 | benchfx::kNoTexture | 1u << 6, &splats, 10u << 27 | benchfx::kNoTexture | 3u << 6 | 6u << 2 | 1u,
                    nullptr);
  static const NapalmFxParams napalm = {0.1f, 0.2f, 20.0f, 40.0f, 0.02f, 0.05f, 0.001f, 0.2f, 0.4f, 0xFF2080FFu};

  const VEC3 centre = {0.5f, 0.2f, 10.0f}, drift = {0.01f, 0.02f, 0.0f};
  const NapalmFx_SpawnDesc blobSource = {centre, 0.0f, 0.5f, 0, 0.3f, &napalm};
  const CollisionResult ground{{0.0f, 1.0f, 0.0f}, 0, 0, nullptr, OBJ_KIND_WORLD};

  GrindGateFx_Init(&GrindGate_FxParams);
  GrindGateFx_InitParticles(&GrindGate_FxParams);
  const int32_t gateSparks = GrindGate_FxParams.rings[0].sparkClass;
  const int32_t otherGateSparks = GrindGate_FxParams.rings[1].sparkClass;
  if (gateSparks < 0 || otherGateSparks < 0) {
    state.SkipWithError("the gate's sparkle class does not register");
    return;
  }
  GrindGateRingState rings[2];
  GrindGateDiscState discs[2];
  GrindGateFx_Randomize(rings, discs, &GrindGate_FxParams);
  const GrindGateFrame gate{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, centre};

  double seconds = 0, drawn = 0, gateDrawn = 0;
  for (auto _ : state) {
    const int sparks = benchfx::Live(gateSparks) + (otherGateSparks != gateSparks ? benchfx::Live(otherGateSparks) : 0);
    const int each = std::max(0, kParticles - sparks) / kModuleClasses;
    const auto missing = [each](int32_t cls) { return std::max(0, each - benchfx::Live(cls)); };
    BoltActorFx_Spawn(sparkles, &sparkle, &centre, missing(sparkles), 0.0f, 0.004f);
    BoltActorFx_SpawnB(trails, &trail, &centre, &drift, missing(trails), 0.0f, 0.004f);
    CrateFx_Spawn(quads, &quad, &centre, missing(quads), 0.0f, 0.004f);
    CrateFx_SpawnB(splinters, &splinter, &centre, &drift, missing(splinters), 0.0f, 0.004f);
    for (int n = benchfx::Live(splats); n < each; ++n) {
      const VEC3 at{centre.x + 0.002f * float(n), centre.y, centre.z};
      NapalmFx_SpawnSplat(splats, &at, &ground);
    }
    NapalmFx_Spawn(blobs, splats, &blobSource, missing(blobs), 0.0f, 0.004f);
    gateDrawn += double(sparks);
    drawn += double(sparks + benchfx::Live(sparkles) + benchfx::Live(trails) + benchfx::Live(quads) + benchfx::Live(splinters) + benchfx::Live(splats) +
                    benchfx::Live(blobs));
    DRAW_BeginFrame();
    const auto start = std::chrono::steady_clock::now();
    PAR_DrawAll(0, 29);
    GrindGateFx_Update(rings, discs, &GrindGate_FxParams);
    GrindGateFx_Draw(rings, discs, &gate, &GrindGate_FxParams, 1.0f, 0.0f, &centre);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(DRAW_ItemCount());
  }
  const double frames = state.iterations() ? double(state.iterations()) : 1.0;
  state.counters["particles"] = drawn / frames;
  state.counters["gate_sparkles"] = gateDrawn / frames;
  benchfx::EndParticleFrame(state, seconds);
}
BENCHMARK(BM_ModuleFrame);

}  // namespace
