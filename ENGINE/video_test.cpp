// test-labels: movie
// The movie playback engine over movies made by the project's writer, headless: pre-buffering
// to ready, play to the end with the sound thread, the sync check, the language channel, a stop
// during pre-buffering and set-up failures (status 255 without ready).
#include "ENGINE/video.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "ENGINE/UTIL/PSPSystem.h"
#include "SHARED/IO/qemio.h"
#include "platform/audio/audio.h"
#include "platform/display/display.h"
#include "platform/io/io.h"
#include "platform/kernel/kernel.h"
#include "tools/avwriter/avwriter.h"

namespace {

std::vector<void*> g_allocs;
bool g_failAllocs = false;
int AllocAligned(void** out, uint32_t alignment, uint32_t size, const char*, int32_t) {
  *out = g_failAllocs ? nullptr : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (*out) g_allocs.push_back(*out);
  return *out ? int(size) : 0;
}

class Video : public testing::Test {
 protected:
  void SetUp() override {
    disc_ = std::filesystem::temp_directory_path() / ("video_disc_" + std::to_string(getpid()));
    std::filesystem::create_directories(disc_ / "PSP_GAME/USRDIR/CLIPS");
    ASSERT_TRUE(plat::IoSetRoots(disc_.c_str(), nullptr));
    plat::KernelUseVirtualClock(true);
    block_ = std::make_unique<LauncherBlock>();
    block_->allocAlignedHook = AllocAligned;
    LAUNCH_SetBlock(block_.get());
    gs_ = std::make_unique<GameStateBlock>();
    GS_Attach(gs_.get(), 1);
    PSP_InitGraphics(0x20000);
    PSP_SyncAndSendLast();
    g_failAllocs = false;
  }
  void TearDown() override {
    VID_Destroy(VID_GetMovie());
    VID_Finish();
    if (file_ >= 0) qemIoClose(file_);
    for (void* p : g_allocs) std::free(p);
    g_allocs.clear();
    GS_Attach(nullptr, 1);
    LAUNCH_SetBlock(nullptr);
    plat::IoSetRoots(nullptr, nullptr);
    std::filesystem::remove_all(disc_);
    EXPECT_EQ(plat::MpegDecodersAlive(), 0);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(disc_ / "PSP_GAME/USRDIR/CLIPS" / (name + ".pmf"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Queues a movie as the player does; false when a set-up step of this side fails.
  bool Queue(const std::string& name) {
    VID_Movie* m = VID_GetMovie();
    if (!VID_InitLibrary() || !VID_CreateDecoder(m, 512, 272)) return false;
    file_ = qemIoOpen(("disc0:/PSP_GAME/USRDIR/CLIPS/" + name + ".pmf").c_str(), IO_O_RDONLY, 0);
    m->file = file_;
    return file_ >= 0 && VID_StartPlaybackThread(m, name.c_str());
  }
  // Waits (real time) until the movie is ready or has stopped; whether ready was ever seen.
  static bool WaitReady(VID_Movie* m) {
    for (int i = 0; i < 4000; ++i) {
      if (VID_IsReady(m)) return true;
      if (VID_IsStopped(m)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::filesystem::path disc_;
  std::unique_ptr<LauncherBlock> block_;
  std::unique_ptr<GameStateBlock> gs_;
  int file_ = -1;
};

// A movie plays through: ready after pre-buffering, then every picture is shown or dropped in
// step with the sound, the sound thread plays its blocks, and the thread ends stopped.
TEST_F(Video, AMoviePlaysToItsEndInStepWithItsSound) {
  avw::MovieDesc d;
  d.seconds = 2.0;
  Write("06a", avw::BuildMovie(d));
  VID_Movie* m = VID_GetMovie();
  ASSERT_TRUE(Queue("06a"));
  ASSERT_TRUE(WaitReady(m));
  EXPECT_EQ(m->frameDuration, 3003);  // trunc(90000 / 59.94 x 2)
  EXPECT_EQ(m->audioUnit, 4179);
  EXPECT_EQ(m->readyFrames, 3);
  EXPECT_EQ(m->framesShown, 0u);
  ASSERT_TRUE(VID_StartSoundThread(m, true));
  VID_Pause(m, false);
  // The player waits once per vertical blank meanwhile (headless a wait returns at once: the
  // pause lets the playback thread, which draws each frame, see each blank).
  for (int i = 0; i < 3000 && !VID_IsStopped(m); ++i) {
    sceDisplayWaitVblankStart();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  ASSERT_TRUE(VID_IsStopped(m));
  EXPECT_FALSE(VID_IsPlaying());
  VID_StopPlayback(m);
  // The pictures still decoded or demuxed when the ring buffer runs empty go unshown.
  EXPECT_GE(m->framesShown + m->framesDropped, 45u);
  EXPECT_GE(m->framesShown, 2u) << "dropped " << m->framesDropped << " blocks " << m->blocksPlayed;
  EXPECT_GT(m->blocksPlayed, 30u);
  EXPECT_EQ(uint32_t(VID_GetPlayTime(m)), m->framesShown + m->framesDropped);
}

// Sound more than two frame durations ahead of the picture drops frames; a picture ahead is held.
TEST_F(Video, TheSyncCheckDropsLatePicturesAndHoldsEarlyOnes) {
  VID_Movie m{};
  m.frameDuration = 3003;
  m.readyFrames = 1;
  m.audioBlocks = 1;
  struct Case {
    int32_t audioMinusPicture;
    int32_t blocks;
    int action;
  } cases[] = {{6007, 1, VID_ACTION_DROP}, {6006, 1, VID_ACTION_SHOW}, {-6007, 1, VID_ACTION_HOLD},
               {-6006, 1, VID_ACTION_SHOW}, {90000, 0, VID_ACTION_SHOW}};
  for (const Case& c : cases) {
    m.frameTimes[0] = 100000;
    m.blockTimes[0] = uint32_t(100000 + c.audioMinusPicture);
    m.audioBlocks = c.blocks;
    VID_SyncCheck(&m);
    EXPECT_EQ(m.action, c.action) << c.audioMinusPicture;
  }
}

// The sound of the game's language channel plays; options 7 to 10 take channel 0.
TEST_F(Video, TheLanguageOptionChoosesTheSoundChannel) {
  avw::MovieDesc d;
  d.seconds = 0.5;
  d.channels = 3;
  Write("LANG", avw::BuildMovie(d));
  struct Case {
    uint32_t language;
    int channel;
  } cases[] = {{0, 0}, {2, 2}, {8, 0}};
  for (const Case& c : cases) {
    gs_->language = c.language;
    VID_Movie* m = VID_GetMovie();
    ASSERT_TRUE(Queue("LANG"));
    ASSERT_TRUE(WaitReady(m));
    // The first queued block is the movie's first unit of that channel.
    const int16_t* s = reinterpret_cast<const int16_t*>(m->blocks[0]);
    double f = 440.0 * (1.0 + c.channel / 4.0), t = 100.0 / 44100.0;
    EXPECT_NEAR(s[200], 10000.0 * std::sin(2.0 * M_PI * f * t), 2.0) << "language " << c.language;
    VID_Destroy(m);
    VID_Finish();
    qemIoClose(file_);
    file_ = -1;
  }
}

// Set-up failures and a stop while pre-buffering end the thread with status 255, never ready.
TEST_F(Video, SetUpFailuresAndAnEarlyStopEndWithoutReady) {
  std::vector<uint8_t> good = avw::BuildMovie(avw::MovieDesc{});
  std::vector<uint8_t> badMagic = good, badVersion = good;
  badMagic[0] = 'X';
  badVersion[4] = 9;
  std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 1000);
  Write("MAGIC", badMagic);
  Write("VERSION", badVersion);
  Write("SHORT", shortHeader);
  Write("GOOD", good);
  struct Case {
    const char* name;
    bool failAllocs;
    bool stopAtOnce;
  } cases[] = {{"MAGIC", false, false}, {"VERSION", false, false}, {"SHORT", false, false},
               {"GOOD", true, false}, {"GOOD", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VID_Movie* m = VID_GetMovie();
    ASSERT_TRUE(Queue(c.name));
    g_failAllocs = c.failAllocs;  // the frame buffers are taken on the thread
    if (c.stopAtOnce) VID_StopPlayback(m);
    EXPECT_FALSE(WaitReady(m));
    VID_StopPlayback(m);
    EXPECT_EQ(VID_Status(m), VID_STATUS_STOPPED);
    EXPECT_EQ(m->framesShown, 0u);
    g_failAllocs = false;
    VID_Destroy(m);
    VID_Finish();
    qemIoClose(file_);
    file_ = -1;
  }
}

}  // namespace
