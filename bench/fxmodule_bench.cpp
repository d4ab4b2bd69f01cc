// One frame of the particle-type modules: 1,500 live particles of the module classes (bolt
// sparkles and trails, crate quads and splinters, napalm splats and blobs, 250 each) aged, moved
// and drawn into the draw queue by PAR_DrawAll; the blobs test their path against collision.
// The grind-rail gate's sparkles and layers join this frame when the gate is built. Particles that
// died are spawned again between iterations, outside the measurement. "frame_%" is the draw pass
// as a share of the 33.3 ms frame on one core (goal: under 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "EFFECTS/particle_type_modules.h"
#include "EFFECTS/ramp_particles.h"
#include "ENGINE/collision_result.h"
#include "ENGINE/draw.h"
#include "ENGINE/grid_handle.h"
#include "bench/particle_frame.h"

namespace {

constexpr int kEach = 250;
constexpr uint32_t kNoTexture = uint32_t(DRAW_TEXTURE_NONE) << 16;

int Live(int32_t cls) {
  int n = 0;
  PAR_Emitter* e = &PAR_GetClass(cls)->emitter;
  for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) n += b->count;
  return n;
}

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
  const int32_t sparkles = BoltActorFx_Register(0x90001040u | kNoTexture);
  const int32_t trails = BoltActorFx_RegisterB(0x90001044u | kNoTexture);
  const uint32_t crateKey = 20u << 27 | kNoTexture | 4u << 10 | 3u << 6 | 1u << 2 | 1u;
  const int32_t quads = CrateFx_Register(crateKey);
  const int32_t splinters = CrateFx_RegisterB(crateKey);
  int32_t blobs = -1, splats = -1;
  NapalmFx_Register(&blobs, 10u << 27 | kNoTexture | 1u << 6, &splats, 10u << 27 | kNoTexture | 3u << 6 | 6u << 2 | 1u,
                    nullptr);
  static const NapalmFxParams napalm = {0.1f, 0.2f, 20.0f, 40.0f, 0.02f, 0.05f, 0.001f, 0.2f, 0.4f, 0xFF2080FFu};

  const VEC3 centre = {0.5f, 0.2f, 10.0f}, drift = {0.01f, 0.02f, 0.0f};
  const NapalmFx_SpawnDesc blobSource = {centre, 0.0f, 0.5f, 0, 0.3f, &napalm};
  const CollisionResult ground{{0.0f, 1.0f, 0.0f}, 0, 0, nullptr, OBJ_KIND_WORLD};

  double seconds = 0;
  for (auto _ : state) {
    BoltActorFx_Spawn(sparkles, &sparkle, &centre, kEach - Live(sparkles), 0.0f, 0.004f);
    BoltActorFx_SpawnB(trails, &trail, &centre, &drift, kEach - Live(trails), 0.0f, 0.004f);
    CrateFx_Spawn(quads, &quad, &centre, kEach - Live(quads), 0.0f, 0.004f);
    CrateFx_SpawnB(splinters, &splinter, &centre, &drift, kEach - Live(splinters), 0.0f, 0.004f);
    for (int n = Live(splats); n < kEach; ++n) {
      const VEC3 at{centre.x + 0.002f * float(n), centre.y, centre.z};
      NapalmFx_SpawnSplat(splats, &at, &ground);
    }
    NapalmFx_Spawn(blobs, splats, &blobSource, kEach - Live(blobs), 0.0f, 0.004f);
    DRAW_BeginFrame();
    const auto start = std::chrono::steady_clock::now();
    PAR_DrawAll(0, 29);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(DRAW_ItemCount());
  }
  benchfx::EndParticleFrame(state, seconds);
}
BENCHMARK(BM_ModuleFrame);

}  // namespace
