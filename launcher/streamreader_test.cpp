// test-labels: streamer
// The launcher's streaming reader over files of a test disc: requests written into a block of its
// own as the game writes them, the reader stepped as the vertical blanks step it; and the game's
// texture streamer served by it, frame by frame.
#include "launcher/streamreader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CORE/launch.h"
#include "ENGINE/texture.h"
#include "HUD/texturestreamer.h"
#include "SHARED/IO/test_disc.h"
#include "platform/kernel/kernel.h"
#include "tools/hudtool/w3dwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(uint32_t size, uint8_t seed) {
  Bytes b(size);
  for (uint32_t i = 0; i < size; ++i) b[i] = uint8_t(seed + i * 13 + (i >> 9));
  return b;
}

class StreamReader : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(disc_.Make({"ART"}));
    file_ = Pattern(1000, 9);
    ASSERT_TRUE(disc_.Write("ART/PIC.BIN", file_));
    block_->streamerMutex = uint32_t(sceKernelCreateMutex("streamer", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
    LSTREAM_Start(block_.get());
    LSTREAM_BeginRun();
    std::memset(buffer_, 0xEE, sizeof buffer_);
  }
  void TearDown() override {
    LSTREAM_Stop();
    sceKernelDeleteMutex(int32_t(block_->streamerMutex));
    EXPECT_TRUE(disc_.Remove());
  }
  StreamRequestBlock& Request() { return *reinterpret_cast<StreamRequestBlock*>(block_->streamer); }
  // What the game's submit writes.
  void Ask(const char* path, uint32_t offset, uint32_t count) {
    Request().path = uint32_t(uintptr_t(path));
    Request().buffer = uint32_t(uintptr_t(buffer_));
    Request().offset = offset;
    Request().count = count;
  }

  TestDisc disc_;
  Bytes file_;
  std::unique_ptr<LauncherBlock> block_ = std::make_unique<LauncherBlock>();
  alignas(16) static inline uint8_t buffer_[STREAM_PIECE_BYTES + 16];
};

// Taken at one blank, read at the next; the name is mapped as the game's file layer maps it.
TEST_F(StreamReader, ARequestIsTakenThenRead) {
  Ask("art\\pic.bin", 10, 100);
  LSTREAM_Tick();
  EXPECT_EQ(Request().status, STREAM_STATUS_READING);
  EXPECT_EQ(buffer_[0], 0xEE) << "nothing read yet";
  LSTREAM_Tick();
  EXPECT_EQ(Request().status, STREAM_STATUS_IDLE);
  EXPECT_EQ(Request().state, 0);
  EXPECT_EQ(std::memcmp(buffer_, file_.data() + 10, 100), 0);
  EXPECT_EQ(buffer_[100], 0xEE);
  LSTREAM_Tick();
  EXPECT_EQ(Request().status, STREAM_STATUS_IDLE) << "a request is read once";

  // A piece that runs past the end of the file gives the bytes there are; the development host's
  // project folder stands for the disc.
  Ask("host0:C:/QEM/PROJECTS/DPX1/ART/PIC.BIN", 900, STREAM_PIECE_BYTES);
  LSTREAM_Tick();
  LSTREAM_Tick();
  EXPECT_EQ(Request().state, 0);
  EXPECT_EQ(std::memcmp(buffer_, file_.data() + 900, 100), 0);
  const LSTREAM_Counts c = LSTREAM_GetCounts();
  EXPECT_EQ(c.reads, 2u);
  EXPECT_EQ(c.bytes, 200u);
  EXPECT_EQ(c.failed, 0u);
}

