// test-labels: stream sound
// Music and speech streams over stream files written by the project's writer, played by passes
// run by hand (the sound thread is not started): start, take-over, fades, pause, refills and
// loops, the mix, and broken files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "ENGINE/sound/sound.h"
#include "SHARED/IO/wobfile.h"
#include "SHARED/error_capture.h"
#include "platform/atrac/atrac.h"
#include "platform/audio/audio.h"
#include "platform/io/io.h"
#include "platform/kernel/kernel.h"
#include "platform/sas/sas.h"
#include "tools/avwriter/avwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kFrames = SND_STREAM_BLOCK_FRAMES;

// The test signal: every frame's left value is known from its index; the right is its negative.
int16_t Left(uint32_t frame) { return int16_t(int32_t(frame * 7u % 20000u) - 10000); }
std::vector<int16_t> Ramp(uint32_t frames) {
  std::vector<int16_t> s(2 * size_t(frames));
  for (uint32_t i = 0; i < frames; ++i) {
    s[2 * i] = Left(i);
    s[2 * i + 1] = int16_t(-Left(i));
  }
  return s;
}
int16_t Mixed(int16_t v, float gain) { return int16_t(std::floor(0.0f + float(v) * gain)); }

// Reports without their context suffix.
struct Reports {
  std::vector<std::pair<int, std::string>> list;
  size_t size() const { return list.size(); }
  bool empty() const { return list.empty(); }
  int Severity(size_t i) const { return i < size() ? list[i].first : -1; }
  std::string Text(size_t i) const { return i < size() ? list[i].second.substr(0, list[i].second.find("  [")) : ""; }
};

