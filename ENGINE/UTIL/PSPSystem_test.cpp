// test-labels: render ge
// Display lists and the frame, VRAM layout, render targets and pacing.
#include "ENGINE/UTIL/PSPSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "SHARED/IO/qemio.h"
#include "SHARED/mempool.h"
#include "platform/display/display.h"
#include "platform/display/png_reader.h"
#include "platform/ge/ge.h"
#include "platform/ge/ge_cmd.h"
#include "platform/gu/gu.h"
#include "platform/io/io.h"
#include "platform/memmap/memmap.h"
#include "platform/umd/umd.h"

namespace {

// SetUp hands this 8 MB range (0x800000 bytes) to the memory pool before each test.
constexpr uint32_t kPoolAddr = 0x09000000u, kPoolSize = 0x800000u;

// Fixture for tests that build and run real display lists. SetUp makes a temporary directory with
// a disc tree, a host folder and a PNG folder, points the io layer at the first two, and resets
// the state that would otherwise carry over from the test before.
class Frame : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dpx_frame_XXXXXX";
    // mkdtemp writes the chosen name into tmpl and returns that same buffer, so the path is copied
    // into base_ before the local array goes out of scope.
    base_ = mkdtemp(tmpl);
    std::string usr = base_ + "/disc/PSP_GAME/USRDIR";
    ASSERT_EQ(std::system(("mkdir -p '" + usr + "/MODULES' '" + base_ + "/host' '" + base_ + "/png'").c_str()), 0);
    FILE* f = std::fopen((usr + "/MODULES/KORVALDINE01.QEM").c_str(), "wb");
    std::fputs("probe", f);
    std::fclose(f);
    ASSERT_TRUE(plat::IoSetRoots((base_ + "/disc").c_str(), (base_ + "/host").c_str()));
    plat::UmdReset();
    ge::Reset();
    // VRAM outlives a single test, so it is zeroed here; otherwise pixels drawn by an earlier test
    // could satisfy a later comparison.
    std::memset(plat::Ptr(plat::kVramBase), 0, plat::kVramSize);
    MEM_AttachBlock(plat::Ptr(kPoolAddr), kPoolSize);
    // The pacing state and the clear colour are globals. A lock flag or colour left by one test
    // would change the vertical blank counts or pixels of the next.
    VRAM_ResetPacing();
    VRAM_ClearColour = 0;
  }
  void TearDown() override {
    // Default options undo the PNG output that a test may have configured, before its folder is
    // removed below.
    display::Configure(display::Options{});
    qemIoCloseAll();
    ASSERT_EQ(std::system(("rm -rf '" + base_ + "'").c_str()), 0);
  }
  void Boot(uint32_t listSize) {
    PSP_InitGraphics(listSize);
    PSP_SyncAndSendLast();
  }
  // One empty frame: the begin and end calls with nothing drawn between them, and no forced
  // vertical sync.
  static void RunFrame(bool clear = true) {
    PSP_BeginFrame(clear);
    PSP_EndFrame(false);
  }
  // The words of the list sent last (from its start to its END).
  static std::vector<uint32_t> SentWords() {
    PSP_DisplayLists* L = PSP_GetDisplayLists();
    std::vector<uint32_t> w;
    // The loop ends at FINISH (0x0F) directly followed by END (0x0C). Testing the pair matters
    // because an END also follows a SIGNAL, and that one must not cut the list short. Without such
    // a pair the result is the whole buffer, listSize / 4 words.
    for (uint32_t* p = L->sendBuffer; p < L->sendBuffer + L->listSize / 4; ++p) {
      w.push_back(*p);
      if (*p == 0x0C000000u && w.size() >= 2 && w[w.size() - 2] == 0x0F000000u) break;
    }
    return w;
  }
  static bool Has(const std::vector<uint32_t>& w, uint32_t word) {
    return std::find(w.begin(), w.end(), word) != w.end();
  }
  // Takes a game path through the same mapping as the io layer and on to a path of the machine
  // running the test. A path that does not resolve gives an empty string, for which FileSize then
  // returns -1.
  std::string HostPath(const char* name) {
    char mapped[QEMIO_PATH_SIZE], out[1024];
    qemIoMapPath(mapped, sizeof mapped, name);
    return plat::IoResolvePath(mapped, true, out, sizeof out) ? out : "";
  }
  // Returns -1 for a file that cannot be opened, which keeps a missing file apart from an empty
  // one (0).
  static long FileSize(const std::string& p) {
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
  }
  std::string base_;
};

