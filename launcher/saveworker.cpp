#include "launcher/saveworker.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "CORE/launch.h"
#include "HUD/saverequest.h"
#include "launcher/save.h"
#include "launcher/held_mutex.h"
#include "platform/kernel/kernel.h"

namespace {

// What the worker is doing, kept by the vblank step.
enum class Job { None, Save, Load };

struct Worker {
  LauncherBlock* block = nullptr;
  std::string dir;
  bool quiet = false;
  // The vblank step's state.
  Job job = Job::None;
  uint32_t framesLeft = 0;
  int32_t code = 0, number = 0;
  // The thread's work, handed over under `lock`.
  std::mutex lock;
  std::condition_variable wake, done;
  bool work = false, finished = false, stop = false, ok = false;
  std::string message;
  std::thread thread;
  uint64_t lastTick = 0;  // real-time microseconds of the last vblank step
};
Worker w;
// The game state as it was when the save was taken (or as the load read it).
alignas(16) LauncherBlock g_image;
uint8_t g_icon[SAVE_ICON_BYTES];
char g_texts[5][SAVE_TEXT_BYTES];

SaveWorkerRecord* Record() { return reinterpret_cast<SaveWorkerRecord*>(w.block->saveWorker); }

using Held = LauncherHeld;

uint64_t NowUs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void ForceFinish();

void Say(const char* format, int32_t a, int32_t b, int32_t c) {
  if (w.quiet) return;
  std::printf(format, int(a), int(b), unsigned(c));
  std::fflush(stdout);
}

// The worker thread: one save or load at a time, and the answer to the frame-end exchange.
void Thread() {
  std::unique_lock<std::mutex> hold(w.lock);
  for (;;) {
    w.wake.wait_for(hold, std::chrono::milliseconds(2), [] { return w.work || w.stop; });
    if (w.stop) return;
    // The game waits at its frame end for this answer while a save is outstanding.
    if (volatile LauncherBlock* b = w.block; b->saveExchangeWord == 1) {
      Held held(b->saveExchangeMutex);
      b->saveExchangeWord = 0;
    }
    // A game that waits for the worker without showing frames (a movie blocking saves while a
    // save runs) gets its answer from here once the work is done and no vblank came for a while.
    if (w.finished && w.job != Job::None && NowUs() - w.lastTick > 500000) {
      hold.unlock();
      ForceFinish();
      hold.lock();
      continue;
    }
    if (!w.work) continue;
    const Job job = w.job;
    hold.unlock();
    std::string message;
    bool ok = false;
    if (job == Job::Save) {
      ok = !w.dir.empty() && LSAVE_Store(w.dir, &g_image, &message);
      if (w.dir.empty()) message = "no folder for the saved game";
    } else {
      ok = !w.dir.empty() && LSAVE_Load(w.dir, &g_image, &message) == LSAVE_LOADED;
    }
    hold.lock();
    w.ok = ok;
    w.message = message;
    w.work = false;
    w.finished = true;
    w.done.notify_all();
  }
}

void Push(SaveWorkerRecord* r, int32_t operation, int32_t status) {
  if (r->depth < 8) ++r->depth;
  r->stack[r->depth - 1] = SaveWorkerEntry{operation, 0, status, 0};
}
void Pop(SaveWorkerRecord* r) {
  if (r->depth > 1) --r->depth;
}

void Take(SaveWorkerRecord* r) {
  w.code = r->code;
  w.number = r->number;
  r->lastCode = w.code;
  r->lastNumber = w.number;
  switch (w.code) {
    case SAVE_CODE_SAVE:
    case SAVE_CODE_3: {
      std::memcpy(&g_image, w.block, sizeof g_image);
      Push(r, w.code, SAVE_WORKER_SAVING);
      w.job = Job::Save;
      w.framesLeft = LSWORK_SAVE_FRAMES - 1;  // the frame that takes it shows "saving" too
      break;
    }
    case SAVE_CODE_LOAD:
      std::memcpy(&g_image, w.block, sizeof g_image);
      Push(r, w.code, 2);
      w.job = Job::Load;
      w.framesLeft = LSWORK_LOAD_FRAMES - 1;
      break;
    default:  // 8 and 10 are answered at once; an unknown code is answered with an error
      r->result = (w.code == SAVE_CODE_8 || w.code == SAVE_CODE_ICON) ? 0 : -1;
      Say("save worker: request %d code %d answered, result 0x%08x\n", w.number, w.code, r->result);
      return;
  }
  Say("save worker: request %d code %d taken, status %u\n", w.number, w.code, uint32_t(SAVE_WORKER_SAVING));
  std::lock_guard<std::mutex> hold(w.lock);
  w.work = true;
  w.finished = false;
  w.wake.notify_all();
}

void Finish(SaveWorkerRecord* r) {
  {
    std::unique_lock<std::mutex> hold(w.lock);
    w.done.wait(hold, [] { return w.finished; });
  }
  if (w.job == Job::Save) {
    r->result = w.ok ? 0 : SAVE_ERROR_NO_SPACE;
    r->detail = w.ok ? 0 : 1;
    if (!w.ok) {
      if (!w.quiet) std::printf("save worker: the game could not be saved: %s\n", w.message.c_str());
      LSWORK_QueueMessage(w.block, LSWORK_MESSAGE_ID, LSWORK_TEXT_SAVE_FAILED, LSWORK_LABEL);
    }
  } else {
    r->result = w.ok ? 0 : SAVE_ERROR_NO_SPACE;
    r->detail = w.ok ? 0 : 2;
    if (w.ok) {
      std::memcpy(w.block->gameState, g_image.gameState, sizeof g_image.gameState);
      std::memcpy(w.block->auxState, g_image.auxState, sizeof g_image.auxState);
    } else if (!w.quiet) {
      std::printf("save worker: the saved game could not be loaded: %s\n", w.message.c_str());
    }
  }
  Pop(r);
  w.job = Job::None;
  Say("save worker: request %d code %d done, result 0x%08x\n", w.number, w.code, r->result);
}

void ForceFinish() {
  if (!w.block) return;
  SaveWorkerRecord* r = Record();
  Held held(r->mutex);
  if (w.job != Job::None) {
    w.framesLeft = 0;
    Finish(r);
  }
}

void Listener() { LSWORK_Tick(); }

}  // namespace

