// avtool: writes stream and movie files and plays them through the game's own code.
//   avtool stream DESC OUT                         a stream file (avwriter.h for DESC)
//   avtool movie DESC OUT                          a movie file
//   avtool play-stream DISC NAME --seconds S --wav F
//                                                  plays STREAMING/NAME.AT3 of a disc folder
//                                                  through the stream slots and the mix
//   avtool play-movie DISC NAME --png-dir D --wav F
//                                                  plays CLIPS/NAME.pmf of a disc folder through
//                                                  the movie player: its frames as PNG files, its
//                                                  sound as a WAV file
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/video.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "platform/audio/audio.h"
#include "platform/display/display.h"
#include "platform/io/io.h"
#include "platform/kernel/kernel.h"
#include "platform/memmap/memmap.h"
#include "platform/sas/sas.h"
#include "tools/avwriter/avwriter.h"
#include "tools/soundwriter/soundwriter.h"
#include "tools/tool_help.h"
#include "tools/wadtool/wadwriter.h"

namespace {

const char kUsage[] =
    "usage: avtool stream DESC OUT\n"
    "       avtool movie DESC OUT\n"
    "       avtool play-stream DISC NAME [--seconds S] [--wav F]\n"
    "       avtool play-movie DISC NAME [--png-dir D] [--wav F]\n"
    "(formats: docs/formats/at3.md, pmf.md)\n";

int Usage() {
  std::fputs(kUsage, stderr);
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

// The launcher's part for a movie: an active launcher whose allocation hooks give out the
// console's volatile memory (the top 4 MiB of system memory, where the graphics engine reads the
// pictures), taken back as a whole when the game gives it up.
constexpr uint32_t kVolatileBase = plat::kSysMemBase + 0x400000u, kVolatileEnd = plat::kUserMemBase;
uint32_t g_volatileCursor = kVolatileBase;

int HostAllocAligned(void** out, uint32_t alignment, uint32_t size, const char*, int32_t) {
  uint64_t start = (uint64_t(g_volatileCursor) + alignment - 1) / alignment * alignment;
  *out = nullptr;
  if (start + size > kVolatileEnd) return 0;
  g_volatileCursor = uint32_t(start + size);
  *out = plat::Ptr(uint32_t(start));
  return int(size);
}
int HostSaveHook() {
  g_volatileCursor = kVolatileBase;
  return 0;
}

int PrintReport(int, const char* text) {
  size_t n = std::strlen(text);
  std::fprintf(stderr, "%s%s", text, n && text[n - 1] == '\n' ? "" : "\n");
  return 1;
}

int g_doneCallbacks = 0;
void MovieDone(void*) { ++g_doneCallbacks; }

int PlayMovie(const char* disc, const char* name, const char* pngDir, const char* wav) {
  if (!plat::IoSetRoots(disc, nullptr)) {
    std::fprintf(stderr, "avtool: no disc folder %s\n", disc);
    return 1;
  }
  display::Options shown;
  shown.pngFolder = pngDir;
  shown.pngEvery = pngDir ? 1 : 0;
  audio::Options heard;
  heard.wavPath = wav;
  if (!display::Configure(shown) || !audio::Configure(heard)) {
    std::fprintf(stderr, "avtool: cannot write %s\n", wav ? wav : "the output");
    return 1;
  }
  ERR_SetReportSink(PrintReport);
  static LauncherBlock block;
  block.runFlag = 1;
  block.allocAlignedHook = HostAllocAligned;
  block.saveHook = HostSaveHook;
  LAUNCH_SetBlock(&block);
  static GameStateBlock state;
  GS_Attach(&state, 1);
  MEM_InitializeMemory();
  PSP_InitGraphics(0x20000);
  if (!SND_Init()) return 1;  // the game's sound output, which the movie's sound goes through
  VID_MovieRequest(name, false, false, MovieDone, nullptr, nullptr, -1, false);
  while (VID_GetPlayerState()->requested || VID_GetPlayerState()->queued) VID_Update();
  const VID_Movie* m = VID_GetMovie();
  std::printf("frames shown %u, dropped %u, done callbacks %d\n", unsigned(m->framesShown), unsigned(m->framesDropped),
              g_doneCallbacks);
  SND_Shutdown();
  audio::Shutdown();
  display::Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (TOOL_Help(argc, argv, kUsage)) return 0;
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  if (cmd == "stream" && argc == 4) return Stream(argv[2], argv[3]);
  if (cmd == "movie" && argc == 4) return Movie(argv[2], argv[3]);
  plat::MapConsoleMemory();
  if (cmd == "play-stream" && argc >= 4) {
    const char* s = Option(argc, argv, 4, "--seconds");
    return PlayStream(argv[2], argv[3], s ? std::atof(s) : 5.0, Option(argc, argv, 4, "--wav"));
  }
  if (cmd == "play-movie" && argc >= 4)
    return PlayMovie(argv[2], argv[3], Option(argc, argv, 4, "--png-dir"), Option(argc, argv, 4, "--wav"));
  return Usage();
}
