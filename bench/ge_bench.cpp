// The engine's speed: a 480 x 272 frame of 2,000 textured, lit, depth-tested triangles at about
// three times overdraw on the reference path and on the fast path with one and with all workers
// (goal: under 3.3 ms on one worker, a tenth of the console's 33.3 ms frame, and under 1 ms with
// all), a frame like the game's, the demo's own frames replayed from a recording (same goals), and
// the list processor's commands per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/ge/ge.h"
#include "platform/ge/ge_record.h"
#include "platform/ge/ge_test_scene.h"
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
  getest::Scene::Screen(GU_PSM_8888);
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

// A frame like the game's: a textured 5551 floor and walls of a few large triangles, then 300
// alpha-blended CLUT8 sprites of effects over them.
void BuildGameFrame() {
  ge::Reset();
  sceGuInit();
  auto* wall = static_cast<uint16_t*>(plat::Ptr(kData));
  for (int j = 0; j < 128; ++j)
    for (int i = 0; i < 128; ++i) wall[j * 128 + i] = uint16_t(0x8000 | ((i >> 2) & 31) | (((j >> 2) & 31) << 5) | ((((i ^ j) >> 4) & 1) << 14));
  auto* fx = static_cast<uint8_t*>(plat::Ptr(kData + 0x8000));
  for (int j = 0; j < 32; ++j)
    for (int i = 0; i < 32; ++i) fx[j * 32 + i] = uint8_t(std::min(255, int(std::hypot(i - 15.5, j - 15.5) * 16)));
  auto* clut = static_cast<uint32_t*>(plat::Ptr(kData + 0x9000));
  for (int i = 0; i < 256; ++i) clut[i] = (uint32_t(255 - i) << 24) | 0x40A0FFu;
  struct Wv {
    float u, v;
    float x, y, z;
  };
  auto* world = static_cast<Wv*>(plat::Ptr(kData + 0xA000));
  // Floor, back wall and two side walls of a room, two triangles each.
  const float room[8][3] = {{-40, -10, -10}, {40, -10, -10}, {40, -10, -120}, {-40, -10, -120},
                            {-40, 30, -10},  {40, 30, -10},  {40, 30, -120},  {-40, 30, -120}};
  const int quads[4][4] = {{0, 1, 2, 3}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 5, 6, 2}};
  int nv = 0;
  for (const auto& q : quads) {
    const int order[6] = {0, 1, 2, 0, 2, 3};
    const float uv[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    for (int k : order) world[nv++] = Wv{uv[k][0], uv[k][1], room[q[k]][0], room[q[k]][1], room[q[k]][2]};
  }
  struct Sv {
    uint16_t u, v;
    uint32_t color;
    int16_t x, y, z;
  };
  auto* sprites = static_cast<Sv*>(plat::Ptr(kData + 0xC000));
  g_seed = 777;
  for (int i = 0; i < 300; ++i) {
    int x = int(Rand01() * 440), y = int(Rand01() * 240), size = 16 + int(Rand01() * 32);
    uint32_t c = 0xFF000000u | uint32_t(Rand01() * 0xFFFFFF);
    sprites[i * 2] = Sv{0, 0, c, int16_t(x), int16_t(y), 0};
    sprites[i * 2 + 1] = Sv{32, 32, c, int16_t(x + size), int16_t(y + size), 0};
  }
  sceGuStart(GU_SEND, plat::Ptr(kList), int(kListSize));
  getest::Scene::Screen(GU_PSM_8888);
  sceGuClearColor(0xFF302010);
  sceGuClearDepth(0);
  sceGuClear(GU_COLOR_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
  getest::Scene::Perspective(1.f, 1000.f);
  sceGuEnable(GU_DEPTH_TEST);
  sceGuDepthFunc(GU_GEQUAL);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuTexMode(GU_PSM_5551, 0, 0, 0);
  sceGuTexImage(0, 128, 128, 128, wall);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexScale(1.f, 1.f);
  sceGuColor(0xFFFFFFFF);
  sceGuDrawArray(GU_TRIANGLES, GU_TEXTURE_32BITF | GU_VERTEX_32BITF, nv, nullptr, world);
  sceGuDisable(GU_DEPTH_TEST);
  sceGuEnable(GU_BLEND);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  sceGuTexMode(GU_PSM_T8, 0, 0, 0);
  sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0);
  sceGuClutLoad(32, clut);
  sceGuTexImage(0, 32, 32, 32, fx);
  sceGuTexFilter(GU_NEAREST, GU_NEAREST);
  sceGuDrawArray(GU_SPRITES, GU_TEXTURE_16BIT | GU_COLOR_8888 | GU_VERTEX_16BIT | GU_THROUGH, 600, nullptr, sprites);
  sceGuFinish();
}

void SendFrame() {
  sceGuSendList(GU_TAIL, plat::Ptr(kList));
  sceGuSync(0, 0);
}

