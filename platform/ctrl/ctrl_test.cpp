// test-labels: platform soak faults
#include "platform/ctrl/ctrl.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {

uint32_t g_liveButtons = 0;
uint8_t g_liveX = 128, g_liveY = 128;
bool g_liveHas = true;

bool Live(uint32_t* b, uint8_t* x, uint8_t* y) {
  *b = g_liveButtons;
  *x = g_liveX;
  *y = g_liveY;
  return g_liveHas;
}

class Ctrl : public testing::Test {
 protected:
  void SetUp() override {
    plat::CtrlClearPadScript();
    plat::CtrlClearRandomPad();
    plat::CtrlReset();
    plat::CtrlSetLiveSource(Live);
    g_liveButtons = 0;
    g_liveX = g_liveY = 128;
    g_liveHas = true;
    sceCtrlSetSamplingMode(CTRL_MODE_ANALOG);
  }
  void TearDown() override { plat::CtrlSetLiveSource(nullptr); }

  static void Hold(uint32_t buttons, uint8_t x = 128, uint8_t y = 128) {
    g_liveButtons = buttons;
    g_liveX = x;
    g_liveY = y;
    plat::CtrlSample();
  }
  static CtrlData Peek() {
    CtrlData d = {};
    EXPECT_EQ(sceCtrlPeekBufferPositive(&d, 1), 1);
    return d;
  }
};

TEST_F(Ctrl, LatchEdgesBetweenReads) {
  struct Step {
    std::vector<uint32_t> samples;  // buttons held at each sample before the read
    int32_t count;
    uint32_t make, brk, press;
  } steps[] = {
      {{CTRL_CROSS}, 1, CTRL_CROSS, 0, CTRL_CROSS},
      {{CTRL_CROSS, CTRL_CROSS}, 2, 0, 0, CTRL_CROSS},
      {{CTRL_CROSS | CTRL_UP, CTRL_UP}, 2, CTRL_UP, CTRL_CROSS, CTRL_UP},
      {{0, CTRL_UP}, 2, CTRL_UP, CTRL_UP, CTRL_UP},  // a tap between two reads shows both edges
      {{}, 0, 0, 0, CTRL_UP},
      {{0}, 1, 0, CTRL_UP, 0},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    for (uint32_t b : steps[i].samples) Hold(b);
    CtrlLatch peek = {}, latch = {};
    EXPECT_EQ(sceCtrlPeekLatch(&peek), steps[i].count) << "step " << i;
    EXPECT_EQ(sceCtrlReadLatch(&latch), steps[i].count) << "step " << i;
    EXPECT_EQ(latch.make, steps[i].make) << "step " << i;
    EXPECT_EQ(latch.brk, steps[i].brk) << "step " << i;
    EXPECT_EQ(latch.press, steps[i].press) << "step " << i;
    EXPECT_EQ(latch.release, ~steps[i].press) << "step " << i;
    EXPECT_EQ(peek.make, latch.make) << "step " << i;
  }
}

