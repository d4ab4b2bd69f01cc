// test-labels: streamer
// The background texture streamer over a package on a test disc, a request block of its own and a
// stand-in for the launcher's reader that takes and finishes each read when the test says so.
#include "HUD/texturestreamer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CORE/game_main.h"
#include "ENGINE/texture.h"
#include "HUD/hud_list_walk.h"
#include "HUD/streamer_test_rig.h"
#include "SHARED/IO/test_disc.h"
#include "SHARED/error_capture.h"
#include "platform/gu/gu.h"
#include "tools/gimwriter/gimwriter.h"
#include "tools/hudtool/w3dwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr char kPackage[] = "ART/TEST.PAK";
// Three whole pieces, 73,728 bytes, so an entry of two pieces and a bit fits while entry 5 misses
// by a single byte.
constexpr uint32_t kTargetBytes = 3 * STREAM_PIECE_BYTES;

Bytes Pattern(uint32_t size, uint8_t seed) {
  Bytes b(size);
  // The (i >> 8) term shifts each 256-byte run by one. Without it the bytes would repeat every
  // 256, and as a piece is 96 such runs, a piece copied to another piece's offset would look
  // right. With it the second piece begins at seed + 96.
  for (uint32_t i = 0; i < size; ++i) b[i] = uint8_t(seed + i * 7 + (i >> 8));
  return b;
}

// Entries 1 to 5: small, exactly one piece, one byte over, two pieces and a bit, larger than the
// target buffers.
const std::vector<Bytes> kEntries = {Pattern(100, 1), Pattern(STREAM_PIECE_BYTES, 2),
                                     Pattern(STREAM_PIECE_BYTES + 1, 3), Pattern(2 * STREAM_PIECE_BYTES + 5, 4),
                                     Pattern(kTargetBytes + 1, 5)};

class Streamer : public testing::Test {
 protected:
  // The texture table is emptied ahead of rig_.Start, because starting the streamer takes textures
  // from it. The targets are shared by all the tests, so they are filled again each time with
  // 0xEE, which makes a stray write visible.
  void SetUp() override {
    TEX_Reset();
    ASSERT_TRUE(disc_.Make({"ART"}));
    package_ = hudw::BuildPakk(kEntries);
    ASSERT_TRUE(disc_.Write(kPackage, package_));
    ASSERT_TRUE(rig_.Start());
    for (auto& t : targets_) std::memset(t, 0xEE, sizeof t);
  }
  void TearDown() override {
    rig_.Stop();
    EXPECT_TRUE(disc_.Remove());
  }
  StreamRequestBlock& Block() { return rig_.Block(); }

  // The reader's two steps: take a request written since the last one, then finish it (the bytes
  // of the package at the offset, as many as there are, into the buffer).
  bool Take() {
    StreamRequestBlock& b = Block();
    // A request is waiting when status is 0 and count is not; status 1 or 2 means the reader
    // already has one. Returning false changes nothing, so loops can use this as a poll.
    if (b.status != 0 || b.count == 0) return false;
    reads_.push_back(b.count);
    offsets_.push_back(b.offset);
    b.status = 1;
    return true;
  }
  void Finish() {
    StreamRequestBlock& b = Block();
    // Only a read in progress can be finished. A cancelled one has status 2, so the tests that
    // cancel end the read by setting the block themselves.
    ASSERT_EQ(b.status, 1);
    auto* to = reinterpret_cast<uint8_t*>(uintptr_t(b.buffer));
    // A first read is a whole piece even when the entry is shorter, so a request may reach past
    // the end of the package; the second bound stops the copy there.
    for (uint32_t i = 0; i < b.count && b.offset + i < package_.size(); ++i) to[i] = package_[b.offset + i];
    // Count goes to 0 along with status, or Take would pick up the same request again.
    b.count = 0;
    b.status = 0;
  }
  // Frames of game update and reader steps until the slot leaves loading (at most `frames`).
  void Run(int32_t slot, int frames = 20) {
    // Each pass does one update and one reader step, so a read needs one pass to be taken and
    // another to be finished: the three reads of entry 4 need at least six, well inside the
    // default 20. Running out of frames is not reported here, so callers check the slot's state. A
    // slot already shown or failed still gets one pass.
    for (int i = 0; i < frames; ++i) {
      BACKG_TEXTSTREAMER_Update();
      if (Block().status == 1) Finish();
      else Take();
      const int32_t st = BACKG_TEXTSTREAMER_GetSlotState(slot);
      if (st == STREAM_SLOT_SHOWN || st == STREAM_SLOT_FAILED) return;
    }
  }
  // The size is what the streamer is told, not the real room, so a test can declare a small buffer
  // and look for writes beyond it.
  int Register(int32_t slot, uint32_t bytes = kTargetBytes) {
    return BACKG_TEXTSTREAMER_RegisterTarget(slot, kPackage, targets_[slot], bytes);
  }

