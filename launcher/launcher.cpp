#include "launcher/launcher.h"

#include "CORE/Player/hero_run.h"

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CORE/game_main.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "ENGINE/video.h"
#include "platform/audio/audio.h"
#include "SHARED/mempool.h"
#include "platform/ctrl/ctrl.h"
#include "platform/display/display.h"
#include "platform/ge/ge.h"
#include "platform/ge/ge_record.h"
#include "platform/io/io.h"
#include "platform/kernel/kernel.h"
#include "launcher/hudtables.h"
#include "launcher/save.h"
#include "launcher/saveworker.h"
#include "launcher/streamreader.h"
#include "launcher/watchdog.h"
#include "platform/memmap/memmap.h"
#include "tools/wadhost/wadhost.h"

namespace {

typedef int (*ModuleStart)(uint32_t argSize, void* argBlock);

// The launcher's own allocations live in system memory, below the game's user memory: the block,
// then the global archives it keeps for every run.
constexpr uint32_t kBlockAddress = plat::kSysMemBase + 0x10000u;
constexpr uint32_t kSysHeapStart = plat::kSysMemBase + 0x100000u;
static_assert(kBlockAddress + sizeof(LauncherBlock) < kSysHeapStart);
// The top 4 MiB of system memory is the console's volatile memory, which the game claims for a
// movie (and which saving needs too).
constexpr uint32_t kVolatileBase = plat::kSysMemBase + 0x400000u;
constexpr uint32_t kVolatileEnd = plat::kUserMemBase;

// A bump allocator over the rest of system memory; only the most recent block can be given back.
struct SysHeap {
  uint32_t cursor = kSysHeapStart;
  uint32_t last = 0;
};

void* SysHeapAlloc(uint32_t size, uint32_t alignment, void* user) {
  auto* h = static_cast<SysHeap*>(user);
  if (alignment == 0) alignment = 16;
  uint64_t start = (uint64_t(h->cursor) + alignment - 1) & ~uint64_t(alignment - 1);
  if (start + size > kVolatileBase) return nullptr;
  h->last = uint32_t(start);
  h->cursor = uint32_t(start + size);
  return plat::Ptr(uint32_t(start));
}

void SysHeapRelease(void* block, void* user) {
  auto* h = static_cast<SysHeap*>(user);
  if (block != nullptr && plat::Addr(block) == h->last) h->cursor = h->last;
}

// The allocation hooks hand out the volatile memory to the movie player, one bump allocation after
// another; the movie's memory is never freed piece by piece but taken back as a whole when the
// game claims the memory (signal (0, 50), saving blocked) and when it gives it up (the save hook,
// saving unblocked). The playback thread allocates too, hence the lock.
struct VolatileMemory {
  std::mutex mutex;
  uint32_t cursor = kVolatileBase;
};
VolatileMemory& Volatile() {
  static VolatileMemory memory;
  return memory;
}

void VolatileTakeBack() {
  std::lock_guard<std::mutex> lock(Volatile().mutex);
  Volatile().cursor = kVolatileBase;
}

int VolatileAllocAligned(void** out, uint32_t alignment, uint32_t size, const char*, int32_t) {
  std::lock_guard<std::mutex> lock(Volatile().mutex);
  *out = nullptr;
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = 16;
  uint64_t start = (uint64_t(Volatile().cursor) + alignment - 1) & ~uint64_t(alignment - 1);
  if (size == 0 || start + size > kVolatileEnd) return 0;
  Volatile().cursor = uint32_t(start + size);
  *out = plat::Ptr(uint32_t(start));
  return int(size);
}

int VolatileAlloc(void** out, uint32_t size, const char* sourcePath, int32_t line) {
  return VolatileAllocAligned(out, 16, size, sourcePath, line);
}

int GameSignal(uint8_t kind, int32_t value) {
  if (kind == 0 && value == 50) VolatileTakeBack();
  return 0;
}

int GameSaveHook() {
  VolatileTakeBack();
  return 0;
}

const char kUsage[] =
    "usage: launcher [options]\n"
    "Starts the game module once per level, as the console's launcher does.\n"
    "  --disc DIR         folder that \"disc0:\" maps to (the game disc)\n"
    "  --host DIR         folder that \"host0:\" maps to (off unless given)\n"
    "  --module FILE      the game module (default: dpx1.so beside the launcher)\n"
    "  --frames N         leave the level after N frames of play\n"
    "  --moby-dump LIST   print the mobys at the end of the listed frames (F1,F2-F3,...)\n"
    "  --open-screen ID@FRAME  open menu screen ID (1 to 255) at that frame, as the game would\n"
    "  --runs N           play at most N levels in a row (default 1)\n"
    "  --pad-script FILE  drive the pad from a script (default: a neutral pad)\n"
    "  --pad-random SEED[:HOLD]  a random pad seeded with SEED (a number): buttons held 1 to HOLD\n"
    "                     frames (default 20), the stick swept, START and SELECT now and then, bursts\n"
    "                     of every button; the same seed presses the same; after --pad-script's last frame\n"
    "  --frame-hash       print a hash of each shown frame (\"launcher: shown N frame F hash H\") and of\n"
    "                     the whole run, to compare two runs without pictures\n"
    "  --save-dir DIR     folder of the saved game (default: the user's data folder)\n"
    "  --png-dir DIR      write shown frames as PNG files into DIR\n"
    "  --png-every N      with --png-dir: every N-th shown frame (default 30)\n"
    "  --wav FILE         write the sound output into a WAV file\n"
    "  --window           show the game in a window (SDL2 and a display needed); real time\n"
    "  --trace FILE       write every display-list command the graphics engine runs to FILE\n"
    "  --ge-record FILE@LIST  write a recording of the graphics engine's work during the listed\n"
    "                     shown frames (F1-F2,F3-F4,...) to FILE, for a replay without the game\n"
    "  --camera-log FILE  write one line per played frame to FILE: frame N pos x y z fwd x y z\n"
    "                     target x y z (the view camera, its forward axis, the camera's target)\n"
    "  --ge MODE          how the graphics engine draws: fast (default, one worker per processor),\n"
    "                     fast:N (N workers, 1 to 64) or reference (the plain per-pixel rasterizer)\n"
    "  --save-at-exit     save the game state when the launcher ends\n"
    "  --real-time        pace frames in real time (default: a virtual clock, as fast as it goes)\n"
    "  --watchdog SEC     end the launcher when any phase makes no progress for SEC seconds (default 30)\n"
    "  --help             show this text\n";

// Ranges the module can hold (GAME_HOST_DUMP_RANGES).
constexpr size_t kDumpRanges = GAME_HOST_DUMP_RANGES;

// "F1,F2-F3,...": frames from 1 up, each range first <= last.
bool ParseFrameList(const std::string& text, std::vector<std::pair<uint32_t, uint32_t>>* out) {
  out->clear();
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    size_t dash = item.find('-');
    char* end = nullptr;
    std::string a = item.substr(0, dash), b = dash == std::string::npos ? a : item.substr(dash + 1);
    if (a.empty() || b.empty() || a[0] < '0' || a[0] > '9' || b[0] < '0' || b[0] > '9') return false;
    unsigned long long first = std::strtoull(a.c_str(), &end, 10);
    if (*end) return false;
    unsigned long long last = std::strtoull(b.c_str(), &end, 10);
    if (*end || first < 1 || last < first || last > UINT32_MAX || out->size() == kDumpRanges) return false;
    out->emplace_back(uint32_t(first), uint32_t(last));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return !out->empty();
}

bool ParseInt(const char* s, int64_t lo, int64_t hi, int64_t* out) {
  char* end = nullptr;
  long long v = std::strtoll(s, &end, 10);
  if (end == s || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// "SEED" or "SEED:HOLD": a whole number of up to 64 bits, and the longest hold in frames.
bool ParsePadRandom(const std::string& text, LauncherOptions* o) {
  const size_t colon = text.find(':');
  const std::string seed = text.substr(0, colon);
  if (seed.empty() || seed.size() > 20 || seed.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long long value = std::strtoull(seed.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  int64_t hold = 20;
  if (colon != std::string::npos && !ParseInt(text.c_str() + colon + 1, 1, 1000, &hold)) return false;
  o->padRandom = true;
  o->padSeed = value;
  o->padHold = uint32_t(hold);
  return true;
}

std::string DefaultModulePath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return "dpx1.so";
  self[n] = '\0';
  std::string dir(self);
  dir.erase(dir.find_last_of('/') + 1);
  return dir + "dpx1.so";
}

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The kernel objects the launcher owns for the module's whole life.
struct LauncherObjects {
  LauncherBlock* block = nullptr;
  int32_t toGame = 0;    // the mailbox the game polls (-mm)
  int32_t fromGame = 0;  // the mailbox the game sends to (-mt)
};

LauncherObjects CreateObjects() {
  LauncherObjects o;
  o.block = static_cast<LauncherBlock*>(plat::Ptr(kBlockAddress));
  std::memset(o.block, 0, sizeof(LauncherBlock));
  o.block->powerLockMutex = uint32_t(sceKernelCreateMutex("launcher power lock", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  o.block->callbackMutex1 = uint32_t(sceKernelCreateMutex("launcher callbacks 1", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  o.block->callbackMutex2 = uint32_t(sceKernelCreateMutex("launcher callbacks 2", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  o.block->saveExchangeMutex = uint32_t(sceKernelCreateMutex("launcher save exchange", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  o.block->messageMutex = uint32_t(sceKernelCreateMutex("launcher messages", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  o.block->streamerMutex = uint32_t(sceKernelCreateMutex("launcher streamer", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  o.block->signalHook = GameSignal;
  o.block->saveHook = GameSaveHook;
  o.block->allocHook = VolatileAlloc;
  o.block->allocAlignedHook = VolatileAllocAligned;
  o.toGame = sceKernelCreateMbx("launcher to game", 0, nullptr);
  o.fromGame = sceKernelCreateMbx("game to launcher", 0, nullptr);
  return o;
}

// The hero skins of the disc (docs/formats/skins.md): their list, names and the two buffers live
// here for the launcher's whole life, so that a skin read once outlives every level run.
struct SkinStore {
  std::vector<HeroSkinRecord> records;
  std::vector<std::string> names;
  alignas(64) uint8_t buffer[HEROSKIN_MESH_CAPACITY + HEROSKIN_TEXTURE_CAPACITY];
};
SkinStore& Skins() {
  static SkinStore store;
  return store;
}

// Fills the block's skin list from the disc's list file; a disc without one has no skins, a
// broken line is reported and the list left empty.
constexpr size_t kMaxSkins = 127;

void LoadSkinList(const std::string& discDir, LauncherBlock* b) {
  SkinStore& s = Skins();
  s.records.clear();
  s.names.clear();
  b->skinList = 0;
  b->skinCount = 0;
  b->skinBuffer = plat::Addr(s.buffer);
  b->loadedSkin = -1;
  const std::string path = discDir + "/PSP_GAME/USRDIR/ART/SKINS.LIST";
  std::string why;
  std::FILE* f = plat::IoFopenRegular(path.c_str(), &why);
  if (!f) {
    if (errno != ENOENT) std::printf("launcher: skin list %s: %s; no skins\n", path.c_str(), why.c_str());
    return;
  }
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<uint32_t> signatures;
  char line[512];
  int number = 0;
  bool ok = true;
  while (ok && std::fgets(line, sizeof line, f)) {
    ++number;
    // A line the buffer cannot hold is refused under its own number, not read on as the next.
    if (!std::strchr(line, '\n') && !std::feof(f)) {
      std::printf("launcher: skin list %s line %d: longer than %d characters; no skins\n", path.c_str(), number,
                  int(sizeof line) - 1);
      ok = false;
      break;
    }
    if (char* hash = std::strchr(line, '#')) *hash = 0;
    char mesh[200], texture[200], extra[8];
    unsigned signature = 0;
    int n = std::sscanf(line, "%199s %199s %x %7s", mesh, texture, &signature, extra);
    if (n <= 0) continue;
    bool noTexture = n == 2 && std::strcmp(texture, "-") == 0;
    if (!noTexture && n != 3) {
      std::printf("launcher: skin list %s line %d: expected \"MESH -\" or \"MESH TEXTURE SIGNATURE\"; no skins\n",
                  path.c_str(), number);
      ok = false;
      break;
    }
    files.push_back({mesh, noTexture ? std::string() : std::string(texture)});
    signatures.push_back(noTexture ? 0 : signature);
  }
  std::fclose(f);
  if (!ok) return;
  // Skin numbers are signed bytes: the skins past the 127th have no number and are left out.
  if (files.size() > kMaxSkins) {
    std::printf("launcher: skin list %s: %zu skins; only the first %u are taken\n", path.c_str(), files.size(),
                unsigned(kMaxSkins));
    files.resize(kMaxSkins);
    signatures.resize(kMaxSkins);
  }
  s.names.reserve(files.size() * 2);
  for (size_t i = 0; i < files.size(); ++i) {
    s.names.push_back(files[i].first);
    s.names.push_back(files[i].second);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    HeroSkinRecord r{};
    r.meshName = plat::Addr(s.names[2 * i].c_str());
    r.textureName = s.names[2 * i + 1].empty() ? 0 : plat::Addr(s.names[2 * i + 1].c_str());
    r.textureSignature = signatures[i];
    s.records.push_back(r);
  }
  b->skinList = plat::Addr(s.records.data());
  b->skinCount = uint32_t(s.records.size());
}

// The argument block as the console passes it: NUL-terminated words back to back.
std::vector<char> BuildArguments(const std::string& modulePath, const LauncherObjects& o) {
  const std::string words[] = {modulePath,
                               "-g", std::to_string(plat::Addr(o.block)),
                               "-mm", std::to_string(o.toGame),
                               "-mt", std::to_string(o.fromGame)};
  std::vector<char> block;
  for (const std::string& w : words) block.insert(block.end(), w.c_str(), w.c_str() + w.size() + 1);
  return block;
}

// The camera line of a frame, as the log and the run summary give it.
std::string CameraLine(const GAME_HostCamera& c) {
  char line[256];
  std::snprintf(line, sizeof line, "frame %u pos %.4f %.4f %.4f fwd %.4f %.4f %.4f target %.4f %.4f %.4f",
                unsigned(c.frame), c.position[0], c.position[1], c.position[2], c.forward[0], c.forward[1],
                c.forward[2], c.target[0], c.target[1], c.target[2]);
  return line;
}

// What the launcher notes at each shown picture: --camera-log writes the module's camera record
// when it holds a new frame; --frame-hash prints the picture's hash and folds it into the run's.
struct ShownLog {
  FILE* file = nullptr;
  const GAME_HostCamera* record = nullptr;
  uint32_t lastFrame = 0;
  bool hash = false;
  const volatile uint32_t* frameCounter = nullptr;
  uint32_t shown = 0;
  uint64_t runHash = 0xCBF29CE484222325ull;
};

void OnShownPicture(void* user) {
  auto* log = static_cast<ShownLog*>(user);
  if (log->hash) {
    const uint64_t h = display::HashShownInHook();
    for (int i = 0; i < 8; ++i) log->runHash = (log->runHash ^ uint8_t(h >> (8 * i))) * 0x100000001B3ull;
    std::printf("launcher: shown %u frame %u hash %016llx\n", unsigned(log->shown++),
                log->frameCounter != nullptr ? unsigned(*log->frameCounter) : 0u, static_cast<unsigned long long>(h));
  }
  if (log->file == nullptr || log->record == nullptr || log->record->frame == 0 || log->record->frame == log->lastFrame)
    return;
  const GAME_HostCamera c = *log->record;
  log->lastFrame = c.frame;
  std::fprintf(log->file, "%s\n", CameraLine(c).c_str());
}

struct RunOutcome {
  bool exited = false;         // the exit packet arrived
  uint32_t exitValue = 0;
  bool stuck = false;
  int32_t result = -1;
  uint32_t valuePackets = 0;
  uint32_t lastValue = 0;
  int64_t frames = 0;
  double archiveSeconds = -1;     // module start to the start handshake (the archive is read)
  double firstFrameSeconds = -1;  // module start to the first frame
  double playSeconds = -1;        // the first frame to the exit message (real time)
  GAME_HostRun run = {};          // what the module recorded
  uint64_t soundBlocks = 0;       // blocks the sound output took during the run
  uint64_t soundBlanks = 0;       // blanks during which the sound channel was reserved
  VID_HostMovies movies = {};     // the movies the run played
  GAME_HostCamera camera = {};    // the camera of its last frame of play
  HeroRunRecord hero = {};        // what the hero did
  ge::FrameTimes engine = {};     // the graphics engine's time per shown frame
  bool hasPool = false;
  MemPoolPeak pool = {};          // the module pool's peak use and size
  uint32_t shownFrames = 0;       // --frame-hash: pictures shown and the hash of them all
  uint64_t runHash = 0;
  LSTREAM_Counts stream = {};     // what the streaming reader did
};

RunOutcome PlayOneRun(const LauncherOptions& options, LauncherObjects& o, int runIndex, FILE* cameraLog) {
  RunOutcome out;
  const uint64_t blocksBefore = audio::BlocksOutput();
  const uint64_t blanksBefore = audio::ReservedBlanks();
  LSTREAM_BeginRun();
  // The pad goes on in this level from the frame it stood at when the last one ended.
  plat::CtrlHoldPadClock();
  LauncherBlock* b = o.block;
  b->mode = 2;
  b->result = -1;
  b->handshake = 0;
  b->runFlag = 1;
  b->threadId = 0;

  lwatch::Enter("loading the game module", options.watchdogSeconds);
  void* module = dlopen(options.modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "launcher: cannot load the game module %s: %s\n", options.modulePath.c_str(), dlerror());
    std::exit(LAUNCHER_BAD_USAGE);
  }
  auto start = reinterpret_cast<ModuleStart>(dlsym(module, "module_start"));
  if (start == nullptr) {
    std::fprintf(stderr, "launcher: %s has no module entry\n", options.modulePath.c_str());
    std::exit(LAUNCHER_BAD_USAGE);
  }
  auto* frameCounter = static_cast<volatile uint32_t*>(dlsym(module, "GAME_FrameCounter"));
  // --frames: the module itself asks to leave at that frame, so runs replay exactly.
  auto* leaveAtFrame = static_cast<uint32_t*>(dlsym(module, "GAME_HostLeaveAtFrame"));
  if (leaveAtFrame != nullptr && options.frames > 0) *leaveAtFrame = uint32_t(options.frames);
  // --open-screen: the module opens the screen itself at that frame.
  if (options.openScreen != 0) {
    auto* screen = static_cast<uint32_t*>(dlsym(module, "GAME_HostOpenScreen"));
    auto* at = static_cast<uint32_t*>(dlsym(module, "GAME_HostOpenScreenFrame"));
    if (screen != nullptr && at != nullptr) *screen = options.openScreen, *at = options.openScreenFrame;
  }
  const auto* camera = static_cast<const GAME_HostCamera*>(dlsym(module, "GAME_HostCameraRecord"));
  static ShownLog log;
  log = ShownLog{};
  log.file = cameraLog;
  log.record = camera;
  log.hash = options.frameHash;
  log.frameCounter = frameCounter;
  if ((cameraLog != nullptr && camera != nullptr) || options.frameHash) display::SetShownHook(OnShownPicture, &log);
  auto* dumpRanges = static_cast<uint32_t*>(dlsym(module, "GAME_HostMobyDumpRanges"));
  auto* dumpCount = static_cast<uint32_t*>(dlsym(module, "GAME_HostMobyDumpCount"));
  if (dumpRanges != nullptr && dumpCount != nullptr) {
    *dumpCount = uint32_t(options.mobyDump.size());
    for (size_t i = 0; i < options.mobyDump.size(); ++i) {
      dumpRanges[2 * i] = options.mobyDump[i].first;
      dumpRanges[2 * i + 1] = options.mobyDump[i].second;
    }
  }

  std::printf("launcher: run %d: starting %s\n", runIndex, options.modulePath.c_str());
  std::vector<char> args = BuildArguments(options.modulePath, o);
  const double started = Seconds();
  ge::ResetFrameTimes();
  start(uint32_t(args.size()), args.data());
  // The loop below ends a run without progress with its own report; the watchdog's thread is the
  // backstop should the loop itself stop.
  lwatch::Enter("the launcher's wait for the game", options.watchdogSeconds + 10);

  volatile LauncherBlock* vb = b;
  bool handshakeAnswered = false, handshakeConfirmed = false, leaveAsked = false;
  double lastProgress = Seconds();
  uint32_t lastFrame = 0;
  while (!out.exited) {
    lwatch::Progress();
    void* message = nullptr;
    uint32_t timeout = 20000;
    if (sceKernelReceiveMbx(o.fromGame, &message, &timeout) == 0 && message != nullptr) {
      auto* packet = static_cast<volatile LaunchPacket*>(message);
      uint32_t code = packet->code, value = packet->value;
      packet->code = LAUNCH_CODE_ACK;
      lastProgress = Seconds();
      if (code == LAUNCH_CODE_EXIT) {
        out.exited = true;
        out.exitValue = value;
        if (out.firstFrameSeconds >= 0) out.playSeconds = Seconds() - started - out.firstFrameSeconds;
      } else if (code == LAUNCH_CODE_VALUE) {
        ++out.valuePackets;
        out.lastValue = value;
      } else {
        std::printf("launcher: unknown packet code 0x%08x (value %u)\n", code, value);
      }
    }
    if (!handshakeAnswered && vb->handshake == 2) {
      std::printf("launcher: level %d loaded, start handshake answered\n", int(vb->levelNumber));
      vb->handshake = 3;
      handshakeAnswered = true;
      out.archiveSeconds = Seconds() - started;
      lastProgress = Seconds();
    }
    if (handshakeAnswered && !handshakeConfirmed && vb->handshake == 4) {
      handshakeConfirmed = true;
      lastProgress = Seconds();
    }
    if (frameCounter != nullptr && *frameCounter != lastFrame) {
      if (lastFrame == 0) out.firstFrameSeconds = Seconds() - started;
      lastFrame = *frameCounter;
      lastProgress = Seconds();
    }
    if (!leaveAsked && options.frames >= 0 && frameCounter != nullptr && int64_t(*frameCounter) >= options.frames) {
      leaveAsked = true;
      if (leaveAtFrame == nullptr || options.frames == 0) {
        // A module without the hook: the launcher may end the level itself through the result word.
        std::printf("launcher: %lld frames played, ending the level\n", static_cast<long long>(*frameCounter));
        if (vb->result == -1) vb->result = 0;
      } else {
        std::printf("launcher: frame %lld reached, the game leaves the level\n", static_cast<long long>(options.frames));
      }
    }
    if (Seconds() - lastProgress > options.watchdogSeconds) {
      std::fprintf(stderr, "launcher: watchdog: run %d made no progress for %.0f s (handshake %u, frame %u); ending it\n",
                   runIndex, options.watchdogSeconds, unsigned(vb->handshake), unsigned(lastFrame));
      out.stuck = true;
      return out;
    }
  }
  lwatch::Leave();
  // The exit packet is the main thread's last message; wait until its code has wholly finished
  // before the module is unloaded.
  if (b->threadId != 0 && plat::KernelWaitThreadFinished(int32_t(b->threadId), 5000000) != 0) {
    std::fprintf(stderr, "launcher: the game's main thread did not end after its exit message\n");
    out.stuck = true;
    return out;
  }
  out.frames = frameCounter != nullptr ? int64_t(*frameCounter) : 0;
  out.result = vb->result;
  if (auto* run = static_cast<const GAME_HostRun*>(dlsym(module, "GAME_HostRunRecord"))) out.run = *run;
  if (auto* hero = static_cast<const HeroRunRecord*>(dlsym(module, "PLAYER_RunRecord"))) out.hero = *hero;
  out.soundBlocks = audio::BlocksOutput() - blocksBefore;
  out.soundBlanks = audio::ReservedBlanks() - blanksBefore;
  if (auto* movies = static_cast<const VID_HostMovies*>(dlsym(module, "VID_HostMovieRecord"))) out.movies = *movies;
  out.stream = LSTREAM_EndRun();
  if (camera != nullptr) out.camera = *camera;
  display::SetShownHook(nullptr, nullptr);
  out.shownFrames = log.shown;
  out.runHash = log.runHash;
  lwatch::Enter("unloading the game module", options.watchdogSeconds);
  out.engine = ge::GetFrameTimes();
  if (auto* pool = static_cast<const MemPoolPeak*>(dlsym(module, "MEM_PoolPeak"))) {
    out.hasPool = true;
    out.pool = *pool;
  }
  dlclose(module);
  lwatch::Leave();
  return out;
}

// What the module did in the run: its archive, the time to load it (real time: the one line of a
// run's summary that differs between runs), the game states it went through and its reports.
void PrintRunRecord(int runIndex, const RunOutcome& r) {
  const GAME_HostRun& run = r.run;
  if (run.archive[0] != '\0')
    std::printf("launcher: run %d: level archive %.40s loaded\n", runIndex, run.archive);
  else
    std::printf("launcher: run %d: no level archive loaded\n", runIndex);
  if (r.archiveSeconds >= 0) {
    std::printf("launcher: run %d: load time %.1f ms to the start handshake", runIndex, r.archiveSeconds * 1000.0);
    if (r.firstFrameSeconds >= 0) std::printf(", %.1f ms to the first frame", r.firstFrameSeconds * 1000.0);
    std::printf("\n");
  }
  std::printf("launcher: run %d: %u state changes:", runIndex, unsigned(run.stateChanges));
  for (uint32_t i = 0; i < run.stateChanges && i < GAME_HOST_STATE_TRAIL; ++i) std::printf(" %d", int(run.states[i]));
  std::printf("%s\n", run.stateChanges > GAME_HOST_STATE_TRAIL ? " ..." : "");
  std::printf("launcher: run %d: %u screen changes:", runIndex, unsigned(run.screenChanges));
  for (uint32_t i = 0; i < run.screenChanges && i < GAME_HOST_SCREEN_TRAIL; ++i) std::printf(" %d", int(run.screens[i]));
  std::printf("%s\n", run.screenChanges > GAME_HOST_SCREEN_TRAIL ? " ..." : "");
  const HeroRunRecord& h = r.hero;
  if (h.bound) {
    std::printf("launcher: run %d: hero: start (%.2f, %.2f, %.2f) end (%.2f, %.2f, %.2f) walked %.2f highest y %.2f; states",
                runIndex, h.start.x, h.start.y, h.start.z, h.end.x, h.end.y, h.end.z, h.walked, h.highestY);
    for (uint32_t i = 0; i < h.stateCount && i < HERO_RUN_STATE_TRAIL; ++i)
      std::printf("%s %d", i ? "," : "", int(h.states[i]));
    std::printf("%s; weapon %d; owned", h.stateCount > HERO_RUN_STATE_TRAIL ? " ..." : "", int(h.weapon));
    for (int id = 0; id < 25; ++id)
      if (h.ownedWeapons & (1u << id)) std::printf(" %d", id);
    std::printf("; ammo");
    for (int id = 0; id < 25; ++id)
      if (h.ownedWeapons & (1u << id)) std::printf(" %d:%d", id, int(h.ammo[id]));
    std::printf("\n");
    // Every hit that reached the hero, hurting or not (immune, dying), as damage kind:count.
    std::printf("launcher: run %d: hero hits by damage kind:", runIndex);
    for (int kind = 0; kind < HERO_RUN_HIT_KINDS; ++kind)
      if (h.hits[kind]) std::printf(" %d:%d", kind, int(h.hits[kind]));
    std::printf("\n");
  } else {
    std::printf("launcher: run %d: hero: no hero moby\n", runIndex);
  }
  std::printf("launcher: run %d: reports: %u warnings, %u fatal, %u other\n", runIndex, unsigned(run.reports[1]),
              unsigned(run.reports[2]), unsigned(run.reports[0]));
  // Texts and sounds the run asked for and the disc lacks: the count, then the first of them.
  std::printf("launcher: run %d: missing texts: %u", runIndex, unsigned(run.missingTexts));
  const uint32_t textIds = run.missingTextIds < GAME_HOST_MISSING_TRAIL ? run.missingTextIds : uint32_t(GAME_HOST_MISSING_TRAIL);
  for (uint32_t i = 0; i < textIds; ++i) std::printf("%s%d", i ? ", " : " (ids ", int(run.missingTextTrail[i]));
  std::printf("%s\n", textIds ? ")" : "");
  std::printf("launcher: run %d: missing sounds: %u", runIndex, unsigned(run.missingSounds));
  const uint32_t names = run.missingSoundNames < GAME_HOST_MISSING_TRAIL ? run.missingSoundNames : uint32_t(GAME_HOST_MISSING_TRAIL);
  for (uint32_t i = 0; i < names; ++i)
    std::printf("%s%.*s", i ? ", " : " (", int(sizeof run.missingSoundTrail[i]), run.missingSoundTrail[i]);
  std::printf("%s\n", names ? ")" : "");
  std::printf("launcher: run %d: %llu sound blocks output\n", runIndex, static_cast<unsigned long long>(r.soundBlocks));
  // Headless, the sound (and the WAV file) lasts as long as these blanks.
  std::printf("launcher: run %d: sound channel reserved for %llu blanks\n", runIndex,
              static_cast<unsigned long long>(r.soundBlanks));
  if (r.movies.played > 0)
    std::printf("launcher: run %d: movies: %u played, %u frames shown, %u dropped\n", runIndex, unsigned(r.movies.played),
                unsigned(r.movies.framesShown), unsigned(r.movies.framesDropped));
  std::printf("launcher: run %d: stream reader: %u reads, %llu bytes, %u cancelled, %u failed\n", runIndex,
              unsigned(r.stream.reads), static_cast<unsigned long long>(r.stream.bytes), unsigned(r.stream.cancelled),
              unsigned(r.stream.failed));
  std::printf("launcher: run %d: actors: %d blocks of %d bytes\n", runIndex, int(run.actorBlocks), int(run.actorBlockSize));
  std::printf("launcher: run %d: particles: %d blocks of 4096 bytes, %d classes\n", runIndex, int(run.particleBlocks),
              int(run.particleClasses));
  std::printf("launcher: run %d: spawned:", runIndex);
  const uint32_t spawnTypes = run.spawnTypes < GAME_HOST_SPAWN_TYPES ? run.spawnTypes : uint32_t(GAME_HOST_SPAWN_TYPES);
  for (uint32_t i = 0; i < spawnTypes; ++i)
    std::printf("%s %.*s %u", i ? "," : "", int(sizeof run.spawns[i].name), run.spawns[i].name,
                unsigned(run.spawns[i].count));
  std::printf("%s\n", spawnTypes ? "" : " none");
  // What drawing and memory cost (real time, like the load time).
  // The game's own work a frame is the rest of the frame loop's time: from the first frame to the
  // exit, less the engine's time.
  if (r.engine.frames > 0) {
    std::printf("launcher: run %d: graphics engine %.2f ms a frame, worst %.2f ms", runIndex,
                r.engine.totalSeconds * 1000.0 / r.engine.frames, r.engine.worstSeconds * 1000.0);
    if (r.playSeconds >= 0)
      std::printf("; the game %.2f ms a frame", std::max(0.0, r.playSeconds - r.engine.totalSeconds) * 1000.0 / r.engine.frames);
    std::printf("\n");
  }
  if (r.hasPool)
    std::printf("launcher: run %d: pool peak %.1f MB of %.1f MB\n", runIndex, r.pool.peakBytes / 1048576.0,
                r.pool.poolSize / 1048576.0);
  if (r.camera.frame != 0) std::printf("launcher: run %d: camera %s\n", runIndex, CameraLine(r.camera).c_str());
  if (r.shownFrames > 0)
    std::printf("launcher: run %d: frame hash %016llx over %u shown frames\n", runIndex,
                static_cast<unsigned long long>(r.runHash), unsigned(r.shownFrames));
}

// What is wrong with a disc or host folder given on the command line ("" when it is a folder or
// was not given).
std::string FolderProblem(const char* which, const std::string& dir) {
  if (dir.empty()) return "";
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(dir, ec);
  if (std::filesystem::is_directory(st)) return "";
  return std::string(which) + " folder \"" + dir + "\" " + (std::filesystem::exists(st) ? "is not a folder" : "not found");
}

}  // namespace

const char* LAUNCHER_Usage(void) { return kUsage; }

bool LAUNCHER_ParseOptions(int argc, char** argv, LauncherOptions* out, std::string* error) {
  LauncherOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char** v) {
      if (i + 1 >= argc) {
        *error = "launcher: " + a + " needs a value";
        return false;
      }
      *v = argv[++i];
      return true;
    };
    const char* v = nullptr;
    int64_t n = 0;
    if (a == "--help" || a == "-h") {
      error->clear();
      return false;
    } else if (a == "--disc") {
      if (!value(&v)) return false;
      o.discDir = v;
    } else if (a == "--host") {
      if (!value(&v)) return false;
      o.hostDir = v;
    } else if (a == "--module") {
      if (!value(&v)) return false;
      o.modulePath = v;
    } else if (a == "--pad-script") {
      if (!value(&v)) return false;
      o.padScript = v;
    } else if (a == "--pad-random") {
      if (!value(&v)) return false;
      if (!ParsePadRandom(v, &o)) {
        *error = std::string("launcher: --pad-random takes SEED or SEED:HOLD (a number, and frames from 1 to 1000), not \"") +
                 v + "\"";
        return false;
      }
    } else if (a == "--frame-hash") {
      o.frameHash = true;
    } else if (a == "--save-dir") {
      if (!value(&v)) return false;
      o.saveDir = v;
    } else if (a == "--frames") {
      if (!value(&v)) return false;
      if (!ParseInt(v, 0, INT32_MAX, &n)) {
        *error = std::string("launcher: --frames takes a whole number, not \"") + v + "\"";
        return false;
      }
      o.frames = n;
    } else if (a == "--open-screen") {
      if (!value(&v)) return false;
      int64_t id = 0, at = 0;
      const std::string text = v;
      const size_t sep = text.find('@');
      if (sep == std::string::npos || !ParseInt(text.substr(0, sep).c_str(), 1, 255, &id) ||
          !ParseInt(text.substr(sep + 1).c_str(), 1, INT32_MAX, &at)) {
        *error = std::string("launcher: --open-screen takes a screen id and a frame such as 23@20, not \"") + v + "\"";
        return false;
      }
      o.openScreen = uint32_t(id), o.openScreenFrame = uint32_t(at);
    } else if (a == "--moby-dump") {
      if (!value(&v)) return false;
      if (!ParseFrameList(v, &o.mobyDump)) {
        *error = std::string("launcher: --moby-dump takes frames and ranges such as 60,100-120 (at most ") +
                 std::to_string(kDumpRanges) + "), not \"" + v + "\"";
        return false;
      }
    } else if (a == "--runs") {
      if (!value(&v)) return false;
      if (!ParseInt(v, 1, 1000, &n)) {
        *error = std::string("launcher: --runs takes a number from 1 to 1000, not \"") + v + "\"";
        return false;
      }
      o.runs = int(n);
    } else if (a == "--png-dir") {
      if (!value(&v)) return false;
      o.pngDir = v;
    } else if (a == "--png-every") {
      if (!value(&v)) return false;
      if (!ParseInt(v, 1, 1000000, &n)) {
        *error = std::string("launcher: --png-every takes a whole number from 1, not \"") + v + "\"";
        return false;
      }
      o.pngEvery = uint32_t(n);
    } else if (a == "--wav") {
      if (!value(&v)) return false;
      o.wavFile = v;
    } else if (a == "--window") {
      o.window = true;
      o.realTime = true;
    } else if (a == "--trace") {
      if (!value(&v)) return false;
      o.traceFile = v;
    } else if (a == "--ge-record") {
      if (!value(&v)) return false;
      const std::string text = v;
      const size_t sep = text.rfind('@');
      bool ok = sep != std::string::npos && sep > 0 && ParseFrameList(text.substr(sep + 1), &o.geRecordFrames);
      for (size_t i = 1; ok && i < o.geRecordFrames.size(); ++i) ok = o.geRecordFrames[i].first > o.geRecordFrames[i - 1].second;
      if (!ok) {
        *error = std::string("launcher: --ge-record takes a file and rising frame ranges such as rec.bin@100-200,400-450, not \"") +
                 v + "\"";
        return false;
      }
      o.geRecordFile = text.substr(0, sep);
    } else if (a == "--camera-log") {
      if (!value(&v)) return false;
      o.cameraLog = v;
    } else if (a == "--ge") {
      if (!value(&v)) return false;
      const std::string m = v;
      if (m == "reference") {
        o.geReference = true;
      } else if (m == "fast") {
        o.geWorkers = 0;
      } else if (m.rfind("fast:", 0) == 0 && ParseInt(v + 5, 1, 64, &n)) {
        o.geWorkers = int(n);
      } else {
        *error = std::string("launcher: --ge takes fast, fast:N (N from 1 to 64) or reference, not \"") + v + "\"";
        return false;
      }
    } else if (a == "--save-at-exit") {
      o.saveAtExit = true;
    } else if (a == "--real-time") {
      o.realTime = true;
    } else if (a == "--watchdog") {
      if (!value(&v)) return false;
      if (!ParseInt(v, 1, 86400, &n)) {
        *error = std::string("launcher: --watchdog takes seconds from 1 to 86400, not \"") + v + "\"";
        return false;
      }
      o.watchdogSeconds = double(n);
    } else {
      *error = "launcher: unknown option " + a + " (see --help)";
      return false;
    }
  }
  if (o.modulePath.empty()) o.modulePath = DefaultModulePath();
  *out = o;
  return true;
}

int LAUNCHER_Run(const LauncherOptions& options) {
  // Every phase that reads or writes outside the launcher is watched: a folder, disc or file
  // that blocks ends the launcher with the watchdog's report instead of hanging it.
  lwatch::Start();
  // Hash lines are whole lines, and the last one before a crash is not lost in the buffer: it
  // tells the frame to replay.
  if (options.frameHash) std::setvbuf(stdout, nullptr, _IOLBF, 0);
  plat::MapConsoleMemory();
  // Headless runs are deterministic: the clock moves only with the vertical blank.
  plat::KernelUseVirtualClock(!options.realTime);
  // A disc or host folder that is not there ends the launcher before anything is loaded: a run
  // without its disc would only play a level that cannot boot.
  lwatch::Enter("checking the disc and host folders", options.watchdogSeconds);
  std::string problem = FolderProblem("disc", options.discDir);
  if (problem.empty()) problem = FolderProblem("host", options.hostDir);
  const bool roots = problem.empty() && plat::IoSetRoots(options.discDir.c_str(), options.hostDir.c_str());
  lwatch::Leave();
  if (!roots) {
    if (problem.empty()) {
      problem = "disc folder \"" + options.discDir + "\" or host folder \"" + options.hostDir + "\" cannot be opened";
    }
    std::fprintf(stderr, "launcher: %s\n", problem.c_str());
    return LAUNCHER_BOOT_FAILED;
  }
  display::Options shown;
  if (!options.pngDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.pngDir, ec);
    if (!std::filesystem::is_directory(options.pngDir)) {
      std::fprintf(stderr, "launcher: cannot create the PNG folder %s\n", options.pngDir.c_str());
      return LAUNCHER_BAD_USAGE;
    }
    shown.pngFolder = options.pngDir.c_str();
    shown.pngEvery = options.pngEvery;
  }
  shown.window = options.window;
  shown.realTime = options.realTime;
  if (!display::Configure(shown) && options.window) {
    std::printf("launcher: no window could be opened (SDL2 or a display is missing); running headless\n");
  }
  audio::Options sound;
  sound.wavPath = options.wavFile.empty() ? nullptr : options.wavFile.c_str();
  sound.window = display::HasWindow();
  lwatch::Enter("opening the WAV file", options.watchdogSeconds);
  const bool soundReady = audio::Configure(sound);
  lwatch::Leave();
  if (!soundReady) {
    std::fprintf(stderr, "launcher: cannot write the WAV file %s\n", options.wavFile.c_str());
    return LAUNCHER_BAD_USAGE;
  }
  FILE* trace = nullptr;
  if (!options.traceFile.empty()) {
    lwatch::Enter("opening the trace file", options.watchdogSeconds);
    trace = std::fopen(options.traceFile.c_str(), "w");
    lwatch::Leave();
    if (trace == nullptr) {
      std::fprintf(stderr, "launcher: cannot write the trace file %s\n", options.traceFile.c_str());
      return LAUNCHER_BAD_USAGE;
    }
    ge::SetTrace(trace);
  }
  if (!options.geRecordFile.empty()) {
    std::string message;
    if (!ge::StartRecording(options.geRecordFile, options.geRecordFrames, &message)) {
      std::fprintf(stderr, "launcher: %s\n", message.c_str());
      return LAUNCHER_BAD_USAGE;
    }
  }
  if (!options.padScript.empty()) {
    std::string error;
    lwatch::Enter("reading the pad script", options.watchdogSeconds);
    const bool loaded = plat::CtrlLoadPadScript(options.padScript.c_str(), &error);
    lwatch::Leave();
    if (!loaded) {
      std::fprintf(stderr, "launcher: pad script %s: %s\n", options.padScript.c_str(), error.c_str());
      return LAUNCHER_BAD_USAGE;
    }
  }
  if (options.padRandom) plat::CtrlSetRandomPad(options.padSeed, options.padHold);
  FILE* cameraLog = nullptr;
  if (!options.cameraLog.empty()) {
    lwatch::Enter("opening the camera log", options.watchdogSeconds);
    cameraLog = std::fopen(options.cameraLog.c_str(), "w");
    lwatch::Leave();
    if (cameraLog == nullptr) {
      std::fprintf(stderr, "launcher: cannot write the camera log %s\n", options.cameraLog.c_str());
      return LAUNCHER_BAD_USAGE;
    }
  }
  ge::SetRasterPath(options.geReference ? ge::RasterPath::Reference : ge::RasterPath::Fast);
  ge::SetWorkers(options.geWorkers > 0 ? options.geWorkers : int(std::max(1u, std::thread::hardware_concurrency())));
  LauncherObjects objects = CreateObjects();
  LoadSkinList(options.discDir, objects.block);
  // The saved game is in the block before the first run; a damaged save is refused and kept on
  // disk (the next save replaces it), and the game starts from its defaults.
  const std::string saveDir = LSAVE_ResolveDir(options.saveDir);
  std::string saveMessage;
  if (saveDir.empty()) {
    std::printf("launcher: no folder for the saved game (set --save-dir or HOME)\n");
  } else {
    lwatch::Enter("loading the saved game", options.watchdogSeconds);
    const LSaveLoad loaded = LSAVE_Load(saveDir, objects.block, &saveMessage);
    lwatch::Leave();
    std::printf("launcher: %s\n", saveMessage.c_str());
    // The player learns in play that the saved game was refused.
    if (loaded == LSAVE_REFUSED)
      LSWORK_QueueMessage(objects.block, LSWORK_MESSAGE_ID, LSWORK_TEXT_DAMAGED, LSWORK_LABEL);
  }
  LSWORK_Start(objects.block, saveDir);
  LSTREAM_Start(objects.block);
  static SysHeap sysHeap;
  char why[256] = "";
  lwatch::Enter("reading the global archives from the disc", options.watchdogSeconds);
  int globals = WADHOST_LoadGlobalWads(objects.block, WadHostMemory{SysHeapAlloc, SysHeapRelease, &sysHeap}, why, sizeof why);
  lwatch::Leave();
  if (why[0] != '\0') std::printf("launcher: global archive left out: %s\n", why);
  if (globals > 0) std::printf("launcher: %d global archive(s) loaded\n", globals);
  std::string hudWhy;
  LAUNCHER_LoadHudTables(objects.block, WadHostMemory{SysHeapAlloc, SysHeapRelease, &sysHeap}, &hudWhy);
  if (!hudWhy.empty()) std::printf("launcher: HUD tables: %s\n", hudWhy.c_str());
  int status = LAUNCHER_OK;
  for (int run = 1; run <= options.runs; ++run) {
    RunOutcome r = PlayOneRun(options, objects, run, cameraLog);
    if (r.stuck) {
      // A stuck module cannot be unloaded safely; end the process.
      std::fflush(stdout);
      _exit(LAUNCHER_STUCK);
    }
    const auto* state = reinterpret_cast<const GameStateBlock*>(objects.block->gameState);
    std::printf("launcher: run %d ended: %lld frames, %u value packets, result %d, play time %u frames\n", run,
                static_cast<long long>(r.frames), r.valuePackets, int(r.result), unsigned(state->framesPlayed));
    PrintRunRecord(run, r);
    if (r.exitValue == LAUNCH_EXIT_BOOT_FAILED) {
      std::printf("launcher: run %d: the module could not boot its level\n", run);
      status = LAUNCHER_BOOT_FAILED;
      break;
    }
    if (r.result <= 0) {
      std::printf("launcher: no next level; done\n");
      break;
    }
    std::printf("launcher: next level %d\n", int(r.result));
  }
  LSTREAM_Stop();
  LSWORK_Stop();
  if (options.saveAtExit && !saveDir.empty()) {
    lwatch::Enter("saving the game", options.watchdogSeconds);
    const bool saved = LSAVE_Store(saveDir, objects.block, &saveMessage);
    lwatch::Leave();
    if (saved) {
      std::printf("launcher: game saved to %s\n", LSAVE_FilePath(saveDir).c_str());
    } else {
      std::printf("launcher: the game could not be saved: %s\n", saveMessage.c_str());
    }
  }
  if (trace != nullptr) {
    ge::SetTrace(nullptr);
    std::fclose(trace);
  }
  ge::StopRecording();
  audio::Shutdown();
  if (cameraLog != nullptr) std::fclose(cameraLog);
  display::Shutdown();
  std::fflush(stdout);
  return status;
}