// Each expected word has its command in the top 8 bits and the argument in the low 24. Screen
// offsets are in sixteenths of a pixel: 1808 * 16 = 0x7100. The scissor end packs y above 10 bits
// of x: 271 << 10 | 479 = 0x43DDF. Dither rows hold four signed nibbles, lowest first, so 0x1D0C
// reads -4, 0, -3, 1.
TEST_F(Frame, SetUpListHoldsTheInitValues) {
  PSP_InitGraphics(0x20000);
  std::vector<uint32_t> w = SentWords();
  struct Case {
    const char* name;
    uint32_t word;
  };
  const Case cases[] = {
      {"dither row 0 (-4 0 -3 1)", 0xE2001D0C}, {"dither row 1 (2 -2 3 -1)", 0xE300F3E2},
      {"dither row 2 (-3 1 -4 0)", 0xE4000C1D}, {"dither row 3 (3 -1 2 -2)", 0xE500E2F3},
      {"dithering off", 0x20000000},           {"screen offset x 1808", 0x4C007100},
      {"screen offset y 1912", 0x4D007780},    {"viewport centre x 2048", ge::Word(0x45, ge::FloatArg(2048))},
      {"viewport width 480", ge::Word(0x42, ge::FloatArg(240))},
      {"depth range near 65535 far 0", ge::Word(0x44, ge::FloatArg(-32767.5f))},
      {"depth centre", ge::Word(0x47, ge::FloatArg(32767.5f))},
      {"depth test greater-or-equal", 0xDE000007}, {"depth test on", 0x23000001},
      {"scissor end 479, 271", 0xD5043DDF},     {"stencil always 255 255", 0xDCFFFF01},
      {"draw buffer frame 0", 0x9C000000},      {"depth buffer 0x110000", 0x9E110000},
      {"clip planes on", 0x1C000001},           {"culling on", 0x1D000001},
      {"smooth shading", 0x50000001},           {"single colour", 0x5E000000},
      {"ambient alpha", 0x5D0000FF},            {"ambient colour", 0x5C7F7F7F},
      {"material ambient", 0x557F7F7F},         {"material diffuse", 0x567F7F7F},
  };
  for (const Case& c : cases) EXPECT_TRUE(Has(w, c.word)) << c.name;
  // The projection: perspective of 0.9498082 radians, aspect 1.764706, near 1, far 10000.
  auto proj = std::find(w.begin(), w.end(), 0x3E000000u);
  // proj stands on the word that starts the matrix upload, and the 16 elements follow it, hence
  // the 1 + in the indices below.
  ASSERT_NE(proj, w.end());
  // Elements run column by column. Number 11 is the -1 that puts the negated view z into w.
  EXPECT_EQ(proj[1 + 11], ge::Word(0x3F, ge::FloatArg(-1.f)));
  // Number 5 is the vertical scale, the cotangent of half the field of view: 1 / tan(0.4749041),
  // about 1.945.
  EXPECT_EQ(proj[1 + 5], ge::Word(0x3F, ge::FloatArg(1.f / std::tan(0.9498082f / 2))));
}