  TestDisc disc_;
  Bytes package_;
  StreamerRig rig_;
  std::vector<uint32_t> reads_, offsets_;
  // The 16 spare bytes leave room for a check just past the entry and for a buffer that starts 8
  // bytes in. Being 16, they also keep every row on a 16-byte boundary.
  alignas(16) static inline uint8_t targets_[BACKG_TEXTSTREAMER_SLOTS][kTargetBytes + 16];
};

TEST_F(Streamer, SlotNumbersAlignmentAndAMissingPackage) {
  for (int32_t slot = 0; slot < BACKG_TEXTSTREAMER_SLOTS; ++slot) {
    EXPECT_EQ(Register(slot), 1) << slot;
    EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(slot), STREAM_SLOT_REGISTERED);
    EXPECT_TRUE(BACKG_TEXTSTREAMER_IsSlotRegistered(slot));
    EXPECT_GE(BACKG_TEXTSTREAMER_GetTexture(slot), 0);
  }
  // Slots run from 0 to 5, so 6 and -1 lie just outside. The state of a number out of range is
  // NONE, as opposed to the EMPTY of a valid slot that holds nothing.
  EXPECT_EQ(BACKG_TEXTSTREAMER_RegisterTarget(6, kPackage, targets_[0], kTargetBytes), 0);
  EXPECT_EQ(BACKG_TEXTSTREAMER_RegisterTarget(-1, kPackage, targets_[0], kTargetBytes), 0);
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(9), STREAM_SLOT_NONE);
  EXPECT_EQ(BACKG_TEXTSTREAMER_SetImage(6, 1), 0);

  // Capture starts after the range refusals, so report 0 is the alignment warning.
  ErrCapture reports;
  // Slot 1 is freed first, so that EMPTY afterwards shows the refused call left nothing
  // registered.
  BACKG_TEXTSTREAMER_Unregister(1);
  EXPECT_EQ(BACKG_TEXTSTREAMER_RegisterTarget(1, kPackage, targets_[1] + 8, kTargetBytes), 0);
  EXPECT_EQ(reports.Text(0),
            "WARNING: BACKG_TEXTSTREAMER_RegisterTarget - attempted to register a texture buffer unaligned to 16 "
            "bytes- returning false to caller, ignoring registration...\n");
  EXPECT_EQ(reports.Severity(0), ERR_WARNING);
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(1), STREAM_SLOT_EMPTY);
  EXPECT_EQ(BACKG_TEXTSTREAMER_RegisterTarget(1, "ART/NONE.PAK", targets_[1], kTargetBytes), 0);
  // Only the last report is compared, so others may come before it.
  EXPECT_EQ(reports.Text(reports.size() - 1), "WARNING: Couldn't register a texture streamer slot\n");
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(1), STREAM_SLOT_EMPTY);
}

// Each entry is read in pieces of at most 0x6000 bytes, the first always a whole piece; only the
// entry's own bytes reach the target.
TEST_F(Streamer, EntriesAreReadInPiecesAndOnlyTheirBytesCopied) {
  struct Case {
    int32_t entry;
    std::vector<uint32_t> reads;
  };
  // Entry 3 has 24,577 bytes, a whole piece and 1 more; entry 4 has 49,157, two pieces and 5.
  // Entry 2 fills its piece exactly and must not cause an empty second read.
  const std::vector<Case> cases = {{1, {0x6000}}, {2, {0x6000}}, {3, {0x6000, 1}}, {4, {0x6000, 0x6000, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::memset(targets_[0], 0xEE, sizeof targets_[0]);
    reads_.clear();
    // The slot still shows the last case's picture here; registering it again is allowed and lets
    // the next entry load.
    ASSERT_EQ(Register(0), 1);
    ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(0, c.entry), 1);
    Run(0);
    EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_SHOWN);
    EXPECT_EQ(reads_, c.reads);
    const Bytes& want = kEntries[size_t(c.entry - 1)];
    EXPECT_EQ(std::memcmp(targets_[0], want.data(), want.size()), 0);
    // For entry 1 the read brings 24,476 bytes beyond its own 100, and index 100 must keep its
    // fill.
    EXPECT_EQ(targets_[0][want.size()], 0xEE) << "nothing past the entry's size";
  }
}