TEST_F(Ctrl, BufferPeekReadAndModes) {
  EXPECT_EQ(Peek().lx, 128);  // nothing sampled yet: a neutral pad
  EXPECT_EQ(Peek().buttons, 0u);
  for (uint32_t b = 1; b <= 3; ++b) Hold(b << 12);
  CtrlData d[64];
  ASSERT_EQ(sceCtrlPeekBufferPositive(d, 2), 2);
  EXPECT_EQ(d[0].buttons, 2u << 12);
  EXPECT_EQ(d[1].buttons, 3u << 12);
  ASSERT_EQ(sceCtrlReadBufferPositive(d, 2), 2);  // the oldest two unread
  EXPECT_EQ(d[0].buttons, 1u << 12);
  EXPECT_EQ(d[1].buttons, 2u << 12);
  ASSERT_EQ(sceCtrlReadBufferPositive(d, 64), 1);
  EXPECT_EQ(d[0].buttons, 3u << 12);
  ASSERT_EQ(sceCtrlReadBufferPositive(d, 64), 1);  // nothing new: the latest once more
  EXPECT_EQ(d[0].buttons, 3u << 12);

  for (int i = 0; i < 70; ++i) Hold(static_cast<uint32_t>(i));
  ASSERT_EQ(sceCtrlReadBufferPositive(d, 64), 64);  // the buffer keeps the newest 64
  EXPECT_EQ(d[0].buttons, 6u);
  EXPECT_EQ(d[63].buttons, 69u);

  Hold(0, 10, 250);
  EXPECT_EQ(Peek().lx, 10);
  EXPECT_EQ(Peek().ly, 250);
  EXPECT_EQ(sceCtrlSetSamplingMode(CTRL_MODE_DIGITAL), CTRL_MODE_ANALOG);
  Hold(0, 10, 250);
  EXPECT_EQ(Peek().lx, 128);
  EXPECT_EQ(Peek().ly, 128);
  g_liveHas = false;  // a live source with nothing to say gives a neutral pad
  sceCtrlSetSamplingMode(CTRL_MODE_ANALOG);
  Hold(CTRL_START, 0, 0);
  EXPECT_EQ(Peek().buttons, 0u);
  EXPECT_EQ(Peek().lx, 128);
}

TEST_F(Ctrl, SamplesCarryTheSystemTimeAndTakeOneAtEachVerticalBlank) {
  plat::KernelUseVirtualClock(true);
  plat::KernelSetVirtualClock(5000);
  Hold(CTRL_CROSS);
  EXPECT_EQ(Peek().timeStamp, 5000u);
  CtrlLatch latch;
  sceCtrlReadLatch(&latch);
  plat::KernelNotifyVblank();
  plat::KernelNotifyVblank();
  EXPECT_EQ(sceCtrlReadLatch(&latch), 2);
  EXPECT_EQ(Peek().timeStamp, 5000u + 33366u);
  plat::KernelUseVirtualClock(false);
}

TEST_F(Ctrl, RefusesBadArguments) {
  CtrlData d;
  for (int32_t count : {0, -1, 65}) {
    EXPECT_EQ(sceCtrlPeekBufferPositive(&d, count), CTRL_ERROR_INVALID_ARG);
    EXPECT_EQ(sceCtrlReadBufferPositive(&d, count), CTRL_ERROR_INVALID_ARG);
  }
  EXPECT_EQ(sceCtrlPeekBufferPositive(nullptr, 1), CTRL_ERROR_INVALID_ARG);
  EXPECT_EQ(sceCtrlReadLatch(nullptr), CTRL_ERROR_INVALID_ARG);
  EXPECT_EQ(sceCtrlSetSamplingMode(2), CTRL_ERROR_INVALID_ARG);
  EXPECT_EQ(sceCtrlSetSamplingCycle(100), CTRL_ERROR_INVALID_ARG);
  EXPECT_EQ(sceCtrlSetSamplingCycle(0), 0);
  int32_t cycle = -1, mode = -1;
  EXPECT_EQ(sceCtrlGetSamplingCycle(&cycle), 0);
  EXPECT_EQ(sceCtrlGetSamplingMode(&mode), 0);
  EXPECT_EQ(cycle, 0);
  EXPECT_EQ(mode, CTRL_MODE_ANALOG);
}

const char* kScript =
    "# a comment line\n"
    "0-9    stick 128 0      # hold up\n"
    "2      CROSS square\n"
    "4-5    0x1000\n"
    "5      none\n"
    "8-     R stick 255 128\n"
    "20     neutral\n";

TEST_F(Ctrl, PadScriptFrames) {
  std::string error;
  ASSERT_TRUE(plat::CtrlParsePadScript(kScript, &error)) << error;
  struct Case {
    uint32_t frame, buttons;
    uint8_t lx, ly;
  } cases[] = {
      {0, 0, 128, 0},
      {2, CTRL_CROSS | CTRL_SQUARE, 128, 0},
      {3, 0, 128, 0},
      {4, CTRL_TRIANGLE, 128, 0},
      {5, 0, 128, 0},
      {7, 0, 128, 0},
      {8, CTRL_RTRIGGER, 255, 128},
      {10, CTRL_RTRIGGER, 255, 128},
      {20, 0, 128, 128},
      {1000000, CTRL_RTRIGGER, 255, 128},
  };
  for (const Case& c : cases) {
    uint32_t b = 1;
    uint8_t x = 1, y = 1;
    plat::CtrlScriptFrame(c.frame, &b, &x, &y);
    EXPECT_EQ(b, c.buttons) << "frame " << c.frame;
    EXPECT_EQ(x, c.lx) << "frame " << c.frame;
    EXPECT_EQ(y, c.ly) << "frame " << c.frame;
  }
}