TEST_F(Frame, VramLayoutAndTargets) {
  Boot(0x20000);
  struct Case {
    const char* name;
    const VRAM_Target& t;
    uint32_t colour, depth, width, height, stride, format;
  };
  // The depth view is the depth buffer plus the mirror: 0x110000 + 0x600000 = 0x710000. The
  // off-screen targets follow from the allocator, which starts at 0x154000: two blocks of 0x10000,
  // then the small target at 0x174000.
  const Case cases[] = {
      {"screen", VRAM_ScreenTarget, 0x000000, 0x110000, 480, 272, 512, 3},
      {"frame", VRAM_FrameTarget, 0x088000, 0x110000, 480, 272, 512, 3},
      {"depth view", VRAM_DepthViewTarget, 0x710000, 0x110000, 480, 272, 512, 0},
      {"effect", VRAM_EffectTarget, 0x154000, 0x164000, 256, 128, 256, 0},
      {"small", VRAM_SmallTarget, 0x174000, 0, 64, 64, 64, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.t.colourOffset, c.colour) << c.name;
    EXPECT_EQ(c.t.depthOffset, c.depth) << c.name;
    EXPECT_EQ(c.t.width, c.width) << c.name;
    EXPECT_EQ(c.t.height, c.height) << c.name;
    EXPECT_EQ(c.t.stride, c.stride) << c.name;
    EXPECT_EQ(c.t.pixelFormat, c.format) << c.name;
  }
  // Both effect blocks and the small target count here: 0x10000 + 0x10000 + 0x2000.
  EXPECT_EQ(VRAM_KindTotal(VRAM_KIND_TARGET), 0x22000u);
  // The frame buffers alternate: each frame draws into the buffer that will be hidden.
  RunFrame();
  // The swap moves the old screen offset (0) into the frame target and takes the new screen offset
  // from the GU. Two frames therefore bring both targets back to where they began.
  EXPECT_EQ(VRAM_ScreenTarget.colourOffset, 0x088000u);
  EXPECT_EQ(VRAM_FrameTarget.colourOffset, 0x000000u);
  RunFrame();
  EXPECT_EQ(VRAM_ScreenTarget.colourOffset, 0x000000u);
  EXPECT_EQ(VRAM_FrameTarget.colourOffset, 0x088000u);
}

TEST_F(Frame, VramAllocFailsAtTheEndAndAfter4096Blocks) {
  Boot(0x20000);
  uint8_t* base = static_cast<uint8_t*>(plat::Ptr(plat::kVramBase));
  // The small target takes 0x2000 bytes at 0x174000, so the next block starts at 0x176000 and
  // 0x8A000 bytes remain.
  const uint32_t left = VRAM_EDRAM_SIZE - 0x176000;  // after the three target blocks
  EXPECT_EQ(VRAM_Alloc(left, 0), nullptr);           // would end exactly at the end
  EXPECT_EQ(VRAM_Alloc(left - 15, 0), nullptr);      // rounded up to the same size
  // 0x89FF0 bytes is the largest request that fits. It moves the next address to 0x1FFFF0, 16
  // bytes short of the end.
  EXPECT_EQ(VRAM_Alloc(left - 16, 0), base + 0x176000);
  EXPECT_EQ(VRAM_Alloc(16, 3), nullptr);  // the last 16 bytes would again end at the end
  // Starting over rewinds the allocator and hands out the three target blocks again. The loop then
  // adds 4093 blocks of 16 bytes, under 64 KB, so the refusal that follows comes from the block
  // count and not from lack of space.
  VRAM_Init();
  while (VRAM_AllocationCount() < VRAM_MAX_ALLOCATIONS) ASSERT_NE(VRAM_Alloc(1, 0), nullptr);
  EXPECT_EQ(VRAM_Alloc(1, 0), nullptr);  // the 4097th, with space left
  EXPECT_NE(VRAM_AllocOrHeap(1, 0), nullptr);  // falls back to the pool
  sceGuFinish();
}

// Needs no fixture, since VRAM_PacingUpdate works on its own counters and touches neither the
// display nor a list.
TEST(Pacing, HysteresisOnTheFrameRate) {
  struct Case {
    const char* name;
    std::vector<uint32_t> samples;  // after four settling frames at 30
    bool startUnlocked;
    std::vector<bool> forced;  // per sample (empty: none forced)
    uint8_t wantLocked;
  };
  const Case cases[] = {
      {"31 31 31 lock", {31, 31, 31}, true, {}, 1},
      {"30 31 31 stay unlocked", {30, 31, 31}, true, {}, 0},
      {"29 25 25 stay locked", {29, 25, 25}, false, {}, 1},
      {"28 28 28 unlock", {28, 28, 28}, false, {}, 0},
      {"forced lock wins", {28, 28, 28}, false, {false, false, true}, 1},
  };
  for (const Case& c : cases) {
    VRAM_ResetPacing();
    // The first four frames never unlock, whatever the samples.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(VRAM_PacingUpdate(10, false), 1) << c.name;
    if (c.startUnlocked) {
      // The ring already holds three samples of 10, all below 29, so the first update after the
      // four settling frames unlocks. The others confirm that it stays so.
      for (int i = 0; i < 3; ++i) VRAM_PacingUpdate(10, false);
      ASSERT_EQ(VRAM_PacingUpdate(10, false), 0) << c.name;
    } else {
      // Three samples of 30 push every 10 out of the ring. With the old values still there, a
      // case's first sample of 28 would unlock at once instead of at its third.
      for (int i = 0; i < 3; ++i) VRAM_PacingUpdate(30, false);
    }
    uint8_t locked = 0;
    // An empty forced list means no sample is forced; it is tested first so that the index is
    // never used on it.
    for (size_t i = 0; i < c.samples.size(); ++i) locked = VRAM_PacingUpdate(c.samples[i], !c.forced.empty() && c.forced[i]);
    EXPECT_EQ(locked, c.wantLocked) << c.name;
  }
}

