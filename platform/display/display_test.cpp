// test-labels: display
// Shown frames written as PNG files decode, with a reader of our own, to the pixels of the frame
// buffer, in every pixel format, and a picture like a frame of play takes a small part of its
// raw size. The headless frame clock: joined threads meet at every blank and go on one at a time.
#include "platform/display/display.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/display/png_reader.h"
#include "platform/display/test_picture.h"
#include "platform/kernel/kernel.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr int kStride = 512;
constexpr size_t kRawSize = 272 * (480 * 3 + 1);  // the picture's rows as PNG filters them

// A pixel of a 16-bit format widened to 8 bits a channel, as the screen shows it.
uint32_t Widen(int bits, uint32_t v) { return bits == 5 ? (v << 3 | v >> 2) : bits == 6 ? (v << 2 | v >> 4) : v * 17; }

uint32_t Expected(int psm, const void* frame, int x, int y) {
  if (psm == 3) return static_cast<const uint32_t*>(frame)[y * kStride + x] & 0xFFFFFF;
  const uint16_t v = static_cast<const uint16_t*>(frame)[y * kStride + x];
  if (psm == 0) return Widen(5, v & 31) | Widen(6, (v >> 5) & 63) << 8 | Widen(5, v >> 11) << 16;
  if (psm == 1) return Widen(5, v & 31) | Widen(5, (v >> 5) & 31) << 8 | Widen(5, (v >> 10) & 31) << 16;
  return Widen(4, v & 15) | Widen(4, (v >> 4) & 15) << 8 | Widen(4, (v >> 8) & 15) << 16;
}

TEST(DisplayPng, FramesDecodeToTheFrameBufferInEveryFormat) {
  char tmpl[] = "/tmp/dpx_png_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  void* frame = plat::Ptr(plat::kVramBase);
  for (int psm = 0; psm < 4; psm++) {
    SCOPED_TRACE(psm);
    testpicture::Paint(static_cast<uint32_t*>(frame), kStride);  // 16-bit formats read it as other bits
    ASSERT_EQ(sceDisplaySetFrameBuf(frame, kStride, psm, DISPLAY_SETBUF_IMMEDIATE), 0);
    const std::string path = dir + "/f" + std::to_string(psm) + ".png";
    ASSERT_TRUE(display::WriteShownPng(path.c_str()));
    pngread::Picture p;
    std::string error;
    size_t size = 0;
    ASSERT_TRUE(pngread::ReadFile(path, &p, &error, &size)) << error;
    EXPECT_EQ(p.width, 480u);
    EXPECT_EQ(p.height, 272u);
    EXPECT_EQ(p.colourType, 2);  // RGB, no alpha
    int wrong = 0;
    for (int y = 0; y < 272; y++) {
      for (int x = 0; x < 480; x++) {
        const uint8_t* o = &p.pixels[(size_t(y) * 480 + x) * 3];
        wrong += (uint32_t(o[0]) | uint32_t(o[1]) << 8 | uint32_t(o[2]) << 16) != Expected(psm, frame, x, y);
      }
    }
    EXPECT_EQ(wrong, 0);
    if (psm == 3) { EXPECT_LT(size, kRawSize / 5) << "a frame like one of play"; }
  }
  // A folder that is not there: the write fails.
  EXPECT_FALSE(display::WriteShownPng((dir + "/missing/f.png").c_str()));
  sceDisplaySetFrameBuf(nullptr, kStride, 3, DISPLAY_SETBUF_IMMEDIATE);
  std::system(("rm -rf " + dir).c_str());
}

// The shown picture's hash is the 64-bit FNV-1a of its 480 x 272 RGB bytes, row by row, in every
// pixel format (two runs' logs are compared by it), and 0 when nothing is shown.
TEST(DisplayHash, IsFnv1aOfTheShownRgbInEveryFormat) {
  void* frame = plat::Ptr(plat::kVramBase);
  testpicture::Paint(static_cast<uint32_t*>(frame), kStride);
  for (int psm = 0; psm < 4; psm++) {
    SCOPED_TRACE(psm);
    ASSERT_EQ(sceDisplaySetFrameBuf(frame, kStride, psm, DISPLAY_SETBUF_IMMEDIATE), 0);
    uint64_t want = 0xCBF29CE484222325ull;
    for (int y = 0; y < 272; y++)
      for (int x = 0; x < 480; x++)
        for (int c = 0; c < 3; c++) want = (want ^ ((Expected(psm, frame, x, y) >> (8 * c)) & 0xFF)) * 0x100000001B3ull;
    EXPECT_EQ(display::HashShownInHook(), want);
  }
  sceDisplaySetFrameBuf(nullptr, kStride, 3, DISPLAY_SETBUF_IMMEDIATE);
  EXPECT_EQ(display::HashShownInHook(), 0u);
}