bool LSWORK_QueueMessage(LauncherBlock* block, int32_t id, int32_t textId, int32_t labelId) {
  Held held(block->messageMutex);
  bool queued = false;
  if (block->messageCount < 8) {
    const uint32_t tail = block->messageCounters[0] % 8;
    int32_t entry[3] = {id, textId, labelId};
    std::memcpy(block->messageQueue + tail * 12, entry, sizeof entry);
    block->messageCounters[0] = (tail + 1) % 8;
    ++block->messageCount;
    queued = true;
  }
  return queued;
}

void LSWORK_SetQuiet(bool quiet) { w.quiet = quiet; }

void LSWORK_Start(LauncherBlock* block, const std::string& saveDir) {
  LSWORK_Stop();
  w.block = block;
  w.dir = saveDir;
  w.job = Job::None;
  w.stop = w.work = w.finished = false;
  SaveWorkerRecord* r = Record();
  std::memset(r, 0, sizeof *r);
  r->mutex = uint32_t(sceKernelCreateMutex("launcher save worker", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  r->depth = 1;
  r->stack[0] = SaveWorkerEntry{0, 0, SAVE_WORKER_IDLE, 0};
  r->status = SAVE_STATUS_READY;
  r->slot = 0;
  r->iconBuffer = g_icon;
  for (int i = 0; i < 5; ++i) r->texts[i] = g_texts[i];
  block->saveNotice = 1;
  w.thread = std::thread(Thread);
  // A launcher that ends through exit() (a module that cannot be loaded) stops the thread first.
  static bool atExit = false;
  if (!atExit) atExit = std::atexit(LSWORK_Stop) == 0;
  plat::KernelAddVblankListener(Listener);
}

void LSWORK_Stop() {
  if (!w.thread.joinable()) return;
  plat::KernelRemoveVblankListener(Listener);
  {
    std::unique_lock<std::mutex> hold(w.lock);
    w.done.wait(hold, [] { return !w.work; });
    w.stop = true;
    w.wake.notify_all();
  }
  w.thread.join();
}

void LSWORK_Tick() {
  if (!w.block) return;
  SaveWorkerRecord* r = Record();
  Held held(r->mutex);
  w.lastTick = NowUs();
  volatile SaveWorkerRecord* vr = r;
  if (w.job == Job::None) {
    if (vr->number != vr->lastNumber) Take(r);
  } else if (w.framesLeft > 0 && --w.framesLeft == 0) {
    Finish(r);
  }
}