// The target's size bounds the entry: a larger one fails the slot before anything is read.
TEST_F(Streamer, AnEntryLargerThanItsBufferFailsTheSlot) {
  ErrCapture reports;
  // The slot is told 100 bytes although the array is far larger, so a wrong copy would show at
  // index 100 without damaging other memory.
  ASSERT_EQ(Register(0, 100), 1);
  ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(0, 2), 1);
  Run(0);
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_FAILED);
  EXPECT_TRUE(reads_.empty());
  EXPECT_EQ(targets_[0][100], 0xEE);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Severity(0), ERR_WARNING);
  EXPECT_NE(reports.Text(0).find("24576 bytes, its buffer holds 100"), std::string::npos) << reports.Text(0);
  EXPECT_EQ(BACKG_TEXTSTREAMER_SetImage(0, 1), 0) << "a failed slot takes no entry";

  // The entry one byte over a full-size buffer fails too; the other slots go on.
  ASSERT_EQ(Register(1), 1);
  ASSERT_EQ(Register(2), 1);
  // Entry 5 has 73,729 bytes against a buffer of 73,728. SetImage still accepts it, since the size
  // is judged only when the slot comes to load.
  ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(1, 5), 1);
  ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(2, 1), 1);
  Run(1);
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(1), STREAM_SLOT_FAILED);
  Run(2);
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(2), STREAM_SLOT_SHOWN);
}

// A new entry asked while a read runs cancels it; the new one starts once the reader has stopped.
TEST_F(Streamer, ANewEntryCancelsTheRunningRead) {
  ASSERT_EQ(Register(0), 1);
  // Entry 4 takes three reads, so the cancel arrives with most of the entry outstanding.
  ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(0, 4), 1);
  for (int i = 0; i < 3 && Block().status != 1; ++i) {
    BACKG_TEXTSTREAMER_Update();
    Take();
  }
  ASSERT_EQ(Block().status, 1);
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_LOADING);
  EXPECT_EQ(BACKG_TEXTSTREAMER_SetImage(0, 4), 0) << "the current entry";
  ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(0, 1), 1);
  BACKG_TEXTSTREAMER_Update();
  EXPECT_EQ(Block().status, 2) << "cancel asked";
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_WANTED_AGAIN);
  // The reader owns the block until its status returns to 0, so further updates must leave both
  // status and count as they are.
  const uint32_t before = Block().count;
  for (int i = 0; i < 3; ++i) BACKG_TEXTSTREAMER_Update();
  EXPECT_EQ(Block().status, 2) << "nothing new submitted while the reader still runs";
  EXPECT_EQ(Block().count, before);
  Block().status = 0;  // the reader stops
  Block().count = 0;
  // Cleared so that only the new entry's reads are compared; entry 1 is a single whole piece.
  reads_.clear();
  Run(0);
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_SHOWN);
  EXPECT_EQ(reads_, (std::vector<uint32_t>{0x6000}));
  EXPECT_EQ(std::memcmp(targets_[0], kEntries[0].data(), kEntries[0].size()), 0);
}