class Streams : public testing::Test {
 protected:
  void SetUp() override {
    disc_ = std::filesystem::temp_directory_path() / ("stream_disc_" + std::to_string(getpid()));
    std::filesystem::create_directories(disc_ / "PSP_GAME/USRDIR/STREAMING");
    ASSERT_TRUE(plat::IoSetRoots(disc_.c_str(), nullptr));
    ASSERT_EQ(SND_InitWithoutThread(), 0);
    SND_SetMusicVolume(1.0f);
    SND_SetLocalizedStreamVolume(1.0f);
    SND_SetStreamsPaused(0);
    handles_ = plat::IoOpenHandleCount();
  }
  void TearDown() override {
    SND_StopAllStreams();
    EXPECT_EQ(plat::AtracIdsInUse(), 0);
    EXPECT_EQ(plat::IoOpenHandleCount(), handles_);
    SAS_Exit();
    plat::IoSetRoots(nullptr, nullptr);
    std::filesystem::remove_all(disc_);
  }
  void Write(const std::string& name, const Bytes& bytes) {
    std::ofstream(disc_ / "PSP_GAME/USRDIR/STREAMING" / (name + ".AT3"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Waits for the loader thread of a slot; true when the stream is open.
  static bool Loaded(SND_StreamSlot* s) {
    for (int i = 0; i < 4000 && s->loading; ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
    return !s->loading && s->openHandle != 0;
  }
  void Pass() { SND_RunPass(block_); }
  // The mixed block matches the ramp from frame `first` (modulo `total`) at `gain`.
  ::testing::AssertionResult BlockIs(uint32_t first, uint32_t total, float gain) {
    for (int i = 0; i < kFrames; ++i) {
      int16_t v = Left((first + uint32_t(i)) % total);
      if (block_[2 * i] != Mixed(v, gain) || block_[2 * i + 1] != Mixed(int16_t(-v), gain))
        return ::testing::AssertionFailure() << "frame " << first + i << ": " << block_[2 * i] << " not "
                                             << Mixed(v, gain);
    }
    return ::testing::AssertionSuccess();
  }
  static float MusicGain() { return 1.0f * 0.75f * (1.0f * 0.55f); }

  std::filesystem::path disc_;
  int handles_ = 0;
  alignas(64) int16_t block_[2 * kFrames] = {};
};

// A looping song longer than the decoder's buffer plays without a gap: the first read fills the
// 64 KiB buffer, refills follow from the threshold (half the frames left at load), decoding runs a
// block ahead with the decoder's 2048-frame overshoot, and the loop seeks back to its start.
TEST_F(Streams, ALoopingSongPlaysEveryFrameInOrderThroughRefillsAndLoops) {
  const uint32_t total = 3 * 44100 + 777;
  Write("06A", avw::WriteStreamWav(Ramp(total), 2, true));
  SND_StreamSlot* s = SND_PlayATRAC("06A", 0, false, 1.0f);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(Loaded(s));
  EXPECT_EQ(s->filePosition, SND_STREAM_BUFFER);
  int32_t remainAtLoad = (SND_STREAM_BUFFER - 44 - 68) / (4 * 2048);
  EXPECT_EQ(s->refillThreshold, remainAtLoad / 2);
  for (uint32_t pass = 0; pass < 2 * total / kFrames + 5; ++pass) {
    Pass();
    ASSERT_TRUE(BlockIs(pass * kFrames, total, MusicGain())) << "pass " << pass;
    // The decoder stays exactly one block ahead of what played (the play block has moved on).
    ASSERT_EQ(s->decodeBlock, s->playBlock) << "pass " << pass;
  }
  EXPECT_TRUE(SND_StreamIsBusy(s));
}

// Speech follows the speech volume, music the music volume x 0.55; two streams add up and
// saturate instead of wrapping.
TEST_F(Streams, TwoStreamsMixIntoTheSasBlockAtTheirGains) {
  Write("MUSIC", avw::WriteStreamWav(Ramp(44100), 2, true));
  Write("SPEECH", avw::WriteStreamWav(std::vector<int16_t>(2 * 44100, 30000), 2, true));
  SND_SetMusicVolume(0.5f);
  SND_SetLocalizedStreamVolume(0.8f);
  SND_StreamSlot* music = SND_PlayATRAC("MUSIC", 0, false, 1.0f);
  ASSERT_TRUE(Loaded(music));
  SND_StreamSlot* speech = SND_PlayATRAC("SPEECH", 0, true, 0.9f);
  ASSERT_TRUE(Loaded(speech));
  EXPECT_FLOAT_EQ(SND_StreamGain(music), 1.0f * 0.75f * 0.5f * 0.55f);
  EXPECT_FLOAT_EQ(SND_StreamGain(speech), 0.9f * 0.75f * 0.8f);
  Pass();
  // The mix adds the slots in slot order (the first stream started took slot 1).
  float gm = SND_StreamGain(music), gs = SND_StreamGain(speech);
  bool speechFirst = speech == SND_GetStreamSlot(0);
  for (int i = 0; i < kFrames; ++i) {
    float m = float(Left(uint32_t(i))) * gm, v = 30000.0f * gs;
    float sum = speechFirst ? 0.0f + v + m : 0.0f + m + v;
    ASSERT_EQ(block_[2 * i], int16_t(std::floor(sum))) << i;
  }

  alignas(64) int16_t sas[2 * kFrames], a[2 * kFrames], b[2 * kFrames];
  for (int i = 0; i < 2 * kFrames; ++i) {
    sas[i] = int16_t(i % 2 ? -30000 : 30000);
    a[i] = int16_t(i % 2 ? -20000 : 20000);
    b[i] = int16_t(i % 4 < 2 ? 1 : -1);
  }
  SND_MixStreams2(sas, sas, a, b, 1.0f, 0.5f);
  EXPECT_EQ(sas[0], 32767);
  EXPECT_EQ(sas[1], -32768);
  EXPECT_EQ(sas[2], 32767);
  int16_t one[2 * kFrames];
  for (int i = 0; i < 2 * kFrames; ++i) one[i] = 0;
  b[0] = 3;
  SND_MixStreams1(one, one, b, 0.5f);
  EXPECT_EQ(one[0], 1);  // 1.5 rounds down
  EXPECT_EQ(one[2], -1);  // -0.5 rounds down
}

// Starting a stream that already plays: the same pre-opened file or the same name is taken over
// and faded back to full volume (even while it fades out); a different stream takes the other
// slot; with both busy a new one gets null.
TEST_F(Streams, StartingAPlayingStreamTakesItOverAndBusySlotsRefuseNewOnes) {
  Write("06A", avw::WriteStreamWav(Ramp(44100), 2, true));
  Write("06B", avw::WriteStreamWav(Ramp(44100), 2, true));
  Write("LINE", avw::WriteStreamWav(Ramp(44100), 2, true));
  int32_t file = SND_OpenStreamFile("06A");
  ASSERT_NE(file, 0);
  SND_StreamSlot* song = SND_PlayATRAC(nullptr, file, false, 1.0f);
  ASSERT_TRUE(Loaded(song));
  for (int i = 0; i < 5; ++i) Pass();
  SND_StreamSetFade(song, 2.0f, 0.0f);
  for (int i = 0; i < 20; ++i) Pass();
  EXPECT_LT(song->volume, 0.9f);
  int32_t playBlock = song->playBlock, position = song->filePosition;

  struct Case {
    const char* name;
    int32_t handle;
    bool sameSlot;
  } cases[] = {{nullptr, file, true}, {"06B", 0, false}, {"06B", 0, true}};
  SND_StreamSlot* other = nullptr;
  for (const Case& c : cases) {
    SND_StreamSlot* got = SND_PlayATRAC(c.name, c.handle, false, 1.0f);
    ASSERT_NE(got, nullptr) << (c.name ? c.name : "pre-opened");
    if (c.sameSlot && c.handle != 0) {
      EXPECT_EQ(got, song);
      EXPECT_FLOAT_EQ(got->fadeTime, 0.2f);
      EXPECT_FLOAT_EQ(got->fadeTarget, 1.0f);
      EXPECT_EQ(got->playBlock, playBlock);  // not restarted
      EXPECT_EQ(got->filePosition, position);
    } else if (!c.sameSlot) {
      EXPECT_NE(got, song);
      other = got;
      ASSERT_TRUE(Loaded(other));
    } else {
      EXPECT_EQ(got, other);
    }
  }
  // Both busy: a stream by another name is refused, and the music fades back up in 0.2 s.
  EXPECT_EQ(SND_PlayATRAC("LINE", 0, true, 1.0f), nullptr);
  for (int i = 0; i < 9; ++i) Pass();
  EXPECT_FLOAT_EQ(song->volume, 1.0f);
  EXPECT_FLOAT_EQ(song->fadeTime, 0.0f);
  SND_StopAllStreams();
  EXPECT_FALSE(SND_StreamIsBusy(song));
  WOB_fclose(file);  // a pre-opened file stays open for its owner
}

// A fade to 0 ends the stream and frees the slot at the next pass; while paused nothing is
// decoded or mixed but the play block moves on.
TEST_F(Streams, AFadeToZeroEndsTheStreamAndPauseKeepsThePlayBlockMoving) {
  Write("06A", avw::WriteStreamWav(Ramp(44100), 2, true));
  SND_StreamSlot* s = SND_PlayATRAC("06A", 0, false, 1.0f);
  ASSERT_TRUE(Loaded(s));
  Pass();
  SND_SetStreamsPaused(1);
  int32_t decodeBlock = s->decodeBlock, play = s->playBlock;
  for (int i = 1; i <= 4; ++i) {
    Pass();
    for (int f = 0; f < 2 * kFrames; ++f) ASSERT_EQ(block_[f], 0);
    EXPECT_EQ(s->decodeBlock, decodeBlock);
    EXPECT_EQ(s->playBlock, (play + i) % 3);
  }
  SND_SetStreamsPaused(0);
  SND_StreamSetFade(s, 0.1f, 0.0f);
  int passes = 0;
  while (!s->stopRequest && passes < 20) {
    Pass();
    ++passes;
  }
  // After the pause two passes replay older blocks until the play block comes round to the
  // decode block; then 0.1 s takes 5 decode steps of 1024 / 44100 s.
  EXPECT_EQ(passes, 2 + 5);
  EXPECT_TRUE(SND_StreamIsBusy(s));
  Pass();
  EXPECT_FALSE(SND_StreamIsBusy(s));
  EXPECT_EQ(s->atracId, -1);
}

// Files the loader refuses or that end the stream early: each with its report, the slot free
// again and nothing left open.
TEST_F(Streams, BrokenFilesFailWithTheirReportAndFreeTheSlot) {
  Bytes good = avw::WriteStreamWav(Ramp(3 * 44100), 2, true);
  Bytes magic = good;
  magic[0] = 'X';
  Bytes pcm8 = good;
  pcm8[34] = 8;  // bits per sample
  Bytes truncated(good.begin(), good.begin() + 100000);
  Bytes notAtEnd = avw::WriteStreamWav(Ramp(3 * 44100), 2, true, 0, 44100);
  Bytes once = avw::WriteStreamWav(Ramp(3000), 2, false);
  Bytes cutHeader(good.begin(), good.begin() + 30);
  struct Case {
    const char* name;
    Bytes file;
    bool opens;  // the loader succeeds; the stream then ends by itself
    int severity;
    const char* report;
  } cases[] = {
      {"MISSING", {}, false, ERR_WARNING, "could not find file: MISSING"},
      {"EMPTY", Bytes{}, false, ERR_WARNING, "could not read first block: EMPTY"},
      {"MONO", avw::WriteStreamWav(std::vector<int16_t>(44100, 5), 1, true), false, ERR_WARNING,
       "SND_PlayATRAC - We need 2 channels: MONO\n"},
      {"MAGIC", magic, false, ERR_NONE, ""},
      {"PCM8", pcm8, false, ERR_NONE, ""},
      {"HEADER", cutHeader, false, ERR_NONE, ""},
      {"TRUNC", truncated, true, ERR_NONE, ""},
      {"ONCE", once, true, ERR_NONE, ""},
      {"NOTEND", notAtEnd, true, ERR_FATAL,
       "The ATRAC file for instance 0x%X does not have the loop point at the very end! Please re-encode!!!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) != "MISSING") Write(c.name, c.file);
    ErrCapture all;
    SND_StreamSlot* s = SND_PlayATRAC(c.name, 0, false, 1.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Loaded(s), c.opens);
    EXPECT_EQ(s->startFailed, c.opens ? 0 : 1);
    int passes = 0;
    while (SND_StreamIsBusy(s) && passes < 400) {
      Pass();
      ++passes;
    }
    EXPECT_FALSE(SND_StreamIsBusy(s)) << "after " << passes << " passes";
    // The file layer's own note on a file shorter than the first read is not the stream's.
    Reports reports;
    for (const auto& r : all.all())
      if (r.second.rfind("WOB_fread", 0) != 0) reports.list.push_back(r);
    if (c.severity == ERR_NONE) {
      EXPECT_TRUE(reports.empty()) << reports.Text(0);
    } else if (c.severity == ERR_FATAL) {
      ASSERT_EQ(reports.size(), 2u);
      EXPECT_EQ(reports.Text(0), "ATRAC decode failed\n");
      char text[200];
      std::snprintf(text, sizeof text, c.report, unsigned(uintptr_t(s)));
      EXPECT_EQ(reports.Text(1), text);
      EXPECT_EQ(reports.Severity(1), ERR_FATAL);
    } else {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports.Text(0), c.report);
      EXPECT_EQ(reports.Severity(0), c.severity);
    }
    EXPECT_EQ(plat::AtracIdsInUse(), 0);
    EXPECT_EQ(plat::IoOpenHandleCount(), handles_);
  }
}

// With the sound thread stopped, stopping every stream releases the slots itself instead of
// waiting for a thread that does not run; a long name is cut to 79 characters.
TEST_F(Streams, StopAllWithoutTheSoundThreadReleasesTheSlots) {
  std::string longName(100, 'N');
  Write(longName.substr(0, 79), avw::WriteStreamWav(Ramp(44100), 2, true));
  Write("06A", avw::WriteStreamWav(Ramp(44100), 2, true));
  SND_StreamSlot* a = SND_PlayATRAC(longName.c_str(), 0, false, 1.0f);
  ASSERT_TRUE(Loaded(a));
  EXPECT_EQ(std::string(a->name), longName.substr(0, 79));
  SND_StreamSlot* b = SND_PlayATRAC("06A", 0, false, 1.0f);
  ASSERT_TRUE(Loaded(b));
  Pass();
  SND_StopAllStreams();
  EXPECT_FALSE(SND_StreamIsBusy(a));
  EXPECT_FALSE(SND_StreamIsBusy(b));
  EXPECT_EQ(a->stopRequest, 0);
  EXPECT_EQ(plat::AtracIdsInUse(), 0);
}

// A new stream waits for a stopping one; nobody but the caller can finish that stop when the sound
// thread is not running, or when it runs held at its output until a blank only the caller gives
// (the headless clock stands still while the caller waits). Either way the call returns with the
// stopped slot closed, and the level start's stop of every stream does too.
TEST_F(Streams, AStopThatTheSoundThreadCannotReachIsFinishedByTheCallerThatWaitsForIt) {
  Write("06A", avw::WriteStreamWav(Ramp(44100), 2, true));
  Write("06B", avw::WriteStreamWav(Ramp(44100), 2, true));
  for (bool thread : {false, true}) {
    SCOPED_TRACE(thread ? "the thread held at its output" : "no sound thread");
    if (thread) {
      plat::KernelUseVirtualClock(true);
      ASSERT_EQ(sceAudioOutput2Reserve(1024), 0);
      const uint64_t before = audio::BlocksOutput();
      ASSERT_EQ(SND_StartSoundThread(), 1);
      // Its first block goes at once; it then waits for the clock to reach the second.
      for (int i = 0; i < 2000 && audio::BlocksOutput() == before; ++i) sceKernelDelayThread(500);
      ASSERT_GT(audio::BlocksOutput(), before);
    }
    SND_StreamSlot* old = SND_PlayATRAC("06A", 0, false, 1.0f);
    ASSERT_NE(old, nullptr);
    // Headless, the start returns with the stream loaded: its first pass is the next one, however
    // fast the loader ran.
    if (thread) {
      EXPECT_TRUE(!old->loading && old->openHandle != 0) << "still loading";
    }
    ASSERT_TRUE(Loaded(old));
    SND_StreamRequestStop(old);
    // Run on a thread of its own, so that a call that never returns fails here.
    auto done = std::make_shared<std::promise<SND_StreamSlot*>>();
    std::future<SND_StreamSlot*> started = done->get_future();
    std::thread([done] { done->set_value(SND_PlayATRAC("06B", 0, false, 1.0f)); }).detach();
    ASSERT_EQ(started.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the start never returned";
    SND_StreamSlot* next = started.get();
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next->name, "06B");
    EXPECT_EQ(SND_StreamIsBusy(SND_GetStreamSlot(0)) + SND_StreamIsBusy(SND_GetStreamSlot(1)), 1)
        << "the stopped stream's slot was closed first";
    ASSERT_TRUE(Loaded(next));
    auto all = std::make_shared<std::promise<void>>();
    std::future<void> stopped = all->get_future();
    std::thread([all] {
      SND_StopAllStreams();
      all->set_value();
    }).detach();
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the stop never returned";
    EXPECT_FALSE(SND_StreamIsBusy(next));
    if (thread) {
      SND_StopSoundThread();
      EXPECT_EQ(sceAudioOutput2Release(), 0);
      plat::KernelUseVirtualClock(false);
    }
  }
}

}  // namespace
