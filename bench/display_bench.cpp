// The time to write one shown frame as a PNG file (what --png-dir does for each frame it keeps),
// for a picture like a frame of play, as a share of the console's 33.3 ms frame ("frame_%"; goal:
// under 10). The counter "bytes" is the size of the file written. Also the time to hash a shown
// frame.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/display/display.h"
#include "platform/display/test_picture.h"
#include "platform/memmap/memmap.h"

namespace {

void BM_WriteFramePng(benchmark::State& state) {
  void* frame = plat::Ptr(plat::kVramBase);
  testpicture::Paint(static_cast<uint32_t*>(frame), 512);
  sceDisplaySetFrameBuf(frame, 512, 3, DISPLAY_SETBUF_IMMEDIATE);
  const std::string path = "/tmp/dpx_bench_frame_" + std::to_string(getpid()) + ".png";
  for (auto _ : state) {
    if (!display::WriteShownPng(path.c_str())) {
      state.SkipWithError("cannot write the frame");
      break;
    }
  }
  struct stat st {};
  stat(path.c_str(), &st);
  unlink(path.c_str());
  state.counters["bytes"] = double(st.st_size);
  state.counters["frame_%"] = benchmark::Counter(3.3333333e-4, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteFramePng)->Unit(benchmark::kMillisecond);

// The time to hash one shown frame (what --frame-hash does for every frame), as a share of the
// console's 33.3 ms frame ("frame_%").
void BM_HashShownFrame(benchmark::State& state) {
  void* frame = plat::Ptr(plat::kVramBase);
  testpicture::Paint(static_cast<uint32_t*>(frame), 512);
  sceDisplaySetFrameBuf(frame, 512, 3, DISPLAY_SETBUF_IMMEDIATE);
  for (auto _ : state) benchmark::DoNotOptimize(display::HashShownInHook());
  state.counters["frame_%"] = benchmark::Counter(3.3333333e-4, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_HashShownFrame)->Unit(benchmark::kMillisecond);

}  // namespace
