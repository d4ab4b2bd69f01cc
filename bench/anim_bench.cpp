// Pose evaluation and joint matrices of one animated moby per frame: a 64-joint skeleton with a
// primary track and a blend track (rotation, translation and scale keys on every joint), advanced
// by one frame, evaluated into the pose and turned into the palette and bone blocks.
// "frame_pct" is the share of the 33.3 ms frame that one moby costs on one core (goal: below 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "ENGINE/anim_channels.h"
#include "CORE/game_main.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/animation.h"
#include "SHARED/WAD/loadCharacter.h"
#include "bench/bench_data.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/animwriter/animwriter.h"

namespace {

constexpr int kJoints = 64;
constexpr int kKeys = 12;

// A tree of 64 joints (each joint's parent a quarter of its index back) with two animations.
std::string Description() {
  std::string d = "character bench hardware\njoint j0 - trans 0 0 0\n";
  for (int j = 1; j < kJoints; j++) {
    d += "joint j" + std::to_string(j) + " j" + std::to_string(j - 1 - (j - 1) / 4) + " trans 0 120 0\n";
  }
  for (int a = 0; a < 2; a++) {
    d += "anim a" + std::to_string(a) + " 2.0 loop\n";
    for (int j = 0; j < kJoints; j++) {
      d += "channel j" + std::to_string(j) + " rot trans scale\n";
      for (int k = 0; k < kKeys; k++) {
        float t = 2.0f * float(k) / kKeys, s = 0.1f * float((j + k + a) % 7);
        d += "key " + std::to_string(t) + " rot " + std::to_string(s) + " 0 0 " + std::to_string(1.0f - s * s / 2) +
             " trans " + std::to_string(10 * k) + " 120 " + std::to_string(j) + " scale 1 1 " + std::to_string(1 + s) +
             "\n";
      }
    }
  }
  return d;
}

using benchdata::PoolAsset;

void BM_PoseTwoBlendedTracks(benchmark::State& state) {
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
  animw::Character c;
  animw::SkinFile skin;
  animw::AnimFile anim;
  std::string error;
  if (!animw::ParseCharacter(Description(), &c, &error) || !animw::WriteSkin(c, &skin, &error) ||
      !animw::WriteAnimSet(c, &anim, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  GDE_SkinModel* model = nullptr;
  LOAD_CHARACTER_SkinGdeFile(PoolAsset(skin.bytes, "bench.gde"), &model);
  ANIM_AnimationSet* set = LOAD_CHARACTER_Anim(PoolAsset(anim.bytes, "bench.anim"));
  if (!model || !set) {
    state.SkipWithError("the bench character did not load");
    return;
  }
  const uint32_t classes[] = {64, 4};
  ANIM_InitCachePools(classes, 1);
  ANIM_AllocFrameBuffers();
  alignas(16) static ANIM_Mixer mixer;
  static ANIM_JointTransform saved[kJoints];
  ANIM_InitMixer(&mixer);
  mixer.savedPose = saved;
  for (ANIM_Track& t : mixer.trackSlots) ANIM_SelectJointSet(set, -1, model->skeletons, &t);
  ANIM_TrackSetAnim(&set->animations[0], &mixer.trackSlots[0]);
  ANIM_SetPrimaryTrack(&mixer, &mixer.trackSlots[0], 0.0f);
  // A fade that stays near half way for the whole run.
  ANIM_BlendToTrack(&mixer, &mixer.trackSlots[1], &set->animations[1], true, true, nullptr, 0, 1e6f, 0.3f);
  mixer.trackSlots[1].fader.elapsed = 5e5f;

  const float dt = 1.0f / 30.0f;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    GAME_FrameCounter++;
    ANIM_UpdateMixer(&mixer, nullptr, nullptr, dt);
    ANIM_BeginFrame();
    ANIM_EvaluatePose(&mixer);
    ANIM_ApplyManipulators(&mixer, false);
    ANIM_BuildJointMatrices();
    benchmark::DoNotOptimize(ANIM_CurrentBoneBlocks);
    ANIM_EndFrame();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["frame_pct"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
  state.counters["blend_weight"] = mixer.blend ? mixer.blend->weight : -1.0f;
}
BENCHMARK(BM_PoseTwoBlendedTracks);

}  // namespace