// Milliseconds a frame of the current list takes on the reference path (a few runs, the best).
double ReferenceMs() {
  ge::SetRasterPath(ge::RasterPath::Reference);
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    SendFrame();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Runs the frame on a path; the fast runs also report the reference's time and the ratio.
void RunFrame(benchmark::State& state, void (*build)(), bool fast, int workers) {
  build();
  const double refMs = fast ? ReferenceMs() : 0;
  ge::SetRasterPath(fast ? ge::RasterPath::Fast : ge::RasterPath::Reference);
  ge::SetWorkers(workers);
  const uint64_t f0 = ge::FragmentCount();
  SendFrame();
  const double fragments = double(ge::FragmentCount() - f0);
  for (auto _ : state) SendFrame();
  state.counters["fragments/s"] = benchmark::Counter(fragments * double(state.iterations()), benchmark::Counter::kIsRate);
  if (fast) {
    state.counters["reference_ms"] = refMs;
    state.counters["speedup"] = benchmark::Counter(refMs * 1e-3 * double(state.iterations()), benchmark::Counter::kIsRate);
  }
  state.counters["workers"] = workers;
  ge::SetRasterPath(ge::RasterPath::Reference);
  ge::SetWorkers(1);
}

int AllWorkers() { return std::max(1, int(std::thread::hardware_concurrency())); }

// The 2,000-triangle frame (time per iteration = one frame).
void BM_GeFrame_Reference(benchmark::State& state) { RunFrame(state, BuildFrame, false, 1); }
void BM_GeFrame_Fast_1Worker(benchmark::State& state) { RunFrame(state, BuildFrame, true, 1); }
void BM_GeFrame_Fast_AllWorkers(benchmark::State& state) { RunFrame(state, BuildFrame, true, AllWorkers()); }
BENCHMARK(BM_GeFrame_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeFrame_Fast_1Worker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeFrame_Fast_AllWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The game-like frame.
void BM_GeGameFrame_Reference(benchmark::State& state) { RunFrame(state, BuildGameFrame, false, 1); }
void BM_GeGameFrame_Fast_1Worker(benchmark::State& state) { RunFrame(state, BuildGameFrame, true, 1); }
void BM_GeGameFrame_Fast_AllWorkers(benchmark::State& state) { RunFrame(state, BuildGameFrame, true, AllWorkers()); }
BENCHMARK(BM_GeGameFrame_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeGameFrame_Fast_1Worker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeGameFrame_Fast_AllWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demo's busiest stretches (the yard with its water strip, the hazard patch with the turret and
// the explosive crate, the grind ride, the tour's weapon ring), replayed from the recordings that
// ctest's ge_demo fixture writes (DPX_GE_DEMO_DIR overrides where they are). ms_per_frame is the
// engine's time a frame, as the launcher's summary gives it; an iteration replays every frame.
std::vector<ge::Recording>* DemoRecordings(std::string* error) {
  static std::vector<ge::Recording> recs;
  static std::string loadError;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    const char* env = std::getenv("DPX_GE_DEMO_DIR");
    const std::string dir = env && *env ? env : DPX_GE_DEMO_DIR;
    for (const char* name : {"demo.rec", "tour.rec"}) {
      ge::Recording r;
      if (!ge::LoadRecording(dir + "/" + name, r, &loadError)) {
        loadError += " (ctest --preset default -R ge_demo_recording writes it)";
        recs.clear();
        break;
      }
      recs.push_back(std::move(r));
    }
  }
  *error = loadError;
  return loadError.empty() ? &recs : nullptr;
}

void DemoFrames(benchmark::State& state, int workers) {
  std::string error;
  std::vector<ge::Recording>* recs = DemoRecordings(&error);
  if (!recs) {
    state.SkipWithError(error.c_str());
    return;
  }
  ge::SetRasterPath(ge::RasterPath::Fast);
  ge::SetWorkers(workers);
  double engine = 0;
  uint64_t frames = 0;
  const uint64_t f0 = ge::FragmentCount();
  for (auto _ : state) {
    const double e0 = ge::EngineSeconds();
    for (const ge::Recording& r : *recs) {
      if (!ge::ReplayRecording(r, nullptr, nullptr, &error)) {
        state.SkipWithError(error.c_str());
        break;
      }
      frames += r.frames;
    }
    engine += ge::EngineSeconds() - e0;
  }
  state.counters["ms_per_frame"] = frames ? engine * 1e3 / double(frames) : 0.0;
  state.counters["frames"] = double(frames) / double(std::max<uint64_t>(1, state.iterations()));
  state.counters["fragments_per_frame"] = frames ? double(ge::FragmentCount() - f0) / double(frames) : 0.0;
  state.counters["workers"] = workers;
  ge::SetRasterPath(ge::RasterPath::Reference);
  ge::SetWorkers(1);
}

void BM_GeDemoFrames_1Worker(benchmark::State& state) { DemoFrames(state, 1); }
void BM_GeDemoFrames_AllWorkers(benchmark::State& state) { DemoFrames(state, AllWorkers()); }
BENCHMARK(BM_GeDemoFrames_1Worker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeDemoFrames_AllWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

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