TEST_F(Streamer, AReadErrorFailsTheSlotWithItsWarnings) {
  ErrCapture reports;
  ASSERT_EQ(Register(0), 1);
  ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(0, 1), 1);
  // Take is tried before each update, so the first try finds nothing and the loop ends once a
  // request has been picked up.
  for (int i = 0; i < 3 && !Take(); ++i) BACKG_TEXTSTREAMER_Update();
  // The reader signals failure through state while status goes back to 0, so an update that looked
  // at status alone would take the read for a finished one.
  Block().state = -1;  // the reader failed
  Block().status = 0;
  BACKG_TEXTSTREAMER_Update();
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_FAILED);
  EXPECT_TRUE(BACKG_TEXTSTREAMER_IsSlotFailed(0));
  EXPECT_EQ(Block().state, 0) << "the error is cleared";
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports.Text(0), "BackgroundTextureStreamer:\n");
  EXPECT_EQ(reports.Text(1),
            "BackgroundStreamer seems in be in an error state, canceling last streaming op, going into error state "
            "for this slot:.\n");
  EXPECT_EQ(reports.Severity(1), ERR_WARNING);
  // Registered again, the slot loads.
  ASSERT_EQ(Register(0), 1);
  ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(0, 1), 1);
  Run(0);
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_SHOWN);
}

// Slot 4 asks first and slot 2 second, so the outcome shows that the slot number, not the time of
// asking, sets the order. Entry 3 needs two reads, and the recorded sizes show that slot 4 did not
// get in between them.
TEST_F(Streamer, TheLowerSlotIsServedFirst) {
  ASSERT_EQ(Register(2), 1);
  ASSERT_EQ(Register(4), 1);
  ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(4, 1), 1);
  ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(2, 3), 1);
  Run(2);
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(2), STREAM_SLOT_SHOWN);
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(4), STREAM_SLOT_REGISTERED) << "slot 4 waits for slot 2";
  EXPECT_EQ(reads_, (std::vector<uint32_t>{0x6000, 1}));
  Run(4);
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(4), STREAM_SLOT_SHOWN);
  EXPECT_EQ(std::memcmp(targets_[4], kEntries[0].data(), kEntries[0].size()), 0);
}

TEST_F(Streamer, SetImageRefusals) {
  EXPECT_EQ(BACKG_TEXTSTREAMER_SetImage(0, 1), 0) << "unregistered";
  ASSERT_EQ(Register(0), 1);
  ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(0, 2), 1);
  Run(0);
  ASSERT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_SHOWN);
  // These are the entry already shown, the number below the first and the number after the last,
  // 6.
  for (int32_t entry : {2, 0, int32_t(kEntries.size()) + 1}) EXPECT_EQ(BACKG_TEXTSTREAMER_SetImage(0, entry), 0) << entry;
  reads_.clear();
  Run(0, 5);
  EXPECT_TRUE(reads_.empty()) << "nothing asked";
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_SHOWN);
  EXPECT_EQ(BACKG_TEXTSTREAMER_SetImage(0, int32_t(kEntries.size())), 1) << "the last entry";
}

