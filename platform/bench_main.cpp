// Benchmark programs map the console's memory first, as the launcher does.
#include <benchmark/benchmark.h>

#include "platform/memmap/memmap.h"

int main(int argc, char** argv) {
  plat::MapConsoleMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