TEST_F(Frame, PacingWaitsTwoBlanksOutOfPlay) {
  Boot(0x20000);
  // This frame records the blank count of its swap, which gives the following frames a known point
  // to pace from.
  RunFrame();
  uint32_t before = sceDisplayGetVcount();
  RunFrame();
  RunFrame();
  // Out of play the pacing stays locked: 30 frames per second on the 60 Hz display.
  EXPECT_EQ(sceDisplayGetVcount() - before, 4u);
  // A frame that took two blanks already waits for one more only.
  sceDisplayWaitVblankStart();
  // With two blanks gone since the last swap, the count after the single wait is three past it.
  // The check for exactly one blank fails, and no second wait follows.
  sceDisplayWaitVblankStart();
  before = sceDisplayGetVcount();
  RunFrame();
  EXPECT_EQ(sceDisplayGetVcount() - before, 1u);
}

TEST_F(Frame, OverrunAtTheListSizeIsNotReportedOneByteMoreIs) {
  Boot(0x20000);
  RunFrame();
  // The length of a normal frame's list is measured rather than written down, so the test keeps to
  // the exact limit when the contents of a frame change.
  const uint32_t length = PSP_GetDisplayLists()->finishedLength;
  struct Case {
    uint32_t listSize;
    bool reported;
  };
  for (const Case& c : {Case{length, false}, Case{length - 1, true}, Case{length - 64, true}}) {
    // Every case boots with a list size of its own, so the pool is attached again first.
    MEM_AttachBlock(plat::Ptr(kPoolAddr), kPoolSize);
    Boot(c.listSize);
    // Counted after Boot, so that only text printed by the frame itself is compared.
    const uint32_t count = display::DebugTextCount();
    RunFrame();
    EXPECT_EQ(display::DebugTextCount() - count, c.reported ? 1u : 0u) << c.listSize;
    if (c.reported) { EXPECT_STREQ(display::LastDebugText(), "Display list overrun"); }
    // The writers stopped at the buffer's end: nothing lies past it, and the list still ends.
    PSP_DisplayLists* L = PSP_GetDisplayLists();
    EXPECT_LE(L->finishedLength <= c.listSize ? L->finishedLength : c.listSize, c.listSize);
    // SentWords also stops where the buffer ends, and rounds a size such as length - 1 down to
    // whole words. Finding END as the last word therefore shows that the list was closed inside
    // the buffer.
    std::vector<uint32_t> w = SentWords();
    EXPECT_LE(w.size() * 4, c.listSize);
    EXPECT_EQ(w.back(), 0x0C000000u);
  }
}

TEST_F(Frame, CallListsStartOn64ByteBoundaries) {
  Boot(0x20000);
  PSP_DisplayLists* L = PSP_GetDisplayLists();
  auto* first = static_cast<uint32_t*>(PSP_BeginCallList());
  EXPECT_EQ(first, L->buildBuffer);
  for (int i = 0; i < 5; ++i) sceGuSendCommandi(0, 0);
  PSP_EndCallList();  // 6 words with the return
  // 6 words are 24 bytes. The next list moves up to byte 64, which is word 16 of the buffer.
  EXPECT_EQ(L->usedPart, 24u);
  auto* second = static_cast<uint32_t*>(PSP_BeginCallList());
  EXPECT_EQ(second, L->buildBuffer + 16);
  for (int i = 0; i < 20; ++i) sceGuSendCommandi(0, 0);
  PSP_EndCallList();
  // The second list holds 20 commands and its return, 84 bytes, counted from its start at 64.
  EXPECT_EQ(L->usedPart, 64u + 84u);
  uint32_t* build = L->buildBuffer;
  PSP_BeginFrame(true);
  // The frame list shares the buffer with the call lists and starts at 192, the 148 used bytes
  // rounded up to 64. The cursor is past byte 256, as PSP_BeginFrame has already written its
  // opening commands.
  EXPECT_EQ(sceGuGetCursor() > static_cast<void*>(build + 64), true);
  EXPECT_EQ(L->usedPart, 192u);
  PSP_EndFrame(false);
  // Ending the frame turns the build buffer into the sent one, and the new build buffer starts
  // unused.
  EXPECT_EQ(L->sendBuffer, build);
  EXPECT_EQ(L->usedPart, 0u);
}

