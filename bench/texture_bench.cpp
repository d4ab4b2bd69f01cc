// Texture registration: 300 GIM pictures of mixed formats and sizes (32 to 256 pixels a side),
// half of them swizzled at registration, against a memcpy of the same bytes in the same run
// (ratio_to_copy: registration time / copy time; the goal is at most 6).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/texture.h"
#include "tools/gimwriter/gimwriter.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Picture {
  std::vector<uint8_t> bytes;  // as written
  uint8_t* working;            // the copy that is registered (parsed and swizzled in place)
  bool swizzle;
};

std::vector<Picture> MakePictures(size_t* total) {
  static const uint32_t sides[] = {32, 64, 128, 256};
  std::vector<Picture> out;
  *total = 0;
  for (uint32_t i = 0; i < 300; ++i) {
    gimw::Desc d;
    d.width = sides[i % 4];
    d.height = sides[(i / 4) % 4];
    d.format = i % 6;
    d.pattern = gimw::NOISE;
    d.colours = {0xFF000000u, 0xFFFFFFFFu};
    Picture p;
    gimw::Build(d, &p.bytes, nullptr);
    p.swizzle = (i / 2) % 2 == 0;  // half, across every format and size
    p.working = static_cast<uint8_t*>(std::aligned_alloc(64, (p.bytes.size() + 63) & ~size_t(63)));
    *total += p.bytes.size();
    out.push_back(std::move(p));
  }
  return out;
}

void BM_RegisterPictures(benchmark::State& st) {
  size_t total = 0;
  std::vector<Picture> pictures = MakePictures(&total);
  std::vector<uint8_t> copy(total);
  VRAM_Init();
  double registering = 0, copying = 0;
  for (auto _ : st) {
    for (Picture& p : pictures) std::memcpy(p.working, p.bytes.data(), p.bytes.size());  // fresh, unparsed data
    TEX_Reset();
    Clock::time_point t = Clock::now();
    for (Picture& p : pictures) TEX_RegisterData(p.working, uint32_t(p.bytes.size()), p.swizzle, false, false);
    registering += std::chrono::duration<double>(Clock::now() - t).count();
    t = Clock::now();
    size_t at = 0;
    for (const Picture& p : pictures) {
      std::memcpy(copy.data() + at, p.working, p.bytes.size());
      at += p.bytes.size();
    }
    benchmark::DoNotOptimize(copy.data());
    copying += std::chrono::duration<double>(Clock::now() - t).count();
  }
  uint32_t swizzled = 0;
  for (int32_t slot = 1; slot < int32_t(TEX_SlotCount()); ++slot) swizzled += TEX_GetPicture(slot)->image->order;
  if (TEX_SlotCount() != 301) st.SkipWithError("not every picture was registered");
  st.counters["swizzled"] = swizzled;
  st.counters["register_ms"] = registering * 1e3 / double(st.iterations());
  st.counters["copy_ms"] = copying * 1e3 / double(st.iterations());
  st.counters["ratio_to_copy"] = registering / copying;
  st.counters["pictures"] = 300;
  st.counters["MB"] = double(total) / 1e6;
  for (Picture& p : pictures) std::free(p.working);
}
BENCHMARK(BM_RegisterPictures)->Unit(benchmark::kMillisecond);

}  // namespace
