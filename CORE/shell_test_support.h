// Test support for the game shell: a launcher block in system memory, a fresh start of the
// shell's modules, and a recording of the calls that reach the empty functions of the
// subsystems not built yet (with the answers a test wants them to give).
#pragma once
#include "CORE/cheat.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/missions.h"
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/frame_timing.h"
#include "CORE/game_main.h"
#include "CORE/game_state.h"
#include "CORE/launch.h"
#include "CORE/draw_groups.h"
#include "CORE/level.h"
#include "CORE/level_backup.h"
#include "tests/call_recorder.h"
#include "CORE/Player/player.h"
#include "CORE/defer.h"
#include "HUD/hud.h"
#include "HUD/save_test_support.h"
#include "HUD/quickselect.h"
#include "HUD/screen.h"
#include "HUD/texturestreamer.h"
#include "platform/kernel/kernel.h"
#include "platform/memmap/memmap.h"

namespace shelltest {

using Calls = std::vector<std::string>;

struct Recording {
  std::vector<std::string> calls;        // "NAME", "NAME(a)" or "NAME(a,b)"
  std::map<std::string, int32_t> answers;  // by NAME; 0 when absent
  std::function<void(const std::string& name)> onCall;
};

inline Recording*& CurrentRecording() {
  static Recording* recording = nullptr;
  return recording;
}

inline int32_t Record(const char* name, int32_t argCount, int32_t a, int32_t b) {
  Recording* r = CurrentRecording();
  std::string call = name;
  if (argCount >= 1) call += "(" + std::to_string(a) + (argCount == 2 ? "," + std::to_string(b) : "") + ")";
  r->calls.push_back(call);
  if (r->onCall) r->onCall(name);
  auto it = r->answers.find(name);
  return it == r->answers.end() ? 0 : it->second;
}

// A call with the frame step as its float argument.
inline std::string WithStep(const char* name) {
  return std::string(name) + "(" + std::to_string(CALL_FloatBits(GAME_FRAME_STEP)) + ")";
}

// The calls of `calls` whose NAME is in `names`, in order.
inline std::vector<std::string> Only(const std::vector<std::string>& calls, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    std::string name = c.substr(0, c.find('('));
    for (const std::string& n : names)
      if (n == name) out.push_back(c);
  }
  return out;
}

inline int Count(const std::vector<std::string>& calls, const std::string& call) {
  int n = 0;
  for (const std::string& c : calls) n += (c == call || c.substr(0, c.find('(')) == call);
  return n;
}

// The calls that the HUD's update and draw make into the HUD parts that are still empty
// functions, in play with no button pressed and the HUD not hidden.
inline Calls HudUpdateCalls() {
  return {};
}
inline Calls HudDrawCalls() { return {}; }
// Markers of the two halves of a frame: the hero's frame start sets the shots' range factor to 1 (so
// a frame that runs it overwrites the mark), and the HUD draw runs its early draw list, where
// "hud draw" is recorded.
inline void MarkHeroFrame() { heroObject.weapon.rangeFactor = -1.0f; }
inline bool HeroFrameRan() { return heroObject.weapon.rangeFactor == 1.0f; }
inline void MarkHudDraw() {
  DEFER_Add(&HUD_EarlyDrawCalls, [](uint32_t) { CALL_Record("hud draw"); }, 0);
}
inline Calls Joined(std::initializer_list<Calls> parts) {
  Calls out;
  for (const Calls& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Every test starts from a freshly loaded module with a launcher block whose run is going on.
class ShellTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kBlockAddress = plat::kSysMemBase + 0x200000;

  void SetUp() override {
    block_ = static_cast<LauncherBlock*>(plat::Ptr(kBlockAddress));
    std::memset(block_, 0, sizeof(LauncherBlock));
    block_->mode = 2;
    block_->result = -1;
    LAUNCH_Reset();
    LAUNCH_SetBlock(block_);
    // The game state lives in the launcher block, as the start-up attaches it.
    GS_Attach(reinterpret_cast<GameStateBlock*>(block_->gameState), 0);
    MISSION_Reset();
    CHEAT_Reset();
    GAME_MainModuleReset();
    GAME_StateModuleReset();
    TIMER_ModuleReset();
    LEVEL_DrawGroupsModuleReset();
    LEVEL_BackupModuleReset();
    LEVEL_ModuleReset();
    // An idle save worker with a slot, as the launcher sets it up; the boot hands it to the game.
    auto* worker = reinterpret_cast<SaveWorkerRecord*>(block_->saveWorker);
    MakeIdleWorker(worker);
    SAVE_ModuleReset();
    SAVE_SetWorkerRecord(worker);
    // The streamer's request block with no read running, as the boot hands it over.
    block_->streamerMutex = uint32_t(sceKernelCreateMutex("streamer", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
    BACKG_TEXTSTREAMER_SetRequestBlock(block_->streamer);
    SCREEN_ModuleReset();
    QUICKSELECT_ModuleReset();
    CurrentRecording() = &recording_;
    CALL_Recorder = Record;
  }
  void TearDown() override {
    CALL_Recorder = nullptr;
    CurrentRecording() = nullptr;
    SAVE_ModuleReset();
    sceKernelDeleteMutex(int32_t(Worker()->mutex));
    BACKG_TEXTSTREAMER_SetRequestBlock(nullptr);
    sceKernelDeleteMutex(int32_t(block_->streamerMutex));
    LAUNCH_Reset();
  }

  SaveWorkerRecord* Worker() const { return reinterpret_cast<SaveWorkerRecord*>(block_->saveWorker); }
  // The save requests written since the last call (each answered at once, as an idle worker
  // would take it), with the code of the last one in *code.
  int32_t TakeSaveRequests(int32_t* code = nullptr) {
    SaveWorkerRecord* w = Worker();
    const int32_t n = w->number - w->lastNumber;
    if (code) *code = w->code;
    w->lastNumber = w->number;
    w->lastCode = w->code;
    return n;
  }

  // The launcher's locks that a boot takes (power lock, callback tables), for tests that boot.
  void CreateLauncherLocks() {
    block_->powerLockMutex = uint32_t(sceKernelCreateMutex("power lock", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
    block_->callbackMutex1 = uint32_t(sceKernelCreateMutex("callbacks 1", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
    block_->callbackMutex2 = uint32_t(sceKernelCreateMutex("callbacks 2", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  }
  void DeleteLauncherLocks() {
    sceKernelDeleteMutex(int32_t(block_->powerLockMutex));
    sceKernelDeleteMutex(int32_t(block_->callbackMutex1));
    sceKernelDeleteMutex(int32_t(block_->callbackMutex2));
  }

  int32_t State() const {
    GameStateMachine m;
    GAME_GetStateRecord(&m);
    return m.current;
  }
  int32_t Requested() const {
    GameStateMachine m;
    GAME_GetStateRecord(&m);
    return m.requested;
  }
  // Makes `state` current through a request and its application, then forgets the calls.
  void Enter(int32_t state, int32_t argument = 0) {
    GAME_SetState(state, argument);
    GAME_ApplyStateChange();
    ASSERT_EQ(State(), state);
    recording_.calls.clear();
  }
  // One frame of the main loop.
  int32_t Frame() {
    ++GAME_FrameCounter;
    return GAME_Frame();
  }

  LauncherBlock* block_ = nullptr;
  Recording recording_;
};

}  // namespace shelltest