TEST_F(Ctrl, PadScriptErrorsNameTheLineAndKeepTheScriptLoaded) {
  ASSERT_TRUE(plat::CtrlParsePadScript("0- CROSS\n", nullptr));
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"0 CROSS\nx CROSS\n", "line 2: bad frame range \"x\" (want N, N-M with M >= N, or N-)"},
      {"5-3 CROSS\n", "line 1: bad frame range \"5-3\" (want N, N-M with M >= N, or N-)"},
      {"-3 CROSS\n", "line 1: bad frame range \"-3\" (want N, N-M with M >= N, or N-)"},
      {"\n\n3 JUMP\n", "line 3: unknown button \"JUMP\""},
      {"3 0x0\n", "line 1: unknown button \"0x0\""},
      {"3 stick 12\n", "line 1: stick wants two numbers from 0 to 255"},
      {"3 stick 12 256\n", "line 1: stick wants two numbers from 0 to 255"},
      {"3 stick -1 0\n", "line 1: stick wants two numbers from 0 to 255"},
      {"3   # nothing\n", "line 1: a frame range wants buttons, none, neutral or a stick"},
      {"99999999999 CROSS\n", "line 1: bad frame range \"99999999999\" (want N, N-M with M >= N, or N-)"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(plat::CtrlParsePadScript(c.text, &error));
    EXPECT_EQ(error, c.error);
  }
  uint32_t b = 0;
  uint8_t x, y;
  plat::CtrlScriptFrame(7, &b, &x, &y);
  EXPECT_EQ(b, CTRL_CROSS);  // the script from before is still there

  std::string error;
  EXPECT_FALSE(plat::CtrlLoadPadScript("/nonexistent/pad.txt", &error));
  EXPECT_EQ(error, "cannot open /nonexistent/pad.txt");
  const std::string path = testing::TempDir() + "bad_pad.txt";
  std::ofstream(path) << "0 CROSS\n1 stick 1\n";
  EXPECT_FALSE(plat::CtrlLoadPadScript(path.c_str(), &error));
  EXPECT_EQ(error, path + ": line 2: stick wants two numbers from 0 to 255");
  std::ofstream(path) << "0-1 SQUARE\n";
  EXPECT_TRUE(plat::CtrlLoadPadScript(path.c_str(), &error));
  plat::CtrlScriptFrame(1, &b, &x, &y);
  EXPECT_EQ(b, CTRL_SQUARE);
  std::remove(path.c_str());
}

// A pad script that is a named pipe (nobody writing) or a folder is refused at once with its
// reason; the script from before stays. A load that waits on the pipe is let go by the test.
TEST_F(Ctrl, APadScriptThatIsNoRegularFileIsRefusedAtOnce) {
  ASSERT_TRUE(plat::CtrlParsePadScript("0-9 CIRCLE\n", nullptr));
  const std::string pipe = testing::TempDir() + "dpx_pad_pipe", folder = testing::TempDir() + "dpx_pad_folder";
  unlink(pipe.c_str());
  rmdir(folder.c_str());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const std::string& path : {pipe, folder}) {
    std::string error;
    auto load = std::async(std::launch::async, [&] { return plat::CtrlLoadPadScript(path.c_str(), &error); });
    const bool done = load.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!done) close(open(path.c_str(), O_WRONLY | O_NONBLOCK));
    EXPECT_TRUE(done) << path << " waited";
    EXPECT_FALSE(load.get()) << path;
    EXPECT_EQ(error, "cannot open " + path + ": not a regular file");
  }
  uint32_t b = 0;
  uint8_t x, y;
  plat::CtrlScriptFrame(3, &b, &x, &y);
  EXPECT_EQ(b, CTRL_CIRCLE);
  unlink(pipe.c_str());
  rmdir(folder.c_str());
}

