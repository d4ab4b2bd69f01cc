// The demo level's boot (from the start of the level archive's read to the end of the first frame
// of play) and one frame of play, each as a ratio to the console's frame budget of 33.3 ms
// ("budget_ratio": 1 is one whole frame). The module runs in this process on its own main
// thread, headless on the virtual clock, with this program answering the launcher's handshake.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "CORE/DynaGrid.h"
#include "CORE/draw_groups.h"
#include "CORE/frame_timing.h"
#include "CORE/game_main.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "CORE/level.h"
#include "CORE/level_backup.h"
#include "CORE/level_boot.h"
#include "EFFECTS/particles.h"
#include "ENGINE/par.h"
#include "ENGINE/model.h"
#include "ENGINE/moby.h"
#include "ENGINE/tie.h"
#include "HUD/hud.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/IO/qemio.h"
#include "SHARED/WAD/loader.h"
#include "launcher/saveworker.h"
#include "platform/io/io.h"
#include "platform/kernel/kernel.h"
#include "platform/memmap/memmap.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

constexpr double kFrameBudget = 1.0 / 30.0;
constexpr int kPlayFrames = 60;
constexpr uint32_t kBlockAddress = plat::kSysMemBase + 0x200000;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/bench/"));
}

// The demo disc, written once into a temporary folder.
const std::string& DemoDisc() {
  static const std::string disc = [] {
    lvlw::LevelBuild level;
    std::string error, wad;
    char tmpl[] = "/tmp/dpx_bench_disc_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    if (!lvlw::BuildLevelFile(SourceDir() + "/tools/levels/demo/level.json", &level, &error) ||
        !lvlw::WriteLevelDisc(level, dir, &wad, &error)) {
      return std::string();
    }
    return dir;
  }();
  return disc;
}

struct Run {
  double bootSeconds = 0;
  double playSeconds = 0;  // kPlayFrames frames of play
  int32_t booted = 0;
  std::atomic<bool> done{false};
};

int32_t CurrentState() {
  GameStateMachine m;
  GAME_GetStateRecord(&m);
  return m.current;
}

// The main function's steps, with the boot and the frames timed.
int GameThread(uint32_t, void* argBlock) {
  Run* run = *static_cast<Run**>(argBlock);
  qemIoCreateLocks();
  GAME_Startup();
  LAUNCH_PowerLock();
  const Clock::time_point start = Clock::now();
  run->booted = GAME_BootLevel();
  LAUNCH_PowerUnlock();
  // States 0 and 1 draw nothing: the boot ends with the first frame of play.
  while (run->booted && CurrentState() != GAME_STATE_PLAY) {
    ++GAME_FrameCounter;
    GAME_Frame();
  }
  ++GAME_FrameCounter;
  GAME_Frame();
  run->bootSeconds = Since(start);
  const Clock::time_point play = Clock::now();
  for (int i = 0; i < kPlayFrames; ++i) {
    ++GAME_FrameCounter;
    GAME_Frame();
  }
  run->playSeconds = Since(play);
  GAME_Shutdown();
  run->done = true;
  return 0;
}

// One run of the module on a fresh start of its modules, as each launch of the module has.
bool RunOnce(Run* run) {
  GAME_MainModuleReset();
  GAME_StateModuleReset();
  TIMER_ModuleReset();
  LEVEL_ModuleReset();
  LEVEL_BackupModuleReset();
  LEVEL_DrawGroupsModuleReset();
  // The HUD keeps its window file's buffer, which the next run's memory no longer holds.
  HUD_FrameModuleReset();
  // The particle memory is taken once a run, from a pool the next run gives out again; the
  // effect types built on its classes go with it.
  PAR_Shutdown();
  FX_ModuleReset();
  LOADER_Reset();
  BOG_Reset();
  MODEL_Reset();
  COL_Reset();
  MOBY_SetLevel(nullptr);
  TIE_SetLevel(nullptr);
  DynaGrid = DynaGridState{};
  auto* block = static_cast<LauncherBlock*>(plat::Ptr(kBlockAddress));
  block->result = -1;
  block->handshake = 0;
  LAUNCH_Reset();
  LAUNCH_SetBlock(block);
  int32_t thread = sceKernelCreateThread("dpx level main", GameThread, 44, 128 * 1024, KERNEL_THREAD_ATTR_VFPU, nullptr);
  if (thread < 0 || sceKernelStartThread(thread, sizeof run, &run) != 0) return false;
  volatile LauncherBlock* vb = block;
  while (!run->done) {
    if (vb->handshake == 2) vb->handshake = 3;
    sceKernelDelayThread(50);
  }
  return plat::KernelWaitThreadFinished(thread, 5000000) == 0 && run->booted;
}

void SetUpLauncher() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  plat::KernelUseVirtualClock(true);
  plat::IoSetRoots(DemoDisc().c_str(), nullptr);
  auto* block = static_cast<LauncherBlock*>(plat::Ptr(kBlockAddress));
  std::memset(block, 0, sizeof(LauncherBlock));
  block->mode = 2;
  block->powerLockMutex = uint32_t(sceKernelCreateMutex("power lock", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  block->callbackMutex1 = uint32_t(sceKernelCreateMutex("callbacks 1", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  block->callbackMutex2 = uint32_t(sceKernelCreateMutex("callbacks 2", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  // The boot loads the save icon through the launcher's save worker, and waits for it (seconds)
  // when no worker answers. No save folder: the runs save nothing.
  LSWORK_SetQuiet(true);
  LSWORK_Start(block, "");
}

// Runs the module once per iteration and times what `measure` takes of the run.
void TimeDemoRuns(benchmark::State& state, double (*measure)(const Run&)) {
  SetUpLauncher();
  if (DemoDisc().empty()) return state.SkipWithError("the demo disc could not be built");
  double total = 0;
  for (auto _ : state) {
    Run run;
    if (!RunOnce(&run)) return state.SkipWithError("the demo level did not boot");
    const double seconds = measure(run);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.counters["budget_ratio"] = total / double(state.iterations()) / kFrameBudget;
}

void BM_DemoLevelBoot(benchmark::State& state) {
  TimeDemoRuns(state, [](const Run& run) { return run.bootSeconds; });
}
BENCHMARK(BM_DemoLevelBoot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DemoLevelFrameOfPlay(benchmark::State& state) {
  TimeDemoRuns(state, [](const Run& run) { return run.playSeconds / kPlayFrames; });
}
BENCHMARK(BM_DemoLevelFrameOfPlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