// Shown frames' files are written in the background: each holds the picture as it was shown, even
// when the frame buffer is drawn over at once (the next frame), and a folder that is not there
// loses its frames with a message, not the run.
TEST(DisplayPng, ShownFramesKeepThePictureShownWhileTheyAreWrittenLater) {
  char tmpl[] = "/tmp/dpx_png_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  display::Options o;
  o.pngFolder = dir.c_str();
  o.pngEvery = 1;
  ASSERT_TRUE(display::Configure(o));
  auto* frame = static_cast<uint32_t*>(plat::Ptr(plat::kVramBase));
  const uint32_t first = display::ShownFrames();
  constexpr int kFrames = 8;  // more than wait to be written at once
  for (int i = 0; i < kFrames; ++i) {
    for (int p = 0; p < 272 * kStride; ++p) frame[p] = 0x102030u * uint32_t(i + 1) & 0xFFFFFF;
    ASSERT_EQ(sceDisplaySetFrameBuf(frame, kStride, 3, DISPLAY_SETBUF_IMMEDIATE), 0);
  }
  for (int p = 0; p < 272 * kStride; ++p) frame[p] = 0;
  display::WaitPngs();
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    char name[64];
    std::snprintf(name, sizeof name, "/frame%05u.png", first + uint32_t(i));
    pngread::Picture p;
    std::string error;
    ASSERT_TRUE(pngread::ReadFile(dir + name, &p, &error)) << error;
    const uint32_t want = 0x102030u * uint32_t(i + 1) & 0xFFFFFF;
    int wrong = 0;
    for (size_t k = 0; k < p.pixels.size(); k += 3)
      wrong += (uint32_t(p.pixels[k]) | uint32_t(p.pixels[k + 1]) << 8 | uint32_t(p.pixels[k + 2]) << 16) != want;
    EXPECT_EQ(wrong, 0);
  }
  const std::string missing = dir + "/missing";
  o.pngFolder = missing.c_str();
  ASSERT_TRUE(display::Configure(o));
  testing::internal::CaptureStderr();
  ASSERT_EQ(sceDisplaySetFrameBuf(frame, kStride, 3, DISPLAY_SETBUF_IMMEDIATE), 0);
  display::WaitPngs();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("display: cannot write " + missing + "/frame"), std::string::npos);
  display::Configure(display::Options{});
  sceDisplaySetFrameBuf(nullptr, kStride, 3, DISPLAY_SETBUF_IMMEDIATE);
  std::system(("rm -rf " + dir).c_str());
}

// Two threads of the frame clock, the younger one slow: they meet at every blank (each waits as
// many blanks as it loops, not one the other gives), and after each blank the older goes on first
// and the younger only once the older waits again, so their log alternates strictly. Without any
// joined thread a wait gives the next blank at once.
constexpr int kLoops = 40;
std::string g_clockLog;  // written by one thread at a time, which is what the test shows

int SlowMember(uint32_t, void*) {
  for (int i = 0; i < kLoops; ++i) {
    g_clockLog += 'y';
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    sceDisplayWaitVblankStart();
  }
  display::QuitFrameClock(sceKernelGetThreadId());
  sceKernelExitThread(0);
  return 0;
}

TEST(DisplayFrameClock, JoinedThreadsMeetAtEveryBlankAndGoOnOneAtATime) {
  const int32_t self = sceKernelGetThreadId();  // the older of the two
  const int32_t slow = sceKernelCreateThread("frame clock member", SlowMember, 40, 4096, 0, nullptr);
  ASSERT_GT(slow, self);
  g_clockLog.clear();
  display::JoinFrameClock(self);
  display::JoinFrameClock(slow);
  const uint64_t before = display::BlankCount();
  for (int i = 0; i < kLoops; ++i) {
    g_clockLog += 'o';
    if (i == 0) {
      ASSERT_EQ(sceKernelStartThread(slow, 0, nullptr), 0);
    }
    sceDisplayWaitVblankStart();
  }
  display::LeaveFrameClock(self);
  ASSERT_EQ(plat::KernelWaitThreadFinished(slow, 5000000), 0);
  EXPECT_EQ(display::BlankCount() - before, uint64_t(kLoops));
  std::string want;
  for (int i = 0; i < kLoops; ++i) want += "oy";
  EXPECT_EQ(g_clockLog, want);
  sceKernelDeleteThread(slow);

  const uint64_t alone = display::BlankCount();
  for (int i = 0; i < 5; ++i) sceDisplayWaitVblankStart();
  EXPECT_EQ(display::BlankCount() - alone, 5u);
}

}  // namespace
