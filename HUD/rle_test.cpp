// test-labels: mapreveal save
// The RE00 codec: the packed form of small inputs, the worked 32,768-zero stream, and decoding
// that stops at its output limit.
#include "HUD/rle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the encoder one step per call, so a pack is resumed from its saved state many times. The
// buffer has 16 bytes of 0xEE beyond the limit, and the loop after packing checks that they are
// untouched. s.position counts the 12-byte header, so the returned bytes are the header plus the
// runs.
Bytes Pack(const Bytes& in, uint32_t limit = 0x10000, uint8_t* error = nullptr) {
  Bytes out(limit + 16, 0xEE);
  RleState s;
  RLE_InitEncoder(&s, in.data(), out.data(), uint32_t(in.size()), limit, 0);
  // Gives up after 100000 steps, so an encoder that never reports RLE_FINISHED cannot hang the
  // test.
  int guard = 0;
  while (RLE_EncodeStep(&s, 1) != RLE_FINISHED && ++guard < 100000) {
  }
  if (error) *error = s.error;
  for (size_t i = limit; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the limit at " << i;
  out.resize(s.position);
  return out;
}

Bytes Runs(const Bytes& packed) { return Bytes(packed.begin() + 12, packed.end()); }

TEST(Rle, PacksRunsAndLiterals) {
  const uint8_t A = 0x41, B = 0x42, x = 0x78;
  // Expected runs by the control byte rule: 130 equal bytes need 0xFF (128 copies) and then 0x81
  // (2 more). In 1, 2, 3, 3 the literal run stops at two bytes (0x01) so that the pair can become
  // a repeat.
  struct Case {
    Bytes in, runs;
  } cases[] = {
      {{A, A, B}, {0x81, A, 0x00, B}},
      {Bytes(130, x), {0xFF, x, 0x81, x}},
      {{0}, {0x00, 0}},
      {{1, 2, 3, 3}, {0x01, 1, 2, 0x81, 3}},
  };
  for (const Case& c : cases) {
    uint8_t error = 1;
    Bytes packed = Pack(c.in, 0x10000, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Runs(packed), c.runs);
    ASSERT_GE(packed.size(), 12u);
    // The stored size counts the header too: A, A, B packs to 12 + 4 = 16 bytes.
    EXPECT_EQ(packed[8] | packed[9] << 8, int(packed.size()));
  }
  // A lone last byte is a literal of one whatever lies behind it in memory.
  Bytes tail = {A, A, B, B};
  Bytes out(64);
  RleState s;
  // The size of 3 leaves the second B outside the input. Reading it would give the repeat 0x81, B
  // in place of the literal 0x00, B.
  RLE_InitEncoder(&s, tail.data(), out.data(), 3, 64, 0);
  while (RLE_EncodeStep(&s, 1) != RLE_FINISHED) {
  }
  EXPECT_EQ(Bytes(out.begin() + 12, out.begin() + s.position), (Bytes{0x81, A, 0x00, B}));
}

TEST(Rle, ZerosPackIntoTheWorkedStreamAndBack) {
  Bytes zeros(32768, 0);
  Bytes packed = Pack(zeros);
  // 32768 / 128 = 256 runs of two bytes, plus the header: 512 + 12 = 524. That is 0x20C, stored
  // low byte first as 12, 2.
  ASSERT_EQ(packed.size(), 524u);
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 12), (Bytes{'R', 'E', '0', '0', 0, 0x80, 0, 0, 12, 2, 0, 0}));
  for (size_t i = 12; i < packed.size(); i += 2) {
    EXPECT_EQ(packed[i], 0xFF);
    EXPECT_EQ(packed[i + 1], 0);
  }
  // Filled with 0x55 so that the zeros compared below must have been written by the decoder.
  Bytes back(0x8000, 0x55);
  RleState s;
  RLE_InitDecoder(&s, packed.data(), back.data(), 0, 0x8000, 0);
  while (RLE_DecodeStep(&s, 1) != RLE_FINISHED) {
  }
  EXPECT_EQ(s.error, 0);
  EXPECT_EQ(back, zeros);
}

TEST(Rle, EncoderStopsAtItsLimitWithTheError) {
  Bytes noise(0x8000);
  // Neighbouring bytes differ by 7 or 8, so no two are equal and nothing packs as a repeat. The
  // 0x8000 bytes therefore cannot fit in 0x4000.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 7 + (i >> 3));
  uint8_t error = 0;
  Bytes packed = Pack(noise, 0x4000, &error);  // checks nothing past the limit
  EXPECT_EQ(error, 1);
  EXPECT_LE(packed.size(), 0x4000u);
}

// A stream of `runs` runs of 128 zeros claiming `claimed` unpacked bytes.
Bytes Stream(uint32_t claimed, int runs) {
  // The stored size is left at zero; the 100-byte case below still decodes without an error.
  Bytes s = {'R', 'E', '0', '0', uint8_t(claimed), uint8_t(claimed >> 8), uint8_t(claimed >> 16), 0, 0, 0, 0, 0};
  for (int i = 0; i < runs; ++i) s.insert(s.end(), {0xFF, 0x00});
  return s;
}

TEST(Rle, DecoderErrorsAndLimits) {
  // The limit of 0x8000 holds 256 runs of 128. The first case brings 288 runs, and the second
  // brings 257, the last with no room left. A claim of 100 bytes met by one run still yields all
  // 128, because a run is not cut at the unpacked size.
  struct Case {
    const char* what;
    Bytes stream;
    uint8_t error;
    uint64_t produced;
  } cases[] = {
      {"claims 0x9000 but fills the 0x8000 limit", Stream(0x9000, 0x9000 / 128), 1, 0x8000},
      {"a run past the limit", Stream(0x8000 + 1, 0x8000 / 128 + 1), 1, 0x8000},
      {"last run beyond the unpacked size", Stream(100, 1), 0, 128},
      {"no tag", Bytes{'R', 'E', '0', '1', 0, 0x80, 0, 0, 0, 0, 0, 0}, 1, 0},
  };
  for (const Case& c : cases) {
    Bytes out(0x8000 + 16, 0xEE);
    RleState s;
    RLE_InitDecoder(&s, c.stream.data(), out.data(), 0, 0x8000, 0);
    RLE_BoundSource(&s, uint32_t(c.stream.size()));
    int guard = 0;
    while (RLE_DecodeStep(&s, 1) != RLE_FINISHED && ++guard < 100000) {
    }
    EXPECT_EQ(s.state, RLE_FINISHED) << c.what;
    EXPECT_EQ(s.error, c.error) << c.what;
    EXPECT_EQ(s.position, c.produced) << c.what;
    for (size_t i = 0x8000; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.what;
  }
  // A stream cut short ends at its source bound instead of reading on.
  Bytes cut = Stream(0x8000, 10);
  Bytes out(0x8000);
  RleState s;
  RLE_InitDecoder(&s, cut.data(), out.data(), 0, 0x8000, 0);
  RLE_BoundSource(&s, uint32_t(cut.size()));
  while (RLE_DecodeStep(&s, 4) != RLE_FINISHED) {
  }
  EXPECT_EQ(s.error, 1);
  EXPECT_EQ(s.position, 1280u);
}

}  // namespace