TEST_F(Ctrl, PadScriptClockStartsAtTheFirstReadAndAdvancesEveryTwoBlanks) {
  ASSERT_TRUE(plat::CtrlParsePadScript("0 CROSS\n1 CIRCLE\n2 SQUARE\n", nullptr));
  g_liveButtons = CTRL_START;  // the script wins over the live source
  for (int i = 0; i < 5; ++i) plat::CtrlSample();  // boot-time blanks do not count
  EXPECT_EQ(plat::CtrlCurrentScriptFrame(), 0u);
  CtrlLatch latch;
  sceCtrlReadLatch(&latch);  // the game's flush at boot: frame 0 from here
  EXPECT_EQ(Peek().buttons, CTRL_CROSS);
  const uint32_t want[] = {CTRL_CROSS, CTRL_CIRCLE, CTRL_CIRCLE, CTRL_SQUARE, CTRL_SQUARE, 0};
  for (uint32_t w : want) {
    plat::CtrlSample();
    EXPECT_EQ(Peek().buttons, w);
  }
  plat::CtrlClearPadScript();
  plat::CtrlSample();
  EXPECT_EQ(Peek().buttons, CTRL_START);
}

// The random pad's frames 0 .. n-1 (buttons and stick packed).
std::vector<uint64_t> RandomFrames(uint64_t seed, uint32_t hold, uint32_t n) {
  plat::CtrlSetRandomPad(seed, hold);
  std::vector<uint64_t> out;
  for (uint32_t f = 0; f < n; ++f) {
    uint32_t b;
    uint8_t x, y;
    plat::CtrlScriptFrame(f, &b, &x, &y);
    out.push_back(uint64_t(b) << 16 | uint64_t(x) << 8 | y);
  }
  return out;
}

TEST_F(Ctrl, RandomPadRepeatsItsSeedAndPressesEverything) {
  const std::vector<uint64_t> a = RandomFrames(7, 20, 3000);
  EXPECT_EQ(RandomFrames(7, 20, 3000), a);  // the same seed, the same presses
  EXPECT_NE(RandomFrames(8, 20, 3000), a);
  // Asked out of order (as a new run of the level does), a frame is still the same.
  plat::CtrlSetRandomPad(7, 20);
  uint32_t b;
  uint8_t x, y;
  plat::CtrlScriptFrame(2500, &b, &x, &y);
  plat::CtrlScriptFrame(100, &b, &x, &y);
  EXPECT_EQ(uint64_t(b) << 16 | uint64_t(x) << 8 | y, a[100]);

  uint32_t seen = 0, longest = 0, run = 0, bursts = 0, starts = 0;
  uint8_t lowX = 255, highX = 0, lowY = 255, highY = 0;
  for (uint64_t f : a) {
    const uint32_t buttons = uint32_t(f >> 16);
    seen |= buttons;
    run = (buttons & CTRL_CROSS) ? run + 1 : 0;
    longest = std::max(longest, run);
    bursts += (buttons & 0xF3F9u) == 0xF3F9u;
    starts += (buttons & CTRL_START) != 0;
    lowX = std::min<uint8_t>(lowX, uint8_t(f >> 8));
    highX = std::max<uint8_t>(highX, uint8_t(f >> 8));
    lowY = std::min<uint8_t>(lowY, uint8_t(f));
    highY = std::max<uint8_t>(highY, uint8_t(f));
  }
  EXPECT_EQ(seen, 0xF3F9u);  // every button but HOME
  EXPECT_GT(bursts, 0u);
  EXPECT_GT(starts, 0u);
  EXPECT_LT(starts, 200u);  // START only now and then
  EXPECT_GT(longest, 10u);
  EXPECT_LE(longest, 45u);  // a press lasts at most HOLD frames (a burst can join two)
  EXPECT_EQ(lowX, 0);
  EXPECT_EQ(highX, 255);
  EXPECT_EQ(lowY, 0);
  EXPECT_EQ(highY, 255);

  // HOLD 1: a press lasts one frame, so a button is never down two frames running but in a burst.
  const std::vector<uint64_t> quick = RandomFrames(7, 1, 3000);
  for (size_t i = 1; i < quick.size(); ++i) {
    const uint32_t both = uint32_t(quick[i] >> 16) & uint32_t(quick[i - 1] >> 16);
    if ((uint32_t(quick[i] >> 16) & 0xF3F9u) != 0xF3F9u && (uint32_t(quick[i - 1] >> 16) & 0xF3F9u) != 0xF3F9u) {
      EXPECT_EQ(both & CTRL_CROSS, 0u) << "frame " << i;
    }
  }
}

