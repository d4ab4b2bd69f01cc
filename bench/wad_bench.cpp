// Archive throughput against zlib on this machine, each pair timed in the same run and printed
// with its ratio (speedup > 1: the archive code is faster).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "SHARED/WAD/wad.h"
#include "SHARED/mempool.h"
#include "SHARED/signature.h"
#include "platform/io/io.h"
#include "platform/memmap/memmap.h"
#include "tools/wadtool/wadwriter.h"

#if DPX_HAVE_ZLIB
#include <zlib.h>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The buffer is a function static, so only the first call generates data and a later call gets
// that same buffer whatever size it passes. Both callers ask for 16 MiB and therefore share one
// sample; a caller needing another length has to build its own, as the load benchmark does.
const Bytes& Sample(size_t size) {
  static Bytes data = wadw::SampleLevelData(size, 2024);
  return data;
}

// The output starts at zlib's worst-case size. compress2 reads n as the capacity and overwrites it
// with the length produced, which the resize then trims to.
Bytes Deflate(const Bytes& data) {
  uLongf n = compressBound(uLong(data.size()));
  Bytes out(n);
  compress2(out.data(), &n, data.data(), uLong(data.size()), 6);
  out.resize(n);
  return out;
}

// The two times are totals in seconds over all iterations, while bytes is the uncompressed size of
// one iteration. Ten iterations of 16777216 bytes in 0.5 s give 335.5 MB/s. The iteration count
// cancels out of the speedup.
void Report(benchmark::State& st, double ours, double zlib, size_t bytes) {
  double n = double(st.iterations());
  st.counters["wad_MB/s"] = double(bytes) * n / ours / 1e6;
  st.counters["zlib_MB/s"] = double(bytes) * n / zlib / 1e6;
  st.counters["speedup"] = zlib / ours;
}

void BM_DecompressVsInflate(benchmark::State& st) {
  const Bytes& data = Sample(16u << 20);
  Bytes packed = wadw::LzCompress(data.data(), data.size());
  Bytes zpacked = Deflate(data);
  Bytes out(data.size());
  double ours = 0, zlib = 0;
  for (auto _ : st) {
    auto t = Clock::now();
    uint32_t crc;
    uint32_t n = WAD_Decompress(packed.data(), out.data(), uint32_t(packed.size()), uint32_t(out.size()), &crc, nullptr, nullptr);
    ours += Since(t);
    if (n != data.size()) st.SkipWithError("decompression failed");
    t = Clock::now();
    // uncompress takes the capacity in zn and replaces it with the length written, so it is set
    // afresh for each iteration.
    uLongf zn = uLongf(out.size());
    uncompress(out.data(), &zn, zpacked.data(), uLong(zpacked.size()));
    zlib += Since(t);
  }
  Report(st, ours, zlib, data.size());
  // Packed size over original size, so a smaller ratio means tighter compression.
  st.counters["wad_ratio"] = double(packed.size()) / double(data.size());
  st.counters["zlib_ratio"] = double(zpacked.size()) / double(data.size());
}
BENCHMARK(BM_DecompressVsInflate)->Unit(benchmark::kMillisecond);

void BM_Crc32VsZlib(benchmark::State& st) {
  const Bytes& data = Sample(16u << 20);
  // The result must be the one of the byte-at-a-time 256-entry table on every buffer.
  uint32_t table[256];
  // Each entry is the CRC remainder of one byte value, worked out bit by bit with the reflected
  // polynomial.
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  // Offsets 1 and 3 shift the start off alignment, and lengths 7, 8 and 9 straddle an eight-byte
  // step. The furthest read ends at byte 65540, well inside the sample.
  for (size_t off : {0, 1, 3}) {
    for (size_t len : {0, 1, 7, 8, 9, 1000, 65537}) {
      uint32_t c = 0xFFFFFFFFu;
      for (size_t i = 0; i < len; i++) c = table[(c ^ data[off + i]) & 0xFF] ^ (c >> 8);
      // The loop above begins with all ones and leaves out the final inversion, hence the
      // complement. For length 0 the expected CRC is 0.
      if (SIG_UpdateCrc32(0, data.data() + off, uint32_t(len)) != ~c) st.SkipWithError("CRC differs from the table form");
    }
  }
  double ours = 0, zlib = 0;
  for (auto _ : st) {
    auto t = Clock::now();
    benchmark::DoNotOptimize(SIG_UpdateCrc32(0, data.data(), uint32_t(data.size())));
    ours += Since(t);
    t = Clock::now();
    benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
    zlib += Since(t);
  }
  Report(st, ours, zlib, data.size());
}
BENCHMARK(BM_Crc32VsZlib)->Unit(benchmark::kMillisecond);

// The whole load of a 20 MB archive (file to verified, fixed-up image) against reading a zlib
// file of the same data and inflating it.
void BM_LoadVsReadAndInflate(benchmark::State& st) {
  const size_t kSize = 20u << 20;
  Bytes data = wadw::SampleLevelData(kSize, 7);
  std::vector<wadw::Asset> assets(1);
  assets[0].name = "level.bin";
  assets[0].type = 11;
  assets[0].data = data;
  wadw::Image image;
  std::string error;
  wadw::BuildImage(assets, &image, &error);
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
  char tmpl[] = "/tmp/dpx_wadbench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string usr = dir + "/PSP_GAME/USRDIR";
  std::system(("mkdir -p '" + usr + "'").c_str());
  wadw::WriteFile(usr + "/LEVEL.WAD", wadw::PackImage(image));
  // The deflated input is the built image, not the raw asset data, so both sides end up producing
  // the same bytes.
  wadw::WriteFile(usr + "/LEVEL.Z", Deflate(image.data));
  plat::IoSetRoots(dir.c_str(), nullptr);
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
  Bytes zfile, out(image.data.size());
  double ours = 0, zlib = 0;
  for (auto _ : st) {
    // The mark is taken before the clock starts and rolled back after it is read, so every load
    // begins at the same pool level and the release is not timed.
    MemMark mark = MEM_GetMark();
    auto t = Clock::now();
    WadImage* img = nullptr;
    if (!WAD_LoadInternal("level.wad", &img)) st.SkipWithError("load failed");
    ours += Since(t);
    MEM_RollBack(mark);
    t = Clock::now();
    FILE* f = std::fopen((usr + "/LEVEL.Z").c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    zfile.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(zfile.data(), 1, zfile.size(), f) != zfile.size()) st.SkipWithError("read failed");
    std::fclose(f);
    uLongf zn = uLongf(out.size());
    uncompress(out.data(), &zn, zfile.data(), uLong(zfile.size()));
    zlib += Since(t);
  }
  Report(st, ours, zlib, image.data.size());
  std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_LoadVsReadAndInflate)->Unit(benchmark::kMillisecond);

}  // namespace
#endif