TEST_F(StreamReader, FailuresSetTheErrorState) {
  struct Case {
    const char* what;
    const char* path;
    uint32_t offset, count;
  };
  for (const Case& c : {Case{"no such file", "ART/NONE.BIN", 0, 16}, Case{"past the end", "ART/PIC.BIN", 1001, 16},
                        Case{"above a piece", "ART/PIC.BIN", 0, STREAM_PIECE_BYTES + 1}}) {
    SCOPED_TRACE(c.what);
    Request() = StreamRequestBlock{};
    LSTREAM_BeginRun();
    Ask(c.path, c.offset, c.count);
    LSTREAM_Tick();
    LSTREAM_Tick();
    EXPECT_EQ(Request().state, STREAM_STATE_ERROR);
    EXPECT_EQ(Request().status, STREAM_STATUS_IDLE);
    EXPECT_EQ(buffer_[0], 0xEE);
    EXPECT_EQ(LSTREAM_GetCounts().failed, 1u);
    EXPECT_EQ(LSTREAM_GetCounts().reads, 0u);
  }
  // While the error stands, nothing new is taken.
  Ask("ART/PIC.BIN", 0, 16);
  LSTREAM_Tick();
  EXPECT_EQ(Request().status, STREAM_STATUS_IDLE);
}

TEST_F(StreamReader, ACancelStopsTheRead) {
  Ask("ART/PIC.BIN", 0, 100);
  LSTREAM_Tick();
  ASSERT_EQ(Request().status, STREAM_STATUS_READING);
  Request().status = STREAM_STATUS_CANCEL;
  LSTREAM_Tick();
  EXPECT_EQ(Request().status, STREAM_STATUS_IDLE);
  EXPECT_EQ(buffer_[0], 0xEE);
  LSTREAM_Tick();
  EXPECT_EQ(buffer_[0], 0xEE) << "the cancelled request is not read later";
  const LSTREAM_Counts c = LSTREAM_GetCounts();
  EXPECT_EQ(c.cancelled, 1u);
  EXPECT_EQ(c.reads, 0u);
}

// The game's streamer and the reader together: one piece a frame, the same frames every time.
TEST_F(StreamReader, ServesTheTextureStreamerOnePieceAFrame) {
  const std::vector<Bytes> entries = {Pattern(100, 1), Pattern(2 * STREAM_PIECE_BYTES + 5, 2)};
  ASSERT_TRUE(disc_.Write("ART/MENU.PAK", hudw::BuildPakk(entries)));
  TEX_Reset();
  alignas(16) static uint8_t target[3 * STREAM_PIECE_BYTES];
  std::vector<int> frames;
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(BACKG_TEXTSTREAMER_SetRequestBlock(block_->streamer), 1);
    ASSERT_EQ(BACKG_TEXTSTREAMER_Start(), 1);
    ASSERT_EQ(BACKG_TEXTSTREAMER_RegisterTarget(0, "ART/MENU.PAK", target, sizeof target), 1);
    ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(0, 2), 1);
    int frame = 0;
    for (; frame < 50 && BACKG_TEXTSTREAMER_GetSlotState(0) != STREAM_SLOT_SHOWN; ++frame) {
      BACKG_TEXTSTREAMER_Update();
      LSTREAM_Tick();  // the frame's vertical blank
    }
    frames.push_back(frame);
    EXPECT_EQ(std::memcmp(target, entries[1].data(), entries[1].size()), 0);
    BACKG_TEXTSTREAMER_Stop();
    for (int i = 0; i < 3 && !BACKG_TEXTSTREAMER_IsStopped(); ++i) {
      BACKG_TEXTSTREAMER_Update();
      LSTREAM_Tick();
    }
    EXPECT_TRUE(BACKG_TEXTSTREAMER_IsStopped());
  }
  // One frame to want the entry, two a piece (submitted and taken, then read), one for the copy of
  // the last piece.
  EXPECT_EQ(frames, (std::vector<int>{8, 8}));
  const LSTREAM_Counts c = LSTREAM_GetCounts();
  EXPECT_EQ(c.reads, 6u);
  EXPECT_EQ(c.bytes, 2u * (2 * STREAM_PIECE_BYTES + 5));
  BACKG_TEXTSTREAMER_SetRequestBlock(nullptr);
}

}  // namespace
