#include "launcher/launcher.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CORE/game_main.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "platform/ctrl/ctrl.h"
#include "platform/display/display.h"
#include "platform/ge/ge.h"
#include "platform/io/io.h"
#include "platform/kernel/kernel.h"
#include "launcher/hudtables.h"
#include "launcher/save.h"
#include "platform/memmap/memmap.h"
#include "tools/wadhost/wadhost.h"

namespace {

typedef int (*ModuleStart)(uint32_t argSize, void* argBlock);

// The launcher's own allocations live in system memory, below the game's user memory: the block,
// then the global archives it keeps for every run.
constexpr uint32_t kBlockAddress = plat::kSysMemBase + 0x10000u;
constexpr uint32_t kSysHeapStart = plat::kSysMemBase + 0x100000u;
static_assert(kBlockAddress + sizeof(LauncherBlock) < kSysHeapStart);

// A bump allocator over the rest of system memory; only the most recent block can be given back.
struct SysHeap {
  uint32_t cursor = kSysHeapStart;
  uint32_t last = 0;
};

void* SysHeapAlloc(uint32_t size, uint32_t alignment, void* user) {
  auto* h = static_cast<SysHeap*>(user);
  if (alignment == 0) alignment = 16;
  uint64_t start = (uint64_t(h->cursor) + alignment - 1) & ~uint64_t(alignment - 1);
  if (start + size > plat::kUserMemBase) return nullptr;
  h->last = uint32_t(start);
  h->cursor = uint32_t(start + size);
  return plat::Ptr(uint32_t(start));
}

void SysHeapRelease(void* block, void* user) {
  auto* h = static_cast<SysHeap*>(user);
  if (block != nullptr && plat::Addr(block) == h->last) h->cursor = h->last;
}

const char kUsage[] =
    "usage: launcher [options]\n"
    "Starts the game module once per level, as the console's launcher does.\n"
    "  --disc DIR         folder that \"disc0:\" maps to (the game disc)\n"
    "  --host DIR         folder that \"host0:\" maps to (off unless given)\n"
    "  --module FILE      the game module (default: dpx1.so beside the launcher)\n"
    "  --frames N         leave the level after N frames of play\n"
    "  --runs N           play at most N levels in a row (default 1)\n"
    "  --pad-script FILE  drive the pad from a script (default: a neutral pad)\n"
    "  --save-dir DIR     folder of the saved game (default: the user's data folder)\n"
    "  --png-dir DIR      write shown frames as PNG files into DIR\n"
    "  --png-every N      with --png-dir: every N-th shown frame (default 30)\n"
    "  --window           show the game in a window (SDL2 and a display needed); real time\n"
    "  --trace FILE       write every display-list command the graphics engine runs to FILE\n"
    "  --save-at-exit     save the game state when the launcher ends\n"
    "  --real-time        pace frames in real time (default: a virtual clock, as fast as it goes)\n"
    "  --watchdog SEC     end a run that makes no progress for SEC seconds (default 30)\n"
    "  --help             show this text\n";

bool ParseInt(const char* s, int64_t lo, int64_t hi, int64_t* out) {
  char* end = nullptr;
  long long v = std::strtoll(s, &end, 10);
  if (end == s || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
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
  o.toGame = sceKernelCreateMbx("launcher to game", 0, nullptr);
  o.fromGame = sceKernelCreateMbx("game to launcher", 0, nullptr);
  return o;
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
  GAME_HostRun run = {};          // what the module recorded
};

RunOutcome PlayOneRun(const LauncherOptions& options, LauncherObjects& o, int runIndex) {
  RunOutcome out;
  LauncherBlock* b = o.block;
  b->mode = 2;
  b->result = -1;
  b->handshake = 0;
  b->runFlag = 1;
  b->threadId = 0;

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

  std::printf("launcher: run %d: starting %s\n", runIndex, options.modulePath.c_str());
  std::vector<char> args = BuildArguments(options.modulePath, o);
  const double started = Seconds();
  start(uint32_t(args.size()), args.data());

  volatile LauncherBlock* vb = b;
  bool handshakeAnswered = false, handshakeConfirmed = false, leaveAsked = false;
  double lastProgress = Seconds();
  uint32_t lastFrame = 0;
  while (!out.exited) {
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
  dlclose(module);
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
  std::printf("launcher: run %d: reports: %u warnings, %u fatal, %u other\n", runIndex, unsigned(run.reports[1]),
              unsigned(run.reports[2]), unsigned(run.reports[0]));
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
    } else if (a == "--window") {
      o.window = true;
      o.realTime = true;
    } else if (a == "--trace") {
      if (!value(&v)) return false;
      o.traceFile = v;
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
  plat::MapConsoleMemory();
  // Headless runs are deterministic: the clock moves only with the vertical blank.
  plat::KernelUseVirtualClock(!options.realTime);
  // A disc folder that does not exist leaves the drive empty: the module then reports its missing
  // files and the run ends as a failed boot.
  if (!plat::IoSetRoots(options.discDir.c_str(), options.hostDir.c_str())) {
    std::printf("launcher: disc folder \"%s\" or host folder \"%s\" not found\n", options.discDir.c_str(),
                options.hostDir.c_str());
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
  if (!display::Configure(shown) && options.window) {
    std::printf("launcher: no window could be opened (SDL2 or a display is missing); running headless\n");
  }
  FILE* trace = nullptr;
  if (!options.traceFile.empty()) {
    trace = std::fopen(options.traceFile.c_str(), "w");
    if (trace == nullptr) {
      std::fprintf(stderr, "launcher: cannot write the trace file %s\n", options.traceFile.c_str());
      return LAUNCHER_BAD_USAGE;
    }
    ge::SetTrace(trace);
  }
  if (!options.padScript.empty()) {
    std::string error;
    if (!plat::CtrlLoadPadScript(options.padScript.c_str(), &error)) {
      std::fprintf(stderr, "launcher: pad script %s: %s\n", options.padScript.c_str(), error.c_str());
      return LAUNCHER_BAD_USAGE;
    }
  }
  LauncherObjects objects = CreateObjects();
  // The saved game is in the block before the first run; a damaged save is refused and kept on
  // disk (the next save replaces it), and the game starts from its defaults.
  const std::string saveDir = LSAVE_ResolveDir(options.saveDir);
  std::string saveMessage;
  if (saveDir.empty()) {
    std::printf("launcher: no folder for the saved game (set --save-dir or HOME)\n");
  } else {
    LSAVE_Load(saveDir, objects.block, &saveMessage);
    std::printf("launcher: %s\n", saveMessage.c_str());
  }
  static SysHeap sysHeap;
  char why[256] = "";
  int globals = WADHOST_LoadGlobalWads(objects.block, WadHostMemory{SysHeapAlloc, SysHeapRelease, &sysHeap}, why, sizeof why);
  if (why[0] != '\0') std::printf("launcher: global archive left out: %s\n", why);
  if (globals > 0) std::printf("launcher: %d global archive(s) loaded\n", globals);
  std::string hudWhy;
  LAUNCHER_LoadHudTables(objects.block, WadHostMemory{SysHeapAlloc, SysHeapRelease, &sysHeap}, &hudWhy);
  if (!hudWhy.empty()) std::printf("launcher: HUD tables: %s\n", hudWhy.c_str());
  int status = LAUNCHER_OK;
  for (int run = 1; run <= options.runs; ++run) {
    RunOutcome r = PlayOneRun(options, objects, run);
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
  if (options.saveAtExit && !saveDir.empty()) {
    if (LSAVE_Store(saveDir, objects.block, &saveMessage)) {
      std::printf("launcher: game saved to %s\n", LSAVE_FilePath(saveDir).c_str());
    } else {
      std::printf("launcher: the game could not be saved: %s\n", saveMessage.c_str());
    }
  }
  if (trace != nullptr) {
    ge::SetTrace(nullptr);
    std::fclose(trace);
  }
  display::Shutdown();
  std::fflush(stdout);
  return status;
}
