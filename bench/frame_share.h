// For the effect benchmarks: runs one frame step per iteration, timed around the step alone, and
// reports the counter frame_%: the step's share of the 33.3 ms frame in percent.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>

#include "ENGINE/draw.h"

template <class Step>
void BENCH_MeasureFrameShare(benchmark::State& state, Step step) {
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    step();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(DRAW_ItemCount());
  }
  state.counters["frame_%"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
}