TEST_F(Ctrl, RandomPadTakesOverAfterTheScriptsLastFrame) {
  ASSERT_TRUE(plat::CtrlParsePadScript("0-9 stick 128 0\n5-12 CROSS\n20- stick 0 0\n", nullptr));
  plat::CtrlSetRandomPad(3, 20);
  EXPECT_EQ(plat::CtrlRandomPadStart(), 21u);  // an open range counts from its start
  uint32_t b;
  uint8_t x, y;
  plat::CtrlScriptFrame(12, &b, &x, &y);
  EXPECT_EQ(b, CTRL_CROSS);
  plat::CtrlScriptFrame(20, &b, &x, &y);
  EXPECT_EQ(b, 0u);
  EXPECT_EQ(x, 0);
  // From frame 21 the random pad plays its own frame 0 on: the same as without a script.
  std::vector<uint64_t> after;
  for (uint32_t f = 21; f < 521; ++f) {
    plat::CtrlScriptFrame(f, &b, &x, &y);
    after.push_back(uint64_t(b) << 16 | uint64_t(x) << 8 | y);
  }
  plat::CtrlClearPadScript();
  EXPECT_EQ(plat::CtrlRandomPadStart(), 0u);
  EXPECT_EQ(RandomFrames(3, 20, 500), after);

  // The clock starts at the game's first read, as a script's does, and the pad runs on blanks.
  plat::CtrlSetRandomPad(3, 20);
  for (int i = 0; i < 5; ++i) plat::CtrlSample();
  CtrlLatch latch;
  sceCtrlReadLatch(&latch);
  for (uint32_t f = 0; f < 50; ++f) {
    EXPECT_EQ(uint64_t(Peek().buttons) << 16 | uint64_t(Peek().lx) << 8 | Peek().ly, after[f]) << "frame " << f;
    plat::CtrlSample();
    plat::CtrlSample();
  }
}

// Between two levels the clock stands: however many blanks the next level's loading takes, the
// pad goes on from the frame it stood at when the game reads it again, and does not start over.
TEST_F(Ctrl, AHeldClockGoesOnFromItsFrameWhateverTheBlanksBetween) {
  auto play = [](int loadingBlanks) {
    plat::CtrlSetRandomPad(5, 20);
    CtrlLatch latch;
    sceCtrlReadLatch(&latch);
    for (int i = 0; i < 2 * 30; ++i) plat::CtrlSample();
    plat::CtrlHoldPadClock();
    for (int i = 0; i < loadingBlanks; ++i) plat::CtrlSample();
    sceCtrlReadLatch(&latch);
    std::vector<uint64_t> next;
    for (int f = 0; f < 200; ++f) {
      next.push_back(uint64_t(Peek().buttons) << 16 | uint64_t(Peek().lx) << 8 | Peek().ly);
      plat::CtrlSample();
      plat::CtrlSample();
    }
    return next;
  };
  const std::vector<uint64_t> a = play(0), b = play(7), c = play(301);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  const std::vector<uint64_t> first = RandomFrames(5, 20, 200);
  EXPECT_NE(a, first) << "it went on; it did not start over";
  EXPECT_EQ(std::vector<uint64_t>(first.begin() + 30, first.end()), std::vector<uint64_t>(a.begin(), a.end() - 30))
      << "from the frame it stood at";
}

}  // namespace
