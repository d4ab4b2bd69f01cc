// test-labels: movie
// The movie player over movies made by the project's writer, headless, with the launcher's part
// played by the fixture (an active byte, allocation hooks over one arena taken back on the save
// hook, the signal hook): requests and refusals, playing to the end, skips and their delays, the
// display after a movie, seen flags, the ready callback, an interrupted movie, a busy save worker,
// and files that cannot be played.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "tests/call_recorder.h"
#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/controller.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/video.h"
#include "HUD/saverequest.h"
#include "HUD/fade.h"
#include "SHARED/error_capture.h"
#include "platform/ctrl/ctrl.h"
#include "platform/display/display.h"
#include "platform/io/io.h"
#include "platform/kernel/kernel.h"
#include "platform/mpeg/mpeg.h"
#include "tools/avwriter/avwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The launcher's volatile memory: one arena, bump-allocated, taken back as a whole.
struct Arena {
  std::mutex mutex;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(4u << 20);
  size_t used = 0, peak = 0;
  int takenBack = 0;
} g_arena;

int AllocAligned(void** out, uint32_t alignment, uint32_t size, const char*, int32_t) {
  std::lock_guard<std::mutex> lock(g_arena.mutex);
  uintptr_t base = reinterpret_cast<uintptr_t>(g_arena.bytes.data());
  uintptr_t start = (base + g_arena.used + alignment - 1) / alignment * alignment;
  *out = nullptr;
  if (start + size > base + g_arena.bytes.size()) return 0;
  g_arena.used = start + size - base;
  if (g_arena.used > g_arena.peak) g_arena.peak = g_arena.used;
  *out = reinterpret_cast<void*>(start);
  return int(size);
}
int NoMemory(void** out, uint32_t, uint32_t, const char*, int32_t) {
  *out = nullptr;
  return 0;
}
int SaveHook() {
  std::lock_guard<std::mutex> lock(g_arena.mutex);
  g_arena.used = 0;
  ++g_arena.takenBack;
  return 0;
}
std::vector<std::pair<int, int>> g_signals;
// The claim of the volatile memory (saving blocked) also starts the arena afresh.
int Signal(uint8_t kind, int32_t value) {
  g_signals.emplace_back(kind, value);
  if (kind == 0 && value == 50) SaveHook();
  return 0;
}

// What the stand-ins were asked, and the answers they give.
struct Recording {
  std::vector<std::string> calls;
  std::vector<int32_t> playTimes;  // of the frames that ask for their subtitle
  int32_t subtitleLevel = -99;
  std::function<void(int32_t)> onPlayTime;
} g_rec;

int32_t Record(const char* name, int32_t, int32_t, int32_t) {
  g_rec.calls.push_back(name);
  return 0;
}
// The frames that ask for their subtitle.
void WatchPlayTime(int32_t level, int32_t playTime) {
  g_rec.subtitleLevel = level;
  g_rec.playTimes.push_back(playTime);
  if (g_rec.onPlayTime) g_rec.onPlayTime(playTime);
}

std::atomic<uint32_t> g_padButtons{0};
bool PadSource(uint32_t* buttons, uint8_t* lx, uint8_t* ly) {
  *buttons = g_padButtons;
  *lx = *ly = 128;
  return true;
}

int g_done = 0, g_ready = 0;
void* g_doneData = nullptr;
void Done(void* data) {
  ++g_done;
  g_doneData = data;
}
void Ready(void*) { ++g_ready; }

bool DisplayOn() {
  void* top = nullptr;
  int width = 0, format = 0;
  sceDisplayGetFrameBuf(&top, &width, &format, 0);
  return top != nullptr;
}

