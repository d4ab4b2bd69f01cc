// One frame of the moby effects: 16 burning, 16 poisoned and 16 glowing mobys of a 20-joint
// skeleton, the frame's effect step (flash reset, ramps, flame and poison upkeep) and every
// moby's post-pose callback, which damages, emits flames, smoke and bubbles and draws the glow
// sprites into the draw queue. Particle memory is emptied between iterations, outside the
// measurement. "frame_%" is the share of the 33.3 ms frame on one core (goal: under 2).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "CORE/game_main.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/MobyGlow.h"
#include "EFFECTS/MobyPoison.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby.h"
#include "ENGINE/par.h"
#include "bench/particle_frame.h"

namespace {

constexpr int kEach = 16;
constexpr int kJoints = 20;

int32_t Damage(Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) { return 2; }

struct alignas(16) BenchMoby {
  Moby moby{};
  ANIM_Mixer mixer{};
};

void BM_MobyEffects(benchmark::State& state) {
  benchfx::ParticleFrame(4096);  // room for every glow sprite

  // A chain of 20 joints a tenth of a unit apart, posed in its bind pose.
  static std::array<ANIM_Joint, kJoints> joints{};
  static std::array<ANIM_JointTransform, kJoints> bind{};
  for (int j = 0; j < kJoints; ++j) {
    joints[j] = ANIM_Joint{};
    joints[j].inverseBind.m[0] = joints[j].inverseBind.m[5] = joints[j].inverseBind.m[10] = 1.0f;
    joints[j].inverseBind.m[15] = 1.0f;
    joints[j].parent = j == 0 ? uint8_t(ANIM_ROOT_PARENT) : uint8_t(j - 1);
    bind[j] = ANIM_JointTransform{};
    bind[j].rotation.w = 1.0f;
    bind[j].scale = {1.0f, 1.0f, 1.0f, 0.0f};
    bind[j].translation = {0.0f, j ? 80.0f : 0.0f, 0.0f, 0.0f};  // 1/800 units
  }
  static ANIM_Skeleton skeleton{};
  skeleton.jointCount = kJoints;
  skeleton.joints = joints.data();
  skeleton.bindPose = bind.data();
  ANIM_ResetGlobals();
  ANIM_SetSkeleton(&skeleton);
  ANIM_BuildJointMatrices();

  MobyFlame_Reset();
  MobyPoison_Reset();
  MobyGlow_ModuleReset();
  GLOW_ResetAll();
  RETICLE_LoadTexture();
  static MobyType type{};
  type.damage = Damage;
  static std::array<BenchMoby, 3 * kEach> mobys;
  for (size_t i = 0; i < mobys.size(); ++i) {
    Moby& m = mobys[i].moby;
    m = Moby{};
    mobys[i].mixer = ANIM_Mixer{};
    m.mixer = &mobys[i].mixer;
    m.type = &type;
    m.flags = MOBY_FLAG_ACTIVE;
    m.matrix.m[0] = m.matrix.m[5] = m.matrix.m[10] = m.matrix.m[15] = 1.0f;
    m.matrix.m[12] = float(i % 8) - 4.0f;
    m.matrix.m[14] = 10.0f + float(i / 8);
    if (i < kEach)
      MobyFlame_Start(&m, 0, nullptr, 0, 0.01f, 1e9f);
    else if (i < 2 * kEach)
      MobyPoison_Start(nullptr, &m, 0, 0, 1800.0f);
    else
      MobyGlow_Start(&m, &MobyGlow_HeroDesc, nullptr);
  }

  double seconds = 0;
  for (auto _ : state) {
    PAR_ResetAll();
    DRAW_BeginFrame();
    for (int i = kEach; i < 2 * kEach; ++i)
      MobyPoison_Start(nullptr, &mobys[size_t(i)].moby, 0, 0, 1800.0f);  // keep the doses running
    ++GAME_FrameCounter;
    const auto start = std::chrono::steady_clock::now();
    MOBY_FlashReset();
    GLOW_Prune();
    GLOW_Update();
    MobyFlame_Update();
    MobyPoison_Update();
    for (BenchMoby& b : mobys)
      if (b.mixer.postPoseHook) b.mixer.postPoseHook(&b.moby);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(DRAW_ItemCount());
  }
  benchfx::EndParticleFrame(state, seconds);
}
BENCHMARK(BM_MobyEffects);

}  // namespace
