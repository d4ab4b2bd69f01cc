// The game module's entry: the loader calls module_start with the argument block that the
// launcher gave it. As the console's runtime does for a module, it starts the game's main thread
// with that block; the thread splits it into the argument list of GAME_Main.
#include <cstdint>
#include <cstdio>

#include "CORE/game_main.h"
#include "SHARED/error.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr int32_t kMainThreadPriority = 44;
constexpr int32_t kMainThreadStack = 128 * 1024;

// Every report goes to the launcher's console, which is this process's.
int PrintReport(int severity, const char* text) {
  ++GAME_HostRunRecord.reports[severity == ERR_WARNING || severity == ERR_FATAL ? severity : 0];
  std::fprintf(stderr, "dpx1: %s: %s\n", severity == ERR_FATAL ? "fatal" : "warning", text);
  return 1;
}

int MainThread(uint32_t argSize, void* argBlock) {
  static char storage[1024];
  static char* argv[GAME_MAX_ARGS + 1];
  int argc = GAME_SplitArguments(argBlock, argSize, storage, sizeof storage, argv);
  return GAME_Main(argc, argv);
}

}  // namespace

extern "C" int module_start(uint32_t argSize, void* argBlock) {
  ERR_SetReportSink(PrintReport);
  int32_t thread = sceKernelCreateThread("dpx level main", MainThread, kMainThreadPriority, kMainThreadStack,
                                         KERNEL_THREAD_ATTR_VFPU, nullptr);
  int32_t started = thread < 0 ? thread : sceKernelStartThread(thread, argSize, argBlock);
  if (started < 0) {
    std::fprintf(stderr, "dpx1: cannot start the main thread \"dpx level main\" (0x%08X)\n", unsigned(started));
    return 1;
  }
  return 0;
}