class Player : public testing::Test {
 protected:
  void SetUp() override {
    disc_ = std::filesystem::temp_directory_path() / ("player_disc_" + std::to_string(getpid()));
    std::filesystem::create_directories(disc_ / "PSP_GAME/USRDIR/CLIPS");
    ASSERT_TRUE(plat::IoSetRoots(disc_.c_str(), nullptr));
    plat::KernelUseVirtualClock(true);
    block_ = std::make_unique<LauncherBlock>();
    block_->runFlag = 1;
    block_->allocAlignedHook = AllocAligned;
    block_->saveHook = SaveHook;
    block_->signalHook = Signal;
    LAUNCH_SetBlock(block_.get());
    gs_ = std::make_unique<GameStateBlock>();
    GS_Attach(gs_.get(), 1);
    gs_->currentLevel = 6;
    PSP_InitGraphics(0x20000);
    PSP_SyncAndSendLast();
    ASSERT_EQ(SND_InitWithoutThread(), 0);
    plat::CtrlReset();
    plat::CtrlSetLiveSource(PadSource);
    CONTROLLER_Init();
    g_padButtons = 0;
    g_rec = Recording{};
    CALL_Recorder = Record;
    VID_SetPlayTimeObserver(WatchPlayTime);
    g_signals.clear();
    g_arena.used = g_arena.peak = 0;
    g_arena.takenBack = 0;
    g_done = g_ready = 0;
    g_doneData = nullptr;
    VID_PlayerReset();
    handles_ = plat::IoOpenHandleCount();
  }
  void TearDown() override {
    VID_Stop();
    VID_PlayerReset();
    SND_Shutdown();
    CALL_Recorder = nullptr;
    VID_SetPlayTimeObserver(nullptr);
    plat::CtrlSetLiveSource(nullptr);
    EXPECT_EQ(plat::IoOpenHandleCount(), handles_) << "the player closes what it opened";
    EXPECT_EQ(plat::MpegDecodersAlive(), 0);
    GS_Attach(nullptr, 1);
    LAUNCH_SetBlock(nullptr);
    plat::IoSetRoots(nullptr, nullptr);
    std::filesystem::remove_all(disc_);
  }
  void Write(const std::string& name, const Bytes& bytes) {
    std::ofstream(disc_ / "PSP_GAME/USRDIR/CLIPS" / (name + ".pmf"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static Bytes Movie(double seconds) {
    avw::MovieDesc d;
    d.seconds = seconds;
    return avw::BuildMovie(d);
  }
  // Frames of play until the request is over (a movie without a ready callback plays inside one).
  static int UpdateUntilIdle(int frames = 50) {
    int i = 0;
    for (; i < frames && (VID_GetPlayerState()->requested || VID_GetPlayerState()->queued); ++i) VID_Update();
    return i;
  }
  static int Count(const std::string& name) {
    int n = 0;
    for (const std::string& c : g_rec.calls) n += c == name;
    return n;
  }

  std::filesystem::path disc_;
  std::unique_ptr<LauncherBlock> block_;
  std::unique_ptr<GameStateBlock> gs_;
  int handles_ = 0;
};

// A level movie plays to its end inside one update: saving is blocked around it and the memory
// taken back, subtitles are asked for by play time, the seen flags of its level are set, the
// launcher hears that it ended, the done callback runs once, and the display comes on again on
// the third frame after it.
TEST_F(Player, ALevelMoviePlaysThroughAndCallsItsDoneCallbackOnce) {
  Write("06a", Movie(1.0));
  int data = 0;
  VID_RequestLevelMovie(0, false, Done, nullptr, &data, -1, true);
  EXPECT_EQ(std::string(VID_GetPlayerState()->name), "06a");
  VID_Update();
  const VID_Movie* m = VID_GetMovie();
  EXPECT_EQ(g_done, 1);
  EXPECT_EQ(g_doneData, &data);
  EXPECT_GE(m->framesShown + m->framesDropped, 25u);
  EXPECT_GE(m->framesShown, 2u);
  EXPECT_FALSE(VID_GetPlayerState()->requested);
  EXPECT_FALSE(VID_GetPlayerState()->queued);
  EXPECT_GT(g_arena.peak, size_t(4 * 512 * 272 * 4));
  EXPECT_EQ(g_arena.used, 0u) << "the movie's memory goes back as a whole";
  ASSERT_FALSE(g_rec.playTimes.empty());
  EXPECT_EQ(g_rec.playTimes.front(), 0);
  EXPECT_EQ(g_rec.subtitleLevel, 6);
  for (size_t i = 1; i < g_rec.playTimes.size(); ++i) EXPECT_GT(g_rec.playTimes[i], g_rec.playTimes[i - 1]);
  EXPECT_EQ(g_signals, (std::vector<std::pair<int, int>>{{0, 50}, {1, 50}}));
  // Level 6: n = 12.
  EXPECT_TRUE(GS_GetFlagBit16(14, 0));
  EXPECT_TRUE(GS_GetFlagBit16(172, 0));
  EXPECT_EQ(VID_GetPlayerState()->letterIndex, -1);

  EXPECT_FALSE(DisplayOn());
  VID_Update();
  VID_Update();
  EXPECT_FALSE(DisplayOn()) << "off for 3 frames after a movie";
  VID_Update();
  EXPECT_TRUE(DisplayOn());
  EXPECT_EQ(g_done, 1);
}

// The seen flags belong to the movie's level: level 22 marks level 3's slots, level 23 level 6's,
// another level its own, whatever level is being played.
TEST_F(Player, SeenFlagsAreThoseOfTheMoviesLevel) {
  struct Case {
    int32_t level;
    const char* name;
    uint32_t n;
  } cases[] = {{22, "22c", 6}, {23, "23c", 12}, {5, "05c", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(gs_->flags, 0, sizeof gs_->flags);
    Write(c.name, Movie(0.6));
    g_rec.subtitleLevel = -99;
    VID_RequestOtherLevelMovie(c.level, 2, false, Done, nullptr, nullptr, -1, true);
    EXPECT_EQ(std::string(VID_GetPlayerState()->name), c.name);
    UpdateUntilIdle();
    if (g_rec.subtitleLevel != -99) { EXPECT_EQ(g_rec.subtitleLevel, c.level) << "subtitles of the movie's level"; }
    EXPECT_TRUE(GS_GetFlagBit16(c.n + 2, 2));
    EXPECT_TRUE(GS_GetFlagBit16(c.n + 160, 2));
    int set = 0;
    for (uint8_t f : gs_->flags) set += __builtin_popcount(f);
    EXPECT_EQ(set, 2) << "only the movie's own two flags";
  }
  // Without mark seen nothing is marked.
  std::memset(gs_->flags, 0, sizeof gs_->flags);
  VID_RequestOtherLevelMovie(5, 2, false, Done, nullptr, nullptr, -1, false);
  UpdateUntilIdle();
  EXPECT_FALSE(GS_GetFlagBit16(12, 2));
  EXPECT_EQ(g_done, 4);
}

// A second request while one is pending is refused; names are kept to 95 characters; the skip
// delays follow the name, and a request without a ready callback can be skipped at once.
TEST_F(Player, RefusalsNamesAndSkipDelays) {
  ErrCapture reports;
  VID_MovieRequest("06a", false, false, Done, nullptr, nullptr, -1, false);
  VID_MovieRequest("06b", false, false, Done, nullptr, nullptr, -1, false);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Severity(0), ERR_FATAL);
  EXPECT_EQ(reports.Text(0), "Movie is being requested when one is already queueing up.");
  EXPECT_EQ(std::string(VID_GetPlayerState()->name), "06a");
  VID_Stop();
  EXPECT_FALSE(VID_GetPlayerState()->requested);

  const std::string longName(200, 'x');
  VID_MovieRequest(longName.c_str(), false, false, Done, nullptr, nullptr, -1, false);
  EXPECT_EQ(std::string(VID_GetPlayerState()->name), longName.substr(0, 95));
  VID_Stop();

  struct Case {
    const char* name;
    int32_t frames;
  } delays[] = {{"TRACKREEL", 524}, {"TRACKREELS", 0}, {"LEGAL", 50000}, {"LEGA", 50000},
                {"LEGACY", 50000}, {"LEG", 0}, {"06a", 0}};
  for (const Case& c : delays) EXPECT_EQ(VID_SkipDelayFrames(c.name), c.frames) << c.name;

  // Queued with the request's own skip option (a ready callback queues at once).
  Write("LEGAL", Movie(1.0));
  VID_MovieRequestDefaultSkip("LEGAL", false, Done, Ready, nullptr, -1, false);
  EXPECT_EQ(VID_GetPlayerState()->skipDelay, 50000);
  VID_Stop();
  VID_MovieRequest("LEGAL", false, true, Done, Ready, nullptr, -1, false);
  EXPECT_EQ(VID_GetPlayerState()->skipDelay, 0);
  VID_Stop();

  // Without a ready callback the movie plays with skip at once: START ends it whatever its name.
  g_padButtons = CTRL_START;
  g_done = 0;
  VID_MovieRequestDefaultSkip("LEGAL", false, Done, nullptr, nullptr, -1, false);
  VID_Update();
  EXPECT_TRUE(VID_GetPlayerState()->skipped);
  EXPECT_LT(VID_GetMovie()->framesShown + VID_GetMovie()->framesDropped, 20u);
  EXPECT_EQ(g_done, 1);
}

// With fade first the movie waits for the fader to reach black.
TEST_F(Player, FadeFirstWaitsForTheFader) {
  Write("06a", Movie(0.2));
  FADE_Reset();
  VID_RequestLevelMovie(0, true, Done, nullptr, nullptr, -1, false);
  int frames = 0;
  while (VID_GetPlayerState()->fadeFirst && frames < 100) {
    VID_Update();
    FADE_Update();
    ++frames;
  }
  EXPECT_GT(frames, 10);
  EXPECT_LT(frames, 100);
  EXPECT_EQ(g_done, 0);
  UpdateUntilIdle();
  EXPECT_EQ(g_done, 1);
}

// With a ready callback the movie is queued at once, announced once it is pre-buffered, and
// waits there (nothing sets play-now); a stop takes everything down.
TEST_F(Player, AReadyCallbackAnnouncesThePrebufferedMovieOnce) {
  Write("06a", Movie(1.0));
  VID_RequestLevelMovie(0, false, Done, Ready, nullptr, -1, true);
  EXPECT_TRUE(VID_GetPlayerState()->queued);
  for (int i = 0; i < 2000 && g_ready == 0; ++i) {
    VID_Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(g_ready, 1);
  for (int i = 0; i < 5; ++i) VID_Update();
  EXPECT_EQ(g_ready, 1);
  EXPECT_TRUE(VID_IsReady(VID_GetMovie()));
  EXPECT_EQ(VID_GetMovie()->framesShown, 0u);
  VID_Stop();
  EXPECT_FALSE(VID_GetPlayerState()->queued);
  EXPECT_EQ(g_arena.used, 0u);
  EXPECT_EQ(g_done, 0);
  EXPECT_FALSE(GS_GetFlagBit16(14, 0));
}

// The launcher going inactive during a movie aborts it without the done callback; the movie plays
// again from its start once the launcher is back. A queued movie is torn down and queued again.
TEST_F(Player, AMovieInterruptedByTheLauncherPlaysAgainFromItsStart) {
  Write("06a", Movie(1.0));
  std::thread back;
  bool dropped = false;
  g_rec.onPlayTime = [&](int32_t t) {
    if (t >= 4 && !dropped) {
      dropped = true;
      block_->runFlag = 0;
      back = std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        block_->runFlag = 1;
      });
    }
  };
  VID_RequestLevelMovie(0, false, Done, nullptr, nullptr, -1, true);
  VID_Update();
  ASSERT_TRUE(dropped);
  back.join();
  EXPECT_EQ(g_done, 1);
  size_t restart = 0;
  for (size_t i = 1; i < g_rec.playTimes.size(); ++i)
    if (g_rec.playTimes[i] < g_rec.playTimes[i - 1]) restart = i;
  ASSERT_GT(restart, 0u) << "played a second time";
  EXPECT_LT(g_rec.playTimes[restart], 2);
  EXPECT_GE(g_rec.playTimes.back(), 15);
  EXPECT_EQ(g_arena.used, 0u);

  // A movie queued under a ready callback: torn down while the launcher is away, queued again.
  Write("06b", Movie(0.5));
  VID_RequestLevelMovie(1, false, Done, Ready, nullptr, -1, false);
  ASSERT_TRUE(VID_GetPlayerState()->queued);
  block_->runFlag = 0;
  // The launcher's callback waits until the game has given the volatile memory up.
  std::atomic<bool> waited{false};
  std::thread launcher([&] {
    VID_VolMemCallback();
    waited = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(waited);
  VID_Update();
  launcher.join();
  EXPECT_FALSE(VID_GetPlayerState()->volMemInUse);
  EXPECT_FALSE(VID_GetPlayerState()->queued);
  EXPECT_TRUE(VID_GetPlayerState()->requeue);
  block_->runFlag = 1;
  VID_Update();
  EXPECT_TRUE(VID_GetPlayerState()->queued);
  EXPECT_TRUE(VID_IsReady(VID_GetMovie()));
  EXPECT_TRUE(VID_GetPlayerState()->requested);
}

// A busy save worker delays the movie with a warning each half second.
SaveWorkerRecord* g_busyWorker = nullptr;
int g_busyWarnings = 0;
// The worker goes idle after the player's second warning.
int BusyWorkerSink(int severity, const char* text) {
  if (severity == ERR_WARNING && std::strstr(text, "memcard is busy") && ++g_busyWarnings == 2)
    g_busyWorker->stack[0].status = SAVE_WORKER_IDLE;
  return 7;
}
TEST_F(Player, ABusySaveWorkerDelaysTheMovie) {
  Write("06a", Movie(0.2));
  SaveWorkerRecord worker{};
  worker.mutex = uint32_t(sceKernelCreateMutex("save worker", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  worker.depth = 1;
  worker.stack[0].status = SAVE_WORKER_SAVING;
  SAVE_SetWorkerRecord(&worker);
  g_busyWorker = &worker;
  g_busyWarnings = 0;
  const ErrReportSink old = ERR_SetReportSink(BusyWorkerSink);
  VID_RequestLevelMovie(0, false, Done, nullptr, nullptr, -1, false);
  VID_Update();
  ERR_SetReportSink(old);
  SAVE_SetWorkerRecord(nullptr);
  sceKernelDeleteMutex(int32_t(worker.mutex));
  EXPECT_EQ(g_busyWarnings, 2);
  EXPECT_EQ(g_done, 1);
}

// Files that cannot be played (and a decoder without memory): the failure is reported, nothing is
// read outside the file, the done callback runs once (not once per failing step) and the request
// is over; under a ready callback the movie is not queued again frame after frame.
TEST_F(Player, FilesThatCannotBePlayedEndTheRequestWithOneDoneCallback) {
  const Bytes good = Movie(0.5);
  auto patched = [&](size_t at, uint32_t value) {
    Bytes b = good;
    std::memcpy(&b[at], &value, 4);
    return b;
  };
  Write("MAGIC", patched(0, 0x12345678u));
  Write("VERSION", patched(4, 9));
  Write("SHORTHEAD", Bytes(good.begin(), good.begin() + 1000));
  Write("SHORTDATA", Bytes(good.begin(), good.begin() + good.size() / 2));
  Write("PASTSTREAM", patched(MPEG_HEADER + 4, 0x7ffffff0u));
  Write("GOOD", good);
  struct Case {
    const char* name;
    bool ready;
    const char* report;  // the first report, null: none
    bool noMemory = false;
  } cases[] = {
      {"GOOD", false, "VID_CreateVideo() failed on video 'GOOD'\n", true},
      {"MISSING", false, "fatal error : could not open movie file MISSING!\n"},
      {"MISSING", true, "fatal error : could not open movie file MISSING!\n"},
      {"MAGIC", false, "VID_SimplePlayMovie() failed on video 'MAGIC'\n"},
      {"VERSION", true, "Movie 'VERSION' could not be queued.\n"},
      {"SHORTHEAD", false, "VID_SimplePlayMovie() failed on video 'SHORTHEAD'\n"},
      {"SHORTDATA", false, nullptr},
      {"PASTSTREAM", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.ready ? " with a ready callback" : ""));
    ErrCapture reports;
    g_done = g_ready = 0;
    block_->allocAlignedHook = c.noMemory ? NoMemory : AllocAligned;
    VID_MovieRequest(c.name, false, false, Done, c.ready ? Ready : nullptr, nullptr, -1, false);
    for (int i = 0; i < 2000 && (VID_GetPlayerState()->requested || VID_GetPlayerState()->queued); ++i) {
      VID_Update();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_FALSE(VID_GetPlayerState()->requested);
    EXPECT_FALSE(VID_GetPlayerState()->queued);
    const size_t after = reports.size();
    for (int i = 0; i < 5; ++i) VID_Update();
    EXPECT_EQ(reports.size(), after) << "not queued again";
    EXPECT_EQ(g_done, 1);
    EXPECT_EQ(g_ready, 0);
    if (c.report) {
      ASSERT_GE(reports.size(), 1u);
      EXPECT_EQ(reports.Severity(0), ERR_FATAL);
      EXPECT_EQ(reports.Text(0), c.report);
    } else {
      EXPECT_TRUE(reports.empty()) << reports.Text(0);
    }
    EXPECT_EQ(g_arena.used, 0u);
  }
}

// A level's end chains its movies: the done callback of the first asks for the second. With no
// movie files both requests end, each done callback runs once, and nothing is refused.
int g_chained = 0;
void ChainNext(void*) {
  ++g_chained;
  if (g_chained == 1) VID_RequestLevelMovie(7, true, ChainNext, nullptr, nullptr, -1, true);
}
TEST_F(Player, ADoneCallbackMayAskForTheNextMovieEvenWhenTheFirstIsMissing) {
  g_chained = 0;
  ErrCapture reports;
  VID_RequestLevelMovie(2, false, ChainNext, nullptr, nullptr, -1, true);
  UpdateUntilIdle();
  EXPECT_EQ(g_chained, 2) << "the second movie was asked for and ended too";
  EXPECT_FALSE(VID_GetPlayerState()->requested);
  for (size_t i = 0; i < reports.size(); ++i)
    EXPECT_EQ(reports.Text(i).find("already queueing up"), std::string::npos) << reports.Text(i);
}

}  // namespace
