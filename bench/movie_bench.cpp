// Movie and stream costs as shares of the 33.3 ms frame on one core:
//  - movie_frame_pct: one movie frame: its picture and an audio unit taken from the ring buffer
//    and decoded, and the picture drawn full screen as the playback thread draws it (goal: under
//    10 percent);
//  - stream_frame_pct: two looping streams decoded, refilled and mixed into the SAS block for a
//    frame's 1470 samples (1470 / 1024 passes) (goal: under 1 percent).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/texture.h"
#include "platform/gu/gu.h"
#include "platform/io/io.h"
#include "platform/mpeg/mpeg.h"
#include "platform/sas/sas.h"
#include "tools/avwriter/avwriter.h"

namespace {

// Runs a movie decoder and a stream mixer on media generated in memory by avw. In the movie
// benchmark the ring buffer pulls packets through Read, which walks a Source over the file, and
// each decoded picture is drawn as a texture; when the data runs out, the decoder is reopened at
// the first packet. The stream benchmark writes its files to a temporary folder, waits for both
// streams to load and then drives the mixer pass by pass. Both counters turn the library's time
// per iteration into a percentage.
struct Source {
  const std::vector<uint8_t>* file;
  size_t at;
};

// The ring buffer's callback: copies at most the packets left in the file and returns how many it
// delivered, which is 0 at the end. arg is the Source given to sceMpegRingbufferConstruct and must
// outlive the ring.
int32_t Read(void* dest, int32_t packets, void* arg) {
  Source* s = static_cast<Source*>(arg);
  size_t want = size_t(packets) * MPEG_PACKET, left = s->file->size() - s->at;
  size_t n = want < left ? want : left;
  std::memcpy(dest, s->file->data() + s->at, n);
  s->at += n;
  return int32_t(n / MPEG_PACKET);
}

void BM_MovieFrame(benchmark::State& state) {
  static const std::vector<uint8_t> file = avw::BuildMovie(avw::MovieDesc{});
  static std::vector<uint8_t> ringMemory(256 * MPEG_PACKET);
  alignas(64) static uint8_t decoderMemory[8192];
  alignas(16) static std::vector<uint32_t> frame(512 * 272);
  alignas(64) static int16_t samples[2 * MPEG_AUDIO_SAMPLES];
  PSP_InitGraphics(0x20000);
  PSP_SyncAndSendLast();
  sceMpegInit();
  Source source{&file, 0};
  MpegRingbuffer ring;
  void* mpeg = nullptr;
  int32_t video = 0, audio = 0;
  MpegAu vau, aau;
  // Starts the movie from the beginning, for the first time or again. On the first call mpeg is
  // null and nothing is deleted; later the old decoder goes before its ring and memory are set up
  // anew.
  auto open = [&] {
    if (mpeg) sceMpegDelete(&mpeg);
    sceMpegRingbufferConstruct(&ring, 256, ringMemory.data(), int32_t(ringMemory.size()), Read, &source);
    sceMpegCreate(&mpeg, decoderMemory, sceMpegQueryMemSize(0), &ring, 512, 0, 0);
    uint32_t offset = 0;
    sceMpegQueryStreamOffset(&mpeg, file.data(), &offset);
    // Skips the header, so that the first packet Read delivers is stream data.
    source.at = offset;
    video = sceMpegRegistStream(&mpeg, 0, 0);
    audio = sceMpegRegistStream(&mpeg, 1, 0);
    sceMpegInitAu(&mpeg, sceMpegMallocAvcEsBuf(&mpeg), &vau);
    sceMpegInitAu(&mpeg, nullptr, &aau);
  };
  open();
  int64_t pictures = 0;
  for (auto _ : state) {
    // Tops the ring up by at most 32 packets, or fewer when less room is free.
    sceMpegRingbufferPut(&ring, 32, sceMpegRingbufferAvailableSize(&ring));
    // A negative result means no complete picture is left. The reopening is kept out of the
    // timing, but the round still counts as an iteration, so "pictures" can be lower than the
    // iteration count.
    if (sceMpegGetAvcAu(&mpeg, video, &vau, nullptr) < 0) {
      state.PauseTiming();
      open();
      state.ResumeTiming();
      continue;
    }
    // Decodes sound only when a new unit was taken; otherwise aau would still hold the previous
    // one.
    if (sceMpegGetAtracAu(&mpeg, audio, &aau, nullptr) == 0) sceMpegAtracDecode(&mpeg, &aau, samples, 0);
    void* out = frame.data();
    int32_t got = 0;
    sceMpegAvcDecode(&mpeg, &vau, 512, &out, &got);
    PSP_BeginFrame(false);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    // Texture sizes are powers of two, hence 512 lines are declared although frame holds 272; the
    // drawing must stay within those.
    sceGuTexImage(0, 512, 512, 512, frame.data());
    sceGuTexFlush();
    TEX_DrawStrips();
    PSP_EndFrame(false);
    PSP_SyncAndSendLast();
    pictures += got;
  }
  sceMpegDelete(&mpeg);
  sceMpegFinish();
  state.counters["pictures"] = double(pictures);
  // Inverting the rate gives seconds per iteration divided by 3.3333e-4, which is a percentage of
  // 1/30 s: 1 ms per picture reads as 3.
  state.counters["movie_frame_pct"] =
      benchmark::Counter(3.3333333e-4, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MovieFrame)->Unit(benchmark::kMillisecond)->UseRealTime();  // the GE draws on its own thread

void BM_StreamFrame(benchmark::State& state) {
  // The process id keeps two runs at the same time from sharing, and deleting, one folder.
  std::filesystem::path disc = std::filesystem::temp_directory_path() / ("stream_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(disc / "PSP_GAME/USRDIR/STREAMING");
  avw::StreamDesc d;
  d.seconds = 10.0;
  std::vector<uint8_t> bytes;
  std::string error;
  avw::BuildStream(d, &bytes, &error);
  for (const char* name : {"MUSIC", "SPEECH"})
    std::ofstream(disc / "PSP_GAME/USRDIR/STREAMING" / (std::string(name) + ".AT3"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  plat::IoSetRoots(disc.c_str(), nullptr);
  // With no sound thread running, the mixer advances only by the SND_RunPass calls below, so a
  // pass is exactly what gets timed.
  SND_InitWithoutThread();
  SND_StreamSlot* a = SND_PlayATRAC("MUSIC", 0, false, 1.0f);
  SND_StreamSlot* b = SND_PlayATRAC("SPEECH", 0, true, 1.0f);
  while ((a && a->loading) || (b && b->loading)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  alignas(64) static int16_t block[2 * SND_STREAM_BLOCK_FRAMES];
  for (auto _ : state) {
    SND_RunPass(block);
    benchmark::DoNotOptimize(block[0]);
  }
  state.counters["streams"] = double(SND_StreamIsBusy(a) + SND_StreamIsBusy(b));
  // A pass mixes 1024 samples but a frame needs 1470, so the time is scaled by 1470 / 1024: a pass
  // of 0.1 ms is 0.144 ms per frame, or 0.43 percent.
  state.counters["stream_frame_pct"] = benchmark::Counter(
      3.3333333e-4 * 1024.0 / 1470.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // The streams are stopped and the roots reset before the folder they read from is removed.
  SND_StopAllStreams();
  SAS_Exit();
  plat::IoSetRoots(nullptr, nullptr);
  std::filesystem::remove_all(disc);
}
BENCHMARK(BM_StreamFrame)->UseRealTime();  // the refills read on the I/O thread

}  // namespace
