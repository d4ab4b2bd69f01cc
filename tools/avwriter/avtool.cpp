// avtool: writes stream and movie files and plays them through the game's own code.
//   avtool stream DESC OUT                         a stream file (avwriter.h for DESC)
//   avtool movie DESC OUT                          a movie file
//   avtool play-stream DISC NAME --seconds S --wav F
//                                                  plays STREAMING/NAME.AT3 of a disc folder
//                                                  through the stream slots and the mix
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ENGINE/sound/sound.h"
#include "platform/io/io.h"
#include "platform/kernel/kernel.h"
#include "platform/memmap/memmap.h"
#include "platform/sas/sas.h"
#include "tools/avwriter/avwriter.h"
#include "tools/soundwriter/soundwriter.h"
#include "tools/wadtool/wadwriter.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: avtool stream DESC OUT\n"
               "       avtool movie DESC OUT\n"
               "       avtool play-stream DISC NAME [--seconds S] [--wav F]\n"
               "(formats: docs/formats/at3.md, pmf.md)\n");
  return 2;
}

// The value after option `name` in argv[from..], or null.
const char* Option(int argc, char** argv, int from, const char* name) {
  for (int i = from; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return nullptr;
}

int Stream(const char* desc, const char* out) {
  avw::StreamDesc d;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!avw::ParseStreamDesc(desc, &d, &error) || !avw::BuildStream(d, &bytes, &error)) {
    std::fprintf(stderr, "avtool: %s\n", error.c_str());
    return 1;
  }
  if (!wadw::WriteFile(out, bytes)) {
    std::fprintf(stderr, "avtool: cannot write %s\n", out);
    return 1;
  }
  std::printf("%s: %zu bytes\n", out, bytes.size());
  return 0;
}

int Movie(const char* desc, const char* out) {
  avw::MovieDesc d;
  std::string error;
  if (!avw::ParseMovieDesc(desc, &d, &error)) {
    std::fprintf(stderr, "avtool: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes = avw::BuildMovie(d);
  if (!wadw::WriteFile(out, bytes)) {
    std::fprintf(stderr, "avtool: cannot write %s\n", out);
    return 1;
  }
  std::printf("%s: %zu bytes\n", out, bytes.size());
  return 0;
}

int PlayStream(const char* disc, const char* name, double seconds, const char* wav) {
  if (!plat::IoSetRoots(disc, nullptr)) {
    std::fprintf(stderr, "avtool: no disc folder %s\n", disc);
    return 1;
  }
  if (SND_InitWithoutThread() != 0) return 1;
  SND_StreamSlot* slot = SND_PlayATRAC(name, 0, false, 1.0f);
  if (!slot) {
    std::fprintf(stderr, "avtool: no stream slot\n");
    return 1;
  }
  while (slot->loading) sceKernelDelayThread(500);
  std::vector<int16_t> out;
  alignas(64) static int16_t block[2 * SND_STREAM_BLOCK_FRAMES];
  int blocks = int(seconds * 44100.0 / SND_STREAM_BLOCK_FRAMES + 0.5), played = 0;
  for (int i = 0; i < blocks; ++i) {
    bool open = slot->openHandle != 0;
    SND_RunPass(block);
    if (open) ++played;
    out.insert(out.end(), block, block + 2 * SND_STREAM_BLOCK_FRAMES);
  }
  SND_StopAllStreams();
  SAS_Exit();
  if (wav && !wadw::WriteFile(wav, sndw::WriteWav(out, 44100, 2))) {
    std::fprintf(stderr, "avtool: cannot write %s\n", wav);
    return 1;
  }
  std::printf("stream %s: %s, blocks played %d of %d\n", name, slot->startFailed ? "failed" : "played", played, blocks);
  return slot->startFailed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  if (cmd == "stream" && argc == 4) return Stream(argv[2], argv[3]);
  if (cmd == "movie" && argc == 4) return Movie(argv[2], argv[3]);
  plat::MapConsoleMemory();
  if (cmd == "play-stream" && argc >= 4) {
    const char* s = Option(argc, argv, 4, "--seconds");
    return PlayStream(argv[2], argv[3], s ? std::atof(s) : 5.0, Option(argc, argv, 4, "--wav"));
  }
  return Usage();
}
