// One frame of the strip effects: 42 spawner arcs of 10 items from the effect pool, 8 ribbons of
// 60 points and 32 fading beams, stepped by their owners and drawn by the particle pass into the
// draw queue. The goal: under 2 percent of the 33.3 ms frame (counter frame_%).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "EFFECTS/beams.h"
#include "EFFECTS/spawner.h"
#include "EFFECTS/strip_test_support.h"
#include "bench/frame_share.h"
#include "ENGINE/draw.h"
#include "ENGINE/sort.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr int kArcs = 42, kRibbons = 8, kBeams = 32;

uint32_t Key(uint32_t lowBits) { return 10u << 27 | uint32_t(DRAW_TEXTURE_NONE) << 16 | 1u << 6 | lowBits; }

void BM_BeamFrame(benchmark::State& state) {
  TEXSIG_ResolveAll();
  StripTestMemory(0x600000, 512, 0x40000, 0x20000);
  MATRIX4 camera{}, proj{}, clip{};
  camera.m[0] = camera.m[5] = camera.m[10] = camera.m[15] = 1.0f;
  proj.m[0] = proj.m[5] = 1.0f;
  clip.m[0] = clip.m[5] = 1.0f;
  clip.m[11] = -1.0f;
  DRAW_SetCamera(&camera, &proj, &clip);
  std::srand(33);

  EFFECT_PoolReset();
  SpawnerDesc arc{10, 0.3f, 1.0f, 0.5f, 0, -1.0f, 0.1f, 0.3f, 4, 0, 0xFFFFFFFFu, 0.1f, 0.1f, 0.01f, 0.02f, 0.5f, 0.75f};
  arc.classId = uint32_t(SPAWNER_Begin(Key(0x19)));
  static VEC3 arcEnds[kArcs][2];
  const VEC3 up{0, 1, 0};
  SpawnerNode* nodes[kArcs];
  for (int i = 0; i < kArcs; ++i) {
    arcEnds[i][0] = {-10.0f + 0.5f * float(i), -2.0f, -20.0f};
    arcEnds[i][1] = {-6.0f + 0.5f * float(i), 2.0f, -22.0f};
    nodes[i] = EFFECT_PoolAlloc();
    SPAWNER_Init(nodes[i], &arc, &arcEnds[i][0], &arcEnds[i][1], &up);
  }

  const RibbonParams params{60.0f, 0.5f, 0.1f, 0xFFFF8040u, 0x004080FFu, 1.0f, 0.0f, 1.0f, 0.0f};
  const int32_t ribbonClass = FX_RegisterClassRec36(10, DRAW_TEXTURE_NONE, 0, 0, 1, 0, 1);
  static RibbonEmitter ribbons[kRibbons];
  for (RibbonEmitter& r : ribbons) FX_InitEmitter(&r, ribbonClass, &params);

  const int32_t beamClass = BEAM_Start(30, DRAW_TEXTURE_NONE, 0, 0, 0, 1);
  static VEC3 beamEnds[kBeams][2];
  static BeamNode beams[kBeams];
  auto startBeam = [&](int i) {
    beamEnds[i][0] = {-8.0f + 0.5f * float(i), -4.0f, -25.0f};
    beamEnds[i][1] = {-8.0f + 0.5f * float(i), 6.0f, -25.0f};
    BEAM_Init(&beams[i], beamClass, &beamEnds[i][0], &beamEnds[i][1], 60, &BEAM_PresentationDescs[i % 4], 0.05f);
  };
  for (int i = 0; i < kBeams; ++i) startBeam(i);

  int frame = 0;
  auto step = [&]() {
    DRAW_BeginFrame();
    for (SpawnerNode* n : nodes) SPAWNER_Update(n);
    const float t = float(frame) * 0.2f;
    for (int r = 0; r < kRibbons; ++r) {
      const VEC3 around{2.0f * std::cos(t + float(r)), 2.0f * std::sin(t + float(r)), -20.0f - float(r)};
      RibbonSource s{around, {0, 0, 1}, 1.0f, 0.0f};
      FX_RibbonAddPoint(&ribbons[r], &s, 0);
    }
    for (int i = 0; i < kBeams; ++i)
      if (BEAM_GetAlpha(&beams[i])) {
        FX_EmitterNodeInit(&beams[i].emitter);
        startBeam(i);
      }
    PAR_DrawAll(0, 31);
    ++frame;
  };
  // Into a steady state: arcs standing, ribbons at their full 60 points.
  for (int f = 0; f < 70; ++f) step();

  BENCH_MeasureFrameShare(state, step);
  // What the frame holds: arc items drawn (not dropped for want of vertices) and ribbon points.
  int arcItems = 0, ribbonPoints = 0;
  for (SpawnerNode* n : nodes)
    for (PAR_Block* b = n->emitter.oldest; b != reinterpret_cast<PAR_Block*>(&n->emitter); b = b->next) arcItems += b->count;
  for (RibbonEmitter& r : ribbons)
    for (PAR_Block* b = r.emitter.oldest; b != reinterpret_cast<PAR_Block*>(&r.emitter); b = b->next) ribbonPoints += b->count;
  state.counters["arc_items"] = arcItems;
  state.counters["ribbon_points"] = ribbonPoints;
  for (SpawnerNode* n : nodes) SPAWNER_Reset(n);
  DRAW_Shutdown();
  PAR_Shutdown();
}
BENCHMARK(BM_BeamFrame);

}  // namespace
