// The draw queue's frame: 5,000 billboards in eight layers (two of them low-resolution, one of those
// with alpha-blended sprites that need the multiply pass) pushed, sorted and emitted at the world
// pass's points, then the render effects with the marked glow and the edge distortion.
// "frame_pct" is that work as a share of the 33.3 ms frame on one core (goal: under 3);
// "ge_frame_pct" is the engine's time for drawing the frame's list, beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <vector>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/draw.h"
#include "ENGINE/material.h"
#include "ENGINE/rendereffect.h"
#include "SHARED/mempool.h"
#include "platform/ge/ge.h"
#include "platform/gu/gu.h"
#include "platform/memmap/memmap.h"

namespace {

// The main thread's processor time in milliseconds: the build is measured on its one core, apart
// from whatever else the machine runs.
double ThreadMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

constexpr uint32_t kList = 0x09000000u, kListSize = 0x200000u;
constexpr uint32_t kPool = 0x09400000u, kPoolSize = 0x800000u;
constexpr double kFrameMs = 1000.0 / 30.0;
constexpr int kSprites = 5000;

// Layers and blend modes of the eight groups: 20 additive and 22 alpha-blended at low resolution.
constexpr uint32_t kLayers[8] = {2, 5, 8, 11, 15, 19, 20, 22};
constexpr uint32_t kBlends[8] = {1, 3, 2, 3, 1, 4, 2, 3};

struct Sprite {
  VEC3 at;
  uint32_t key, colour;
};

std::vector<Sprite> MakeSprites() {
  std::vector<Sprite> s(kSprites);
  uint32_t r = 12345;
  auto next = [&] { return (r = r * 1664525u + 1013904223u) >> 8 & 0xFFFF; };
  for (int i = 0; i < kSprites; ++i) {
    const float z = 5.0f + float(next() % 4500) / 100.0f;
    const float x = (float(next()) / 65535.0f - 0.5f) * 1.6f * z, y = (float(next()) / 65535.0f - 0.5f) * z;
    const int g = i % 8;
    const uint32_t texture = (i & 1) ? DRAW_TEXTURE_NONE : DRAW_TEXTURE_FRAME;
    s[size_t(i)] = {{x, y, z}, kLayers[g] << 27 | texture << 16 | 0x3000 | kBlends[g] << 6 | 4, 0x80FFFFFFu};
  }
  return s;
}

void Frame(const std::vector<Sprite>& sprites) {
  DRAW_BeginFrame();
  MATRIX4 proj{}, clip{};
  proj.m[0] = proj.m[5] = 1.0f;
  clip.m[0] = clip.m[5] = 1.0f;
  clip.m[11] = 1.0f;
  DRAW_SetCamera(nullptr, &proj, &clip);
  DRAW_View* view = DRAW_GetView(0);
  for (const Sprite& s : sprites) {
    const uint32_t layer = DRAW_KeyLayer(s.key);
    DRAW_Billboard(layer >= 20 && layer <= 23 ? DRAW_GetView(1) : view, &s.at, s.key, s.colour, 0, 0.2f, 0.2f);
  }
  DRAW_SortItems();
  DRAW_FlipVertexBuffers();
  static const int32_t kRanges[][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}};
  for (const auto& r : kRanges) DRAW_DrawLayers(r[0], r[1]);
  RENDER_StencilMarked = 1;
  RENDEREFFECT_Update(1.0f / 30.0f);
  static const int32_t kLate[][2] = {{13, 14}, {15, 19}, {20, 23}, {24, 27}, {28, 29}};
  for (const auto& r : kLate) DRAW_DrawLayers(r[0], r[1]);
}

void BM_DrawQueueFrame(benchmark::State& state) {
  ge::Reset();
  sceGuInit();
  MEM_AttachBlock(plat::Ptr(kPool), kPoolSize);
  sceGuStart(GU_SEND, plat::Ptr(kList), int(kListSize));
  VRAM_Init();
  VRAM_SelectFrameTarget();
  sceGuFinish();
  DRAW_Shutdown();
  DRAW_ResetReservations();
  DRAW_Reserve(8192, 0x100000, 0x80000);
  DRAW_AllocBuffers();
  RENDEREFFECT_Reset();
  RENDEREFFECT_InitDistortion();
  RENDEREFFECT_UseBloom = 0;
  RENDEREFFECT_DistortionOn = 1;
  const std::vector<Sprite> sprites = MakeSprites();
  double buildMs = 0, geMs = 0;
  uint32_t items = 0;
  for (auto _ : state) {
    const double c0 = ThreadMs();
    sceGuStart(GU_SEND, plat::Ptr(kList), int(kListSize));
    VRAM_SelectFrameTarget();
    Frame(sprites);
    sceGuFinish();
    const double c1 = ThreadMs();
    const auto t1 = std::chrono::steady_clock::now();
    if (state.range(0)) {
      sceGuSendList(GU_TAIL, plat::Ptr(kList));
      sceGuSync(0, 0);
    }
    const auto t2 = std::chrono::steady_clock::now();
    buildMs += c1 - c0;
    geMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    items = DRAW_ItemCount();
  }
  const double n = double(state.iterations());
  state.counters["frame_pct"] = n ? buildMs / n / kFrameMs * 100.0 : 0.0;
  state.counters["ge_frame_pct"] = n ? geMs / n / kFrameMs * 100.0 : 0.0;
  state.counters["items"] = double(items);
  RENDEREFFECT_DistortionOn = 0;
  DRAW_Shutdown();
}
// Argument 1 also has the engine draw each frame's list.
BENCHMARK(BM_DrawQueueFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
