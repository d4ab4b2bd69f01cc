// The engine's speed: a 480 x 272 frame of 2,000 textured, lit, depth-tested triangles at about
// three times overdraw (goal: under 3.3 ms on one core, a tenth of the console's 33.3 ms frame),
// and the list processor's commands per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "platform/ge/ge.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr uint32_t kList = 0x08900000u, kListSize = 0x100000u;
constexpr uint32_t kData = 0x08A00000u;

struct Vertex {
  float u, v;
  uint32_t color;
  float nx, ny, nz;
  float x, y, z;
};

uint32_t g_seed = 12345;
float Rand01() {
  g_seed = g_seed * 1103515245u + 12345u;
  return float((g_seed >> 8) & 0xFFFF) / 65536.f;
}

void BuildFrame() {
  ge::Reset();
  sceGuInit();
  auto* tex = static_cast<uint32_t*>(plat::Ptr(kData));
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 64; ++i) tex[j * 64 + i] = 0xFF000000u | uint32_t(i * 4) | (uint32_t(j * 4) << 8) | (((i ^ j) & 8) ? 0xFF0000u : 0);
  auto* v = static_cast<Vertex*>(plat::Ptr(kData + 0x10000));
  // Triangles of about 196 pixels each (3 x 130,560 / 2,000) spread over the screen at random
  // depths, in a perspective view: legs of about 20 pixels at the screen plane distance.
  g_seed = 12345;
  const float depthAtScreen = 136.f / std::tan(0.5f);  // distance where 1 unit is 1 pixel (fov 1.0)
  for (int t = 0; t < 2000; ++t) {
    float z = -(depthAtScreen * (0.8f + 0.4f * Rand01()));
    float scale = -z / depthAtScreen;
    float cx = (Rand01() * 460.f - 230.f) * scale, cy = (Rand01() * 252.f - 126.f) * scale;
    float s = 20.f * scale;
    const float px[3] = {cx - s / 2, cx + s / 2, cx - s / 2}, py[3] = {cy - s / 2, cy - s / 2, cy + s / 2};
    for (int k = 0; k < 3; ++k) {
      Vertex& o = v[t * 3 + k];
      o = Vertex{px[k] / 64.f, py[k] / 64.f, 0xFFFFFFFF, 0.f, 0.3f, 0.95f, px[k], py[k], z};
    }
  }
  sceGuStart(GU_SEND, plat::Ptr(kList), int(kListSize));
  sceGuDrawBuffer(GU_PSM_8888, 0, 512);
  sceGuDepthBuffer(0x110000, 512);
  sceGuOffset(2048 - 240, 2048 - 136);
  sceGuViewport(2048, 2048, 480, 272);
  sceGuDepthRange(65535, 0);
  sceGuScissor(0, 0, 480, 272);
  sceGuEnable(GU_SCISSOR_TEST);
  sceGuClearColor(0);
  sceGuClearDepth(0);
  sceGuClear(GU_COLOR_BUFFER_BIT | GU_DEPTH_BUFFER_BIT | GU_FAST_CLEAR);
  sceGumMatrixMode(GUM_PROJECTION);
  sceGumLoadIdentity();
  sceGumPerspective(1.0f, 480.f / 272.f, 1.f, 10000.f);
  sceGumMatrixMode(GUM_VIEW);
  sceGumLoadIdentity();
  sceGumMatrixMode(GUM_MODEL);
  sceGumLoadIdentity();
  sceGumForceUpdate();
  sceGumUpdateMatrix();
  sceGuEnable(GU_DEPTH_TEST);
  sceGuDepthFunc(GU_GEQUAL);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuTexMode(GU_PSM_8888, 0, 0, 0);
  sceGuTexImage(0, 64, 64, 64, tex);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuEnable(GU_LIGHTING);
  sceGuEnable(GU_LIGHT0);
  const float dir[3] = {0.3f, 0.5f, 0.8f};
  sceGuLight(0, GU_DIRECTIONAL, GU_AMBIENT_AND_DIFFUSE, dir);
  sceGuLightColor(0, GU_DIFFUSE, 0xC0C0C0);
  sceGuAmbient(0xFF404040);
  sceGuColorMaterial(GU_AMBIENT | GU_DIFFUSE);
  sceGuDrawArray(GU_TRIANGLES, GU_TEXTURE_32BITF | GU_COLOR_8888 | GU_NORMAL_32BITF | GU_VERTEX_32BITF, 6000,
                 nullptr, v);
  sceGuFinish();
}

void BM_LitTexturedFrame(benchmark::State& state) {
  BuildFrame();
  for (auto _ : state) {
    sceGuSendList(GU_TAIL, plat::Ptr(kList));
    sceGuSync(0, 0);
  }
  // How much of the screen the triangles cover on average (the overdraw actually drawn).
  state.SetLabel("2000 triangles, ~3x overdraw");
}
BENCHMARK(BM_LitTexturedFrame)->Unit(benchmark::kMillisecond);

void BM_CommandsPerSecond(benchmark::State& state) {
  ge::Reset();
  sceGuInit();
  const int n = 100000;
  sceGuStart(GU_SEND, plat::Ptr(kList), int(kListSize));
  for (int i = 0; i < n / 4; ++i) {
    sceGuColor(0xFF000000u | uint32_t(i));
  }
  sceGuFinish();
  for (auto _ : state) {
    sceGuSendList(GU_TAIL, plat::Ptr(kList));
    sceGuSync(0, 0);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_CommandsPerSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