// The spinner fades in by 1/12 a draw while the picture is missing and out once it is shown,
// turned by frameCounter x 8/30 radians about the rectangle's centre.
TEST_F(Streamer, TheSpinnerFadesAndTurns) {
  std::vector<uint8_t> gim;
  std::string error;
  gimw::Desc d;
  d.width = d.height = 64;
  ASSERT_TRUE(gimw::Build(d, &gim, &error)) << error;
  HUD_SpriteTable[BACKG_TEXTSTREAMER_SPINNER_SPRITE] = TEX_RegisterData(gim.data(), uint32_t(gim.size()), false, false, false);
  ASSERT_EQ(Register(0), 1);
  alignas(16) static uint32_t list[8192];
  const HudRect rect{100, 50, 201, 151};
  // Draws the slot at a given frame and returns the draw calls found from the list's start to the
  // cursor. The walk comes before sceGuFinish, so the closing commands are not part of it.
  auto drawn = [&](uint32_t frame, int* result) {
    GAME_FrameCounter = frame;
    sceGuStart(GU_CALL, list, sizeof list);
    *result = BACKG_TEXTSTREAMER_DrawSlot(0, &rect, 0xFF808080u);
    const hudtest::Walk w = hudtest::WalkList(list, static_cast<const uint32_t*>(sceGuGetCursor()));
    sceGuFinish();
    return w.draws;
  };
  int result = -1;
  auto draws = drawn(6, &result);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(draws.size(), 1u);
  auto* v = reinterpret_cast<const hudtest::TexturedVertex*>(draws[0].vertices);
  // After one draw the fade is 1/12, and 255 / 12 = 21.25 is cut to alpha 21. The rest is white
  // although the call passed grey, so that colour does not tint the spinner.
  EXPECT_EQ(v[0].colour, uint32_t(255.0f / 12.0f) << 24 | 0xFFFFFFu);
  const float angle = std::atan2(float(v[1].y - v[0].y), float(v[1].x - v[0].x));
  // Frame 6 gives 6 x 8/30 = 1.6 radians, read from the edge between the first two corners; fabs
  // leaves the direction of turning open.
  EXPECT_NEAR(std::fabs(angle), 6 * 8.0f / 30.0f, 0.05f);
  // Corners 0 and 3 are opposite, so their midpoint is the centre of the turn.
  EXPECT_NEAR((v[0].x + v[3].x) / 2.0, 150, 1);
  EXPECT_NEAR((v[0].y + v[3].y) / 2.0, 100, 1);
  // Twelve more draws make thirteen, one beyond the twelve the rise needs, so the limit is reached
  // as well.
  for (int i = 0; i < 12; ++i) draws = drawn(0, &result);
  v = reinterpret_cast<const hudtest::TexturedVertex*>(draws[0].vertices);
  EXPECT_EQ(v[0].colour, 0xFFFFFFFFu) << "held at 1 once risen";

  ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(0, 1), 1);  // fade starts again at 0
  // Nothing is drawn while the entry loads, so the fade is still 0 when the picture appears.
  Run(0);
  ASSERT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_SHOWN);
  draws = drawn(0, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(draws.size(), 1u) << "the picture, the spinner faded out already";
  // The sprite table outlives this test, so its entry is taken out again.
  HUD_SpriteTable[BACKG_TEXTSTREAMER_SPINNER_SPRITE] = -1;
}

TEST_F(Streamer, StopWaitsForTheReaderAndStartNeedsSixTextures) {
  ASSERT_EQ(Register(0), 1);
  ASSERT_EQ(BACKG_TEXTSTREAMER_SetImage(0, 4), 1);
  for (int i = 0; i < 3 && !Take(); ++i) BACKG_TEXTSTREAMER_Update();
  // A read is in progress, so Stop can only ask for a cancel. The slots empty at once, but the
  // streamer counts as stopped, and gives up the block, only in an update that finds the reader's
  // status at 0.
  ASSERT_EQ(BACKG_TEXTSTREAMER_Stop(), 1);
  EXPECT_EQ(Block().status, 2);
  EXPECT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_EMPTY);
  BACKG_TEXTSTREAMER_Update();
  EXPECT_FALSE(BACKG_TEXTSTREAMER_IsStopped()) << "the read still runs";
  EXPECT_EQ(BACKG_TEXTSTREAMER_ClaimBlock(2), 0);
  Block().status = 0;
  BACKG_TEXTSTREAMER_Update();
  EXPECT_TRUE(BACKG_TEXTSTREAMER_IsStopped());
  EXPECT_EQ(BACKG_TEXTSTREAMER_Stop(), 0) << "not started";
  EXPECT_EQ(BACKG_TEXTSTREAMER_ClaimBlock(2), 1) << "released";
  // Start needs the block for the streamer itself, so it must refuse while owner 2 holds it.
  EXPECT_EQ(BACKG_TEXTSTREAMER_Start(), 0) << "held by another owner";
  EXPECT_EQ(BACKG_TEXTSTREAMER_ReleaseBlock(2), 1);

  // A new level whose texture table has room for five more.
  TEX_Reset();
  while (TEX_SlotCount() < TEX_MAX_SLOTS - 5) TEX_ReserveSlot();
  // The block is accepted first, so Start's refusal comes from the texture table: five places are
  // left and the streamer needs six, one for each slot.
  ASSERT_EQ(BACKG_TEXTSTREAMER_SetRequestBlock(rig_.launch.streamer), 1);
  EXPECT_EQ(BACKG_TEXTSTREAMER_Start(), 0);
  EXPECT_TRUE(BACKG_TEXTSTREAMER_IsStopped());
  EXPECT_EQ(BACKG_TEXTSTREAMER_ReserveTextures(), 0);
  EXPECT_EQ(BACKG_TEXTSTREAMER_SetRequestBlock(nullptr), 0);
}

}  // namespace