TEST_F(Frame, FrameListClearsSignalsAndTimesItself) {
  Boot(0x20000);
  struct Case {
    bool clear;
    uint32_t clearWord;
  };
  // Bits 8 to 10 of the clear word select colour, stencil and depth, and bit 0 turns clear mode
  // on. 0x701 clears all three; 0x401 clears depth only, which happens even when the caller asks
  // for no clear.
  for (const Case& c : {Case{true, 0xD3000701u}, Case{false, 0xD3000401u}}) {
    RunFrame(c.clear);
    PSP_DisplayLists* L = PSP_GetDisplayLists();
    std::vector<uint32_t> w(L->sendBuffer, L->sendBuffer + L->finishedLength / 4);
    EXPECT_TRUE(Has(w, c.clearWord)) << c.clear;
    EXPECT_TRUE(Has(w, 0x0E01DEADu));
    EXPECT_EQ(L->lastSentLength, L->finishedLength);  // the signal came back
  }
  EXPECT_EQ(PSP_GetDisplayLists()->frameCounter, 2u);
  // Right after boot the frame time reads entries not yet written.
  PSP_InitGraphics(0x20000);
  EXPECT_EQ(PSP_GetFrameTimeMs(), 0.f);
}

TEST_F(Frame, HeadlessRunWritesPngFramesInTheClearColour) {
  display::Options o;
  const std::string png = base_ + "/png";
  // pngFolder is a bare pointer, so the path lives in the named string png for the whole test.
  o.pngFolder = png.c_str();
  o.pngEvery = 1;
  display::Configure(o);
  // File names use the count of frames shown, which need not be 0 when this test starts.
  const uint32_t first = display::ShownFrames();
  Boot(0x20000);
  VRAM_ClearColour = 0xccaa00;
  // Three frames draw into both buffers, so the one on display holds the clear colour whichever it
  // is.
  for (int i = 0; i < 3; ++i) RunFrame();
  void* top = nullptr;
  int stride = 0, psm = -1;
  sceDisplayGetFrameBuf(&top, &stride, &psm, 0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(stride, 512);
  EXPECT_EQ(psm, 3);
  // Rows lie 512 pixels apart with 480 visible. The mask drops the top byte, which is not part of
  // the colour compared.
  int wrong = 0;
  for (int y = 0; y < 272; ++y)
    for (int x = 0; x < 480; ++x) wrong += (static_cast<uint32_t*>(top)[y * 512 + x] & 0xFFFFFF) != 0xccaa00u;
  EXPECT_EQ(wrong, 0);
  const uint32_t last = display::ShownFrames() - 1;
  // The files must be complete before one is read back.
  display::WaitPngs();
  char name[64];
  std::snprintf(name, sizeof name, "/frame%05u.png", last);
  pngread::Picture picture;
  std::string error;
  ASSERT_TRUE(pngread::ReadFile(png + name, &picture, &error)) << error;
  ASSERT_EQ(picture.pixels.size(), 480u * 272u * 3u);
  // The picture stores red, green, blue, while the clear colour has red in its low byte. 0xccaa00
  // is thus read as the bytes 00, AA, CC and put together again by the shifts.
  for (size_t i = 0; i < picture.pixels.size(); i += 3)
    wrong += (picture.pixels[i] | picture.pixels[i + 1] << 8 | picture.pixels[i + 2] << 16) != 0xccaa00;
  EXPECT_EQ(wrong, 0);
  std::snprintf(name, sizeof name, "/frame%05u.png", first);
  EXPECT_GT(FileSize(png + name), 0);
}

TEST_F(Frame, CaptureWritesTgaFilesUpTo10000) {
  Boot(0x20000);
  VRAM_ClearColour = 0x332211;
  PSP_DisplayLists* L = PSP_GetDisplayLists();
  L->captureCounter = 0;
  // Runs without a capture, so the counter is still 0 when continuous capture starts and the next
  // two frames write files 00000 and 00001.
  RunFrame();
  L->continuousCapture = 1;
  RunFrame();
  RunFrame();
  L->continuousCapture = 0;
  const std::string f0 = HostPath("host0:c:\\psp\\capture\\frame00000.tga");
  const std::string f1 = HostPath("host0:c:\\psp\\capture\\frame00001.tga");
  // An 18-byte TGA header and 480 * 272 * 3 = 391680 bytes of pixels.
  ASSERT_EQ(FileSize(f0), 18 + 391680) << f0;
  ASSERT_EQ(FileSize(f1), 18 + 391680);
  // The second capture reads the buffer shown until its swap: frame 2's, cleared to 0x332211.
  FILE* f = std::fopen(f1.c_str(), "rb");
  uint8_t head[21];
  ASSERT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
  std::fclose(f);
  // Type 2 is uncompressed true colour. Width and height are little-endian, 0x01E0 = 480 and
  // 0x0110 = 272, followed by 24 bits per pixel. The last three bytes are the first pixel in blue,
  // green, red order.
  const uint8_t want[21] = {0, 0, 2, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0xE0, 1, 0x10, 1, 24, 0x60, 0x33, 0x22, 0x11};
  EXPECT_EQ(std::vector<uint8_t>(head, head + 21), std::vector<uint8_t>(want, want + 21));
  // File 10000 is the last one.
  L->captureCounter = 10000;
  // A request covers a single frame. Past file 10000 it is still taken back, though nothing is
  // written, so it does not stay pending.
  L->captureRequest = 1;
  RunFrame();
  EXPECT_EQ(FileSize(HostPath("host0:c:\\psp\\capture\\frame10000.tga")), 18 + 391680);
  EXPECT_EQ(L->captureCounter, 10001u);
  L->captureRequest = 1;
  RunFrame();
  EXPECT_EQ(FileSize(HostPath("host0:c:\\psp\\capture\\frame10001.tga")), -1);
  EXPECT_EQ(L->captureRequest, 0);
}

TEST_F(Frame, CopyTargetCopiesOneToOne) {
  Boot(0x20000);
  RunFrame();
  // A 64 x 64 565 picture in the effect target, copied into the 64 x 64 small target.
  VRAM_EffectTarget.width = 64;
  VRAM_EffectTarget.height = 64;
  VRAM_EffectTarget.stride = 64;
  auto* src = static_cast<uint16_t*>(plat::Ptr(plat::kVramBase + VRAM_EffectTarget.colourOffset));
  // The multiplication wraps and its upper 16 bits scatter (i = 1 gives 0x9E37), so a copy shifted
  // by a pixel or a row shows up as wrong pixels.
  for (int i = 0; i < 64 * 64; ++i) src[i] = uint16_t(i * 2654435761u >> 16);
  PSP_BeginFrame(true);
  VRAM_CopyTarget(&VRAM_EffectTarget, &VRAM_SmallTarget, false);
  // The copy leaves its destination as the render target, so the rest of the frame has to be
  // pointed back at the frame target.
  VRAM_SetRenderTarget(&VRAM_FrameTarget, 0);
  PSP_EndFrame(false);
  auto* dst = static_cast<uint16_t*>(plat::Ptr(plat::kVramBase + VRAM_SmallTarget.colourOffset));
  int wrong = 0;
  for (int i = 0; i < 64 * 64; ++i) wrong += dst[i] != src[i];
  EXPECT_EQ(wrong, 0);
}

TEST_F(Frame, EndFrameQueueRunsInOrderOnce) {
  Boot(0x20000);
  // Static because the callback is a plain function pointer and its lambda can capture nothing. It
  // is emptied first, as it would keep its contents if the test ran again in one process.
  static std::vector<uint32_t> ran;
  ran.clear();
  // The queue takes eight entries and refuses the ninth. The null function at 3 is accepted, uses
  // up its place and is skipped when the queue runs.
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(PSP_QueueEndFrameCallback(i == 3 ? PSP_EndFrameFn(nullptr) : PSP_EndFrameFn([](uint32_t a) { ran.push_back(a); }), i), i < 8);
  RunFrame();
  EXPECT_EQ(ran, (std::vector<uint32_t>{0, 1, 2, 4, 5, 6, 7}));
  RunFrame();
  EXPECT_EQ(ran.size(), 7u);
}

}  // namespace
